/*
 * Checks how patterns, equaliser bands, insert slots and instruments are written to JSON and read
 * back by ProjectSerializer. Reading tests parse a literal text, let the serializer fill a default
 * record and compare the fields that come out. Writing tests compare the text or the order of
 * keys, so a moved key fails just as a wrong value does. Much of the input is out of range or of
 * the wrong type: numbers end up clamped or defaulted, stray list entries are skipped, and a
 * pattern or instrument that is not an object is refused with its target unchanged.
 */
#include "document/JsonText.h"
#include "document/ProjectSerializer.h"
#include "support/TestSupport.h"

using namespace velmora;

namespace
{
juce::var parseJson (const juce::String& text)
{
    juce::var value;
    juce::String error;
    // A parse failure is recorded together with the text but does not stop the test; the value is
    // returned either way.
    EXPECT_TRUE (json::parse (text, value, error)) << error << "\n" << text;
    return value;
}

Pattern readPattern (const juce::String& text)
{
    // The record starts from its own defaults, so a field that comes back different was set by the
    // reader, even when the text does not name it.
    Pattern p;
    EXPECT_TRUE (ProjectSerializer::patternFromJson (parseJson (text), p));
    return p;
}

Instrument readInstrument (const juce::String& text)
{
    Instrument i;
    EXPECT_TRUE (ProjectSerializer::instrumentFromJson (parseJson (text), i));
    return i;
}

// Puts a value on a single line with a blank after each comma and colon, the form the expected
// literals below are typed in.
juce::String oneLine (const juce::var& v)
{
    json::WriteOptions options;
    options.blankAfterSeparators = true;
    return json::toString (v, options);
}
} // namespace

TEST (PatternJson, OnlyRowsThatHoldSomethingAreWritten)
{
    Pattern p;
    // Eight beats of eight steps give 64 rows, with two note columns and one effect column. None
    // of them holds anything yet, so the expected text has an empty row list.
    p.reshape (8, 8, 2, 1);
    EXPECT_EQ (oneLine (ProjectSerializer::patternToJson (p)),
               R"({"id": 1, "name": "Pattern 01", "colorIndex": 0, "beats": 8, "stepsPerBeat": 8, "noteColumns": 2, "effectColumns": 1, "fxDefs": [[0, 0]], "rows": []})");

    p.rows[16].notes[1].note = NoteCell::kNoteOff;
    // A delay alone is enough to make a row count as filled, even with no note in it.
    p.rows[20].notes[0].delay = 3;
    p.rows[30].fx[0] = { 'C', 0x40 };
    p.rows[40].notes[0].volume = -5; // still empty
    const auto rows = ProjectSerializer::patternToJson (p)["rows"];
    // Rows 16, 20 and 30 are kept. Row 40 is not, because a negative volume counts as no volume.
    ASSERT_EQ (rows.size(), 3);
    // A kept row writes both note columns, the empty one too, so that a cell's position gives its
    // column. An empty note is -1 and a note-off is -2.
    EXPECT_EQ (oneLine (rows[0]),
               R"({"r": 16, "nc": [{"n": -1, "i": -1, "v": -1, "p": -1, "d": 0}, {"n": -2, "i": -1, "v": -1, "p": -1, "d": 0}], "fx": ["..."]})");
    EXPECT_EQ ((int) rows[1]["r"], 20);
    EXPECT_EQ (rows[2]["fx"][0].toString(), "C40");
}

TEST (PatternJson, ReadingClampsTheShapeAndIgnoresRowsOutside)
{
    // Beats 0 becomes 1 and 99 steps become 16, which leaves rows 0 to 15. Entries for rows 16 and
    // -1 therefore fall outside and are dropped.
    auto p = readPattern (R"({"beats": 0, "stepsPerBeat": 99, "rows": [{"r": 16, "nc": [{"n": 1}]}, {"r": 15, "nc": [{"n": 70000}]}, {"r": -1}]})");
    EXPECT_EQ (p.beats, 1);
    EXPECT_EQ (p.stepsPerBeat, 16);
    EXPECT_EQ (p.noteColumns, 1);
    // An absent id reads as 0 and an absent name as empty, although a fresh Pattern writes id 1
    // and "Pattern 01".
    EXPECT_EQ (p.id, 0);
    EXPECT_EQ (p.name, "");
    EXPECT_EQ (p.colorIndex, 0);
    // Notes keep their low 16 bits instead of being clamped: 70000 - 65536 = 4464. Cell fields
    // missing from the object read as 0, not as the -1 that marks an empty field.
    EXPECT_EQ (p.rows[15].notes[0], (NoteCell { (int16_t) (70000 & 0xffff), 0, 0, 0, 0 }));
    for (int r = 0; r < 15; ++r)
        EXPECT_TRUE (p.rows[(size_t) r].notes[0].isEmpty());

    // Row 1 comes twice and has one cell too many. The 7 is no cell but still takes up column 0,
    // the third cell has no column, and the second entry for the row sets column 0 while leaving
    // column 1 alone.
    p = readPattern (R"({"beats": 1, "stepsPerBeat": 4, "noteColumns": 2, "effectColumns": 1, "fxDefs": [[5, 3], [1, 1]],
                         "rows": [{"r": 1, "nc": [7, {"n": 60, "i": 2, "v": 100, "p": 64, "d": 300}, {"n": 1}], "fx": [" c40 ", "A01"]},
                                  {"r": 1, "nc": [{"n": 61}]}]})");
    // Only one effect column exists, so the second pair is ignored. In the first, 5 is clamped to
    // 1 and 3 counts as true.
    EXPECT_EQ (p.fxDefs, (std::vector<FxColumnDef> { { 1, true } }));
    EXPECT_EQ (p.rows[1].notes[0].note, 61);
    // The delay keeps its low 8 bits: 300 - 256 = 44.
    EXPECT_EQ (p.rows[1].notes[1], (NoteCell { 60, 2, 100, 64, (uint8_t) (300 & 0xff) }));
    // Effect text is trimmed and its letter raised to upper case before it is decoded, so " c40 "
    // equals "C40".
    EXPECT_EQ (p.rows[1].fx[0], (FxCell { 'C', 0x40 }));

    // A pair with one number is not half used: the 1 is dropped too and the column gets its
    // default.
    EXPECT_EQ (readPattern (R"({"effectColumns": 1, "fxDefs": [[1]]})").fxDefs[0], (FxColumnDef { 0, false }));

    Pattern untouched;
    EXPECT_FALSE (ProjectSerializer::patternFromJson (juce::var (3), untouched));
    EXPECT_EQ (untouched, Pattern {});
}

TEST (EqJson, PartialBandsUpdateOnlyWhatTheyName)
{
    EqSettings eq;
    // The 4 is skipped but keeps its place in the list, so the q of 3 lands on band 3 and band 2
    // stays at its defaults.
    ProjectSerializer::eqFromJson (parseJson (R"({"bands": [{"type": 7}, {"gainDb": 2}, 4, {"q": 3}]})"), eq);
    EXPECT_TRUE (eq.enabled);
    EXPECT_EQ (eq.bands[0].type, 7);
    // Band 0 was given a type only, so its default frequency has to survive.
    EXPECT_EQ (eq.bands[0].freqHz, 90.0f);
    EXPECT_EQ (eq.bands[1].gainDb, 2.0f);
    EXPECT_EQ (eq.bands[2], EqSettings {}.bands[2]);
    EXPECT_EQ (eq.bands[3].q, 3.0f);

    EqSettings same;
    // Input that is not an object leaves the settings as they were; there is no result to test.
    ProjectSerializer::eqFromJson (juce::var ("x"), same);
    EXPECT_EQ (same, EqSettings {});
}

TEST (InsertJson, IdsAreTakenEvenForDroppedSlots)
{
    Project p;
    std::vector<InsertSlotConfig> inserts { InsertSlotConfig {} };
    // The first entry names no plugin and is dropped, yet uses up an id. Id 7 is kept, the 5 is
    // skipped, and -3 is replaced by the next free id, 101, which leaves the counter at 102.
    ProjectSerializer::insertsFromJson (parseJson (R"([{"pluginName": "no id"}, {"id": 7, "pluginId": "x", "wetMix": 1.5, "level": 0.2}, 5,
                                                       {"id": -3, "pluginId": "y"}])"), inserts, p);
    ASSERT_EQ (inserts.size(), 2u);
    // The wet mix of 1.5 is clamped to 1, and "level" is not read, so that field stays at 1
    // instead of 0.2.
    EXPECT_EQ (inserts[0], (InsertSlotConfig { 7, "x", "", false, 1.0f, -1, 1.0f, "" }));
    EXPECT_EQ (inserts[1].id, 101);
    EXPECT_EQ (p.nextIdCounter, 102);

    // A value that is no list empties the target, unlike the equaliser, which keeps what it had.
    ProjectSerializer::insertsFromJson (juce::var(), inserts, p);
    EXPECT_TRUE (inserts.empty());

    // The default slot is left out when writing, and so is the 0.7 of the second one.
    const std::vector<InsertSlotConfig> mixed { {}, { 3, "a", "A", true, 0.5f, 2, 0.7f, "S" } };
    EXPECT_EQ (oneLine (ProjectSerializer::insertsToJson (mixed)),
               R"([{"id": 3, "pluginId": "a", "pluginName": "A", "bypassed": true, "wetMix": 0.5, "sidechainTrackId": 2, "stateBase64": "S"}])");
}

TEST (InstrumentJson, DefaultArpeggiatorSettingsAreLeftOut)
{
    Instrument i;
    // A length this close to 1 counts as the default, so no "arpGate" is written and the value
    // comes back as exactly 1.
    i.arpGate.length = 0.998f;
    const auto value = ProjectSerializer::instrumentToJson (i);
    EXPECT_FALSE (value.hasProperty ("arpGate"));
    EXPECT_FALSE (value.hasProperty ("samplerPads"));
    EXPECT_FALSE (value.hasProperty ("sf2ZoneOverrides"));
    Instrument back;
    ASSERT_TRUE (ProjectSerializer::instrumentFromJson (value, back));
    EXPECT_EQ (back.arpGate.length, 1.0f);

    // Properties keep the order in which they were set, so this fixes the key order of an
    // instrument with default settings.
    juce::StringArray keys;
    for (const auto& prop : value.getDynamicObject()->getProperties())
        keys.add (prop.name.toString());
    EXPECT_EQ (keys.joinIntoString (","),
               "name,kind,synthPreset,sampleSlot,sampleFilePath,sampleLoopMode,sampleLoopStart,sampleLoopEnd,sampleRootNote,"
               "sampleOneShot,sampleFineCents,samplerPadLayout,samplerBaseNote,sf2FilePath,sf2Modifiers,midiChannel,bankIndex,"
               "programIndex,bankName,presetName,pluginId,pluginName,pluginStateBase64");
}

TEST (InstrumentJson, ArpeggiatorReading)
{
    // When "legato" is absent it follows the length: 0.5 gives false, 1.0 or no length gives true.
    // An explicit false wins even at full length, as the case with rate 9 shows.
    struct Case { const char* arp; int rate; bool legato; float length; float gate0; float gate3; };
    for (const auto& c : { Case { R"({"length": 0.5})", 0, false, 0.5f, 1.0f, 1.0f },
                           Case { R"({"length": 1.0})", 0, true, 1.0f, 1.0f, 1.0f },
                           Case { R"({})", 0, true, 1.0f, 1.0f, 1.0f },
                           Case { R"({"rate": 9, "legato": false, "gate": [1.7, 0.5, 0.5]})", 5, false, 1.0f, 1.0f, 1.0f },
                           Case { R"({"length": 0.01, "gate": [0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0.5,0.5,0.5,0.5]})", 0, false, 0.1f, 0.0f, 0.0f } })
    {
        const auto i = readInstrument (juce::String (R"({"arpGate": )") + c.arp + "}");
        EXPECT_EQ (i.arpGate.rate, c.rate) << c.arp;
        EXPECT_EQ (i.arpGate.legato, c.legato) << c.arp;
        EXPECT_FLOAT_EQ (i.arpGate.length, c.length) << c.arp;
        EXPECT_EQ (i.arpGate.gate[0], c.gate0) << c.arp;
        EXPECT_EQ (i.arpGate.gate[3], c.gate3) << c.arp;
    }
    // A short gate list fills the leading steps and leaves the rest at 1, so step 1 is 0.5 here
    // while step 3 above kept its default.
    EXPECT_EQ (readInstrument (R"({"arpGate": {"rate": 9, "gate": [1.7, 0.5, 0.5]}})").arpGate.gate[1], 0.5f);
    EXPECT_EQ (readInstrument (R"({"arpGate": 4})").arpGate, arpgate::Settings {});
}

TEST (InstrumentJson, TopLevelDefaultsAndRanges)
{
    // An empty object is a valid instrument made of defaults; only a value that is no object is
    // refused.
    auto i = readInstrument ("{}");
    EXPECT_EQ (i.kind, InstrumentKind::Sampler);
    EXPECT_EQ (i.name, "Instrument");
    EXPECT_EQ (i.sampleRootNote, 60);

    // Each number lies outside its range and must land on the nearest limit, for example base note
    // 127 on 120 and channel 0 on 1.
    i = readInstrument (R"({"sampleRootNote": 200, "samplerBaseNote": 127, "midiChannel": 0, "samplerPadLayout": 9,
                           "sampleLoopStart": -4, "sampleFineCents": 300, "sampleLoopMode": 5})");
    EXPECT_EQ (i.sampleRootNote, 127);
    EXPECT_EQ (i.samplerBaseNote, 120);
    EXPECT_EQ (i.midiChannel, 1);
    EXPECT_EQ (i.samplerPadLayout, 5);
    EXPECT_EQ (i.sampleLoopStart, 0);
    EXPECT_EQ (i.sampleFineCents, 100.0f);
    EXPECT_EQ (i.sampleLoopMode, 2);

    Instrument untouched;
    untouched.name = "Keep";
    EXPECT_FALSE (ProjectSerializer::instrumentFromJson (juce::var ("text"), untouched));
    EXPECT_EQ (untouched.name, "Keep");
}

TEST (InstrumentJson, PadsZonesAndLayers)
{
    // The bare 3 is dropped and later pads move up, so seven entries give six pads and pads[2]
    // comes from the fourth entry.
    auto pads = readInstrument (R"({"samplerPads": [{"padIndex": 80}, {}, 3,
        {"layers": [], "mainVelLo": 0, "mainVelHi": 200, "rrMode": 4},
        {"mainVelLo": 50, "mainVelHi": 60, "rrMode": 1},
        {"layers": [{"sampleFilePath": ""}, {"sampleFilePath": "x.wav", "velLo": 100, "velHi": 50, "gainDb": 99, "tuneSemis": -99}]},
        {"velZones": [{"velLo": 100, "velHi": 50}, 7, {"velLo": 1, "velHi": 20, "params": {"gainDb": -99, "lfo1": {"toPan": -0.5}}}]}]})").samplerPads;
    ASSERT_EQ (pads.size(), 6u);
    EXPECT_EQ (pads[0].padIndex, 63);
    EXPECT_EQ (pads[1].padIndex, 0);
    EXPECT_EQ (pads[1].rootNote, 60);
    EXPECT_TRUE (pads[1].isOneShot);
    EXPECT_EQ ((std::array<int, 3> { pads[2].mainVelLo, pads[2].mainVelHi, pads[2].rrMode }), (std::array<int, 3> { 1, 127, 1 }));
    // Without a "layers" key the main velocity range and the round-robin mode are not read: 50, 60
    // and 1 give way to 1, 127 and 0. The pad before has an empty list, so its values are read and
    // clamped.
    EXPECT_EQ ((std::array<int, 3> { pads[3].mainVelLo, pads[3].mainVelHi, pads[3].rrMode }), (std::array<int, 3> { 1, 127, 0 }));
    ASSERT_EQ (pads[4].layers.size(), 1u);
    // The layer without a file is dropped. In the other, the upper velocity 50 is raised to the
    // lower one, 100, so the range is never reversed.
    EXPECT_EQ (pads[4].layers[0], (PadLayer { "", "x.wav", 100, 100, 24.0f, -48.0f }));
    ASSERT_EQ (pads[5].velZones.size(), 2u);
    EXPECT_EQ (pads[5].velZones[0].velHi, 100);
    EXPECT_EQ (pads[5].velZones[0].params, SampleSlotParams {});
    EXPECT_EQ (pads[5].velZones[1].params.gainDb, -36.0f);
    // This amount does not go below zero, so -0.5 becomes 0.
    EXPECT_EQ (pads[5].velZones[1].params.lfo1.toPan, 0.0f);
}

TEST (InstrumentJson, ParameterBlockAndSoundFontRanges)
{
    const auto i = readInstrument (R"({"samplerPads": [{"startNorm": 0.99, "highCutHz": 50, "chokeGroup": 20, "lfo2": {"rateHz": 0}}],
        "sf2Modifiers": {"maxPolyphony": 100, "filterCutoffHz": 1},
        "sf2ZoneOverrides": [{"sampleMode": 6, "keyLo": 40}, 2, {"keyLo": 50, "keyHi": 10, "velLo": -3, "filterQ": 100}]})");
    const auto& params = i.samplerPads[0].params;
    EXPECT_FLOAT_EQ (params.startNorm, 0.98f);
    EXPECT_EQ (params.highCutHz, 200.0f);
    EXPECT_EQ (params.chokeGroup, 8);
    EXPECT_FLOAT_EQ (params.lfo2.rateHz, 0.05f);
    EXPECT_EQ (params.lfo1, LfoSettings {});
    EXPECT_EQ (i.sf2Modifiers.maxPolyphony, 48);
    EXPECT_EQ (i.sf2Modifiers.filterCutoffHz, 40.0f);
    EXPECT_EQ (i.sf2Modifiers.envSustain, 0.85f);

    ASSERT_EQ (i.sf2ZoneOverrides.size(), 2u);
    EXPECT_EQ (i.sf2ZoneOverrides[0].sampleMode, 2);
    // A missing upper key falls back to the lower one, 40; the reversed range 50 to 10 below is
    // closed up the same way, to 50.
    EXPECT_EQ (i.sf2ZoneOverrides[0].keyHi, 40);
    EXPECT_FLOAT_EQ (i.sf2ZoneOverrides[0].filterQ, 0.707f);
    EXPECT_EQ (i.sf2ZoneOverrides[0].bankIndex, 0);
    EXPECT_EQ (i.sf2ZoneOverrides[1].keyHi, 50);
    EXPECT_EQ (i.sf2ZoneOverrides[1].velLo, 0);
    EXPECT_EQ (i.sf2ZoneOverrides[1].filterQ, 8.0f);
}

TEST (InstrumentJson, SampleSlotParamsKeepTheirWriteOrder)
{
    auto* target = new juce::DynamicObject();
    // The holder owns the reference-counted object and frees it at the end of the test, so it must
    // exist before the object is used.
    const juce::var holder (target);
    target->setProperty ("padIndex", 1);
    writeSampleSlotParams (*target, SampleSlotParams {});
    const auto& props = target->getProperties();
    // One property set here plus 40 from the function: "padIndex" has index 0 and "lfo2" the last
    // one, 40.
    ASSERT_EQ (props.size(), 1 + 38 + 2);
    EXPECT_EQ (props.getName (1).toString(), "colorIndex");
    EXPECT_EQ (props.getName (15).toString(), "volDecaySec");
    EXPECT_EQ (props.getName (16).toString(), "pitchEnvEnabled");
    // The volume sustain is written 15 places after the volume decay, not next to it; the order is
    // checked as it stands, not by topic.
    EXPECT_EQ (props.getName (30).toString(), "volSustain");
    EXPECT_EQ (props.getName (40).toString(), "lfo2");
}
