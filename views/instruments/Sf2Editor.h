#pragma once

#include "document/Instrument.h"
#include "instruments/soundfont/SoundFontData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace velmora
{
class AudioEngine;
class SkinManager;

// "SOUNDFONT   //   IN 0A  NAME"; a negative index shows "..".
juce::String sf2EditorTitle (int instrument, const juce::String& name);

// "Bank 000 | Prog 005 | 3 zones | 812k PCM", or "No SF2 loaded".
juce::String sf2EditorInfo (const SoundFontData* data, int bankIndex, int presetIndex);

struct PresetRow
{
    int presetIndex = 0;
    int program = 0;
    juce::String text; // "005  Piano 2"
};

// The presets of one bank whose row text contains the filter (trimmed, any case).
std::vector<PresetRow> sf2PresetRows (const SoundFontData* data, int bankIndex, const juce::String& filter);

// Whether the song holds an override for this zone of this bank and preset.
bool sf2ZoneIsEdited (const std::vector<Sf2ZoneOverride>& overrides, int bankIndex, int presetIndex, int zoneIndex);

// The zone list's two lines: "Name *" / "Zone 3 [M]", and "C-2..G-8  v0-127  R:C-4".
juce::String sf2ZoneRowTitle (const SoundFontZone& zone, int row, bool edited);
juce::String sf2ZoneRowDetail (const SoundFontZone& zone);

// The waveform's header line for a zone of `count` samples.
juce::String sf2ZoneWaveHeader (const SoundFontZone& zone, int count);

// A zone's loop points relative to its sample start, as the Loop S and Loop E
// sliders show them: length at least 2, start in 0..length-1, end in 1..length.
struct Sf2RelativeLoop
{
    int length = 2, start = 0, end = 2;
};
Sf2RelativeLoop sf2RelativeLoop (const SoundFontZone& zone);

// The keymap canvas over keys 24..96: a zone map strip above a piano.
struct Sf2KeymapGeometry
{
    explicit Sf2KeymapGeometry (juce::Rectangle<float> bounds);

    juce::Rectangle<float> strip, piano;
    float whiteWidth = 0.0f;

    static bool isBlack (int note) noexcept;
    float keyX (float key) const noexcept; // the zone map's x of a key boundary
    juce::Rectangle<float> keyRect (int note) const noexcept;
    // The zone under a point: key and velocity range first, key range alone second; -1 for none.
    int zoneAt (const SoundFontPreset* preset, juce::Point<float> p) const;
    // The piano key under a point (black keys first), -1 for none; a key
    // played near its bottom is louder.
    int keyAt (juce::Point<float> p, float& velocity) const;
};

// Draws at most about 128 samples per column: min, max and RMS of each.
struct Sf2WaveColumn
{
    float min = 0.0f, max = 0.0f, rms = 0.0f;
};
Sf2WaveColumn sf2WaveColumn (const float* samples, int count, int column, int columns);

// Edits one SoundFont instrument without touching its file: bank and preset,
// global shaping, per-zone overrides, revert, reset, extract and audition.
class Sf2EditorComponent : public juce::Component, private juce::Timer
{
public:
    Sf2EditorComponent (AudioEngine& engine, SkinManager& skins, int instrumentIndex);
    ~Sf2EditorComponent() override;

    std::function<void()> onInstrumentChanged;
    std::function<void (int)> onSampleInstrumentCreated;

    void reloadFromEngine();
    void refreshPresetList();
    void updateHeader();
    void syncGlobalControls();
    void syncZoneControls();
    void applyZoneEdit (const juce::String& statusText);
    void revertSelectedZone();
    const SoundFontPreset* currentPreset() const;
    const SoundFontZone* selectedZone() const;

    void setInstrumentIndex (int index) noexcept { instrumentIndex = index; }
    int getInstrumentIndex() const noexcept { return instrumentIndex; }
    int getBankIndex() const noexcept { return bankIndex; }
    int getPresetIndex() const noexcept { return presetIndex; }
    int getZoneIndex() const noexcept { return zoneIndex; }
    void setZoneIndex (int index) noexcept { zoneIndex = index; }
    const std::vector<PresetRow>& getPresetRows() const noexcept { return presetRows; }
    const Sf2Modifiers& getModifiers() const noexcept { return modifiers; }

    // Children by the names users see ("Cutoff", "zone Gain", "Panic", ...), for tests and tools.
    template <typename T>
    T* control (const juce::String& id)
    {
        for (auto* c : allChildren())
            if (c->getComponentID() == id)
                return dynamic_cast<T*> (c);
        return nullptr;
    }
    juce::String statusText() const;
    juce::String titleText() const;
    juce::String infoText() const;
    juce::ListBox& presetListBox() noexcept { return presetList; }
    juce::ListBox& zoneListBox() noexcept { return zoneList; }
    juce::Component& keymapCanvas();
    juce::Component& waveformCanvas();

    // The 30 Hz tick, callable from tests; true when the keymap repainted.
    bool pollActiveKeys();

    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    class KeymapPianoCanvas;
    class ZoneWaveformCanvas;
    class PresetListModel;
    class ZoneListModel;

private:
    void timerCallback() override { pollActiveKeys(); }
    std::vector<juce::Component*> allChildren();
    void setStatus (const juce::String& text);
    void applyModifiers (const juce::String& statusText);
    void auditionMiddleC (int releaseMs);
    void auditionSelectedZone();
    void extractSelectedZone();
    void resetAll();
    void panic();
    int liveTrack() const;
    void rereadData();

    AudioEngine& engine;
    SkinManager& skins;
    std::unique_ptr<juce::LookAndFeel_V4> lookAndFeel;
    std::unique_ptr<juce::Drawable> logo, wordmark;
    int instrumentIndex = 0;
    std::shared_ptr<const SoundFontData> soundFont;
    Sf2Modifiers modifiers;
    std::vector<Sf2ZoneOverride> zoneOverrides;
    std::array<bool, 128> activeKeys {};
    int bankIndex = 0, presetIndex = 0, zoneIndex = 0;
    bool suppressCallbacks = false;
    std::vector<PresetRow> presetRows;

    juce::Label title, info;
    juce::TextButton panicButton { "Panic" }, resetAllButton { "Reset All" };
    juce::Label bankLabel { {}, "BANK" };
    juce::ComboBox bankBox;
    juce::TextEditor search;
    std::unique_ptr<PresetListModel> presetModel;
    juce::ListBox presetList;

    juce::Label globalLabel { {}, "GLOBAL INSTRUMENT SHAPING (NON-DESTRUCTIVE)" };
    juce::OwnedArray<juce::Label> globalLabels, zoneLabels;
    juce::Slider cutoff, reso, gain, pan;
    juce::ToggleButton overrideEnv { "Override Env" };
    juce::TextButton defaultButton { "Default" };
    juce::Slider attack, decay, sustain, release;
    juce::Slider coarse, fine, velSens;
    juce::ComboBox loopBox, voicesBox;

    juce::Label zonesLabel { {}, "PRESET ZONES" };
    std::unique_ptr<ZoneListModel> zoneModel;
    juce::ListBox zoneList;
    std::unique_ptr<ZoneWaveformCanvas> waveform;
    juce::TextButton auditionButton { "Audition Zone" };
    juce::ToggleButton muteToggle { "Mute" };
    juce::TextButton resetZoneButton { "Reset Zone" }, extractButton { "Extract -> Sample" };
    juce::ComboBox keyLo, keyHi, root, zoneLoop;
    juce::Slider velLo, velHi, loopStart, loopEnd, zoneGain, zonePan, zoneTune, zoneCutoff;

    std::unique_ptr<KeymapPianoCanvas> keymap;
    juce::Label status;
};

class Sf2EditorWindow : public juce::DocumentWindow
{
public:
    Sf2EditorWindow (AudioEngine& engine, SkinManager& skins, int instrumentIndex, std::function<void()> onInstrumentChanged,
                     std::function<void (int)> onSampleInstrumentCreated, std::function<void()> onWindowClosed);
    ~Sf2EditorWindow() override;

    void closeButtonPressed() override;
    void setInstrument (int instrumentIndex);
    void reloadFromEngine();
    Sf2EditorComponent* getEditor() const;

    std::function<void()> onWindowClosed;
};
} // namespace velmora
