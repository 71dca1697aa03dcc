#include "import/DrumKitBuilder.h"
#include "import/sfz/SfzParser.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace
{
class SfzTextEncodingTest : public test::TempHomeTest
{
};
} // namespace

// Instrument files from other tools are often not UTF-8; broken byte
// sequences must neither crash the reader nor lose the regions around them.
TEST_F (SfzTextEncodingTest, SfzTextWithBrokenUtf8IsReadAsLatin1)
{
    scratch().createDirectory();
    const auto file = scratch().getChildFile ("kit.sfz");
    const char bytes[] = "<region> sample=caf\xe9.wav key=36\n<region> sample=ok\xc3\xa9.wav key=38 // \xf0\x9f\n"
                         "<region> sample=last.wav key=40 \xe2\x82";
    ASSERT_TRUE (file.replaceWithData (bytes, sizeof (bytes) - 1));

    SfzFile parsed;
    ASSERT_TRUE (loadSfzFile (file, parsed));
    ASSERT_EQ (parsed.regions.size(), 3u);
    EXPECT_EQ (juce::File (parsed.regions[0].samplePath).getFileName(), juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9.wav")));
    EXPECT_EQ (juce::File (parsed.regions[1].samplePath).getFileName(), juce::String (juce::CharPointer_UTF8 ("ok\xc3\xa9.wav")));
    EXPECT_EQ (getSfzLoKey (parsed.regions[2].opcodes), 40);

    // The same text handed over as a string takes the same path.
    SfzFile fromText;
    EXPECT_TRUE (parseSfzText (juce::String::fromUTF8 (bytes, (int) sizeof (bytes) - 1), file, fromText));
    EXPECT_EQ (fromText.regions.size(), 3u);

    DrumKitBuild kit;
    EXPECT_TRUE (buildDrumKit (file, kit));
    EXPECT_EQ (kit.pads.size(), 3u);
}
