#pragma once

// The fixture the plug-in suites share: a private HOME, so the user bank
// folder is a fresh one for every test, and the shortcuts the tests use on a
// processor of the plug-in.
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora::test
{
template <typename Processor, typename PresetLibrary>
class PluginTest : public TempHomeTest
{
protected:
    static juce::File bankFolder() { return PresetLibrary::getUserBankFolder(); }

    static void writeText (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
    }

    static void setParameter (Processor& p, const char* id, float value)
    {
        auto* parameter = p.getValueTreeState().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
};
} // namespace velmora::test
