#pragma once

#include "document/Project.h"
#include "engine/Automation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The mixer's arithmetic, texts, menus and layout rules as plain functions,
// so that they are checked without a window.
namespace velmora::ui::mixer
{
inline constexpr int kStripWidth = 124;
inline constexpr int kStripPitch = 128;
inline constexpr int kRowHeight = 22;
inline constexpr int kRowPitch = 24;
inline constexpr float kFaderMinDb = -60.0f;
inline constexpr float kFaderMaxDb = 12.0f;
inline constexpr int kClipHoldTicks = 45;
inline constexpr int kDragDeadZone = 4;

// Puts -6 dB at half of the fader's travel.
double faderSkewFactor();

// The automation targets and values the strip's controls report when touched.
AutomationTarget volumeTarget();
AutomationTarget panTarget();
AutomationTarget muteTarget();
AutomationTarget sendTarget (int slot);
float volumeTouchValue (float db);
float panTouchValue (float pan);

// A linear peak in dB, never below -100.
float peakDb (float linear);

// The fader after a click on the clip monitor: lowered by the overshoot and
// half a dB, on the 0.1 dB grid, within the fader's range.
float clipReducedFader (float faderDb, float heldPeak);

// Whether moving the fader to `faderDb` deals with a clip caught at
// `faderAtClip` with the held peak.
bool faderClearsClip (float faderDb, float faderAtClip, float heldPeak);

// Whether a new meter reading starts the clip hold.
bool startsClipHold (float peakL, float peakR);

juce::String clipTooltip (bool clipped, float overDb);
juce::String faderText (float db);

// The output target text of a track strip.
juce::String outputButtonText (const Project& project, const Track& track);

// Group tracks (by index) a track may send its output to: every other group
// whose own output chain does not reach the track.
std::vector<int> routingCandidates (const Project& project, int track);

// The pan a press at x sets on a pan slider of the given width.
float panForPosition (float x, int width);

// "VELMORA_FX:" + track + ":" + slot, and its reading.
juce::String insertDragDescription (int track, int slot);
bool parseInsertDragDescription (const juce::String& text, int& track, int& slot);

// Where a dragged insert would land in a list of `rows` insert rows.
int insertDropIndex (int scrollY, int pointerY, int listTop, int rows);

// A track strip never gets shorter than every control needs with a fader of
// 60 px; a mixer too low for that scrolls its strips up and down.
inline constexpr int kMinimumStripHeight = 308;
// The mixer's own height that shows strips of the minimum height: margins,
// the top row and room for the sideways scroll bar.
inline constexpr int kMinimumMixerHeight = 4 + 22 + 4 + kMinimumStripHeight + 12 + 4;

// The content height of a strip's list, and the height a strip leaves for it:
// never less than its "+ Insert" and "+ Send" rows need.
int trackListContentHeight (int inserts, int sends);
int trackListAvailableHeight (int stripHeight);
int masterListContentHeight (int inserts);
int masterListAvailableHeight (int stripHeight);

// The common list height of the track strips: what the fullest list needs,
// but no more than the smallest strip leaves; 0 without strips.
int commonListHeight (const std::vector<int>& contentHeights, const std::vector<int>& availableHeights);

// The x of track strip i and the size of the scrolled content.
int stripX (int index);
juce::Point<int> contentSize (int viewportWidth, int remainingHeight, int strips);

// Menu items as (id, text, enabled, ticked); a zero id is a separator.
struct MenuItem
{
    int id = 0;
    juce::String text;
    bool enabled = true;
    bool ticked = false;
    bool header = false;
};
std::vector<MenuItem> insertMenuItems (bool holdsPlugin, bool bypassed);
std::vector<MenuItem> sidechainMenuItems (const Project& project, int track, int source);
std::vector<MenuItem> addSendMenuItems (const Project& project, const Track& track);
std::vector<MenuItem> routingMenuItems (const Project& project, int track);

// The global slots' short names, "" for a free slot; always 16 entries.
std::vector<juce::String> globalSlotNames (const Project& project);

juce::String hexDigit (int slot);

// An insert's row name, wet mix while dragging ("50%").
juce::String insertRowName (const InsertSlotConfig& config);
juce::String percentText (float value);
} // namespace velmora::ui::mixer
