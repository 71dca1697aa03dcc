/*
 * Supplies the song and the fixture that the mixer tests share. A test loads mixerSong, or a
 * changed copy of it, into the offline engine and then lets views read from the engine and the
 * skin manager. The fixture's helpers stand in for the user: they make mouse events, paint a
 * component into an image and close warning boxes.
 */
#pragma once

#include "ui/SkinManager.h"
#include "engine/AudioEngine.h"
#include "support/EngineTestSupport.h"
#include "support/TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::test
{
// Adds the prefixes of the built-in effects: "delay" and "Tape Delay" become "velmora.fx.delay"
// and "Velmora Tape Delay". Tests of row names and badges depend on both.
inline InsertSlotConfig builtInInsert (const juce::String& shortId, const juce::String& name, float wet = 1.0f,
                                       bool bypassed = false)
{
    InsertSlotConfig c;
    c.pluginId = "velmora.fx." + shortId;
    c.pluginName = "Velmora " + name;
    c.wetMix = wet;
    c.bypassed = bypassed;
    return c;
}

// Three tracks: "Track 1" with a compressor and a filter and two sends (slot 0
// holds a delay, slot 3 is empty), "Track 2" with a bypassed bitcrusher,
// "Track 3" plain; a limiter on the master.
inline Project mixerSong()
{
    auto song = synthSong (3);
    auto& t1 = song.tracks[0];
    t1.inserts = { builtInInsert ("compressor", "Compressor"), builtInInsert ("filter", "Multimode Filter", 0.6f) };
    t1.sends = { { 0, 0.35f, false }, { 3, 0.5f, false } };
    song.tracks[1].inserts = { builtInInsert ("bitcrusher", "Bitcrusher", 0.4f, true) };
    song.masterInserts = { builtInInsert ("limiter", "Limiter") };
    song.globalFx[0] = builtInInsert ("delay", "Tape Delay");
    return song;
}

// The skin manager of a test: no preference file, so nothing is remembered.
struct MixerTestBase : TempHomeTest
{
    // Gives the position in getSkins that setCurrentSkin takes, or -1 when no skin has this id.
    int skinIndex (const char* id) const
    {
        for (size_t i = 0; i < skins.getSkins().size(); ++i)
            if (skins.getSkins()[i].id == id)
                return (int) i;
        return -1;
    }

    // The event counts as a drag as soon as the two positions differ.
    static juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> position, juce::Point<int> pressedAt,
                                     juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                                 pressedAt.toFloat(), now, 1, position != pressedAt);
    }

    static juce::Image paintInto (juce::Component& c)
    {
        // Starts transparent, so whatever the component leaves unpainted can be told from what it
        // paints.
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
        return image;
    }

    static bool hasDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

    // Closes the open warning box with this title; false when there is none.
    static bool closeAlert (const juce::String& title)
    {
        // The first wait lets a box that was just asked for appear; the second lets the closed one
        // go away.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                if (alert->getName() == title)
                {
                    alert->exitModalState (0);
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
                    return true;
                }
        return false;
    }

    // Declared first, so JUCE is set up before the skins and the engine and is shut down after
    // them.
    juce::ScopedJuceInitialiser_GUI gui;
    SkinManager skins { juce::File() };
    AudioEngine engine { AudioEngine::Role::offline };
};
} // namespace velmora::test
