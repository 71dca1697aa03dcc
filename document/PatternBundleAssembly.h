#pragma once

#include "document/PatternBundle.h"
#include "document/Project.h"

#include <vector>

namespace velmora
{
struct BundleImportResult
{
    bool ok = false;
    juce::String error;
    std::vector<int32_t> patternIds;
    std::vector<int32_t> addedInstrumentIndices;
};

// The chosen patterns (first pattern of each id, in list order, unfrozen) with
// the instruments they use, renumbered in order of first use.
PatternBundle buildPatternBundle (const Project& project, const std::vector<int32_t>& patternIds);

// Appends the other bundle's patterns; its instruments join equal ones already there.
void mergePatternBundle (PatternBundle& into, const PatternBundle& other);

// One single-line text per instrument by which equal instruments are found:
// sample paths become the content of their files ("h:<id>") or, for missing
// files, "missing:<file name>". A VST3 instrument's stored plug-in state is part
// of it, since two instances that differ only in their state sound different.
std::vector<juce::String> instrumentsToJsonTexts (const std::vector<Instrument>& instruments);

// Adds the bundle's patterns with fresh ids and the used instruments the
// project does not have yet. Refuses (changing nothing) when the instruments
// would not fit into the pool. The text lists are the identity texts of the
// project's and of the bundle's instruments, computed beforehand.
BundleImportResult importPatternBundleIntoProject (const PatternBundle& bundle, Project& project,
                                                   const std::vector<juce::String>& projectTexts,
                                                   const std::vector<juce::String>& bundleTexts);
} // namespace velmora
