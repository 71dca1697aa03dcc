/*
 * Edits one instrument's arpeggiator and gate settings in a window with a factory preset bar, a
 * piano-roll preview and a 16-column level editor. A control changes the panel's own copy of the
 * settings, and push() then sanitises it, stores it in the engine and copies it back into the
 * controls and both displays. In the other direction a timer polls the engine, moves the step
 * highlights and takes over settings changed elsewhere. The computer keyboard and a latched C-E-G
 * chord play the instrument through the engine. Their note-offs use the panel's current instrument
 * index, so notes must be released before that index changes or the panel goes away.
 */
#include "views/instruments/ArpGatePanel.h"

#include "ui/BrandArt.h"
#include "engine/AudioEngine.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmora
{
namespace
{
namespace colours = fx::ui::fxColours;

const juce::Colour sectionFill { 0xff0a0c0e };
const juce::Colour displayFill { 0xff0a0c0f };
const juce::Colour slotFill { 0xff161a20 };

// Gives null when the text does not parse as XML or makes no drawable, so callers test the pointer
// before drawing.
std::unique_ptr<juce::Drawable> drawableFromSvg (const char* text)
{
    if (auto xml = juce::parseXML (juce::String (text)))
        return juce::Drawable::createFromSVG (*xml);
    return nullptr;
}

// Builds one preset row. Gate steps that the list leaves out stay at full level, and the list must
// not be longer than the gate array, because it is copied without a bounds check.
arpgate::Settings makeSettings (int rate, bool arpOn, int mode, int octaves, bool legato, float length, bool gateOn,
                                int steps, std::initializer_list<float> levels)
{
    arpgate::Settings s;
    s.rate = rate;
    s.arpOn = arpOn;
    s.mode = mode;
    s.octaves = octaves;
    s.legato = legato;
    s.length = length;
    s.gateOn = gateOn;
    s.gateSteps = steps;
    s.gate.fill (1.0f);
    size_t i = 0;
    for (auto level : levels)
        s.gate[i++] = level;
    return s;
}

// An empty level list, which makes makeSettings leave the whole gate at 1.0.
std::initializer_list<float> none() { return {}; }

// The position in this list is the value stored in settings.mode, and the factory presets use the
// same numbers (4 is Random, 6 is Chord), so the order must not change.
const juce::StringArray modeNames { "Up", "Down", "Up-Down", "Down-Up", "Random", "As Played", "Chord" };
// Indexed by settings.rate in the same way: the presets' rate 2 is 1/16 and rate 5 is 1/32.
const juce::StringArray rateNames { "1/4", "1/8", "1/16", "1/8T", "1/16T", "1/32" };

// Entry i stands for a pattern of i + 1 steps, so the combo box's one-based id equals
// settings.gateSteps.
juce::StringArray patternLengthNames()
{
    juce::StringArray names;
    for (int i = 1; i <= 16; ++i)
        names.add (juce::String (i) + " steps");
    return names;
}

// The title takes the 16 pixels from 6 below the section's top, inside the 26 pixel strip that
// layoutArpGatePanel keeps free above the controls.
void drawArpGateSection (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title, bool lit)
{
    const auto r = area.toFloat();
    g.setColour (sectionFill);
    g.fillRoundedRectangle (r, 6.0f);
    const auto inner = r.reduced (2.0f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff101419), inner.getY(), juce::Colour (0xff0b0d10),
                                                       inner.getBottom()));
    g.fillRoundedRectangle (inner, 5.0f);
    g.setFont (juce::Font (11.5f, juce::Font::bold));
    g.setColour (lit ? colours::accent : colours::textDim);
    g.drawText (title, area.getX() + 14, area.getY() + 6, 260, 16, juce::Justification::centredLeft, false);
}

constexpr const char* footerText = "Play keys (Z-M, Q-I; [ ] = octave) or MIDI to preview.  Record arm: tap a note = "
                                   "plain note, hold = steps forward until release.  MIDI record writes what plays.";
} // namespace

//==============================================================================
const std::vector<ArpGatePreset>& arpGateFactoryPresets()
{
    // Built once, on the first call, and kept for the program's life, so references into it stay
    // valid. A preset is known elsewhere by its index here: matching, stepping and the menu ids
    // rely on this order.
    static const std::vector<ArpGatePreset> table = []
    {
        // Repeats a short pattern end to end: { 1, 0 } taken 8 times gives 16 levels.
        const auto rep = [] (std::initializer_list<float> unit, int times)
        {
            std::vector<float> out;
            for (int i = 0; i < times; ++i)
                out.insert (out.end(), unit.begin(), unit.end());
            return out;
        };
        // Works on its own copy of the settings and stops at the shorter of the two arrays, so
        // surplus levels are dropped and missing ones keep their old value.
        const auto withLevels = [] (arpgate::Settings s, const std::vector<float>& levels)
        {
            for (size_t i = 0; i < levels.size() && i < s.gate.size(); ++i)
                s.gate[i] = levels[i];
            return s;
        };
        // Presets with fewer than 16 gate steps still carry 1.0 in the steps beyond their length.
        // Those steps take part in matching, so an edit there also turns the bar's text to CUSTOM.
        return std::vector<ArpGatePreset> {
            { "Off", makeSettings (2, false, 0, 1, true, 1.0f, false, 16, none()) },
            { "Classic Up 1/16", makeSettings (2, true, 0, 1, false, 0.8f, false, 16, none()) },
            { "Down 1/16", makeSettings (2, true, 1, 1, false, 0.8f, false, 16, none()) },
            { "Up-Down 1/8", makeSettings (1, true, 2, 2, false, 0.9f, false, 16, none()) },
            { "Octave Climb", makeSettings (2, true, 0, 3, false, 0.7f, false, 16, none()) },
            { "Trance Pluck", makeSettings (2, true, 0, 2, false, 0.45f, false, 16, none()) },
            { "Random Sparkle", makeSettings (5, true, 4, 3, false, 0.6f, false, 16, none()) },
            { "Triplet Roll", makeSettings (3, true, 2, 2, false, 0.85f, false, 16, none()) },
            { "As Played Legato", makeSettings (1, true, 5, 1, true, 1.0f, false, 16, none()) },
            { "Trance Gate", makeSettings (2, false, 0, 1, true, 1.0f, true, 16,
                                           { 1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 1, 0 }) },
            { "Eighth Pulse", withLevels (makeSettings (2, false, 0, 1, true, 1.0f, true, 16, none()), rep ({ 1, 0 }, 8)) },
            { "Offbeat Chop",
              withLevels (makeSettings (2, false, 0, 1, true, 1.0f, true, 16, none()), rep ({ 0, 0, 1, 0 }, 4)) },
            { "Swell Gate", withLevels (makeSettings (2, false, 0, 1, true, 1.0f, true, 16, none()),
                                        rep ({ 0.25f, 0.5f, 0.75f, 1.0f }, 4)) },
            { "Stutter", makeSettings (5, false, 0, 1, true, 1.0f, true, 8, { 1, 0.6f, 0.3f, 0, 1, 0.6f, 0.3f, 0 }) },
            { "Syncopated 3-3-2", makeSettings (2, false, 0, 1, true, 1.0f, true, 8, { 1, 0, 0, 1, 0, 0, 1, 0 }) },
            { "Arp + Trance Gate", makeSettings (2, true, 0, 2, false, 0.9f, true, 16,
                                                 { 1, 1, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 0, 1, 0 }) },
            { "Gated Chord Stabs", makeSettings (1, true, 6, 1, false, 0.5f, true, 8, { 1, 0, 0, 1, 0, 1, 0, 0 }) },
            { "Bouncing Arp", makeSettings (2, true, 2, 2, false, 0.75f, true, 4, { 1, 0.55f, 0.8f, 0.55f }) },
        };
    }();
    return table;
}

// Used both to name the current preset and, in the timer, to notice settings changed outside the
// panel. Switches and counts must be equal; the float values may differ by the tolerance.
bool arpGateSettingsMatch (const arpgate::Settings& a, const arpgate::Settings& b) noexcept
{
    // Wide enough to absorb float rounding, yet far below the 0.05 spacing of the gate editor's
    // levels, so neighbouring levels still count as different.
    constexpr float tolerance = 0.004f;
    if (a.rate != b.rate || a.arpOn != b.arpOn || a.mode != b.mode || a.octaves != b.octaves || a.legato != b.legato
        || a.gateOn != b.gateOn || a.gateSteps != b.gateSteps)
        return false;
    if (std::abs (a.length - b.length) > tolerance)
        return false;
    // Compares the whole array, including steps beyond gateSteps that the pattern does not reach.
    for (size_t i = 0; i < a.gate.size(); ++i)
        if (std::abs (a.gate[i] - b.gate[i]) > tolerance)
            return false;
    return true;
}

// Returns the first matching index, so of two equal presets the earlier would win, or -1 when the
// settings match none.
int matchArpGatePreset (const arpgate::Settings& settings) noexcept
{
    const auto& table = arpGateFactoryPresets();
    for (size_t i = 0; i < table.size(); ++i)
        if (arpGateSettingsMatch (table[i].settings, settings))
            return (int) i;
    return -1;
}

// Uses only the sign of delta and wraps at both ends. With 18 presets, back from 0 gives 17 and
// forward from 17 gives 0. From -1 (custom) back gives the last preset and forward the first.
int stepArpGatePreset (int current, int delta) noexcept
{
    const int count = (int) arpGateFactoryPresets().size();
    if (delta < 0)
        return current <= 0 ? count - 1 : current - 1;
    return (current < 0 || current >= count - 1) ? 0 : current + 1;
}

// Ids are the index plus one, because a JUCE menu reports 0 when it is dismissed without a choice.
// menuItemChosen takes the one off again.
juce::PopupMenu arpGatePresetMenu (int current)
{
    juce::PopupMenu menu;
    const auto& table = arpGateFactoryPresets();
    for (int i = 0; i < (int) table.size(); ++i)
        menu.addItem (i + 1, table[(size_t) i].name, true, i == current);
    return menu;
}

// Any index outside the table, such as the -1 from matchArpGatePreset, reads as CUSTOM.
juce::String arpGatePresetBarText (int current)
{
    const auto& table = arpGateFactoryPresets();
    if (current < 0 || current >= (int) table.size())
        return "CUSTOM";
    return table[(size_t) current].name.toUpperCase();
}

// Maps two rows of the keyboard to a piano layout, in semitones above the C of the current octave.
// The lower row runs from Z (0) to the comma (12); the upper starts at Q, also 12, and ends at I
// (24). Other keys give -1.
int arpKeyToSemitone (int keyCode) noexcept
{
    // Folds lower-case letters to upper case so that the switch needs one case per letter.
    if (keyCode >= 'a' && keyCode <= 'z')
        keyCode -= 'a' - 'A';
    switch (keyCode)
    {
        case 'Z': return 0;
        case 'S': return 1;
        case 'X': return 2;
        case 'D': return 3;
        case 'C': return 4;
        case 'V': return 5;
        case 'G': return 6;
        case 'B': return 7;
        case 'H': return 8;
        case 'N': return 9;
        case 'J': return 10;
        case 'M': return 11;
        case ',': return 12;
        case 'Q': return 12;
        case '2': return 13;
        case 'W': return 14;
        case '3': return 15;
        case 'E': return 16;
        case 'R': return 17;
        case '5': return 18;
        case 'T': return 19;
        case '6': return 20;
        case 'Y': return 21;
        case '7': return 22;
        case 'U': return 23;
        case 'I': return 24;
        default: return -1;
    }
}

// Pulls a raw height to the 0.05 grid, with wider catches at the ends so that fully closed and
// fully open are easy to hit. For example 0.52 is 10.4 grid units, rounds to 10 and gives 0.5,
// while 0.95 already gives 1.0. Input outside 0 to 1 ends at the nearer limit.
float snapGateLevel (float raw) noexcept
{
    float level = 0.0f;
    if (raw < 0.06f)
        level = 0.0f;
    else if (raw > 0.94f)
        level = 1.0f;
    else
        level = std::round (raw / 0.05f) * 0.05f;
    return juce::jlimit (0.0f, 1.0f, level);
}

// The index is shown as at least two upper-case hex digits: 5 becomes 05 and 26 becomes 1A. A
// negative index shows two dots.
juce::String arpGateSubtitle (int instrument, const juce::String& name)
{
    const auto index = instrument < 0 ? juce::String ("..") : juce::String::toHexString (instrument).paddedLeft ('0', 2).toUpperCase();
    return "ARP + GATE   //   IN " + index + "  " + name.toUpperCase();
}

// Note 60 is named C4, since 60 / 12 - 1 is 4.
juce::String arpRowLabel (int note)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // The remainder of a negative number is negative in C++, so 12 is added and the remainder
    // taken again to keep the name index within 0 to 11.
    return juce::String (names[((note % 12) + 12) % 12]) + juce::String (note / 12 - 1);
}

namespace
{
// The chord fed to the preview. Its notes are the same as those setHold plays and as the display's
// caption names, so the three have to change together.
const ArpNote heldChord[] = { { 60, 100 }, { 64, 100 }, { 67, 100 } };
}

// Collects the pitches the settings produce, ascending and without repeats, as the rows of the
// preview grid. The result is never empty, which ArpDisplay::paint needs because it divides by the
// number of rows.
std::vector<int> arpPreviewRows (const arpgate::Settings& settings)
{
    std::vector<int> rows;
    // Looks 64 steps ahead although the display draws 16, so a pitch that first turns up later in
    // the pattern has its row as well.
    for (int step = 0; step < 64; ++step)
    {
        const auto out = AudioEngine::stepArpGate (heldChord, 3, settings, step);
        for (int i = 0; i < out.count; ++i)
            rows.push_back (out.notes[(size_t) i].note);
    }
    // With no note in all 64 steps, the held chord itself supplies the rows.
    if (rows.empty())
        rows = { 60, 64, 67 };
    // std::unique only drops neighbouring duplicates, so the sort has to come first. The ascending
    // order also lets paint place row 0, the lowest pitch, at the bottom.
    std::sort (rows.begin(), rows.end());
    rows.erase (std::unique (rows.begin(), rows.end()), rows.end());
    return rows;
}

// Works out all rectangles from the bounds alone by cutting strips off what is left, so it can be
// called from both resized() and paint(). At the panel's 780 x 670 the arp section starts at y 70
// and the gate section at y 350, both 756 wide and 270 high. In smaller bounds the later strips
// shrink towards nothing.
ArpGateLayout layoutArpGatePanel (juce::Rectangle<int> bounds)
{
    ArpGateLayout l;
    auto rest = bounds;
    l.header = rest.removeFromTop (juce::jmin (rest.getHeight(), 60));
    l.footer = rest.removeFromBottom (juce::jmin (rest.getHeight(), 26));

    // Goes negative when the bounds are narrower than 24 pixels; the width is therefore held at
    // zero or more on the next line.
    const int barWidth = juce::jmin (bounds.getWidth() - 24, 280);
    l.presetBar = { bounds.getRight() - 12 - barWidth, bounds.getY() + 14, juce::jmax (barWidth, 0),
                    juce::jmax (l.header.getHeight() - 28, 0) };

    rest.removeFromTop (juce::jmin (rest.getHeight(), 10));
    const int sectionX = bounds.getX() + 12, sectionWidth = juce::jmax (bounds.getWidth() - 24, 0);
    // Holds back 10 pixels of the height for the gap below this section.
    l.arpSection = { sectionX, rest.getY(), sectionWidth, juce::jlimit (0, 270, rest.getHeight() - 10) };
    rest.removeFromTop (l.arpSection.getHeight());
    rest.removeFromTop (juce::jmin (rest.getHeight(), 10));
    l.gateSection = { sectionX, rest.getY(), sectionWidth, juce::jmin (rest.getHeight(), 270) };

    // The area for controls inside a section, below the title strip. A 756 x 270 section leaves
    // 728 x 218.
    const auto content = [] (juce::Rectangle<int> section)
    {
        return juce::Rectangle<int> (section.getX() + 14, section.getY() + 26, juce::jmax (section.getWidth() - 28, 0),
                                     juce::jmax (section.getHeight() - 52, 0));
    };
    const auto take = [] (juce::Rectangle<int>& from, int upTo) { return from.removeFromTop (juce::jmin (from.getHeight(), upTo)); };
    const auto gap = [] (juce::Rectangle<int>& from, int pixels) { from.removeFromTop (juce::jmin (from.getHeight(), pixels)); };

    // The right-hand 262 pixels take the controls and, after a 10 pixel gap, the rest becomes the
    // preview: 728 - 262 - 10 = 456 pixels at full size.
    auto arp = content (l.arpSection);
    auto right = arp.removeFromRight (juce::jmin (arp.getWidth(), 262));
    arp.removeFromRight (juce::jmin (arp.getWidth(), 10));
    l.display = arp;
    l.arpToggle = take (right, 26);
    gap (right, 4);
    auto row = take (right, 40);
    l.mode = row.removeFromLeft (juce::jmin (row.getWidth(), 124));
    row.removeFromLeft (juce::jmin (row.getWidth(), 8));
    l.rate = row;
    gap (right, 6);
    // At full size only 142 of the 150 pixels asked for are left here, which still holds the 120
    // that the octave, note and hold strips need with their gaps.
    auto lower = take (right, 150);
    auto sub = lower.removeFromLeft (juce::jmin (lower.getWidth(), 110));
    l.knob = lower.removeFromRight (juce::jmin (lower.getWidth(), 120));
    l.octaves = take (sub, 40);
    gap (sub, 6);
    l.note = take (sub, 40);
    gap (sub, 8);
    l.hold = take (sub, 26);

    auto gateArea = content (l.gateSection);
    auto left = gateArea.removeFromLeft (juce::jmin (gateArea.getWidth(), 150));
    gateArea.removeFromLeft (juce::jmin (gateArea.getWidth(), 10));
    l.gateToggle = take (left, 26);
    gap (left, 4);
    l.patternLength = take (left, 40);
    l.gateEditor = gateArea;
    return l;
}

//==============================================================================
void ArpDisplay::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    g.setColour (displayFill);
    g.fillRoundedRectangle (b, 4.0f);

    // The rows are worked out afresh at each paint, so the grid follows the settings copied in by
    // refreshControls with no cache to invalidate.
    const auto rows = arpPreviewRows (settings);
    const float innerW = juce::jmax (b.getWidth() - 16.0f, 0.0f), innerH = juce::jmax (b.getHeight() - 16.0f, 0.0f);
    const float labelW = juce::jmin (innerW, 34.0f);
    const float left = b.getX() + 8.0f + labelW, gridW = innerW - labelW;
    // Rows share the height but stop growing at 26 pixels, and the block is then centred. Three
    // rows in 202 pixels are 26 high each and leave 62 free above and below.
    const float rowH = juce::jmin (innerH / (float) rows.size(), 26.0f);
    const float top = b.getY() + 8.0f + innerH * 0.5f - rowH * (float) rows.size() * 0.5f;
    const float stepW = gridW / 16.0f;
    // Turns a row index into its y position with the order reversed, so that higher pitches sit
    // further up.
    const auto rowTop = [&] (size_t row) { return top + rowH * (float) (rows.size() - 1 - row); };

    g.setFont (9.5f);
    for (size_t r = 0; r < rows.size(); ++r)
    {
        const int pc = rows[r] % 12;
        const bool black = pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
        const float y = rowTop (r);
        g.setColour (juce::Colour (black ? 0xff0e1115 : 0xff12161b));
        g.fillRect (left, y, gridW, rowH);
        g.setColour (colours::grid);
        g.fillRect (left, y, gridW, 1.0f);
        // Thinner rows could not hold the 9.5 point text, so they go without a name.
        if (rowH >= 11.0f)
        {
            g.setColour (colours::textDim);
            g.drawText (arpRowLabel (rows[r]), juce::Rectangle<float> (b.getX() + 8.0f, y, 32.0f, rowH),
                        juce::Justification::centredRight, false);
        }
    }

    const float rowsH = rowH * (float) rows.size();
    for (int i = 0; i <= 16; ++i)
    {
        // Each fourth line is brighter, which marks groups of four steps.
        g.setColour (juce::Colour (i % 4 == 0 ? 0x30ffffffu : 0x1affffffu));
        g.fillRect (left + stepW * (float) i, top, 1.0f, rowsH);
    }

    for (int step = 0; step < 16; ++step)
    {
        const float x = left + stepW * (float) step;
        if (step == currentStep)
        {
            g.setColour (colours::accent.withAlpha (0.12f));
            g.fillRect (x, top, stepW, rowsH);
        }
        const auto out = AudioEngine::stepArpGate (heldChord, 3, settings, step);
        // A step without notes gets a thin dash at mid-height, so a rest can be told from an
        // undrawn step.
        if (out.count == 0)
        {
            g.setColour (colours::textDim.withAlpha (0.45f));
            g.fillRect (x + 3.0f, top + rowsH * 0.5f, juce::jmax (stepW - 6.0f, 0.0f), 1.0f);
            continue;
        }
        for (int i = 0; i < out.count; ++i)
        {
            const auto& n = out.notes[(size_t) i];
            const auto it = std::find (rows.begin(), rows.end(), n.note);
            // Without a row the note has no vertical position, and the index below would run past
            // the rows.
            if (it == rows.end())
                continue;
            // Velocity as 0 to 1. It sets the opacity of the glow and the colour and opacity of
            // the bar, so louder notes look brighter.
            const float v = (float) juce::jlimit (0, 127, n.velocity) / 127.0f;
            // The bar's width is the note's length as a share of the step, with a 3 pixel minimum
            // to keep very short notes visible. In a step 25.4 pixels wide a length of 0.5 gives
            // about 11 pixels.
            const juce::Rectangle<float> bar (x + 1.5f, rowTop ((size_t) (it - rows.begin())) + 2.0f,
                                              juce::jmax ((stepW - 3.0f) * out.length, 3.0f), rowH - 4.0f);
            g.setColour (colours::accent.withAlpha (0.18f + 0.25f * v));
            g.fillRoundedRectangle (bar.expanded (1.5f), 3.0f);
            g.setColour (colours::accent.interpolatedWith (colours::accentLight, v).withAlpha (0.45f + 0.55f * v));
            g.fillRoundedRectangle (bar, 2.0f);
        }
    }

    g.setColour (colours::textDim);
    g.setFont (9.5f);
    g.drawText ("PREVIEW OVER C-E-G", getLocalBounds().removeFromBottom (14).reduced (10, 0),
                juce::Justification::centredRight, false);
}

//==============================================================================
float GateEditor::columnWidth() const noexcept { return (float) juce::jmax (getWidth() - 20, 0) / 16.0f; }

// Leaves 8 pixels free above and below and 14 more for the step numbers, so an editor 218 pixels
// high has 188 for the bars. levelAtY and paint both build on this height.
float GateEditor::barAreaHeight() const noexcept
{
    return (float) juce::jmax (juce::jmax (getHeight() - 16, 0) - 14, 0);
}

// Finds the column under x, after the 10 pixel left margin, or -1 outside all 16. With columns
// 34.25 wide, x = 100 is 90 / 34.25 = 2.6, so step 2.
int GateEditor::stepAtX (float x) const noexcept
{
    const float width = columnWidth();
    if (width <= 0.0f)
        return -1;
    // Rounds down instead of towards zero. At x = 5 the quotient is about -0.15, which must become
    // -1; a plain cast would make it step 0.
    const int step = (int) std::floor ((x - 10.0f) / width);
    return step >= 0 && step < 16 ? step : -1;
}

// The top of the bar area, y = 8, is level 1 and the baseline is 0. With 188 pixels of height, y =
// 102 gives 0.5. A drag above or below the area ends at 1 or 0 through snapGateLevel.
float GateEditor::levelAtY (float y) const noexcept
{
    const float height = barAreaHeight();
    if (height <= 0.0f)
        return 0.0f;
    return snapGateLevel (1.0f - (y - 8.0f) / height);
}

// Shared by click and drag: sets the step under the pointer and reports the edit. Steps beyond the
// pattern length can be drawn too.
void GateEditor::drawAt (juce::Point<float> position)
{
    const int step = stepAtX (position.x);
    if (step < 0)
        return;
    const float level = levelAtY (position.y);
    auto& stored = settings.gate[(size_t) step];
    // Levels are snapped, so most small movements give the same value again. Leaving here saves a
    // repaint and a store in the engine for each of them.
    if (std::abs (level - stored) < 0.001f)
        return;
    stored = level;
    repaint();
    if (onChange)
        onChange (settings);
}

void GateEditor::mouseDown (const juce::MouseEvent& e) { drawAt (e.position); }
void GateEditor::mouseDrag (const juce::MouseEvent& e) { drawAt (e.position); }

// The press that belongs to the double click has already gone through mouseDown and drawn a level.
// So the toggle starts from that level: a double click at the foot of a column opens the step
// fully, and higher up it closes it.
void GateEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int step = stepAtX (e.position.x);
    if (step < 0)
        return;
    auto& level = settings.gate[(size_t) step];
    level = level > 0.001f ? 0.0f : 1.0f;
    repaint();
    if (onChange)
        onChange (settings);
}

void GateEditor::paint (juce::Graphics& g)
{
    g.setColour (displayFill);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);

    // The margins of 10 and 8 pixels used here must agree with stepAtX and levelAtY, or clicks
    // would land beside the bars drawn.
    const float colW = columnWidth(), areaTop = 8.0f, areaH = barAreaHeight(), baseline = areaTop + areaH;
    // Runs for 0 and 8 and shades four columns each time, so steps 1 to 4 and 9 to 12 stand out
    // from the other two groups.
    for (int band = 0; band < 16; band += 8)
    {
        g.setColour (juce::Colour (0x10ffffff));
        g.fillRect (10.0f + colW * (float) band, areaTop, colW * 4.0f, areaH);
    }

    g.setFont (9.5f);
    for (int step = 0; step < 16; ++step)
    {
        // Steps past the pattern length keep their levels and are drawn faintly, so they come back
        // unchanged when the pattern is made longer.
        const bool active = step < settings.gateSteps;
        const float x = 10.0f + colW * (float) step;
        const juce::Rectangle<float> slot (x + 3.0f, areaTop, juce::jmax (colW - 6.0f, 0.0f), areaH);
        g.setColour (slotFill);
        g.fillRoundedRectangle (slot, 2.0f);

        const float level = settings.gate[(size_t) step];
        if (level > 0.001f)
        {
            // At least 2 pixels, so that a low level does not look like a closed step.
            const float h = juce::jmax (areaH * level, 2.0f);
            const juce::Rectangle<float> bar (slot.getX(), baseline - h, slot.getWidth(), h);
            if (active)
            {
                g.setColour (colours::accent.withAlpha (0.22f));
                g.fillRoundedRectangle (bar.expanded (2.0f), 3.0f);
            }
            const float alpha = active ? 1.0f : 0.28f;
            g.setGradientFill (juce::ColourGradient::vertical (colours::accentLight.withMultipliedAlpha (alpha), bar.getY(),
                                                               colours::accentDark.withMultipliedAlpha (alpha), bar.getBottom()));
            g.fillRoundedRectangle (bar, 2.0f);
        }
        else if (active)
        {
            // A closed step within the pattern shows a short dash on the baseline, which sets it
            // apart from an empty column past the end.
            g.setColour (colours::textDim.withAlpha (0.6f));
            g.fillRect (slot.getX() + 2.0f, baseline - 2.0f, juce::jmax (slot.getWidth() - 4.0f, 0.0f), 2.0f);
        }
        // currentStep is -1 while the gate is off, so no column is framed then.
        if (step == currentStep && active)
        {
            g.setColour (colours::accentLight.withAlpha (0.9f));
            g.drawRoundedRectangle (slot.expanded (1.0f), 3.0f, 1.3f);
        }
        g.setColour (colours::textDim.withAlpha (active ? 1.0f : 0.4f));
        g.drawText (juce::String (step + 1), juce::Rectangle<float> (x, baseline + 2.0f, colW, 12.0f),
                    juce::Justification::centred, false);
    }

    // Marks the pattern's end on the border between the last used column and the next. A full
    // 16-step pattern needs no mark.
    if (settings.gateSteps < 16)
    {
        g.setColour (colours::amber.withAlpha (0.7f));
        g.fillRect (10.0f + colW * (float) settings.gateSteps - 0.5f, areaTop, 1.0f, areaH);
    }
}

//==============================================================================
void ArpGatePresetBar::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff0b0d10));
    g.fillRoundedRectangle (b, 5.0f);
    g.setColour (juce::Colour (0xff2a3037));
    g.drawRoundedRectangle (b.reduced (0.5f), 5.0f, 1.0f);

    const float cy = b.getCentreY(), w = b.getWidth();
    // Both triangles lie within the outer strips that mouseDown treats as step buttons, and the
    // text is inset by 30 pixels to stay clear of them.
    juce::Path arrows;
    arrows.addTriangle (7.0f, cy, 14.0f, cy - 5.0f, 14.0f, cy + 5.0f);
    arrows.addTriangle (w - 7.0f, cy, w - 14.0f, cy - 5.0f, w - 14.0f, cy + 5.0f);
    g.setColour (colours::accent);
    g.fillPath (arrows);

    g.setColour (colours::text);
    g.setFont (juce::Font (13.5f, juce::Font::bold));
    g.drawText (arpGatePresetBarText (current()), getLocalBounds().reduced (30, 0), juce::Justification::centred, true);
}

// The two ends step through the presets and the middle opens the menu. In a bar 280 wide, x from 0
// to 27 goes back and from 253 goes forward.
void ArpGatePresetBar::mouseDown (const juce::MouseEvent& e)
{
    const auto select = [this] (int index)
    {
        if (onSelect)
            onSelect (index);
    };
    if (e.x <= 27)
        return select (stepArpGatePreset (current(), -1));
    if (e.x > getWidth() - 28)
        return select (stepArpGatePreset (current(), 1));

    // The menu answers later, when the bar may already be gone. The safe pointer turns null in
    // that case, where a captured this would dangle.
    juce::Component::SafePointer<ArpGatePresetBar> self (this);
    arpGatePresetMenu (current()).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                                 [self] (int id)
                                                 {
                                                     if (self != nullptr)
                                                         self->menuItemChosen (id);
                                                 });
}

// Id 0 means that the menu was dismissed. The range check keeps it, and ids beyond the table, from
// reaching onSelect, which indexes the table directly.
void ArpGatePresetBar::menuItemChosen (int itemId)
{
    if (itemId >= 1 && itemId <= (int) arpGateFactoryPresets().size() && onSelect)
        onSelect (itemId - 1);
}

//==============================================================================
class ArpGatePanel::Choice : public juce::Component
{
public:
    // A combo box with a caption above it. Item ids start at 1, since JUCE uses 0 for no
    // selection, and the callback gets the zero-based index.
    Choice (const juce::String& labelText, const juce::StringArray& items, std::function<void (int)> chosen)
        : onChoose (std::move (chosen)), label (labelText.toUpperCase())
    {
        box.addItemList (items, 1);
        box.onChange = [this]
        {
            // Reports a choice only when it comes from the user: suppress is set while
            // setSelectedId runs, so showing stored settings does not store them again.
            if (! suppress && onChoose && box.getSelectedId() > 0)
                onChoose (box.getSelectedId() - 1);
        };
        addAndMakeVisible (box);
    }

    // Takes the one-based item id, unlike the callback, which hands out an index. The setter puts
    // suppress back when the scope ends.
    void setSelectedId (int id)
    {
        const juce::ScopedValueSetter<bool> quiet (suppress, true);
        box.setSelectedId (id, juce::dontSendNotification);
    }

    void paint (juce::Graphics& g) override
    {
        g.setColour (colours::textDim);
        g.setFont (juce::Font (10.0f, juce::Font::bold));
        g.drawText (label, 0, 0, getWidth(), 14, juce::Justification::centredLeft, true);
    }

    void resized() override { box.setBounds (0, 15, getWidth(), juce::jmax (getHeight() - 15, 0)); }

    std::function<void (int)> onChoose;
    const juce::String label;
    juce::ComboBox box;
    bool suppress = false;
};

// A rotary slider with its value text and caption painted below it in the bottom 32 pixels, which
// resized() keeps clear of the slider.
class ArpGatePanel::Knob : public juce::Component
{
public:
    Knob (const juce::String& labelText, std::function<void (double)> changed, std::function<juce::String (double)> format)
        : onValue (std::move (changed)), label (labelText.toUpperCase()), formatter (std::move (format))
    {
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        // Angles run clockwise from the top, so this sweeps 270 degrees from lower left to lower
        // right and leaves the gap at the bottom.
        slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
        // The value never falls below 0.1, and the interval of 0 makes it continuous. A double
        // click brings it back to 1.0.
        slider.setRange (0.1, 1.0, 0.0);
        slider.setMouseDragSensitivity (180);
        slider.setDoubleClickReturnValue (true, 1.0);
        slider.onValueChange = [this]
        {
            // The value text belongs to this component and not to the slider, so it needs its own
            // repaint.
            repaint();
            if (onValue)
                onValue (slider.getValue());
        };
        addAndMakeVisible (slider);
    }

    void paint (juce::Graphics& g) override
    {
        auto bottom = getLocalBounds().removeFromBottom (32);
        g.setColour (colours::textDim);
        g.setFont (11.0f);
        g.drawText (formatter (slider.getValue()), bottom.removeFromTop (14), juce::Justification::centred, false);
        g.setColour (colours::text);
        g.setFont (juce::Font (11.5f, juce::Font::bold));
        g.drawText (label, getLocalBounds().removeFromBottom (18), juce::Justification::centred, true);
    }

    void resized() override { slider.setBounds (4, 0, juce::jmax (getWidth() - 8, 0), juce::jmax (getHeight() - 32, 0)); }

    std::function<void (double)> onValue;
    juce::Slider slider;
    const juce::String label;
    std::function<juce::String (double)> formatter;
};

//==============================================================================
ArpGatePanel::ArpGatePanel (AudioEngine& e, int index, std::function<void()> changed)
    : onSettingsChanged (std::move (changed)), engine (e), instrument (index), logo (drawableFromSvg (logoSvg)),
      wordmark (drawableFromSvg (wordmarkSvg))
{
    // releaseKeysNoLongerDown asks this for each held key. If it were empty, that method would
    // take all keys as released.
    isKeyDown = [] (int keyCode)
    {
        // X11 finds a key by its keysym; a letter's lower-case keysym is the
        // one every keyboard map lists, so it is asked as well.
        if (juce::KeyPress::isKeyCurrentlyDown (keyCode))
            return true;
        return keyCode >= 'A' && keyCode <= 'Z' && juce::KeyPress::isKeyCurrentlyDown (keyCode + ('a' - 'A'));
    };
    setLookAndFeel (&lookAndFeel);
    // The artwork's white parts take on the theme's text colour.
    if (wordmark != nullptr)
        wordmark->replaceColour (juce::Colours::white, colours::text);

    holdToggle.setTooltip ("Latch a C-E-G chord on this instrument to hear the Arp / Gate while you edit");
    holdToggle.onClick = [this] { setHold (holdToggle.getToggleState()); };
    arpToggle.onClick = [this]
    {
        settings.arpOn = arpToggle.getToggleState();
        push();
    };
    gateToggle.onClick = [this]
    {
        settings.gateOn = gateToggle.getToggleState();
        push();
    };

    // Makes a combo box whose choice first changes one field of the settings and then pushes them
    // all, so the apply functions below need not call push themselves.
    const auto choice = [this] (const juce::String& label, const juce::StringArray& items, std::function<void (int)> apply)
    {
        return std::make_unique<Choice> (label, items, [this, apply] (int index)
        {
            apply (index);
            push();
        });
    };
    // Index 0 is Legato, matching the ids 1 and 2 that refreshControls selects.
    noteChoice = choice ("Note", { "Legato", "Staccato" }, [this] (int i) { settings.legato = i == 0; });
    modeChoice = choice ("Mode", modeNames, [this] (int i) { settings.mode = i; });
    rateChoice = choice ("Rate (arp + gate)", rateNames, [this] (int i) { settings.rate = i; });
    octavesChoice = choice ("Octaves", { "1", "2", "3", "4" }, [this] (int i) { settings.octaves = i + 1; });
    lengthChoice = choice ("Pattern length", patternLengthNames(), [this] (int i) { settings.gateSteps = i + 1; });
    lengthKnob = std::make_unique<Knob> (
        "Staccato length",
        [this] (double value)
        {
            settings.length = (float) value;
            push();
        },
        [] (double value) { return juce::String (juce::roundToInt (value * 100.0)) + " %"; });

    gate.onChange = [this] (const arpgate::Settings& edited)
    {
        // The reference points at the editor's own settings, which push() overwrites through
        // refreshControls. So the levels are copied out first, and only the levels are taken.
        settings.gate = edited.gate;
        // Drawing a level also switches the gate on, so that the edit can be heard.
        settings.gateOn = true;
        push();
    };
    // The current preset is never stored but found by comparison each time, so any edit away from
    // a preset shows as CUSTOM at the next repaint.
    bar.currentIndex = [this] { return matchArpGatePreset (settings); };
    bar.onSelect = [this] (int index)
    {
        // A preset replaces all settings at once, arp and gate together.
        settings = arpGateFactoryPresets()[(size_t) index].settings;
        push();
    };

    for (juce::Component* c : std::initializer_list<juce::Component*> { &holdToggle, &arpToggle, &gateToggle, noteChoice.get(),
                                                                        modeChoice.get(), rateChoice.get(), octavesChoice.get(),
                                                                        lengthChoice.get(), lengthKnob.get(), &display, &gate, &bar })
        addAndMakeVisible (c);

    // The choices and the knob must exist by now: pull() fills them through refreshControls, and
    // setSize below places them through resized().
    pull();
    setWantsKeyboardFocus (true);
    setSize (780, 670);
    // The timer follows the play position, catches key releases and looks for settings changed
    // elsewhere.
    startTimerHz (24);
}

// Stops the timer first, then ends the notes still sounding, which needs the engine to outlive the
// panel. The look-and-feel is a member, so it is detached before it is destroyed.
ArpGatePanel::~ArpGatePanel()
{
    stopTimer();
    releaseAllKeys();
    setHold (false);
    setLookAndFeel (nullptr);
}

// Finds a box by its caption without regard to case. The caption has to be complete, such as "Rate
// (arp + gate)". An unknown one asserts in debug builds and yields the note box, so the reference
// is valid either way.
juce::ComboBox& ArpGatePanel::comboBox (const juce::String& label)
{
    for (auto* c : { noteChoice.get(), modeChoice.get(), rateChoice.get(), octavesChoice.get(), lengthChoice.get() })
        if (c->label == label.toUpperCase())
            return c->box;
    jassertfalse;
    return noteChoice->box;
}

juce::Slider& ArpGatePanel::lengthSlider() { return lengthKnob->slider; }

// A negative selection, meaning no track, falls back to track 0 so that there is a track to play
// on.
int ArpGatePanel::liveTrack() const { return juce::jmax (engine.getSelectedTrack(), 0); }

// Loads the engine's settings and the instrument's name, then refreshes the controls. It does not
// write back or call onSettingsChanged.
void ArpGatePanel::pull()
{
    settings = engine.instrumentArpGate (instrument);
    engine.readProject ([this] (const Project& song)
    {
        // The index is checked against the song being read, since an instrument index can be
        // negative or beyond the list.
        if (instrument >= 0 && instrument < (int) song.instruments.size())
            instrumentName = song.instruments[(size_t) instrument].name;
    });
    refreshControls();
}

// The single way for an edit to reach the engine. It sanitises first so that the panel and the
// engine hold the same values; otherwise the timer would see a difference. The listener is called
// last, when both are up to date.
void ArpGatePanel::push()
{
    settings.sanitise();
    engine.setInstrumentArpGate (instrument, settings);
    refreshControls();
    if (onSettingsChanged)
        onSettingsChanged();
}

// Shows the settings in all controls without triggering their callbacks. Otherwise each refresh
// would push again and push would refresh again.
void ArpGatePanel::refreshControls()
{
    arpToggle.setToggleState (settings.arpOn, juce::dontSendNotification);
    gateToggle.setToggleState (settings.gateOn, juce::dontSendNotification);
    // Ids are one-based. Mode and rate count from 0 and so need the added one, while octaves and
    // gateSteps count from 1 and serve as ids directly.
    noteChoice->setSelectedId (settings.legato ? 1 : 2);
    modeChoice->setSelectedId (settings.mode + 1);
    rateChoice->setSelectedId (settings.rate + 1);
    octavesChoice->setSelectedId (settings.octaves);
    lengthChoice->setSelectedId (settings.gateSteps);
    {
        // The knob's own callback pushes, so it is set without notification.
        auto callback = std::exchange (lengthKnob->onValue, nullptr);
        lengthKnob->slider.setValue (settings.length, juce::dontSendNotification);
        lengthKnob->onValue = std::move (callback);
    }
    // The length applies to staccato notes, so the knob is disabled and dimmed while legato is
    // chosen.
    lengthKnob->setEnabled (! settings.legato);
    lengthKnob->setAlpha (settings.legato ? 0.4f : 1.0f);
    lengthKnob->repaint();
    // Both displays keep their own copy of the settings and draw from it, so they have to be
    // updated here after each change.
    display.settings = settings;
    gate.settings = settings;
    display.repaint();
    gate.repaint();
    bar.repaint();
    repaint();
}

// Starts or ends the latched C-E-G chord. Asking for the state it already has does nothing, so a
// repeated call cannot start the chord twice.
void ArpGatePanel::setHold (bool on)
{
    if (hold == on)
        return;
    hold = on;
    const int track = liveTrack();
    constexpr int chord[] = { 60, 64, 67 };
    // The loop index doubles as the voice tag, so the chord uses tags 0 to 2 and its note-offs
    // name the same tags again.
    for (int i = 0; i < 3; ++i)
    {
        if (on)
            engine.noteOn (track, chord[i], instrument, 0.85f, i, 0);
        else
            engine.noteOff (track, chord[i], instrument, i);
    }
    // Keeps the button in step when code and not a click ends the hold. Switching on leaves the
    // button alone, so a caller other than the button must set it, as setInstrument does.
    if (! on)
        holdToggle.setToggleState (false, juce::dontSendNotification);
}

// Uses the track, note and tag stored at key-down, so a later change of octave or selected track
// does not matter. The instrument is the panel's current one, so this has to run before that
// changes.
void ArpGatePanel::releaseAllKeys()
{
    for (const auto& key : heldKeys)
        engine.noteOff (key.track, key.note, instrument, key.voiceTag);
    heldKeys.clear();
}

// Called on key changes and also from the timer, which catches a key let go while the panel did
// not have the focus.
void ArpGatePanel::releaseKeysNoLongerDown()
{
    // Moves the keys still down to the front in their old order; the rest get their note-off and
    // are then erased together.
    auto released = std::stable_partition (heldKeys.begin(), heldKeys.end(),
                                           [this] (const HeldKey& key) { return isKeyDown && isKeyDown (key.keyCode); });
    for (auto it = released; it != heldKeys.end(); ++it)
        engine.noteOff (it->track, it->note, instrument, it->voiceTag);
    heldKeys.erase (released, heldKeys.end());
}

// Returns true for keys it uses, including repeats of a held key, and false for the others so that
// they travel on to the parent components.
bool ArpGatePanel::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    // Tested before the modifier check, so brackets also work on layouts that type them with
    // AltGr, which may be reported as Ctrl and Alt.
    if (code == '[' || code == ']')
    {
        // Ends the notes of the old octave before the shift. The octave stays within 1 to 7.
        releaseAllKeys();
        octave = code == '[' ? juce::jmax (octave - 1, 1) : juce::jmin (octave + 1, 7);
        return true;
    }
    // Leaves shortcuts such as Ctrl+Z to others; without this they would play a note.
    if (key.getModifiers().isCtrlDown() || key.getModifiers().isAltDown())
        return false;
    const int semitone = arpKeyToSemitone (code);
    if (semitone < 0)
        return false;
    // Held keys are stored in upper case, since the repeat check below compares this form and
    // isKeyDown derives the lower-case code from it.
    const int upper = (code >= 'a' && code <= 'z') ? code - ('a' - 'A') : code;
    // The system repeats a key that stays down. The repeat is taken as handled but does not strike
    // the note again.
    if (std::any_of (heldKeys.begin(), heldKeys.end(), [&] (const HeldKey& k) { return k.keyCode == upper; }))
        return true;

    const int note = juce::jlimit (0, 127, semitone + 12 * octave);
    const int track = liveTrack();
    // The first key gets tag 4, past the 0 to 2 of the latched chord.
    const int tag = (int) heldKeys.size() + 1 + 3;
    heldKeys.push_back ({ upper, note, track, tag });
    engine.noteOn (track, note, instrument, 0.88f, tag, 0);
    return true;
}

// The callback does not say which key changed, so all held keys are checked. Returning false lets
// other components see the change too.
bool ArpGatePanel::keyStateChanged (bool)
{
    releaseKeysNoLongerDown();
    return false;
}

void ArpGatePanel::mouseDown (const juce::MouseEvent&) { grabKeyboardFocus(); }

// JUCE can only give the focus to a component that is on screen, so this waits until the panel is
// showing.
void ArpGatePanel::parentHierarchyChanged()
{
    if (isShowing())
        grabKeyboardFocus();
}

void ArpGatePanel::timerCallback()
{
    releaseKeysNoLongerDown();

    const int step = engine.arpDisplayStep (instrument);
    // Repaints only when the step has moved, since the timer fires more often than most steps
    // change.
    if (step != display.currentStep)
    {
        display.currentStep = step;
        display.repaint();
    }
    // With the gate off the editor highlights nothing, while the arp preview goes on following the
    // step.
    const int gateStep = settings.gateOn ? step : -1;
    if (gateStep != gate.currentStep)
    {
        gate.currentStep = gateStep;
        gate.repaint();
    }

    // During a drag the panel's copy is the one being edited, so taking over the engine's settings
    // has to wait until the button is up.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return;

    const auto stored = engine.instrumentArpGate (instrument);
    if (arpGateSettingsMatch (stored, settings))
        return;
    // Takes over a change made elsewhere. It is shown but not pushed, so it is neither stored
    // again nor reported through onSettingsChanged.
    settings = stored;
    refreshControls();
}

void ArpGatePanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setGradientFill (juce::ColourGradient::vertical (colours::backgroundTop, 0.0f, colours::backgroundBottom, h));
    g.fillAll();
    g.setColour (juce::Colour (0x06ffffff));
    // Faint lines on each third pixel row give the background its texture.
    for (int y = 0; y < getHeight(); y += 3)
        g.fillRect (0.0f, (float) y, w, 1.0f);

    const float headerH = juce::jmin (h, 60.0f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff30353c), 0.0f, juce::Colour (0xff1c2025), headerH));
    g.fillRect (0.0f, 0.0f, w, headerH);
    g.setColour (juce::Colour (0xff08090b));
    g.fillRect (0.0f, 59.0f, w, 1.0f);

    if (logo != nullptr)
        logo->drawWithin (g, { 16.0f, 10.0f, 40.0f, 40.0f }, juce::RectanglePlacement::centred, 1.0f);
    // If the wordmark could not be built, the name is drawn as text in its place.
    if (wordmark != nullptr)
        wordmark->drawWithin (g, { 65.0f, 11.0f, 130.0f, 18.0f },
                              juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);
    else
    {
        g.setColour (colours::text);
        g.setFont (juce::Font (24.0f, juce::Font::bold));
        g.drawText ("VELMORA", 64, 9, 200, 28, juce::Justification::centredLeft, false);
    }

    g.setColour (colours::textDim);
    g.setFont (13.0f);
    g.drawText (getSubtitle(), 65, 33, 420, 18, juce::Justification::centredLeft, true);

    // The section rectangles were stored by resized(), and each title lights up while its part is
    // switched on.
    drawArpGateSection (g, arpSection, "ARPEGGIATOR", settings.arpOn);
    drawArpGateSection (g, gateSection, "GATE  (16 STEPS)", settings.gateOn);

    // The footer is not stored as the sections are, so it is worked out again from the same
    // layout.
    const auto footer = layoutArpGatePanel (getLocalBounds()).footer;
    g.setColour (juce::Colour (0xff15181c));
    g.fillRect (footer);
    g.setColour (colours::textDim);
    g.setFont (11.0f);
    g.drawText (footerText, footer.reduced (10, 0), juce::Justification::centred, true);
}

// Passes the layout on to the child components. The choices and the knob are used unchecked, so
// they must be created before the first setSize.
void ArpGatePanel::resized()
{
    const auto l = layoutArpGatePanel (getLocalBounds());
    arpSection = l.arpSection;
    gateSection = l.gateSection;
    bar.setBounds (l.presetBar);
    display.setBounds (l.display);
    arpToggle.setBounds (l.arpToggle);
    modeChoice->setBounds (l.mode);
    rateChoice->setBounds (l.rate);
    octavesChoice->setBounds (l.octaves);
    noteChoice->setBounds (l.note);
    holdToggle.setBounds (l.hold);
    lengthKnob->setBounds (l.knob);
    gateToggle.setBounds (l.gateToggle);
    lengthChoice->setBounds (l.patternLength);
    gate.setBounds (l.gateEditor);
}

//==============================================================================
ArpGateWindow::ArpGateWindow (AudioEngine& engine, int instrument, std::function<void()> onSettingsChanged,
                              std::function<void()> closed)
    : juce::DocumentWindow ("Velmora Arp + Gate", juce::Colour (0xff1a1d22),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton),
      onWindowClosed (std::move (closed))
{
    setUsingNativeTitleBar (true);
    setResizable (false, false);
    auto* panel = new ArpGatePanel (engine, instrument, std::move (onSettingsChanged));
    // The window takes ownership of the panel and, through the true, sizes itself to the 780 x 670
    // that the panel set in its constructor.
    setContentOwned (panel, true);
    centreWithSize (panel->getWidth(), panel->getHeight());
    setVisible (true);
    toFront (true);
}

// Nothing touches the window after the callback, which leaves the callback free to delete it.
// Without a callback the window is only hidden and can be shown again.
void ArpGateWindow::closeButtonPressed()
{
    if (onWindowClosed)
        onWindowClosed();
    else
        setVisible (false);
}

// Null when the window has no content or the content is of another type, so callers check it.
ArpGatePanel* ArpGateWindow::getPanel() const { return dynamic_cast<ArpGatePanel*> (getContentComponent()); }

int ArpGateWindow::getInstrumentIndex() const
{
    auto* panel = getPanel();
    return panel != nullptr ? panel->getInstrumentIndex() : -1;
}

// Points the open window at another instrument. The order matters: keys and chord are released
// while the panel still has the old index, as their note-offs use it, and only then does the index
// change and pull() load the new settings.
void ArpGateWindow::setInstrument (int instrument)
{
    auto* panel = getPanel();
    if (panel == nullptr)
        return;
    const bool wasHolding = panel->isHoldOn();
    panel->releaseAllKeys();
    panel->setHold (false);
    panel->setInstrumentIndex (instrument);
    panel->pull();
    panel->repaint();
    if (wasHolding)
    {
        // setHold (false) above cleared the button and setHold (true) does not set it, so it is
        // set here. The chord then sounds again on the new instrument.
        panel->holdButton().setToggleState (true, juce::dontSendNotification);
        panel->setHold (true);
    }
}
} // namespace velmora
