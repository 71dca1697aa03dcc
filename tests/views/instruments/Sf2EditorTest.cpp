/*
 * Tests the SoundFont editor from the inside: first the free functions that make texts, geometry
 * and waveform columns, then a whole Sf2EditorComponent on an engine, and last the vtool command
 * that prints the same texts. Component tests operate controls found by id, or pass hand-built
 * mouse events, and then check that the engine's stored record, the editor's widgets and status
 * text, and the callback counter agree. Slider, combo and toggle changes are sent synchronously,
 * while button clicks and typed text travel through the message loop, so those steps pump it
 * first. Live notes gather in the engine's queue, which a test empties before counting.
 */
#include "views/instruments/Sf2Editor.h"

#include "ui/SkinManager.h"
#include "document/ProjectSerializer.h"
#include "engine/AudioEngine.h"
#include "support/EngineTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;

namespace
{
const juce::File generalMidiBank ("/usr/share/sounds/sf2/TimGM6mb.sf2");

// The position is passed both as the current point and as the mouse-down point, with one click and
// no drag flag. A drag built this way reports no distance from its start, so what a handler does
// rests on the position alone.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0, 0, 0, 0, &c, &c, juce::Time(), p,
             juce::Time(), 1, false };
}

// The velocity range defaults to the full 0 to 127, so a test names velocities only where they
// matter; the remaining fields keep their defaults until a test sets them.
SoundFontZone zone (int keyLo, int keyHi, int velLo = 0, int velHi = 127)
{
    SoundFontZone z;
    z.keyLo = keyLo;
    z.keyHi = keyHi;
    z.velLo = velLo;
    z.velHi = velHi;
    return z;
}

// A real engine without a device over a song holding Debian's General MIDI
// SoundFont (instrument 1, after a synthesiser) and a two-region SFZ.
class Sf2EditorTest : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        if (! generalMidiBank.existsAsFile())
            GTEST_SKIP() << "needs Debian's timgm6mb-soundfont";
        engine.loadProject (test::synthSong (2));
        // Auditioned notes must carry the selected track. Choosing track 1 lets the space key test
        // tell that apart from a plain zero.
        engine.setSelectedTrack (1);
        juce::String error;
        gm = engine.addSoundFontInstrument (generalMidiBank, &error);
        // Index 1 is relied on later: instrument 0 stays a synthesiser for the refusal tests, and
        // an extracted sample instrument lands at 2.
        ASSERT_EQ (gm, 1) << error;
        editor = std::make_unique<Sf2EditorComponent> (engine, skins, gm);
        // Attached after construction, so the counter misses anything the constructor might send.
        // The first test therefore checks the engine's records as well as the counter.
        editor->onInstrumentChanged = [this] { ++changes; };
        // Lays out the children; without a size, list rows and canvases have no bounds to click or
        // paint in.
        editor->setSize (1060, 656);
    }

    // Ids are matched with their exact wording: "Gain" is the slider for the whole instrument,
    // "zone Gain" the one for the selected zone.
    template <typename T>
    T& control (const juce::String& id)
    {
        auto* c = editor->control<T> (id);
        EXPECT_NE (c, nullptr) << id;
        return *c;
    }

    // Empties the queue as it reads, so a call whose result is ignored discards earlier notes.
    std::vector<LiveNoteEvent> takeNotes()
    {
        std::vector<LiveNoteEvent> out;
        engine.takeQueuedLiveNotes (out);
        return out;
    }

    // Copies the instrument out inside the read callback, so the caller's copy stays as it was
    // while later edits change the project.
    Instrument record (int index)
    {
        Instrument out;
        engine.readProject ([&] (const Project& p) { out = p.instruments[(size_t) index]; });
        return out;
    }

    // Member order matters: JUCE's GUI is built first and destroyed last, and the editor goes
    // before the skins and the engine it was given.
    juce::ScopedJuceInitialiser_GUI gui;
    AudioEngine engine;
    SkinManager skins { {} };
    int gm = -1;
    int changes = 0;
    std::unique_ptr<Sf2EditorComponent> editor;
};
} // namespace

TEST (Sf2EditorTexts, TitlesInfoRowsAndLoops)
{
    // The instrument number is two hexadecimal digits, so 10 prints as 0A and 255 as FF; a
    // negative index prints as two dots.
    EXPECT_EQ (sf2EditorTitle (10, "Grand"), "SOUNDFONT   //   IN 0A  GRAND");
    EXPECT_EQ (sf2EditorTitle (255, "x"), "SOUNDFONT   //   IN FF  X");
    EXPECT_EQ (sf2EditorTitle (-1, "x"), "SOUNDFONT   //   IN ..  X");

    SoundFontData data;
    // 3 * 1024 + 5 is 3077 points, which the info line shows as 3k.
    data.pcm = std::make_shared<const SamplePoints> (SamplePoints (3 * 1024 + 5, 0.0f));
    SoundFontPreset one { 0, 5, "One", { zone (0, 127) } }, two { 0, 12, "Two", { zone (0, 60), zone (61, 127) } };
    data.banks = { { 0, "Bank 000 (GM)", { one, two } } };
    EXPECT_EQ (sf2EditorInfo (&data, 0, 0), "Bank 000 | Prog 005 | 1 zone | 3k PCM");
    EXPECT_EQ (sf2EditorInfo (&data, 0, 1), "Bank 000 | Prog 012 | 2 zones | 3k PCM");
    // The bank holds presets 0 and 1, so index 2 is out of range and reads the same as having no
    // data at all.
    EXPECT_EQ (sf2EditorInfo (&data, 0, 2), "No SF2 loaded");
    EXPECT_EQ (sf2EditorInfo (nullptr, 0, 0), "No SF2 loaded");

    // The search text is trimmed and case is ignored, so "  TW " finds "Two". Its row is 0 but its
    // preset index is 1, which is why a selection has to go through presetIndex and not the row
    // number.
    const auto rows = sf2PresetRows (&data, 0, "  TW ");
    ASSERT_EQ (rows.size(), 1u);
    EXPECT_EQ (rows[0].text, "012  Two");
    EXPECT_EQ (rows[0].presetIndex, 1);
    EXPECT_TRUE (sf2PresetRows (&data, 0, "zzz").empty());
    EXPECT_EQ (sf2PresetRows (&data, 0, {}).size(), 2u);

    auto z = zone (36, 60, 10, 90);
    z.rootKey = 48;
    // Unnamed zones are numbered from one, so index 2 reads Zone 3. The flag adds the asterisk and
    // muting adds [M], independently of each other.
    EXPECT_EQ (sf2ZoneRowTitle (z, 2, false), "Zone 3");
    z.muted = true;
    z.name = "Kick";
    EXPECT_EQ (sf2ZoneRowTitle (z, 0, true), "Kick * [M]");
    // The octave is key / 12 - 1: key 36 gives C-2, 48 gives C-3 and 60 gives C-4.
    EXPECT_EQ (sf2ZoneRowDetail (z), "C-2..C-4  v10-90  R:C-3");
    z.name = {};
    z.sampleRate = 4000.0;
    z.loopMode = 3;
    // 16000 samples at the 8000 Hz floor last 2.000 s; the stored 4000 Hz would give 4.000 s. The
    // header still prints the stored rate.
    EXPECT_EQ (sf2ZoneWaveHeader (z, 16000), "Zone PCM  |  4000 Hz  |  2.000 s (16000 smp)  |  Loop+Rel")
        << "rates below 8 kHz count as 8 kHz for the duration";

    struct Loop
    {
        unsigned start, end, loopStart, loopEnd;
        int length, relStart, relEnd;
    };
    // Loop points become offsets from the zone's start: 300 and 900 with start 100 give 200 and
    // 800. In the second case 50 lies before the start and 5000 past the end, so they clamp to 0
    // and 1000; a bare unsigned 50 - 100 would wrap to a huge number. An empty zone and a
    // one-sample zone both report length 2, so the length never reaches zero.
    for (const auto& c : { Loop { 100, 1100, 300, 900, 1000, 200, 800 }, Loop { 100, 1100, 50, 5000, 1000, 0, 1000 },
                           Loop { 100, 100, 0, 0, 2, 0, 2 }, Loop { 100, 101, 100, 101, 2, 0, 1 } })
    {
        auto q = zone (0, 127);
        q.start = c.start;
        q.end = c.end;
        q.loopStart = c.loopStart;
        q.loopEnd = c.loopEnd;
        const auto loop = sf2RelativeLoop (q);
        EXPECT_EQ (loop.length, c.length);
        EXPECT_EQ (loop.start, c.relStart);
        EXPECT_EQ (loop.end, c.relEnd);
    }
}

TEST (Sf2EditorTexts, KeymapHitTestsAndWaveColumns)
{
    // The height splits into margin 4, strip 44, gap 4, piano 56 and margin 4, which makes 112.
    const Sf2KeymapGeometry geo ({ 0, 0, 438, 112 });
    EXPECT_EQ (geo.strip, juce::Rectangle<float> (4, 4, 430, 44));
    EXPECT_EQ (geo.piano, juce::Rectangle<float> (4, 52, 430, 56));

    // Near the top of the boundary between C2 and D2 lies C#2; lower down only white keys.
    const float boundary = 4.0f + geo.whiteWidth;
    float velocity = 0.0f;
    EXPECT_EQ (geo.keyAt ({ boundary + 1.0f, 56.0f }, velocity), 25);
    EXPECT_EQ (geo.keyAt ({ boundary + 1.0f, 100.0f }, velocity), 26);
    EXPECT_GT (velocity, 0.9f) << "a key played near its bottom is louder";
    EXPECT_EQ (geo.keyAt ({ 5.0f, 53.0f }, velocity), 24);
    // Velocity grows evenly from 0.35 at the piano's top edge to 1 at its bottom. At y = 53 the
    // point is 1 pixel into 56, hence 0.35 + 0.65 / 56; at y = 100 it is 48 pixels in, about
    // 0.907.
    EXPECT_NEAR (velocity, 0.35f + 0.65f / 56.0f, 1e-4f);
    EXPECT_EQ (geo.keyAt ({ 5.0f, 30.0f }, velocity), -1);
    EXPECT_EQ (geo.keyAt ({ 433.0f, 100.0f }, velocity), 96);

    // Two zones over one key: the velocity split decides, the key range alone next.
    SoundFontPreset preset { 0, 0, "p", { zone (48, 72, 0, 63), zone (48, 72, 64, 127), zone (60, 84, 0, 40) } };
    // Half a key is added to aim at the key's middle, away from the edges where rounding could
    // choose a neighbour.
    const auto xOf = [&] (int key) { return geo.keyX ((float) key + 0.5f); };
    EXPECT_EQ (geo.zoneAt (&preset, { xOf (60), 10.0f }), 1) << "loud";
    EXPECT_EQ (geo.zoneAt (&preset, { xOf (60), 46.0f }), 0) << "soft";
    EXPECT_EQ (geo.zoneAt (&preset, { xOf (80), 10.0f }), 2) << "no velocity fits: key range alone";
    EXPECT_EQ (geo.zoneAt (&preset, { xOf (30), 10.0f }), -1);
    EXPECT_EQ (geo.zoneAt (&preset, { xOf (60), 60.0f }), -1) << "the piano is not the zone map";

    // A column of a ten-million-sample zone reads about 128 samples, yet finds the peaks.
    std::vector<float> samples (10'000'000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::sin ((float) i * 0.001f);
    // Ten million samples over 500 columns is 20000 per column. One sine cycle takes about 6283
    // samples, so the column holds some three cycles, and 128 reads lie about 156 samples apart,
    // close enough to come within one percent of both peaks. A sine's RMS is 0.707.
    const auto col = sf2WaveColumn (samples.data(), (int) samples.size(), 3, 500);
    EXPECT_GT (col.max, 0.99f);
    EXPECT_LT (col.min, -0.99f);
    EXPECT_NEAR (col.rms, 0.707f, 0.05f);
    // Three samples over ten columns leave less than one sample per column. Those samples are 0,
    // 0.001 and 0.002, so the maximum cannot be negative once one is read.
    const auto tail = sf2WaveColumn (samples.data(), 3, 5, 10);
    EXPECT_GE (tail.max, 0.0f) << "a column past a short zone still reads one sample";
}

TEST_F (Sf2EditorTest, ReadsTheEngineAndWritesNothingBack)
{
    EXPECT_EQ (changes, 0);
    // Filling the widgets from the engine must not count as an edit, or opening the editor would
    // alter the song.
    EXPECT_EQ (engine.getSf2Modifiers (gm), Sf2Modifiers {});
    EXPECT_TRUE (engine.getSf2ZoneOverrides (gm).empty());
    EXPECT_EQ (editor->titleText(), "SOUNDFONT   //   IN 01  " + record (gm).name.toUpperCase());
    EXPECT_TRUE (editor->infoText().startsWith ("Bank 000 | Prog 000 | ")) << editor->infoText();
    EXPECT_EQ (editor->statusText(), "Original .sf2 on disk is never modified (non-destructive)");
    EXPECT_EQ (control<juce::ComboBox> ("Bank").getNumItems(), 2);
    EXPECT_EQ (editor->getPresetRows().front().text, "000  Piano 1");
    EXPECT_EQ (editor->presetListBox().getSelectedRow(), 0);
    EXPECT_EQ (editor->zoneListBox().getSelectedRow(), 0);
    // The sliders show milliseconds while the record keeps seconds: 5 here is the default attack
    // of 0.005.
    EXPECT_DOUBLE_EQ (control<juce::Slider> ("Attack").getValue(), 5.0);
    EXPECT_EQ (control<juce::ComboBox> ("Voices").getSelectedId(), 32);
    EXPECT_TRUE (control<juce::Slider> ("zone Gain").isEnabled());
}

TEST_F (Sf2EditorTest, GlobalShapingSendsTheWholeRecord)
{
    // Synchronous notification runs the editor's handler before setValue returns, so status and
    // engine can be checked at once.
    control<juce::Slider> ("Cutoff").setValue (2500, juce::sendNotificationSync);
    EXPECT_EQ (editor->statusText(), "Filter Cutoff: 2500 Hz");
    control<juce::Slider> ("Gain").setValue (-3.4, juce::sendNotificationSync);
    EXPECT_EQ (editor->statusText(), "SF2 Gain: -3.4 dB");
    control<juce::ComboBox> ("Voices").setSelectedId (8, juce::sendNotificationSync);
    EXPECT_EQ (editor->statusText(), "Polyphony: 8 Voices");
    auto stored = engine.getSf2Modifiers (gm);
    EXPECT_FLOAT_EQ (stored.filterCutoffHz, 2500.0f);
    EXPECT_NEAR (stored.gainDb, -3.4f, 1e-4f);
    EXPECT_EQ (stored.maxPolyphony, 8);
    EXPECT_FALSE (stored.overrideEnv);
    // One callback for each of the three controls moved.
    EXPECT_EQ (changes, 3);

    // Any ADSR slider turns the override on and ticks its toggle, in one engine call.
    control<juce::Slider> ("Release").setValue (900, juce::sendNotificationSync);
    stored = engine.getSf2Modifiers (gm);
    EXPECT_TRUE (stored.overrideEnv);
    EXPECT_NEAR (stored.envReleaseSec, 0.9f, 1e-4f);
    EXPECT_TRUE (control<juce::ToggleButton> ("Override Env").getToggleState());
    EXPECT_EQ (editor->statusText(), "Release: 900 ms");
    // The count rises by one although two fields change and the toggle ticks itself; setting the
    // toggle must not send a second edit.
    EXPECT_EQ (changes, 4);

    control<juce::Button> ("Default").triggerClick();
    // triggerClick posts a message and returns, so the button's handler runs during this pump. The
    // other button clicks need the same step.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    stored = engine.getSf2Modifiers (gm);
    EXPECT_FALSE (stored.overrideEnv);
    EXPECT_FLOAT_EQ (stored.envAttackSec, 0.005f);
    EXPECT_FLOAT_EQ (stored.envDecaySec, 0.25f);
    EXPECT_FLOAT_EQ (stored.envSustain, 0.85f);
    EXPECT_FLOAT_EQ (stored.envReleaseSec, 0.18f);
    EXPECT_FLOAT_EQ (stored.filterCutoffHz, 2500.0f) << "the rest of the record is kept";
    EXPECT_DOUBLE_EQ (control<juce::Slider> ("Release").getValue(), 180.0);
    EXPECT_EQ (editor->statusText(), "Restored native SF2 envelope");

    // Saved with the song.
    EXPECT_EQ (record (gm).sf2Modifiers, stored);

    // An instrument that is not a SoundFont refuses: no status, no callback.
    editor->setInstrumentIndex (0);
    // Read after the switch to instrument 0, so that only the refused edit is measured. The status
    // text is left over from the previous instrument, which shows that nothing new was written.
    const auto before = changes;
    control<juce::Slider> ("Fine").setValue (12, juce::sendNotificationSync);
    EXPECT_EQ (changes, before);
    EXPECT_EQ (editor->statusText(), "Restored native SF2 envelope");
}

TEST_F (Sf2EditorTest, ZoneEditsKeepPairsInOrderAndCanBeUndone)
{
    const auto* first = editor->selectedZone();
    ASSERT_NE (first, nullptr);
    // Kept as a plain number because the edits below change the zone that the pointer was taken
    // from.
    const int originalKeyHi = first->keyHi;

    auto& keyLo = control<juce::ComboBox> ("Key Lo");
    // Combo ids are the key plus one, since JUCE uses id 0 for no selection. If the zone ended at
    // key 50, id 61 would choose key 60, and Key Hi would follow to 60, also id 61. The raised key
    // has to stay within 127.
    keyLo.setSelectedId (originalKeyHi + 10 + 1, juce::sendNotificationSync);
    auto overrides = engine.getSf2ZoneOverrides (gm);
    ASSERT_EQ (overrides.size(), 1u);
    EXPECT_EQ (overrides[0].keyLo, originalKeyHi + 10);
    EXPECT_EQ (overrides[0].keyHi, originalKeyHi + 10) << "Key Hi moved up to Key Lo";
    EXPECT_EQ (control<juce::ComboBox> ("Key Hi").getSelectedId(), originalKeyHi + 11);
    EXPECT_EQ (editor->statusText(), "Updated zone key range");

    // Loop S past Loop E pushes Loop E up, never past its maximum.
    auto& loopS = control<juce::Slider> ("Loop S");
    auto& loopE = control<juce::Slider> ("Loop E");
    loopS.setValue (loopS.getMaximum(), juce::sendNotificationSync);
    overrides = engine.getSf2ZoneOverrides (gm);
    ASSERT_EQ (overrides.size(), 1u) << "the same zone's override is replaced";
    EXPECT_DOUBLE_EQ (loopE.getValue(), loopE.getMaximum());
    // The loop must keep at least one sample even with its start at the maximum, so the start's
    // own range has to stop short of the end's.
    EXPECT_GE (overrides[0].loopEndRel, overrides[0].loopStartRel + 1);

    // Vel Hi goes to 20 first, so raising Vel Lo to 50 crosses it and pulls it up: both end at 50.
    control<juce::Slider> ("Vel Hi").setValue (20, juce::sendNotificationSync);
    control<juce::Slider> ("Vel Lo").setValue (50, juce::sendNotificationSync);
    control<juce::ToggleButton> ("Mute").setToggleState (true, juce::sendNotificationSync);
    overrides = engine.getSf2ZoneOverrides (gm);
    EXPECT_EQ (overrides[0].velLo, 50);
    EXPECT_EQ (overrides[0].velHi, 50);
    EXPECT_TRUE (overrides[0].muted);
    EXPECT_EQ (editor->statusText(), "Muted zone");
    EXPECT_TRUE (editor->selectedZone()->muted) << "the engine's data comes back with the override applied";
    EXPECT_EQ (record (gm).sf2ZoneOverrides, overrides);
    const int edits = changes;

    control<juce::Button> ("Reset Zone").triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (engine.getSf2ZoneOverrides (gm).empty());
    EXPECT_EQ (editor->selectedZone()->keyHi, originalKeyHi);
    EXPECT_EQ (control<juce::ComboBox> ("Key Lo").getSelectedId(), editor->selectedZone()->keyLo + 1);
    EXPECT_EQ (editor->statusText(), "Reverted zone to original .sf2 values");
    // A reset removes the override altogether and does not store the original values as a new one.
    // It counts as a single change.
    EXPECT_EQ (changes, edits + 1);

    control<juce::Slider> ("zone Tune").setValue (1.25, juce::sendNotificationSync);
    EXPECT_EQ (editor->statusText(), "Zone Tune: 1.25 st");
    // With a zone override and a changed cutoff both in place, Reset All has something of each
    // kind to clear.
    control<juce::Slider> ("Cutoff").setValue (900, juce::sendNotificationSync);
    control<juce::Button> ("Reset All").triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (engine.getSf2ZoneOverrides (gm).empty());
    EXPECT_EQ (engine.getSf2Modifiers (gm), Sf2Modifiers {});
    EXPECT_DOUBLE_EQ (control<juce::Slider> ("Cutoff").getValue(), 19900.0);
    EXPECT_EQ (editor->statusText(), "Reset all SF2 tweaks to original defaults");

    int created = -1;
    editor->onSampleInstrumentCreated = [&] (int k) { created = k; };
    control<juce::Button> ("Extract -> Sample").triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // The new sampler is appended after the synthesiser and the SoundFont, so the callback
    // receives index 2.
    ASSERT_EQ (created, 2);
    EXPECT_EQ (record (2).kind, InstrumentKind::Sampler);
    EXPECT_EQ (editor->statusText(), "Extracted zone to new Sample Instrument IN 02");

    control<juce::Button> ("Audition Zone").triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // Auditioning a zone runs through the engine's preview, which is why the check asks for that
    // and not for queued notes; Panic has to stop it too.
    EXPECT_TRUE (engine.isPreviewPlaying());
    EXPECT_TRUE (editor->statusText().startsWith ("Auditioning zone PCM: "));
    control<juce::Button> ("Panic").triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (engine.isPreviewPlaying());
    EXPECT_EQ (editor->statusText(), "All notes off");
}

TEST_F (Sf2EditorTest, BanksPresetsSearchAndArrowKeys)
{
    auto& searchBox = control<juce::TextEditor> ("Search");
    // The text editor reports a change asynchronously, as it does on screen.
    const auto type = [&] (const juce::String& text)
    {
        searchBox.setText (text, true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    };
    type ("no such preset");
    EXPECT_TRUE (editor->getPresetRows().empty());
    // A filter that hides the current preset clears the list's selection but must not change the
    // preset in the engine.
    EXPECT_EQ (editor->presetListBox().getSelectedRow(), -1);
    EXPECT_EQ (editor->getPresetIndex(), 0) << "the current preset is unchanged";
    type ("guitar");
    ASSERT_FALSE (editor->getPresetRows().empty());
    EXPECT_TRUE (editor->getPresetRows().front().text.containsIgnoreCase ("guitar"));

    // A click on a row picks the preset in the engine.
    editor->presetListBox().selectRow (1);
    // Row 1 of the filtered list is not preset 1, so the expected program is taken from the row's
    // presetIndex.
    const int chosen = editor->getPresetRows()[1].presetIndex;
    EXPECT_EQ (record (gm).programIndex, chosen);
    EXPECT_EQ (editor->getZoneIndex(), 0);
    type ({});

    control<juce::ComboBox> ("Bank").setSelectedId (2, juce::sendNotificationSync);
    // Bank ids start at one, so id 2 is position 1 in the bank list. The record stores that
    // position, while the info text shows the bank's own number, 128. Changing the bank also
    // returns the preset to 0.
    EXPECT_EQ (record (gm).bankIndex, 1);
    EXPECT_EQ (editor->getPresetIndex(), 0);
    EXPECT_TRUE (editor->infoText().startsWith ("Bank 128 | ")) << editor->infoText();

    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (record (gm).bankIndex, 0);
    EXPECT_EQ (control<juce::ComboBox> ("Bank").getSelectedId(), 1);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (record (gm).programIndex, 1);
    EXPECT_EQ (editor->getPresetIndex(), 1);
    // With Shift held the arrow is declined: the return value is false, so the key can pass on to
    // another handler, and the program stays put.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (record (gm).programIndex, 1);
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('q')));

    // Space auditions middle C and lets it go.
    takeNotes();
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    // The editor sends the note-off by itself a while after the key press; 700 ms of pumping is
    // enough for both events to be queued.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (700);
    const auto notes = takeNotes();
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_EQ (notes[0].note, 60);
    EXPECT_EQ (notes[0].kind, 1);
    EXPECT_EQ (notes[0].track, 1);
    EXPECT_EQ (notes[1].kind, 0);
}

TEST_F (Sf2EditorTest, ThePianoGlidesAndTheZoneMapSelects)
{
    auto& canvas = editor->keymapCanvas();
    // Built from the canvas's own bounds, so the computed points fall on the keys the canvas
    // itself hit-tests.
    const Sf2KeymapGeometry geo (canvas.getLocalBounds().toFloat());
    takeNotes();
    // Three pixels above the bottom edge lie only white keys, and the velocity there is close to
    // 1, as the check for more than 0.9 needs.
    const float lowY = geo.piano.getBottom() - 3.0f;
    canvas.mouseDown (mouseAt (canvas, { geo.keyRect (60).getCentreX(), lowY }));
    canvas.mouseDrag (mouseAt (canvas, { geo.keyRect (62).getCentreX(), lowY }));
    // A move of one pixel within key 62 must not strike it again. Leaving for the strip then ends
    // the note, so mouseUp has nothing left to release.
    canvas.mouseDrag (mouseAt (canvas, { geo.keyRect (62).getCentreX() + 1.0f, lowY }));
    canvas.mouseDrag (mouseAt (canvas, { geo.keyRect (62).getCentreX(), geo.strip.getCentreY() }));
    canvas.mouseUp (mouseAt (canvas, { 0, 0 }));
    const auto notes = takeNotes();
    ASSERT_EQ (notes.size(), 4u) << "on 60, off 60, on 62, off 62 (dragged off the keys)";
    EXPECT_TRUE (notes[0].kind == 1 && notes[0].note == 60 && notes[0].velocity > 0.9f);
    EXPECT_TRUE (notes[1].kind == 0 && notes[1].note == 60);
    EXPECT_TRUE (notes[2].kind == 1 && notes[2].note == 62);
    EXPECT_TRUE (notes[3].kind == 0 && notes[3].note == 62);
    EXPECT_TRUE (editor->statusText().startsWith ("Audition: D-4 (vel ")) << editor->statusText();

    // A click on the zone map selects the zone under it, lists and all.
    const auto* preset = editor->currentPreset();
    ASSERT_NE (preset, nullptr);
    int target = -1;
    // Searches from the last zone down and leaves out zone 0, which is already selected and would
    // prove nothing. The key limits 40 and 90 keep the point well inside the drawn range of 24 to
    // 96.
    for (int i = (int) preset->zones.size() - 1; i > 0 && target < 0; --i)
        if (preset->zones[(size_t) i].keyLo >= 40 && preset->zones[(size_t) i].keyHi <= 90)
            target = i;
    ASSERT_GT (target, 0);
    const auto& z = preset->zones[(size_t) target];
    const juce::Point<float> at (geo.keyX ((float) (z.keyLo + z.keyHi) * 0.5f + 0.5f), geo.strip.getCentreY());
    // Another zone may cover the same point, so the expected index comes from the hit test and
    // need not equal target.
    const int expected = geo.zoneAt (preset, at);
    canvas.mouseDown (mouseAt (canvas, at));
    EXPECT_EQ (editor->getZoneIndex(), expected);
    EXPECT_EQ (editor->zoneListBox().getSelectedRow(), expected);
    EXPECT_EQ (control<juce::ComboBox> ("Key Lo").getSelectedId(), preset->zones[(size_t) expected].keyLo + 1);
    EXPECT_TRUE (engine.getSf2ZoneOverrides (gm).empty()) << "selecting is editor state only";

    // The key poll repaints only on a change.
    EXPECT_FALSE (editor->pollActiveKeys());
    engine.noteOn (1, 64, gm, 0.9f);
    // No device drives this engine, so blocks are rendered by hand to make the note sound before
    // the poll. The first poll reports the change; the second sees the same keys and returns
    // false.
    test::renderPeak (engine, 2);
    EXPECT_TRUE (editor->pollActiveKeys());
    EXPECT_FALSE (editor->pollActiveKeys());
}

TEST_F (Sf2EditorTest, PaintsTheWaveformTheKeymapAndTheLists)
{
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    scratch().createDirectory();
    {
        juce::FileOutputStream out (scratch().getChildFile ("sf2-editor.png"));
        juce::PNGImageFormat png;
        EXPECT_TRUE (png.writeImageToStream (image, out));
    }
    // The waveform's centre row holds the zone's colour (the accent, zone 0).
    const auto wave = editor->waveformCanvas().getBoundsInParent();
    int accentPixels = 0;
    for (int x = wave.getX() + 10; x < wave.getRight() - 10; ++x)
    {
        const auto c = image.getPixelAt (x, wave.getCentreY() + 7);
        // Counts pixels that are clearly blue: above 150 and more than 40 above red. A third of
        // the canvas width is enough, so columns where the wave is thin do not fail the test.
        if (c.getBlue() > 150 && c.getBlue() > c.getRed() + 40)
            ++accentPixels;
    }
    EXPECT_GT (accentPixels, wave.getWidth() / 3);

    // The piano's white keys are light, the black ones dark.
    const auto keys = editor->keymapCanvas().getBoundsInParent();
    const Sf2KeymapGeometry geo (editor->keymapCanvas().getLocalBounds().toFloat());
    // Key 26 is D2, a white key, sampled 16 pixels above its bottom where no black key covers it.
    // Key 25 is C#2, sampled at its centre.
    const auto white = geo.keyRect (26), black = geo.keyRect (25);
    EXPECT_GT (image.getPixelAt (keys.getX() + (int) white.getCentreX(), keys.getY() + (int) white.getBottom() - 16).getBrightness(), 0.7f);
    EXPECT_LT (image.getPixelAt (keys.getX() + (int) black.getCentreX(), keys.getY() + (int) black.getCentreY()).getBrightness(), 0.35f);

    // Without a SoundFont the editor says so and keeps its zone controls off.
    Sf2EditorComponent empty (engine, skins, 0);
    empty.setSize (900, 600);
    EXPECT_EQ (empty.infoText(), "No SF2 loaded");
    EXPECT_FALSE (empty.control<juce::Slider> ("zone Gain")->isEnabled());
    EXPECT_TRUE (empty.createComponentSnapshot (empty.getLocalBounds()).isValid());
}

TEST_F (Sf2EditorTest, AnSfzInstrumentListsItsRegions)
{
    const auto wav = scratch().getChildFile ("tone.wav");
    scratch().createDirectory();
    {
        juce::AudioBuffer<float> tone (1, 4410);
        // 0.0627 radians per sample is about 100 samples per cycle, or 440 Hz at 44100 Hz. The
        // 4410 samples last a tenth of a second.
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, 0.5f * std::sin ((float) i * 0.0627f));
        juce::WavAudioFormat format;
        // The writer takes over the stream and completes the WAV header when it is destroyed, so
        // this block has to end before the SFZ loader opens the file.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::FileOutputStream (wav), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }
    const auto sfz = scratch().getChildFile ("two.sfz");
    // The sample names are relative, so the SFZ is written to the same folder as the WAV.
    sfz.replaceWithText ("<region> sample=tone.wav lokey=40 hikey=59 pitch_keycenter=50\n"
                         "<region> sample=tone.wav lokey=60 hikey=80 loop_mode=loop_continuous loop_start=100 loop_end=4000\n");
    juce::String error;
    const int index = engine.addSoundFontInstrument (sfz, &error);
    ASSERT_GE (index, 0) << error;
    Sf2EditorComponent sfzEditor (engine, skins, index);
    sfzEditor.setSize (1060, 656);
    ASSERT_NE (sfzEditor.currentPreset(), nullptr);
    EXPECT_EQ (sfzEditor.currentPreset()->zones.size(), 2u);
    EXPECT_TRUE (sfzEditor.infoText().contains ("| 2 zones |")) << sfzEditor.infoText();
    sfzEditor.zoneListBox().selectRow (1);
    EXPECT_EQ (sfzEditor.getZoneIndex(), 1);
    EXPECT_EQ (sfzEditor.control<juce::ComboBox> ("zone Loop")->getSelectedId(), 2);
    // The slider's limit is the length of the whole sample, 4410, not the region's loop_end of
    // 4000, so the loop can still be lengthened.
    EXPECT_DOUBLE_EQ (sfzEditor.control<juce::Slider> ("Loop E")->getMaximum(), 4410.0);
}

TEST (Sf2EditorVtool, PrintsTheEditorsTexts)
{
    if (! generalMidiBank.existsAsFile())
        GTEST_SKIP() << "needs Debian's timgm6mb-soundfont";
    test::ScopedTempHome home;
    auto song = test::synthSong (1);
    Instrument sf;
    sf.kind = InstrumentKind::SoundFont;
    sf.name = "GM";
    // The song stores just the path of the bank, so the command has to load the file itself before
    // it can list anything.
    sf.sf2FilePath = generalMidiBank.getFullPathName();
    sf.bankIndex = 1;
    Sf2ZoneOverride edited;
    // The override names bank position 1, the same one the instrument selects; otherwise it would
    // not touch the zones printed below.
    edited.bankIndex = 1;
    edited.zoneIndex = 0;
    edited.muted = true;
    sf.sf2ZoneOverrides = { edited };
    song.instruments.push_back (sf);
    const auto file = home.home().getChildFile ("sf.velmora");
    ASSERT_TRUE (ProjectSerializer::saveToFile (song, file));

    juce::String out, err;
    ASSERT_EQ (test::runVtool ({ "sf2-editor", file.getFullPathName(), "1" }, &out, &err), 0) << err;
    const auto json = juce::JSON::parse (out);
    EXPECT_EQ (json["title"].toString(), "SOUNDFONT   //   IN 01  GM");
    EXPECT_TRUE (json["info"].toString().startsWith ("Bank 128 | ")) << json["info"].toString();
    EXPECT_EQ (json["banks"].size(), 2);
    EXPECT_GT (json["presets"].size(), 0);
    ASSERT_GT (json["zones"].size(), 0);
    // The asterisk marks a zone with an override and [M] a muted one. Zone 1, if the preset has
    // it, must show no asterisk, which proves that the edit stays with zone 0.
    EXPECT_TRUE (json["zones"][0].toString().endsWith (" * [M]")) << json["zones"][0].toString();
    if (json["zones"].size() > 1)
    {
        EXPECT_FALSE (json["zones"][1].toString().contains (" *"));
    }
    EXPECT_EQ (json["status"].toString(), "Original .sf2 on disk is never modified (non-destructive)");

    // The song has two instruments, so index 7 must fail with a message ending in a newline.
    EXPECT_NE (test::runVtool ({ "sf2-editor", file.getFullPathName(), "7" }, &out, &err), 0);
    EXPECT_TRUE (err.endsWith ("\n"));

    const auto png = home.home().getChildFile ("sf.png");
    ASSERT_EQ (test::runVtool ({ "snapshot", "sf2-editor", file.getFullPathName(), png.getFullPathName(), "--instrument", "1",
                                 "--size", "900x600" },
                               &out, &err),
               0)
        << err;
    const auto image = juce::ImageFileFormat::loadFrom (png);
    EXPECT_EQ (image.getWidth(), 900);
    EXPECT_EQ (image.getHeight(), 600);
}
