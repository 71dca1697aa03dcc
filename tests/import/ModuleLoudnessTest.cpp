// Small crafted modules, each showing one way an import could sound unlike
// its module, rendered through the mixer and compared with libopenmpt, used
// here only as an independent oracle: the level of every stretch, the
// song's overall loudness and its length. Skipped where libopenmpt cannot
// be had.
#include "ItFixture.h"
#include "MedFixture.h"
#include "ModFixture.h"
#include "RenderedLoudness.h"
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
        test::ItFixture::Sample sample;
        sample.flags = 1 | 0x10;
        sample.globalVolume = c.sampleGlobal;
        sample.length = 256;
        sample.loopEnd = 256;
        for (int i = 0; i < 256; ++i)
            sample.data.push_back ((uint8_t) (int8_t) ((i % 32) < 16 ? 127 : -127));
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
            test::ItFixture::Sample sample;
            sample.flags = 1 | 0x10;
            sample.length = 256;
            sample.loopEnd = 256;
            for (int i = 0; i < 256; ++i)
                sample.data.push_back ((uint8_t) (int8_t) ((i % 32) < 16 ? 40 : -40));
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
            test::XmFixture xm;
            xm.title = mark.title;
            xm.trackerName = "FastTracker v2.00   ";
            xm.channels = channels;
            xm.patterns[0].rows = 16;
            test::XmFixture::Instrument tone;
            tone.name = "tone";
            test::XmFixture::Sample sample;
            for (int i = 0; i < 256; ++i)
                sample.values.push_back ((i / 32) % 2 == 0 ? -40 : 40);
            sample.loopLength = 256;
            sample.loopType = 1;
            tone.samples.push_back (sample);
            xm.instruments = { tone };
            xm.patterns[0].cells.push_back ({ 0, 0, 49, 1 });
            const auto bytes = xm.build();
            const auto reference = test::referenceLoudness (bytes, 48000.0, kEightRows);
            for (const auto mode : kLayouts)
                EXPECT_NEAR (test::importedLoudness (import (bytes, mode), 48000.0, kEightRows).rmsDb(), reference.rmsDb(), 1.0)
                    << channels << " channels, " << mark.what << " in " << moduleImportModeName (mode);
        }
}

TEST_F (ModuleLoudnessTest, ManyChannelsInStepClipOnlyWhereTheReferenceDoes)
{
    // Four centred channels of a full-scale square in step: the reference
    // peaks below full scale; eight of them go past it there too.
    for (const int channels : { 4, 8 })
    {
        test::ItFixture it;
        test::ItFixture::Sample sample;
        sample.flags = 1 | 0x10;
        sample.length = 256;
        sample.loopEnd = 256;
        for (int i = 0; i < 256; ++i)
            sample.data.push_back ((uint8_t) (int8_t) ((i % 32) < 16 ? 127 : -127));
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
        for (int i = 0; i < 256; ++i)
            med.samples[0].data.push_back ((uint8_t) (int8_t) ((i % 32) < 16 ? 127 : -127));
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
        test::XmFixture::Sample sample;
        for (int i = 0; i < 256; ++i)
            sample.values.push_back ((i % 32) < 16 ? 127 : -127);
        sample.loopType = 1;
        sample.loopLength = 256;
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
        test::XmFixture::Sample sample;
        for (int i = 0; i < 256; ++i)
            sample.values.push_back ((i % 32) < 16 ? 127 : -127);
        sample.loopType = 1;
        sample.loopLength = 256;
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
    test::ItFixture::Sample sample;
    sample.flags = 1 | 0x10;
    sample.length = 256;
    sample.loopEnd = 256;
    for (int i = 0; i < 256; ++i)
        sample.data.push_back ((uint8_t) (int8_t) ((i % 32) < 16 ? 127 : -127));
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
    test::XmFixture xm;
    xm.channels = 1;
    test::XmFixture::Instrument instrument;
    test::XmFixture::Sample sample;
    for (int i = 0; i < 256; ++i)
        sample.values.push_back ((i % 32) < 16 ? 127 : -127);
    sample.loopType = 1;
    sample.loopLength = 256;
    instrument.samples = { sample };
    xm.instruments = { instrument };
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
    test::ItFixture::Sample square;
    square.flags = 1 | 0x10;
    square.length = 256;
    square.loopEnd = 256;
    for (int i = 0; i < 256; ++i)
        square.data.push_back ((uint8_t) (int8_t) ((i % 32) < 16 ? 127 : -127));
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
        test::ItFixture::Sample square;
        square.flags = 1 | 0x10;
        square.length = 256;
        square.loopEnd = 256;
        for (int i = 0; i < 256; ++i)
            square.data.push_back ((uint8_t) (int8_t) ((i % 32) < 16 ? 127 : -127));
        it.samples.push_back (square);
        it.channelVolumes[0] = c.headerVolume;
        it.patterns[0].events = c.events;
        expectEveryLayoutFollows (it.build(), 1.5, c.what, true);
    }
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
            test::ItFixture::Sample square;
            square.flags = 1 | 0x10;
            square.length = 256;
            square.loopEnd = 256;
            for (int i = 0; i < 256; ++i)
                square.data.push_back ((uint8_t) (int8_t) ((i % 32) < 16 ? 127 : -127));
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
        test::ItFixture::Sample square;
        square.flags = 1 | 0x10;
        square.length = 256;
        square.loopEnd = 256;
        for (int i = 0; i < 256; ++i)
            square.data.push_back ((uint8_t) (int8_t) ((i % 32) < 16 ? 127 : -127));
        it.samples.push_back (square);
        it.patterns[0].events = { { 0, 0, 60, 1, 64 }, { 8, 0, 255 } };
        expectEveryLayoutFollows (it.build(), 1.5, juce::String ("a key-off with ") + c.what, true);
    }
}
