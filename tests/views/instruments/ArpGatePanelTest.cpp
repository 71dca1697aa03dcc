/*
 * Checks the arp and gate panel from its helper functions up to its painted pixels. The first four
 * tests need no engine and cover the preset table, the texts, the key map and the layout. The
 * others put a panel on an engine, work its controls and read the outcome from the stored settings
 * or the queue of live notes. Settings travel both ways: a control writes to the engine at once,
 * and tick() brings changes made elsewhere back into the panel. The song must be loaded before a
 * panel is built on one of its instruments.
 */
#include "views/instruments/ArpGatePanel.h"

#include "engine/AudioEngine.h"
#include "support/EngineTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace velmora;

namespace
{
const juce::File generalMidiBank ("/usr/share/sounds/sf2/TimGM6mb.sf2");

// A real engine without a device over a song of one synthesiser and, when
// Debian's General MIDI SoundFont is installed, that SoundFont.
class ArpGatePanelTest : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        engine.loadProject (test::synthSong (2));
        // Without the bank soundFont stays 0, so the same tests run on the song's first instrument
        // and just the subtitle check is left out.
        if (generalMidiBank.existsAsFile())
        {
            juce::String error;
            soundFont = engine.addSoundFontInstrument (generalMidiBank, &error);
            // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a
            // negative instrument index.
            ASSERT_GE (soundFont, 0) << error;
        }
        // Played notes are expected to carry this track, as the chord test checks.
        engine.setSelectedTrack (1);
    }

    // Takes what has queued up since the last call, so each call in a test sees just the notes
    // caused by the steps in between.
    std::vector<LiveNoteEvent> takeNotes()
    {
        std::vector<LiveNoteEvent> out;
        engine.takeQueuedLiveNotes (out);
        return out;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    AudioEngine engine;
    int soundFont = 0;
};

// Names settings as the preset bar would: the matching entry in capitals, or CUSTOM if no entry
// matches.
juce::String presetNameOf (const arpgate::Settings& s)
{
    return arpGatePresetBarText (matchArpGatePreset (s));
}
} // namespace

TEST (ArpGateTexts, FactoryTableMatchesItselfAndStartsAtTheDefault)
{
    const auto& table = arpGateFactoryPresets();
    ASSERT_EQ (table.size(), 18u);
    // Entry 0 has to equal the default settings, because that is how an untouched instrument comes
    // to show "OFF".
    EXPECT_EQ (table.front().settings, arpgate::Settings {});
    EXPECT_EQ (table.back().name, "Bouncing Arp");
    for (size_t i = 0; i < table.size(); ++i)
    {
        // Each entry finds its own index, so no two are close enough to be taken for one another.
        EXPECT_EQ (matchArpGatePreset (table[i].settings), (int) i) << table[i].name;
        // sanitise() changes the object in place, so it works on a copy that is then compared with
        // the entry.
        auto sanitised = table[i].settings;
        sanitised.sanitise();
        EXPECT_EQ (sanitised, table[i].settings) << table[i].name << " is in range";
    }
    const auto& stutter = table[13].settings;
    EXPECT_EQ (stutter.gateSteps, 8);
    EXPECT_FLOAT_EQ (stutter.gate[2], 0.3f);
    EXPECT_FLOAT_EQ (stutter.gate[8], 1.0f) << "levels past a short list are 1";
    // The four levels repeat over the whole array: 13 % 4 = 1, so gate[13] holds the second level,
    // 0.5.
    EXPECT_FLOAT_EQ (table[12].settings.gate[13], 0.5f) << "Swell Gate repeats its four levels";

    // Within 0.004 on the length and every level, also past the pattern's end.
    auto nearly = table[17].settings;
    // Each difference is judged by itself: length and level are both 0.003 off and still match,
    // although the sum is 0.006. Another 0.002 puts the level 0.005 off, which is past the
    // tolerance.
    nearly.length += 0.003f;
    nearly.gate[15] -= 0.003f;
    EXPECT_EQ (matchArpGatePreset (nearly), 17);
    nearly.gate[15] -= 0.002f;
    EXPECT_EQ (matchArpGatePreset (nearly), -1);
    EXPECT_EQ (arpGatePresetBarText (-1), "CUSTOM");
    EXPECT_EQ (arpGatePresetBarText (3), "UP-DOWN 1/8");
}

TEST (ArpGateTexts, PresetStepsWrapAndLeaveCustomAtTheEnds)
{
    struct Case
    {
        int current, delta, expected;
    };
    // Custom (-1) needs its own rule for stepping back. Plain wrapping would give (-1 - 1 + 18) %
    // 18 = 16, but the last entry, 17, is expected.
    for (const auto& c : { Case { -1, -1, 17 }, Case { -1, 1, 0 }, Case { 0, -1, 17 }, Case { 17, 1, 0 }, Case { 5, -1, 4 },
                           Case { 5, 1, 6 } })
        EXPECT_EQ (stepArpGatePreset (c.current, c.delta), c.expected) << c.current << " by " << c.delta;

    const auto menu = arpGatePresetMenu (2);
    juce::PopupMenu::MenuItemIterator items (menu);
    int count = 0;
    while (items.next())
    {
        const auto& item = items.getItem();
        // Ids start at 1 because a JUCE popup menu reports 0 when it is dismissed. Index 2 is
        // therefore item 3, the one with the tick.
        EXPECT_EQ (item.itemID, count + 1);
        EXPECT_EQ (item.isTicked, count == 2);
        EXPECT_EQ (item.text, arpGateFactoryPresets()[(size_t) count].name);
        ++count;
    }
    EXPECT_EQ (count, 18);
}

TEST (ArpGateTexts, KeysLevelsSubtitleAndRows)
{
    struct Key
    {
        int code, semitone;
    };
    // Letters work in either case, and the two key rows overlap: both ',' and 'Q' give semitone
    // 12. Keys without a note give -1.
    for (const auto& k : { Key { 'Z', 0 }, Key { 'z', 0 }, Key { 'M', 11 }, Key { ',', 12 }, Key { 'Q', 12 },
                           Key { '2', 13 }, Key { '7', 22 }, Key { 'i', 24 }, Key { 'A', -1 }, Key { '1', -1 } })
        EXPECT_EQ (arpKeyToSemitone (k.code), k.semitone) << (char) k.code;

    struct Level
    {
        float raw, snapped;
    };
    // Levels go to the nearest 0.05, but the ends pull harder: 0.059 drops to 0, and 0.941 jumps
    // to 1 although 0.95 is nearer. Exactly 0.94 still rounds to 0.95. Input outside 0 to 1 is
    // clamped.
    for (const auto& l : { Level { -0.2f, 0.0f }, Level { 0.059f, 0.0f }, Level { 0.061f, 0.05f }, Level { 0.33f, 0.35f },
                           Level { 0.94f, 0.95f }, Level { 0.941f, 1.0f }, Level { 1.4f, 1.0f } })
        EXPECT_NEAR (snapGateLevel (l.raw), l.snapped, 1e-6f) << l.raw;

    // The instrument number is shown as two hexadecimal digits, and a negative index as two dots.
    EXPECT_EQ (arpGateSubtitle (10, "Grand Piano"), "ARP + GATE   //   IN 0A  GRAND PIANO");
    EXPECT_EQ (arpGateSubtitle (-1, ""), "ARP + GATE   //   IN ..  ");
    EXPECT_EQ (arpRowLabel (60), "C4");
    // The octave is note / 12 - 1: 49 / 12 is 4, giving octave 3, and the remainder 1 is C#.
    EXPECT_EQ (arpRowLabel (49), "C#3");

    const auto& table = arpGateFactoryPresets();
    // Rows run from the lowest note up, three chord notes to an octave, so three octaves make
    // nine.
    EXPECT_EQ (arpPreviewRows (table[0].settings), (std::vector<int> { 60, 64, 67 }));
    EXPECT_EQ (arpPreviewRows (table[4].settings), (std::vector<int> { 60, 64, 67, 72, 76, 79, 84, 88, 91 }))
        << "Octave Climb runs over three octaves";
}

TEST (ArpGateTexts, LayoutOfTheFullPanel)
{
    const auto l = layoutArpGatePanel ({ 0, 0, 780, 670 });
    // The parts share their edges: the bar ends at 488 + 280 = 768, 12 short of the panel's width,
    // and the arp toggle, rate box, knob and gate editor all end at 754.
    EXPECT_EQ (l.presetBar, juce::Rectangle<int> (488, 14, 280, 32));
    EXPECT_EQ (l.arpSection, juce::Rectangle<int> (12, 70, 756, 270));
    EXPECT_EQ (l.gateSection, juce::Rectangle<int> (12, 350, 756, 270));
    EXPECT_EQ (l.footer, juce::Rectangle<int> (0, 644, 780, 26));
    EXPECT_EQ (l.arpToggle, juce::Rectangle<int> (492, 96, 262, 26));
    EXPECT_EQ (l.mode, juce::Rectangle<int> (492, 126, 124, 40));
    EXPECT_EQ (l.rate, juce::Rectangle<int> (624, 126, 130, 40));
    EXPECT_EQ (l.hold.getWidth(), 110);
    EXPECT_EQ (l.knob.getRight(), 754);
    EXPECT_EQ (l.knob.getWidth(), 120);
    EXPECT_EQ (l.display, juce::Rectangle<int> (26, 96, 456, 218));
    EXPECT_EQ (l.gateEditor, juce::Rectangle<int> (186, 376, 568, 218));

    // A panel too small for its parts lays out without negative sizes.
    const auto tiny = layoutArpGatePanel ({ 0, 0, 20, 30 });
    for (const auto& r : { tiny.presetBar, tiny.arpSection, tiny.gateSection, tiny.display, tiny.knob, tiny.gateEditor })
    {
        EXPECT_GE (r.getWidth(), 0);
        EXPECT_GE (r.getHeight(), 0);
    }
}

TEST_F (ArpGatePanelTest, ControlsPushSanitisedSettingsAndThePresetBarFollows)
{
    int changes = 0;
    ArpGatePanel panel (engine, soundFont, [&] { ++changes; });
    EXPECT_EQ (presetNameOf (panel.getSettings()), "OFF") << "a fresh instrument shows entry 0";
    if (generalMidiBank.existsAsFile())
    {
        EXPECT_TRUE (panel.getSubtitle().startsWith ("ARP + GATE   //   IN 01  ")) << panel.getSubtitle();
    }

    // Ids in this box are one above the stored mode, as with the rate, while octaves and pattern
    // length use the number itself. The synchronous notification runs the handler before the call
    // returns, so the engine can be read on the next line.
    panel.comboBox ("Mode").setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (engine.instrumentArpGate (soundFont).mode, 3);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (presetNameOf (panel.getSettings()), "CUSTOM");

    panel.comboBox ("Octaves").setSelectedId (3, juce::sendNotificationSync);
    panel.comboBox ("Pattern length").setSelectedId (5, juce::sendNotificationSync);
    panel.comboBox ("Rate (arp + gate)").setSelectedId (6, juce::sendNotificationSync);
    panel.arpButton().setToggleState (true, juce::sendNotificationSync);
    auto stored = engine.instrumentArpGate (soundFont);
    EXPECT_EQ (stored.octaves, 3);
    EXPECT_EQ (stored.gateSteps, 5);
    EXPECT_EQ (stored.rate, 5);
    EXPECT_TRUE (stored.arpOn);

    // Legato dims the knob, whose value is still stored.
    EXPECT_FALSE (panel.lengthSlider().getParentComponent()->isEnabled());
    panel.lengthSlider().setValue (0.42, juce::sendNotificationSync);
    EXPECT_NEAR (engine.instrumentArpGate (soundFont).length, 0.42f, 1e-6f);
    // Choosing the second entry turns legato off, which has to enable the knob's parent again and
    // restore its full opacity.
    panel.comboBox ("Note").setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FALSE (engine.instrumentArpGate (soundFont).legato);
    EXPECT_TRUE (panel.lengthSlider().getParentComponent()->isEnabled());
    EXPECT_FLOAT_EQ (panel.lengthSlider().getParentComponent()->getAlpha(), 1.0f);

    // The preset bar's arrows and popup, as a user clicks them.
    panel.presetBar().setBounds (0, 0, 280, 32);
    // Hands a made-up event straight to the bar, so no real mouse or window is needed. With the
    // bar 280 wide, x 10 falls on the left arrow and x 270 on the right one.
    const auto click = [&] (int x)
    {
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { (float) x, 16.0f },
                                  juce::ModifierKeys::leftButtonModifier, 1.0f, 0, 0, 0, 0, &panel.presetBar(),
                                  &panel.presetBar(), juce::Time(), { (float) x, 16.0f }, juce::Time(), 1, false);
        panel.presetBar().mouseDown (e);
    };
    click (10);
    EXPECT_EQ (presetNameOf (engine.instrumentArpGate (soundFont)), "BOUNCING ARP") << "previous from Custom";
    click (270);
    EXPECT_EQ (presetNameOf (engine.instrumentArpGate (soundFont)), "OFF") << "next from the last entry wraps";
    // Menu ids are one above the table index, so 10 picks entry 9, and 0 means that the menu was
    // closed without a choice.
    panel.presetBar().menuItemChosen (10);
    EXPECT_EQ (engine.instrumentArpGate (soundFont), arpGateFactoryPresets()[9].settings);
    panel.presetBar().menuItemChosen (0);
    EXPECT_EQ (engine.instrumentArpGate (soundFont), arpGateFactoryPresets()[9].settings) << "dismissing selects nothing";
    // The controls have to follow the preset too, not just the settings stored in the engine.
    EXPECT_TRUE (panel.gateButton().getToggleState());
    EXPECT_EQ (panel.comboBox ("Pattern length").getSelectedId(), 16);
}

TEST_F (ArpGatePanelTest, DrawingTheGateTurnsItOnAndTheTimerLeavesADragAlone)
{
    // No change callback is given, so the edits below also run without a listener.
    ArpGatePanel panel (engine, 0, {});
    auto& editor = panel.gateEditor();
    ASSERT_FALSE (panel.getSettings().gateOn);
    // The steps fill the width between two 10 pixel margins, and a position in a margin belongs to
    // no step.
    EXPECT_EQ (editor.stepAtX (9.0f), -1);
    EXPECT_EQ (editor.stepAtX (10.0f), 0);
    EXPECT_EQ (editor.stepAtX ((float) editor.getWidth() - 10.0f), -1);

    // A press at three quarters of the bar area's height in step 3.
    const float column = (float) (editor.getWidth() - 20) / 16.0f, area = (float) (editor.getHeight() - 16 - 14);
    // 3.5 columns in is the middle of step index 3. The bars start 8 pixels down and level 1 is at
    // the top, so a quarter of the way down means 0.75.
    const juce::Point<float> at (10.0f + column * 3.5f, 8.0f + area * 0.25f);
    // This state is global to JUCE. It keeps the button down for the ticks that follow, so it has
    // to be cleared again to end the drag.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::leftButtonModifier;
    const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), at,
                                  juce::ModifierKeys::leftButtonModifier, 1.0f, 0, 0, 0, 0, &editor, &editor, juce::Time(),
                                  at, juce::Time(), 1, false);
    editor.mouseDown (press);
    auto stored = engine.instrumentArpGate (0);
    EXPECT_TRUE (stored.gateOn);
    EXPECT_TRUE (panel.gateButton().getToggleState());
    EXPECT_NEAR (stored.gate[3], 0.75f, 1e-5f);

    // Someone else writes the settings while the button is still down.
    auto elsewhere = stored;
    elsewhere.mode = 6;
    engine.setInstrumentArpGate (0, elsewhere);
    // While the button is down the tick must not load the engine's settings, or it would overwrite
    // what is being drawn. The next tick after the release picks them up.
    panel.tick();
    EXPECT_NE (panel.getSettings().mode, 6);
    juce::ModifierKeys::currentModifiers = {};
    panel.tick();
    EXPECT_EQ (panel.getSettings().mode, 6);
    EXPECT_EQ (panel.comboBox ("Mode").getSelectedId(), 7);

    // A double click clears a step that has a level and sets an empty one to full: 0.75 goes to 0,
    // then 0 goes to 1.
    editor.mouseDoubleClick (press);
    EXPECT_FLOAT_EQ (engine.instrumentArpGate (0).gate[3], 0.0f);
    editor.mouseDoubleClick (press);
    EXPECT_FLOAT_EQ (engine.instrumentArpGate (0).gate[3], 1.0f);
}

TEST_F (ArpGatePanelTest, ComputerKeysEndTheNotesTheyStarted)
{
    // Stands in for the physical keyboard. It lives outside the inner scope because the panel's
    // callback refers to it until the panel is gone.
    std::set<int> down;
    {
        ArpGatePanel panel (engine, soundFont, {});
        panel.isKeyDown = [&] (int code) { return down.count (code) > 0; };
        // Hold starts a C major chord at once. Its notes carry tags 0 to 2, kind 1 starts a note
        // and kind 0 ends one.
        panel.setHold (true);
        auto notes = takeNotes();
        constexpr int chord[] = { 60, 64, 67 };
        ASSERT_EQ (notes.size(), 3u);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (notes[(size_t) i].kind, 1);
            EXPECT_EQ (notes[(size_t) i].note, chord[i]);
            EXPECT_EQ (notes[(size_t) i].voiceTag, i);
            EXPECT_EQ (notes[(size_t) i].track, 1);
            EXPECT_EQ (notes[(size_t) i].instrument, soundFont);
        }

        down.insert ('Z');
        EXPECT_TRUE (panel.keyPressed (juce::KeyPress ('z')));
        EXPECT_TRUE (panel.keyPressed (juce::KeyPress ('z'))) << "a repeat is consumed";
        // A key with Ctrl held and a letter without a note are not consumed, so they remain free
        // for other handlers.
        EXPECT_FALSE (panel.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0)));
        EXPECT_FALSE (panel.keyPressed (juce::KeyPress ('a')));
        notes = takeNotes();
        ASSERT_EQ (notes.size(), 1u) << "one note-on for a held key";
        // The note is 12 * octave + semitone: 'Z' is semitone 0, and the keyboard starts at octave
        // 4, giving 48.
        EXPECT_EQ (notes[0].note, 48);
        EXPECT_EQ (notes[0].voiceTag, 4);
        EXPECT_FLOAT_EQ (notes[0].velocity, 0.88f);

        // Its release went to another window: the timer ends it, with its own tag.
        down.clear();
        panel.tick();
        notes = takeNotes();
        ASSERT_EQ (notes.size(), 1u);
        EXPECT_EQ (notes[0].kind, 0);
        EXPECT_EQ (notes[0].note, 48);
        EXPECT_EQ (notes[0].voiceTag, 4) << "not the chord's C tag";
        EXPECT_TRUE (panel.getHeldKeys().empty());

        // Octave keys release what is held and stop at 1 and 7.
        for (int i = 0; i < 5; ++i)
            panel.keyPressed (juce::KeyPress (']'));
        // Five steps up from octave 4 would reach 9, but the octave stops at 7. There 'I',
        // semitone 24, gives 84 + 24 = 108.
        EXPECT_EQ (panel.getKeyboardOctave(), 7);
        down.insert ('I');
        panel.keyPressed (juce::KeyPress ('i'));
        EXPECT_EQ (takeNotes().back().note, 108);
        // The octave can't rise any further, yet the key still releases the held note.
        panel.keyPressed (juce::KeyPress (']'));
        notes = takeNotes();
        ASSERT_EQ (notes.size(), 1u);
        EXPECT_EQ (notes[0].kind, 0);
        EXPECT_EQ (panel.getKeyboardOctave(), 7);
        for (int i = 0; i < 8; ++i)
            panel.keyPressed (juce::KeyPress ('['));
        // Eight steps down stop at octave 1, where 'Z' gives 12.
        down.insert ('Z');
        panel.keyPressed (juce::KeyPress ('Z'));
        EXPECT_EQ (takeNotes().back().note, 12);
    }
    // Tearing down releases the key and the chord.
    const auto notes = takeNotes();
    // One release for the key and three for the chord, with the key first. They are still in the
    // queue because the engine outlives the panel.
    ASSERT_EQ (notes.size(), 4u);
    EXPECT_EQ (notes[0].note, 12);
    for (const auto& n : notes)
        EXPECT_EQ (n.kind, 0);
}

TEST_F (ArpGatePanelTest, PaintsThePreviewTheGateAndThePlayingStep)
{
    ArpGatePanel panel (engine, soundFont, {});
    panel.presetBar().menuItemChosen (16); // "Arp + Trance Gate"
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    // Laid out from the same bounds as the snapshot, which is taken at scale 1, so layout
    // coordinates can be used directly as image pixels.
    const auto l = layoutArpGatePanel (panel.getLocalBounds());

    // Gate editor: step 1 (level 1) shows a bar, step 3 (level 0) an empty slot.
    const float column = (float) (l.gateEditor.getWidth() - 20) / 16.0f;
    // Samples the middle of a column, counting steps from 0. At 40 pixels above the editor's
    // bottom edge the point is near the foot of the bars, so a bar of level 1 covers it.
    const auto gateAt = [&] (int step)
    {
        return image.getPixelAt (l.gateEditor.getX() + 10 + (int) (column * ((float) step + 0.5f)), l.gateEditor.getBottom() - 40);
    };
    EXPECT_GT (gateAt (0).getBrightness(), 0.3f);
    EXPECT_LT (gateAt (2).getBrightness(), 0.15f);

    // The arpeggiator's first step is a bar on the lowest of six rows.
    const auto rows = arpPreviewRows (panel.getSettings());
    // Has to stop the test on failure, because the row geometry below assumes six rows.
    ASSERT_EQ (rows.size(), 6u);
    const auto& d = l.display;
    // Row height is capped: for a display 218 high, (218 - 16) / 6 = 33.7 becomes 26. The six rows
    // are then centred by going up three row heights from the middle.
    const float rowH = juce::jmin ((float) (d.getHeight() - 16) / 6.0f, 26.0f);
    const float top = (float) d.getY() + 8.0f + (float) (d.getHeight() - 16) * 0.5f - rowH * 3.0f;
    // The steps share what is left after the 8 pixel margins and a strip of 34 on the left.
    const float stepW = (float) (d.getWidth() - 16 - 34) / 16.0f;
    const int x0 = d.getX() + 8 + 34 + (int) (stepW * 0.4f);
    // Rows are drawn from the top down, so 5.5 row heights is the middle of the lowest row and 0.5
    // that of the highest.
    EXPECT_GT (image.getPixelAt (x0, (int) (top + rowH * 5.5f)).getBlue(), 150) << "C4 plays on step 1";
    EXPECT_LT (image.getPixelAt (x0, (int) (top + rowH * 0.5f)).getBlue(), 60) << "G5 does not";

    // The step the engine plays lights its column.
    panel.arpDisplay().currentStep = 5;
    // currentStep is set directly, so nothing has to play. Both pictures are sampled at the same
    // pixel near the top of step index 5, which makes the check depend on the change and not on an
    // exact colour.
    const auto lit = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    const int x5 = d.getX() + 8 + 34 + (int) (stepW * 5.2f);
    EXPECT_GT (lit.getPixelAt (x5, (int) (top + 2)).getBlue(), image.getPixelAt (x5, (int) (top + 2)).getBlue());

    juce::PNGImageFormat png;
    // The folder has to exist before the stream opens the file in it.
    scratch().createDirectory();
    juce::FileOutputStream out (scratch().getChildFile ("arpgate.png"));
    EXPECT_TRUE (png.writeImageToStream (image, out));
}
