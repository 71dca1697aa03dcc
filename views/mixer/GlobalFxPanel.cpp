/*
 * Shows the filled global effect slots as list rows and turns clicks, menu results and picker
 * choices into engine calls. refresh() copies the song's slot records into slots and builds rows,
 * which maps a list row to its slot number; painting, clicks and menus read these copies. Changes
 * made here go to the engine and are followed by refresh(). Changes made elsewhere show up as an
 * edit generation that differs from lastEditCount, checked on the timer and when the panel comes
 * back on screen. Picker and menu answer later, so their callbacks carry the slot number and a
 * SafePointer to the panel.
 */
#include "views/mixer/GlobalFxPanel.h"

#include "ui/SkinManager.h"
#include "ui/Theme.h"
#include "engine/AudioEngine.h"
#include "views/mixer/MixerModel.h"
#include "views/mixer/SearchableFxPicker.h"

namespace velmora::ui
{
namespace
{
// Return levels offered in the slot menu. An entry's index plus 10 is its menu id, so
// slotMenuItems() and returnLevelGain() both depend on this order, and the first entry must stay
// the one that means "Off".
constexpr float returnLevelsDb[] = { -60.0f, -12.0f, -6.0f, 0.0f, 3.0f, 6.0f };

bool isBuiltIn (const InsertSlotConfig& slot)
{
    return slot.pluginId.startsWith ("velmora.fx.");
}
} // namespace

GlobalFxPanel::GlobalFxPanel (AudioEngine& e, SkinManager& s)
    : addButton ("AddGlobalFx", s, StudioIconButton::add), engine (e), skins (s)
{
    title.setFont (juce::Font (11.0f, juce::Font::bold));
    addAndMakeVisible (title);

    list.setModel (this);
    list.setRowHeight (30);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setTooltip ("Double-click: open editor.  Right-click: bypass, return level, remove.");
    addAndMakeVisible (list);

    addButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addButton.setTooltip ("Add effect to the next free Global FX slot");
    addButton.onClick = [this] { addToNextFreeSlot(); };
    addAndMakeVisible (addButton);

    refresh();
    // The pace runs the 6 Hz timer while the panel is on screen; a panel
    // coming back shows the song as it is now, not a tick later.
    pace.onShown = [this] {
        if (engine.getEditGeneration() != lastEditCount)
            refresh();
    };
}

GlobalFxPanel::~GlobalFxPanel()
{
    // Stops the callbacks before the slot copies and pace are destroyed; the Timer base would stop
    // itself only after them.
    stopTimer();
}

void GlobalFxPanel::refresh()
{
    // The count is taken before the read: an edit that lands in between leaves the counts
    // different, so the next tick reads again. Taken afterwards, it could hide that edit.
    lastEditCount = engine.getEditGeneration();
    engine.readProject ([this] (const Project& p) { slots = p.globalFx; });
    // A song may hold fewer records than there are slots. The fixed size lets the rest of the
    // class index slots with any number from 0 to kNumGlobalFxSlots - 1.
    slots.resize ((size_t) kNumGlobalFxSlots);
    // Empty slots get no row. With slots 0 and 3 filled, rows is {0, 3}, so list row 1 stands for
    // slot 3.
    rows.clear();
    for (int i = 0; i < kNumGlobalFxSlots; ++i)
        if (slots[(size_t) i].pluginId.isNotEmpty())
            rows.push_back (i);
    list.updateContent();
    list.repaint();
    repaint();
}

void GlobalFxPanel::timerCallback()
{
    if (engine.getEditGeneration() != lastEditCount)
        refresh();
    pace.ticked (false);
}

void GlobalFxPanel::addToNextFreeSlot()
{
    // Works on the copy from the last refresh(). When no slot is free the loop runs out and
    // nothing opens.
    for (int i = 0; i < kNumGlobalFxSlots; ++i)
        if (slots[(size_t) i].pluginId.isEmpty())
        {
            showPicker (i);
            return;
        }
}

void GlobalFxPanel::showPicker (int slot)
{
    if (slot < 0 || slot >= kNumGlobalFxSlots)
        return;
    std::vector<juce::PluginDescription> effects;
    // Without a plugin host the picker still opens, with an empty list of plugin descriptions.
    if (auto* host = engine.getPluginHost())
        effects = host->getEffectDescriptions();
    // The picker sits in a call-out box of its own and can outlive the panel; the pointer turns
    // null when the panel is deleted, and a late choice is then dropped.
    juce::Component::SafePointer<GlobalFxPanel> safe (this);
    auto picker = std::make_unique<SearchableFxPicker> (
        effects,
        [safe, slot] (const juce::String& id) {
            if (safe != nullptr)
                safe->handlePick (slot, id);
        },
        [safe] {
            if (safe != nullptr && safe->onScanPlugins)
                safe->onScanPlugins();
        });
    // The call-out box takes ownership of the picker. With no parent component it goes on the
    // desktop, which is why it is given screen coordinates.
    juce::CallOutBox::launchAsynchronously (std::move (picker), addButton.getScreenBounds(), nullptr);
}

void GlobalFxPanel::handlePick (int slot, const juce::String& identifier)
{
    // An effect the save could not hold is refused before it is built.
    engine.requireRoomForGlobalFx (slot, identifier);
    juce::String error;
    // On failure the engine fills error, and the method ends without refreshing or opening an
    // editor.
    if (! engine.setGlobalFxSlot (slot, identifier, error))
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Global FX Load Error", error);
        return;
    }
    refresh();
    engine.openGlobalFxEditor (slot);
}

float GlobalFxPanel::levelDb (float level)
{
    // Gains up to 0.001 read as -60 dB, which also keeps zero out of the logarithm and matches the
    // "Off" entry of returnLevelsDb. A gain of 0.5 gives about -6.02.
    return level <= 0.001f ? -60.0f : juce::jmax (20.0f * std::log10 (level), -100.0f);
}

// Turns a return level menu id into a gain, or -1 for an id that is no level. Id 10 is "Off" and
// gives exactly 0 rather than the 0.001 of -60 dB; id 12 is -6 dB and gives about 0.501.
float GlobalFxPanel::returnLevelGain (int menuId)
{
    const int index = menuId - 10;
    if (index < 0 || index >= (int) std::size (returnLevelsDb))
        return -1.0f;
    return index == 0 ? 0.0f : std::pow (10.0f, returnLevelsDb[index] / 20.0f);
}

std::vector<GlobalFxPanel::MenuItem> GlobalFxPanel::slotMenuItems (const InsertSlotConfig& slot)
{
    std::vector<MenuItem> items;
    const bool used = slot.pluginId.isNotEmpty();
    items.push_back ({ 1, used ? "Replace effect..." : "Load effect..." });
    if (! used)
        return items;
    items.push_back ({ 2, "Open editor" });
    items.push_back ({ 3, "Bypass", slot.bypassed });
    const float current = levelDb (slot.level);
    for (int i = 0; i < (int) std::size (returnLevelsDb); ++i)
    {
        const float db = returnLevelsDb[i];
        // The tick allows half a decibel either way, since a stored gain seldom lands exactly on
        // an entry: 0.5 (-6.02 dB) ticks "-6 dB", while 0.6 (-4.4 dB) ticks nothing. The entries
        // lie at least 3 dB apart, so two can't be ticked at once.
        items.push_back ({ 10 + i, i == 0 ? juce::String ("Off") : juce::String ((int) db) + " dB",
                           std::abs (current - db) <= 0.5f, true });
    }
    // Id 0 marks where showSlotMenu() puts the submenu and a separator. It must come after the
    // level items, because the submenu is added as filled so far.
    items.push_back ({ 0, {} });
    items.push_back ({ 4, "Remove" });
    return items;
}

void GlobalFxPanel::showSlotMenu (int slot, juce::Point<int> screenPosition)
{
    if (slot < 0 || slot >= kNumGlobalFxSlots)
        return;
    const auto record = slots[(size_t) slot];
    juce::PopupMenu menu, levels;
    for (const auto& item : slotMenuItems (record))
    {
        if (item.inReturnLevel)
            levels.addItem (item.id, item.text, true, item.ticked);
        else if (item.id == 0)
        {
            menu.addSubMenu ("Return level", levels);
            menu.addSeparator();
        }
        else
            menu.addItem (item.id, item.text, true, item.ticked);
    }
    juce::Component::SafePointer<GlobalFxPanel> safe (this);
    // Remembered from the moment the menu opens, so that choosing "Bypass" flips the state the
    // user saw, even if the song changes while the menu is up.
    const bool bypassed = record.bypassed;
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 }),
                        [safe, slot, bypassed] (int result) {
                            if (safe != nullptr)
                                safe->handleSlotMenuResult (slot, result, bypassed);
                        });
}

void GlobalFxPanel::handleSlotMenuResult (int slot, int result, bool bypassedWhenOpened)
{
    if (slot < 0 || slot >= kNumGlobalFxSlots)
        return;
    switch (result)
    {
        // Neither of the first two choices changes the song at this point, so they return without
        // the refresh() below.
        case 1: showPicker (slot); return;
        case 2: engine.openGlobalFxEditor (slot); return;
        case 3: engine.setGlobalFxBypassed (slot, ! bypassedWhenOpened); break;
        case 4: engine.clearGlobalFxSlot (slot); break;
        default:
        {
            // A menu closed without a choice reports 0, which also lands here: returnLevelGain()
            // answers -1 and the song stays untouched.
            const float gain = returnLevelGain (result);
            if (gain < 0.0f)
                return;
            engine.setGlobalFxReturnLevel (slot, gain);
            break;
        }
    }
    refresh();
}

juce::String GlobalFxPanel::rowName (const InsertSlotConfig& slot)
{
    return slot.pluginId.isEmpty() ? juce::String ("(empty)") : stripVelmoraPrefix (slot.pluginName);
}

juce::String GlobalFxPanel::rowBadge (const InsertSlotConfig& slot)
{
    return slot.pluginId.isEmpty() ? juce::String() : (isBuiltIn (slot) ? "VLM" : "VST");
}

juce::String GlobalFxPanel::rowDetail (int slot, const InsertSlotConfig& config)
{
    // Slot 10 at gain 0.5 reads "Send  Axx  -  return -6.0 dB". A bypassed slot shows that state
    // in place of its level.
    auto text = "Send  " + mixer::hexDigit (slot) + "xx";
    if (config.pluginId.isEmpty())
        return text;
    if (config.bypassed)
        return text + "  -  bypassed";
    return text + "  -  return " + juce::String (levelDb (config.level), 1) + " dB";
}

void GlobalFxPanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // JUCE may ask for rows beyond the end of the list to fill its height, so the row is checked
    // before it is used as an index.
    if (row < 0 || row >= (int) rows.size())
        return;
    const auto& skin = skins.getCurrentSkin();
    const int slot = rows[(size_t) row];
    const auto& config = slots[(size_t) slot];
    const bool used = config.pluginId.isNotEmpty();
    const float w = (float) width, h = (float) height;

    // Worked out even where nothing is drawn with it, because the badge's text colour below is
    // chosen against the background this band produces.
    const auto band = selected ? skin.accentPrimary.withAlpha (0.24f)
                      : row % 2 == 1 ? skin.bgSurface.withAlpha (0.35f)
                                     : juce::Colours::transparentBlack;
    // The rows lie in the list's frame, filled with bgDeep.
    const auto behindRow = skin.bgDeep.overlaidWith (band);
    if (selected)
    {
        g.setColour (band);
        g.fillRoundedRectangle (2.0f, 1.0f, w - 4.0f, h - 2.0f, 4.0f);
        g.setColour (skin.accentPrimary.withAlpha (0.75f));
        g.drawRoundedRectangle (2.5f, 1.5f, w - 5.0f, h - 3.0f, 4.0f, 1.0f);
    }
    else if (row % 2 == 1)
    {
        g.setColour (band);
        g.fillRect (2.0f, 0.0f, w - 4.0f, h);
    }

    auto boxColour = config.bypassed ? skin.textSecondary : skin.accentSecondary;
    if (! used || (config.bypassed && ! selected))
        boxColour = boxColour.withAlpha (0.28f);
    g.setColour (boxColour);
    g.fillRoundedRectangle (6.0f, 5.0f, 24.0f, h - 10.0f, 3.0f);
    // Black suits the solid box; on the faded box of an unselected bypassed row the skin's text
    // colour is used.
    g.setColour (used && (selected || ! config.bypassed) ? juce::Colour (0xff000000) : skin.textPrimary);
    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 11.0f, juce::Font::bold));
    g.drawText (mixer::hexDigit (slot), juce::Rectangle<float> (6.0f, 5.0f, 24.0f, h - 10.0f), juce::Justification::centred);

    if (used)
    {
        const auto badge = isBuiltIn (config) ? skin.accentPrimary : skin.accentSecondary;
        const juce::Rectangle<float> badgeArea (w - 40.0f, 6.0f, 34.0f, h - 12.0f);
        g.setColour (badge.withAlpha (0.18f));
        g.fillRoundedRectangle (badgeArea, 3.0f);
        // Small letters paint paler than their colour: they ask for more.
        g.setColour (readableOn (behindRow.overlaidWith (badge.withAlpha (0.18f)), badge, kThinTextContrast));
        g.setFont (juce::Font (9.0f, juce::Font::bold));
        g.drawText (rowBadge (config), badgeArea, juce::Justification::centred);
        g.setColour (skin.textPrimary);
    }
    else
        g.setColour (skin.textSecondary.withAlpha (0.6f));

    // Text starts at 35, so this width ends it 9 pixels before the badge: at width 200 it runs to
    // 151 and the badge starts at 160.
    const int textWidth = juce::jmax (width - 84, 20);
    g.setFont (juce::Font (11.5f, juce::Font::bold));
    g.drawText (rowName (config), 35, 2, textWidth, 14, juce::Justification::centredLeft, true);
    g.setFont (9.5f);
    g.setColour (skin.textSecondary);
    g.drawText (rowDetail (slot, config), 35, 16, textWidth, 12, juce::Justification::centredLeft, true);
}

void GlobalFxPanel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (row < 0 || row >= (int) rows.size())
        return;
    list.selectRow (row);
    if (e.mods.isRightButtonDown())
        showSlotMenu (rows[(size_t) row], e.getScreenPosition());
}

void GlobalFxPanel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (row >= 0 && row < (int) rows.size())
        engine.openGlobalFxEditor (rows[(size_t) row]);
}

void GlobalFxPanel::paint (juce::Graphics& g)
{
    const auto& skin = skins.getCurrentSkin();
    if (skin.usesGradientBackground() && softGradientBackground().isValid())
        drawSoftGradientBackground (g, getLocalBounds().toFloat());
    else
        g.fillAll (skin.bgBase);
    // Set while painting so that a change of skin is picked up. An unchanged colour makes the
    // label do nothing, so this does not set off endless repaints.
    title.setColour (juce::Label::textColourId, skin.readable (skin.accentSecondary));
    g.setColour (skin.bgDeep);
    g.fillRoundedRectangle (listFrame.toFloat(), 5.0f);
    g.setColour (skin.borderSubtle);
    g.drawRoundedRectangle (listFrame.toFloat().reduced (0.5f), 5.0f, 1.0f);
}

void GlobalFxPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    // The clamps here keep sizes from going negative in a tiny panel. At 200 by 300 the header is
    // 26 high, the button 28 wide at x 167, and the list frame starts at y 36 and is 259 high.
    const int headerHeight = juce::jmin (juce::jmax (h - 10, 0), 26);
    const int buttonWidth = juce::jmin (juce::jmax (w - 10, 0), 28);
    addButton.setBounds (w - 5 - buttonWidth, 5, buttonWidth, headerHeight);
    title.setBounds (5, 5, juce::jmax (0, w - 5 - buttonWidth - 5), headerHeight);

    const int frameTop = juce::jmin (5 + headerHeight + 5, h);
    listFrame = { 5, frameTop, juce::jmax (w - 10, 0), juce::jmax (0, h - 5 - frameTop) };
    // The inset leaves the rounded frame drawn by paint() visible around the list.
    list.setBounds (listFrame.reduced (3));
}
} // namespace velmora::ui
