/*
 * Drives the computer keyboard controller over an offline engine and checks the live notes that
 * reach the engine's queue. A test decides which keys are down and which component has the focus;
 * press and release change the set of keys and then call the controller. Releases are noticed in
 * pollHeldKeys, which the tests call by hand. Reading the notes empties the queue, so each check
 * sees just the events since the last read, and leftovers have to be drained before a new step is
 * checked.
 */
#include "ui/SkinManager.h"
#include "app/VirtualKeyboardController.h"
#include "document/DemoProject.h"
#include "engine/AudioEngine.h"
#include "support/TestSupport.h"
#include "views/instruments/BrowserPanel.h"
#include "views/tracker/TrackerView.h"

#include <set>

using namespace velmora;
using velmora::ui::VirtualKeyboardController;

namespace
{
// The controller over a real engine without a device; the keys held down and
// the focused component are whatever the test says.
class KeyboardController : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        engine.loadProject (createUntitledProject());
        // Both functions look at the fixture's members when they are called, so a change to down
        // or focused takes effect at the next press or poll.
        keys.isKeyDown = [this] (int code) { return down.count (code) != 0; };
        keys.focusedComponent = [this] { return focused; };
    }

    // The key is marked as down before the press is sent, because a later poll would otherwise end
    // its note. Returns whether the controller used the key.
    bool press (int code, juce::ModifierKeys mods = {})
    {
        down.insert (code);
        return keys.keyPressed (juce::KeyPress (code, mods, 0), nullptr);
    }

    // The controller gets no key-up event here: it learns of the release by polling and finding
    // the key no longer down.
    void release (int code)
    {
        down.erase (code);
        keys.pollHeldKeys();
    }

    std::vector<LiveNoteEvent> notes()
    {
        std::vector<LiveNoteEvent> out;
        engine.takeQueuedLiveNotes (out);
        return out;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    AudioEngine engine { AudioEngine::Role::offline };
    // Constructed from engine and therefore declared after it, which also means that it is
    // destroyed first.
    VirtualKeyboardController keys { engine };
    std::set<int> down;
    juce::Component* focused = nullptr;
};
} // namespace

TEST_F (KeyboardController, KeysPlayTheirNotesInTheOctaveOnTheSelectedTrack)
{
    struct Case
    {
        int key;
        int octave;
        int note;
    };
    const Case cases[] = {
        { 'Z', 4, 48 }, { 'z', 4, 48 }, { 'S', 4, 49 }, { 'M', 4, 59 }, { ',', 4, 60 }, { 'Q', 4, 60 },
        { '2', 4, 61 }, { 'I', 4, 72 }, { 'I', 7, 108 }, { 'Z', 1, 12 },
    };
    engine.setSelectedTrack (-1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::charToString ((juce::juce_wchar) c.key) + " at octave " + juce::String (c.octave));
        keys.setOctave (c.octave);
        // Drops whatever is still queued, so that the next read holds the press alone.
        notes();
        ASSERT_TRUE (press (c.key));
        const auto played = notes();
        ASSERT_EQ (played.size(), 1u);
        EXPECT_EQ (played[0].kind, 1);
        EXPECT_EQ (played[0].note, c.note);
        EXPECT_EQ (played[0].track, 0) << "no selected track plays on the first";
        EXPECT_EQ (played[0].instrument, engine.getSelectedInstrument());
        EXPECT_FLOAT_EQ (played[0].velocity, 0.88f);
        release (c.key);
        const auto released = notes();
        ASSERT_EQ (released.size(), 1u);
        EXPECT_EQ (released[0].kind, 0);
        EXPECT_EQ (released[0].note, c.note);
    }
    EXPECT_FALSE (press ('P')) << "keys outside the table are not used";
    EXPECT_FALSE (press ('/'));
    EXPECT_TRUE (notes().empty());
}

TEST_F (KeyboardController, HeldKeysDoNotRetriggerAndEachNoteHasItsOwnVoice)
{
    // Comma and Q both play 60 at the starting octave. The note number cannot tell them apart on
    // release, so each sounding note carries its own voice tag.
    EXPECT_TRUE (press (','));
    EXPECT_TRUE (press (','));
    EXPECT_TRUE (press ('Q'));
    EXPECT_TRUE (keys.isPolling());
    auto played = notes();
    ASSERT_EQ (played.size(), 2u) << "the repeat of a held key sounds nothing";
    EXPECT_EQ (played[0].note, 60);
    EXPECT_EQ (played[1].note, 60);
    EXPECT_EQ (played[0].voiceTag, 0);
    EXPECT_EQ (played[1].voiceTag, 1);

    keys.pollHeldKeys();
    EXPECT_TRUE (notes().empty()) << "a poll keeps keys that are still down";

    release (',');
    played = notes();
    ASSERT_EQ (played.size(), 1u);
    EXPECT_EQ (played[0].kind, 0);
    EXPECT_EQ (played[0].voiceTag, 0);

    EXPECT_TRUE (press ('X'));
    EXPECT_EQ (notes().at (0).voiceTag, 0) << "the lowest free voice is reused";

    release ('Q');
    release ('X');
    EXPECT_EQ (notes().size(), 2u);
    EXPECT_FALSE (keys.isPolling()) << "the poll stops with the last note";
}

TEST_F (KeyboardController, OctavesStayWithinOneToSevenAndAChangeReleasesAll)
{
    press ('Z');
    press ('C');
    notes();
    // Lowers the octave from 4 to 3. The held notes are released first-hand by the change, without
    // a poll, although both keys are still down.
    EXPECT_TRUE (press ('['));
    const auto released = notes();
    ASSERT_EQ (released.size(), 2u);
    EXPECT_EQ (released[0].kind, 0);
    EXPECT_EQ (released[1].kind, 0);
    EXPECT_TRUE (keys.heldNotes().empty());
    EXPECT_EQ (keys.getOctave(), 3);

    // F1 steps down like the bracket key. Five steps from 3 would reach -2 and stop at 1; nine
    // steps up from 1 would reach 10 and stop at 7.
    for (int i = 0; i < 5; ++i)
        press (juce::KeyPress::F1Key);
    EXPECT_EQ (keys.getOctave(), 1);
    for (int i = 0; i < 9; ++i)
        press (']');
    EXPECT_EQ (keys.getOctave(), 7);
    press (juce::KeyPress::F2Key);
    EXPECT_EQ (keys.getOctave(), 7);
}

TEST_F (KeyboardController, StaysSilentWhileTypingInTheTrackerOrUnderAModal)
{
    SkinManager skins ({});
    juce::TextEditor text;
    juce::Component insideText;
    text.addChildComponent (insideText);
    ui::TrackerView tracker (engine, skins);
    juce::Component insideTracker;
    tracker.addChildComponent (insideTracker);
    juce::Component plain;

    // The text editor and the tracker are each tried with a child as well, since the focus often
    // lies in an inner component and the check has to look at its parents.
    for (auto* target : { (juce::Component*) &text, &insideText, (juce::Component*) &tracker, &insideTracker })
    {
        focused = nullptr;
        press ('Z');
        ASSERT_EQ (notes().size(), 1u);

        focused = target;
        EXPECT_FALSE (press ('X'));
        EXPECT_FALSE (press (' '));
        // Z is still marked as down here, so the release can only come from the change of focus.
        keys.pollHeldKeys();
        const auto released = notes();
        ASSERT_EQ (released.size(), 1u) << "a held note ends at the next poll once typing starts";
        EXPECT_EQ (released[0].kind, 0);
        down.clear();
    }
    EXPECT_FALSE (engine.isPlaying());

    // The focus is now on a component that does not take typing, which leaves the modal dialog as
    // the only reason for silence.
    focused = &plain;
    juce::Component dialog;
    dialog.enterModalState (false);
    EXPECT_FALSE (press ('Z'));
    EXPECT_TRUE (notes().empty());
    dialog.exitModalState (0);
    EXPECT_TRUE (press ('Z'));
    EXPECT_EQ (notes().size(), 1u);
    dialog.enterModalState (false);
    keys.pollHeldKeys();
    EXPECT_EQ (notes().size(), 1u) << "opening a modal releases what is held";
    dialog.exitModalState (0);

    EXPECT_FALSE (press ('Z', juce::ModifierKeys::ctrlModifier));
    EXPECT_FALSE (press ('Z', juce::ModifierKeys::altModifier));
    EXPECT_TRUE (notes().empty());
}

TEST_F (KeyboardController, SpaceTogglesPlayAndArrowsStepTheInstrumentWhenTheyCan)
{
    EXPECT_TRUE (press (' '));
    EXPECT_TRUE (engine.isPlaying());
    EXPECT_TRUE (press (' '));
    EXPECT_FALSE (engine.isPlaying());

    // The untitled song's synthesiser has presets in one bank.
    int stepped = 0;
    keys.onInstrumentStepped = [&stepped] { ++stepped; };
    // The index is read back from the engine, so the test sees the instrument itself change and
    // not just the callback being called.
    const auto presetOf = [this] { return engine.getInstrumentBankPresetInfo (0, false).presetIndex; };
    const auto before = presetOf();
    EXPECT_TRUE (press (juce::KeyPress::rightKey));
    EXPECT_EQ (stepped, 1);
    EXPECT_NE (presetOf(), before);
    EXPECT_TRUE (press (juce::KeyPress::leftKey));
    EXPECT_EQ (presetOf(), before);
    EXPECT_FALSE (press (juce::KeyPress::upKey)) << "one bank: nothing to step, and the key is left to others";
    EXPECT_EQ (stepped, 2);

    EXPECT_FALSE (press (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier));
    SkinManager skins ({});
    ui::BrowserPanel browser (engine, skins);
    focused = &browser.libraryList;
    EXPECT_FALSE (press (juce::KeyPress::rightKey)) << "the library list has the arrows";
    EXPECT_EQ (stepped, 2);
    EXPECT_EQ (presetOf(), before);
    EXPECT_TRUE (notes().empty());
}
