// The texts Chirpel's editor paints, measured on the painted pixels.
#include "tests/chirpel/ChirpelTestSupport.h"

#include "plugins/chirpel/GbAudioProcessorEditor.h"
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
    expectEveryPaintedTextReads();
}
} // namespace gameboy::test
