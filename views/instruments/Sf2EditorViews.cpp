/*
 * Paints the SoundFont editor's keymap, waveform and two lists, and turns clicks in the keymap and
 * lists into changes of the editor's state. The views keep no copy of the preset or zone: they
 * hold a reference to the editor and read its current preset, zoneIndex and sample data while
 * painting, so a change of state shows only after a repaint. The keymap owns one piece of state,
 * the note it has sounding, and starts a new note only after the old one is released. The list
 * models ignore selection callbacks while the editor's suppressCallbacks is set, which lets code
 * move a selection without acting as the user.
 */
#include "views/instruments/Sf2EditorViews.h"

#include "document/NoteText.h"
#include "engine/AudioEngine.h"

namespace velmora
{
namespace sf2ui
{
// Built on the first call and returned by reference, so a paint routine can hold the reference for
// its whole run. The views address the entries by position, so a changed order recolours them
// without any compile error.
const std::array<juce::Colour, 8>& editorPalette()
{
    static const std::array<juce::Colour, 8> palette { juce::Colour (0xff1a1d22), juce::Colour (0xff14171b),
                                                       juce::Colour (0xff2c323a), juce::Colour (0xff6db7df),
                                                       juce::Colour (0xffa9ddf5), juce::Colour (0xffe0a45c),
                                                       juce::Colour (0xffd3dae2), juce::Colour (0xff7f8a97) };
    return palette;
}

// Keymap, waveform and zone list all pass the zone's index in its preset, which is what gives a
// zone the same colour in the three places.
juce::Colour zoneColour (int zoneIndex)
{
    const auto& p = editorPalette();
    const juce::Colour cycle[] = { p[3], p[4], p[5], juce::Colour (0xff8fb4e8), juce::Colour (0xff5c86c8),
                                   juce::Colour (0xffe0585a) };
    // The remainder keeps the sign of the index in C++, so the added 6 brings negative values back
    // into range: -1 gives -1, then 5, then 5, while 8 gives 2, then 8, then 2.
    return cycle[((zoneIndex % 6) + 6) % 6];
}

// Two nested fills: the outer one stays visible as a rim 2 pixels wide around the gradient.
void drawSectionPanel (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto r = area.toFloat();
    g.setColour (juce::Colour (0xff0a0c0e));
    g.fillRoundedRectangle (r, 6.0f);
    const auto inner = r.reduced (2.0f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff101419), inner.getY(), juce::Colour (0xff0b0d10),
                                                       inner.getBottom()));
    g.fillRoundedRectangle (inner, 5.0f);
}

// Only default colours are set here. A component finds them by id when this look is installed on
// it or on a parent, unless it has a colour of its own for that id.
Sf2Laf::Sf2Laf()
{
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1b1f24));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xffd3dae2));
    setColour (juce::Label::textColourId, juce::Colour (0xff7f8a97));
    setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff0a0c0f));
    setColour (juce::ListBox::outlineColourId, juce::Colour (0xff2c323a));
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff0e1013));
    setColour (juce::TextEditor::textColourId, juce::Colour (0xffd3dae2));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff2c323a));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff6db7df));
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffd3dae2));
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xff0e1013));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xff2c323a));
}

void Sf2Laf::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background, bool over,
                                   bool down)
{
    // Moving the rectangle by half a pixel and making it one pixel smaller puts the 1 pixel
    // outline on whole pixels: a button 80 wide runs from 0.5 to 79.5. The lower limit of 0 keeps
    // an unsized button from getting a negative width.
    auto b = button.getLocalBounds().toFloat().translated (0.5f, 0.5f);
    b.setSize (juce::jmax (b.getWidth() - 1.0f, 0.0f), juce::jmax (b.getHeight() - 1.0f, 0.0f));
    // Hover and press add up: a button pressed under the pointer is first brightened, then
    // darkened.
    auto base = background;
    if (over)
        base = base.brighter (0.12f);
    if (down)
        base = base.darker (0.2f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff0e1013).interpolatedWith (base, 0.3f), b.getY(),
                                                       base.brighter (0.04f), b.getBottom()));
    g.fillRoundedRectangle (b, 4.0f);
    g.setColour (juce::Colour (over ? 0xff2f5f7cu : 0xff2c323au));
    g.drawRoundedRectangle (b, 4.0f, 1.0f);
}

// The text height follows the button up to a cap of 12: a button 18 high gets 10, one 24 high
// would get 16 and is held at 12.
juce::Font Sf2Laf::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return juce::Font (juce::jmin ((float) buttonHeight - 8.0f, 12.0f), juce::Font::bold);
}
} // namespace sf2ui

using sf2ui::editorPalette;
using sf2ui::zoneColour;

//==============================================================================
void Sf2EditorComponent::KeymapPianoCanvas::release()
{
    // Makes a second call harmless. Mouse-up, leaving the keys and mouse exit can follow one
    // another, and only the first of them may send a note-off.
    if (heldNote < 0)
        return;
    editor.engine.noteOff (editor.liveTrack(), heldNote, editor.instrumentIndex);
    heldNote = -1;
    repaint();
}

// Sounds one key at a time: the old note goes off before the new one goes on, so a glide across
// the keys never stacks notes.
void Sf2EditorComponent::KeymapPianoCanvas::auditionKey (int note, float velocity)
{
    // A drag reports many positions on one key. Returning here stops the note from being struck
    // again, and the velocity of the first touch stays in force.
    if (note == heldNote)
        return;
    // Comes before the range check on purpose of order: a note outside 0 to 127 starts nothing but
    // still silences the held one.
    release();
    if (note >= 128 || note < 0)
        return;
    heldNote = note;
    editor.engine.noteOn (editor.liveTrack(), note, editor.instrumentIndex, velocity);
    // The status shows velocity on the 0 to 127 scale, cut to a whole number: 0.85 gives 107.95
    // and reads 107.
    editor.setStatus ("Audition: " + noteToText (note) + " (vel " + juce::String ((int) (velocity * 127.0f)) + ")");
    repaint();
}

void Sf2EditorComponent::KeymapPianoCanvas::mouseDown (const juce::MouseEvent& e)
{
    // Zones are tested before keys, so a press that hits a zone selects it and sounds nothing.
    const int zone = zoneAt (e.position);
    if (zone >= 0)
    {
        // The list's own selection callback does the rest, as for a click in the list.
        editor.zoneList.selectRow (zone, false, true);
        // The list does not report a row that was already selected, and its callback does nothing
        // while callbacks are suppressed. In those cases zoneIndex may still name another zone, so
        // it is brought into line here; after a normal callback the two already match.
        if (editor.zoneIndex != zone)
        {
            editor.zoneIndex = zone;
            editor.syncZoneControls();
        }
        editor.waveform->repaint();
        repaint();
        return;
    }
    // keyAt takes the velocity by reference; 0.85 stands unless it writes another value.
    float velocity = 0.85f;
    const int key = keyAt (e.position, velocity);
    if (key >= 0)
        auditionKey (key, velocity);
}

void Sf2EditorComponent::KeymapPianoCanvas::mouseDrag (const juce::MouseEvent& e)
{
    // A drag plays keys but never selects a zone. Moving off the keys silences the note and moving
    // back on starts a new one, and because the place of the press is not remembered, a drag begun
    // on a zone also plays the keys it reaches.
    float velocity = 0.85f;
    const int key = keyAt (e.position, velocity);
    if (key < 0)
        release();
    else
        auditionKey (key, velocity);
}

void Sf2EditorComponent::KeymapPianoCanvas::mouseUp (const juce::MouseEvent&) { release(); }

void Sf2EditorComponent::KeymapPianoCanvas::mouseExit (const juce::MouseEvent& e)
{
    // With the left button held the drag is still running, and mouseDrag decides when the note
    // ends. Otherwise the pointer is gone and a held note would have nothing left to stop it.
    if (! e.mods.isLeftButtonDown())
        release();
}

// Paints in layers, each over the last: background, octave lines, zones, white keys, black keys,
// border. The drawn range is notes 24 to 96, and the same limits recur in the loops and clipping
// below, so they have to change together.
void Sf2EditorComponent::KeymapPianoCanvas::paint (juce::Graphics& g)
{
    const auto& p = editorPalette();
    const auto bounds = getLocalBounds().toFloat();
    const auto geo = geometry();
    g.setColour (p[1].darker (0.22f));
    g.fillRoundedRectangle (bounds, 6.0f);

    g.setColour (p[0].darker (0.15f));
    g.fillRoundedRectangle (geo.strip, 4.0f);
    g.setFont (8.5f);
    // One line for each C from 24 to 96, seven in all. They lie under the translucent zones and
    // show through.
    for (int k = 24; k <= 96; k += 12)
    {
        const float x = geo.keyX ((float) k);
        g.setColour (p[2].withAlpha (0.4f));
        g.fillRect (x, geo.strip.getY(), 1.0f, geo.strip.getHeight());
        g.setColour (p[7].withAlpha (0.55f));
        g.drawText (noteToText (k), juce::Rectangle<float> (x + 2.0f, geo.strip.getY() + 1.0f, 24.0f, 10.0f),
                    juce::Justification::centredLeft, false);
    }

    const auto* preset = editor.currentPreset();
    const auto* selected = editor.selectedZone();
    if (preset != nullptr)
    {
        for (int i = 0; i < (int) preset->zones.size(); ++i)
        {
            const auto& z = preset->zones[(size_t) i];
            // A zone wholly outside the drawn range is skipped; one that overlaps it is cut to the
            // range by the two limits below.
            if (z.keyHi < 24 || z.keyLo > 96)
                continue;
            // keyX gives the left edge of a key, so the right edge of a zone is the left edge of
            // the key after keyHi. A zone on note 60 alone runs from keyX(60) to keyX(61), less
            // half a pixel on both sides; 97 is the right edge of the last drawn key, 96.
            const float x0 = geo.keyX ((float) juce::jmax (z.keyLo, 24)) + 0.5f;
            const float x1 = geo.keyX ((float) juce::jmin (z.keyHi + 1, 97)) - 0.5f;
            const float inner = geo.strip.getHeight() - 4.0f;
            // Velocity grows upwards while y grows downwards, hence the 1 minus. velHi 127 lands 2
            // pixels under the top of the strip and velLo 0 lands 2 pixels above its bottom.
            const float yTop = geo.strip.getY() + 2.0f + (1.0f - (float) z.velHi / 127.0f) * inner;
            const float yBottom = geo.strip.getY() + 2.0f + (1.0f - (float) z.velLo / 127.0f) * inner;
            // The minimum of 3 by 5 pixels keeps a zone of one key or one velocity visible.
            const juce::Rectangle<float> r (x0, yTop, juce::jmax (x1 - x0, 3.0f), juce::jmax (yBottom - yTop, 5.0f));
            // Compared by address, not by content, so of two zones with equal settings just one is
            // drawn as selected.
            const bool isSelected = &z == selected;
            const auto colour = zoneColour (i);
            // Muting wins over selection for the fill, but a selected muted zone still gets the
            // white outline below.
            g.setColour (colour.withAlpha (z.muted ? 0.14f : isSelected ? 0.58f : 0.28f));
            g.fillRoundedRectangle (r, 2.5f);
            if (isSelected)
                g.setColour (juce::Colours::white.withAlpha (0.92f));
            else
                g.setColour (colour.withAlpha (z.muted ? 0.25f : 0.75f));
            g.drawRoundedRectangle (r, 2.5f, isSelected ? 1.5f : 0.9f);
            // The dot marks the root key of the selected zone, halfway across that key's column.
            // It depends only on the root being in the drawn range, so it can sit outside the
            // zone's own rectangle.
            if (isSelected && z.rootKey >= 24 && z.rootKey <= 96)
            {
                const float cx = (geo.keyX ((float) z.rootKey) + geo.keyX ((float) z.rootKey + 1.0f)) * 0.5f;
                g.setColour (p[5]);
                g.fillEllipse (cx - 3.5f, r.getCentreY() - 3.5f, 7.0f, 7.0f);
            }
        }
    }

    // A key lights up for the note held with the mouse here and also for notes flagged in the
    // editor's activeKeys.
    const auto sounding = [&] (int k) { return k == heldNote || editor.activeKeys[(size_t) k]; };
    const auto inZone = [&] (int k) { return selected != nullptr && k >= selected->keyLo && k <= selected->keyHi; };
    const auto isRoot = [&] (int k) { return selected != nullptr && k == selected->rootKey; };
    // White keys take a pass of their own, because the black keys overlap them and must be drawn
    // afterwards.
    for (int k = 24; k <= 96; ++k)
    {
        if (Sf2KeymapGeometry::isBlack (k))
            continue;
        auto r = geo.keyRect (k);
        r = r.withX (r.getX() + 0.5f).withWidth (juce::jmax (r.getWidth() - 1.0f, 0.0f));
        // First match wins: sounding, then root key, then inside the selected zone, then plain.
        // The black keys below use the same order.
        g.setColour (sounding (k) ? p[3] : isRoot (k) ? p[5].interpolatedWith (juce::Colours::white, 0.55f)
                                       : inZone (k)   ? juce::Colour (0xffe7edf5)
                                                      : juce::Colour (0xffbac2cc));
        g.fillRoundedRectangle (r, 2.0f);
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.drawRoundedRectangle (r, 2.0f, 0.8f);
        if (k % 12 == 0)
        {
            g.setColour (sounding (k) ? juce::Colours::black : juce::Colour (0xff3a424e));
            g.setFont (juce::Font (8.5f, juce::Font::bold));
            // Octave names count from note 24 as C1: 60 / 12 - 1 gives C4, and 96 gives C7.
            g.drawText ("C" + juce::String (k / 12 - 1), juce::Rectangle<float> (r.getX(), r.getBottom() - 13.0f, r.getWidth(), 12.0f),
                        juce::Justification::centred, false);
        }
    }
    for (int k = 24; k <= 96; ++k)
    {
        if (! Sf2KeymapGeometry::isBlack (k))
            continue;
        const auto r = geo.keyRect (k);
        g.setColour (sounding (k) ? p[3].brighter (0.15f) : isRoot (k) ? p[5].darker (0.15f)
                                  : inZone (k)                          ? juce::Colour (0xff1f252f)
                                                                         : juce::Colour (0xff343b46));
        g.fillRoundedRectangle (r, 2.0f);
        g.setColour (juce::Colours::black.withAlpha (0.75f));
        g.drawRoundedRectangle (r, 2.0f, 0.8f);
    }

    g.setColour (p[2]);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 6.0f, 1.0f);
}

//==============================================================================
void Sf2EditorComponent::ZoneWaveformCanvas::paint (juce::Graphics& g)
{
    // Draws the selected zone's samples as one column per pixel, a pale peak range with a brighter
    // RMS core, then lays the loop region on top.
    const auto& p = editorPalette();
    const auto bounds = getLocalBounds().toFloat();
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    g.setColour (p[1].darker (0.28f));
    g.fillRoundedRectangle (bounds, 6.0f);
    // Called on every way out, early returns included, so the frame is present and drawn over the
    // content.
    const auto outline = [&]
    {
        g.setColour (p[2]);
        g.drawRoundedRectangle (bounds.reduced (0.5f), 6.0f, 1.0f);
    };

    const auto* zone = editor.selectedZone();
    const auto* data = editor.soundFont.get();
    // The last test asks for at least two samples between start and end. It also guarantees start
    // is below end, which the clamping further down relies on.
    if (zone == nullptr || data == nullptr || data->pcmSize() == 0 || zone->start + 1 >= zone->end)
    {
        g.setColour (p[7]);
        g.setFont (11.5f);
        g.drawText ("Select a zone to inspect its PCM sample & loop region", getLocalBounds(), juce::Justification::centred,
                    true);
        return outline();
    }
    const auto size = data->pcmSize();
    // Both ends are cut to the sample data really present. With 1000 samples loaded, a zone from
    // 900 to 1200 gives 900 to 1000 and a count of 100; a zone starting past the data gives 0 and
    // stops at the next check.
    const auto s = juce::jmin ((size_t) zone->start, size), e = juce::jmin ((size_t) zone->end, size);
    const int count = (int) (e - s);
    if (count < 2)
        return outline();

    const float headerH = juce::jmin (h - 8.0f, 15.0f);
    g.setColour (p[7]);
    g.setFont (juce::Font (10.0f, juce::Font::bold));
    g.drawText (sf2ZoneWaveHeader (*zone, count), juce::Rectangle<float> (x + 6.0f, y + 4.0f, juce::jmax (w - 12.0f, 0.0f), headerH),
                juce::Justification::centredLeft, true);

    // The wave area is what remains below the header inside 4 pixel margins. For a height of 100
    // the header takes 15, waveH is 77 and amp 34.65, so a full-scale peak stops short of the
    // area's edge.
    const float top = y + 4.0f + headerH, waveH = juce::jmax (h - 8.0f, 0.0f) - headerH;
    const float centre = top + waveH * 0.5f, amp = 0.45f * waveH, left = x + 6.0f;
    g.setColour (p[2].withAlpha (0.45f));
    g.fillRect (left, centre, juce::jmax (w - 12.0f, 0.0f), 1.0f);

    // One column per pixel between side margins of 6. The minimum of 1 keeps the column count
    // usable on a canvas narrower than its margins.
    const int n = juce::jmax ((int) w - 12, 1);
    const auto colour = zoneColour (editor.zoneIndex);
    const float* samples = data->pcmData() + s;
    for (int i = 0; i < n; ++i)
    {
        const auto col = sf2WaveColumn (samples, count, i, n);
        const float cx = left + (float) i;
        g.setColour (colour.withAlpha (zone->muted ? 0.25f : 0.65f));
        // The maximum gives the upper edge because y grows downwards. A silent column has no
        // height, so the 1 pixel minimum below keeps the line unbroken.
        const float y0 = centre - col.max * amp, y1 = centre - col.min * amp;
        g.fillRect (cx, y0, 1.0f, juce::jmax (y1 - y0, 1.0f));
        g.setColour (colour.brighter (0.3f).withAlpha (zone->muted ? 0.35f : 0.92f));
        g.fillRect (cx, centre - col.rms * amp, 1.0f, juce::jmax (2.0f * col.rms * amp, 1.0f));
    }

    // Loop points count from the start of the whole sample data, as zone start and end do. The
    // region is drawn only if it spans at least two samples and lies within the clamped part.
    const auto ls = (size_t) zone->loopStart, le = (size_t) zone->loopEnd;
    if (ls + 1 < le && ls >= s && le <= e)
    {
        // Position in the zone scaled to columns: with s 1000, count 2000, n 400 and a loop start
        // of 1500, the line falls 100 pixels right of the left margin.
        const float lx0 = left + (float) n * (float) (ls - s) / (float) count;
        const float lx1 = juce::jmax (left + (float) n * (float) (le - s) / (float) count, lx0 + 1.0f);
        // Just the two lowest bits count. Modes 1 and 3 draw the loop in the strong colour; for 0
        // and 2 the loop points are still shown, but faint and grey.
        const int mode = zone->loopMode & 3;
        const bool active = mode == 1 || mode == 3;
        const auto tint = active ? p[5] : p[7];
        g.setColour (tint.withAlpha (active ? 0.13f : 0.06f));
        g.fillRect (lx0, top, lx1 - lx0, waveH);
        g.setColour (tint.withAlpha (active ? 0.92f : 0.45f));
        g.fillRect (lx0, top, 1.0f, y + h - 4.0f - top);
        g.fillRect (lx1 - 1.0f, top, 1.0f, y + h - 4.0f - top);
    }
    outline();
}

//==============================================================================
void Sf2EditorComponent::PresetListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // JUCE may ask for rows past the end of the list to fill the space below it, so the row is
    // checked before it is used as an index.
    if (row < 0 || row >= (int) editor.presetRows.size())
        return;
    const auto& p = editorPalette();
    if (selected)
    {
        g.setColour (p[3].withAlpha (0.24f));
        g.fillRoundedRectangle (2.0f, 1.0f, (float) width - 4.0f, (float) height - 2.0f, 4.0f);
        g.setColour (p[3]);
        g.fillRect (2, 2, 3, height - 4);
    }
    else if (row % 2 == 1)
    {
        g.setColour (p[1].withAlpha (0.32f));
        g.fillRect (0, 0, width, height);
    }
    g.setFont (juce::Font (11.0f, selected ? juce::Font::bold : juce::Font::plain));
    g.setColour (selected ? p[6] : p[7]);
    g.drawText (editor.presetRows[(size_t) row].text, 9, 0, width - 12, height, juce::Justification::centredLeft, true);
}

void Sf2EditorComponent::PresetListModel::selectedRowsChanged (int row)
{
    // The row is -1 when the selection becomes empty.
    if (editor.suppressCallbacks || row < 0 || row >= (int) editor.presetRows.size())
        return;
    // Rows carry their preset index in presetRows; the row number itself must not be used as one.
    const int preset = editor.presetRows[(size_t) row].presetIndex;
    // Choosing the current preset again would otherwise throw the zone selection back to 0 and
    // send the program to the engine once more.
    if (preset == editor.presetIndex)
        return;
    editor.presetIndex = preset;
    editor.engine.setInstrumentProgram (editor.instrumentIndex, preset);
    // The old zone number may not exist in the new preset, so it is reset before the header is
    // updated and the listener told; the listener then sees the finished change.
    editor.zoneIndex = 0;
    editor.updateHeader();
    if (editor.onInstrumentChanged)
        editor.onInstrumentChanged();
}

void Sf2EditorComponent::PresetListModel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    // No preset is passed on, since the first click of the pair has already selected this row.
    if (row >= 0 && row < (int) editor.presetRows.size())
        editor.auditionMiddleC (420);
}

int Sf2EditorComponent::ZoneListModel::getNumRows()
{
    // Without a current preset the list is simply empty.
    const auto* preset = editor.currentPreset();
    return preset != nullptr ? (int) preset->zones.size() : 0;
}

void Sf2EditorComponent::ZoneListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    const auto* preset = editor.currentPreset();
    if (preset == nullptr || row < 0 || row >= (int) preset->zones.size())
        return;
    const auto& zone = preset->zones[(size_t) row];
    const auto& p = editorPalette();
    // The row is used directly as the zone index, both here and for the colour, so this list has
    // to stay in the preset's own zone order.
    const bool edited = sf2ZoneIsEdited (editor.zoneOverrides, editor.bankIndex, editor.presetIndex, row);
    const auto colour = zoneColour (row);
    if (selected)
    {
        g.setColour (colour.withAlpha (0.24f));
        g.fillRoundedRectangle (2.0f, 1.0f, (float) width - 4.0f, (float) height - 2.0f, 4.0f);
    }
    else if (row % 2 == 1)
    {
        g.setColour (p[1].withAlpha (0.3f));
        g.fillRect (0, 0, width, height);
    }
    g.setColour (zone.muted ? p[7].withAlpha (0.35f) : colour);
    g.fillRoundedRectangle (5.0f, 5.0f, 5.0f, (float) height - 10.0f, 2.0f);

    g.setFont (juce::Font (11.0f, selected ? juce::Font::bold : juce::Font::plain));
    g.setColour (zone.muted ? p[7].withAlpha (0.55f) : selected ? p[6] : p[7]);
    // Two lines of text: the title covers y 2 to 15 and the detail 14 to 26, so the row height has
    // to be at least 26 for both to fit.
    g.drawText (sf2ZoneRowTitle (zone, row, edited), 14, 2, width - 18, 13, juce::Justification::centredLeft, true);
    g.setFont (9.5f);
    g.setColour (p[7].withAlpha (0.78f));
    g.drawText (sf2ZoneRowDetail (zone), 14, 14, width - 18, 12, juce::Justification::centredLeft, true);
}

void Sf2EditorComponent::ZoneListModel::selectedRowsChanged (int row)
{
    if (editor.suppressCallbacks || row < 0 || row >= getNumRows())
        return;
    // Both canvases look up the selected zone when they paint and do not notice a change by
    // themselves, hence the two repaints after the index is set.
    editor.zoneIndex = row;
    editor.syncZoneControls();
    editor.waveform->repaint();
    editor.keymap->repaint();
}
} // namespace velmora
