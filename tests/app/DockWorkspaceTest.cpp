/*
 * Drives a real workspace through its public calls, its panels' callbacks and made-up mouse
 * events, then checks which panel sits and shows where. The fixture gives every test a fresh 1440
 * by 816 workspace and writes down the tab and focus changes it reports. Panels are registered
 * first, then moved, shown, focused, dragged or floated. Painting is checked on pixels of an
 * image, while the tests with floating windows are skipped when there is no display.
 */
#include "app/DockWorkspace.h"
#include "support/Polling.h"
#include "support/TestSupport.h"
#include "ui/XErrorHandlers.h"

using namespace velmora;
using namespace velmora::ui;
using R = juce::Rectangle<int>;

namespace
{
struct Registration
{
    const char* id;
    const char* title;
    DockZone zone;
};

// The main window's eight panels, in its order.
const Registration mainPanels[] = {
    { "browser", "Instruments & Browser", DockZone::Left },
    { "arrangement", "Arrangement", DockZone::TopCenter },
    { "live", "Live Grid", DockZone::TopCenter },
    { "tracker", "Tracker Clip Editor", DockZone::BottomCenter },
    { "mixer", "Mixer & EQ Routing", DockZone::BottomCenter },
    { "palette", "Pattern Palette", DockZone::Right },
    { "inspector", "EQ & Track Inspector", DockZone::Right },
    { "globalfx", "Global FX", DockZone::Right },
};

// Positions are relative to c. The event counts as dragged once the position differs from where
// the button went down, so a plain click passes the same point twice.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::Point<float> pressedAt)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {},
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, pressedAt,
                             now, 1, position != pressedAt);
}

} // namespace

namespace juce
{
// Rectangles print as text in failures.
inline void PrintTo (const Rectangle<int>& r, std::ostream* os)
{
    *os << r.toString();
}
} // namespace juce

namespace
{
// Needs JUCE's GUI to be running, which the fixture's gui member sees to.
bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

class DockWorkspaceTest : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        ui::installXErrorHandlers();
        // The same size as the main case of the geometry tests, so the zone rectangles agree with
        // theirs.
        workspace.setSize (1440, 816);
        workspace.onZoneTabChanged = [this] (DockZone zone, const juce::String& id) { tabChanges.add (dockZoneName (zone) + ":" + id); };
        workspace.onPanelFocused = [this] (const juce::String& id) { focusChanges.add (id); };
    }

    // Leaves the inspector registered but hidden, so the right zone starts with the palette and
    // the global effects. The order of registration also fixes the indices into panelInfos(): 3 is
    // the tracker, 4 the mixer.
    void addMainPanels()
    {
        for (const auto& r : mainPanels)
            workspace.addPanel (r.id, r.title, juce::Colours::orange, r.zone, std::make_unique<juce::Component>());
        workspace.setPanelHidden ("inspector", true);
    }

    // Members are built in this order and destroyed in reverse: gui must be up before the skins
    // and the workspace exist and outlive both, and the workspace is built on skins.
    juce::ScopedJuceInitialiser_GUI gui;
    SkinManager skins { juce::File() };
    DockWorkspace workspace { skins };
    juce::StringArray tabChanges, focusChanges;
};
} // namespace

TEST_F (DockWorkspaceTest, ASecondPanelInAZoneBringsTheTabStrip)
{
    auto* browser = workspace.addPanel ("browser", "Instruments & Browser", juce::Colours::green, DockZone::Left,
                                        std::make_unique<juce::Component>());
    EXPECT_EQ (workspace.zoneBounds (DockZone::Left), R (4, 4, 243, 808)) << "alone, the left zone keeps its width";
    // A panel's bounds are relative to its zone, not to the workspace, hence the origin of 0, 0.
    EXPECT_EQ (browser->getBounds(), R (0, 0, 243, 808));
    EXPECT_FALSE (workspace.isZoneVisible (DockZone::Right));

    auto* palette = workspace.addPanel ("palette", "Pattern Palette", juce::Colours::gold, DockZone::Left,
                                        std::make_unique<juce::Component>());
    // The tab strip takes the top 24 pixels. Both panels get the space below it, and visibility
    // alone decides which one is seen.
    EXPECT_EQ (browser->getBounds().getY(), 24);
    EXPECT_EQ (palette->getBounds(), browser->getBounds());
    EXPECT_EQ (workspace.visiblePanel (DockZone::Left), "browser") << "the first panel of a zone stays its tab";
    EXPECT_TRUE (browser->isVisible());
    EXPECT_FALSE (palette->isVisible());
    // The panel is now 808 - 24 = 784 high. Its content keeps 28 pixels free at the top and 2 at
    // the other sides: 784 - 28 - 2 = 754 high and 243 - 4 = 239 wide.
    EXPECT_EQ (browser->getContent().getBounds(), R (2, 28, 239, 754));
    EXPECT_EQ (browser->floatButton.getBounds(), R (browser->getWidth() - 84 + 33, 3, 48, 20));
}

TEST_F (DockWorkspaceTest, HiddenPanelsTakeNoPlaceAndPresetsShowTheLastPanelOfEachZone)
{
    addMainPanels();
    EXPECT_EQ (workspace.zonePanels (DockZone::Right), juce::StringArray ({ "palette", "globalfx" }));
    EXPECT_EQ (workspace.visiblePanel (DockZone::TopCenter), "arrangement");

    struct Case
    {
        int preset;
        const char* top;
        const char* bottom;
        const char* right;
        float left, rightFraction, topFraction;
    };
    // The order of the cases matters, as they share one workspace: the unknown preset 7 expects
    // the fractions that preset 2 left behind.
    const Case cases[] = {
        { 0, "arrangement", "tracker", "globalfx", 0.16f, 0.22f, 0.5f },
        { 1, "arrangement", "tracker", "globalfx", 0.14f, 0.2f, 0.32f },
        { 2, "arrangement", "mixer", "globalfx", 0.14f, 0.2f, 0.48f },
        { 7, "arrangement", "mixer", "globalfx", 0.14f, 0.2f, 0.48f }, // unknown: only docks
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        workspace.applyLayoutPreset (c.preset);
        EXPECT_EQ (workspace.visiblePanel (DockZone::TopCenter), c.top);
        EXPECT_EQ (workspace.visiblePanel (DockZone::BottomCenter), c.bottom);
        EXPECT_EQ (workspace.visiblePanel (DockZone::Right), c.right);
        EXPECT_EQ (workspace.getFractions().left, c.left);
        EXPECT_EQ (workspace.getFractions().right, c.rightFraction);
        EXPECT_EQ (workspace.getFractions().top, c.topFraction);
        EXPECT_FALSE (workspace.zonePanels (DockZone::Right).contains ("inspector")) << "moved, but still hidden";
    }
    EXPECT_TRUE (tabChanges.isEmpty()) << "presets move panels without telling tab changes";

    workspace.setPanelHidden ("inspector", false);
    // The inspector comes back between its neighbours, because a zone lists its panels in the
    // order they were registered, not the order they arrived.
    EXPECT_EQ (workspace.zonePanels (DockZone::Right), juce::StringArray ({ "palette", "inspector", "globalfx" }));
}

TEST_F (DockWorkspaceTest, ShowingFocusingAndTheZoneMenuReportWhatChanged)
{
    addMainPanels();
    workspace.showPanel ("live");
    // An unknown id changes nothing and reports nothing, so the list below has a single entry.
    workspace.showPanel ("nonsense");
    EXPECT_EQ (tabChanges, juce::StringArray ({ "Top Center:live" }));
    EXPECT_EQ (workspace.visiblePanel (DockZone::TopCenter), "live");

    workspace.setFocusedPanel ("tracker");
    // Focusing the panel that already has the focus must not be reported a second time.
    workspace.setFocusedPanel ("tracker");
    workspace.setFocusedPanel ("mixer");
    EXPECT_EQ (focusChanges, juce::StringArray ({ "tracker", "mixer" }));
    EXPECT_TRUE (workspace.findPanel ("mixer")->focused);
    EXPECT_FALSE (workspace.findPanel ("tracker")->focused);

    auto* mixer = workspace.findPanel ("mixer");
    // Menu results count the zones from 1, so 4 is the right one. The mixer comes first there
    // because it was registered before the palette.
    mixer->handleZoneMenuResult (4);
    EXPECT_EQ (workspace.zonePanels (DockZone::Right), juce::StringArray ({ "mixer", "palette", "globalfx" }));
    EXPECT_EQ (workspace.visiblePanel (DockZone::Right), "mixer");
    // 0 is what a menu gives when dismissed, and 9 names no zone. Both leave the mixer where it
    // is.
    mixer->handleZoneMenuResult (0);
    mixer->handleZoneMenuResult (9);
    EXPECT_EQ (workspace.panelInfos()[4].zone, DockZone::Right);

    // Tab clicks select, tell and focus; clicks below the strip do nothing.
    auto* right = workspace.findPanel ("palette")->getParentComponent();
    // Computed with the layout's own function from the same titles in the same order, so the click
    // lands on the third tab whatever the widths are.
    const auto tabs = dockTabBounds (right->getWidth(), { "Mixer & EQ Routing", "Pattern Palette", "Global FX" });
    right->mouseDown (mouseAt (*right, tabs[2].getCentre().toFloat(), tabs[2].getCentre().toFloat()));
    right->mouseDown (mouseAt (*right, { 10.0f, 200.0f }, { 10.0f, 200.0f }));
    EXPECT_EQ (workspace.visiblePanel (DockZone::Right), "globalfx");
    // The second entry overall, after "Top Center:live": docking the mixer through the menu added
    // none.
    EXPECT_EQ (tabChanges[1], "Right:globalfx");
    EXPECT_EQ (workspace.getFocusedPanel(), "globalfx");
}

TEST_F (DockWorkspaceTest, HeaderDragsDockWhereTheyAreDropped)
{
    addMainPanels();
    auto* tracker = workspace.findPanel ("tracker");
    // Turns a workspace point into the tracker's coordinates. It has to be worked out anew for
    // each drag, since the tracker moves when it is docked.
    const auto at = [&] (int x, int y) { return tracker->getLocalPoint (&workspace, juce::Point<int> (x, y)).toFloat(); };
    // Plays a whole gesture. The press point goes into all three events, so the distance dragged
    // can be measured from it.
    const auto drag = [&] (juce::Point<float> from, juce::Point<float> to) {
        tracker->mouseDown (mouseAt (*tracker, from, from));
        tracker->mouseDrag (mouseAt (*tracker, to, from));
        tracker->mouseUp (mouseAt (*tracker, to, from));
    };
    const juce::Point<float> header { 300.0f, 12.0f };

    // The distance is the square root of 36 + 64, which is exactly 10 and still too short.
    drag (header, header + juce::Point<float> (6.0f, 8.0f)); // 10 px: not a drag
    EXPECT_EQ (workspace.panelInfos()[3].zone, DockZone::BottomCenter);

    // 391 / 816 is about 0.479 and 392 / 816 about 0.4804, so one pixel decides between top and
    // bottom.
    drag (header, at (720, 391)); // x / w = 0.5, y / h just under 0.48
    EXPECT_EQ (workspace.panelInfos()[3].zone, DockZone::TopCenter);
    EXPECT_EQ (workspace.visiblePanel (DockZone::TopCenter), "tracker");

    drag (header, at (720, 392)); // from 0.48 on it is the bottom zone
    EXPECT_EQ (workspace.panelInfos()[3].zone, DockZone::BottomCenter);

    // The release point lies in the left zone, so a drag wrongly accepted here would move the
    // tracker there.
    drag ({ 300.0f, 100.0f }, at (100, 100)); // pressed below the header
    EXPECT_EQ (workspace.panelInfos()[3].zone, DockZone::BottomCenter);

    // Emptying the left zone and dropping back into it lays it out again.
    auto* browser = workspace.findPanel ("browser");
    // Result 2 is the top centre. The browser was alone on the left, so that zone disappears and
    // the centre moves up to the 4 pixel margin.
    browser->handleZoneMenuResult (2);
    EXPECT_FALSE (workspace.isZoneVisible (DockZone::Left));
    EXPECT_EQ (workspace.zoneBounds (DockZone::TopCenter).getX(), 4);
    // 50 / 1440 is about 0.03, well inside the left fifth, which accepts drops even while no zone
    // is shown there.
    drag (header, at (50, 600));
    EXPECT_EQ (workspace.zonePanels (DockZone::Left), juce::StringArray ({ "tracker" }));
    EXPECT_EQ (workspace.zoneBounds (DockZone::TopCenter).getX(), workspace.zoneBounds (DockZone::Left).getRight() + 6);
}

TEST_F (DockWorkspaceTest, PaintsFocusTabsAndTheDropTarget)
{
    addMainPanels();
    workspace.setFocusedPanel ("tracker");
    const auto& skin = skins.getCurrentSkin();

    juce::Image image (juce::Image::ARGB, 1440, 816, true);
    {
        juce::Graphics g (image);
        // Paints straight into the image, so no window is needed.
        workspace.paintEntireComponent (g, false);
    }
    // Converted to workspace coordinates, because the image shows the whole workspace.
    const auto trackerBounds = workspace.getLocalArea (workspace.findPanel ("tracker"), workspace.findPanel ("tracker")->getLocalBounds());
    const auto paletteBounds = workspace.getLocalArea (workspace.findPanel ("palette"), workspace.findPanel ("palette")->getLocalBounds());
    // Twelve pixels down is inside the header. The expected colour lies 22 percent of the way from
    // the plain header colour to the accent.
    EXPECT_EQ (image.getPixelAt (trackerBounds.getCentreX(), trackerBounds.getY() + 12),
               skin.bgElevated.interpolatedWith (juce::Colours::orange, 0.22f))
        << "the focused header is tinted toward its accent";
    EXPECT_EQ (image.getPixelAt (paletteBounds.getX() + 170, paletteBounds.getY() + 12), skin.bgElevated);
    EXPECT_EQ (image.getPixelAt (trackerBounds.getX() + 1, trackerBounds.getCentreY()), juce::Colours::orange)
        << "and outlined in it";
    const auto strip = workspace.zoneBounds (DockZone::BottomCenter);
    // Close to the right end of the strip, beyond the last tab, so its bare background shows.
    EXPECT_EQ (image.getPixelAt (strip.getRight() - 3, strip.getY() + 12), skin.bgDeep) << "the tab strip";

    // While a header is dragged over the workspace, the target zone lights up.
    auto* tracker = workspace.findPanel ("tracker");
    // Calls the panel's callback directly with a screen position and never drops, so the highlight
    // is still there for the next painting. 100 / 1440 is about 0.07, which targets the left zone.
    tracker->onDragMove ("tracker", workspace.localPointToGlobal (juce::Point<int> (100, 400)));
    {
        juce::Graphics g (image);
        workspace.paintEntireComponent (g, false);
    }
    const auto left = workspace.zoneBounds (DockZone::Left);
    const auto lit = image.getPixelAt (left.getCentreX(), left.getY() + 40);
    const auto unlit = image.getPixelAt (strip.getCentreX(), strip.getY() + 100);
    // Compares blue against a zone that is not the target. The margin of 0.05, on a scale from 0
    // to 1, keeps a tiny difference from passing.
    EXPECT_GT (lit.getFloatBlue(), unlit.getFloatBlue() + 0.05f) << lit.toString() << " " << unlit.toString();
}

TEST_F (DockWorkspaceTest, FloatingWindowsShowButNeverOwnTheirPanel)
{
    if (! hasDisplay())
        GTEST_SKIP() << "floating windows need a display";
    addMainPanels();
    juce::KeyListener* listener = nullptr;
    struct NoKeys : juce::KeyListener
    {
        bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }
    } keys;
    listener = &keys;
    workspace.setFloatingKeyListener (listener);
    workspace.setFocusedPanel ("mixer");

    auto* mixer = workspace.findPanel ("mixer");
    // The same callback floats a docked panel and docks a floating one, so it is called again
    // below to undo this.
    mixer->onToggleFloat ("mixer");
    auto* window = workspace.floatingWindow ("mixer");
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Velmora - Mixer & EQ Routing");
    // The window shows the very same component, so pointers to the panel stay good across floating
    // and docking.
    EXPECT_EQ (window->getContentComponent(), mixer);
    EXPECT_EQ (mixer->floatButton.getButtonText(), "Dock");
    EXPECT_TRUE (mixer->focused) << "focus moves into the window with its panel";
    EXPECT_FALSE (workspace.zonePanels (DockZone::BottomCenter).contains ("mixer"));
    EXPECT_EQ (window->getBounds().getWidth(), 780);
    mixer->onToggleFloat ("mixer");
    EXPECT_EQ (workspace.floatingWindow ("mixer"), nullptr);

    // Close posts the dock-back; the window's bounds are kept for next time.
    workspace.floatPanel ("mixer", { 400, 300 });
    window = workspace.floatingWindow ("mixer");
    ASSERT_NE (window, nullptr);
    // The window opens 80 pixels left of and 16 above the given point: 400 - 80 = 320 and 300 - 16
    // = 284.
    EXPECT_EQ (window->getPosition(), juce::Point<int> (320, 284));
    window->setBounds (200, 150, 640, 420);
    window->closeButtonPressed();
    EXPECT_NE (workspace.floatingWindow ("mixer"), nullptr) << "docking back waits for the message loop";
    // The window goes only when the posted message is delivered, so the checks below depend on
    // this pump.
    ASSERT_TRUE (test::pumpPostedMessages());
    EXPECT_EQ (workspace.floatingWindow ("mixer"), nullptr);
    EXPECT_EQ (workspace.visiblePanel (DockZone::BottomCenter), "mixer");
    EXPECT_EQ (mixer->floatButton.getButtonText(), "Float");
    EXPECT_EQ (mixer->floatButton.getTooltip(), "Undock into a floating OS window");

    mixer->onToggleFloat ("mixer");
    // The bounds set before closing come back, not the default size.
    EXPECT_EQ (workspace.floatingWindow ("mixer")->getBounds(), R (200, 150, 640, 420));

    // The cascade of the multi-monitor preset; the workspace then goes with
    // windows open, which must leave each panel to its record.
    workspace.applyLayoutPreset (3);
    for (const auto* id : { "live", "tracker", "mixer" })
        EXPECT_NE (workspace.floatingWindow (id), nullptr) << id;
    EXPECT_EQ (workspace.visiblePanel (DockZone::TopCenter), "arrangement");
    // Both bottom panels now float, so the zone has no visible panel and is itself hidden.
    EXPECT_EQ (workspace.visiblePanel (DockZone::BottomCenter), "");
    EXPECT_FALSE (workspace.isZoneVisible (DockZone::BottomCenter));
}

TEST_F (DockWorkspaceTest, AFloatingPanelTakesItsColoursAgainWhenTheSkinChanges)
{
    if (! hasDisplay())
        GTEST_SKIP() << "floating windows need a display";
    // Counts the look-and-feel notices that reach a panel's content. A floating panel is no longer
    // a child of the workspace, so it would miss a notice passed only down the workspace's tree.
    struct Probe : juce::Component
    {
        void lookAndFeelChanged() override { ++changes; }
        int changes = 0;
    };
    auto probe = std::make_unique<Probe>();
    // Taken before the move, because probe is empty once the workspace has the component.
    auto* inside = probe.get();
    auto* panel = workspace.addPanel ("mixer", "Mixer & EQ Routing", juce::Colours::orange, DockZone::BottomCenter, std::move (probe));
    panel->onToggleFloat ("mixer");
    ASSERT_NE (workspace.floatingWindow ("mixer"), nullptr);
    // Read after floating, so notices caused by the move into the window are not counted.
    const auto before = inside->changes;
    // Picks an index other than the current one, so the skin really changes.
    skins.setCurrentSkin (skins.getCurrentIndex() == 0 ? 1 : 0);
    EXPECT_GT (inside->changes, before) << "the panel in its own window hears of the new skin";
    panel->onToggleFloat ("mixer");
}
