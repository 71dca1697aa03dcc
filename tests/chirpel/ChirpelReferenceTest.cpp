/*
 * Holds the factory programs of one processor to the reference sounds stored under "chirpel".
 */
#include "ChirpelTestSupport.h"
#include "tests/support/PluginReference.h"

namespace gameboy::test
{
TEST_F (ChirpelTest, EveryFactoryProgramKeepsItsReferenceSound)
{
    GbAudioProcessor processor;
    velmora::test::expectProgramsKeepTheirSound (processor, "chirpel", false);
}
} // namespace gameboy::test
