/*
 * Checks the transport's position and tempo texts, the bar that drives the engine, its menu
 * commands, and how the level meter holds clips and paints. The bar tests share a fixture with an
 * offline engine, and control runs both ways: clicks, typed text and menu ids go into the engine,
 * dock or skins, while changes made straight on the engine show in the bar after tick(). Button
 * clicks arrive as messages, so a test must run the message loop before it looks at the result.
 */
#include "app/DockWorkspace.h"
#include "app/TransportBar.h"
#include "document/DemoProject.h"
#include "engine/AudioEngine.h"
#include "support/TestSupport.h"
#include "ui/LevelMeter.h"

using namespace velmora;
using namespace velmora::ui;

TEST (TransportText, PositionTempoAndTypedTempo)
{
    // A pattern has 8 beats and a beat 8 parts, all rounded down. For 9.5, one whole pattern
    // leaves 1.5 beats: pattern 02, beat 2, and half a beat is part 04. Patterns and beats count
    // from 1, parts from 0.
    const std::pair<double, const char*> positions[] = {
        { 0.0, "PAT 01 : 1 : 00" }, { 9.5, "PAT 02 : 2 : 04" }, { 7.999, "PAT 01 : 8 : 07" },
        { 8.0, "PAT 02 : 1 : 00" }, { 800.125, "PAT 101 : 1 : 01" },
    };
    for (const auto& [beats, text] : positions)
        EXPECT_EQ (transportPositionText (beats), text) << beats;

    EXPECT_EQ (tempoReadoutText (128.0), "128.0 BPM");
    EXPECT_EQ (tempoReadoutText (300.0), "300.0 BPM");

    // Letters around the number are dropped, and both limits, 40 and 240, are accepted.
    // Out-of-range input gives no value instead of the nearest limit, though the readout above can
    // show 300.
    const std::pair<const char*, std::optional<double>> typed[] = {
        { "abc150xyz", 150.0 }, { "128.5 BPM", 128.5 }, { "40", 40.0 }, { "240", 240.0 },
        { "300", std::nullopt }, { "39.9", std::nullopt }, { "no number", std::nullopt }, { "", std::nullopt },
    };
    for (const auto& [text, bpm] : typed)
        EXPECT_EQ (typedTempo (text), bpm) << text;
}

namespace
{
class TransportBarTest : public test::TempHomeTest
{
protected:
    void SetUp() override { engine.loadProject (createUntitledProject()); }

    // Members are built in this order and destroyed in reverse: JUCE must be up before any
    // component, and the bar comes last because it is built from the engine, skins and dock.
    juce::ScopedJuceInitialiser_GUI gui;
    AudioEngine engine { AudioEngine::Role::offline };
    SkinManager skins { juce::File() };
    DockWorkspace dock { skins };
    TransportBar bar { engine, skins, dock };
};
} // namespace

TEST_F (TransportBarTest, ButtonsDriveTheTransport)
{
    // Starts away from 0, as otherwise a stop that did nothing would pass too.
    engine.setPositionBeats (6.0);
    bar.stopButton.triggerClick();
    // triggerClick only posts a message; the button's action runs while this loop dispatches.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (engine.songPositionBeats(), 0.0) << "stop while stopped rewinds";

    bar.playButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (engine.isPlaying());
    engine.setPositionBeats (5.0);
    bar.startButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (engine.songPositionBeats(), 0.0);
    EXPECT_TRUE (engine.isPlaying()) << "going to the start keeps playing";

    engine.setPositionBeats (3.0);
    bar.stopButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (engine.isPlaying());
    EXPECT_EQ (engine.songPositionBeats(), 3.0) << "stop while playing only stops";

    bar.tick();
    EXPECT_FALSE (bar.playButton.active);
    // Starts the engine without the button, so only tick() can light it.
    engine.play();
    bar.tick();
    EXPECT_TRUE (bar.playButton.active);

    // The loaded untitled project has looping on, so a single click must turn it off in the
    // engine's project, not just on the button.
    EXPECT_TRUE (bar.loopButton.getToggleState());
    bar.loopButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (engine.copyProject().loopEnabled);
}

TEST_F (TransportBarTest, TheTempoReadoutTakesTypedTempiAndFollowsTheEngine)
{
    bar.applyTypedTempo ("abc150xyz");
    EXPECT_EQ (engine.getPublishedTempo(), 150.0);
    EXPECT_EQ (bar.bpmSlider.getValue(), 150.0);
    EXPECT_EQ (bar.bpmLabel.getText(), "150.0 BPM");

    bar.applyTypedTempo ("300");
    EXPECT_EQ (engine.getPublishedTempo(), 150.0);
    EXPECT_EQ (bar.bpmLabel.getText(), "150.0 BPM") << "a refused tempo shows the old one again";

    // The engine takes tempi that typing refuses. The label has to show the engine's value, not
    // the slider's limited one.
    engine.setBpm (300.0);
    bar.tick();
    EXPECT_EQ (bar.bpmSlider.getValue(), 240.0) << "the slider ends at 240";
    EXPECT_EQ (bar.bpmLabel.getText(), "300.0 BPM");

    // The synchronous notification runs the slider's listener inside this call, so neither the
    // message loop nor tick() is needed.
    bar.bpmSlider.setValue (100.0, juce::sendNotificationSync);
    EXPECT_EQ (engine.getPublishedTempo(), 100.0);
    EXPECT_EQ (bar.bpmLabel.getText(), "100.0 BPM");

    engine.setPositionBeats (9.5);
    bar.tick();
    EXPECT_EQ (bar.statusLabel.getText(), "PAT 02 : 2 : 04");
    // Only the start is compared, because the CPU figure varies.
    EXPECT_TRUE (bar.cpuLabel.getText().startsWith ("No Audio Device  |  CPU ")) << bar.cpuLabel.getText();
}

TEST_F (TransportBarTest, MenuCommandsReachTheirCallbacksAndTheWorkspace)
{
    for (const char* id : { "browser", "arrangement", "live", "tracker", "mixer", "palette", "inspector", "globalfx" })
        dock.addPanel (id, id, juce::Colours::red, DockZone::TopCenter, std::make_unique<juce::Component>());

    // The callbacks hold a reference to this local list, so the bar must not call them after the
    // test body ends. The list also records order, which the comparison below checks.
    juce::StringArray calls;
    bar.onNewProject = [&] { calls.add ("new"); };
    bar.onImportModule = [&] (const juce::String& wildcard) { calls.add (wildcard); };
    bar.onSetMcpEnabled = [&] (bool on) { calls.add (on ? "mcp on" : "mcp off"); };
    bar.onSetOscEnabled = [&] (bool on) { calls.add (on ? "osc on" : "osc off"); };
    // With OSC reported as running, its command must ask for off. No such query is set for MCP, so
    // that one asks for on.
    bar.isOscRunning = [] { return true; };

    // Eight commands give only four calls. The 0 is what a JUCE popup menu returns when it is
    // closed without a choice.
    for (int command : { 101, 102, 157, 801, 703, 905, 0, 12345 })
        bar.handleMenuResult (command);
    EXPECT_EQ (calls, juce::StringArray ({ "new", "*.mtm;*.dbm;*.okt;*.ptm;*.dtm;*.dmf;*.zip", "mcp on", "osc off" }))
        << "empty callbacks do nothing; an empty query counts as off";

    bar.handleMenuResult (302);
    EXPECT_EQ (bar.currentLayoutPreset, 1);
    EXPECT_EQ (dock.getFractions().top, 0.32f);
    bar.handleMenuResult (310);
    EXPECT_EQ (bar.currentLayoutPreset, 1) << "docking all keeps the preset";

    // Layout and skin ids count from different bases: 302 gave preset 1, while 403 gives skin 3.
    bar.handleMenuResult (403);
    EXPECT_EQ (skins.getCurrentIndex(), 3);
    bar.handleMenuResult (450);
    EXPECT_EQ (skins.getCurrentIndex(), 3) << "a skin beyond the list is ignored";
    // The menu is fetched after the commands, so its ticks must reflect the state they left,
    // including the skin that the ignored 450 did not change.
    const auto items = flattenMenu (bar.currentMenu());
    EXPECT_TRUE (std::any_of (items.begin(), items.end(), [] (const FlatMenuItem& i) { return i.id == 403 && i.ticked; }));
    EXPECT_TRUE (std::any_of (items.begin(), items.end(), [] (const FlatMenuItem& i) { return i.id == 302 && i.ticked; }));
}

TEST_F (TransportBarTest, TheMeterHoldsAClipFor45Ticks)
{
    const std::array<float, 5> silence {};
    EXPECT_FALSE (bar.updateMeter (silence)) << "nothing changed, nothing held: no repaint";
    EXPECT_TRUE (bar.updateMeter ({ 0.99f, 0.5f, 0.3f, 0.2f, 0.0f }));
    EXPECT_EQ (bar.levelMeter.clipHoldTicks, 0) << "0.99 is not a clip";
    // The second value alone passes 0.99 here, so a clip need not be in the first one.
    EXPECT_TRUE (bar.updateMeter ({ 0.5f, 0.991f, 0.3f, 0.2f, 0.0f }));
    EXPECT_EQ (bar.levelMeter.clipHoldTicks, 45);
    EXPECT_FLOAT_EQ (bar.levelMeter.levels[1], 0.991f);

    int repaints = 0;
    // Ends only because updateMeter returns false once the levels are settled and the hold has run
    // out; a meter that always asked for a repaint would loop forever here.
    while (bar.updateMeter (silence))
        ++repaints;
    EXPECT_EQ (repaints, 45) << "one change back to silence, then 44 ticks of hold";
    EXPECT_FALSE (bar.updateMeter ({ 0.001f, 0.0f, 0.0f, 0.0f, 0.0f })) << "changes of 0.002 or less are ignored";
}

namespace
{
// Compares each colour channel by itself and ignores alpha; the tolerance leaves room for blended
// colours near the ends of a bar.
bool near (juce::Colour a, juce::Colour b, int tolerance = 10)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace

TEST (LevelMeterPainting, BarsFillAlongTheirScaleInEitherOrientation)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SkinManager skins { juce::File() };
    const auto& skin = skins.getCurrentSkin();
    LevelMeter meter (skins);
    meter.levels = { 1.0f, 0.001f, 0, 0, 0 }; // 0 dB and -60 dB

    // Paints into a cleared image of its own, so no window is needed and nothing remains from an
    // earlier call.
    const auto paint = [&meter] (int w, int h) {
        meter.setSize (w, h);
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        meter.paintEntireComponent (g, false);
        return image;
    };

    // Horizontal: left above right, low colour at the left end, high at the right.
    meter.vertical = false;
    // At 22 pixels high, row 5 lies in the upper bar and row 16 in the lower one; columns 3 and 91
    // sit just inside the two ends.
    auto image = paint (94, 22);
    EXPECT_TRUE (near (image.getPixelAt (3, 5), skin.meterLow)) << image.getPixelAt (3, 5).toString();
    EXPECT_TRUE (near (image.getPixelAt (91, 5), skin.meterHigh)) << image.getPixelAt (91, 5).toString();
    // The wider tolerance makes this check stricter, since even a roughly similar colour counts as
    // filled.
    const auto empty = image.getPixelAt (47, 16);
    EXPECT_FALSE (near (empty, skin.meterMid, 40) || near (empty, skin.meterLow, 40)) << "-60 dB leaves the right bar empty";

    // Vertical: side by side, filled from the bottom, with the clip strip.
    meter.vertical = true;
    meter.clipHoldTicks = 10;
    image = paint (22, 120);
    EXPECT_EQ (image.getPixelAt (5, 2), skin.meterHigh) << "the clip strip";
    EXPECT_TRUE (near (image.getPixelAt (5, 116), skin.meterLow));
    EXPECT_FALSE (near (image.getPixelAt (16, 60), skin.meterMid, 40));
    meter.clipHoldTicks = 0;
    // The left level is still at full scale, so the strip must depend on the hold and not on the
    // level.
    EXPECT_NE (paint (22, 120).getPixelAt (5, 2), skin.meterHigh);

    EXPECT_FLOAT_EQ (LevelMeter::barFraction (1.0f), 1.0f);
    EXPECT_FLOAT_EQ (LevelMeter::barFraction (0.0f), 0.0f);
    // Half level is about -6.02 dB, and (-6.02 + 60) / 60 fills about 0.9 of the bar. Level 0 has
    // no finite logarithm, so it needs the explicit result of 0 checked above.
    EXPECT_NEAR (LevelMeter::barFraction (0.5f), (20.0f * std::log10 (0.5f) + 60.0f) / 60.0f, 1e-6);
}
