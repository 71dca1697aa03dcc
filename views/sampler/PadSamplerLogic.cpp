/*
 * Works out the pad sampler editor's geometry, zone edits and filter limits as free functions that
 * keep no state between calls. A canvas size becomes a list of cells, a point is looked up in that
 * list, and the height of the click inside the cell found becomes a velocity. The zone functions
 * edit the caller's vector in place and count on its zones being sorted and adjoining, which is
 * also how they leave it. Cutoffs travel between hertz and a 0 to 1 position on a logarithmic
 * axis, with separate limits that keep the two cuts apart.
 */
#include "views/sampler/PadSamplerLogic.h"

#include "import/DrumKitBuilder.h"

#include <cmath>

namespace velmora::padsampler
{
// Out-of-range indices take the nearest end of the table: -1 gives entry 0 and 12 gives entry 7.
juce::Colour padPaletteColour (int index)
{
    static const juce::uint32 colours[] = { 0xffe05a5a, 0xffe8b442, 0xff34c8d8, 0xffd65eb0,
                                            0xffe88642, 0xff9c78f2, 0xff4f92f2, 0xff4ec978 };
    return juce::Colour (colours[juce::jlimit (0, 7, index)]);
}

// Shares its order and clamping with padPaletteColour, so a change to one table has to be made in
// both.
juce::String padPaletteName (int index)
{
    static const char* names[] = { "Coral Red", "Gold", "Aqua", "Rose", "Tangerine", "Violet", "Azure", "Mint" };
    return names[juce::jlimit (0, 7, index)];
}

std::vector<PadCell> layoutPadCells (int layout, int width, int height)
{
    std::vector<PadCell> cells;
    const float ax = 6.0f, ay = 6.0f, aw = (float) width - 12.0f, ah = (float) height - 12.0f;
    // With a margin of 6 on each side, a canvas 21 wide leaves 9 and gets no cells at all; padAt
    // then answers -1 everywhere.
    if (aw < 10.0f || ah < 10.0f)
        return cells;

    if (layout != 4)
    {
        // Numbers other than 0 to 4 also end up as 8 by 8, but with the wider gap.
        const int columns = layout == 0 || layout == 1 ? 4 : 8;
        const int rows = layout == 0 || layout == 2 ? 2 : (layout == 1 ? 4 : 8);
        const float gap = layout == 3 ? 2.5f : 5.0f;
        // n columns have n - 1 gaps between them: a canvas 412 wide leaves 400, and four columns
        // are (400 - 15) / 4 = 96.25 each.
        const float cw = (aw - (float) (columns - 1) * gap) / (float) columns;
        const float ch = (ah - (float) (rows - 1) * gap) / (float) rows;
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column)
            {
                PadCell cell;
                cell.pad = row * columns + column;
                cell.x = ax + (float) column * (cw + gap);
                // Row 0 goes to the bottom, so pad 0 is the lower left one and the numbers rise
                // upwards.
                cell.y = ay + (float) (rows - 1 - row) * (ch + gap);
                cell.width = cw;
                cell.height = ch;
                cells.push_back (cell);
            }
        return cells;
    }

    // For a white key, slot is its position in the strip. For a black key it is the white key to
    // its right, so "2" with slot 1 sits between Q and W. The pad numbers must agree with the
    // string in padForKey.
    struct Key { int slot; const char* label; int pad; };
    static const Key upperWhite[] = { { 0, "Q", 12 }, { 1, "W", 14 }, { 2, "E", 16 }, { 3, "R", 17 },
                                      { 4, "T", 19 }, { 5, "Y", 21 }, { 6, "U", 23 }, { 7, "I", 24 } };
    static const Key upperBlack[] = { { 1, "2", 13 }, { 2, "3", 15 }, { 4, "5", 18 }, { 5, "6", 20 }, { 6, "7", 22 } };
    static const Key lowerWhite[] = { { 0, "Z", 0 }, { 1, "X", 2 }, { 2, "C", 4 }, { 3, "V", 5 },
                                      { 4, "B", 7 }, { 5, "N", 9 }, { 6, "M", 11 } };
    static const Key lowerBlack[] = { { 1, "S", 1 }, { 2, "D", 3 }, { 4, "G", 6 }, { 5, "H", 8 }, { 6, "J", 10 } };

    const float stripHeight = (ah - 8.0f) / 2.0f;
    // Eight white keys have seven gaps of 3, hence 21. The lower strip uses the same width for its
    // seven keys and ends one key short.
    const float whiteWidth = (aw - 21.0f) / 8.0f;
    const float blackWidth = whiteWidth * 0.68f;
    auto addWhite = [&] (const Key& key, float stripY)
    {
        cells.push_back ({ key.pad, ax + (float) key.slot * (whiteWidth + 3.0f), stripY + stripHeight * 0.36f,
                           whiteWidth, stripHeight * 0.64f, false, key.label });
    };
    auto addBlack = [&] (const Key& key, float stripY)
    {
        // The gap before a white key is 3 wide, so stepping back 1.5 finds its middle and half a
        // black key more centres the key there.
        cells.push_back ({ key.pad, ax + (float) key.slot * (whiteWidth + 3.0f) - 1.5f - blackWidth / 2.0f, stripY,
                           blackWidth, stripHeight * 0.52f, true, key.label });
    };
    const float upperY = ay, lowerY = ay + stripHeight + 8.0f;
    for (const auto& key : upperWhite) addWhite (key, upperY);
    for (const auto& key : lowerWhite) addWhite (key, lowerY);
    // Black keys reach down to 52% of the strip and white ones start at 36%, so they overlap.
    // Adding the black ones after both white rows lets padAt find them first.
    for (const auto& key : upperBlack) addBlack (key, upperY);
    for (const auto& key : lowerBlack) addBlack (key, lowerY);
    return cells;
}

int padAt (const std::vector<PadCell>& cells, juce::Point<float> p)
{
    for (auto it = cells.rbegin(); it != cells.rend(); ++it)
        if (it->contains (p))
            return it->pad;
    return -1;
}

float clickVelocity (const PadCell& cell, float mouseY)
{
    // Gives 0.45 at the top edge, 0.725 halfway and 1.0 at the bottom, also for points beyond the
    // cell. The jmax avoids dividing by a zero height.
    return 0.45f + 0.55f * juce::jlimit (0.0f, 1.0f, (mouseY - cell.y) / juce::jmax (cell.height, 1.0f));
}

int padForKey (juce::juce_wchar key)
{
    static const juce::String keys ("ZSXDCVGBHNJMQ2W3ER5T6Y7UI");
    // The position in the string is the pad number: 'q' is raised to 'Q', found at 12, and plays
    // pad 12.
    return keys.indexOfChar (juce::CharacterFunctions::toUpperCase (key));
}

juce::String layoutTooltip (int layout)
{
    switch (layout)
    {
        case 0: return "4x2 Pad Controller Layout (8 pads)";
        case 1: return "4x4 Pad Controller Layout (16 pads)";
        case 2: return "8x2 Pad Controller Layout (16 pads)";
        case 3: return "8x8 Grid Controller Layout (64 pads)";
        default: return "2-Octave Tracker / Piano Keyboard Layout (Z-M & Q-I)";
    }
}

bool isPadAudioFile (const juce::File& file)
{
    // Looks at the name alone, ignoring case; the file need not exist or be readable.
    return file.hasFileExtension ("wav;mp3;aif;aiff;flac;ogg");
}

bool isKitSource (const juce::File& file)
{
    // A directory passes whatever it contains.
    return file.isDirectory() || (file.existsAsFile() && isSfzFile (file));
}

bool splitZone (std::vector<PadVelocityZone>& zones, int& selected, const SampleSlotParams& edited)
{
    if (zones.empty())
    {
        // The first split turns the single unzoned range into two zones with equal settings and
        // selects the upper one.
        zones = { { 1, 63, edited }, { 64, 127, edited } };
        selected = 1;
        return true;
    }
    if ((int) zones.size() >= kMaxZones || selected < 0 || selected >= (int) zones.size())
        return false;
    auto& zone = zones[(size_t) selected];
    // Stored before the copy is made, so both halves start with the settings now being edited.
    zone.params = edited;
    if (zone.velHi - zone.velLo < 1)
        return false;
    // Zone 1-63 splits at 32 into 1-32 and 33-63. The narrowest that can be split, two velocities
    // wide, gives two zones of one each.
    const int mid = (zone.velLo + zone.velHi) / 2;
    auto upper = zone;
    upper.velLo = mid + 1;
    zone.velHi = mid;
    // The insert may move the vector's storage and leave `zone` dangling, so the lower half has to
    // be finished first.
    zones.insert (zones.begin() + selected + 1, upper);
    ++selected;
    return true;
}

bool removeZone (std::vector<PadVelocityZone>& zones, int& selected)
{
    if (zones.empty() || selected < 0 || selected >= (int) zones.size())
        return false;
    const auto removed = zones[(size_t) selected];
    // The neighbour takes over the freed range: removing the middle of 1-40, 41-80, 81-127 leaves
    // 1-80 and 81-127. With a single zone, 1 % 1 points back at the zone about to be erased, so no
    // other index is touched.
    if (selected == 0)
        zones[1 % zones.size()].velLo = removed.velLo;
    else
        zones[(size_t) selected - 1].velHi = removed.velHi;
    zones.erase (zones.begin() + selected);
    // The index stays put and so names the following zone, unless the last was removed; with no
    // zones left it is -1.
    selected = zones.size() <= 1 ? (zones.empty() ? -1 : 0) : juce::jmin (selected, (int) zones.size() - 1);
    return true;
}

bool dragZoneBoundary (std::vector<PadVelocityZone>& zones, int boundary, int velocity)
{
    if (boundary < 0 || boundary + 1 >= (int) zones.size())
        return false;
    auto& lower = zones[(size_t) boundary];
    auto& upper = zones[(size_t) boundary + 1];
    // Leaves each side at least one velocity: dragging the boundary of 1-63 and 64-127 to 200
    // stops at 126, giving 1-126 and 127-127.
    const int top = juce::jlimit (lower.velLo, upper.velHi - 1, velocity);
    lower.velHi = top;
    upper.velLo = top + 1;
    return true;
}

void arrangeLayers (int mode, std::vector<PadLayer>& layers, int& mainLo, int& mainHi, int& rrMode)
{
    if (mode == 3)
        layers.clear();
    if (mode == 0 && ! layers.empty())
    {
        // The main sample takes the lowest band, so two layers make three bands: main 1-42, then
        // 43-84 and 85-127.
        const int n = (int) layers.size(), b = n + 1;
        for (int i = 0; i < n; ++i)
        {
            auto& layer = layers[(size_t) i];
            layer.velLo = (i + 1) * 127 / b + 1;
            layer.velHi = i == n - 1 ? 127 : juce::jmax (layer.velLo, (i + 2) * 127 / b);
        }
        mainLo = 1;
        mainHi = juce::jmax (1, 127 / b);
        return;
    }
    // Reached by modes 1 to 3, and by mode 0 when there are no layers: everything left answers to
    // the full range.
    for (auto& layer : layers)
    {
        layer.velLo = 1;
        layer.velHi = 127;
    }
    mainLo = 1;
    mainHi = 127;
    // Mode 1 stores 0 and mode 2 stores 1; the other modes leave rrMode as it was.
    if (mode == 1 || mode == 2)
        rrMode = mode - 1;
}

FilterPlot filterPlot (juce::Rectangle<float> b)
{
    // The minimum of 10 also protects the filter bar, which divides by this width.
    return { b.getX() + 8.0f, juce::jmax (juce::jmax (b.getWidth() - 16.0f, 0.0f), 10.0f), b.getY() + 12.0f,
             juce::jmax (b.getHeight() - 24.0f, 10.0f) };
}

float normLogFrequency (float hz)
{
    const auto lo = std::log (20.0f), hi = std::log (20000.0f);
    // Each factor of ten takes a third of the axis: 200 Hz gives 0.333 and 2000 Hz 0.667. Clamping
    // before the logarithm keeps 0 Hz finite.
    return juce::jlimit (0.0f, 1.0f, (std::log (juce::jlimit (20.0f, 20000.0f, hz)) - lo) / (hi - lo));
}

float frequencyAtFraction (float t)
{
    const auto lo = std::log (20.0f), hi = std::log (20000.0f);
    // Inverse of normLogFrequency; 0.5 gives about 632 Hz.
    return std::exp (lo + juce::jlimit (0.0f, 1.0f, t) * (hi - lo));
}

float limitLowCut (float hz, float highCut)
{
    // A high cut at 1000 caps the low cut at 850; from about 4706 upwards the fixed 4000 takes
    // over.
    const auto upper = juce::jmin (0.85f * highCut, 4000.0f);
    return hz > upper ? upper : juce::jmax (hz, 20.0f);
}

float limitHighCut (float hz, float lowCut)
{
    // A low cut at 1000 holds the high cut at 1150 or more; low cuts under about 174 leave the
    // floor at 200.
    const auto lower = juce::jmax (1.15f * lowCut, 200.0f);
    return hz > 20000.0f ? 20000.0f : juce::jmax (hz, lower);
}

juce::String cutoffLabel (float hz)
{
    return hz >= 1000.0f ? juce::String (hz / 1000.0f, 1) + "k" : juce::String ((int) hz) + "Hz";
}

double skewForMid (double min, double max, double mid)
{
    const auto proportion = (mid - min) / (max - min);
    // A JUCE slider raises the proportion to the skew, so this solves p^skew = 0.5: for 0 to 100
    // with mid 25 the skew is 0.5. A mid at or beyond an end falls back to linear.
    return proportion > 0.0 && proportion < 1.0 ? std::log (0.5) / std::log (proportion) : 1.0;
}

int modPanelUnit (int panelWidth)
{
    // 24 is the three gaps of 8 between the four sections; a panel 444 wide has a unit of 20.
    return (panelWidth - 24) / 21;
}

std::array<int, 4> modSectionWidths (int panelWidth)
{
    const int unit = modPanelUnit (panelWidth);
    const int counts[] = { 2, 7, 6 };
    std::array<int, 4> widths {};
    int left = juce::jmax (0, panelWidth);
    for (int i = 0; i < 4; ++i)
    {
        // The last section takes whatever remains, rounding included: 444 gives 40, 140, 120 and
        // 120. The i == 3 test also keeps the index inside counts, which has three entries.
        widths[(size_t) i] = i == 3 ? left : juce::jlimit (0, left, counts[i] * unit);
        left -= widths[(size_t) i];
        left -= juce::jmin (8, left);
    }
    return widths;
}

Regions computeRegions (int w, int h)
{
    Regions r;
    r.header = { 0, 0, w, juce::jmin (h, 44) };
    const int contentX = 10, contentW = w - 20;
    int bottom = h - 8;
    const int top = r.header.getBottom() + 8;
    // Reads `bottom` by reference, so each call sees the space still free. Rows are taken from the
    // bottom up, which makes the top row the first to shrink: at height 700 it gets 338.
    auto rest = [&] { return juce::jmax (0, bottom - top); };
    const int modH = juce::jmin (rest(), 118);
    r.modulation = { contentX, bottom - modH, contentW, modH };
    bottom -= modH + 8;
    const int sectionH = juce::jmin (rest(), 168);
    const int sectionY = bottom - sectionH;
    bottom -= sectionH + 8;
    // 44 is two margins of 10 plus three gaps of 8. At width 1044 the sections are 300, 280, 210
    // and the remaining 210.
    const int base = w - 44;
    const int widths[] = { base * 30 / 100, base * 28 / 100, base * 21 / 100 };
    int x = contentX;
    for (int i = 0; i < 4; ++i)
    {
        const int width = i < 3 ? widths[i] : contentX + contentW - x;
        r.sections[(size_t) i] = { x, sectionY, juce::jmax (0, width), sectionH };
        x += width + 8;
    }
    const int topH = rest();
    // The detail pane never goes below 340, so in a narrow window the matrix gives up the space.
    const int detailW = juce::jlimit (340, 460, contentW * 39 / 100);
    r.detail = { contentX + contentW - detailW, top, detailW, topH };
    r.matrix = { contentX, top, juce::jmax (0, contentW - detailW - 8), topH };
    return r;
}
} // namespace velmora::padsampler
