// Parsing the text of a large SFZ instrument: N regions of one line each,
// every line with a comment. Time should grow in step with N.
#include "import/sfz/SfzParser.h"

#include <benchmark/benchmark.h>

namespace
{
void parseRegions (benchmark::State& state)
{
    const auto regions = (int) state.range (0);
    juce::MemoryOutputStream text;
    for (int i = 0; i < regions; ++i)
        text << "<region> sample=s" << i << ".wav lokey=1 hikey=2 pitch_keycenter=60 volume=-3 // layer " << i << "\n";
    const auto sfz = text.toString();
    const juce::File file ("/tmp/bench.sfz");

    for (auto _ : state)
    {
        velmora::SfzFile out;
        benchmark::DoNotOptimize (velmora::parseSfzText (sfz, file, out));
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) sfz.getNumBytesAsUTF8());
    state.SetComplexityN (regions);
}
} // namespace

BENCHMARK (parseRegions)->RangeMultiplier (4)->Range (1000, 64000)->Unit (benchmark::kMillisecond)->Complexity();
