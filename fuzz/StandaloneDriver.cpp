// A stand-in for libFuzzer where clang is not available: replays the seed
// files given on the command line, then feeds random mutations of them to the
// target until -max_total_time=SECONDS (default 60) has passed.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

int main (int argc, char** argv)
{
    double seconds = 60.0;
    std::vector<std::vector<uint8_t>> seeds;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // The search starts and ends at position 0, so this is a prefix test, and 16 is the
        // prefix's length. Other arguments starting with a dash are ignored.
        if (arg.rfind ("-max_total_time=", 0) == 0)
            seconds = std::stod (arg.substr (16));
        else if (arg[0] != '-')
        {
            // A file that cannot be opened becomes an empty seed.
            std::ifstream in (arg, std::ios::binary);
            seeds.emplace_back (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
        }
    }
    // The modulo that picks a seed below needs at least one.
    if (seeds.empty())
        seeds.emplace_back();

    for (const auto& seed : seeds)
        LLVMFuzzerTestOneInput (seed.data(), seed.size());

    // The fixed seed makes a run repeat its mutations for the same files in the same order; only
    // the number of runs varies with speed.
    std::mt19937_64 random (12345);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    uint64_t runs = 0;
    while (std::chrono::steady_clock::now() < end)
    {
        // Works on a copy, so edits never build up in the seeds.
        auto input = seeds[random() % seeds.size()];
        const auto edits = 1 + random() % 16;
        for (uint64_t e = 0; e < edits; ++e)
        {
            // Insert, overwrite, erase or cut to a length from 0 up to the current one. Empty
            // input always gets an insert, since the other edits need a byte to work on or a size
            // to divide by.
            const auto kind = random() % 4;
            if (input.empty() || kind == 0)
                input.insert (input.begin() + (long) (input.empty() ? 0 : random() % input.size()), (uint8_t) random());
            else if (kind == 1)
                input[random() % input.size()] = (uint8_t) random();
            else if (kind == 2)
                input.erase (input.begin() + (long) (random() % input.size()));
            else
                input.resize (random() % (input.size() + 1));
        }
        LLVMFuzzerTestOneInput (input.data(), input.size());
        ++runs;
    }
    // Prints the requested time, and the count leaves out the seed replays.
    std::printf ("Done %llu runs in %.0f second(s)\n", (unsigned long long) runs, seconds);
    return 0;
}
