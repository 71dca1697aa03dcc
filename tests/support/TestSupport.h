#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora::test
{
// Points HOME and the XDG folders at a fresh temporary folder for the life of
// the object, so tests never touch the real settings or documents.
class ScopedTempHome
{
public:
    ScopedTempHome();
    ~ScopedTempHome();

    juce::File home() const { return root; }

private:
    juce::File root;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// A gtest fixture with a private HOME and a scratch folder.
class TempHomeTest : public ::testing::Test
{
protected:
    juce::File scratch() const { return tempHome.home().getChildFile ("scratch"); }

    ScopedTempHome tempHome;
};

// Runs vtool with the given arguments; returns its exit code and fills the outputs.
int runVtool (const juce::StringArray& args, juce::String* standardOut = nullptr, juce::String* standardError = nullptr);

// Runs vtool expecting success and strict JSON on its standard output (each a
// test failure otherwise) and returns what it printed, parsed.
juce::var runVtoolForJson (const juce::StringArray& args);

// Parses JSON text strictly the way Python's json module would (no NaN, no
// trailing commas, control characters escaped). Returns false with a reason.
bool isStrictJson (const juce::String& text, juce::String* reason = nullptr);

juce::File testDataDir();
} // namespace velmora::test
