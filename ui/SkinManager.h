#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <map>
#include <vector>

namespace velmora
{
struct SkinMetrics
{
    float cornerRadius = 6.0f;
    float panelGap = 4.0f;
    float trackerRowHeight = 22.0f;
    float headerHeight = 30.0f;
};

// One named look: colours (ARGB, as JUCE holds them), layout metrics and the
// colours tracks take in turn. Views read these by member at paint time.
struct Skin
{
    juce::String name;
    juce::String id;
    bool dark = true;
    SkinMetrics metrics;

    juce::Colour bgDeep, bgBase, bgSurface, bgElevated, bgHover;
    juce::Colour borderSubtle, borderStrong;
    juce::Colour textPrimary, textSecondary, textMuted;
    juce::Colour accentPrimary, accentSecondary, accentSuccess, accentWarning, accentDanger;
    juce::Colour playhead, loopRegion, selection;
    juce::Colour trackerBg, trackerRowAlt, trackerRowBeat, trackerRowBar, trackerCursor, trackerPlayRow;
    juce::Colour trackerNote, trackerInst, trackerVol, trackerPan, trackerDelay, trackerFx;
    juce::Colour meterLow, meterMid, meterHigh;
    juce::Colour eqCurve, eqFill;

    std::vector<juce::Colour> trackPalette;

    // The colour of a track whose colour index is `colorIndex`: the palette
    // entry it wraps onto (negative indices wrap too), or accentPrimary when
    // the palette is empty.
    juce::Colour trackColour (int colorIndex) const;
    // A text colour that reads at 4.5:1 on every background a panel of this
    // skin paints: the wanted colour where it does, else that colour moved
    // toward `textPrimary` just far enough (muted hints and accent-coloured
    // titles fall short on several skins).
    juce::Colour readable (juce::Colour wanted) const;

    // The three built-in Velmora skins (and files that take such an id) draw
    // the soft gradient background instead of a flat fill.
    bool usesGradientBackground() const { return id.startsWith ("velmora"); }
    // What a panel's list shows behind its rows: its background, or where the
    // gradient is drawn the gradient's lightest tone.
    juce::Colour behindLists() const;
};

// The 35 colour keys of a skin file's "colors" object, in file order, with
// the member each one fills.
struct SkinColourKey
{
    const char* key;
    juce::Colour Skin::*member;
};

inline constexpr int kNumSkinColours = 35;
extern const std::array<SkinColourKey, kNumSkinColours> kSkinColourKeys;

// "#RRGGBB" (opaque) or "#RRGGBBAA": skin files put alpha last, unlike
// JUCE's ARGB. The "#" is optional, surrounding blanks are ignored; any other
// length gives `fallback`.
juce::Colour parseSkinColour (const juce::String& text, juce::Colour fallback);

// The skin-file form of a colour: "#RRGGBBAA", upper case.
juce::String formatSkinColour (juce::Colour colour);

// "Obsidian Studio" with its 32-colour track palette: what every member a
// skin file leaves out (or gets wrong) falls back to.
Skin makeFallbackSkin();

// A skin file's text; members that are missing or unreadable keep the
// fallback's values, and text that is not a JSON object gives the fallback.
Skin parseSkinJson (const juce::String& text);

// The built-in skins and the ones the user loaded, the current choice, and
// its memory in skin_prefs.json.
class SkinManager
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void skinChanged (const Skin& newSkin) = 0;
    };

    // Builds the six built-in skins, then restores the remembered choice from
    // `prefsFile` (an empty File keeps nothing). Notifies nobody.
    explicit SkinManager (const juce::File& prefsFile);

    // skin_prefs.json in the per-user settings folder.
    static juce::File prefsFile();

    const Skin& getCurrentSkin() const { return skins[(size_t) currentIndex]; }
    const std::vector<Skin>& getSkins() const { return skins; }
    int getCurrentIndex() const { return currentIndex; }

    // Makes skin `index` current, remembers it and tells every listener, even
    // when it already was current. Indices outside the list are ignored.
    void setCurrentSkin (int index);

    // Adds (or replaces, by id) a skin from a JSON file and makes it current.
    // False, changing nothing, when the file is missing or not a JSON object.
    bool loadSkinFile (const juce::File& file);

    // The file a loaded skin came from; empty for built-in skins.
    juce::String getCustomSkinPath (const juce::String& skinId) const;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    void savePrefs();
    void loadPrefs();

private:
    // Appends `skin`, or replaces the entry with its id; returns its index.
    int addOrReplace (const Skin& skin);
    void notifyListeners();

    std::vector<Skin> skins;
    int currentIndex = 0;
    juce::File preferencesFile;
    std::map<juce::String, juce::String> customPaths;
    juce::ListenerList<Listener> listeners;
};
} // namespace velmora
