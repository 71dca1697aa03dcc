// Writes the SF2 seed of the fuzz corpus: the tests' sine bank, shortened so
// each run stays fast, with a second preset, zone ranges and a loop.
#include "tests/instruments/SoundFontTestBank.h"

#include <fstream>

int main (int argc, char** argv)
{
    if (argc < 2)
        return 2;
    using namespace velmora::test;
    auto bank = TestSf2::sine();
    bank.pcm.resize (256);
    bank.samples[0] = { "Sine", 0, 256, 16, 200, 44100, 69, 0, 1 };
    bank.instruments[0].zones = { { sf2Range (43, 0, 60), sf2Gen (54, 1), sf2Gen (53, 0) },
                                  { sf2Range (43, 61, 127), sf2Gen (51, 2), sf2Gen (53, 0) } };
    bank.presets.push_back ({ "Drums", 0, 128, { { sf2Range (44, 1, 100), sf2Gen (41, 0) } } });
    const auto bytes = bank.build();
    std::ofstream (argv[1], std::ios::binary).write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
    return 0;
}
