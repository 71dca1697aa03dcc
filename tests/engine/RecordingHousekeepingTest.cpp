// The recording housekeeping timer of the program's own engine: it rests at
// the port watch's pace while nothing is armed and ticks fast from the moment
// a track is, until the take is finished.
#include "tests/engine/ClipTestSupport.h"

#include "engine/StandInMidiPorts.h"

namespace velmora
{
namespace
{
class RecordingHousekeeping : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        engine.setMidiPortSystem (std::make_unique<StandInMidiPorts>());
        engine.prepare (48000.0, 512);
        engine.loadProject (test::audioSong());
        engine.setInputChannelCountOverride (2);
        engine.setTrackAudioInput (0, 0, true);
        engine.startMidiWithoutAudio();
    }

    juce::ScopedJuceInitialiser_GUI gui;
    AudioEngine engine { AudioEngine::Role::main };
};
} // namespace

TEST_F (RecordingHousekeeping, RestsWhileNothingIsArmedAndWakesForAnArmedTrack)
{
    engine.recordingHousekeeping();
    const auto resting = engine.recordingHousekeepingInterval();
    EXPECT_GE (resting, 900) << "a still program is woken only by the port watch";

    ASSERT_TRUE (engine.setTrackRecordArm (0, true));
    const auto busy = engine.recordingHousekeepingInterval();
    EXPECT_GT (busy, 0);
    EXPECT_LT (busy, resting) << "arming does not wait for the resting tick";
    engine.recordingHousekeeping();
    EXPECT_EQ (engine.recSlot (0).state.load(), 1);
    EXPECT_EQ (engine.recordingHousekeepingInterval(), busy);

    // Disarmed, the open slot is stopped and finished; then the timer rests.
    engine.setTrackRecordArm (0, false);
    engine.recordingHousekeeping();
    engine.recordingHousekeeping();
    EXPECT_EQ (engine.recSlot (0).state.load(), 0);
    EXPECT_EQ (engine.recordingHousekeepingInterval(), resting);
}
} // namespace velmora
