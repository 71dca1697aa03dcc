/*
 * Renders the processor's factory programs and compares them with their stored references through
 * the shared plugin helper.
 */
#include "OndrelTestSupport.h"
#include "tests/support/PluginReference.h"

namespace ondrel::test
{
TEST_F (OndrelTest, EveryFactoryProgramKeepsItsReferenceSound)
{
    OndrelAudioProcessor processor;
    velmora::test::expectProgramsKeepTheirSound (processor, "ondrel", false);
}
} // namespace ondrel::test
