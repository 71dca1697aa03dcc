// The texts Chirpel's editor paints, measured on the painted pixels.
#include "tests/chirpel/ChirpelTestSupport.h"

#include "plugins/chirpel/GbAudioProcessorEditor.h"
#include "tests/support/PaintedText.h"
#include "tests/support/PluginEditorFixture.h"

namespace gameboy::test
{
namespace
{
class ChirpelEditorText : public velmora::test::PluginEditorFixture<ChirpelTest, GbAudioProcessor, GbAudioProcessorEditor>
{
};
} // namespace

TEST_F (ChirpelEditorText, EveryPaintedTextReads)
{
    int measured = 0;
    const auto faults = velmora::test::unreadablePaintedTexts (*editor, measured);
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
    EXPECT_GT (measured, 10) << "the editor paints its texts where they can be found";
}
} // namespace gameboy::test
