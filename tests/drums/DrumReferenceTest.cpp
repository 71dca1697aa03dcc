/*
 * Checks the processor's programs against the reference sounds filed under the name drums.
 */
#include "DrumTestSupport.h"
#include "tests/support/PluginReference.h"

namespace drumtest
{
TEST_F (DrumsTest, EveryFactoryKitKeepsItsReferenceSound)
{
    VelmoraDrumsProcessor processor;
    velmora::test::expectProgramsKeepTheirSound (processor, "drums", true);
}
} // namespace drumtest
