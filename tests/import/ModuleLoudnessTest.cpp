// Small crafted modules, each showing one way an import could sound unlike
// its module, rendered through the mixer and compared with libopenmpt, used
// here only as an independent oracle: the level of every stretch, the
// song's overall loudness and its length. Skipped where libopenmpt cannot
// be had.
#include "ItFixture.h"
#include "MedFixture.h"
#include "ModFixture.h"
#include "RenderedLoudness.h"
#include "S3mFixture.h"
#include "XmFixture.h"

#include "import/module/ModuleImport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace
{
constexpr ModuleImportMode kLayouts[] = { ModuleImportMode::straight, ModuleImportMode::splitByTrack,
                                          ModuleImportMode::splitByInstrument };
constexpr int kC3 = 428; // ProTracker's period of the sample's own pitch

// One looping cycle of a full-scale square wave, 256 frames.
std::vector<int8_t> squareLoop()
{
    std::vector<int8_t> data (256);
    for (int i = 0; i < 256; ++i)
        data[(size_t) i] = (int8_t) ((i % 32) < 16 ? 127 : -127);
    return data;
}

test::ModFixture::Sample loopedSquare (uint8_t volume = 64)
{
    test::ModFixture::Sample sample;
    sample.name = "square";
    sample.data = squareLoop();
    sample.volume = volume;
    sample.loopStartBytes = 0;
    sample.loopLengthBytes = 256;
    return sample;
}

// The same looping square, 256 frames, as the other formats' fixtures store it.
test::ItFixture::Sample itSquare (int level = 127)
{
    test::ItFixture::Sample sample;
    sample.flags = 1 | 0x10;
    sample.length = 256;
    sample.loopEnd = 256;
    for (const auto value : squareLoop())
        sample.data.push_back ((uint8_t) (int8_t) (value * level / 127));
    return sample;
}

test::XmFixture::Sample xmSquare (int level = 127)
{
    test::XmFixture::Sample sample;
    for (const auto value : squareLoop())
        sample.values.push_back (value * level / 127);
    sample.loopType = 1;
    sample.loopLength = 256;
    return sample;
}

test::S3mFixture::Instrument s3mSquare()
{
    test::S3mFixture::Instrument square;
    for (const auto value : squareLoop())
        square.data.push_back ((uint8_t) value);
    square.flags = 1;
    square.loopEnd = 256;
    return square;
}

// A one-channel XM whose one instrument is the looping square.
test::XmFixture oneSquareXm()
{
    test::XmFixture xm;
    xm.channels = 1;
    test::XmFixture::Instrument instrument;
    instrument.samples = { xmSquare() };
    xm.instruments = { instrument };
    return xm;
}

// An XM of one note of a quiet looping square, on the first of its channels.
juce::MemoryBlock oneToneXm (const std::string& title, const std::string& tracker, int channels)
{
    test::XmFixture xm;
    xm.title = title;
    xm.trackerName = tracker;
    xm.channels = channels;
    xm.patterns[0].rows = 16;
    test::XmFixture::Instrument tone;
    tone.name = "tone";
    tone.samples.push_back (xmSquare (40));
    xm.instruments = { tone };
    xm.patterns[0].cells.push_back ({ 0, 0, 49, 1 });
    return xm.build();
}

// A window's level as the reference gives it: silence below this.
constexpr double kSilentDb = -70.0;

// Each window of the import lies within `tolerance` dB of the reference's,
// once the two songs' overall difference is taken out, and that difference
// is within 3 dB; a window the reference leaves silent stays silent.
void expectWindowsFollow (const test::Loudness& reference, const test::Loudness& imported, double tolerance,
                          const juce::String& what)
{
    ASSERT_FALSE (reference.windows.empty()) << what;
    const double offset = imported.rmsDb() - reference.rmsDb();
    EXPECT_LE (std::abs (offset), 3.0) << what << ": overall " << imported.rmsDb() << " dB, reference " << reference.rmsDb();
    for (size_t i = 0; i < reference.windows.size() && i < imported.windows.size(); ++i)
    {
        if (reference.windowDb (i) < kSilentDb)
            EXPECT_LT (imported.windowDb (i), kSilentDb + offset) << what << ", window " << i;
        else
            EXPECT_NEAR (imported.windowDb (i) - offset, reference.windowDb (i), tolerance) << what << ", window " << i;
    }
}

// Eight rows at speed 6 and tempo 125: 0.96 s.
constexpr double kEightRows = 0.96;
} // namespace

class ModuleLoudnessTest : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        if (test::Openmpt::load() == nullptr)
            GTEST_SKIP() << "libopenmpt is not installed; scripts/install-deps.sh installs it";
    }

    Project import (const juce::MemoryBlock& bytes, ModuleImportMode mode, juce::String* summary = nullptr)
    {
        Project project;
        const auto result = importTrackerModuleData (bytes.getData(), bytes.getSize(), "fixture.mod", project, scratch(), mode);
        EXPECT_TRUE (result.ok) << result.error;
        if (summary != nullptr)
            *summary = result.summary;
        return project;
    }

    // The module's overall loudness in each layout against the reference's.
    void expectEveryLayoutAsLoud (const juce::MemoryBlock& bytes, double tolerance, const juce::String& what)
    {
        const auto reference = test::referenceLoudness (bytes, 48000.0, kEightRows);
        for (const auto mode : kLayouts)
            EXPECT_NEAR (test::importedLoudness (import (bytes, mode), 48000.0, kEightRows).rmsDb(), reference.rmsDb(), tolerance)
                << what << " in " << moduleImportModeName (mode);
    }

    // The module in each layout against the reference, window by window.
    void expectEveryLayoutFollows (const juce::MemoryBlock& bytes, double tolerance, const juce::String& what,
                                   bool withEffects = false)
    {
        const auto reference = test::referenceLoudness (bytes, 48000.0, kEightRows);
        for (const auto mode : kLayouts)
            if (! withEffects || mode != ModuleImportMode::straight) // straight import leaves effects out
                expectWindowsFollow (reference, test::importedLoudness (import (bytes, mode), 48000.0, kEightRows), tolerance,
                                 what + " in " + moduleImportModeName (mode));
    }
};

TEST_F (ModuleLoudnessTest, VolumeStepsPlayInProportionAndVolumeZeroIsSilent)
{
    // C40 to C01, each for eight rows: -2.5, -6, -12 ... -36 dB; then C00.
    test::ModFixture mod;
    mod.samples[0] = loopedSquare();
    const int volumes[] = { 0x40, 0x30, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01 };
    for (int i = 0; i < 8; ++i)
        mod.setCell (0, i * 8, 0, kC3, 1, 0xC, volumes[i]);
    mod.setCell (0, 63, 0, kC3, 1, 0xC, 0);
    expectEveryLayoutFollows (mod.build(), 1.0, "volume steps");
}

TEST_F (ModuleLoudnessTest, ANoteWithoutVolumePlaysAtItsSamplesDefaultVolume)
{
    // Eight rows of a sample of default volume 16, then eight of one of 64,
    // then 16 again with a volume of its own (C40).
    test::ModFixture mod;
    mod.samples[0] = loopedSquare (16);
    mod.samples[1] = loopedSquare (64);
    mod.setCell (0, 0, 0, kC3, 1);
    mod.setCell (0, 8, 0, kC3, 2);
    mod.setCell (0, 16, 0, kC3, 1, 0xC, 0x40);
    mod.setCell (0, 24, 0, kC3, 1);
    mod.setCell (0, 32, 0, kC3, 0); // no number: keeps the channel's volume
    mod.setCell (0, 40, 0, kC3, 2);
    mod.setCell (0, 48, 0, kC3, 0);
    expectEveryLayoutFollows (mod.build(), 1.0, "default volumes");
}

TEST_F (ModuleLoudnessTest, ANewNoteOrAnInstrumentNumberRestoresTheVolumeAfterASlide)
{
    test::ModFixture mod;
    mod.samples[0] = loopedSquare();
    mod.setCell (0, 0, 0, kC3, 1);
    for (int row = 1; row < 16; ++row)
        mod.setCell (0, row, 0, 0, 0, 0xA, 0x02); // down to silence
    mod.setCell (0, 16, 0, kC3, 1);                // a new note with its number: full volume again
    for (int row = 17; row < 32; ++row)
        mod.setCell (0, row, 0, 0, 0, 0xA, 0x02);
    mod.setCell (0, 32, 0, 0, 1); // the number alone: the sounding note at full volume again
    for (int row = 41; row < 44; ++row)
        mod.setCell (0, row, 0, 0, 0, 0xA, 0x02);
    mod.setCell (0, 48, 0, kC3, 1);
    expectEveryLayoutFollows (mod.build(), 1.5, "slides", true);
}

TEST_F (ModuleLoudnessTest, AToneGlideTakesTheSoundingNoteToItsPitchWithoutStartingItAgain)
{
    // A square that fades out over about three seconds, then glides a tone
    // up twice: started again, it would come back at full level each time.
    test::ModFixture mod;
    test::ModFixture::Sample fading;
    fading.name = "fading";
    for (int i = 0; i < 24000; ++i)
        fading.data.push_back ((int8_t) std::lround (((i % 32) < 16 ? 127.0 : -127.0) * (1.0 - i / 24000.0)));
    mod.samples[0] = fading;
    mod.setCell (0, 0, 0, kC3, 1);
    mod.setCell (0, 8, 0, 381, 0, 0x3, 0x20); // D-3
    mod.setCell (0, 16, 0, 339, 1, 0x3, 0x00); // E-3 with the sample's number: full volume, the same sound
    for (int row = 17; row < 24; ++row)
        mod.setCell (0, row, 0, 0, 0, 0x3, 0x00);
    expectEveryLayoutFollows (mod.build(), 1.5, "tone glides", true);
}

TEST_F (ModuleLoudnessTest, ChannelsPlayingOneInstrumentKeepTheirOwnNotesAndVolumes)
{
    // One instrument on two channels whose notes overlap, one of them
    // silent: each channel's note and volume stay its own, so the silent
    // note does not take the sounding one's place, and a volume for one
    // channel does not reach the other's note.
    test::ModFixture mod;
    mod.samples[0] = loopedSquare();
    mod.setCell (0, 0, 0, kC3, 1);
    mod.setCell (0, 8, 3, kC3, 1, 0xC, 0x00);
    mod.setCell (0, 30, 0, 0, 0, 0xC, 0x00);
    mod.setCell (0, 40, 3, 0, 0, 0xC, 0x20);
    expectEveryLayoutFollows (mod.build(), 1.5, "two channels of one instrument", true);

    // A slide on one of them slides that channel's note alone: channel 4 from
    // full volume down to silence, while channel 1 holds at a quarter.
    test::ModFixture slid;
    slid.samples[0] = loopedSquare();
    slid.setCell (0, 0, 0, kC3, 1, 0xC, 0x10);
    slid.setCell (0, 0, 3, kC3, 1);
    for (int row = 8; row < 40; ++row)
        slid.setCell (0, row, 3, 0, 0, 0xA, 0x01);
    expectEveryLayoutFollows (slid.build(), 1.5, "a slide on one channel of two", true);
}

TEST_F (ModuleLoudnessTest, GlobalAndMixingVolumeSetTheSongsLevel)
{
    struct Case
    {
        uint8_t global, mixing, sampleGlobal;
    };
    const Case cases[] = { { 128, 48, 64 }, { 32, 48, 64 }, { 128, 128, 64 }, { 128, 48, 16 }, { 64, 96, 32 } };
    for (const auto& c : cases)
    {
        test::ItFixture it;
        it.globalVolume = c.global;
        it.mixingVolume = c.mixing;
        auto sample = itSquare();
        sample.globalVolume = c.sampleGlobal;
        it.samples.push_back (sample);
        it.patterns[0].events.push_back ({ 0, 0, 60, 1 });
        const auto bytes = it.build();
        const auto reference = test::referenceLoudness (bytes, 48000.0, kEightRows);
        const juce::String what = "global " + juce::String (c.global) + ", mixing " + juce::String (c.mixing) + ", sample "
                                  + juce::String (c.sampleGlobal);
        for (const auto mode : kLayouts)
            EXPECT_NEAR (test::importedLoudness (import (bytes, mode), 48000.0, kEightRows).rmsDb(), reference.rmsDb(), 1.0)
                << what << " in " << moduleImportModeName (mode);
    }
}

TEST_F (ModuleLoudnessTest, ModulesOfAnOldModPlugTrackerPlayQuieterTheMoreChannelsTheyHave)
{
    for (const int channels : { 1, 8, 16 })
        for (const bool instruments : { false, true })
        {
            test::ItFixture it;
            it.compatibleWith = 0x0217; // with 2.00 as the version it needs: that tracker's mark
            auto sample = itSquare (40);
            it.samples.push_back (sample);
            if (instruments)
            {
                it.flags = 4;
                it.instruments.push_back ({ std::vector<uint8_t> (120, 1) });
            }
            for (int c = 0; c < channels; ++c)
                it.patterns[0].events.push_back ({ 0, c, 60, 1 });
            const auto bytes = it.build();
            const auto reference = test::referenceLoudness (bytes, 48000.0, kEightRows);
            for (const auto mode : kLayouts)
                EXPECT_NEAR (test::importedLoudness (import (bytes, mode), 48000.0, kEightRows).rmsDb(), reference.rmsDb(), 1.0)
                    << channels << " channels" << (instruments ? " with instruments" : "") << " in " << moduleImportModeName (mode);
        }
}

TEST_F (ModuleLoudnessTest, XmsOfAnOldModPlugTrackerPlayQuieterTheMoreChannelsTheyHave)
{
    // Both sign as FastTracker 2.00; FastTracker pads the title with spaces,
    // the old ModPlug with NULs.
    struct Mark
    {
        const char* what;
        std::string title;
    };
    const Mark marks[] = { { "FastTracker's", "tone                " }, { "ModPlug's", "tone" } };
    for (const int channels : { 2, 10, 14, 32 })
        for (const auto& mark : marks)
        {
            expectEveryLayoutAsLoud (oneToneXm (mark.title, "FastTracker v2.00   ", channels), 1.0,
                                     juce::String (channels) + " channels, " + mark.what);
        }
}

TEST_F (ModuleLoudnessTest, XmsOfTrackersThatPanInProportionPlayACentredChannelQuieter)
{
    // The players pan FastTracker's XMs, and those of trackers that play as
    // it does, at an even loudness; every other tracker's in proportion,
    // where a centred channel is 3 dB quieter.
    for (const char* tracker : { "FastTracker v2.00   ", "MilkyTracker 1.00", "OpenMPT 1.28.00.00", "Converted by MID2XM",
                                 "DigiBooster Pro 2.21", "rst's SoundTracker  ", "" })
    {
        expectEveryLayoutAsLoud (oneToneXm ("tone                ", tracker, 2), 1.0, "\"" + juce::String (tracker) + "\"");
    }
}

TEST_F (ModuleLoudnessTest, ManyChannelsInStepClipOnlyWhereTheReferenceDoes)
{
    // Four centred channels of a full-scale square in step: the reference
    // peaks below full scale; eight of them go past it there too.
    for (const int channels : { 4, 8 })
    {
        test::ItFixture it;
        auto sample = itSquare();
        it.samples.push_back (sample);
        for (int c = 0; c < channels; ++c)
            it.patterns[0].events.push_back ({ 0, c, 60, 1 });
        const auto bytes = it.build();
        const auto reference = test::referenceLoudness (bytes);
        for (const auto mode : kLayouts)
        {
            const auto imported = test::importedLoudness (import (bytes, mode));
            if (reference.peak >= 1.0f)
            {
                EXPECT_GE (imported.peak, 0.9f) << channels << " channels in " << moduleImportModeName (mode);
                continue;
            }
            EXPECT_NEAR (imported.rmsDb(), reference.rmsDb(), 1.0) << channels << " channels in " << moduleImportModeName (mode);
            EXPECT_EQ (imported.clipped, 0) << channels << " channels in " << moduleImportModeName (mode);
        }
    }
}

TEST_F (ModuleLoudnessTest, LoopsThatWouldNeverEndEndWhereThePlayersEndThem)
{
    const auto& api = *test::Openmpt::load();
    // One channel's counter shared by two loop ends, and two channels whose
    // loops overlap: each comes back to a play state it already had.
    test::ModFixture shared;
    shared.samples[0] = loopedSquare();
    shared.setCell (0, 0, 0, kC3, 1);
    shared.setCell (0, 1, 0, 0, 0, 0xE, 0x62);
    shared.setCell (0, 3, 0, 0, 0, 0xE, 0x62);
    test::ModFixture overlapping = shared;
    overlapping.cells.clear();
    overlapping.setCell (0, 0, 0, kC3, 1);
    overlapping.setCell (0, 1, 1, 0, 0, 0xE, 0x62);
    overlapping.setCell (0, 3, 0, 0, 0, 0xE, 0x61);
    overlapping.setCell (0, 3, 1, 0, 0, 0xE, 0x62);
    // A loop end on the row of a pattern break, and on the row of a jump.
    test::ModFixture withBreak = shared;
    withBreak.cells.clear();
    withBreak.songLength = 2;
    withBreak.setCell (0, 0, 0, kC3, 1);
    withBreak.setCell (0, 3, 0, 0, 0, 0xE, 0x62);
    withBreak.setCell (0, 3, 1, 0, 0, 0xD, 0x00);
    test::ModFixture withJump = withBreak;
    withJump.cells.clear();
    withJump.setCell (0, 0, 0, kC3, 1);
    withJump.setCell (0, 3, 0, 0, 0, 0xE, 0x62);
    withJump.setCell (0, 3, 1, 0, 0, 0xB, 0x01);
    // A loop started in one pattern and ended in the next.
    test::ModFixture across = shared;
    across.cells.clear();
    across.songLength = 2;
    across.orderTable[1] = 1;
    across.setCell (0, 0, 0, kC3, 1);
    across.setCell (0, 5, 0, 0, 0, 0xE, 0x60);
    across.setCell (1, 10, 0, 0, 0, 0xE, 0x61);
    for (const auto* mod : { &shared, &overlapping, &withBreak, &withJump, &across })
    {
        const auto bytes = mod->build();
        test::OracleModule oracle (api, bytes);
        ASSERT_NE (oracle.module, nullptr);
        const double expected = api.durationSeconds (oracle.module);
        for (const auto mode : kLayouts)
        {
            juce::String summary;
            const auto project = import (bytes, mode, &summary);
            EXPECT_NEAR (test::songSeconds (project), expected, 0.03 * expected) << moduleImportModeName (mode);
            EXPECT_FALSE (summary.contains ("Cut")) << summary;
        }
    }
}

TEST_F (ModuleLoudnessTest, LongFourChannelModulesOfSlowTempoCommandsAreTimedByVerticalBlank)
{
    // Speed 31, then F20: as a tempo each row lasts 2.4 s, as a speed 0.64 s.
    // Five positions last past ten minutes the first way, so the players
    // take the second; three do not, and keep the tempo.
    const auto& api = *test::Openmpt::load();
    for (const int positions : { 5, 3 })
    {
        test::ModFixture mod;
        mod.samples[0] = loopedSquare();
        mod.songLength = positions;
        mod.setCell (0, 0, 0, kC3, 1, 0xF, 0x1F);
        mod.setCell (0, 1, 1, 0, 0, 0xF, 0x20);
        const auto bytes = mod.build();
        test::OracleModule oracle (api, bytes);
        ASSERT_NE (oracle.module, nullptr);
        const double expected = api.durationSeconds (oracle.module);
        for (const auto mode : kLayouts)
            EXPECT_NEAR (test::songSeconds (import (bytes, mode)), expected, 0.03 * expected)
                << positions << " positions in " << moduleImportModeName (mode);
    }
}

TEST_F (ModuleLoudnessTest, OctaMedsMasterVolumeSetsTheSongsLevel)
{
    // The first stretch of one note, at master volume 64 and 16: 12 dB apart in the reference.
    const auto firstWindowDb = [&] (uint8_t master, bool reference) {
        test::MedFixture med;
        med.masterVolume = master;
        for (const auto value : squareLoop())
            med.samples[0].data.push_back ((uint8_t) value);
        med.blocks[0].notes.push_back ({ 0, 0, 25, 1 });
        const auto bytes = med.build();
        return reference ? test::referenceLoudness (bytes, 48000.0, 0.1).windowDb (0)
                         : test::importedLoudness (import (bytes, ModuleImportMode::splitByTrack), 48000.0, 0.1).windowDb (0);
    };
    const double expected = firstWindowDb (16, true) - firstWindowDb (64, true);
    EXPECT_NEAR (expected, -12.0, 0.5);
    EXPECT_NEAR (firstWindowDb (16, false) - firstWindowDb (64, false), expected, 0.5);
}

TEST_F (ModuleLoudnessTest, InstrumentEnvelopesFadesAndChannelVolumesShapeTheNotes)
{
    const auto xmWith = [] (const test::XmFixture::Instrument& shape, int keyOffRow) {
        test::XmFixture xm;
        xm.channels = 1;
        auto instrument = shape;
        auto sample = xmSquare();
        instrument.samples = { sample };
        xm.instruments = { instrument };
        xm.patterns[0].cells.push_back ({ 0, 0, 49, 1 });
        if (keyOffRow >= 0)
            xm.patterns[0].cells.push_back ({ keyOffRow, 0, 97 });
        else
            xm.patterns[0].cells.push_back ({ 32, 0, 49, 1 });
        return xm.build();
    };
    // A falling envelope, struck twice: down to an eighth over 16 rows, then to silence.
    test::XmFixture::Instrument falling;
    falling.volumeEnvelope = { { 0, 64 }, { 96, 8 }, { 180, 0 } };
    falling.volumeType = 1;
    expectEveryLayoutFollows (xmWith (falling, -1), 1.5, "a falling envelope", true);

    // A held level until the key is let go, then a fade of 0x100 a tick, about 21 rows.
    test::XmFixture::Instrument held;
    held.volumeEnvelope = { { 0, 64 }, { 8, 48 } };
    held.volumeType = 1 | 2;
    held.sustainPoint = 1;
    held.fadeOut = 0x100;
    expectEveryLayoutFollows (xmWith (held, 16), 1.5, "a fade after the key is let go", true);

    // Held, then let go into a loop, as a game's drums use it: notes and key-offs in turn.
    test::XmFixture::Instrument looped;
    looped.volumeEnvelope = { { 0, 64 }, { 4, 64 }, { 5, 17 }, { 14, 8 }, { 24, 22 }, { 32, 8 } };
    looped.volumeType = 1 | 2 | 4;
    looped.sustainPoint = 1;
    looped.loopStart = 3;
    looped.loopEnd = 5;
    looped.fadeOut = 128;
    {
        test::XmFixture xm;
        xm.channels = 1;
        xm.speed = 5;
        xm.bpm = 140;
        auto sample = xmSquare();
        sample.volume = 48;
        looped.samples = { sample };
        xm.instruments = { looped };
        for (int row = 0; row < 64; row += 4)
        {
            xm.patterns[0].cells.push_back ({ row, 0, 49, 1 });
            xm.patterns[0].cells.push_back ({ row + 1, 0, 97 });
        }
        expectEveryLayoutFollows (xm.build(), 1.5, "notes let go into a loop", true);
    }

    // An instrument's and a channel's global volume: 12 dB down, 6 more on channel 2.
    test::ItFixture it;
    it.flags = 4;
    it.instruments.push_back ({ std::vector<uint8_t> (120, 1), 32 });
    auto sample = itSquare();
    it.samples.push_back (sample);
    it.channelVolumes[1] = 32;
    it.patterns[0].events.push_back ({ 0, 0, 60, 1 });
    it.patterns[0].events.push_back ({ 0, 1, 60, 1 });
    expectEveryLayoutFollows (it.build(), 1.0, "instrument and channel volumes", true);

    // An IT instrument without an envelope: a note-off lets its note go on,
    // at a fade-out of 0 for ever and at 8 over about 21 rows.
    for (const uint16_t fadeOut : { 0, 8 })
    {
        auto released = it;
        released.instruments[0].globalVolume = 128;
        released.instruments[0].fadeOut = fadeOut;
        released.patterns[0].events = { { 0, 0, 60, 1 }, { 8, 0, 255 } };
        expectEveryLayoutFollows (released.build(), 1.5, "a note-off at a fade-out of " + juce::String (fadeOut), true);
    }
}

TEST_F (ModuleLoudnessTest, TheVolumeColumnsSlidesAndRememberedSlidesSlideTheVolume)
{
    // A held note slid down by the volume column (0x62: two a tick) for 24 rows, then up (0x71).
    auto xm = oneSquareXm();
    xm.patterns[0].cells.push_back ({ 0, 0, 49, 1 });
    for (int row = 1; row < 24; ++row)
        xm.patterns[0].cells.push_back ({ row, 0, -1, -1, 0x62 });
    for (int row = 32; row < 64; ++row)
        xm.patterns[0].cells.push_back ({ row, 0, -1, -1, 0x71 });
    expectEveryLayoutFollows (xm.build(), 2.0, "XM volume column slides", true);

    // A02 and then A00, which goes on with it.
    auto remembered = xm;
    remembered.patterns[0].cells = { { 0, 0, 49, 1 }, { 1, 0, -1, -1, -1, 0xA, 0x02 } };
    for (int row = 2; row < 24; ++row)
        remembered.patterns[0].cells.push_back ({ row, 0, -1, -1, -1, 0xA, 0x00 });
    expectEveryLayoutFollows (remembered.build(), 2.0, "A00 after A02", true);

    // The same in IT's column: 97 two down a tick, 86 one up.
    test::ItFixture it;
    auto square = itSquare();
    it.samples.push_back (square);
    it.patterns[0].events.push_back ({ 0, 0, 60, 1 });
    for (int row = 1; row < 24; ++row)
        it.patterns[0].events.push_back ({ row, 0, -1, -1, 97 });
    for (int row = 32; row < 64; ++row)
        it.patterns[0].events.push_back ({ row, 0, -1, -1, 86 });
    expectEveryLayoutFollows (it.build(), 2.0, "IT volume column slides", true);

    // D02 and then D00, which goes on with it.
    auto rememberedIt = it;
    rememberedIt.patterns[0].events = { { 0, 0, 60, 1 }, { 1, 0, -1, -1, -1, 4, 0x02 } };
    for (int row = 2; row < 24; ++row)
        rememberedIt.patterns[0].events.push_back ({ row, 0, -1, -1, -1, 4, 0x00 });
    expectEveryLayoutFollows (rememberedIt.build(), 2.0, "D00 after D02", true);

    // A fast slide on a channel of half volume, whose volumes the import
    // writes itself: D0F fades each note out over the row after it, tick by
    // tick, where the row played at its first volume would be 1.8 dB louder.
    auto halfVolume = it;
    halfVolume.channelVolumes[0] = 32;
    halfVolume.patterns[0].events.clear();
    for (int row = 0; row < 64; row += 2)
    {
        halfVolume.patterns[0].events.push_back ({ row, 0, 60, 1 });
        halfVolume.patterns[0].events.push_back ({ row + 1, 0, -1, -1, -1, 4, 0x0F });
    }
    const auto fading = halfVolume.build();
    expectEveryLayoutFollows (fading, 1.0, "D0F at half a channel's volume", true);
    const auto fadingReference = test::referenceLoudness (fading, 48000.0, kEightRows);
    for (const auto mode : { ModuleImportMode::splitByTrack, ModuleImportMode::splitByInstrument })
        EXPECT_NEAR (test::importedLoudness (import (fading, mode), 48000.0, kEightRows).rmsDb(), fadingReference.rmsDb(), 0.75)
            << "D0F at half a channel's volume in " << moduleImportModeName (mode);

    // Fine slides, once a row: EB4 down for 12 rows, then EA2 up; and IT's DF4 and D2F.
    test::ModFixture fine;
    fine.samples[0] = loopedSquare();
    fine.setCell (0, 0, 0, kC3, 1);
    for (int row = 1; row < 13; ++row)
        fine.setCell (0, row, 0, 0, 0, 0xE, 0xB4);
    for (int row = 24; row < 48; ++row)
        fine.setCell (0, row, 0, 0, 0, 0xE, 0xA2);
    expectEveryLayoutFollows (fine.build(), 2.0, "EB4 and EA2", true);
    auto fineIt = it;
    fineIt.patterns[0].events = { { 0, 0, 60, 1 } };
    for (int row = 1; row < 13; ++row)
        fineIt.patterns[0].events.push_back ({ row, 0, -1, -1, -1, 4, 0xF4 });
    for (int row = 24; row < 48; ++row)
        fineIt.patterns[0].events.push_back ({ row, 0, -1, -1, -1, 4, 0x2F });
    expectEveryLayoutFollows (fineIt.build(), 2.0, "DF4 and D2F", true);
}

TEST_F (ModuleLoudnessTest, ChannelVolumeCommandsSetAndSlideTheChannelsLevel)
{
    // IT's M sets a channel's volume and N slides it; both stay with the
    // channel from note to note, and a remembered N00 goes on with the last.
    constexpr int kM = 13, kN = 14;
    struct Case
    {
        const char* what;
        uint8_t headerVolume;
        std::vector<test::ItFixture::Event> events;
    };
    std::vector<Case> cases;
    cases.push_back ({ "M10 and M40 on a held note, a new note keeping M10, M50 ignored", 64,
                       { { 0, 0, 60, 1 }, { 8, 0, -1, -1, -1, kM, 0x10 }, { 16, 0, 60, 1 }, { 24, 0, -1, -1, -1, kM, 0x40 },
                         { 32, 0, -1, -1, -1, kM, 0x08 }, { 40, 0, 60, 1, 64 }, { 48, 0, -1, -1, -1, kM, 0x30 },
                         { 56, 0, -1, -1, -1, kM, 0x50 } } }); // past 64: ignored
    Case slides { "N01 down, N20 up, NF4 and N2F once a row, N00", 64, { { 0, 0, 60, 1 } } };
    for (int row = 8; row < 16; ++row)
        slides.events.push_back ({ row, 0, -1, -1, -1, kN, 0x01 });
    for (int row = 16; row < 20; ++row)
        slides.events.push_back ({ row, 0, -1, -1, -1, kN, 0x20 });
    for (int row = 24; row < 36; ++row)
        slides.events.push_back ({ row, 0, -1, -1, -1, kN, 0xF4 });
    slides.events.push_back ({ 40, 0, -1, -1, -1, kN, 0x2F });
    for (int row = 41; row < 52; ++row)
        slides.events.push_back ({ row, 0, -1, -1, -1, kN, 0x00 });
    cases.push_back (slides);
    cases.push_back ({ "M40 over a channel volume of 16 in the header", 16,
                       { { 0, 0, 60, 1 }, { 16, 0, -1, -1, -1, kM, 0x40 }, { 32, 0, 60, 1, 32 } } });
    for (const auto& c : cases)
    {
        test::ItFixture it;
        auto square = itSquare();
        it.samples.push_back (square);
        it.channelVolumes[0] = c.headerVolume;
        it.patterns[0].events = c.events;
        expectEveryLayoutFollows (it.build(), 1.5, c.what, true);
    }
}

TEST_F (ModuleLoudnessTest, RowsOfChangingSpeedKeepTheirTimeOverTheSong)
{
    // A shuffle: speed 8 on even rows and 4 on odd ones (0.16 s and 0.08 s),
    // eight rows of a loud note and eight of a quiet one (-12 dB), three
    // times over. The tempo changes on every row; each change taken late
    // made the song run ahead of the reference, each note into the other's
    // stretch.
    test::XmFixture xm;
    xm.channels = 1;
    xm.speed = 8;
    xm.songLength = 3;
    xm.orders = { 0, 0, 0 };
    test::XmFixture::Instrument instrument;
    auto sample = xmSquare();
    instrument.samples = { sample };
    xm.instruments = { instrument };
    for (int row = 0; row < 64; ++row)
    {
        const bool loud = row % 16 == 0, quiet = row % 16 == 8;
        xm.patterns[0].cells.push_back ({ row, 0, loud || quiet ? 49 : -1, loud || quiet ? 1 : -1, quiet ? 0x20 : -1, 0xF,
                                          row % 2 == 0 ? 8 : 4 });
    }
    expectEveryLayoutFollows (xm.build(), 1.5, "a shuffle", true);
}

TEST_F (ModuleLoudnessTest, AChannelTurningToAnotherInstrumentCutsOnlyItsOwnNote)
{
    // Split by instrument, the cut that ends a channel's note where it turns
    // to another instrument is written on the old instrument's track: it
    // must not cut the note another channel starts there on the same row.
    test::ModFixture mod;
    mod.samples[0] = loopedSquare();
    mod.samples[1] = loopedSquare();
    mod.setCell (0, 0, 0, kC3, 1);
    mod.setCell (0, 4, 0, kC3, 2);
    mod.setCell (0, 4, 1, kC3, 1);
    mod.setCell (0, 16, 0, kC3, 1); // channel 1 back on instrument 1 as channel 2 leaves it
    mod.setCell (0, 16, 1, kC3, 2);
    expectEveryLayoutFollows (mod.build(), 1.5, "a channel turning to another instrument", true);
}

TEST_F (ModuleLoudnessTest, ASampleOffsetStartsThatManyFramesIn)
{
    // 9xx (IT's Oxx) starts the note xx x 256 frames into its sample, not
    // xx / 256 of the way: 910 on a sample of 8192 frames, loud for its first
    // half and 12 dB quieter for its second, starts the quiet half, which
    // ends within the row's eight; then a note from the start for the level.
    std::vector<int8_t> halves (8192);
    for (int i = 0; i < 8192; ++i)
        halves[(size_t) i] = (int8_t) (((i % 32) < 16 ? 1 : -1) * (i < 4096 ? 127 : 32));

    test::ModFixture mod;
    mod.samples[0].name = "halves";
    mod.samples[0].data = halves;
    mod.setCell (0, 0, 0, kC3, 1, 0x9, 0x10);
    mod.setCell (0, 8, 0, kC3, 1);
    mod.setCell (0, 16, 0, kC3, 1, 0x9, 0x08); // a quarter in: half a second of the loud half
    mod.setCell (0, 24, 0, kC3, 1, 0x9, 0x18);

    test::ItFixture it;
    test::ItFixture::Sample sample;
    sample.length = 8192;
    for (const auto v : halves)
        sample.data.push_back ((uint8_t) v);
    it.samples.push_back (sample);
    it.patterns[0].events = { { 0, 0, 60, 1, -1, 15, 0x10 }, { 8, 0, 60, 1 }, { 16, 0, 60, 1, -1, 15, 0x08 }, { 24, 0, 60, 1, -1, 15, 0x18 } };

    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
    } cases[] = { { "MOD 9xx", mod.build() }, { "IT Oxx", it.build() } };
    for (const auto& c : cases)
        expectEveryLayoutFollows (c.bytes, 1.5, c.name, true);
}

TEST_F (ModuleLoudnessTest, AnS3msCommandOf00GoesOnWithWhatItsTrackerRemembers)
{
    // Scream Tracker remembers one value for all commands, the last that was
    // not 00; Impulse Tracker one for each command.
    struct Row
    {
        int row, note, volume, command, parameter;
    };
    constexpr int kNone = -1, kD = 4, kE = 5;
    const std::vector<Row> upThenDown = { { 0, 0x40, 8, kD, 0x10 }, { 24, kNone, kNone, kD, 0x01 } };
    const std::vector<Row> slideThenPitch = { { 0, 0x40, 64, kNone, 0 }, { 1, kNone, kNone, kD, 0x04 }, { 2, kNone, kNone, kE, 0x01 } };
    const struct
    {
        const char* what;
        const std::vector<Row>& rows;
    } cases[] = { { "a slide up and then down, each gone on with by D00", upThenDown },
                  { "D04, then E01, then D00", slideThenPitch } };
    for (const auto& c : cases)
        for (const uint16_t version : { 0x1320, 0x3212 })
        {
            test::S3mFixture s3m;
            const auto square = s3mSquare();
            s3m.instruments = { square };
            s3m.trackerVersion = version;
            s3m.globalVolume = 64;
            s3m.masterVolume = 0xB0;
            for (int row = 0; row < 48; ++row)
            {
                test::S3mFixture::Event event { row, 0, -1, 0, -1, kD, 0x00 };
                for (const auto& r : c.rows)
                    if (r.row == row)
                    {
                        event.note = r.note;
                        event.instrument = r.note >= 0 ? 1 : 0;
                        event.volume = r.volume;
                        event.command = r.command;
                        event.parameter = r.parameter;
                    }
                s3m.patterns[0].events.push_back (event);
            }
            expectEveryLayoutFollows (s3m.build(), 2.0, juce::String (c.what) + ", tracker " + juce::String::toHexString ((int) version), true);
        }
}

TEST_F (ModuleLoudnessTest, S3mChannelsPannedToTheSidesPlayLouderThanCentredOnesAndMonoSongsQuieter)
{
    // Four channels in turn, eight rows each, as the pan table places them
    // (an entry without 0x20 keeps the default, 12 on the right); the same
    // without a table, at the defaults of 3 and 12; and in mono (the master
    // volume's top bit clear), where all are centred and the song is quieter.
    const struct
    {
        const char* what;
        std::vector<uint8_t> table;
        uint8_t masterVolume;
    } cases[] = { { "a pan table", { 0x20, 0x2F, 0x27, 0x09 }, 0xB0 }, { "default pans", {}, 0xB0 }, { "mono", {}, 0x30 } };
    for (const auto& c : cases)
    {
        const auto& table = c.table;
        test::S3mFixture s3m;
        const auto square = s3mSquare();
        s3m.instruments = { square };
        s3m.globalVolume = 64;
        s3m.masterVolume = c.masterVolume;
        s3m.panTable = table;
        if (! table.empty())
            s3m.panTable.resize (32, 0x08);
        for (int channel = 0; channel < 4; ++channel)
        {
            s3m.patterns[0].events.push_back ({ channel * 8, channel, 0x40, 1, 64 });
            if (channel < 3)
                s3m.patterns[0].events.push_back ({ channel * 8 + 8, channel, 254 });
        }
        const auto bytes = s3m.build();
        const juce::String what = c.what;
        // Straight import plays every channel at the song's level, as it leaves channel volumes out.
        expectEveryLayoutFollows (bytes, 0.5, what, true);
        const auto reference = test::referenceLoudness (bytes, 48000.0, kEightRows);
        for (const auto mode : { ModuleImportMode::splitByTrack, ModuleImportMode::splitByInstrument })
            EXPECT_NEAR (test::importedLoudness (import (bytes, mode), 48000.0, kEightRows).rmsDb(), reference.rmsDb(), 0.5)
                << what << " in " << moduleImportModeName (mode);
    }
}

TEST_F (ModuleLoudnessTest, ChannelsPlayingOneInstrumentKeepTheirOwnEffects)
{
    // One instrument on three channels: a quiet note held on channel 1, and
    // loud ones on 2 and 3 that slide down to silence, each its own slide,
    // so the slides reach their own notes and not the held one.
    test::ModFixture mod;
    mod.samples[0] = loopedSquare();
    mod.setCell (0, 0, 0, kC3, 1, 0xC, 0x04);
    mod.setCell (0, 0, 1, kC3, 1, 0xC, 0x40);
    mod.setCell (0, 0, 2, kC3, 1, 0xC, 0x40);
    for (int row = 1; row < 16; ++row)
    {
        mod.setCell (0, row, 1, 0, 0, 0xA, 0x04);
        mod.setCell (0, row, 2, 0, 0, 0xA, 0x02);
    }
    expectEveryLayoutFollows (mod.build(), 1.5, "slides on two of three channels of one instrument", true);
}

TEST_F (ModuleLoudnessTest, ABreakGoesToItsRowUnlessTheModuleHasOnlyNoiseTrackersCommands)
{
    // D32 in the first pattern; the second is quiet to row 32 and loud after
    // it. An M.K. module of only the commands NoiseTracker has breaks to the
    // next pattern's first row, as NoiseTracker did; a tempo command (F7D,
    // the tempo it already has) makes it ProTracker's, which breaks to row
    // 32, as does a signature other than M.K.
    const auto& api = *test::Openmpt::load();
    struct Case
    {
        const char* signature;
        int command, parameter;
    };
    for (const auto c : { Case { "M.K.", 0, 0 }, Case { "M.K.", 0xF, 0x7D }, Case { "M.K.", 0xE, 0x01 }, Case { "FLT4", 0, 0 } })
    {
        test::ModFixture mod;
        mod.signature = c.signature;
        mod.samples[0] = loopedSquare();
        mod.songLength = 2;
        mod.orderTable[1] = 1;
        mod.setCell (0, 0, 0, kC3, 1, c.command, c.parameter);
        mod.setCell (0, 10, 1, 0, 0, 0xD, 0x32);
        mod.setCell (1, 0, 0, kC3, 1, 0xC, 0x04);
        mod.setCell (1, 32, 0, kC3, 1, 0xC, 0x40);
        const auto bytes = mod.build();
        const auto what = juce::String (c.signature) + juce::String::formatted (" with %X%02X", c.command, c.parameter);
        test::OracleModule oracle (api, bytes);
        ASSERT_NE (oracle.module, nullptr);
        const double expected = api.durationSeconds (oracle.module);
        for (const auto mode : kLayouts)
            EXPECT_NEAR (test::songSeconds (import (bytes, mode)), expected, 0.03 * expected) << what << " in " << moduleImportModeName (mode);
        expectEveryLayoutFollows (bytes, 1.5, what);
    }
}

TEST_F (ModuleLoudnessTest, AGlideOrAVibratoWithAVolumeSlideSlidesTheVolume)
{
    // 5xy goes on with the glide and 6xy with the vibrato, both sliding the
    // volume as Axy does: a note slid down to silence by 502 (no glide to
    // go on with), one by 602 after a vibrato, and one slid up by 620.
    struct Case
    {
        int command, vibrato;
    };
    for (const auto c : { Case { 0x5, 0 }, Case { 0x6, 0x41 } })
    {
        test::ModFixture mod;
        mod.samples[0] = loopedSquare();
        mod.setCell (0, 0, 0, kC3, 1, c.vibrato != 0 ? 0x4 : 0, c.vibrato);
        for (int row = 1; row < 16; ++row)
            mod.setCell (0, row, 0, 0, 0, c.command, 0x02);
        mod.setCell (0, 24, 0, kC3, 1, 0xC, 0x08);
        for (int row = 25; row < 40; ++row)
            mod.setCell (0, row, 0, 0, 0, c.command, 0x20);
        expectEveryLayoutFollows (mod.build(), 2.0, juce::String::formatted ("%X02", c.command), true);
    }

    // Rows 1 to 23 slid down by the volume column beside a vibrato, rows 32 to 47 up.
    const auto slidesBesideAVibrato = [] (auto& cells, int down, int up, int vibrato) {
        for (int row = 1; row < 24; ++row)
            cells.push_back ({ row, 0, -1, -1, down, vibrato, 0x11 });
        for (int row = 32; row < 48; ++row)
            cells.push_back ({ row, 0, -1, -1, up, vibrato, 0x11 });
    };

    // In an XM, 500 and 600 go on with the channel's last volume slide, as A00 does.
    auto xm = oneSquareXm();
    for (const int command : { 0x5, 0x6 })
    {
        xm.patterns[0].cells = { { 0, 0, 49, 1 }, { 1, 0, -1, -1, -1, 0xA, 0x01 } };
        for (int row = 2; row < 24; ++row)
            xm.patterns[0].cells.push_back ({ row, 0, -1, -1, -1, command, 0x00 });
        expectEveryLayoutFollows (xm.build(), 2.0, juce::String::formatted ("%X00 after A01", command), true);
    }

    // The volume column's slide beside a vibrato in the effect column: 0x62 down, then 0x71 up.
    xm.patterns[0].cells = { { 0, 0, 49, 1 } };
    slidesBesideAVibrato (xm.patterns[0].cells, 0x62, 0x71, 0x4);
    expectEveryLayoutFollows (xm.build(), 2.0, "XM volume column slides beside 411", true);

    // Impulse Tracker's L (glide) and K (vibrato) with a slide: L04 down,
    // then K00, which goes on with it as D00 does, and KF4, a fine slide.
    test::ItFixture it;
    auto square = itSquare();
    it.samples.push_back (square);
    it.patterns[0].events = { { 0, 0, 60, 1 }, { 1, 0, -1, -1, -1, 12, 0x01 } };
    for (int row = 2; row < 24; ++row)
        it.patterns[0].events.push_back ({ row, 0, -1, -1, -1, 11, 0x00 });
    it.patterns[0].events.push_back ({ 32, 0, 60, 1 });
    for (int row = 33; row < 45; ++row)
        it.patterns[0].events.push_back ({ row, 0, -1, -1, -1, 11, 0xF4 });
    expectEveryLayoutFollows (it.build(), 2.0, "L01, K00 and KF4", true);

    // IT's volume column slide beside a vibrato: 97 two down a tick, then 86 one up.
    it.patterns[0].events = { { 0, 0, 60, 1 } };
    slidesBesideAVibrato (it.patterns[0].events, 97, 86, 8);
    expectEveryLayoutFollows (it.build(), 2.0, "IT volume column slides beside H11", true);
}

TEST_F (ModuleLoudnessTest, ANewNoteLetsThePastNoteGoOnAsItsInstrumentsNewNoteActionSays)
{
    // An IT instrument's new-note action decides what a new note in its
    // channel does to the note before it: cut it, let it go on, let its key
    // go or fade it; a duplicate check does its own action to a note the new
    // one repeats. The new note plays 12 dB below the old, so a cut shows.
    struct Case
    {
        const char* what;
        uint8_t action, duplicateCheck, duplicateAction;
        uint16_t fadeOut;
        std::vector<test::ItFixture::Event> events;
    };
    const std::vector<Case> cases {
        { "cut", 0, 0, 0, 0, { { 0, 0, 60, 1, 64 }, { 8, 0, 67, 1, 16 } } },
        { "continue", 1, 0, 0, 0, { { 0, 0, 60, 1, 64 }, { 8, 0, 67, 1, 16 }, { 16, 0, -1, -1, 0 } } },
        { "note off at a fade-out of 8", 2, 0, 0, 8, { { 0, 0, 60, 1, 64 }, { 8, 0, 67, 1, 16 } } },
        { "note fade at a fade-out of 16", 3, 0, 0, 16, { { 0, 0, 60, 1, 64 }, { 8, 0, 67, 1, 16 } } },
        { "continue, a repeated note let go by its duplicate check", 1, 1, 1, 8, { { 0, 0, 60, 1, 64 }, { 8, 0, 60, 1, 8 } } },
        { "continue into another instrument", 1, 0, 0, 0, { { 0, 0, 60, 1, 64 }, { 8, 0, 67, 2, 16 } } },
        { "cut, though a repeated note's duplicate check lets it go", 0, 1, 1, 8, { { 0, 0, 60, 1, 64 }, { 8, 0, 60, 1, 8 } } },
        // The players keep every note let go on, not only the last.
        { "continue, six notes on", 1, 0, 0, 0,
          { { 0, 0, 60, 1, 24 }, { 8, 0, 67, 1, 24 }, { 16, 0, 64, 1, 24 }, { 24, 0, 71, 1, 24 }, { 32, 0, 62, 1, 24 }, { 40, 0, 69, 1, 24 } } },
        { "note fade at a fade-out of 2, six notes on", 3, 0, 0, 2,
          { { 0, 0, 60, 1, 24 }, { 8, 0, 67, 1, 24 }, { 16, 0, 64, 1, 24 }, { 24, 0, 71, 1, 24 }, { 32, 0, 62, 1, 24 }, { 40, 0, 69, 1, 24 } } },
    };
    for (const auto& c : cases)
    {
        test::ItFixture it;
        it.flags = 4;
        for (uint8_t s = 1; s <= 2; ++s)
        {
            test::ItFixture::Instrument instrument { std::vector<uint8_t> (120, s) };
            instrument.fadeOut = c.fadeOut;
            instrument.newNoteAction = c.action;
            instrument.duplicateCheck = c.duplicateCheck;
            instrument.duplicateAction = c.duplicateAction;
            it.instruments.push_back (instrument);
            auto square = itSquare();
            it.samples.push_back (square);
        }
        it.patterns[0].events = c.events;
        expectEveryLayoutFollows (it.build(), 1.5, juce::String ("a new note's action: ") + c.what, true);
    }
}

TEST_F (ModuleLoudnessTest, AnItKeyOffFadesAnEnvelopedNoteWhereItsEnvelopeLoopsOrEnds)
{
    // Impulse Tracker lets a released note with a volume envelope play its
    // envelope out, and fades it at the key-off only where the envelope
    // loops; one without an envelope fades at once.
    struct Case
    {
        const char* what;
        uint8_t envelopeFlags;
        std::vector<std::pair<uint8_t, uint16_t>> envelope;
        uint16_t fadeOut;
    };
    const std::vector<Case> cases {
        { "a sustain loop, held at half after it", 1 | 4, { { 64, 0 }, { 64, 1 }, { 32, 16 }, { 32, 17 } }, 256 },
        { "a sustain loop and a loop", 1 | 2 | 4, { { 64, 0 }, { 64, 1 }, { 32, 16 }, { 32, 17 } }, 256 },
        { "a sustain loop, down to silence over 60 ticks", 1 | 4, { { 64, 0 }, { 64, 1 }, { 0, 61 } }, 256 },
    };
    for (const auto& c : cases)
    {
        test::ItFixture it;
        it.flags = 4;
        test::ItFixture::Instrument instrument { std::vector<uint8_t> (120, 1) };
        instrument.fadeOut = c.fadeOut;
        instrument.envelopeFlags = c.envelopeFlags;
        instrument.envelope = c.envelope;
        instrument.sustainStart = 0;
        instrument.sustainEnd = 1;
        instrument.loopStart = 2;
        instrument.loopEnd = 3;
        it.instruments.push_back (instrument);
        auto square = itSquare();
        it.samples.push_back (square);
        it.patterns[0].events = { { 0, 0, 60, 1, 64 }, { 8, 0, 255 } };
        expectEveryLayoutFollows (it.build(), 1.5, juce::String ("a key-off with ") + c.what, true);
    }
}
