/*
 * Sends JSON argument text to the song-editing tools, compares the reply text, then reads the song
 * back to see what changed. Apart from one test of list matching on its own, the tests work on the
 * fixture's shared engine and song. The larger ones loop over a table of cases and call SetUp()
 * before each, so that a case starts from the same song whatever the one before it did. Refusals
 * are tested as closely as successes: the reply must begin with "error: ", and the table cases
 * also check that the song was left as it was.
 */
#include "McpEditTestSupport.h"

#include "effects/NativeFxRegistry.h"

namespace velmora::mcp::test
{
namespace
{
// Gives the ID half of a registry entry. The index is not range checked, and the tests below use
// 0, 1 and 2, so the registry must hold at least three effects.
juce::String nativeId (size_t index)
{
    return fx::getNativeFxList()[index].first;
}

// A short stereo WAV file.
juce::File writeTone (const juce::File& file)
{
    // 4410 frames at 44100 Hz last a tenth of a second. A phase step of 0.06 radians per frame
    // gives a tone of about 421 Hz, and the right channel copies the left.
    juce::AudioBuffer<float> audio (2, 4410);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, 0.5f * std::sin ((float) i * 0.06f)), audio.setSample (1, i, audio.getSample (0, i));
    juce::WavAudioFormat wav;
    // Once created, the writer owns the output stream. It is destroyed when the function returns,
    // which completes the WAV header and closes the file, so the caller gets a file that is ready
    // to read.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 2, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

// Turns an insert chain into one comparable string, in slot order. Each ID is cut down to the part
// after its last dot and "(b)" marks a bypassed slot, so "x.y.one" followed by a bypassed
// "x.y.two" gives "one,two(b)". An empty chain gives an empty string.
juce::String slotsOf (const std::vector<InsertSlotConfig>& slots)
{
    juce::StringArray ids;
    for (const auto& slot : slots)
        ids.add (slot.pluginId.fromLastOccurrenceOf (".", false, false) + (slot.bypassed ? "(b)" : ""));
    return ids.joinIntoString (",");
}
} // namespace

class McpEditInstruments : public McpEditTest
{
};

TEST_F (McpEditInstruments, AddInstrumentOfEachKind)
{
    // The tone is written once, before the loop, and its path goes into the table. The sample_file
    // case reads it after further SetUp() calls, so SetUp() has to leave files in the scratch
    // folder alone.
    const auto tone = writeTone (scratch().getChildFile ("tone.wav"));
    const auto folder = scratch().getFullPathName();
    struct Case
    {
        juce::String arguments;
        juce::String reply;
        juce::String added; // "name kind" of the new instrument, empty when none
    };
    // A blank name counts as no name: preset 2 with a name of two spaces becomes "FM Pluck". A
    // channel sent as the string "2" is refused although its value is in range. For files, a
    // relative path is refused before any lookup, a folder or /dev/null does not count as a file,
    // and the expected path containing ".." goes through juce::File, because the reply names the
    // path in that form.
    const std::vector<Case> cases = {
        { R"({"kind": "synth"})", R"({"instrument_index": 1})", "Acid Bass 1" },
        { R"({"kind": "synth", "synth_preset": 4})", R"({"instrument_index": 1})", "Sub Sine 1" },
        { R"({"kind": "synth", "synth_preset": 9})", "error: synth_preset must be an integer from 0 to 4", "" },
        { R"({"kind": "synth", "synth_preset": 2, "name": "  "})", R"({"instrument_index": 1})", "FM Pluck 1" },
        { R"({"kind": "synth", "name": "Wobble"})", R"({"instrument_index": 1})", "Wobble 1" },
        { R"({"kind": "sampler"})", R"({"instrument_index": 1})", "Pad Sampler 0" },
        { R"({"kind": "sampler", "name": " "})", R"({"instrument_index": 1})", "Pad Sampler 0" },
        { R"({"kind": "midi_out", "midi_channel": 1})", R"({"instrument_index": 1})", "MIDI Ch 1 3" },
        { R"({"kind": "midi_out", "midi_channel": 16})", R"({"instrument_index": 1})", "MIDI Ch 16 3" },
        { R"({"kind": "midi_out", "midi_channel": 0})", "error: midi_channel must be an integer from 1 to 16", "" },
        { R"({"kind": "midi_out", "midi_channel": "2"})", "error: midi_channel must be an integer from 1 to 16", "" },
        { R"({"kind": "sample_file", "file": ")" + tone.getFullPathName() + "\"}", R"({"instrument_index": 1})", "tone 0" },
        { "{}", "error: Missing required argument: kind", "" },
        { R"({"kind": "SYNTH"})", "error: Unknown kind: SYNTH", "" },
        { R"({"kind": "vst"})", "error: Missing required argument: plugin_id", "" },
        { R"({"kind": "sample_file"})", "error: Missing required argument: file", "" },
        { R"({"kind": "sample_file", "file": "tone.wav"})", "error: file must be an absolute path", "" },
        { R"({"kind": "sample_file", "file": ")" + folder + "\"}", "error: File not found: " + folder, "" },
        { R"({"kind": "sample_file", "file": ")" + folder + "/none.wav\"}", "error: File not found: " + folder + "/none.wav", "" },
        { R"({"kind": "soundfont", "file": "/dev/null"})", "error: File not found: /dev/null", "" },
        { R"({"kind": "soundfont", "file": ")" + folder + "/../scratch/tone.wav\"}",
          "error: File not found: " + juce::File (folder + "/../scratch/tone.wav").getFullPathName(), "" },
    };
    for (const auto& c : cases)
    {
        // The test framework runs SetUp() once per test, so it is called by hand here. Each case
        // then starts with one instrument, which is why a successful add replies with index 1.
        SetUp();
        EXPECT_EQ (call (toolAddInstrument, c.arguments), c.reply) << c.arguments;
        const auto after = song();
        // This has to be an ASSERT, because instruments[1] is read next and would be out of range
        // if the add had failed. A refused add must leave the single starting instrument.
        ASSERT_EQ (after.instruments.size(), c.added.isEmpty() ? 1u : 2u) << c.arguments;
        if (c.added.isNotEmpty())
        {
            EXPECT_EQ (after.instruments[1].name + " " + juce::String (after.instruments[1].kind), c.added) << c.arguments;
        }
    }

    // The MIDI instrument added here stays for the rest of the test, so the song holds two
    // instruments while the failing loads below are tried.
    SetUp();
    EXPECT_EQ (call (toolAddInstrument, R"({"kind": "midi_out", "midi_channel": 5})"), R"({"instrument_index": 1})");
    EXPECT_EQ (song().instruments[1].midiChannel, 5);

    // A load the engine refuses fails with its text, or the tool's own.
    EXPECT_TRUE (call (toolAddInstrument, R"({"kind": "vst", "plugin_id": "no such plug-in"})").startsWith ("error: "));
    EXPECT_EQ (call (toolAddInstrument, R"({"kind": "sample_file", "file": ")" + scratch().getChildFile ("Edit.velmora").getFullPathName() + "\"}"),
               "error: File not found: " + scratch().getChildFile ("Edit.velmora").getFullPathName())
        << "the song file was never written";
    // This file exists and has an absolute path, so it gets past the "File not found" checks and
    // fails only when its content is loaded as audio.
    scratch().getChildFile ("text.wav").replaceWithText ("not audio");
    EXPECT_EQ (call (toolAddInstrument, R"({"kind": "sample_file", "file": ")" + scratch().getChildFile ("text.wav").getFullPathName() + "\"}"),
               "error: Could not add instrument");
    EXPECT_TRUE (call (toolAddInstrument, R"({"kind": "soundfont", "file": ")" + tone.getFullPathName() + "\"}").startsWith ("error: "));
    // Still the starting instrument and the MIDI one: none of the refused loads left a half-made
    // entry behind.
    EXPECT_EQ (song().instruments.size(), 2u);

    // Fills the pool directly instead of through hundreds of tool calls. It comes last because a
    // full pool would turn the adds above into this error. The message spells out 256, so the text
    // must change along with kMaxInstruments.
    engine.mutateProject ([] (Project& p) { p.instruments.resize ((size_t) kMaxInstruments); });
    EXPECT_EQ (call (toolAddInstrument, R"({"kind": "synth"})"),
               "error: The instrument pool already holds the maximum of 256 instruments");
    EXPECT_EQ (song().instruments.size(), (size_t) kMaxInstruments);
}

// Checks the three steps of the lookup in order: a valid index wins, then a whole name, then a
// part of a name, with case ignored in both name steps.
TEST_F (McpEditInstruments, MatchListEntryTriesIndexThenNameThenPart)
{
    const std::vector<juce::String> names = { "Alpha", "12 Strings", "beta", "Beta Pad", "Alphabet" };
    // "12" is no valid index in a list of five, so it falls through to the part match in "12
    // Strings". "BETA" takes the whole name at 2 and not "Beta Pad" at 3. "2 s" is not read as the
    // number 2, which would give "beta". Empty text is part of every name, so the first entry
    // wins.
    const std::vector<std::pair<const char*, int>> found = {
        { "1", 1 }, { "4", 4 }, { "12", 1 }, { "BETA", 2 }, { "alpha", 0 }, { "pad", 3 }, { "phab", 4 }, { "", 0 },
        { "2 s", 1 },
    };
    for (const auto& [text, index] : found)
        EXPECT_EQ (matchListEntry (names, text, "preset"), index) << text;

    // "5" is one past the last index and occurs in no name. "99999999999" does not fit in a 32-bit
    // int and must be refused, not wrapped round to some index.
    for (const auto* text : { "5", "007", "99999999999", "Gamma" })
    {
        try
        {
            matchListEntry (names, text, "bank");
            // Reached only when no ToolError was thrown, which would otherwise let a wrong match
            // pass unnoticed.
            ADD_FAILURE() << text;
        }
        catch (const ToolError& e)
        {
            EXPECT_EQ (juce::String (e.what()), "No such bank: " + juce::String (text));
        }
    }
}

TEST_F (McpEditInstruments, SetInstrumentPresetListsAndChooses)
{
    const auto synthPresets = R"(["Acid Bass", "Poly Saw", "FM Pluck", "Warm Pad", "Sub Sine"])";
    // Builds the full success reply, where only the chosen preset varies. It is compared as text,
    // so key order and spacing matter as well as the values.
    const auto reply = [&] (const char* preset) {
        return juce::String (R"({"bank": "Factory", "preset": ")") + preset + R"(", "banks": ["Factory"], "presets_in_bank": )"
             + synthPresets + "}";
    };
    struct Case
    {
        juce::String arguments;
        juce::String reply;
        int preset; // the synth's preset afterwards (3 before)
    };
    // Leaving preset out, or sending null, lists the presets and changes nothing. Text is trimmed
    // and may be part of a name, so "saw" finds "Poly Saw". Empty text is refused here, although
    // matchListEntry alone would take it as the first entry. A number must be whole: 1.0 is
    // accepted as 1, while 1.5 is an error.
    const std::vector<Case> cases = {
        { R"({"instrument_index": 0})", reply ("Warm Pad"), 3 },
        { R"({"instrument_index": 0, "preset": "2"})", reply ("FM Pluck"), 2 },
        { R"({"instrument_index": 0, "preset": 1})", reply ("Poly Saw"), 1 },
        { R"({"instrument_index": 0, "preset": " sub sine "})", reply ("Sub Sine"), 4 },
        { R"({"instrument_index": 0, "preset": "saw"})", reply ("Poly Saw"), 1 },
        { R"({"instrument_index": 0, "preset": ""})", "error: preset must be a name or a 0-based index", 3 },
        { R"({"instrument_index": 0, "preset": null})", reply ("Warm Pad"), 3 },
        { R"({"instrument_index": 0, "bank": "0", "preset": "pluck"})", reply ("FM Pluck"), 2 },
        { R"({"instrument_index": 0, "preset": "9"})", "error: No such preset: 9", 3 },
        { R"({"instrument_index": 0, "bank": "Strings", "preset": "1"})", "error: No such bank: Strings", 3 },
        // The bank is chosen to find the preset, and chosen back when there is none.
        { R"({"instrument_index": 0, "bank": "fact", "preset": "organ"})", "error: No such preset: organ", 3 },
        { R"({"instrument_index": "Lead", "preset": "saw"})", "error: instrument_index must be an integer", 3 },
        { R"({"instrument_index": 0, "preset": 1.0})", reply ("Poly Saw"), 1 },
        { R"({"instrument_index": 0, "preset": []})", "error: preset must be a name or a 0-based index", 3 },
        { R"({"instrument_index": 0, "preset": 1.5})", "error: preset must be a name or a 0-based index", 3 },
        { R"({"instrument_index": 0, "bank": {"name": "Factory"}, "preset": "saw"})", "error: bank must be a name or a 0-based index", 3 },
        { R"({"instrument_index": 1})", "error: No such instrument", 3 },
        { R"({"instrument_index": -1, "bank": "0"})", "error: No such instrument", 3 },
        { "{}", "error: Missing required argument: instrument_index", 3 },
    };
    for (const auto& c : cases)
    {
        SetUp();
        EXPECT_EQ (call (toolSetInstrumentPreset, c.arguments), c.reply) << c.arguments;
        // Checked after errors too, where the synth must still be on preset 3.
        EXPECT_EQ (song().instruments[0].synthPreset, c.preset) << c.arguments;
    }

    // MIDI banks: choosing a bank lists that bank's programs.
    SetUp();
    call (toolAddInstrument, R"({"kind": "midi_out"})");
    // The reply is parsed here instead of compared as text, since it lists 128 programs. Preset
    // "5" must come back as the entry at index 5 of that list.
    const auto midi = args (call (toolSetInstrumentPreset, R"({"instrument_index": 1, "bank": "3", "preset": "5"})"));
    EXPECT_TRUE (midi["bank"].toString().endsWith (" 3")) << midi["bank"].toString();
    EXPECT_EQ (midi["presets_in_bank"].getArray()->size(), 128);
    EXPECT_EQ (midi["preset"].toString(), midi["presets_in_bank"][5].toString());
}

TEST_F (McpEditInstruments, RemoveInstrumentRenumbersTheNotesThatUsedIt)
{
    // Runs before any instrument is added: the song has just one, and removing it is refused.
    EXPECT_EQ (call (toolRemoveInstrument, R"({"instrument_index": 0})"), "error: Could not remove that instrument");
    EXPECT_EQ (call (toolRemoveInstrument, "{}"), "error: Missing required argument: instrument_index");

    for (int i = 0; i < 4; ++i)
        call (toolAddInstrument, R"({"kind": "synth"})");
    // Row n uses instrument n, for 0 to 4, so the rows later show what became of each number.
    call (toolSetNotes, R"({"pattern_id": 7, "cells": [{"row": 0, "instrument": 0}, {"row": 1, "instrument": 1},
        {"row": 2, "instrument": 2}, {"row": 3, "instrument": 3}, {"row": 4, "instrument": 4}]})");
    EXPECT_EQ (call (toolRemoveInstrument, R"({"instrument_index": 5})"), "error: Could not remove that instrument");
    EXPECT_EQ (call (toolRemoveInstrument, R"({"instrument_index": 2})"), R"({"removed": true})");

    const auto p = pattern (7);
    juce::StringArray used;
    for (int row = 0; row < 5; ++row)
        used.add (juce::String (p.rows[(size_t) row].notes[0].instrument));
    // Numbers below the removed 2 stay, the note that used 2 gets -1, and 3 and 4 move down by one
    // to follow their instruments.
    EXPECT_EQ (used.joinIntoString (","), "0,1,-1,2,3");
    EXPECT_EQ (song().instruments.size(), 4u);
}

TEST_F (McpEditInstruments, GlobalFxStepsRunInOrder)
{
    const auto loaded = nativeId (0).fromLastOccurrenceOf (".", false, false);
    const auto other = nativeId (1).fromLastOccurrenceOf (".", false, false);
    struct Case
    {
        juce::String arguments;
        juce::String reply;
        juce::String slot3; // effect, bypass and level of slot 3 afterwards
    };
    // A level outside 0 to 2 is clamped, so 5 becomes 2 and -1 becomes 0, but a level that is not
    // a number is an error. Clear runs before the load, so asking for both leaves the new effect.
    // A cleared slot has no effect name, hence the leading space in " 0 1". With a bad level, the
    // clear asked for alongside it must not happen either.
    const std::vector<Case> cases = {
        { R"({"slot": 3})", R"({"slot": 3})", loaded + " 0 1" },
        { R"({"slot": 3, "bypassed": true, "return_level": 5})", R"({"slot": 3})", loaded + " 1 2" },
        { R"({"slot": 3, "return_level": -1})", R"({"slot": 3})", loaded + " 0 0" },
        { R"({"slot": 3, "return_level": 0.5})", R"({"slot": 3})", loaded + " 0 0.5" },
        { R"({"slot": 3, "clear": true})", R"({"slot": 3})", " 0 1" },
        { R"({"slot": 3, "clear": true, "plugin_id": ")" + nativeId (1) + "\"}", R"({"slot": 3})", other + " 0 1" },
        { R"({"slot": 3, "plugin_id": ")" + nativeId (1) + R"(", "bypassed": true})", R"({"slot": 3})", other + " 1 1" },
        { R"({"slot": 3, "plugin_id": ""})", "error: Missing required argument: plugin_id", loaded + " 0 1" },
        { R"({"slot": 3, "plugin_id": "velmora.fx.none", "return_level": 2})", "error: ", loaded + " 0 1" },
        // A load that fails changes nothing, not even the clear asked with it.
        { R"({"slot": 3, "clear": true, "plugin_id": "velmora.fx.none"})", "error: ", loaded + " 0 1" },
        { R"({"slot": 3, "clear": true, "return_level": "max"})", "error: return_level must be a number from 0 to 2", loaded + " 0 1" },
        { R"({"slot": "3", "clear": true})", "error: slot must be 0-15", loaded + " 0 1" },
        { R"({"slot": 3.5, "clear": true})", "error: slot must be 0-15", loaded + " 0 1" },
        { R"({"slot": 16, "clear": true})", "error: slot must be 0-15", loaded + " 0 1" },
        { R"({"slot": -1})", "error: slot must be 0-15", loaded + " 0 1" },
        { R"({"clear": true})", "error: Missing required argument: slot", loaded + " 0 1" },
    };
    for (const auto& c : cases)
    {
        SetUp();
        juce::String error;
        // Slot 3 starts with an effect loaded, not bypassed and at level 1, so the error cases can
        // show that nothing was touched.
        ASSERT_TRUE (engine.setGlobalFxSlot (3, nativeId (0), error)) << error;
        const auto reply = call (toolSetGlobalFx, c.arguments);
        // An expected reply that ends in ": " stands for an error whose wording is not fixed here.
        // The prefix must match and some text must follow it.
        if (c.reply.endsWith (": "))
            EXPECT_TRUE (reply.startsWith (c.reply) && reply.length() > c.reply.length()) << c.arguments << " gave " << reply;
        else
            EXPECT_EQ (reply, c.reply) << c.arguments;
        const auto after = song();
        const auto& slot = after.globalFx[3];
        EXPECT_EQ (slot.pluginId.fromLastOccurrenceOf (".", false, false) + " " + juce::String ((int) slot.bypassed) + " "
                       + juce::String (slot.level),
                   c.slot3)
            << c.arguments;
    }
}

TEST_F (McpEditInstruments, TrackInsertsAddClearAndBypass)
{
    const auto a = nativeId (0).fromLastOccurrenceOf (".", false, false);
    const auto b = nativeId (1).fromLastOccurrenceOf (".", false, false);
    struct Case
    {
        juce::String arguments;
        juce::String reply;
        juce::String track0; // the inserts of track 0 afterwards (a,b before)
        // Left out in most cases, which then expect the master bus to have no inserts. This also
        // catches an edit that lands on the master instead of the track.
        juce::String master = {};
    };
    // An add replies with the new slot's index: 2 after a and b, 0 on the empty master. Clearing
    // slot 0 closes the gap, so b moves up and later slot numbers shift. Bypass without a bypassed
    // argument switches it on. An unknown action is reported even when slot is missing too, and
    // action names are case sensitive.
    const std::vector<Case> cases = {
        { R"({"track": 0, "action": "add", "plugin_id": ")" + nativeId (2) + "\"}", R"({"slot": 2})",
          a + "," + b + "," + nativeId (2).fromLastOccurrenceOf (".", false, false) },
        { R"({"track": -1, "action": "add", "plugin_id": ")" + nativeId (1) + "\"}", R"({"slot": 0})", a + "," + b, b },
        { R"({"track": 0, "action": "clear", "slot": 0})", R"({"ok": true})", b },
        { R"({"track": 0, "action": "bypass", "slot": 1})", R"({"ok": true})", a + "," + b + "(b)" },
        { R"({"track": 0, "action": "bypass", "slot": 1, "bypassed": false})", R"({"ok": true})", a + "," + b },
        { R"({"track": 0, "action": "add"})", "error: Missing required argument: plugin_id", a + "," + b },
        { R"({"track": 0, "action": "add", "plugin_id": "velmora.fx.none"})", "error: ", a + "," + b },
        { R"({"track": 9, "action": "add", "plugin_id": ")" + nativeId (1) + "\"}", "error: No such track", a + "," + b },
        { R"({"track": 0, "action": "remove"})", "error: Unknown action: remove", a + "," + b },
        { R"({"track": 0, "action": "clear"})", "error: Missing required argument: slot", a + "," + b },
        { R"({"track": "Lead", "action": "clear", "slot": 0})", "error: track must be a track index, or -1 for the master bus",
          a + "," + b },
        { R"({"track": 0, "action": "clear", "slot": [0]})", "error: slot must be an integer", a + "," + b },
        { R"({"track": 0, "action": "remove", "slot": 0})", "error: Unknown action: remove", a + "," + b },
        { R"({"track": 0, "action": "Clear", "slot": 0})", "error: Unknown action: Clear", a + "," + b },
        { R"({"track": 9, "action": "clear", "slot": 0})", "error: No such track", a + "," + b },
        { R"({"track": 0, "action": "bypass", "slot": 2})", "error: No such insert slot", a + "," + b },
        { R"({"track": 0, "action": "clear", "slot": -1})", "error: No such insert slot", a + "," + b },
        { R"({"track": -1, "action": "clear", "slot": 0})", "error: No such insert slot", a + "," + b },
        { R"({"action": "clear", "slot": 0})", "error: Missing required argument: track", a + "," + b },
        { R"({"track": 0, "slot": 0})", "error: Missing required argument: action", a + "," + b },
    };
    for (const auto& c : cases)
    {
        SetUp();
        juce::String error;
        // addInsert returns the slot it filled, so 0 and then 1 confirm the order a,b that the
        // expected strings rely on.
        ASSERT_EQ (engine.addInsert (0, nativeId (0), error), 0) << error;
        ASSERT_EQ (engine.addInsert (0, nativeId (1), error), 1) << error;
        const auto reply = call (toolTrackInsert, c.arguments);
        if (c.reply.endsWith (": "))
            EXPECT_TRUE (reply.startsWith (c.reply) && reply.length() > c.reply.length()) << c.arguments << " gave " << reply;
        else
            EXPECT_EQ (reply, c.reply) << c.arguments;
        const auto after = song();
        EXPECT_EQ (slotsOf (after.tracks[0].inserts), c.track0) << c.arguments;
        EXPECT_EQ (slotsOf (after.masterInserts), c.master) << c.arguments;
        // The engine's own insert count must agree with the song data after errors as well as
        // after edits.
        EXPECT_EQ (engine.getInsertCount (0), (int) after.tracks[0].inserts.size()) << c.arguments;
    }
}
} // namespace velmora::mcp::test
