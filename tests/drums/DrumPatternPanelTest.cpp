/*
 * Tests the panel that previews drum loops on the processor and adds them to the project as
 * patterns. The timing is checked first on its own: previewEvents turns a pattern into timed hits,
 * and playDue picks those that fall between two positions. The panel tests then replace the clock
 * with a variable, call tick() by hand and count the hits the processor registers. The last test
 * goes through EngineHooks, a shared instance that connects the panel to the engine's project and
 * whose content therefore depends on what ran before.
 */
#include "drums/DrumPatternPanel.h"
#include "drums/VelmoraDrumsProcessor.h"
#include "engine/AudioEngine.h"

#include "DrumTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Event = DrumPatternPanel::PreviewEvent;

// Each tuple is row, note, volume, delay and fills the first note column of its row. The row has
// to lie within the shape set just before, as it is used as an index unchecked.
velmora::Pattern patternWith (int beats, int steps, std::initializer_list<std::tuple<int, int, int, int>> cells)
{
    velmora::Pattern p;
    p.reshape (beats, steps, 2, 0);
    for (const auto& [row, note, volume, delay] : cells)
    {
        auto& cell = p.rows[(size_t) row].notes[0];
        cell.note = (int16_t) note;
        cell.volume = (int16_t) volume;
        cell.delay = (uint8_t) delay;
    }
    return p;
}

// last and pos count from the start of the preview, not of the current pass. The collected times
// are those stored in the events, so a hit at the start of any pass appears as 0.0.
std::vector<double> played (const std::vector<Event>& events, double loopMs, double last, double pos)
{
    std::vector<double> times;
    DrumPatternPanel::playDue (events, loopMs, last, pos, [&] (const Event& e) { times.push_back (e.timeMs); });
    return times;
}

class DrumPatternPanelTest : public drumtest::DrumsTest
{
protected:
    void render()
    {
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        juce::MidiBuffer midi;
        drums.processBlock (block, midi);
    }

    // Renders a block before counting, so hits that a tick has just triggered are included. Each
    // call therefore also moves the processor on by 512 frames.
    juce::uint32 hits()
    {
        render();
        juce::uint32 sum = 0;
        for (int p = 0; p < veldrum::numPads; ++p)
            sum += drums.getPadHits (p);
        return sum;
    }

    VelmoraDrumsProcessor drums;
    // The time in milliseconds that a panel sees once its clock returns this member; it moves only
    // when a test changes it.
    double now = 1000.0;
};
} // namespace

TEST (DrumPatternPreview, EventsFollowTempoDelayAndVolume)
{
    // At 120 beats a minute a beat lasts 500 ms and one of its 8 steps 62.5 ms, so 8 beats loop
    // after 4000 ms. Delay counts in 256ths of a step: 128 adds 31.25 ms. Notes 36 to 51 are pads
    // 0 to 15, which makes 38 pad 2 and drops 60.
    const auto pattern = patternWith (8, 8, { { 0, 36, 127, 0 }, { 1, 38, -1, 128 }, { 2, 60, 100, 0 }, { 3, 51, 64, 0 } });
    double loopMs = 0.0;
    const auto events = DrumPatternPanel::previewEvents (pattern, 120.0, loopMs);
    EXPECT_DOUBLE_EQ (loopMs, 4000.0);
    ASSERT_EQ (events.size(), 3u); // note 60 is not a pad
    EXPECT_DOUBLE_EQ (events[0].timeMs, 0.0);
    EXPECT_DOUBLE_EQ (events[1].timeMs, 62.5 + 31.25);
    EXPECT_EQ (events[1].pad, 2);
    EXPECT_FLOAT_EQ (events[1].velocity, 100.0f / 127.0f);
    EXPECT_DOUBLE_EQ (events[2].timeMs, 3 * 62.5);
    EXPECT_EQ (events[2].pad, 15);

    // At the floor a beat lasts 3000 ms, so 8 beats take 24000 ms, six times the length at 120.
    DrumPatternPanel::previewEvents (pattern, 10.0, loopMs);
    EXPECT_DOUBLE_EQ (loopMs, 4000.0 * 6.0); // tempo floor 20
}

TEST (DrumPatternPreview, PassesPlayInOrderAndALateTimerPlaysOnlyTheCurrentPass)
{
    const std::vector<Event> events { { 0.0, 0, 1.0f }, { 2000.0, 1, 1.0f } };
    // The span excludes last and includes pos. That is why a start passes -1: with 0 the hit at 0
    // ms would be missed, while 2000 below is played once the position reaches it exactly.
    EXPECT_EQ (played (events, 4000.0, -1.0, 10.0), std::vector<double> { 0.0 });
    EXPECT_TRUE (played (events, 4000.0, 10.0, 1999.0).empty());
    EXPECT_EQ (played (events, 4000.0, 1999.0, 2000.0), std::vector<double> { 2000.0 });
    EXPECT_EQ (played (events, 4000.0, 3990.0, 4010.0), std::vector<double> { 0.0 }); // the next pass's first hit
    // A loop without length has no passes to divide the time into, so nothing is played.
    EXPECT_TRUE (played (events, 0.0, -1.0, 10.0).empty());

    // A stall of a hundred passes does not burst out two hundred hits.
    EXPECT_EQ (played (events, 4000.0, 10.0, 400005.0), std::vector<double> { 0.0 });
    // 402500 is 100 passes of 4000 ms plus 2500 ms, so both hits of the current pass are due, and
    // those of the passes in between are dropped.
    EXPECT_EQ (played (events, 4000.0, 10.0, 402500.0), (std::vector<double> { 0.0, 2000.0 }));
}

TEST_F (DrumPatternPanelTest, ListsOnlyDrumLoopsAndShowsTheSelectedOne)
{
    DrumPatternPanel panel (drums);
    ASSERT_FALSE (panel.getDrumLoops().empty());
    for (const auto* loop : panel.getDrumLoops())
        EXPECT_EQ (loop->category, velmora::LoopCategory::Drums);
    const auto& first = *panel.getDrumLoops()[0];
    EXPECT_EQ (panel.getList().getSelectedRow(), 0);
    EXPECT_EQ (panel.getDetailsText(), first.name + "\n" + first.style.joinIntoString (", ") + "\nLoop is "
                                           + juce::String (first.beats) + " beats long");
    // The number of notes depends on the loop, so only the end of the text is compared.
    EXPECT_TRUE (panel.getStatusText().endsWith (" notes, 8 beats"));
    EXPECT_TRUE (panel.getLengthButton (1).getToggleState());
    EXPECT_EQ (panel.getLengthButton (2).getButtonText(), "16 BEATS");
}

TEST_F (DrumPatternPanelTest, PreviewStartsAfterItsLeadInRestartsOnALengthChangeAndStopsWhenHidden)
{
    DrumPatternPanel panel (drums);
    // From here on the panel reads the test's time, and the calls to tick() stand in for its
    // timer.
    panel.clock = [this] { return now; };
    panel.setVisible (true);
    ASSERT_FALSE (panel.getPreviewEvents().empty());
    ASSERT_EQ (panel.getPreviewEvents()[0].timeMs, 0.0) << "factory loops start on the beat";

    // Read before the start, as the reference for showing that the lead-in is silent.
    const auto before = hits();
    panel.togglePreview();
    EXPECT_TRUE (panel.isPlaying());
    EXPECT_EQ (panel.getPlayButton().getButtonText(), "STOP");
    // 29 ms after the start nothing may sound, 31 ms after it the first hit must: the lead-in ends
    // between the two.
    now += 29.0;
    panel.tick();
    EXPECT_EQ (hits(), before);
    now += 2.0;
    panel.tick();
    const auto first = hits();
    EXPECT_GT (first, before);

    // After a stall of a hundred passes only the current pass plays.
    const auto perPass = panel.getPreviewEvents().size();
    ASSERT_LT (perPass, 64u) << "the processor's audition queue would hide a burst";
    // A whole number of passes keeps the position inside the loop the same, about a millisecond
    // after its start.
    now += 100.0 * panel.getLoopLengthMs();
    panel.tick();
    EXPECT_LE (hits() - first, perPass) << perPass;
    const auto afterStall = hits();

    now = 500000.0;
    // Changing the length while playing starts over from the present time, lead-in included, so
    // the 29 and 31 ms checks are repeated.
    panel.selectLength (0);
    EXPECT_TRUE (panel.isPlaying());
    EXPECT_NEAR (panel.getLoopLengthMs(), 2000.0, 1.0e-9);
    now += 29.0;
    panel.tick();
    EXPECT_EQ (hits(), afterStall);
    now += 2.0;
    panel.tick();
    EXPECT_GT (hits(), afterStall);

    panel.setVisible (false);
    EXPECT_FALSE (panel.isPlaying());
    EXPECT_EQ (panel.getPlayButton().getButtonText(), "PLAY");
}

TEST_F (DrumPatternPanelTest, CreateAddsAPatternThroughTheEngineHooks)
{
    {
        // Empties the shared hooks, so that the panel finds no project. The engine is created only
        // after this block, because the rest of the test needs hooks that work.
        velmora::EngineHooks::instance().reset();
        DrumPatternPanel panel (drums);
        panel.createPatternInProject();
        EXPECT_EQ (panel.getStatusText(), "There is no project to add the pattern to.");
    }

    velmora::AudioEngine engine;
    std::vector<int> added;
    velmora::EngineHooks::instance().patternAdded = [&] (int id) { added.push_back (id); };
    int before = 0;
    engine.readProject ([&] (const velmora::Project& p) { before = (int) p.patterns.size(); });

    DrumPatternPanel panel (drums); // a processor no instrument of the song hosts
    panel.selectLength (2);
    panel.createPatternInProject();
    const auto& loop = *panel.getDrumLoops()[0];
    EXPECT_EQ (panel.getStatusText(), "Created pattern \"" + loop.name + "\" (16 beats) in the project.");
    ASSERT_EQ (added.size(), 1u);
    engine.readProject ([&] (const velmora::Project& p) {
        // An ASSERT inside a lambda leaves only the lambda; here it keeps back() from being called
        // on a list without the new pattern.
        ASSERT_EQ ((int) p.patterns.size(), before + 1);
        const auto& pattern = p.patterns.back();
        EXPECT_EQ (pattern.id, added[0]);
        EXPECT_EQ (pattern.beats, 16);
        EXPECT_EQ (pattern.name, loop.name);
        int notes = 0;
        for (const auto& row : pattern.rows)
            for (const auto& cell : row.notes)
                if (cell.note >= 0)
                {
                    ++notes;
                    // -1 stands for no instrument, as the panel's processor belongs to none in
                    // this project. The notes must stay within 36 to 51, the range of the 16 pads.
                    EXPECT_EQ (cell.instrument, -1);
                    EXPECT_GE (cell.note, 36);
                    EXPECT_LE (cell.note, 51);
                }
        EXPECT_GT (notes, 0);
    });

    // Replaces the hook with one that refuses the pattern: a negative identifier has to reach the
    // user as a message instead of passing for success.
    velmora::EngineHooks::instance().addPattern = [] (const velmora::Pattern&) { return -1; };
    panel.createPatternInProject();
    EXPECT_EQ (panel.getStatusText(), "The project could not be changed (is it read-only?).");
}
