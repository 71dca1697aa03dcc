// The texts Ondrel's editor paints on either face, measured on the painted pixels.
#include "tests/ondrel/OndrelTestSupport.h"

#include "plugins/ondrel/OndrelAudioProcessorEditor.h"
#include "tests/support/PluginEditorFixture.h"

namespace ondrel::test
{
namespace
{
class OndrelEditorText : public velmora::test::PluginEditorFixture<OndrelTest, OndrelAudioProcessor, OndrelAudioProcessorEditor>
{
};
} // namespace

TEST_F (OndrelEditorText, EveryPaintedTextReadsOnBothFaces)
{
    expectEveryPaintedTextReads();
}
} // namespace ondrel::test
