#include "document/DemoProject.h"
#include "document/ProjectSerializer.h"
#include "tests/support/TestSupport.h"

namespace velmora
{
namespace
{
class SequencerVtoolTest : public test::TempHomeTest
{
protected:
    juce::File writeDemo()
    {
        scratch().createDirectory();
        const auto file = scratch().getChildFile ("demo.velmora");
        juce::String error;
        EXPECT_TRUE (ProjectSerializer::saveToFile (createDemoProject(), file, &error)) << error;
        return file;
    }

    juce::var run (const juce::StringArray& args)
    {
        juce::String out, err;
        EXPECT_EQ (test::runVtool (args, &out, &err), 0) << err;
        return juce::JSON::parse (out);
    }
};
} // namespace

TEST_F (SequencerVtoolTest, RendersTheDemoSongAndListsItsEvents)
{
    const auto song = writeDemo();
    const auto wav = scratch().getChildFile ("demo.wav");
    const auto rendered = run ({ "render", song.getFullPathName(), wav.getFullPathName(), "--beats", "8" });
    EXPECT_TRUE (wav.existsAsFile());
    EXPECT_GT ((double) rendered["peak"], 0.01);
    EXPECT_NEAR ((double) rendered["beats"], 8.0, 0.01);
    EXPECT_EQ ((int) rendered["droppedEvents"], 0);

    const auto listed = run ({ "events", song.getFullPathName(), "--beats", "2" });
    const auto* events = listed["events"].getArray();
    ASSERT_NE (events, nullptr);
    ASSERT_FALSE (events->isEmpty());
    int64_t previous = 0;
    for (const auto& e : *events)
    {
        const auto offset = (int64_t) (juce::int64) e["sampleOffset"];
        EXPECT_GE (offset, previous);
        EXPECT_EQ (offset % 32, 0);
        previous = offset;
    }

    const auto scene = run ({ "events", song.getFullPathName(), "--beats", "1", "--scene", "0" });
    EXPECT_EQ (scene["mode"].toString(), "scene");
    EXPECT_GT (scene["events"].getArray()->size(), 0);
}

TEST_F (SequencerVtoolTest, RefusesBadOptionsAndWritesNothing)
{
    const auto song = writeDemo();
    const auto wav = scratch().getChildFile ("bad.wav");
    for (const auto& args : { juce::StringArray { "render", song.getFullPathName(), wav.getFullPathName() },
                              juce::StringArray { "render", song.getFullPathName(), wav.getFullPathName(), "--beats", "4", "--seconds", "1" },
                              juce::StringArray { "render", song.getFullPathName(), wav.getFullPathName(), "--beats", "4", "--pattern", "1" },
                              juce::StringArray { "render", song.getFullPathName(), wav.getFullPathName(), "--beats", "4", "--scene", "99" },
                              juce::StringArray { "render", song.getFullPathName(), wav.getFullPathName(), "--beats", "4", "--loop", "maybe" },
                              juce::StringArray { "events", song.getFullPathName() } })
    {
        juce::String err;
        EXPECT_NE (test::runVtool (args, nullptr, &err), 0) << args.joinIntoString (" ");
        EXPECT_TRUE (err.isNotEmpty());
    }
    EXPECT_FALSE (wav.existsAsFile());
}
} // namespace velmora
