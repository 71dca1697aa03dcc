/*
 * Shows and edits one SoundFont instrument: its bank and preset, the shaping of the whole
 * instrument, and overrides for single zones. Free functions turn the data into text, list rows,
 * loop offsets and waveform columns, and a geometry class maps between notes and pixels. The
 * engine holds the state: a control's handler sends a complete record to it, and zone edits then
 * reread the engine's data before repainting. Values flow back through the sync methods, which
 * raise the shared suppressCallbacks flag so that filling a control is not taken for an edit.
 * reloadFromEngine refreshes everything, and the window at the end owns the editor and forwards
 * calls to it.
 */
#include "views/instruments/Sf2Editor.h"

#include "ui/BrandArt.h"
#include "document/NoteText.h"
#include "engine/AudioEngine.h"
#include "views/instruments/Sf2EditorViews.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
// Wraps at 256 and marks a negative index: 10 gives "0A", 300 gives "2C" (300 & 255 is 44) and -1
// gives "..".
juce::String hexIndex (int index)
{
    return index < 0 ? juce::String ("..") : juce::String::toHexString (index & 0xff).paddedLeft ('0', 2).toUpperCase();
}

juce::String padded3 (int n) { return juce::String (n).paddedLeft ('0', 3); }

// Returns null when the text does not parse as XML, so callers must test the result; paint draws
// plain text in place of a null wordmark.
std::unique_ptr<juce::Drawable> drawableFromSvg (const char* text)
{
    if (auto xml = juce::parseXML (juce::String (text)))
        return juce::Drawable::createFromSVG (*xml);
    return nullptr;
}

juce::String whole (double value) { return juce::String ((int) value); }

// The order is a contract with resized, which places these labels by index: 0 to 3 in the first
// column, 4 to 7 in the second and 8 to 12 in the third.
const juce::StringArray globalLabelNames { "Cutoff", "Reso", "Gain", "Pan", "Attack", "Decay", "Sustain",
                                           "Release", "Coarse", "Fine", "Vel Sens", "Loop", "Voices" };
// Also placed by index in resized: 0 to 4 in the first parameter row, 5 to 7 in the second and 8
// to 11 in the third.
const juce::StringArray zoneLabelNames { "Key Lo", "Key Hi", "Root", "Vel Lo", "Vel Hi", "Loop",
                                         "Loop S", "Loop E", "Gain", "Pan", "Tune", "Cutoff" };
} // namespace

//==============================================================================
juce::String sf2EditorTitle (int instrument, const juce::String& name)
{
    return "SOUNDFONT   //   IN " + hexIndex (instrument) + "  " + name.toUpperCase();
}

// A null font, a bank out of range and a preset out of range give the same text, so callers may
// pass indexes they have not checked.
juce::String sf2EditorInfo (const SoundFontData* data, int bankIndex, int presetIndex)
{
    if (data == nullptr || bankIndex < 0 || bankIndex >= (int) data->banks.size())
        return "No SF2 loaded";
    const auto& bank = data->banks[(size_t) bankIndex];
    if (presetIndex < 0 || presetIndex >= (int) bank.presets.size())
        return "No SF2 loaded";
    const auto& preset = bank.presets[(size_t) presetIndex];
    const int n = (int) preset.zones.size();
    // pcmSize counts samples, the unit of the zones' start and end positions, so "k" here means
    // 1024 samples and not kilobytes: 2097152 samples read "2048k PCM".
    return "Bank " + padded3 (preset.bank) + " | Prog " + padded3 (preset.number) + " | " + juce::String (n) + " zone"
           + (n == 1 ? "" : "s") + " | " + juce::String ((juce::int64) (data->pcmSize() / 1024)) + "k PCM";
}

// Builds the visible rows for one bank. A row keeps the preset's index in the unfiltered bank,
// because its position in the list changes with the filter and can't be used to look the preset
// up.
std::vector<PresetRow> sf2PresetRows (const SoundFontData* data, int bankIndex, const juce::String& filter)
{
    std::vector<PresetRow> rows;
    if (data == nullptr || bankIndex < 0 || bankIndex >= (int) data->banks.size())
        return rows;
    const auto wanted = filter.trim().toLowerCase();
    const auto& presets = data->banks[(size_t) bankIndex].presets;
    for (int i = 0; i < (int) presets.size(); ++i)
    {
        const auto& preset = presets[(size_t) i];
        // The filter is matched against this whole text, so typing "005" finds program 5 just as
        // part of its name does.
        const auto text = padded3 (preset.number) + "  " + preset.name;
        if (wanted.isEmpty() || text.toLowerCase().contains (wanted))
            rows.push_back ({ i, preset.number, text });
    }
    return rows;
}

// A zone counts as edited when an override with the same bank, preset and zone index exists; the
// override's values are not compared with the zone's.
bool sf2ZoneIsEdited (const std::vector<Sf2ZoneOverride>& overrides, int bankIndex, int presetIndex, int zoneIndex)
{
    return std::any_of (overrides.begin(), overrides.end(), [&] (const Sf2ZoneOverride& o)
    {
        return o.bankIndex == bankIndex && o.presetIndex == presetIndex && o.zoneIndex == zoneIndex;
    });
}

// The row is zero-based, so an unnamed zone in row 0 reads "Zone 1". Both marks can appear
// together, as in "Zone 1 * [M]".
juce::String sf2ZoneRowTitle (const SoundFontZone& zone, int row, bool edited)
{
    auto text = zone.name.isNotEmpty() ? zone.name : "Zone " + juce::String (row + 1);
    if (edited)
        text << " *";
    if (zone.muted)
        text << " [M]";
    return text;
}

juce::String sf2ZoneRowDetail (const SoundFontZone& zone)
{
    return noteToText (zone.keyLo) + ".." + noteToText (zone.keyHi) + "  v" + juce::String (zone.velLo) + "-"
           + juce::String (zone.velHi) + "  R:" + noteToText (zone.rootKey);
}

// The count is in samples and should be the length of the zone. At 44100 Hz, 22050 samples read
// "0.500 s (22050 smp)".
juce::String sf2ZoneWaveHeader (const SoundFontZone& zone, int count)
{
    // The low two bits hold the mode: 1 loops continuously, 3 loops until release, and both 0 and
    // 2 read as one-shot.
    const int mode = zone.loopMode & 3;
    // The rate is printed as stored, but the division uses at least 8000, so a zone with a zero
    // rate does not divide by zero.
    return (zone.name.isNotEmpty() ? zone.name : juce::String ("Zone PCM")) + "  |  " + juce::String ((int) zone.sampleRate)
           + " Hz" + "  |  " + juce::String ((double) count / juce::jmax (zone.sampleRate, 8000.0), 3) + " s ("
           + juce::String (count) + " smp)" + "  |  " + (mode == 1 ? "Continuous" : mode == 3 ? "Loop+Rel" : "One-Shot");
}

// Converts the zone's loop points, which are positions in the font's whole sample pool, to offsets
// from the zone's own start. A zone from 1000 to 5000 looping from 2000 to 4500 gives length 4000,
// start 1000 and end 3500.
Sf2RelativeLoop sf2RelativeLoop (const SoundFontZone& zone)
{
    // Widened to signed 64 bits first, so the comparisons and subtractions below work on plain
    // signed numbers.
    const auto s = (juce::int64) zone.start, e = (juce::int64) zone.end;
    Sf2RelativeLoop loop;
    // An empty or reversed zone gets length 2, which leaves the loop start sliders a range of 0 to
    // 1 and the loop end 1 to 2.
    loop.length = (int) juce::jmax ((juce::int64) 2, s < e ? e - s : 2);
    const auto relStart = (juce::int64) zone.loopStart < s ? 0 : (juce::int64) zone.loopStart - s;
    // A loop end at or before the zone's start is taken as unset and becomes the end of the zone.
    const auto relEnd = s < (juce::int64) zone.loopEnd ? (juce::int64) zone.loopEnd - s : loop.length;
    // The start stays below the length and the end is at least 1, matching the ranges
    // syncZoneControls gives the two sliders.
    loop.start = (int) juce::jlimit ((juce::int64) 0, (juce::int64) loop.length - 1, relStart);
    loop.end = (int) juce::jlimit ((juce::int64) 1, (juce::int64) loop.length, relEnd);
    return loop;
}

// Splits the canvas, inside a 4 pixel margin, into the zone strip on top and the piano below. A
// canvas 112 high leaves 104: the strip takes 44, a gap takes 4 and the piano gets the remaining
// 56.
Sf2KeymapGeometry::Sf2KeymapGeometry (juce::Rectangle<float> b)
{
    const float W = juce::jmax (b.getWidth() - 8.0f, 0.0f), H = juce::jmax (b.getHeight() - 8.0f, 0.0f);
    strip = { b.getX() + 4.0f, b.getY() + 4.0f, W, juce::jmin (H, 44.0f) };
    const float top = juce::jmin (H, 48.0f);
    piano = { b.getX() + 4.0f, b.getY() + 4.0f + top, W, H - top };
    // Notes 24 to 96 span six octaves and one more C, which makes 6 * 7 + 1 = 43 white keys.
    whiteWidth = W / 43.0f;
}

bool Sf2KeymapGeometry::isBlack (int note) noexcept
{
    // The second modulo brings a negative remainder back into 0 to 11, since % keeps the sign of
    // the left operand in C++.
    const int pc = ((note % 12) + 12) % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

// The strip gives each of its 73 notes the same width, unlike the piano, so a note's place here
// does not line up exactly with its key below. Key 60 starts at 36/73 of the width.
float Sf2KeymapGeometry::keyX (float key) const noexcept { return strip.getX() + (key - 24.0f) / 73.0f * strip.getWidth(); }

// Finds the key's place by counting the white keys from note 24 up to it, so the result makes
// sense for notes from 24 upwards.
juce::Rectangle<float> Sf2KeymapGeometry::keyRect (int note) const noexcept
{
    int whitesBefore = 0;
    for (int k = 24; k < note; ++k)
        if (! isBlack (k))
            ++whitesBefore;
    // A black key is 0.62 white widths wide and shifted left by half of that, which centres it on
    // the border between its neighbours. Note 25 has one white key before it, so its centre is one
    // white width from the left.
    if (isBlack (note))
        return { piano.getX() + (float) whitesBefore * whiteWidth - 0.31f * whiteWidth, piano.getY(), 0.62f * whiteWidth,
                 0.6f * piano.getHeight() };
    return { piano.getX() + (float) whitesBefore * whiteWidth, piano.getY(), whiteWidth, piano.getHeight() };
}

// Finds the zone under a point in two passes: first one matching both key and velocity, then one
// matching the key alone, so a click in a velocity gap still selects something. With overlapping
// zones the lowest index wins. Returns -1 outside the strip or when no zone covers the key.
int Sf2KeymapGeometry::zoneAt (const SoundFontPreset* preset, juce::Point<float> p) const
{
    if (preset == nullptr || ! strip.contains (p))
        return -1;
    // The strip's right edge is outside contains, so the fraction stays below 1 and the key stays
    // within 24 to 96. The floor of 1 on the width guards the division.
    const int key = 24 + (int) ((p.x - strip.getX()) / juce::jmax (strip.getWidth(), 1.0f) * 73.0f);
    // Velocity runs upwards: the top of the strip is 127 and the bottom is near 0. Halfway down
    // gives (int) 63.5, which is 63.
    const int velocity = juce::jlimit (0, 127, (int) ((1.0f - (p.y - strip.getY()) / juce::jmax (strip.getHeight(), 1.0f)) * 127.0f));
    const auto& zones = preset->zones;
    for (int i = 0; i < (int) zones.size(); ++i)
    {
        const auto& z = zones[(size_t) i];
        if (key >= z.keyLo && key <= z.keyHi && velocity >= z.velLo && velocity <= z.velHi)
            return i;
    }
    for (int i = 0; i < (int) zones.size(); ++i)
        if (key >= zones[(size_t) i].keyLo && key <= zones[(size_t) i].keyHi)
            return i;
    return -1;
}

// Returns the key under a point or -1, and writes velocity just when a key is found, so the
// caller's value is otherwise left as it was.
int Sf2KeymapGeometry::keyAt (juce::Point<float> p, float& velocity) const
{
    if (! piano.contains (p))
        return -1;
    int found = -1;
    // Black keys are tested in the first pass because they lie over the upper part of the white
    // ones; testing whites first would make a click on a black key hit the white key beneath.
    for (int pass = 0; pass < 2 && found < 0; ++pass)
        for (int k = 24; k <= 96; ++k)
            if (isBlack (k) == (pass == 0) && keyRect (k).contains (p))
            {
                found = k;
                break;
            }
    // Playing lower on the key is louder: 0.35 at the top edge, 0.675 halfway down and close to 1
    // at the bottom.
    if (found >= 0)
        velocity = juce::jlimit (0.35f, 1.0f, 0.35f + 0.65f * (p.y - piano.getY()) / juce::jmax (piano.getHeight(), 1.0f));
    return found;
}

// Summarises the samples behind one pixel column as minimum, maximum and RMS. The column must not
// be negative; one at or past the column count reads no samples and gives an RMS of 0.
Sf2WaveColumn sf2WaveColumn (const float* samples, int count, int column, int columns)
{
    Sf2WaveColumn out;
    if (samples == nullptr || count <= 0 || columns <= 0)
        return out;
    // Column edges are computed from the full count each time, so neighbouring columns meet
    // without gaps: 1000 samples in 300 columns give column 0 samples 0 to 2 and column 1 samples
    // 3 to 5.
    const auto first = (juce::int64) ((double) column / columns * count);
    auto last = (juce::int64) ((double) (column + 1) / columns * count);
    // Guarantees one sample per column when there are more columns than samples, without running
    // past the end of the data.
    last = juce::jmin ((juce::int64) count, juce::jmax (last, first + 1));
    const auto covered = last - first;
    // Long columns are sampled at intervals to bound the cost of a repaint. A column over 1000
    // samples has stride 7 and reads 143 of them, while one under 256 samples is read in full.
    const auto stride = juce::jmax ((juce::int64) 1, covered / 128);
    double sum = 0.0;
    int read = 0;
    for (auto i = first; i < last; i += stride)
    {
        const float v = samples[i];
        out.min = juce::jmin (out.min, v);
        out.max = juce::jmax (out.max, v);
        sum += (double) v * v;
        ++read;
    }
    out.rms = read > 0 ? (float) std::sqrt (sum / read) : 0.0f;
    return out;
}

//==============================================================================
namespace
{
// Sets up one horizontal slider. The component ID identifies the control, and mid, if it lies
// strictly inside the range, is the value placed at the centre of the track.
void configureSlider (juce::Slider& s, const juce::String& id, double lo, double hi, double step, double mid,
                      const juce::String& suffix)
{
    s.setComponentID (id);
    s.setSliderStyle (juce::Slider::LinearHorizontal);
    s.setTextBoxStyle (juce::Slider::TextBoxRight, false, 58, 19);
    s.setRange (lo, hi, step);
    // The skew is computed from the current range, so setRange has to come first. A mid of NaN
    // fails both comparisons and leaves the slider linear.
    if (mid > lo && mid < hi)
        s.setSkewFactorFromMidPoint (mid);
    s.setTextValueSuffix (suffix);
}

// NaN compares false with everything, which makes it a marker that can't collide with a real
// midpoint such as 0.
constexpr double noMid = std::numeric_limits<double>::quiet_NaN();

void fillNotes (juce::ComboBox& box)
{
    // IDs are note + 1 because a ComboBox uses ID 0 for "nothing selected". Code that reads these
    // boxes subtracts 1 again.
    for (int n = 0; n < 128; ++n)
        box.addItem (noteToText (n), n + 1);
}
} // namespace

// Builds the controls, wires their handlers, adds them as children and then loads the state. The
// list models and canvases must exist before the lists are given models and before allChildren
// collects the canvases' pointers.
Sf2EditorComponent::Sf2EditorComponent (AudioEngine& e, SkinManager& s, int index)
    : engine (e), skins (s), lookAndFeel (std::make_unique<sf2ui::Sf2Laf>()), logo (drawableFromSvg (logoSvg)),
      wordmark (drawableFromSvg (wordmarkSvg)), instrumentIndex (index)
{
    juce::ignoreUnused (skins);
    setLookAndFeel (lookAndFeel.get());
    // The wordmark is drawn in white, so swapping that one colour tints it with the palette. A
    // null drawable is skipped.
    if (wordmark != nullptr)
        wordmark->replaceColour (juce::Colours::white, sf2ui::editorPalette()[6]);

    presetModel = std::make_unique<PresetListModel> (*this);
    zoneModel = std::make_unique<ZoneListModel> (*this);
    waveform = std::make_unique<ZoneWaveformCanvas> (*this);
    keymap = std::make_unique<KeymapPianoCanvas> (*this);

    title.setFont (13.0f);
    info.setFont (10.5f);
    info.setJustificationType (juce::Justification::centredRight);
    status.setFont (10.0f);
    status.setJustificationType (juce::Justification::centredRight);
    bankLabel.setFont (juce::Font (10.0f, juce::Font::bold));
    globalLabel.setFont (juce::Font (10.5f, juce::Font::bold));
    zonesLabel.setFont (juce::Font (10.0f, juce::Font::bold));
    for (const auto& name : globalLabelNames)
        globalLabels.add (new juce::Label ({}, name))->setFont (10.0f);
    for (const auto& name : zoneLabelNames)
        zoneLabels.add (new juce::Label ({}, name))->setFont (9.5f);

    panicButton.setComponentID ("Panic");
    panicButton.setTooltip ("Stop all sounding notes immediately");
    resetAllButton.setComponentID ("Reset All");
    resetAllButton.setTooltip ("Reset all global shaping and per-zone edits back to the original .sf2");
    bankBox.setComponentID ("Bank");
    search.setComponentID ("Search");
    search.setTextToShowWhenEmpty ("Search presets...", juce::Colour (0xff808080));
    presetList.setModel (presetModel.get());
    presetList.setRowHeight (22);
    // Keeps the list from taking keyboard focus, so the arrow keys are left to keyPressed, which
    // steps programs and banks with them.
    presetList.setWantsKeyboardFocus (false);
    zoneList.setModel (zoneModel.get());
    zoneList.setRowHeight (28);

    configureSlider (cutoff, "Cutoff", 40, 19900, 1, 1800, " Hz");
    configureSlider (reso, "Reso", 0, 100, 1, noMid, "%");
    configureSlider (gain, "Gain", -24, 12, 0.2, 0, " dB");
    configureSlider (pan, "Pan", -100, 100, 1, 0, "%");
    configureSlider (attack, "Attack", 1, 5000, 1, 150, " ms");
    configureSlider (decay, "Decay", 5, 10000, 1, 400, " ms");
    configureSlider (sustain, "Sustain", 0, 100, 1, noMid, "%");
    configureSlider (release, "Release", 10, 10000, 1, 450, " ms");
    configureSlider (coarse, "Coarse", -24, 24, 1, 0, " st");
    configureSlider (fine, "Fine", -100, 100, 1, 0, " ct");
    configureSlider (velSens, "Vel Sens", 0, 100, 1, noMid, "%");
    configureSlider (velLo, "Vel Lo", 0, 127, 1, noMid, {});
    configureSlider (velHi, "Vel Hi", 0, 127, 1, noMid, {});
    // These loop ranges are placeholders; syncZoneControls replaces them with ranges that fit the
    // selected zone's length.
    configureSlider (loopStart, "Loop S", 0, 100, 1, noMid, {});
    configureSlider (loopEnd, "Loop E", 1, 100, 1, noMid, {});
    // The "zone" prefix keeps these IDs distinct from the global Gain, Pan and Cutoff sliders
    // above.
    configureSlider (zoneGain, "zone Gain", -36, 12, 0.2, 0, " dB");
    configureSlider (zonePan, "zone Pan", -100, 100, 1, 0, "%");
    configureSlider (zoneTune, "zone Tune", -24, 24, 0.05, 0, " st");
    configureSlider (zoneCutoff, "zone Cutoff", 40, 19900, 1, 1800, " Hz");

    overrideEnv.setComponentID ("Override Env");
    overrideEnv.setTooltip ("Override the SoundFont's built-in DAHDSR envelope with the ADSR sliders below");
    defaultButton.setComponentID ("Default");
    defaultButton.setTooltip ("Disable envelope override and restore native SF2 DAHDSR");
    loopBox.setComponentID ("Loop");
    // IDs are the stored loopOverride value plus 1, so "Force Loop" with ID 3 is stored as 2.
    loopBox.addItem ("From SF2", 1);
    loopBox.addItem ("Force One-Shot", 2);
    loopBox.addItem ("Force Loop", 3);
    loopBox.addItem ("Loop Until Rel", 4);
    voicesBox.setComponentID ("Voices");
    // Here the ID is the voice count itself. A count added to this box also needs a step in
    // syncGlobalControls, or it would never be shown as selected.
    voicesBox.addItem ("1 (Mono)", 1);
    for (int v : { 4, 8, 16, 32, 48 })
        voicesBox.addItem (juce::String (v) + " Voices", v);

    auditionButton.setComponentID ("Audition Zone");
    auditionButton.setTooltip ("Audition selected zone at its root key (or raw PCM sample)");
    muteToggle.setComponentID ("Mute");
    muteToggle.setTooltip ("Mute this zone layer without affecting other zones");
    resetZoneButton.setComponentID ("Reset Zone");
    resetZoneButton.setTooltip ("Revert selected zone back to original .sf2 parameters");
    extractButton.setComponentID ("Extract -> Sample");
    extractButton.setTooltip ("Copy this SF2 zone into a new project-owned WAV Sample instrument");
    keyLo.setComponentID ("Key Lo");
    keyHi.setComponentID ("Key Hi");
    root.setComponentID ("Root");
    zoneLoop.setComponentID ("zone Loop");
    for (auto* box : { &keyLo, &keyHi, &root })
        fillNotes (*box);
    // IDs are the loop mode plus 1. Mode 2 has no entry, so ID 3 is skipped.
    zoneLoop.addItem ("One-Shot", 1);
    zoneLoop.addItem ("Continuous", 2);
    zoneLoop.addItem ("Loop+Rel", 4);

    // Global shaping: each control writes its field and sends the whole record.
    const auto onSlider = [this] (juce::Slider& slider, std::function<juce::String (double)> apply)
    {
        // The slider is captured by reference, which holds because it is a member of the same
        // editor that owns the handler; the apply function is copied, since the original is a
        // temporary.
        slider.onValueChange = [this, &slider, apply]
        {
            if (suppressCallbacks)
                return;
            // The inner call runs first: it stores the new value in modifiers and returns the
            // status text, and the outer call then sends the updated record.
            applyModifiers (apply (slider.getValue()));
        };
    };
    onSlider (cutoff, [this] (double v) { modifiers.filterCutoffHz = (float) v; return "Filter Cutoff: " + whole (v) + " Hz"; });
    // Percent sliders are stored as fractions, so 45% becomes 0.45. syncGlobalControls multiplies
    // by 100 to go back.
    onSlider (reso, [this] (double v) { modifiers.filterResonance = (float) (v * 0.01); return "Filter Resonance: " + whole (v) + "%"; });
    onSlider (gain, [this] (double v) { modifiers.gainDb = (float) v; return "SF2 Gain: " + juce::String (modifiers.gainDb, 1) + " dB"; });
    onSlider (pan, [this] (double v) { modifiers.panOffset = (float) (v * 0.01); return "SF2 Pan: " + whole (v) + "%"; });
    const auto envelope = [this] (juce::Slider& slider, float& field, double scale, const juce::String& name, const juce::String& unit)
    {
        // Envelope sliders differ from the others by also switching the override on. The field
        // reference stays valid across reloads because modifiers is assigned in place and not
        // replaced by a new object.
        slider.onValueChange = [this, &slider, &field, scale, name, unit]
        {
            if (suppressCallbacks)
                return;
            // Set before the record is sent, so the new envelope value and the flag that enables
            // it travel together. The toggle is updated without notification, as its state is
            // already stored here.
            modifiers.overrideEnv = true;
            overrideEnv.setToggleState (true, juce::dontSendNotification);
            // The scale turns the slider's unit into the stored one: 150 ms * 0.001 is 0.15 s, and
            // a sustain of 85% * 0.01 is 0.85.
            field = (float) (slider.getValue() * scale);
            applyModifiers (name + ": " + whole (slider.getValue()) + unit);
        };
    };
    envelope (attack, modifiers.envAttackSec, 0.001, "Attack", " ms");
    envelope (decay, modifiers.envDecaySec, 0.001, "Decay", " ms");
    envelope (sustain, modifiers.envSustain, 0.01, "Sustain", "%");
    envelope (release, modifiers.envReleaseSec, 0.001, "Release", " ms");
    onSlider (coarse, [this] (double v) { modifiers.coarseTune = juce::roundToInt (v); return "Coarse Tune: " + juce::String (modifiers.coarseTune) + " st"; });
    onSlider (fine, [this] (double v) { modifiers.fineTuneCents = (float) v; return "Fine Tune: " + whole (v) + " ct"; });
    onSlider (velSens, [this] (double v) { modifiers.velocitySens = (float) (v * 0.01); return "Velocity Sensitivity: " + whole (v) + "%"; });
    overrideEnv.onClick = [this]
    {
        if (suppressCallbacks)
            return;
        modifiers.overrideEnv = overrideEnv.getToggleState();
        applyModifiers (modifiers.overrideEnv ? "Custom ADSR override enabled" : "Using native SF2 envelope");
    };
    defaultButton.onClick = [this]
    {
        // Switches the override off and also puts the four sliders back to fixed starting values:
        // 5 ms, 250 ms, 85% and 180 ms.
        modifiers.overrideEnv = false;
        modifiers.envAttackSec = 0.005f;
        modifiers.envDecaySec = 0.25f;
        modifiers.envSustain = 0.85f;
        modifiers.envReleaseSec = 0.18f;
        // The record was changed directly and not through the sliders, so they must be filled from
        // it here to show the new values.
        syncGlobalControls();
        applyModifiers ("Restored native SF2 envelope");
    };
    loopBox.onChange = [this]
    {
        if (suppressCallbacks)
            return;
        // With nothing selected the ID is 0, which gives -1 and is clamped to 0, "From SF2".
        modifiers.loopOverride = juce::jlimit (0, 3, loopBox.getSelectedId() - 1);
        applyModifiers ("Loop mode: " + loopBox.getText());
    };
    voicesBox.onChange = [this]
    {
        if (suppressCallbacks)
            return;
        modifiers.maxPolyphony = juce::jlimit (1, 48, voicesBox.getSelectedId());
        applyModifiers ("Polyphony: " + voicesBox.getText());
    };

    // Zones: the pairs are kept in order before the one override is built.
    keyLo.onChange = [this]
    {
        if (suppressCallbacks)
            return;
        // The other end of the range follows instead of the edit being refused: moving the low key
        // to note 60 while the high key is 48 sets both to 60. No notification is sent, so one
        // edit produces one override.
        if (keyHi.getSelectedId() < keyLo.getSelectedId())
            keyHi.setSelectedId (keyLo.getSelectedId(), juce::dontSendNotification);
        applyZoneEdit ("Updated zone key range");
    };
    keyHi.onChange = [this]
    {
        if (suppressCallbacks)
            return;
        if (keyHi.getSelectedId() < keyLo.getSelectedId())
            keyLo.setSelectedId (keyHi.getSelectedId(), juce::dontSendNotification);
        applyZoneEdit ("Updated zone key range");
    };
    root.onChange = [this]
    {
        if (! suppressCallbacks)
            applyZoneEdit ("Zone root note: " + root.getText());
    };
    zoneLoop.onChange = [this]
    {
        if (! suppressCallbacks)
            applyZoneEdit ("Zone loop mode: " + zoneLoop.getText());
    };
    velLo.onValueChange = [this]
    {
        if (suppressCallbacks)
            return;
        // The same rule as for keys: the limit being moved wins and pulls the other along, so low
        // never exceeds high.
        if (velLo.getValue() > velHi.getValue())
            velHi.setValue (velLo.getValue(), juce::dontSendNotification);
        applyZoneEdit ("Updated zone velocity split");
    };
    velHi.onValueChange = [this]
    {
        if (suppressCallbacks)
            return;
        if (velHi.getValue() < velLo.getValue())
            velLo.setValue (velHi.getValue(), juce::dontSendNotification);
        applyZoneEdit ("Updated zone velocity split");
    };
    loopStart.onValueChange = [this]
    {
        if (suppressCallbacks)
            return;
        // The loop needs at least one sample: a start of 500 with an end of 400 moves the end to
        // 501, held to the end slider's maximum.
        if (loopStart.getValue() >= loopEnd.getValue())
            loopEnd.setValue (juce::jmin (loopStart.getValue() + 1.0, loopEnd.getMaximum()), juce::dontSendNotification);
        applyZoneEdit ("Updated zone loop start");
    };
    loopEnd.onValueChange = [this]
    {
        if (suppressCallbacks)
            return;
        // The mirror case: an end of 300 with a start of 400 moves the start to 299, but not below
        // 0.
        if (loopEnd.getValue() <= loopStart.getValue())
            loopStart.setValue (juce::jmax (loopEnd.getValue() - 1.0, 0.0), juce::dontSendNotification);
        applyZoneEdit ("Updated zone loop end");
    };
    zoneGain.onValueChange = [this]
    {
        if (! suppressCallbacks)
            applyZoneEdit ("Zone Gain: " + juce::String (zoneGain.getValue(), 1) + " dB");
    };
    zonePan.onValueChange = [this]
    {
        if (! suppressCallbacks)
            applyZoneEdit ("Zone Pan: " + whole (zonePan.getValue()) + "%");
    };
    zoneTune.onValueChange = [this]
    {
        if (! suppressCallbacks)
            applyZoneEdit ("Zone Tune: " + juce::String (zoneTune.getValue(), 2) + " st");
    };
    zoneCutoff.onValueChange = [this]
    {
        if (! suppressCallbacks)
            applyZoneEdit ("Zone Cutoff: " + whole (zoneCutoff.getValue()) + " Hz");
    };
    muteToggle.onClick = [this]
    {
        if (! suppressCallbacks)
            applyZoneEdit (muteToggle.getToggleState() ? "Muted zone" : "Unmuted zone");
    };
    resetZoneButton.onClick = [this] { revertSelectedZone(); };
    extractButton.onClick = [this] { extractSelectedZone(); };
    auditionButton.onClick = [this] { auditionSelectedZone(); };
    resetAllButton.onClick = [this] { resetAll(); };
    panicButton.onClick = [this] { panic(); };

    bankBox.onChange = [this]
    {
        if (suppressCallbacks)
            return;
        const int bank = bankBox.getSelectedId() - 1;
        // Ignores an empty selection and a repeat of the current bank, which would otherwise throw
        // away the preset and zone selection.
        if (bank < 0 || bank == bankIndex)
            return;
        bankIndex = bank;
        // Preset and zone indexes belong to the old bank, so both start again at 0 before the list
        // and header are rebuilt from them.
        presetIndex = 0;
        zoneIndex = 0;
        engine.setInstrumentBank (instrumentIndex, bank);
        refreshPresetList();
        updateHeader();
        if (onInstrumentChanged)
            onInstrumentChanged();
    };
    // Typing changes which rows are listed and leaves the instrument's preset alone.
    search.onTextChange = [this] { refreshPresetList(); };

    for (auto* c : allChildren())
        addAndMakeVisible (c);

    setWantsKeyboardFocus (true);
    // Runs after the wiring and before the timer starts, so the editor is filled from the engine
    // before the first tick.
    reloadFromEngine();
    startTimerHz (30);
}

Sf2EditorComponent::~Sf2EditorComponent()
{
    // The look and feel belongs to this object, and JUCE requires that no component still uses one
    // when it is deleted.
    setLookAndFeel (nullptr);
    stopTimer();
    // Stops a zone preview that might still be sounding when the editor goes away.
    engine.stopAudition();
    // A ListBox keeps a bare pointer to its model, so both lists are detached before the models
    // are destroyed.
    presetList.setModel (nullptr);
    zoneList.setModel (nullptr);
}

// Collects the controls for the constructor to add and show. It takes raw pointers from waveform,
// keymap and the label arrays, so these must be filled before the call; ownership does not change.
std::vector<juce::Component*> Sf2EditorComponent::allChildren()
{
    std::vector<juce::Component*> out { &title, &info, &panicButton, &resetAllButton, &bankLabel, &bankBox, &search,
                                        &presetList, &globalLabel };
    for (auto* l : globalLabels)
        out.push_back (l);
    // The list's type is spelled out because the pointers have different classes and C++ would not
    // deduce a common base from them.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &cutoff, &reso, &gain, &pan, &overrideEnv, &defaultButton, &attack, &decay, &sustain, &release, &coarse,
             &fine, &velSens, &loopBox, &voicesBox, &zonesLabel, &zoneList, waveform.get(), &auditionButton, &muteToggle,
             &resetZoneButton, &extractButton, &keyLo, &keyHi, &root, &zoneLoop, &velLo, &velHi, &loopStart, &loopEnd,
             &zoneGain, &zonePan, &zoneTune, &zoneCutoff, keymap.get(), &status })
        out.push_back (c);
    for (auto* l : zoneLabels)
        out.push_back (l);
    return out;
}

juce::String Sf2EditorComponent::statusText() const { return status.getText(); }
juce::String Sf2EditorComponent::titleText() const { return title.getText(); }
juce::String Sf2EditorComponent::infoText() const { return info.getText(); }
juce::Component& Sf2EditorComponent::keymapCanvas() { return *keymap; }
juce::Component& Sf2EditorComponent::waveformCanvas() { return *waveform; }

// The engine can report a negative track, and track 0 then stands in, so live notes have a valid
// target.
int Sf2EditorComponent::liveTrack() const { return juce::jmax (engine.getSelectedTrack(), 0); }

void Sf2EditorComponent::setStatus (const juce::String& text) { status.setText (text, juce::dontSendNotification); }

// Fetches the font data and the overrides again after a change. Pointers obtained from
// currentPreset or selectedZone before this call point into the old data and must not be used
// afterwards. Modifiers and the selected indexes are not touched.
void Sf2EditorComponent::rereadData()
{
    soundFont = engine.getSoundFontData (instrumentIndex);
    zoneOverrides = engine.getSf2ZoneOverrides (instrumentIndex);
}

// Returns a pointer into the held font data, or null when there is no font or an index is out of
// range. It is good until soundFont is next replaced, so fetch it again and don't store it.
const SoundFontPreset* Sf2EditorComponent::currentPreset() const
{
    if (soundFont == nullptr || bankIndex < 0 || bankIndex >= (int) soundFont->banks.size())
        return nullptr;
    const auto& presets = soundFont->banks[(size_t) bankIndex].presets;
    return presetIndex >= 0 && presetIndex < (int) presets.size() ? &presets[(size_t) presetIndex] : nullptr;
}

// Null also covers a preset without zones, where zoneIndex is 0 but nothing lies behind it.
const SoundFontZone* Sf2EditorComponent::selectedZone() const
{
    const auto* preset = currentPreset();
    if (preset == nullptr || zoneIndex < 0 || zoneIndex >= (int) preset->zones.size())
        return nullptr;
    return &preset->zones[(size_t) zoneIndex];
}

// Full refresh from the engine, used at construction, after a reset, after a program or bank step
// and when the window changes instrument. The zone index is kept and later limited by
// updateHeader.
void Sf2EditorComponent::reloadFromEngine()
{
    // Set by hand because the quiet section covers several steps. syncGlobalControls has its own
    // setter below, but that one restores the value it found, so the flag stays true until it is
    // cleared here.
    suppressCallbacks = true;
    soundFont = engine.getSoundFontData (instrumentIndex);
    modifiers = engine.getSf2Modifiers (instrumentIndex);
    zoneOverrides = engine.getSf2ZoneOverrides (instrumentIndex);

    juce::String name = "SoundFont";
    // Name, bank and program are copied out inside the callback, so no reference to the song is
    // kept. If the instrument index is out of range, the default name is used and the old bank and
    // preset stay.
    engine.readProject ([&] (const Project& song)
    {
        if (instrumentIndex >= 0 && instrumentIndex < (int) song.instruments.size())
        {
            const auto& instrument = song.instruments[(size_t) instrumentIndex];
            name = instrument.name;
            bankIndex = instrument.bankIndex;
            presetIndex = instrument.programIndex;
        }
    });
    title.setText (sf2EditorTitle (instrumentIndex, name), juce::dontSendNotification);

    bankBox.clear (juce::dontSendNotification);
    if (soundFont != nullptr)
    {
        for (int i = 0; i < (int) soundFont->banks.size(); ++i)
            bankBox.addItem (soundFont->banks[(size_t) i].name, i + 1);
        // The stored bank may not exist in this font: bank 5 in a font with 2 banks becomes 1. The
        // preset index is not limited here, since currentPreset answers null for one out of range.
        bankIndex = soundFont->banks.empty() ? 0 : juce::jlimit (0, (int) soundFont->banks.size() - 1, bankIndex);
        bankBox.setSelectedId (bankIndex + 1, juce::dontSendNotification);
    }

    syncGlobalControls();
    suppressCallbacks = false;
    refreshPresetList();
    updateHeader();
    // Replaces whatever the status said, so a caller with its own message has to set it after this
    // method returns.
    setStatus ("Original .sf2 on disk is never modified (non-destructive)");
    repaint();
}

// Rebuilds the rows for the bank and filter, then selects the row of the current preset again.
void Sf2EditorComponent::refreshPresetList()
{
    presetRows = sf2PresetRows (soundFont.get(), bankIndex, search.getText());
    {
        // selectRow reports to the list's model, so the flag is raised for as long as the
        // selection is being restored. Leaving the block puts back its former value.
        const juce::ScopedValueSetter<bool> quiet (suppressCallbacks, true);
        presetList.updateContent();
        // Looks the row up by preset index, because with a filter the two differ: preset 12 may
        // well be row 0. If the filter hides the preset, no row is selected but presetIndex keeps
        // its value.
        const auto it = std::find_if (presetRows.begin(), presetRows.end(),
                                      [this] (const PresetRow& row) { return row.presetIndex == presetIndex; });
        if (it != presetRows.end())
            presetList.selectRow ((int) (it - presetRows.begin()), false, true);
        else
            presetList.deselectAllRows();
    }
    presetList.repaint();
}

// Refreshes everything that depends on the bank and preset: font data, info line, zone list, zone
// controls and both canvases.
void Sf2EditorComponent::updateHeader()
{
    rereadData();
    const auto* preset = currentPreset();
    const int n = preset != nullptr ? (int) preset->zones.size() : 0;
    // Limits the zone to those the preset has, so index 7 becomes 2 in a preset with three zones.
    // This comes before the list selection and syncZoneControls, which both rely on it.
    zoneIndex = n > 0 ? juce::jlimit (0, n - 1, zoneIndex) : 0;
    info.setText (sf2EditorInfo (soundFont.get(), bankIndex, presetIndex), juce::dontSendNotification);
    {
        const juce::ScopedValueSetter<bool> quiet (suppressCallbacks, true);
        zoneList.updateContent();
        if (n > 0)
            zoneList.selectRow (zoneIndex, false, true);
        else
            zoneList.deselectAllRows();
    }
    syncZoneControls();
    waveform->repaint();
    keymap->repaint();
}

// Fills the global controls from modifiers, undoing the scaling of the handlers: 0.15 s shows as
// 150 ms and 0.45 as 45%. A new field needs both directions.
void Sf2EditorComponent::syncGlobalControls()
{
    const juce::ScopedValueSetter<bool> quiet (suppressCallbacks, true);
    const auto n = juce::dontSendNotification;
    cutoff.setValue (modifiers.filterCutoffHz, n);
    reso.setValue (modifiers.filterResonance * 100.0, n);
    gain.setValue (modifiers.gainDb, n);
    pan.setValue (modifiers.panOffset * 100.0, n);
    overrideEnv.setToggleState (modifiers.overrideEnv, n);
    attack.setValue (modifiers.envAttackSec * 1000.0, n);
    decay.setValue (modifiers.envDecaySec * 1000.0, n);
    sustain.setValue (modifiers.envSustain * 100.0, n);
    release.setValue (modifiers.envReleaseSec * 1000.0, n);
    coarse.setValue (modifiers.coarseTune, n);
    fine.setValue (modifiers.fineTuneCents, n);
    velSens.setValue (modifiers.velocitySens * 100.0, n);
    loopBox.setSelectedId (juce::jlimit (0, 3, modifiers.loopOverride) + 1, n);
    const int p = modifiers.maxPolyphony;
    // Rounds up to the next count on offer, so 12 voices show as 16 and anything above 32 as 48.
    // The stored number stays as it is until the user picks an entry.
    voicesBox.setSelectedId (p <= 1 ? 1 : p <= 4 ? 4 : p <= 8 ? 8 : p <= 16 ? 16 : p <= 32 ? 32 : 48, n);
}

// Fills the zone controls from the selected zone. With no zone they are disabled and keep their
// last values.
void Sf2EditorComponent::syncZoneControls()
{
    const juce::ScopedValueSetter<bool> quiet (suppressCallbacks, true);
    const auto* zone = selectedZone();
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &auditionButton, &muteToggle, &resetZoneButton, &extractButton, &keyLo, &keyHi, &root, &zoneLoop, &velLo,
             &velHi, &loopStart, &loopEnd, &zoneGain, &zonePan, &zoneTune, &zoneCutoff })
        c->setEnabled (zone != nullptr);
    if (zone == nullptr)
        return;

    const auto n = juce::dontSendNotification;
    muteToggle.setToggleState (zone->muted, n);
    keyLo.setSelectedId (juce::jlimit (0, 127, zone->keyLo) + 1, n);
    keyHi.setSelectedId (juce::jlimit (0, 127, zone->keyHi) + 1, n);
    root.setSelectedId (juce::jlimit (0, 127, zone->rootKey) + 1, n);
    velLo.setValue (zone->velLo, n);
    velHi.setValue (zone->velHi, n);
    const int mode = zone->loopMode & 3;
    // The inverse of the mapping in applyZoneEdit: mode 1 selects ID 2, mode 3 selects ID 4, and 0
    // and 2 select One-Shot.
    zoneLoop.setSelectedId (mode == 1 ? 2 : mode == 3 ? 4 : 1, n);

    const auto loop = sf2RelativeLoop (*zone);
    // Ranges come before values, because a slider forces a value into its current range and the
    // last zone may have been shorter. A zone of 4000 samples gives 0 to 3999 for the start and 1
    // to 4000 for the end.
    loopStart.setRange (0, loop.length - 1, 1);
    loopEnd.setRange (1, loop.length, 1);
    loopStart.setValue (loop.start, n);
    loopEnd.setValue (loop.end, n);

    // Turns linear gain into decibels: 0.5 is about -6 dB. The floor of 0.001 keeps a gain of 0
    // away from the logarithm; it comes to -60 dB, which the slider's limit raises to -36.
    zoneGain.setValue (juce::jlimit (-36.0, 12.0, 20.0 * std::log10 (juce::jmax ((double) zone->gain, 0.001))), n);
    zonePan.setValue (juce::jlimit (-100.0, 100.0, zone->pan * 100.0), n);
    zoneTune.setValue (juce::jlimit (-24.0, 24.0, (double) zone->tune), n);
    zoneCutoff.setValue (juce::jlimit (40.0, 19900.0, (double) zone->cutoffHz), n);
}

// Sends the whole modifiers record. If the engine refuses it, the status keeps its old text and
// the owner is not told of a change.
void Sf2EditorComponent::applyModifiers (const juce::String& statusTextAfter)
{
    if (! engine.setSf2Modifiers (instrumentIndex, modifiers))
        return;
    setStatus (statusTextAfter);
    if (onInstrumentChanged)
        onInstrumentChanged();
}

// Builds one complete override from the current state of the zone controls, whichever of them
// moved, so they must all reflect the selected zone before this runs; syncZoneControls sees to
// that.
void Sf2EditorComponent::applyZoneEdit (const juce::String& statusTextAfter)
{
    const auto* zone = selectedZone();
    if (zone == nullptr)
        return;
    Sf2ZoneOverride o;
    o.bankIndex = bankIndex;
    o.presetIndex = presetIndex;
    o.zoneIndex = zoneIndex;
    o.keyLo = juce::jlimit (0, 127, keyLo.getSelectedId() - 1);
    // Repeats the ordering rule of the handlers, so the override never has a high key below its
    // low key, even if a box has no selection.
    o.keyHi = juce::jmax (o.keyLo, juce::jmin (127, keyHi.getSelectedId() - 1));
    o.velLo = juce::jlimit (0, 127, (int) velLo.getValue());
    o.velHi = juce::jmax (o.velLo, juce::jmin (127, (int) velHi.getValue()));
    o.rootKey = juce::jlimit (0, 127, root.getSelectedId() - 1);
    // IDs 2 and 4 become modes 1 and 3, and the rest, including no selection, become 0.
    o.sampleMode = zoneLoop.getSelectedId() == 2 ? 1 : zoneLoop.getSelectedId() == 4 ? 3 : 0;
    o.loopStartRel = juce::jmax (0, (int) loopStart.getValue());
    // Keeps the stored loop at least one sample long.
    o.loopEndRel = juce::jmax (o.loopStartRel + 1, (int) loopEnd.getValue());
    o.tuneSemitones = (float) zoneTune.getValue();
    o.pan = (float) (zonePan.getValue() * 0.01);
    o.gainDb = (float) zoneGain.getValue();
    o.filterCutoffHz = (float) zoneCutoff.getValue();
    // Filter Q and the envelope have no zone control, so they are copied from the zone; otherwise
    // the override would carry the struct's defaults in their place.
    o.filterQ = zone->q;
    o.attackSec = zone->attackSec;
    o.decaySec = zone->decaySec;
    o.sustainLvl = zone->sustainLevel;
    o.releaseSec = zone->releaseSec;
    o.muted = muteToggle.getToggleState();
    if (! engine.setSf2ZoneOverride (instrumentIndex, o))
        return;
    // The zone pointer must not be used past this point, as the data it points into may have been
    // replaced.
    rereadData();
    setStatus (statusTextAfter);
    zoneList.repaint();
    waveform->repaint();
    keymap->repaint();
    if (onInstrumentChanged)
        onInstrumentChanged();
}

// Removes the selected zone's edits through the engine, and does nothing further if the engine
// reports failure.
void Sf2EditorComponent::revertSelectedZone()
{
    if (! engine.revertSf2Zone (instrumentIndex, bankIndex, presetIndex, zoneIndex))
        return;
    // Order matters: syncZoneControls reads the zone from soundFont, so without the reread it
    // would show the edited values again.
    rereadData();
    syncZoneControls();
    zoneList.repaint();
    waveform->repaint();
    keymap->repaint();
    setStatus ("Reverted zone to original .sf2 values");
    if (onInstrumentChanged)
        onInstrumentChanged();
}

// Has the engine make a sample instrument from the zone and returns early on a negative index,
// showing the engine's message if there is one.
void Sf2EditorComponent::extractSelectedZone()
{
    juce::String error;
    const int k = engine.extractSf2ZoneToSampleInstrument (instrumentIndex, bankIndex, presetIndex, zoneIndex, &error);
    if (k < 0)
    {
        if (error.isNotEmpty())
            setStatus (error);
        return;
    }
    setStatus ("Extracted zone to new Sample Instrument IN " + hexIndex (k));
    // The general change is announced first, so an owner that refreshes its instrument list has
    // done so before it is handed the new index.
    if (onInstrumentChanged)
        onInstrumentChanged();
    if (onSampleInstrumentCreated)
        onSampleInstrumentCreated (k);
}

// Plays the zone's samples straight from the font at the zone's own rate, so gain, pan, tuning and
// filter settings are not heard.
void Sf2EditorComponent::auditionSelectedZone()
{
    const auto* zone = selectedZone();
    if (zone == nullptr || soundFont == nullptr)
        return;
    const auto size = soundFont->pcmSize();
    // Both ends are held to the size of the pool, so a zone that reaches past its end plays the
    // part that exists.
    const auto a = juce::jmin ((size_t) zone->start, size), b = juce::jmin ((size_t) zone->end, size);
    // Requires at least two samples: a zone from 100 to 101 is skipped. The test is written as an
    // addition because these are unsigned and b - a would wrap when b is smaller.
    if (a + 1 >= b)
        return;
    juce::AudioBuffer<float> buffer (1, (int) (b - a));
    buffer.copyFrom (0, 0, soundFont->pcmData() + a, (int) (b - a));
    engine.previewAudioBuffer (buffer, zone->sampleRate, 0, (int) (b - a));
    setStatus ("Auditioning zone PCM: " + zone->name);
}

void Sf2EditorComponent::resetAll()
{
    if (! engine.resetSf2Tweaks (instrumentIndex))
        return;
    // Reloading sets the standard status line, so the message about the reset has to follow it.
    reloadFromEngine();
    setStatus ("Reset all SF2 tweaks to original defaults");
    if (onInstrumentChanged)
        onInstrumentChanged();
}

void Sf2EditorComponent::panic()
{
    engine.stopAndRewind();
    engine.stopAudition();
    setStatus ("All notes off");
}

// Plays note 60 on the live track and schedules its release, returning at once without waiting.
void Sf2EditorComponent::auditionMiddleC (int releaseMs)
{
    const int track = liveTrack();
    engine.noteOn (track, 60, instrumentIndex, 0.85f);
    // The editor may be deleted before the delay ends. The safe pointer then reads null, and the
    // callback does not reach for the engine through a dead object.
    juce::Component::SafePointer<Sf2EditorComponent> self (this);
    // Track and instrument are fixed now, so the note-off matches the note-on even if the
    // selection changes in the meantime.
    const int instrument = instrumentIndex;
    juce::Timer::callAfterDelay (releaseMs, [self, track, instrument]
    {
        if (self != nullptr)
            self->engine.noteOff (track, 60, instrument);
    });
}

// Left and right step the program, up and down the bank, and space plays a test note. Returning
// false passes the key on.
bool Sf2EditorComponent::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool plain = ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
    // While the search box has focus the arrow keys belong to its text cursor, so they are not
    // used for stepping.
    if (! search.hasKeyboardFocus (true) && plain)
    {
        bool stepped = false;
        const int code = key.getKeyCode();
        if (code == juce::KeyPress::leftKey)
            stepped = engine.stepInstrumentProgram (instrumentIndex, -1);
        else if (code == juce::KeyPress::rightKey)
            stepped = engine.stepInstrumentProgram (instrumentIndex, 1);
        else if (code == juce::KeyPress::upKey)
            stepped = engine.stepInstrumentBank (instrumentIndex, -1);
        else if (code == juce::KeyPress::downKey)
            stepped = engine.stepInstrumentBank (instrumentIndex, 1);
        // A step the engine turns down is not consumed and falls through. After a successful one a
        // full reload is needed, as the engine and not this editor holds the new bank and program.
        if (stepped)
        {
            reloadFromEngine();
            if (onInstrumentChanged)
                onInstrumentChanged();
            return true;
        }
    }
    if (key.getKeyCode() == juce::KeyPress::spaceKey && plain)
    {
        auditionMiddleC (450);
        return true;
    }
    return false;
}

// Takes a snapshot of the sounding keys and repaints the keymap just when it differs from the last
// one, so frequent polling costs little while nothing changes. The result tells whether it
// changed.
bool Sf2EditorComponent::pollActiveKeys()
{
    std::array<bool, 128> keys {};
    engine.getSoundFontActiveKeys (keys, instrumentIndex);
    if (keys == activeKeys)
        return false;
    activeKeys = keys;
    keymap->repaint();
    return true;
}

void Sf2EditorComponent::paint (juce::Graphics& g)
{
    const auto& palette = sf2ui::editorPalette();
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff2a2e35), 0.0f, juce::Colour (0xff1a1d22), h));
    g.fillAll();
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x06));
    // Draws a faint one pixel line in every third row as surface texture over the gradient.
    for (int y = 0; y < getHeight(); y += 3)
        g.fillRect (0.0f, (float) y, w, 1.0f);

    const float headerH = juce::jmin (h, 60.0f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff30353c), 0.0f, juce::Colour (0xff1c2025), headerH));
    g.fillRect (0.0f, 0.0f, w, headerH);
    g.setColour (juce::Colour (0xff08090b));
    g.fillRect (0.0f, 59.0f, w, 1.0f);
    if (logo != nullptr)
        logo->drawWithin (g, { 16.0f, 10.0f, 40.0f, 40.0f }, juce::RectanglePlacement::centred, 1.0f);
    if (wordmark != nullptr)
        wordmark->drawWithin (g, { 65.0f, 11.0f, 130.0f, 18.0f },
                              juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);
    else
    {
        g.setColour (palette[6]);
        g.setFont (juce::Font (24.0f, juce::Font::bold));
        g.drawText ("VELMORA", 64, 9, 200, 28, juce::Justification::centredLeft, false);
    }

    // Text colours are set from the palette on each paint. JUCE reports a colour change just when
    // the value differs, so this does not keep triggering repaints.
    for (auto* label : { &title, &info, &status })
        label->setColour (juce::Label::textColourId, palette[7]);
    for (auto* l : globalLabels)
        l->setColour (juce::Label::textColourId, palette[7]);
    for (auto* l : zoneLabels)
        l->setColour (juce::Label::textColourId, palette[7]);
    for (auto* label : { &bankLabel, &globalLabel, &zonesLabel })
        label->setColour (juce::Label::textColourId, palette[3]);

    const int x = 0, y = 0, width = getWidth(), height = getHeight();
    // The panel frames are worked out here separately from the control bounds in resized, so a
    // change to 224, 144 or the 68 pixel top must be made in both. At 1060 by 656 the right panels
    // start at x 242 and are 808 wide, and the zone panel runs from y 218 to 510.
    const int leftW = juce::jmin (width - 20, 224);
    sf2ui::drawSectionPanel (g, { x + 10, y + 68, leftW, juce::jmax (height - 76, 0) });
    const int gx = x + 10 + leftW + juce::jmin (8, juce::jmax (width - 20 - leftW, 0));
    const int gw = juce::jmax (width - 10 - gx, 0);
    const int gh = juce::jmin (height - 76, 144);
    sf2ui::drawSectionPanel (g, { gx, y + 68, gw, juce::jmax (gh, 0) });
    const int zy = y + 68 + gh + 6, zb = height - 8 - 138;
    sf2ui::drawSectionPanel (g, { gx, zy, gw, juce::jmax (zb - zy, 0) });
}

// Lays the controls out by slicing strips off the remaining rectangle. The slices are taken in
// order and change what is left, so moving one line shifts whatever follows it.
void Sf2EditorComponent::resized()
{
    // Limits each slice to the space that remains, so a small window yields thin or empty controls
    // and not negative sizes.
    const auto take = [] (juce::Rectangle<int>& r, int n, bool fromLeft)
    {
        return fromLeft ? r.removeFromLeft (juce::jmin (n, r.getWidth())) : r.removeFromTop (juce::jmin (n, r.getHeight()));
    };
    const auto top = [&] (juce::Rectangle<int>& r, int n) { return take (r, n, false); };
    const auto left = [&] (juce::Rectangle<int>& r, int n) { return take (r, n, true); };
    const auto right = [] (juce::Rectangle<int>& r, int n) { return r.removeFromRight (juce::jmin (n, r.getWidth())); };
    const auto bottom = [] (juce::Rectangle<int>& r, int n) { return r.removeFromBottom (juce::jmin (n, r.getHeight())); };

    auto area = getLocalBounds();
    auto header = top (area, 60);
    title.setBounds (65, 32, juce::jmax (getWidth() - 480, 100), 20);
    auto row = header.reduced (12, 16);
    resetAllButton.setBounds (right (row, 84));
    // A slice whose result is dropped is a gap; the same pattern is used throughout this method.
    right (row, 6);
    panicButton.setBounds (right (row, 64));
    right (row, 12);
    info.setBounds (right (row, 330));

    auto body = area.reduced (10, 8);
    auto column = left (body, 224).reduced (6);
    bankLabel.setBounds (top (column, 14));
    top (column, 3);
    bankBox.setBounds (top (column, 24));
    top (column, 5);
    search.setBounds (top (column, 22));
    top (column, 5);
    presetList.setBounds (column);
    left (body, 8);

    auto rightCol = body;
    // Status and keymap are cut from the bottom first, which leaves the zone editor to absorb
    // changes in window height.
    status.setBounds (bottom (rightCol, 18));
    bottom (rightCol, 4);
    keymap->setBounds (bottom (rightCol, 112));
    bottom (rightCol, 6);

    auto global = top (rightCol, 144).reduced (8, 6);
    globalLabel.setBounds (top (global, 15));
    top (global, 4);
    // Two gaps of 10 come off before dividing: an inner width of 792 gives columns of 257, and the
    // third column takes the remaining 258.
    const int colW = (global.getWidth() - 20) / 3;
    auto c1 = left (global, colW);
    left (global, 10);
    auto c2 = left (global, colW);
    left (global, 10);
    auto c3 = global;
    const auto labelled = [&] (juce::Rectangle<int>& col, int h, int gap, int labelW, juce::Label* label, juce::Component& control)
    {
        auto r = top (col, h);
        top (col, gap);
        label->setBounds (left (r, labelW));
        control.setBounds (r);
    };
    juce::Component* col1[] = { &cutoff, &reso, &gain, &pan };
    for (int i = 0; i < 4; ++i)
        labelled (c1, 22, 3, 54, globalLabels[i], *col1[i]);
    {
        auto r = top (c2, 20);
        defaultButton.setBounds (right (r, 58));
        right (r, 4);
        overrideEnv.setBounds (r);
        top (c2, 2);
    }
    juce::Component* col2[] = { &attack, &decay, &sustain, &release };
    // The offset of 4 skips the labels of the first column; the next loop starts at 8 for the same
    // reason.
    for (int i = 0; i < 4; ++i)
        labelled (c2, 21, 3, 48, globalLabels[4 + i], *col2[i]);
    juce::Component* col3[] = { &coarse, &fine, &velSens, &loopBox, &voicesBox };
    for (int i = 0; i < 5; ++i)
        labelled (c3, 21, 3, 54, globalLabels[8 + i], *col3[i]);

    top (rightCol, 6);
    auto zones = rightCol.reduced (8, 6);
    auto listCol = left (zones, 224);
    zonesLabel.setBounds (top (listCol, 14));
    top (listCol, 4);
    zoneList.setBounds (listCol);
    left (zones, 8);
    auto editor = zones;
    const int editorW = editor.getWidth();
    {
        auto r = top (editor, 23);
        auditionButton.setBounds (left (r, 94));
        left (r, 4);
        muteToggle.setBounds (left (r, 60));
        left (r, 4);
        resetZoneButton.setBounds (left (r, 78));
        extractButton.setBounds (right (r, 122));
    }
    top (editor, 5);
    // 74 is three rows of 22 plus two gaps of 4. It is reserved before the waveform, which gets
    // what remains in the middle.
    auto params = bottom (editor, 74);
    bottom (editor, 5);
    waveform->setBounds (editor);

    // Takes its rectangle by reference and consumes label and control widths from it, so
    // successive calls place cells side by side.
    const auto cell = [&] (juce::Rectangle<int>& r, int labelW, juce::Label* label, juce::Component& control, int controlW)
    {
        label->setBounds (left (r, labelW));
        control.setBounds (left (r, controlW));
    };
    {
        auto r = top (params, 22);
        cell (r, 38, zoneLabels[0], keyLo, 62);
        left (r, 6);
        cell (r, 38, zoneLabels[1], keyHi, 62);
        left (r, 6);
        cell (r, 30, zoneLabels[2], root, 62);
        left (r, 8);
        const int rest = r.getWidth();
        // Splits what is left of the row between the two velocity cells, giving the first at least
        // 60 but no more than exists. With 248 pixels left, both get 121 around the gap of 6.
        auto lo = left (r, juce::jmin (rest, juce::jmax ((rest - 6) / 2, 60)));
        cell (lo, 36, zoneLabels[3], velLo, lo.getWidth());
        left (r, 6);
        cell (r, 36, zoneLabels[4], velHi, r.getWidth());
    }
    top (params, 4);
    {
        auto r = top (params, 22);
        cell (r, 32, zoneLabels[5], zoneLoop, 94);
        left (r, 8);
        const int rest = r.getWidth();
        auto s = left (r, juce::jmin (rest, juce::jmax ((rest - 8) / 2, 70)));
        cell (s, 40, zoneLabels[6], loopStart, s.getWidth());
        left (r, 8);
        cell (r, 40, zoneLabels[7], loopEnd, r.getWidth());
    }
    top (params, 4);
    {
        auto r = top (params, 22);
        // 18 is the three gaps of 6 between four cells. An editor 560 wide gives cells of 135, and
        // the last one takes the remaining 137.
        const int cellW = juce::jmax ((editorW - 18) / 4, 70);
        juce::Component* controls[] = { &zoneGain, &zonePan, &zoneTune, &zoneCutoff };
        const int labelWs[] = { 30, 26, 32, 38 };
        for (int i = 0; i < 4; ++i)
        {
            auto c = i < 3 ? left (r, cellW) : r;
            if (i < 3)
                left (r, 6);
            cell (c, labelWs[i], zoneLabels[8 + i], *controls[i], c.getWidth());
        }
    }
}

//==============================================================================
Sf2EditorWindow::Sf2EditorWindow (AudioEngine& engine, SkinManager& skins, int instrumentIndex,
                                  std::function<void()> onInstrumentChanged, std::function<void (int)> onSampleInstrumentCreated,
                                  std::function<void()> closed)
    : juce::DocumentWindow ("Velmora SF2 Editor", juce::Colour (0xff1a1d22),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton),
      onWindowClosed (std::move (closed))
{
    setUsingNativeTitleBar (true);
    auto* editor = new Sf2EditorComponent (engine, skins, instrumentIndex);
    editor->onInstrumentChanged = std::move (onInstrumentChanged);
    editor->onSampleInstrumentCreated = std::move (onSampleInstrumentCreated);
    // The size must be set before the editor is handed over, because the window then takes its own
    // size from its content.
    editor->setSize (1060, 656);
    // The window owns the editor from here on and deletes it; the raw pointer is not kept, and
    // getEditor finds it again through the content component.
    setContentOwned (editor, true);
    setResizable (true, true);
    setResizeLimits (840, 556, 1800, 1136);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
    toFront (true);
}

// Deletes the editor while the window is still intact, before the base classes are torn down.
Sf2EditorWindow::~Sf2EditorWindow() { clearContentComponent(); }

// Hides the window without deleting it and leaves its lifetime to the owner. The callback is the
// last step, so no member is used after it.
void Sf2EditorWindow::closeButtonPressed()
{
    setVisible (false);
    if (onWindowClosed)
        onWindowClosed();
}

// Gives null when there is no content component, so callers test the result.
Sf2EditorComponent* Sf2EditorWindow::getEditor() const { return dynamic_cast<Sf2EditorComponent*> (getContentComponent()); }

void Sf2EditorWindow::setInstrument (int instrumentIndex)
{
    if (auto* editor = getEditor())
    {
        editor->setInstrumentIndex (instrumentIndex);
        // The old zone index means nothing in another instrument. It is reset before the reload,
        // which selects the zone and fills its controls from that index.
        editor->setZoneIndex (0);
        editor->reloadFromEngine();
    }
}

void Sf2EditorWindow::reloadFromEngine()
{
    if (auto* editor = getEditor())
        editor->reloadFromEngine();
}
} // namespace velmora
