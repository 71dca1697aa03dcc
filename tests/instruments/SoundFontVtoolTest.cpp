#include "tests/instruments/SoundFontTestBank.h"

#include "document/JsonText.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace
{
class SoundFontVtoolTest : public test::TempHomeTest
{
protected:
    void SetUp() override { scratch().createDirectory(); }

    juce::var run (const juce::StringArray& args, int expectedExit = 0, juce::String* err = nullptr) const
    {
        juce::String out, errors;
        EXPECT_EQ (test::runVtool (args, &out, &errors), expectedExit) << errors;
        if (err != nullptr)
            *err = errors;
        juce::var parsed;
        if (expectedExit == 0)
        {
            juce::String reason;
            EXPECT_TRUE (test::isStrictJson (out, &reason)) << reason;
            juce::String error;
            EXPECT_TRUE (json::parse (out, parsed, error)) << error;
        }
        return parsed;
    }
};
} // namespace

TEST_F (SoundFontVtoolTest, DumpsAnSf2Bank)
{
    auto file = scratch().getChildFile ("bank.sf2");
    const auto bytes = test::TestSf2::sine().build();
    file.replaceWithData (bytes.data(), bytes.size());

    const auto dump = run ({ "sf2", "dump", file.getFullPathName(), "--zones" });
    EXPECT_EQ (dump["name"].toString(), "Test Bank");
    const auto preset = dump["banks"][0]["presets"][0];
    EXPECT_EQ (preset["name"].toString(), "Sine");
    EXPECT_EQ ((int) preset["zones"][0]["loopEnd"], 43000);

    juce::String err;
    auto junk = scratch().getChildFile ("junk.sf2");
    junk.replaceWithText ("RIFF junk");
    run ({ "sf2", "dump", junk.getFullPathName() }, 1, &err);
    EXPECT_TRUE (err.contains ("not a SoundFont")) << err;
}

TEST_F (SoundFontVtoolTest, DumpsAnSfzInstrument)
{
    auto file = scratch().getChildFile ("inst.sfz");
    file.replaceWithText ("<region> sample=missing.wav lokey=c4\n");
    juce::String err;
    run ({ "sfz", "dump", file.getFullPathName() }, 1, &err);
    EXPECT_TRUE (err.contains ("no playable region"));
    run ({ "sfz", "dump", scratch().getChildFile ("none.sfz").getFullPathName() }, 1);
}
