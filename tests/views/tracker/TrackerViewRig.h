/*
 * Drives the real tracker view without a window or an audio device. Opening a song loads it into
 * the engine, builds a fresh view over it and gives that view host callbacks that read the
 * fixture's own clock, held keys and focus. The key helpers then feed presses, releases and timer
 * ticks to the view, and the read-back helpers show what reached the project and the live-note
 * queue. A test has to open a song first, because the view starts out null.
 */
#pragma once

#include "ui/SkinManager.h"
#include "document/DemoProject.h"
#include "document/TrackerDefaults.h"
#include "engine/AudioEngine.h"
#include "support/TestSupport.h"
#include "views/tracker/TrackerView.h"

#include <set>

namespace velmora::test
{
// The real tracker view over a device-less engine, with a clock, a keyboard
// and the focus of its own, and a song of one clip on "Track 1".
class TrackerViewRig : public TempHomeTest
{
protected:
    // The defaults are one process-wide object, so they are reset on both sides of a test to keep
    // saved values from leaking into the next.
    void SetUp() override { getTrackerDefaults() = TrackerDefaults {}; }
    void TearDown() override { getTrackerDefaults() = TrackerDefaults {}; }

    // Four instruments; clip 1 plays a 4-beat, 4-LPB, 2-column pattern from beat 8.
    static Project songWithClip (int beats = 4, int lpb = 4, int noteColumns = 2)
    {
        auto song = createUntitledProject();
        while (song.instruments.size() < 4)
            song.addInstrument (song.instruments.front());
        // Rows are beats times lines per beat, so the default arguments give 16 rows.
        auto* pattern = song.addPattern ("Riff", beats, lpb, noteColumns, 0);
        song.clips.push_back ({ song.takeNextId(), 0, pattern->id, 8.0, (double) beats, {} });
        return song;
    }

    void open (Project song)
    {
        // The old view holds a reference to the engine, so it goes before the song under it is
        // replaced.
        view = nullptr;
        engine.loadProject (std::move (song));
        view = std::make_unique<ui::TrackerView> (engine, skins);
        ui::TrackerView::Host host;
        host.nowMs = [this] { return clockMs; };
        host.isKeyDown = [this] (int code) { return down.count (code) != 0; };
        host.hasFocus = [this] { return focus; };
        host.isShowing = [] { return true; };
        view->setHost (std::move (host));
        view->setSize (1000, 420);
        // Empties the queue so that a test's first drain holds only notes it caused.
        drainNotes();
    }

    static juce::KeyPress keyFor (const juce::String& name)
    {
        static const std::pair<const char*, int> named[] = {
            { "up", juce::KeyPress::upKey },       { "down", juce::KeyPress::downKey },
            { "left", juce::KeyPress::leftKey },   { "right", juce::KeyPress::rightKey },
            { "tab", juce::KeyPress::tabKey },     { "pageup", juce::KeyPress::pageUpKey },
            { "pagedown", juce::KeyPress::pageDownKey }, { "home", juce::KeyPress::homeKey },
            { "end", juce::KeyPress::endKey },     { "delete", juce::KeyPress::deleteKey },
            { "space", juce::KeyPress::spaceKey },
        };
        for (const auto& [text, code] : named)
            if (name == text)
                return juce::KeyPress (code, {}, code == juce::KeyPress::spaceKey ? ' ' : 0);
        // The code is upper case and the text stays as typed: "z" gives code 'Z' with character
        // 'z'.
        return juce::KeyPress ((int) juce::CharacterFunctions::toUpperCase (name[0]), {}, name[0]);
    }

    // Presses and lets go of each key in turn ("z right 4 2").
    void type (const juce::String& keys)
    {
        for (const auto& name : juce::StringArray::fromTokens (keys, " ", ""))
        {
            view->keyPressed (keyFor (name));
            // The key was never put in `down`, so the view finds it already released here.
            view->keyStateChanged (false);
        }
    }

    // Holds the keys together for `ms` of 60 Hz ticks, then lets go.
    void hold (const juce::String& keys, double ms)
    {
        for (const auto& name : juce::StringArray::fromTokens (keys, " ", ""))
        {
            const auto key = keyFor (name);
            // All codes stay in the set until the end, so the keys overlap as a chord.
            down.insert (key.getKeyCode());
            view->keyPressed (key);
        }
        for (double t = 0.0; t < ms; t += 1000.0 / 60.0)
        {
            clockMs += 1000.0 / 60.0;
            view->tick();
        }
        down.clear();
        view->keyStateChanged (false);
    }

    Pattern editedPattern() const
    {
        Pattern copy;
        engine.readProject ([&] (const Project& song) {
            if (const auto* p = song.findPattern (view->getEditedPattern()))
                copy = *p;
        });
        return copy;
    }

    std::vector<LiveNoteEvent> drainNotes()
    {
        std::vector<LiveNoteEvent> notes;
        engine.takeQueuedLiveNotes (notes);
        return notes;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    AudioEngine engine { AudioEngine::Role::offline };
    SkinManager skins { juce::File() };
    // Declared after the engine and the skins it refers to, so it is destroyed before them.
    std::unique_ptr<ui::TrackerView> view;
    double clockMs = 10000.0;
    std::set<int> down;
    bool focus = true;
};
} // namespace velmora::test
