/*
 * Checks through a shared helper that the factory programs still match their reference sounds.
 */
#include "KestrinTestSupport.h"
#include "tests/support/PluginReference.h"

namespace kestrin::test
{
TEST_F (KestrinTest, EveryFactoryProgramKeepsItsReferenceSound)
{
    KestrinAudioProcessor processor;
    velmora::test::expectProgramsKeepTheirSound (processor, "kestrin", false);
}
} // namespace kestrin::test
