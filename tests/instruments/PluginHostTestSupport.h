#pragma once

#include "document/FolderSettings.h"
#include "instruments/PluginHost.h"
#include "support/TestSupport.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace velmora::test
{
// Plug-in hosting needs a message thread: a global environment of the
// instrument tests makes the test thread it, for the whole program.
class PluginHostTest : public TempHomeTest
{
protected:
    static juce::File fixtureFolder()
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
            .getParentDirectory()
            .getChildFile ("fixtures/vst3");
    }

    static juce::File fixtureBundle (const juce::String& name) { return fixtureFolder().getChildFile (name + ".vst3"); }

    PluginHost::Locations locations() const
    {
        return { getSettingsFolder(), scratch().getChildFile ("app/VST3") };
    }

    // Pumps the message loop until `done` holds or the time runs out.
    static bool runUntil (const std::function<bool()>& done, int timeoutMs = 30000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! done())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        return true;
    }

    // Scans the given folders and waits for the result; returns the count
    // the completion reported, or -1 when it never came.
    static int scanAndWait (PluginHost& host, const juce::FileSearchPath& folders, juce::StringArray* progress = nullptr)
    {
        int count = -1;
        host.startScan ([progress] (const juce::String& text) { if (progress != nullptr) progress->add (text); },
                        [&count] (int total) { count = total; }, folders);
        runUntil ([&count] { return count >= 0; });
        return count;
    }

    static juce::String identifierOf (const PluginHost& host, const juce::String& name)
    {
        for (const auto& d : host.getKnownPlugins().getTypes())
            if (d.name == name)
                return d.createIdentifierString();
        return {};
    }
};
} // namespace velmora::test
