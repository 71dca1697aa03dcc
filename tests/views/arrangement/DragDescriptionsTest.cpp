// The drag descriptions every panel reads and writes: one table for the
// parsers, and the writers read back through them.
#include "views/arrangement/DragDescriptions.h"

#include "ArrangementSongs.h"
#include "engine/AudioEngine.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::ui;

// Splitting on n separators gives n + 1 pieces, with nothing dropped at either end: "a:" gives two
// pieces, and even the empty text gives one empty piece. A reader that counts fields therefore
// sees a trailing separator as an extra field.
TEST (DragDescriptions, SplittingKeepsEmptyPieces)
{
    EXPECT_EQ (splitKeepingEmpty ("a::b", ':'), juce::StringArray ({ "a", "", "b" }));
    EXPECT_EQ (splitKeepingEmpty ("a:", ':'), juce::StringArray ({ "a", "" }));
    EXPECT_EQ (splitKeepingEmpty (":", ':'), juce::StringArray ({ "", "" }));
    EXPECT_EQ (splitKeepingEmpty ("", ':'), juce::StringArray ({ "" }));
    EXPECT_EQ (splitKeepingEmpty ("x|y", ':'), juce::StringArray ({ "x|y" }));
}

TEST (DragDescriptions, ParsersReadEveryFormAndRefuseTheRest)
{
    // One description goes through the block, instrument and pattern-list parsers in turn, so a
    // row states what all three make of it. The fields from kind to clipId are compared only when
    // blockValid is set, and those from instrumentKind to builtinB only when instrument is set.
    struct Case
    {
        const char* description;
        bool blockValid;
        int kind, patternId, row, column, clipId;
        bool instrument;
        int instrumentKind;
        const char* name;
        const char* pluginPath;
        int builtinA, builtinB;
        std::vector<int> patternIds;
    };
    // Block forms need their exact number of fields and exact case: CELL:2:0:7 is row 2, column 0,
    // pattern 7, while CELL:2:7 lacks a field and PALETTE:12: has one too many. Numbers are read
    // leniently, so x gives 0 and the space before -4 is skipped. Instrument forms split at the
    // first bar only: Pad|a|b is the name Pad and the path a|b, and 0:|Pads|Kit keeps Pads|Kit as
    // the name, with its empty second number read as 0.
    const std::vector<Case> cases {
        { "VELMORA_BLOCK:PALETTE:12", true, 0, 12, -1, -1, -1, false, 0, "", "", 0, 0, { 12 } },
        { "VELMORA_BLOCK:PALETTE:12:", false, 0, -1, -1, -1, -1, false, 0, "", "", 0, 0, {} },
        { "VELMORA_BLOCK:CLIP:105:7", true, 2, 7, -1, -1, 105, false, 0, "", "", 0, 0, {} },
        { "VELMORA_BLOCK:CELL:2:0:7", true, 1, 7, 2, 0, -1, false, 0, "", "", 0, 0, {} },
        { "VELMORA_BLOCK:CELL:2:7", false, 0, -1, -1, -1, -1, false, 0, "", "", 0, 0, {} },
        { "VELMORA_BLOCK:palette:3", false, 0, -1, -1, -1, -1, false, 0, "", "", 0, 0, {} },
        { "velmora_block:PALETTE:3", false, 0, -1, -1, -1, -1, false, 0, "", "", 0, 0, {} },
        { "VELMORA_BLOCK:PALETTE: -4", true, 0, -4, -1, -1, -1, false, 0, "", "", 0, 0, { -4 } },
        { "VELMORA_BLOCK:PALETTE:x", true, 0, 0, -1, -1, -1, false, 0, "", "", 0, 0, { 0 } },
        { "VELMORA_VSTI:|/a.vst3", false, 0, -1, -1, -1, -1, false, 0, "", "", 0, 0, {} },
        { "VELMORA_VSTI:NoBar", false, 0, -1, -1, -1, -1, false, 0, "", "", 0, 0, {} },
        { "VELMORA_VSTI:Pad|a|b", false, 0, -1, -1, -1, -1, true, 1, "Pad", "a|b", 0, 0, {} },
        { "VELMORA_BUILTIN:1:3|Warm", false, 0, -1, -1, -1, -1, true, 0, "Warm", "", 1, 3, {} },
        { "VELMORA_BUILTIN:1|Warm", false, 0, -1, -1, -1, -1, false, 0, "", "", 0, 0, {} },
        { "VELMORA_BUILTIN:1:3:4|Warm", false, 0, -1, -1, -1, -1, false, 0, "", "", 0, 0, {} },
        { "VELMORA_BUILTIN:|Warm", false, 0, -1, -1, -1, -1, false, 0, "", "", 0, 0, {} },
        { "VELMORA_BUILTIN:0:|Pads|Kit", false, 0, -1, -1, -1, -1, true, 0, "Pads|Kit", "", 0, 0, {} },
        { "VELMORA_PATTERNS:4,,9", false, 0, -1, -1, -1, -1, false, 0, "", "", 0, 0, { 4, 9 } },
        { "VELMORA_PATTERNS:", false, 0, -1, -1, -1, -1, false, 0, "", "", 0, 0, {} },
        { "VELMORA_FX:0:1", false, 0, -1, -1, -1, -1, false, 0, "", "", 0, 0, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto block = parseBlockDragDescription (juce::String (c.description));
        EXPECT_EQ (block.valid, c.blockValid);
        if (c.blockValid)
        {
            EXPECT_EQ (block.kind, c.kind);
            EXPECT_EQ (block.patternId, c.patternId);
            EXPECT_EQ (block.row, c.row);
            EXPECT_EQ (block.column, c.column);
            EXPECT_EQ (block.clipId, c.clipId);
        }
        const auto instrument = parseInstrumentDragDescription (juce::String (c.description));
        ASSERT_EQ (instrument.has_value(), c.instrument);
        if (instrument)
        {
            EXPECT_EQ (instrument->kind, c.instrumentKind);
            EXPECT_EQ (instrument->name, juce::String (c.name));
            EXPECT_EQ (instrument->pluginPath, juce::String (c.pluginPath));
            EXPECT_EQ (instrument->builtinA, c.builtinA);
            EXPECT_EQ (instrument->builtinB, c.builtinB);
        }
        // Empty entries in a pattern list are skipped, so 4,,9 gives 4 and 9, while a palette
        // block gives its single id unfiltered, even -4. Cell and clip blocks name a pattern too
        // but give an empty list here.
        EXPECT_EQ (patternIdsOfDragDescription (c.description), c.patternIds);
    }

    // The drag source details of JUCE carry the same text.
    const juce::DragAndDropTarget::SourceDetails details (juce::var ("VELMORA_BLOCK:CLIP:5:6"), nullptr, {});
    EXPECT_EQ (parseBlockDragDescription (details).clipId, 5);
}

TEST (DragDescriptions, WritersReadBack)
{
    // The values stand in the order kind, pattern, row, column, clip and valid. A field that a
    // form does not write, such as the clip of a cell block, has to come back as -1.
    for (const auto& payload : { BlockDragPayload { 0, 12, -1, -1, -1, true }, BlockDragPayload { 1, 7, 2, 0, -1, true },
                                 BlockDragPayload { 2, 7, -1, -1, 105, true } })
    {
        const auto back = parseBlockDragDescription (payload.toDescription());
        EXPECT_TRUE (back.valid) << payload.toDescription();
        EXPECT_EQ (back.kind, payload.kind);
        EXPECT_EQ (back.patternId, payload.patternId);
        EXPECT_EQ (back.row, payload.row);
        EXPECT_EQ (back.column, payload.column);
        EXPECT_EQ (back.clipId, payload.clipId);
    }
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ ((BlockDragPayload { 1, 7, 2, 0, -1, true }.toDescription()), "VELMORA_BLOCK:CELL:2:0:7");

    // A bar in a name would otherwise split the fields in the wrong place.
    const auto plugin = pluginInstrumentDragDescription ("Keys | Bright", "/usr/lib/vst3/Keys.vst3");
    // The bar in the name becomes an underscore, which leaves the first bar in the text as the one
    // before the path. Reading does not undo the change, so the parsed name keeps the underscore.
    EXPECT_EQ (plugin, "VELMORA_VSTI:Keys _ Bright|/usr/lib/vst3/Keys.vst3");
    EXPECT_EQ (parseInstrumentDragDescription (plugin)->pluginPath, "/usr/lib/vst3/Keys.vst3");
    const auto builtin = builtinInstrumentDragDescription (1, 3, "Warm|Pad");
    EXPECT_EQ (builtin, "VELMORA_BUILTIN:1:3|Warm_Pad");
    EXPECT_EQ (parseInstrumentDragDescription (builtin)->name, "Warm_Pad");

    EXPECT_EQ (paletteSelectionDescription ({}), "");
    // A single pattern uses the palette form, which the block parser reads; two or more use the
    // list form, which keeps the given order and does not sort it.
    EXPECT_EQ (paletteSelectionDescription ({ 12 }), "VELMORA_BLOCK:PALETTE:12");
    EXPECT_EQ (paletteSelectionDescription ({ 9, 4, 11 }), "VELMORA_PATTERNS:9,4,11");
    EXPECT_EQ (patternIdsOfDragDescription (paletteSelectionDescription ({ 9, 4, 11 })), (std::vector<int> { 9, 4, 11 }));

    EXPECT_EQ (patternLibraryDescription ({}), "");
    const auto library = patternLibraryDescription ({ "/lib/a.velmorapat", "/lib/b c.velmorapat" });
    EXPECT_EQ (library, "VELMORA_PATLIB:/lib/a.velmorapat|/lib/b c.velmorapat");
    // Cutting at the bars gives four pieces here, two of them empty, and the empty ones are left
    // out. A space inside a path is kept.
    const auto files = patternLibraryFilesOfDescription ("VELMORA_PATLIB:/lib/a.velmorapat||/lib/b c.velmorapat|");
    ASSERT_EQ (files.size(), 2);
    EXPECT_EQ (files[1].getFullPathName(), "/lib/b c.velmorapat");
    EXPECT_TRUE (patternLibraryFilesOfDescription ("VELMORA_PATTERNS:1,2").isEmpty());

    // The extension is matched without regard to case, but in full: velmora alone is not enough.
    EXPECT_TRUE (isPatternBundleFile (juce::File ("/lib/Loop.VelmoraPat")));
    EXPECT_FALSE (isPatternBundleFile (juce::File ("/lib/Loop.velmora")));

    EXPECT_EQ (filePathOfDragDescription (fileDragDescription (juce::File ("/music/kick.wav"))), "/music/kick.wav");
    EXPECT_EQ (filePathOfDragDescription ("VELMORA_BLOCK:PALETTE:1"), "");
}

class DragDescriptionSlots : public test::TempHomeTest
{
protected:
    // Declared before the engine, so JUCE is set up before the engine is built and shut down after
    // it is gone.
    juce::ScopedJuceInitialiser_GUI gui;
    AudioEngine engine { AudioEngine::Role::offline };
};

TEST_F (DragDescriptionSlots, ARackSlotIsAFileDragOnlyWhenItPlaysOneAudioFile)
{
    const auto wav = test::writeSineWav (scratch().getChildFile ("hit.wav"), 0.1, 0.5f);
    const auto text = scratch().getChildFile ("notes.txt");
    text.replaceWithText ("not audio");

    auto song = test::arrangementSong();
    song.instruments.clear();
    // Slots 0 to 2 are samplers whose path names a sound file, an existing file that is no sound,
    // and nothing; slot 3, added below, is a synth. The index in a slot description refers to this
    // order.
    for (const auto& path : { wav.getFullPathName(), text.getFullPathName(), juce::String() })
    {
        Instrument sampler;
        sampler.kind = InstrumentKind::Sampler;
        sampler.sampleSlot = 0;
        sampler.sampleFilePath = path;
        song.instruments.push_back (sampler);
    }
    Instrument synth;
    synth.kind = InstrumentKind::Synth;
    song.instruments.push_back (synth);
    engine.loadProject (song);

    struct Case
    {
        juce::String description;
        bool isFile;
        juce::File slotFile;
    };
    // A slot index has to be plain digits within range. Read loosely, the empty index and -0 would
    // both give 0, the one slot that does play a file, so those rows would then fail. A file
    // description counts as a file drag even when no such file exists, yet the slot parser still
    // returns an empty File for it.
    for (const auto& c : std::vector<Case> { { instrumentSlotDragDescription (0), true, wav },
                                             { instrumentSlotDragDescription (1), false, {} },
                                             { instrumentSlotDragDescription (2), false, {} },
                                             { instrumentSlotDragDescription (3), false, {} },
                                             { "VELMORA_INST_SLOT:", false, {} },
                                             { "VELMORA_INST_SLOT:3a", false, {} },
                                             { "VELMORA_INST_SLOT:-0", false, {} },
                                             { "VELMORA_INST_SLOT:99999999999999", false, {} },
                                             { "VELMORA_FILE:/no/such/file.xyz", true, {} },
                                             { "VELMORA_FX:1", false, {} } })
    {
        EXPECT_EQ (isFileDragDescription (engine, c.description), c.isFile) << c.description;
        EXPECT_EQ (parseInstrumentSlotDragDescription (engine, c.description), c.slotFile) << c.description;
    }
}
