/*
 * Draws a pattern as fixed-height tracker rows that can be looked at but not edited. setPreview
 * copies the pattern in and sizes the component to hold the whole of it, so a surrounding viewport
 * can scroll over it. setPlayingRow moves the highlighted row, and both calls end in a repaint
 * when there is something to redraw. paint then works from the stored copy alone and visits just
 * the rows that touch the clip area.
 */
#include "views/tracker/LoopPreviewGrid.h"

namespace velmora::ui
{
namespace
{
// Keeps only the low byte, so the text is two digits wide for any input: row 300 shows as 2C.
juce::String hex2 (int value)
{
    return juce::String::toHexString (value & 255).paddedLeft ('0', 2).toUpperCase();
}
} // namespace

LoopPreviewGrid::LoopPreviewGrid (SkinManager& skins) : skin (skins)
{
    // An empty pattern gives the component a usable size before the first real preview arrives.
    setPreview (Pattern(), {});
}

juce::String LoopPreviewGrid::noteText (int note)
{
    if (note == NoteCell::kEmpty)
        return "---";
    if (note == NoteCell::kNoteOff)
        return "OFF";
    if (note < 0 || note > 127)
        return "???";
    static const char* names[] = { "C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-" };
    // For 60, 60 % 12 picks "C-" and 60 / 12 - 1 gives 4. Notes 0 to 11 would come out as octave
    // -1 and are held at 0, which keeps the text three characters wide.
    return juce::String (names[note % 12]) + juce::String (std::max (0, note / 12 - 1));
}

void LoopPreviewGrid::setPreview (const Pattern& newPattern, const juce::StringArray& titles)
{
    pattern = newPattern;
    columnTitles = titles;
    // At least one row and one column are sized even for an empty pattern. With 4 beats of 4 steps
    // and 2 note columns the component becomes 2 * 148 + 44 = 340 wide and 16 * 18 = 288 high.
    const int rows = std::max (1, pattern.beats * pattern.stepsPerBeat);
    setSize (std::max (1, pattern.noteColumns) * kColumnWidth + kGutter, std::max (kRowHeight, rows * kRowHeight));
    // setSize repaints only when the size changes, so a new pattern of the same shape needs this
    // call to show.
    repaint();
}

void LoopPreviewGrid::setPlayingRow (int row)
{
    // A caller may report the same row over and over without causing a repaint.
    if (row == playingRow)
        return;
    playingRow = row;
    repaint();
}

void LoopPreviewGrid::paint (juce::Graphics& g)
{
    const auto& s = skin.getCurrentSkin();
    const int totalRows = std::max (1, pattern.beats * pattern.stepsPerBeat);
    const int rowsPerBeat = std::max (1, pattern.stepsPerBeat);
    const auto clip = g.getClipBounds();
    const int first = juce::jlimit (0, totalRows - 1, clip.getY() / kRowHeight);
    // An exclusive end; the extra 1 takes in a row that is cut by the lower clip edge. A clip from
    // y 20 to 50 gives first 1 and last 3, so rows 1 and 2 are drawn.
    const int last = std::min (totalRows, clip.getBottom() / kRowHeight + 1);
    const auto mono = juce::Font::getDefaultMonospacedFontName();
    const juce::Font plain (mono, 13.0f, juce::Font::plain), bold (mono, 13.0f, juce::Font::bold);

    for (int row = first; row < last; ++row)
    {
        const int y = row * kRowHeight;
        // A bar is taken as four beats: at 4 steps per beat, rows 0, 16 and 32 are bars. A bar row
        // is also a beat row, so the colour choices below test bar first.
        const bool bar = row % (4 * rowsPerBeat) == 0, beat = row % rowsPerBeat == 0;
        g.setColour (bar ? s.trackerRowBar : beat ? s.trackerRowBeat : row % 2 == 0 ? s.trackerBg : s.trackerRowAlt);
        g.fillRect (0, y, getWidth(), kRowHeight);
        if (row == playingRow)
        {
            g.setColour (s.trackerPlayRow);
            g.fillRect (0, y, getWidth(), kRowHeight);
        }

        g.setFont (beat ? bold : plain);
        g.setColour (bar ? s.accentPrimary : beat ? s.textPrimary : s.textMuted);
        g.drawText (hex2 (row), 4, y, 36, kRowHeight, juce::Justification::centredRight, false);

        // The row list may be shorter than beats times steps; rows and cells that are absent are
        // drawn as empty.
        const auto* cells = row < (int) pattern.rows.size() ? &pattern.rows[(size_t) row].notes : nullptr;
        for (int c = 0; c < pattern.noteColumns; ++c)
        {
            // x leaves out the gutter, so the text offsets below include it: 50 is the 44 of the
            // gutter plus 6.
            const int x = c * kColumnWidth;
            g.setColour (s.borderSubtle.withAlpha (0.6f));
            g.drawVerticalLine (x + kGutter, (float) y, (float) (y + kRowHeight));

            const NoteCell cell = cells != nullptr && c < (int) cells->size() ? (*cells)[(size_t) c] : NoteCell {};
            if (cell.isEmpty())
            {
                g.setFont (plain);
                g.setColour (s.textMuted.withAlpha (0.45f));
                g.drawText ("---  .. .. .. ..", x + 50, y, 138, kRowHeight, juce::Justification::centredLeft, false);
                continue;
            }
            g.setFont (cell.note == NoteCell::kEmpty ? plain : bold);
            g.setColour (cell.note == NoteCell::kEmpty ? s.textMuted.withAlpha (0.55f)
                         : cell.note == NoteCell::kNoteOff ? s.accentDanger
                                                            : s.trackerNote);
            g.drawText (noteText (cell.note), x + 50, y, 30, kRowHeight, juce::Justification::centredLeft, false);

            g.setFont (plain);
            const std::pair<int, juce::Colour> fields[] = { { cell.instrument, s.trackerInst },
                                                            { cell.volume, s.trackerVol },
                                                            { cell.pan, s.trackerPan } };
            int fieldX = x + 86;
            for (const auto& [value, colour] : fields)
            {
                // Negative means unset here, while 0 is a real value and shows as "00". Delay,
                // below, differs: there 0 is the unset state.
                g.setColour (value < 0 ? s.textMuted.withAlpha (0.45f) : colour);
                g.drawText (value < 0 ? juce::String ("..") : hex2 (value), fieldX, y, 22, kRowHeight,
                            juce::Justification::centredLeft, false);
                fieldX += 26;
            }
            g.setColour (cell.delay == 0 ? s.textMuted.withAlpha (0.35f) : s.trackerDelay);
            g.drawText (cell.delay == 0 ? juce::String ("..") : hex2 (cell.delay), x + 164, y, 22, kRowHeight,
                        juce::Justification::centredLeft, false);
        }
    }
}
} // namespace velmora::ui
