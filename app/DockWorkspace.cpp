/*
 * Keeps panels in four dock zones or in desktop windows of their own and lets the user move them
 * by tabs, menus, buttons and drags. Each panel has a record with its zone and its floating and
 * hidden flags; a change is written to the record first, then layoutZones() refills the zone
 * containers from the records and resized() computes the geometry that painting and mouse handling
 * read. Panels don't move themselves but report their id through callbacks set in addPanel(). The
 * records own the panels, while containers and windows only borrow them, so a panel has to leave
 * its window before that window is destroyed.
 */
#include "app/DockWorkspace.h"

namespace velmora::ui
{
//==============================================================================
class DockWorkspace::ZoneContainer : public juce::Component
{
public:
    ZoneContainer (DockZone z, SkinManager& s) : zone (z), skins (s) {}

    // Replaces the tabs of this zone. If the wanted panel isn't in the list, the first one is
    // shown, but only this container's copy of the id changes. So when the mixer is the chosen tab
    // and gets hidden, the tracker shows in its place, and the mixer is in front again once it is
    // unhidden, unless another tab was chosen meanwhile.
    void setPanels (std::vector<DockPanel*> list, const juce::String& active)
    {
        // Only detaches the panels; they belong to their records.
        removeAllChildren();
        panels = std::move (list);
        activeId = active;
        bool found = false;
        for (auto* p : panels)
            found = found || p->id == activeId;
        if (! found && ! panels.empty())
            activeId = panels.front()->id;
        for (auto* p : panels)
        {
            addChildComponent (p);
            p->setVisible (p->id == activeId);
        }
        // Called directly because setBounds() calls it only when the size changes, while going
        // from one panel to two also has to make room for the tab strip.
        resized();
        repaint();
        // An empty container is hidden, and isZoneVisible() reads this state.
        setVisible (! panels.empty());
    }

    const std::vector<DockPanel*>& getPanels() const noexcept { return panels; }
    juce::String getActiveId() const { return activeId; }

    void paint (juce::Graphics& g) override
    {
        // A single panel needs no tabs; its own header shows the title. resized() and mouseDown()
        // use the same limit of two, so the strip is drawn just where space is kept for it.
        if (panels.size() < 2)
            return;
        const auto& skin = skins.getCurrentSkin();
        g.setColour (skin.bgDeep);
        g.fillRect (0, 0, getWidth(), kDockTabStripHeight);
        const auto tabs = dockTabBounds (getWidth(), titles());
        for (size_t i = 0; i < panels.size(); ++i)
        {
            const auto* p = panels[i];
            const auto tab = tabs[i].toFloat();
            const bool active = p->id == activeId;
            g.setColour (active ? skin.bgElevated : skin.bgBase);
            g.fillRoundedRectangle (tab, 4.0f);
            if (active)
            {
                g.setColour (p->accent);
                g.fillRect (tab.getX() + 4.0f, 3.0f, tab.getWidth() - 8.0f, 2.0f);
            }
            g.setColour (active ? skin.textPrimary : skin.textSecondary);
            g.setFont (juce::Font (11.5f, active ? juce::Font::bold : juce::Font::plain));
            g.drawText (p->title, tab.reduced (6.0f, 0.0f), juce::Justification::centred, true);
        }
    }

    void resized() override
    {
        auto area = getLocalBounds();
        if (panels.size() >= 2)
            area.removeFromTop (kDockTabStripHeight);
        for (auto* p : panels)
            p->setBounds (area);
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (panels.size() < 2 || e.y > kDockTabStripHeight)
            return;
        // Computed from the same width and titles as in paint(), so the clickable areas match the
        // drawn tabs, and tab i belongs to panel i.
        const auto tabs = dockTabBounds (getWidth(), titles());
        for (size_t i = 0; i < panels.size(); ++i)
        {
            if (tabs[i].contains (e.getPosition()))
            {
                activeId = panels[i]->id;
                if (onTabClicked)
                    onTabClicked (zone, activeId);
                // The callback leads through tabClicked() back into setPanels(), which replaces
                // the list this loop walks, so the loop must not continue.
                return;
            }
        }
    }

    std::function<void (DockZone, const juce::String&)> onTabClicked;

private:
    juce::StringArray titles() const
    {
        juce::StringArray t;
        for (auto* p : panels)
            t.add (p->title);
        return t;
    }

    const DockZone zone;
    SkinManager& skins;
    std::vector<DockPanel*> panels;
    juce::String activeId;
};

//==============================================================================
class DockWorkspace::FloatingPanelWindow : public juce::DocumentWindow, public juce::DragAndDropContainer
{
public:
    // The last argument puts the window on the desktop at once. It is also a drag container
    // because it has no parent component in which a drag started inside the panel could find one.
    FloatingPanelWindow (const juce::String& name, juce::Colour background)
        : juce::DocumentWindow (name, background, juce::DocumentWindow::allButtons, true)
    {
    }

    void closeButtonPressed() override
    {
        // The window doesn't close or delete itself; the workspace decides what happens.
        if (onClose)
            onClose();
    }

    std::function<void()> onClose;
};

//==============================================================================
DockPanel::DockPanel (const juce::String& panelId, const juce::String& panelTitle, juce::Colour accentColour,
                      SkinManager& s, std::unique_ptr<juce::Component> ownedContent)
    : id (panelId), title (panelTitle), accent (accentColour), skins (s), content (std::move (ownedContent))
{
    // The content is dereferenced without a check here and in resized(), so it must not be null.
    addAndMakeVisible (*content);
    zoneButton.setTooltip ("Move panel to another dock zone");
    zoneButton.onClick = [this] { showZoneMenu(); };
    floatButton.setTooltip ("Undock into a floating OS window (multi-monitor / alongside VSTs)");
    floatButton.onClick = [this] {
        if (onToggleFloat)
            onToggleFloat (id);
    };
    addAndMakeVisible (zoneButton);
    addAndMakeVisible (floatButton);
}

DockPanel::~DockPanel() = default;

// The menu returns before the user has chosen, and the panel may be deleted by then, hence the
// SafePointer. The item ids are the DockZone values plus one, because a result of 0 means the menu
// was dismissed.
void DockPanel::showZoneMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Move " + title + " to:");
    menu.addItem (1, "Left Dock");
    menu.addItem (2, "Top Center Dock");
    menu.addItem (3, "Bottom Center Dock");
    menu.addItem (4, "Right Dock");
    menu.addSeparator();
    menu.addItem (5, isFloating ? "Dock Back to Main Window" : "Undock to Floating OS Window");
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&zoneButton),
                        [safe = juce::Component::SafePointer<DockPanel> (this)] (int result) {
                            if (safe != nullptr)
                                safe->handleZoneMenuResult (result);
                        });
}

void DockPanel::handleZoneMenuResult (int result)
{
    // Result 3, for example, becomes DockZone value 2, the bottom centre. A dismissed menu matches
    // neither branch and changes nothing.
    if (result >= 1 && result <= 4)
    {
        if (onMoveToZone)
            onMoveToZone (id, (DockZone) (result - 1));
    }
    else if (result == 5 && onToggleFloat)
    {
        onToggleFloat (id);
    }
}

void DockPanel::paint (juce::Graphics& g)
{
    const auto& skin = skins.getCurrentSkin();
    const float corner = skin.metrics.cornerRadius;
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (skin.bgSurface);
    g.fillRoundedRectangle (bounds, corner);

    // A focused panel's header is tinted with 22% of its accent colour.
    const auto headerColour = focused ? skin.bgElevated.interpolatedWith (accent, 0.22f) : skin.bgElevated;
    const auto header = bounds.withHeight ((float) kDockHeaderHeight);
    g.setColour (headerColour);
    g.fillRoundedRectangle (header, corner);
    g.fillRect (header.withTop (header.getBottom() - 6.0f)); // only the top corners are round

    g.setColour (accent);
    g.fillRoundedRectangle (8.0f, 8.0f, 4.0f, 10.0f, 2.0f);

    g.setColour (skin.textPrimary);
    dockTitleGlyphs (title, getWidth()).draw (g);

    g.setColour (skin.borderSubtle);
    // The dividing line takes the last pixel row of the header, y = 25.
    g.fillRect (0, kDockHeaderHeight - 1, getWidth(), 1);
    g.drawRoundedRectangle (bounds.reduced (0.5f), corner, 1.0f);
}

void DockPanel::paintOverChildren (juce::Graphics& g)
{
    if (! focused)
        return;
    g.setColour (accent);
    // With 1 px of inset and 2 px of thickness the ring covers the outer 2 px, which resized()
    // keeps free of content at the sides and bottom. Painting it after the children keeps it on
    // top of them.
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), skins.getCurrentSkin().metrics.cornerRadius, 2.0f);
}

void DockPanel::resized()
{
    // In a 300 px panel the buttons start at x = 219, that is 81 px from the right end, and stop 3
    // px before it. dockTitleGlyphs() relies on this 81, so both must change together. A panel
    // narrower than 84 px has its buttons start at x = 3.
    const int strip = juce::jmin (84, getWidth());
    const int x = getWidth() - strip + 3;
    zoneButton.setBounds (x, 3, 27, 20);
    floatButton.setBounds (x + 27 + 3, 3, 48, 20);
    content->setBounds (getLocalBounds().withTrimmedTop (kDockHeaderHeight).reduced (2));
}

// Keeps a click or double-click with a slight hand movement in the header from counting as a drag.
bool DockPanel::movedPastThreshold (const juce::MouseEvent& e) const
{
    return e.getDistanceFromDragStart() > 10;
}

void DockPanel::mouseDown (const juce::MouseEvent& e)
{
    // Only the header of a docked panel starts a drag; a floating one is moved by its window's
    // title bar.
    dragArmed = e.y <= kDockHeaderHeight && ! isFloating;
}

void DockPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (dragArmed && movedPastThreshold (e) && onDragMove)
        onDragMove (id, e.getScreenPosition());
}

void DockPanel::mouseUp (const juce::MouseEvent& e)
{
    const bool wasArmed = dragArmed;
    dragArmed = false;
    if (wasArmed && movedPastThreshold (e) && onDragEnd)
        onDragEnd (id, e.getScreenPosition());
}

void DockPanel::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Unlike dragging, this also works on a floating panel, which then docks back.
    if (e.y <= kDockHeaderHeight && onToggleFloat)
        onToggleFloat (id);
}

//==============================================================================
void DockWorkspace::FocusTracker::mouseDown (const juce::MouseEvent& e)
{
    // The pressed component is usually something deep inside the content, so this climbs the
    // parents to the nearest panel and stops there.
    for (auto* c = e.eventComponent; c != nullptr; c = c->getParentComponent())
    {
        if (auto* panel = dynamic_cast<DockPanel*> (c))
        {
            // Comparing the pointer as well as the id makes sure that the panel belongs to this
            // workspace and not to another one using the same id.
            if (workspace.findRecord (panel->id) != nullptr && workspace.findPanel (panel->id) == panel)
                workspace.setFocusedPanel (panel->id);
            return;
        }
    }
}

//==============================================================================
DockWorkspace::DockWorkspace (SkinManager& s) : skins (s)
{
    // One container per zone, stored at the zone's enum value and kept for the workspace's
    // lifetime, even while the zone is empty.
    for (int z = 0; z < kNumDockZones; ++z)
    {
        auto& container = zones[(size_t) z];
        container = std::make_unique<ZoneContainer> ((DockZone) z, skins);
        container->onTabClicked = [this] (DockZone zone, const juce::String& id) { tabClicked (zone, id); };
        addAndMakeVisible (*container);
    }
    skins.addListener (this);
    // Nothing behind an opaque workspace needs painting.
    setOpaque (skins.getCurrentSkin().bgDeep.isOpaque());
}

// Undoes the links between objects while all of them still exist. Panels leave their windows and
// containers before the members are destroyed, and neither the skin manager nor a panel keeps a
// pointer to a listener that is gone.
DockWorkspace::~DockWorkspace()
{
    for (auto& record : records)
        record->panel->removeMouseListener (&focusTracker);
    skins.removeListener (this);
    for (auto& record : records)
        if (record->window != nullptr)
            takeOutOfWindow (*record);
    for (auto& container : zones)
        container->removeAllChildren();
}

// Returns null for an unknown id, which the callers treat as nothing to do. Ids have to be unique,
// because the first match wins and addPanel() doesn't check for duplicates.
DockWorkspace::PanelRecord* DockWorkspace::findRecord (const juce::String& id) const
{
    for (const auto& record : records)
        if (record->panel->id == id)
            return record.get();
    return nullptr;
}

DockPanel* DockWorkspace::findPanel (const juce::String& id) const
{
    auto* record = findRecord (id);
    return record != nullptr ? record->panel.get() : nullptr;
}

juce::DocumentWindow* DockWorkspace::floatingWindow (const juce::String& id) const
{
    auto* record = findRecord (id);
    return record != nullptr ? record->window.get() : nullptr;
}

// This is the rectangle the next window opens with. It is stored when a window is taken down, not
// while the user moves it, so for a panel that floats now the current bounds come from
// floatingWindow().
juce::Rectangle<int> DockWorkspace::floatBoundsOf (const juce::String& id) const
{
    auto* record = findRecord (id);
    return record != nullptr ? record->floatBounds : juce::Rectangle<int>();
}

DockPanel* DockWorkspace::addPanel (const juce::String& id, const juce::String& title, juce::Colour accent,
                                    DockZone zone, std::unique_ptr<juce::Component> content)
{
    // The record owns the panel and the returned pointer is only borrowed. The callbacks look the
    // record up again by id instead of capturing it.
    auto record = std::make_unique<PanelRecord>();
    record->zone = zone;
    record->panel = std::make_unique<DockPanel> (id, title, accent, skins, std::move (content));
    auto* panel = record->panel.get();
    // Presses anywhere inside the panel, docked or in its own window, reach
    // the tracker; a listener on the desktop would poll the mouse all along.
    panel->addMouseListener (&focusTracker, true);

    panel->onToggleFloat = [this] (const juce::String& panelId) {
        if (auto* r = findRecord (panelId))
        {
            // The record keeps its zone while the panel floats, so docking goes back to where it
            // came from. The point { -1, -1 } stands for no drop position, and the window then
            // opens at the stored bounds.
            if (r->floating)
                dockPanel (panelId, r->zone);
            else
                floatPanel (panelId, { -1, -1 });
        }
    };
    panel->onMoveToZone = [this] (const juce::String& panelId, DockZone z) { dockPanel (panelId, z); };
    panel->onDragMove = [this] (const juce::String& panelId, juce::Point<int> p) { dragMoved (panelId, p); };
    panel->onDragEnd = [this] (const juce::String& panelId, juce::Point<int> p) { dragEnded (panelId, p); };

    // The first panel added to a zone becomes its visible tab; later ones line up behind it.
    if (zoneActivePanel[(size_t) zone].isEmpty())
        zoneActivePanel[(size_t) zone] = id;
    records.push_back (std::move (record));
    layoutZones();
    return panel;
}

// Leaves the floating flags alone, so a caller that docks the panel has to clear them itself.
// Without a window it does nothing.
void DockWorkspace::takeOutOfWindow (PanelRecord& record)
{
    if (record.window == nullptr)
        return;
    // Read before the window is destroyed, so that the next float opens at the same place and
    // size.
    record.floatBounds = record.window->getBounds();
    if (floatingKeyListener != nullptr)
        record.window->removeKeyListener (floatingKeyListener);
    record.window->clearContentComponent(); // the window never owns the panel
    record.window.reset();
}

// Serves both for docking a floating panel and for moving a docked one, and makes the panel the
// visible tab of the target zone. An unknown id is ignored.
void DockWorkspace::dockPanel (const juce::String& id, DockZone zone)
{
    auto* record = findRecord (id);
    if (record == nullptr)
        return;
    if (record->floating)
    {
        // The window has to release the panel before layoutZones() puts it into a container. Both
        // flags are cleared before that too: the record's decides whether the panel is laid out,
        // the panel's own copy sets the menu text and allows header drags.
        takeOutOfWindow (*record);
        record->floating = false;
        record->panel->isFloating = false;
    }
    record->zone = zone;
    record->panel->floatButton.setButtonText ("Float");
    record->panel->floatButton.setTooltip ("Undock into a floating OS window");
    record->panel->repaint();
    zoneActivePanel[(size_t) zone] = id;
    layoutZones();
}

void DockWorkspace::floatPanel (const juce::String& id, juce::Point<int> screenPoint)
{
    auto* record = findRecord (id);
    if (record == nullptr || record->floating)
        return;

    auto& panel = *record->panel;
    record->floating = true;
    panel.isFloating = true;
    panel.floatButton.setButtonText ("Dock");
    panel.floatButton.setTooltip ("Dock panel back into the main workspace");
    panel.repaint();
    // The floating flag is already set, so this layout removes the panel from its container before
    // the window takes it.
    layoutZones();

    record->window = std::make_unique<FloatingPanelWindow> ("Velmora - " + panel.title, skins.getCurrentSkin().bgDeep);
    auto& window = *record->window;
    window.setUsingNativeTitleBar (true);
    window.setResizable (true, true);
    // Docking back is posted: the window must not go inside its own button callback.
    window.onClose = [safe = juce::Component::SafePointer<DockWorkspace> (this), id] {
        juce::MessageManager::callAsync ([safe, id] {
            if (safe != nullptr)
                if (auto* r = safe->findRecord (id))
                    if (r->floating)
                        safe->dockPanel (id, r->zone);
        });
    };
    // The false argument keeps the window from resizing to fit the panel, as its bounds are set
    // just below.
    window.setContentNonOwned (&panel, false);
    auto bounds = record->floatBounds;
    // A drop point moves the stored rectangle so that the mouse lies 80 px in and 16 px down from
    // its corner: a drop at (500, 300) opens the window at (420, 284), with its size unchanged.
    if (screenPoint.x >= 0 && screenPoint.y >= 0)
        bounds.setPosition (screenPoint.x - 80, screenPoint.y - 16);
    window.setBounds (bounds);
    if (floatingKeyListener != nullptr)
        window.addKeyListener (floatingKeyListener);
    // The panel may have been a background tab, which setPanels() made invisible.
    panel.setVisible (true);
    window.setVisible (true);
    window.toFront (true);
}

// Each panel returns to the zone in its record and becomes the visible tab there, so the last one
// docked into a zone stays in front.
void DockWorkspace::dockAllPanels()
{
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i]->floating)
            dockPanel (records[i]->panel->id, records[i]->zone);
}

void DockWorkspace::applyLayoutPreset (int preset)
{
    // Everything is docked first because floatPanel() ignores a panel that already floats and
    // would skip its preset position. A preset outside the range stops after this step, so -1 just
    // docks all windows.
    dockAllPanels();
    if (preset < 0 || preset >= kNumDockPresets)
        return;
    const auto& p = dockPreset (preset);
    fractions = p.fractions;
    for (const auto& [id, zone] : p.docks)
        dockPanel (id, zone);
    // Offsets count from the workspace's corner on screen, and floatPanel() then applies its own
    // shift. With the workspace at (100, 80), the offset (40, 50) gives the point (140, 130) and a
    // window at (60, 114).
    const auto origin = getScreenPosition();
    for (const auto& [id, offset] : p.floats)
        floatPanel (id, origin + offset);
}

// Brings a panel to the front without giving it the focus: a floating one by raising its window, a
// docked one by selecting its tab. The callback runs in both cases.
void DockWorkspace::showPanel (const juce::String& id)
{
    auto* record = findRecord (id);
    if (record == nullptr)
        return;
    if (record->floating && record->window != nullptr)
    {
        record->window->toFront (true);
    }
    else
    {
        zoneActivePanel[(size_t) record->zone] = id;
        layoutZones();
    }
    if (onZoneTabChanged)
        onZoneTabChanged (record->zone, id);
}

void DockWorkspace::setFocusedPanel (const juce::String& id)
{
    // Each press inside a panel arrives here through the focus tracker, so repeated presses in the
    // same panel cause neither a repaint nor a callback.
    if (id == focusedPanelId)
        return;
    focusedPanelId = id;
    for (auto& record : records)
    {
        auto& panel = *record->panel;
        // An id that no panel has takes the focus away from whichever panel held it.
        const bool nowFocused = panel.id == id;
        if (panel.focused != nowFocused)
        {
            panel.focused = nowFocused;
            panel.repaint();
        }
    }
    if (onPanelFocused)
        onPanelFocused (id);
}

// Keeps the panel's record and zone, so it can return to its place. The flag affects only docked
// panels: a floating one keeps its window and drops out of view when it is docked.
void DockWorkspace::setPanelHidden (const juce::String& id, bool hidden)
{
    if (auto* record = findRecord (id))
    {
        record->hidden = hidden;
        layoutZones();
    }
}

// Swaps the listener on the windows already open, and floatPanel() adds the stored one to later
// windows. The pointer isn't owned, so the listener has to outlive its use here or be cleared with
// null.
void DockWorkspace::setFloatingKeyListener (juce::KeyListener* listener)
{
    for (auto& record : records)
    {
        if (record->window == nullptr)
            continue;
        if (floatingKeyListener != nullptr)
            record->window->removeKeyListener (floatingKeyListener);
        if (listener != nullptr)
            record->window->addKeyListener (listener);
    }
    floatingKeyListener = listener;
}

void DockWorkspace::tabClicked (DockZone zone, const juce::String& id)
{
    zoneActivePanel[(size_t) zone] = id;
    layoutZones();
    if (onZoneTabChanged)
        onZoneTabChanged (zone, id);
    // The tab strip lies outside the panels, so the focus tracker doesn't see this press and the
    // focus has to be set here.
    setFocusedPanel (id);
}

// Brings the containers in line with the records and has to follow each change of zone, floating
// or hidden state. Tabs appear in the order in which panels were added, not docked.
void DockWorkspace::layoutZones()
{
    std::array<std::vector<DockPanel*>, kNumDockZones> lists;
    for (auto& record : records)
        if (! record->floating && ! record->hidden)
            lists[(size_t) record->zone].push_back (record->panel.get());
    for (int z = 0; z < kNumDockZones; ++z)
        zones[(size_t) z]->setPanels (lists[(size_t) z], zoneActivePanel[(size_t) z]);
    // Called directly because the workspace's own size hasn't changed, though the set of occupied
    // zones may have. The containers must be filled first, since it reads their panels.
    resized();
    repaint();
}

DockZone DockWorkspace::zoneForPoint (juce::Point<int> point) const
{
    // The qualified name is needed, as the member function hides the free one of the same name.
    return velmora::ui::zoneForPoint (point, getWidth(), getHeight());
}

void DockWorkspace::setPanelMinimumHeight (const juce::String& id, int contentHeight)
{
    if (auto* record = findRecord (id))
    {
        // Only the content's own height is stored; resized() adds what surrounds it. The panel
        // lists stay the same, so a full layoutZones() isn't needed.
        record->minimumContentHeight = contentHeight;
        resized();
    }
}

void DockWorkspace::resized()
{
    std::array<bool, kNumDockZones> occupied {};
    std::array<int, kNumDockZones> minimumHeights {};
    for (int z = 0; z < kNumDockZones; ++z)
    {
        const auto& container = *zones[(size_t) z];
        occupied[(size_t) z] = ! container.getPanels().empty();
        // Only the visible tab's need counts. A content height of 300 becomes 300 + 26 for the
        // header + 4 for the 2 px insets = 330, or 354 with a tab strip. An empty container may
        // still name a floating panel, but computeDockGeometry() uses these heights only when both
        // centre zones are occupied.
        if (auto* record = findRecord (container.getActiveId()); record != nullptr && record->minimumContentHeight > 0)
            minimumHeights[(size_t) z] = record->minimumContentHeight + kDockHeaderHeight + 4
                                         + (container.getPanels().size() > 1 ? kDockTabStripHeight : 0);
    }
    geometry = computeDockGeometry (getWidth(), getHeight(), occupied, fractions, minimumHeights);
    for (int z = 0; z < kNumDockZones; ++z)
        zones[(size_t) z]->setBounds (geometry.zones[(size_t) z]);
}

void DockWorkspace::skinChanged (const Skin& newSkin)
{
    // A new skin may bring a translucent background, and then what lies behind the workspace has
    // to be painted again.
    setOpaque (newSkin.bgDeep.isOpaque());
    for (auto& record : records)
    {
        if (record->window != nullptr)
        {
            record->window->setBackgroundColour (newSkin.bgDeep);
            // The main window's change reaches only what it holds: a floating
            // panel takes the skin's colours again like a docked one.
            record->window->sendLookAndFeelChange();
            record->window->repaint();
        }
        record->panel->repaint();
    }
    for (auto& container : zones)
        container->repaint();
    repaint();
}

void DockWorkspace::paint (juce::Graphics& g)
{
    const auto& skin = skins.getCurrentSkin();
    g.fillAll (skin.bgDeep);
    g.setColour (skin.borderSubtle.withMultipliedAlpha (0.6f));
    for (auto s : { DockSplitter::left, DockSplitter::right, DockSplitter::centre })
    {
        if (! geometry.has (s))
            continue;
        // Marks each splitter with a small bar at its middle, 2 x 32 px for the side splitters and
        // 32 x 2 px for the centre one.
        const auto centre = geometry.splitter (s).toFloat().getCentre();
        const bool vertical = s != DockSplitter::centre;
        const float w = vertical ? 2.0f : 32.0f;
        const float h = vertical ? 32.0f : 2.0f;
        g.fillRoundedRectangle (centre.x - w / 2.0f, centre.y - h / 2.0f, w, h, 1.0f);
    }
}

void DockWorkspace::paintOverChildren (juce::Graphics& g)
{
    if (! dragging)
        return;
    const auto& skin = skins.getCurrentSkin();
    if (dropOutside)
    {
        g.fillAll (skin.accentSecondary.withAlpha (0.22f));
        g.setColour (skin.accentSecondary);
        g.setFont (juce::Font (15.0f, juce::Font::bold));
        g.drawText ("Release outside window to UNDOCK into a floating OS window", getLocalBounds(),
                    juce::Justification::centred, true);
        return;
    }
    auto target = geometry.zone (dropZone);
    // An empty zone has an empty rectangle, so the highlight covers nearly the whole workspace
    // instead and the label still names the target.
    if (target.getWidth() <= 0 || target.getHeight() <= 0)
        target = getLocalBounds().reduced (24);
    const auto shape = target.toFloat().reduced (4.0f);
    g.setColour (skin.accentPrimary.withAlpha (0.22f));
    g.fillRoundedRectangle (shape, 8.0f);
    g.setColour (skin.accentPrimary);
    g.drawRoundedRectangle (shape, 8.0f, 2.0f);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText ("Dock to " + dockZoneName (dropZone), target, juce::Justification::centred, true);
}

void DockWorkspace::mouseMove (const juce::MouseEvent& e)
{
    // The splitters are gaps between the containers, so the workspace itself receives the mouse
    // there.
    const auto s = splitterAt (geometry, e.getPosition());
    setMouseCursor (s == DockSplitter::none     ? juce::MouseCursor::NormalCursor
                    : s == DockSplitter::centre ? juce::MouseCursor::UpDownResizeCursor
                                                : juce::MouseCursor::LeftRightResizeCursor);
}

void DockWorkspace::mouseDown (const juce::MouseEvent& e)
{
    // Remembered for the whole drag, so the pointer may leave the narrow splitter without losing
    // it.
    activeSplitter = splitterAt (geometry, e.getPosition());
}

void DockWorkspace::mouseDrag (const juce::MouseEvent& e)
{
    if (activeSplitter == DockSplitter::none)
        return;
    // Changes only the fraction of the grabbed splitter. resized() then applies the pixel limits,
    // so a zone may stop before the pointer does.
    fractions = dragSplitter (fractions, activeSplitter, e.getPosition(), getWidth(), getHeight());
    resized();
    repaint();
}

void DockWorkspace::mouseUp (const juce::MouseEvent&)
{
    activeSplitter = DockSplitter::none;
}

void DockWorkspace::dragMoved (const juce::String& id, juce::Point<int> screenPoint)
{
    dragging = true;
    dragPanelId = id;
    const auto local = getLocalPoint (nullptr, screenPoint);
    // Outside the workspace the last zone is kept but not shown, because the undock message is
    // painted instead.
    dropOutside = ! getLocalBounds().contains (local);
    if (! dropOutside)
        dropZone = zoneForPoint (local);
    repaint();
}

void DockWorkspace::dragEnded (const juce::String& id, juce::Point<int> screenPoint)
{
    dragging = false;
    const auto local = getLocalPoint (nullptr, screenPoint);
    // The target is worked out again from the release point with the same function as the
    // highlight, so the panel lands in the zone that was shown. Dropping it on its own zone just
    // brings its tab to the front.
    if (getLocalBounds().contains (local))
        dockPanel (id, zoneForPoint (local));
    else
        floatPanel (id, screenPoint);
    repaint();
}

//==============================================================================
std::vector<DockWorkspace::PanelInfo> DockWorkspace::panelInfos() const
{
    std::vector<PanelInfo> infos;
    // For a floating panel the zone is the one it will dock back into.
    for (const auto& record : records)
        infos.push_back ({ record->panel->id, record->panel->title, record->zone, record->floating, record->hidden });
    return infos;
}

juce::Rectangle<int> DockWorkspace::zoneBounds (DockZone zone) const
{
    return geometry.zone (zone);
}

juce::StringArray DockWorkspace::zonePanels (DockZone zone) const
{
    juce::StringArray ids;
    // Read from the container, so floating and hidden panels are left out and the ids come in tab
    // order.
    for (auto* p : zones[(size_t) zone]->getPanels())
        ids.add (p->id);
    return ids;
}

juce::String DockWorkspace::visiblePanel (DockZone zone) const
{
    // The emptiness check matters because a container without panels keeps the id it was last
    // asked to show. After a zone's only panel is floated, the result is an empty string and not
    // that panel's id.
    return zones[(size_t) zone]->getPanels().empty() ? juce::String() : zones[(size_t) zone]->getActiveId();
}

bool DockWorkspace::isZoneVisible (DockZone zone) const
{
    return zones[(size_t) zone]->isVisible();
}
} // namespace velmora::ui
