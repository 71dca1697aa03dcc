#pragma once

#include "app/DockLayout.h"
#include "ui/SkinManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace velmora::ui
{
// One dockable panel: a header with its title, zone menu and float button
// over the owned content.
class DockPanel : public juce::Component
{
public:
    DockPanel (const juce::String& id, const juce::String& title, juce::Colour accent, SkinManager& skins,
               std::unique_ptr<juce::Component> content);
    ~DockPanel() override;

    void showZoneMenu();
    // What the zone menu's items do (1 to 4 move, 5 floats or docks, 0 nothing).
    void handleZoneMenuResult (int result);

    juce::Component& getContent() noexcept { return *content; }

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    const juce::String id;
    const juce::String title;
    const juce::Colour accent;

    juce::TextButton zoneButton { "..." };
    juce::TextButton floatButton { "Float" };
    bool isFloating = false;
    bool focused = false;
    bool dragArmed = false;

    std::function<void (const juce::String&)> onToggleFloat;
    std::function<void (const juce::String&, DockZone)> onMoveToZone;
    std::function<void (const juce::String&, juce::Point<int>)> onDragMove;
    std::function<void (const juce::String&, juce::Point<int>)> onDragEnd;

private:
    bool movedPastThreshold (const juce::MouseEvent& e) const;

    SkinManager& skins;
    std::unique_ptr<juce::Component> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DockPanel)
};

// The main window's body: the panels in four dock zones, as tabs where a
// zone holds several, resizable by splitters, movable between zones and
// into floating windows. Nothing of the layout is saved.
class DockWorkspace : public juce::Component, public SkinManager::Listener
{
public:
    class ZoneContainer;
    class FloatingPanelWindow;

    explicit DockWorkspace (SkinManager& skins);
    ~DockWorkspace() override;

    DockPanel* addPanel (const juce::String& id, const juce::String& title, juce::Colour accent, DockZone zone,
                         std::unique_ptr<juce::Component> content);
    void dockPanel (const juce::String& id, DockZone zone);
    void floatPanel (const juce::String& id, juce::Point<int> screenPoint);
    void dockAllPanels();
    void applyLayoutPreset (int preset);
    void showPanel (const juce::String& id);
    void setFocusedPanel (const juce::String& id);
    void setPanelHidden (const juce::String& id, bool hidden);
    // The height a panel's content needs to show all its controls; the
    // workspace gives its zone that much while it is the zone's shown tab.
    void setPanelMinimumHeight (const juce::String& id, int contentHeight);
    void setFloatingKeyListener (juce::KeyListener* listener);
    void refreshLayout() { layoutZones(); }
    void layoutZones();
    DockZone zoneForPoint (juce::Point<int> point) const;

    void skinChanged (const Skin& newSkin) override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    std::function<void (DockZone, const juce::String&)> onZoneTabChanged;
    std::function<void (const juce::String&)> onPanelFocused;

    // --- what the workspace shows, for the main component, tests and tools ---
    struct PanelInfo
    {
        juce::String id;
        juce::String title;
        DockZone zone = DockZone::Left;
        bool floating = false;
        bool hidden = false;
    };
    std::vector<PanelInfo> panelInfos() const;
    DockPanel* findPanel (const juce::String& id) const;
    // The window of a floating panel, null when it is docked.
    juce::DocumentWindow* floatingWindow (const juce::String& id) const;
    juce::Rectangle<int> zoneBounds (DockZone zone) const;
    // The docked panels of a zone in tab order, and the one shown.
    juce::StringArray zonePanels (DockZone zone) const;
    juce::String visiblePanel (DockZone zone) const;
    bool isZoneVisible (DockZone zone) const;
    DockFractions getFractions() const noexcept { return fractions; }
    const DockGeometry& getGeometry() const noexcept { return geometry; }
    juce::String getFocusedPanel() const { return focusedPanelId; }
    juce::Rectangle<int> floatBoundsOf (const juce::String& id) const;

private:
    struct PanelRecord
    {
        std::unique_ptr<DockPanel> panel;
        DockZone zone = DockZone::Left;
        bool floating = false;
        bool hidden = false;
        int minimumContentHeight = 0;
        std::unique_ptr<FloatingPanelWindow> window;
        juce::Rectangle<int> floatBounds { 140, 120, 780, 480 };
    };

    class FocusTracker : public juce::MouseListener
    {
    public:
        explicit FocusTracker (DockWorkspace& w) : workspace (w) {}
        void mouseDown (const juce::MouseEvent& e) override;

    private:
        DockWorkspace& workspace;
    };

    PanelRecord* findRecord (const juce::String& id) const;
    void tabClicked (DockZone zone, const juce::String& id);
    void takeOutOfWindow (PanelRecord& record);
    void dragMoved (const juce::String& id, juce::Point<int> screenPoint);
    void dragEnded (const juce::String& id, juce::Point<int> screenPoint);

    SkinManager& skins;
    std::vector<std::unique_ptr<PanelRecord>> records;
    std::array<std::unique_ptr<ZoneContainer>, kNumDockZones> zones;
    std::array<juce::String, kNumDockZones> zoneActivePanel;
    DockFractions fractions;
    DockGeometry geometry;
    DockSplitter activeSplitter = DockSplitter::none;
    bool dragging = false;
    juce::String dragPanelId;
    bool dropOutside = false;
    DockZone dropZone = DockZone::TopCenter;
    juce::String focusedPanelId;
    juce::KeyListener* floatingKeyListener = nullptr;
    FocusTracker focusTracker { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DockWorkspace)
};
} // namespace velmora::ui
