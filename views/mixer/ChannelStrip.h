/*
 * Declares the controls of one mixer strip, and the strip itself as a class nested in MixerView.
 * The strip owns its controls and rows, while it reaches the engine, the skin manager and the
 * mixer view through references that must outlive it. Rows refer back to their strip and carry a
 * fixed slot index. Menus are shown by one set of methods and their results arrive later through
 * another, so the strip may change or disappear in between.
 */
#pragma once

#include "document/Project.h"
#include "views/mixer/EqCurveDisplay.h"
#include "ui/LevelMeter.h"
#include "views/mixer/MixerView.h"

#include <array>

namespace velmora::ui
{
// The strip's horizontal pan control: a flat bar from the centre.
class FlatPanSlider : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit FlatPanSlider (SkinManager& skins);
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void setValue (float v);

    // Empty until assigned; calling an empty std::function throws std::bad_function_call.
    std::function<void (float)> onChange;
    // A plain public field: writing it directly neither repaints the bar nor calls onChange. The
    // initial 0 is the centre position.
    float value = 0.0f;
    juce::Colour colour = juce::Colours::cyan;

private:
    SkinManager& skins;
};

// Lights when the channel went above 0 dBFS; a click asks for a fix.
class ClipMonitorLed : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit ClipMonitorLed (SkinManager& skins);
    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;
    // The parameters hide the fields of the same names, so the body has to reach the fields
    // through this->.
    void setState (bool clipped, float overDb);

    std::function<void()> onClick;
    bool clipped = false;
    float overDb = 0.0f;

private:
    SkinManager& skins;
};

// The scrolled content of a strip's list: rows, and a line between the
// inserts and the sends.
class ListComp : public juce::Component
{
public:
    // Inside the parentheses, skins is the parameter, which hides the member. The reference is
    // bound for good, so the skin manager must outlive this component.
    explicit ListComp (SkinManager& skins) : skins (skins) {}
    void paint (juce::Graphics&) override;
    // The initial -1 lies outside the component, whose own coordinates start at 0.
    int separatorY = -1;

private:
    SkinManager& skins;
};

// The small power and sidechain buttons of the rows.
class SlotIconButton : public juce::Button
{
public:
    SlotIconButton (const juce::String& name, int iconKind);
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    int iconKind = 0; // 0 power, 1 sidechain link
    juce::Colour iconColour = juce::Colours::white;
};

class MixerView::ChannelStrip : public juce::Component, public juce::DragAndDropTarget
{
public:
    // Declared ahead so that the strip can hold vectors of pointers to rows before the row
    // classes, which need the strip's type, are defined.
    class InsertRow;
    class SendRow;

    ChannelStrip (AudioEngine& engine, SkinManager& skins, int trackIndex, MixerView& owner);
    // Defined out of line because destroying the row vectors needs the complete InsertRow and
    // SendRow types, which this class body does not have yet.
    ~ChannelStrip() override;

    void updateFromTrack (const Project& project);
    // Follows the levels; true when the meter or the spectrum is repainted.
    bool updateMeters();
    void applyAutoClipReduction();
    void showOutputRoutingMenu();

    // Menu and picker results, as the asynchronous menus deliver them.
    void handleRoutingResult (int result, const std::vector<int>& candidates);
    void handleInsertMenuResult (int slot, int result, juce::Component* anchor);
    void handleSidechainResult (int slot, int result);
    void handleAddSendResult (int result);
    void handleSendRowMenuResult (int slot, int result);
    // An effect chosen in the picker: appended, or put into `replaceSlot`.
    void handleFxChosen (const juce::String& identifier, int replaceSlot);

    void showInsertMenu (int slot, juce::Component* row);
    void showSidechainMenu (int slot, juce::Component* button);
    void showAddSendMenu();
    void showSendRowMenu (int slot, juce::Component* row);
    // The default -1 matches no slot index and so stands for appending; 2, for example, names the
    // insert at index 2 for replacement.
    void showAddFxPicker (juce::Component* anchor, int replaceSlot = -1);

    // A row's slot is const, so a new insert order is shown by making or refilling rows, not by
    // renumbering them.
    void rebuildInsertRows (const std::vector<InsertSlotConfig>& inserts);
    void rebuildSendRows (const Project& project, const Track& track);

    // Control actions, as the controls call them.
    void faderMoved();
    void panChanged (float pan);
    void muteClicked();
    void soloClicked();

    int listContentHeight() const;
    void setListHeight (int height);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    // JUCE may not call itemDragExit after a drop, so drag state such as dragHover and dropIndex
    // has to be cleared on this path too.
    void itemDropped (const SourceDetails&) override;
    // The drop itself, for a description and the modifier state.
    void dropInsert (const juce::String& description, bool shiftHeld);

    AudioEngine& engine;
    // Declared before the child controls because members are initialised in declaration order, and
    // controls such as panSlider and clipMonitor take this reference in their constructors.
    SkinManager& skins;
    // Fixed for the strip's lifetime, so showing a track at another index takes another strip. A
    // negative value marks the master strip.
    const int trackIndex;
    MixerView& owner;

    bool selected = false;
    juce::Colour stripColour;
    juce::String name;
    int trackType = 0;

    juce::TextButton removeButton { "x" };
    juce::TextButton outputButton { "-> Master" };
    EqCurveDisplay eqCurve;
    juce::Viewport listViewport;
    // A direct member, so the viewport must show it without taking ownership; otherwise it would
    // be deleted twice.
    ListComp list;
    // Declared after list, so the rows are destroyed first, while the component that contains them
    // still exists.
    std::vector<std::unique_ptr<InsertRow>> insertRows;
    std::vector<std::unique_ptr<SendRow>> sendRows;
    juce::TextButton addInsertButton { "+ Insert" };
    juce::TextButton addSendButton { "+ Send" };
    bool dragHover = false;
    int dropIndex = -1;

    FlatPanSlider panSlider;
    ClipMonitorLed clipMonitor;
    juce::Slider fader;
    juce::Label faderLabel;
    juce::TextButton muteButton { "M" };
    juce::TextButton soloButton { "S" };
    LevelMeter meter;

    std::array<float, 5> meterValues {};
    int clipHoldTicks = 0;
    float heldPeak = 0.0f;
    float faderAtClip = 0.0f;
    int listHeight = 0;
    bool updating = false;
    std::array<juce::String, kNumGlobalFxSlots> slotNames;

    // JUCE calls this when the look-and-feel of this component or of a parent it inherits from
    // changes.
    void lookAndFeelChanged() override;

private:
    void layoutList();
    void applySkinColours();
    // For example, -1 gives true, while 0, the first valid track index, gives false.
    bool isMaster() const noexcept { return trackIndex < 0; }

    // Lets an asynchronous menu callback hold a juce::WeakReference, which turns null once the
    // strip is deleted, instead of a raw pointer that would dangle.
    JUCE_DECLARE_WEAK_REFERENCEABLE (ChannelStrip)
};

class MixerView::ChannelStrip::InsertRow : public juce::Component, public juce::SettableTooltipClient
{
public:
    // The row keeps no reference to config; it has its own name, wet and bypassed fields, so a
    // later change to the slot must be copied into them or shown by a new row.
    InsertRow (ChannelStrip& owner, SkinManager& skins, int slot, const InsertSlotConfig& config, juce::Colour colour);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    ChannelStrip& strip;
    SkinManager& skins;
    const int slot;
    juce::String name;
    juce::Colour colour;
    float wet = 1.0f;
    bool bypassed = false;
    SlotIconButton sidechainButton { "sidechain", 1 };
    SlotIconButton powerButton { "power", 0 };
    bool dragStarted = false;
    bool wetDragging = false;
    float startWet = 1.0f;
};

class MixerView::ChannelStrip::SendRow : public juce::Component, public juce::SettableTooltipClient
{
public:
    SendRow (ChannelStrip& owner, SkinManager& skins, int slot, juce::Colour colour);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    ChannelStrip& strip;
    SkinManager& skins;
    const int slot;
    juce::Colour colour;
    juce::String name;
    // Unlike InsertRow, the constructor takes no slot configuration, so a row starts out as empty
    // and its name, level and bypass state have to be filled in afterwards.
    bool slotEmpty = true;
    bool bypassed = false;
    SlotIconButton powerButton { "power", 0 };
    float level = 0.0f;
    float startLevel = 0.0f;
    bool dragging = false;
    bool pressed = false;
};
} // namespace velmora::ui
