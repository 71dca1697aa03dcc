// The texts Kestrin's editor paints on either face, measured on the painted pixels.
#include "tests/kestrin/KestrinTestSupport.h"

#include "plugins/kestrin/KestrinAudioProcessorEditor.h"
#include "tests/support/PluginEditorFixture.h"

namespace kestrin::test
{
namespace
{
class KestrinEditorText : public velmora::test::PluginEditorFixture<KestrinTest, KestrinAudioProcessor, KestrinAudioProcessorEditor>
{
};
} // namespace

TEST_F (KestrinEditorText, EveryPaintedTextReadsOnBothFaces)
{
    expectEveryPaintedTextReads();
}
} // namespace kestrin::test
