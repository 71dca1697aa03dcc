// The texts Kestrin's editor paints on either face, measured on the painted pixels.
#include "tests/kestrin/KestrinTestSupport.h"

#include "plugins/kestrin/KestrinAudioProcessorEditor.h"
#include "tests/support/PaintedText.h"
#include "tests/support/PluginEditorFixture.h"

namespace kestrin::test
{
namespace
{
class KestrinEditorText : public velmora::test::PluginEditorFixture<KestrinTest, KestrinAudioProcessor, KestrinAudioProcessorEditor>
{
protected:
    void expectEveryTextReads (const char* face)
    {
        int measured = 0;
        const auto faults = velmora::test::unreadablePaintedTexts (*editor, measured);
        EXPECT_TRUE (faults.isEmpty()) << face << ":\n" << faults.joinIntoString ("\n");
        EXPECT_GT (measured, 10) << face << ": the editor paints its texts where they can be found";
    }
};
} // namespace

TEST_F (KestrinEditorText, EveryPaintedTextReadsOnBothFaces)
{
    expectEveryTextReads ("front");
    act ("click:SETTINGS");
    tick (18);
    ASSERT_FALSE (editor->isFlipActive());
    expectEveryTextReads ("reverse");
}
} // namespace kestrin::test
