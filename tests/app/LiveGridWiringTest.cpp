// What a click in the live grid reaches in the other panels of the main window.
#include "app/MainComponent.h"
#include "document/DemoProject.h"
#include "support/TestSupport.h"
#include "ui/XErrorHandlers.h"
#include "views/arrangement/ArrangementView.h"
#include "views/arrangement/BlockPalettePanel.h"
#include "views/arrangement/LiveView.h"
#include "views/instruments/BrowserPanel.h"
#include "views/mixer/InspectorPanel.h"
#include "views/mixer/MixerView.h"
#include "views/tracker/TrackerView.h"

using namespace velmora;
using namespace velmora::ui;

namespace
{
// Uses a whole main component, because the links between its panels are under test and no single
// view could show them.
class LiveGridWiring : public test::TempHomeTest
{
protected:
    void SetUp() override { installXErrorHandlers(); }

    // Calls the view's mouse handlers directly with a constructed event, as no window is on
    // screen. Press and release share one position and one time, so the view sees a plain click
    // and not a drag. mods carries the button and any modifier key together.
    void click (juce::Point<int> at, int mods)
    {
        auto& view = *main->getLiveView();
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), juce::ModifierKeys (mods),
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &view, &view, now,
                                  at.toFloat(), now, 1, false);
        view.mouseDown (e);
        view.mouseUp (e);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<MainComponent> main = std::make_unique<MainComponent> (MainComponent::AudioDevice::none, juce::File());
};
} // namespace

TEST_F (LiveGridWiring, CellsSelectTheirPatternAndTrackEverywhere)
{
    auto& engine = main->getEngine();
    engine.loadProject (createDemoProject());
    // The song was loaded into the engine directly, so the panels have to be told before their
    // contents can be relied on.
    main->refreshAfterProjectChange();
    auto& live = *main->getLiveView();
    const auto geo = live.geometry();
    int pattern = -1, second = -1;
    // Slots are indexed by scene and then by track: [0][1] is the cell that cellBounds (0, 1)
    // returns, in track 1.
    engine.readProject ([&] (const Project& p) {
        pattern = p.liveSceneSlots[0][1];
        second = p.liveSceneSlots[1][2];
    });
    // A negative slot holds no pattern, and the clicks below would have nothing to select.
    ASSERT_GE (pattern, 0);
    ASSERT_GE (second, 0);

    click (geo.cellBounds (0, 1).getCentre(), juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (main->getTrackerView()->getEditedPattern(), pattern);
    EXPECT_EQ (main->getPalettePanel()->getSelectedPatternId(), pattern);
    EXPECT_EQ (main->getArrangementView()->getSelectedTrack(), 1);
    EXPECT_EQ (main->getMixerView()->getSelectedTrack(), 1);
    EXPECT_EQ (main->getInspectorPanel()->getTrack(), 1);
    EXPECT_EQ (main->getBrowserPanel()->previewTrack, 1);
    EXPECT_EQ (engine.getSelectedTrack(), 1);

    // Two cells: the timeline lets go of its clip and the tracker shows both.
    ASSERT_GE (main->getArrangementView()->getSelectedClip(), 0);
    // Shift adds this cell to the one already chosen. The selected track follows the newer cell,
    // from 1 to 2.
    click (geo.cellBounds (1, 2).getCentre(), juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (main->getArrangementView()->getSelectedClip(), -1);
    EXPECT_EQ (main->getArrangementView()->getSelectedTrack(), 2);
    ASSERT_EQ (main->getTrackerView()->getEntries().size(), 2u);
    EXPECT_TRUE (main->getTrackerView()->isMultiplePatternMode());
}
