// Bank and patch files, the user bank folder, and the processor's store,
// import, load and save.
#include "plugins/chirpel/GbJson.h"
#include "support/BankFileChecks.h"
#include "tests/chirpel/ChirpelTestSupport.h"

namespace gameboy::test
{
namespace
{
using ChirpelFiles = ChirpelTest;

// Returns the preset whether or not the reader accepted it. The result of patchFromVar is dropped,
// so the preset name shows the outcome: "untouched" survives only if the reader left the name
// alone. The parse check is an EXPECT because gtest's ASSERT macros need a function that returns
// void.
GbPreset readPatch (const juce::String& text)
{
    juce::var value;
    EXPECT_TRUE (juce::JSON::parse (text, value).wasOk()) << text;
    GbPreset preset;
    preset.name = "untouched";
    GbPresetLibrary::patchFromVar (value, preset);
    return preset;
}

TEST_F (ChirpelFiles, PatchReaderTakesDefaultsClampsAndRejects)
{
    // One known key is enough for a patch. Duty 9 is clamped to 3, and the missing name and
    // category get their fallback texts. Comparing the whole params struct also proves that the
    // absent keys keep their defaults.
    const auto bare = readPatch (R"({"ch1Duty": 9})");
    EXPECT_EQ (bare.name, "Untitled DMG Patch");
    EXPECT_EQ (bare.category, "User");
    GbPatchParams expected;
    expected.ch1Duty = 3;
    EXPECT_EQ (bare.params, expected);
    EXPECT_FALSE (bare.hasSpeaker);
    // An object with a name but no parameter is refused, and the refusal must come before the name
    // is written. Otherwise "X" would replace "untouched".
    EXPECT_EQ (readPatch (R"({"name": "X"})").name, "untouched");

    struct Case
    {
        const char* json;
        // Turns the field under test into a float, so that int, bool and float parameters can
        // share one table.
        std::function<float (const GbPatchParams&)> field;
        float value;
    };
    // Each row carries ch1Duty so that the object counts as a patch. Finite numbers are clamped:
    // 100 Hz becomes 60 and 1 Hz becomes 15. Fractions are cut toward zero, so octave -1.9 gives
    // -1, not -2. The value -4294967296 is -2^32, which would wrap to 0 if narrowed to 32 bits
    // before the clamp; it must give -2. Null keeps the default, and so does 1e999, which is too
    // large for a double and must not land on the upper limit.
    const std::vector<Case> cases {
        { R"({"ch1Duty": 0, "ch3WavePreset": 12})", [] (auto& p) { return (float) p.ch3WavePreset; }, 11 },
        { R"({"ch1Duty": 0, "arpSpeedHz": 100})", [] (auto& p) { return p.arpSpeedHz; }, 60 },
        { R"({"ch1Duty": 0, "arpSpeedHz": 1})", [] (auto& p) { return p.arpSpeedHz; }, 15 },
        { R"({"ch1Duty": 0, "noiseDecay": 0})", [] (auto& p) { return p.noiseDecay; }, 0.01f },
        { R"({"ch1Duty": 0, "ch2Octave": -1.9})", [] (auto& p) { return (float) p.ch2Octave; }, -1 },
        { R"({"ch1Duty": 0, "arpMode": 1e300})", [] (auto& p) { return (float) p.arpMode; }, 7 },
        { R"({"ch1Duty": 0, "ch2Octave": -4294967296})", [] (auto& p) { return (float) p.ch2Octave; }, -2 },
        { R"({"ch1Duty": 0, "ch1Level": null})", [] (auto& p) { return p.ch1Level; }, 0.8f },
        { R"({"ch1Duty": 0, "ch1Level": 1e999})", [] (auto& p) { return p.ch1Level; }, 0.8f },
        { R"({"ch1Duty": 0, "retroMode": null})", [] (auto& p) { return p.retroMode ? 1.0f : 0.0f; }, 1 },
    };
    for (const auto& c : cases)
    {
        // A fresh preset per row, because the null and 1e999 rows expect the default and a value
        // left by an earlier row would hide a mistake.
        GbPreset preset;
        juce::var value;
        ASSERT_TRUE (json::parse (juce::String (c.json), value)) << c.json;
        ASSERT_TRUE (GbPresetLibrary::patchFromVar (value, preset)) << c.json;
        EXPECT_FLOAT_EQ (c.field (preset.params), c.value) << c.json;
    }
}

TEST_F (ChirpelFiles, SpeakerPartReadsModelsByNameAndClamps)
{
    struct Case
    {
        const char* speaker;
        int model;
        float levelDb;
    };
    // A model may be a number or a name. Number 42 clamps to 9 and -1e300 to 0; a name matches
    // regardless of case, and an unknown one gives 0. The text "inf" as a level gives 0 dB, while
    // the number 30 clamps to 12. The empty object still counts as a speaker part.
    for (const auto& c : { Case { R"({"model": 42})", 9, 0 }, Case { R"({"model": "no such model"})", 0, 0 },
                           Case { R"({"model": "transistor RADIO"})", 5, 0 }, Case { R"({"levelDb": 30})", 0, 12 },
                           Case { R"({"model": -1e300, "levelDb": "inf"})", 0, 0 }, Case { "{}", 0, 0 } })
    {
        // The speaker text is spliced in as raw JSON, so each case must be a complete object.
        const auto preset = readPatch (juce::String (R"({"ch1Duty": 1, "speaker": )") + c.speaker + "}");
        EXPECT_TRUE (preset.hasSpeaker) << c.speaker;
        EXPECT_EQ (preset.speaker.model, c.model) << c.speaker;
        EXPECT_EQ (preset.speaker.levelDb, c.levelDb) << c.speaker;
    }
    EXPECT_EQ (readPatch (R"({"ch1Duty": 1, "speaker": {}})").speaker, GbSpeakerSettings {});
    // A speaker that is not an object is treated as absent, unlike the empty object above, which
    // yields default settings.
    EXPECT_FALSE (readPatch (R"({"ch1Duty": 1, "speaker": 3})").hasSpeaker);

    // The writer names only real models, whatever index it is handed.
    GbSpeakerSettings wild;
    wild.model = 77;
    EXPECT_EQ (GbPresetLibrary::speakerSettingsToVar (wild)["model"].toString(), "Car Cassette Deck");
}

TEST_F (ChirpelFiles, FilesAreOneLineInKeyOrderAndReadBackTheSame)
{
    auto preset = GbPresetLibrary::createFactoryBanks()[2].presets[0];
    const auto plain = scratch().getChildFile ("plain.gbpatch");
    ASSERT_TRUE (GbPresetLibrary::writePatchFile (preset, plain));
    auto text = plain.loadFileAsString();
    // Pins the exact spacing and key order, with the header keys before the parameters. A change
    // to either in the writer fails here even if the files still read back.
    EXPECT_TRUE (text.startsWith (R"({"format": "VelmoraGbPatch", "version": 1, "name": "Coin Pickup", "category": "SFX", "ch1Duty": 2, )"))
        << text;
    // With hasSpeaker false no speaker key is written, so the last parameter closes the object.
    EXPECT_TRUE (text.endsWith (R"("retroMode": true})")) << text;
    EXPECT_FALSE (text.contains ("\n"));
    EXPECT_TRUE (velmora::test::isStrictJson (text));

    preset.hasSpeaker = true;
    // The values are given by position and follow the declaration order of GbSpeakerSettings, so
    // reordering its fields changes what this line means. Model 6 must appear in the file as the
    // name "Beige PC Speakers", not as a number.
    preset.speaker = { 6, 0.5f, 0.25f, -0.5f, -6.0f, 0.1f, true, 0.2f, 0.3f, 0.4f, 0.6f, false };
    const auto withSpeaker = scratch().getChildFile ("speaker.gbpatch");
    ASSERT_TRUE (GbPresetLibrary::writePatchFile (preset, withSpeaker));
    text = withSpeaker.loadFileAsString();
    EXPECT_TRUE (text.contains (R"("retroMode": true, "speaker": {"model": "Beige PC Speakers", "mix": 0.5, )")) << text;
    GbPreset back;
    ASSERT_TRUE (GbPresetLibrary::readPatchFile (withSpeaker, back));
    // Equality here is exact, so the written decimals must carry enough digits to restore the same
    // floats.
    EXPECT_EQ (back.params, preset.params);
    EXPECT_EQ (back.speaker, preset.speaker);

    // One patch with a speaker and one without, to show that the flag is kept per patch and does
    // not leak from one to the next.
    GbBank bank { "Mine", false, { preset, GbPresetLibrary::createFactoryBanks()[0].presets[3] }, {} };
    const auto bankFile = scratch().getChildFile ("mine.gbbank");
    ASSERT_TRUE (GbPresetLibrary::writeBankFile (bank, bankFile));
    EXPECT_TRUE (bankFile.loadFileAsString().startsWith (R"({"format": "VelmoraGbBank", "version": 1, "name": "Mine", "presets": [{"format": "VelmoraGbPatch")"));
    GbBank read;
    ASSERT_TRUE (GbPresetLibrary::readBankFile (bankFile, read));
    ASSERT_EQ (read.presets.size(), 2u);
    EXPECT_TRUE (read.presets[0].hasSpeaker);
    EXPECT_FALSE (read.presets[1].hasSpeaker);
    EXPECT_FALSE (read.isFactory);

    // Any format text and version load; an empty list and truncated text do not.
    writeText (bankFile, R"({"format": "x", "version": 99, "name": "", "presets": [{"ch1Duty": 1}]})");
    ASSERT_TRUE (GbPresetLibrary::readBankFile (bankFile, read));
    // An empty bank name is replaced by a fallback on reading.
    EXPECT_EQ (read.name, "User DMG Bank");
    writeText (bankFile, R"({"name": "E", "presets": []})");
    EXPECT_FALSE (GbPresetLibrary::readBankFile (bankFile, read));
    // The variable still holds the speaker patch written earlier. Half of it leaves the object
    // unclosed, so the parse must fail.
    writeText (withSpeaker, text.substring (0, text.length() / 2));
    EXPECT_FALSE (GbPresetLibrary::readPatchFile (withSpeaker, back));
}

TEST_F (ChirpelFiles, FactoryBanksHoldTheGivenRowsAndDistinctPlayableNames)
{
    const auto banks = GbPresetLibrary::createFactoryBanks();
    ASSERT_EQ (banks.size(), 3u);
    EXPECT_EQ (banks[0].presets.size(), 16u);
    EXPECT_EQ (banks[1].presets.size(), 10u);
    EXPECT_EQ (banks[2].presets.size(), 10u);
    // Duplicates are not added, so the final count reaches 36 (16 + 10 + 10) only if no two
    // factory patches share a name, even across banks.
    juce::StringArray names;
    for (const auto& bank : banks)
        for (const auto& preset : bank.presets)
        {
            EXPECT_TRUE (bank.isFactory);
            EXPECT_TRUE (preset.params.retroMode && preset.params.dmgQuantize);
            EXPECT_FALSE (preset.hasSpeaker);
            EXPECT_FLOAT_EQ (preset.params.masterGain, 0.8f);
            names.addIfNotAlreadyThere (preset.name);
            // Every value lies where the file reader would leave it.
            juce::var value;
            // Goes through text and back, so a factory value outside the reader's limits would
            // return clamped and fail the comparison.
            ASSERT_TRUE (json::parse (json::toOneLine (GbPresetLibrary::patchToVar (preset)), value));
            GbPreset back;
            ASSERT_TRUE (GbPresetLibrary::patchFromVar (value, back));
            EXPECT_EQ (back.params, preset.params) << preset.name;
        }
    EXPECT_EQ (names.size(), 36);

    // Starts from the defaults and sets only some fields; the rest are expected to equal the
    // GbPatchParams defaults. Changing a default therefore breaks these three rows unless the
    // factory table changes with it.
    GbPatchParams init;
    init.ch1Level = 0.86f; init.ch1SweepMs = 60; init.ch2Level = 0.44f; init.ch2Detune = 5; init.ch3WavePreset = 2;
    init.ch3Level = 0.18f; init.noiseFreq = 0.5f; init.noiseDecay = 0.1f; init.attackSec = 0.003f; init.decaySec = 0.22f;
    init.sustainLvl = 0.68f; init.releaseSec = 0.11f; init.vibRateHz = 6.2f; init.vibDepth = 0.08f;
    EXPECT_EQ (banks[0].presets[0].name, "Init");
    EXPECT_EQ (banks[0].presets[0].params, init);

    GbPatchParams bass;
    bass.ch1Level = 0.42f; bass.ch1SweepMs = 50; bass.ch2Duty = 2; bass.ch2Level = 0.22f; bass.ch2Octave = -1;
    bass.ch2Detune = 3; bass.ch3Level = 0.96f; bass.noiseFreq = 0.4f; bass.noiseDecay = 0.06f; bass.attackSec = 0.002f;
    bass.decaySec = 0.26f; bass.sustainLvl = 0.68f; bass.releaseSec = 0.1f; bass.vibRateHz = 5; bass.monoMode = true;
    bass.glideMs = 16; bass.dmgOutputMode = 0; bass.stereoWidth = 0.1f;
    EXPECT_EQ (banks[1].presets[0].params, bass);

    GbPatchParams coin;
    coin.ch1Level = 0.85f; coin.ch1SweepSemi = 12; coin.ch1SweepMs = 95; coin.ch2Level = 0.42f; coin.ch2Octave = 1;
    coin.ch2Detune = 4; coin.ch3WavePreset = 5; coin.ch3Level = 0.72f; coin.ch3Octave = 0; coin.noiseFreq = 0.5f;
    coin.noiseDecay = 0.05f; coin.attackSec = 0.002f; coin.decaySec = 0.42f; coin.sustainLvl = 0.04f; coin.releaseSec = 0.32f;
    coin.vibDepth = 0.05f; coin.stereoWidth = 0.4f;
    EXPECT_EQ (banks[2].presets[0].params, coin);
}

TEST_F (ChirpelFiles, UserBanksLoadInPathOrderAndSkipUnusableFiles)
{
    // Scanning with no banks stored gives an empty list, and the folder must exist afterwards.
    EXPECT_TRUE (GbPresetLibrary::scanUserBanks().empty());
    EXPECT_TRUE (bankFolder().isDirectory());
    EXPECT_TRUE (bankFolder().getFullPathName().endsWith ("Velmora/Chirpel/Banks"));

    // Two files, b and c, hold the same bank name. Both must be listed, since a repeated name is
    // no reason to skip a file.
    const juce::String one = R"({"name": "Same", "presets": [{"ch1Duty": 1}]})";
    writeText (bankFolder().getChildFile ("b.gbbank"), one);
    writeText (bankFolder().getChildFile ("A.gbbank"), R"({"name": "First", "presets": [{"ch1Duty": 1}]})");
    writeText (bankFolder().getChildFile ("c.gbbank"), one);
    // Three ways to be unusable: valid JSON that is not an object, text that is not JSON, and a
    // bank whose only patch has just a name and is therefore refused. None of them may stop the
    // scan or add an entry, so six files give three banks.
    writeText (bankFolder().getChildFile ("d.gbbank"), "[]");
    writeText (bankFolder().getChildFile ("e.gbbank"), "not json");
    writeText (bankFolder().getChildFile ("f.gbbank"), R"({"name": "None", "presets": [{"name": "x"}]})");
    const auto banks = GbPresetLibrary::scanUserBanks();
    ASSERT_EQ (banks.size(), 3u);
    EXPECT_EQ (banks[0].name, "First");
    EXPECT_EQ (banks[1].name, "Same");
    EXPECT_EQ (banks[2].name, "Same");
}

TEST_F (ChirpelFiles, StoringWritesFirstKeepsItsFileAndOverwritesTheSameName)
{
    GbAudioProcessor p;
    // Set before storing, so that the file read back below can show that the speaker was saved
    // with the patch.
    setParameter (p, "spkModel", 3.0f);
    // Both names are trimmed, so the second call hits the same bank and patch. The result is one
    // bank with one patch, not two of either.
    ASSERT_TRUE (p.storePatchToUserBank ("  Mine ", " Lead "));
    ASSERT_TRUE (p.storePatchToUserBank ("Mine", "Lead"));
    // Three factory banks take indices 0 to 2, so the user bank is number 3. Storing also makes
    // the stored patch the current program.
    ASSERT_EQ (p.getNumBanks(), 4);
    EXPECT_EQ (p.getPresetNames (3), juce::StringArray ("Lead"));
    EXPECT_EQ (p.getProgramName (p.getCurrentProgram()), "Lead [Mine]");
    GbBank onDisk;
    ASSERT_TRUE (GbPresetLibrary::readBankFile (bankFolder().getChildFile ("Mine.gbbank"), onDisk));
    EXPECT_EQ (onDisk.presets[0].speaker.model, 3);

    // An import of a bank of that name gets a file of its own and leaves the first alone.
    const auto outside = scratch().getChildFile ("mine.gbbank");
    writeText (outside, R"({"name": "Mine", "presets": [{"name": "Other", "ch1Duty": 0}]})");
    ASSERT_TRUE (p.importBankFile (outside));
    EXPECT_EQ (p.getNumBanks(), 5);
    ASSERT_TRUE (GbPresetLibrary::readBankFile (bankFolder().getChildFile ("Mine.gbbank"), onDisk));
    EXPECT_EQ (onDisk.presets[0].name, "Lead");
    EXPECT_TRUE (bankFolder().getChildFile ("Mine 2.gbbank").existsAsFile());
    EXPECT_EQ (p.getProgramName (p.getCurrentProgram()), "Other [Mine]");

    // A bank that cannot be written changes nothing: the folder is a file now.
    const auto folder = bankFolder();
    // With a plain file at the folder's path, nothing can be created beneath it, so the store must
    // fail. The bank count staying at 5 shows that the list in memory is not extended when the
    // write fails.
    ASSERT_TRUE (folder.deleteRecursively());
    writeText (folder, "in the way");
    EXPECT_FALSE (p.storePatchToUserBank ("Locked", "X"));
    EXPECT_EQ (p.getNumBanks(), 5);
    EXPECT_FALSE (p.importBankFile (scratch().getChildFile ("missing.gbbank")));
}

TEST_F (ChirpelFiles, PatchFilesCarryTheWholeSpeakerAndTheirNames)
{
    GbAudioProcessor p;
    setParameter (p, "ch1Duty", 0.0f);
    setParameter (p, "spkModel", 7.0f);
    setParameter (p, "spkPower", 0.0f);
    const auto file = scratch().getChildFile ("mine.gbpatch");
    // A name of only spaces falls back to "Init", although the parameters have been changed by
    // now. The second save goes to the same file and must replace it.
    ASSERT_TRUE (p.savePatchFile (file, "   "));
    GbPreset saved;
    ASSERT_TRUE (GbPresetLibrary::readPatchFile (file, saved));
    EXPECT_EQ (saved.name, "Init");
    ASSERT_TRUE (p.savePatchFile (file, " Arcade Lead "));
    ASSERT_TRUE (GbPresetLibrary::readPatchFile (file, saved));
    EXPECT_EQ (saved.name, "Arcade Lead");
    EXPECT_EQ (saved.speaker.model, 7);
    EXPECT_FALSE (saved.speaker.power);

    // A second processor, so the values checked below can only have come from the file.
    GbAudioProcessor other;
    ASSERT_TRUE (other.loadPatchFile (file));
    EXPECT_EQ (other.getCurrentPresetName(), "Arcade Lead");
    EXPECT_EQ (other.captureCurrentPatch().ch1Duty, 0);
    EXPECT_EQ (other.captureCurrentSpeaker().model, 7);
    EXPECT_FALSE (other.captureCurrentSpeaker().power);
}

// Chirpel's bank files, checked as Kestrin's are.
const velmora::test::BankFileKind<GbAudioProcessor, GbPreset, GbBank, GbPresetLibrary> kBankFiles { "gbbank", R"("ch1Duty": 1)" };

TEST_F (ChirpelFiles, OnADiskTooSmallEveryBankAndPatchWriterKeepsTheOldFile)
{
    // The shared check gets its file ending and sample patch member from kBankFiles. That member,
    // ch1Duty, is enough on its own for the reader to accept a patch; a bank built from an unknown
    // key would be refused.
    kBankFiles.expectEveryWriterKeepsTheOldFileOnASmallDisk (scratch(), bankFolder());
}

TEST_F (ChirpelFiles, BankScansNeverListTemporariesAndAStoreSweepsTheStaleOnes)
{
    kBankFiles.expectScansSkipTemporariesAndAStoreSweepsTheStaleOnes (bankFolder());
}
} // namespace
} // namespace gameboy::test
