// Feeds arbitrary bytes to the pattern-bundle reader as a bundle file: the
// summary, the full read with sample extraction, and an import of what was
// read into a song. A failed read must leave the sample folder as it was.
#include "document/PatternBundle.h"
#include "document/PatternBundleAssembly.h"
#include "fuzz/FuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto& scratch = velmora::fuzz::scratchFolder();
    const auto file = velmora::fuzz::writeInput (scratch.getChildFile ("in.velmorapat"), data, size);
    const auto samples = scratch.getChildFile ("Samples");
    samples.deleteRecursively();

    velmora::PatternBundleSummary summary;
    velmora::readPatternBundleSummary (file, summary);

    velmora::PatternBundle bundle;
    juce::String error;
    if (! velmora::readPatternBundle (file, bundle, samples, &error))
    {
        if (samples.exists() && samples.getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 0)
            __builtin_trap();
        return 0;
    }

    velmora::Project song;
    const auto result = velmora::importPatternBundleIntoProject (bundle, song, velmora::instrumentsToJsonTexts (song.instruments),
                                                                 velmora::instrumentsToJsonTexts (bundle.instruments));
    if (result.ok && song.highestId() >= song.nextIdCounter && song.nextIdCounter != std::numeric_limits<int>::max())
        __builtin_trap();
    return 0;
}
