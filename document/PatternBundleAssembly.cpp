/*
 * Collects chosen patterns of a project into a bundle, merges bundles, and adds a bundle's
 * patterns to a project, renumbering the instrument indices in the note cells each time.
 * Instruments count as equal when their JSON texts match after sample paths are replaced by tags
 * made from the file contents, so the same sample in two folders does not make two instruments.
 * The import takes such texts for both sides from its caller and makes its checks before it adds
 * any instrument or pattern.
 */
#include "document/PatternBundleAssembly.h"

#include "document/JsonText.h"
#include "document/ProjectSerializer.h"

#include <algorithm>
#include <map>
#include <set>

namespace velmora
{
namespace
{
// A readable file becomes "h:" plus its content id. For others the file name alone is kept: an
// unreadable "/drums/kick.wav" becomes "missing:kick.wav", so missing samples are compared by name
// without their folder.
void replacePathWithContentTag (juce::String& path)
{
    if (path.isEmpty())
        return;

    // Paths in memory are absolute; anything else names no file we could read.
    const auto id = juce::File::isAbsolutePath (path) ? sampleContentId (juce::File (path)) : juce::String();
    path = id.isNotEmpty() ? "h:" + id : "missing:" + path.fromLastOccurrenceOf ("/", false, false);
}

void replaceSamplePathsWithContentTags (Instrument& instrument)
{
    forEachSamplePath (instrument, replacePathWithContentTag);
}

// Negative cells are skipped, so the callback has to check just the upper bound. It returns the
// new index, or -1 to leave the cell without an instrument.
template <typename Remap>
void remapInstruments (Pattern& pattern, Remap&& remap)
{
    for (auto& row : pattern.rows)
        for (auto& cell : row.notes)
            if (cell.instrument >= 0)
                cell.instrument = (int16_t) remap ((int) cell.instrument);
}
} // namespace

PatternBundle buildPatternBundle (const Project& project, const std::vector<int32_t>& patternIds)
{
    PatternBundle bundle;
    // Kept across all patterns so that they share one numbering by first use: cells with project
    // instruments 7, 2 and 7 become 0, 1 and 0.
    std::map<int, int> projectToBundle;
    const auto projectInstruments = (int) project.instruments.size();

    for (const auto id : patternIds)
    {
        const auto found = std::find_if (project.patterns.begin(), project.patterns.end(),
                                         [id] (const Pattern& p) { return p.id == id; });
        if (found == project.patterns.end())
            continue;

        auto pattern = *found;
        pattern.clearFreeze();
        remapInstruments (pattern, [&] (int instrument)
        {
            if (instrument >= projectInstruments)
                return -1;
            // The list size is taken before the push, so a new instrument gets the index it is
            // about to occupy. For a known one nothing is inserted and the earlier index is
            // returned.
            auto [it, inserted] = projectToBundle.try_emplace (instrument, (int) bundle.instruments.size());
            if (inserted)
                bundle.instruments.push_back (project.instruments[(size_t) instrument]);
            return it->second;
        });
        bundle.patterns.push_back (std::move (pattern));
    }
    return bundle;
}

void mergePatternBundle (PatternBundle& into, const PatternBundle& other)
{
    // known runs parallel to into.instruments and must grow with it, since a position found in one
    // is used as an index into the other. If into has three instruments and other brings a copy of
    // number 1 and a new one, newIndex becomes 1 and 3.
    auto known = instrumentsToJsonTexts (into.instruments);
    const auto incoming = instrumentsToJsonTexts (other.instruments);

    std::vector<int> newIndex (other.instruments.size(), -1);
    for (size_t i = 0; i < other.instruments.size(); ++i)
    {
        const auto match = std::find (known.begin(), known.end(), incoming[i]);
        if (match != known.end())
        {
            newIndex[i] = (int) std::distance (known.begin(), match);
            continue;
        }
        newIndex[i] = (int) into.instruments.size();
        into.instruments.push_back (other.instruments[i]);
        known.push_back (incoming[i]);
    }

    for (const auto& source : other.patterns)
    {
        auto pattern = source;
        remapInstruments (pattern, [&] (int instrument)
                          { return instrument < (int) newIndex.size() ? newIndex[(size_t) instrument] : -1; });
        into.patterns.push_back (std::move (pattern));
    }
}

// Returns one text per instrument in the same order, so an index is valid in both lists. Each
// sample file is read in full for its tag, which makes a call costly when samples are large.
std::vector<juce::String> instrumentsToJsonTexts (const std::vector<Instrument>& instruments)
{
    std::vector<juce::String> texts;
    texts.reserve (instruments.size());
    for (const auto& instrument : instruments)
    {
        auto copy = instrument;
        replaceSamplePathsWithContentTags (copy);
        // The plug-in state stays in the text: two instances of one plug-in with
        // different settings are different instruments.
        texts.push_back (json::toString (ProjectSerializer::instrumentToJson (copy)));
    }
    return texts;
}

BundleImportResult importPatternBundleIntoProject (const PatternBundle& bundle, Project& project,
                                                   const std::vector<juce::String>& projectTexts,
                                                   const std::vector<juce::String>& bundleTexts)
{
    BundleImportResult result;

    // Instruments that no note cell uses are not imported. The set also fixes the order, so new
    // instruments are added by rising bundle index.
    std::set<int> used;
    for (const auto& pattern : bundle.patterns)
        for (const auto& row : pattern.rows)
            for (const auto& cell : row.notes)
                if (cell.instrument >= 0)
                    used.insert (cell.instrument);

    const auto bundleCount = (int) bundle.instruments.size();
    std::vector<int> remap ((size_t) bundleCount, -1);
    // The project may have more instruments than texts or the reverse; comparing up to the shorter
    // length keeps both lookups in range.
    const auto comparable = std::min ((int) project.instruments.size(), (int) projectTexts.size());

    std::vector<int> unmatched;
    for (const auto u : used)
    {
        if (u >= bundleCount)
            continue;
        // A bundle made elsewhere may come without texts for some instruments; those never match.
        const bool hasText = u < (int) bundleTexts.size();
        for (int i = 0; hasText && i < comparable; ++i)
        {
            if (bundleTexts[(size_t) u] == projectTexts[(size_t) i])
            {
                remap[(size_t) u] = i;
                break;
            }
        }
        if (remap[(size_t) u] < 0)
            unmatched.push_back (u);
    }

    const auto existing = (int) project.instruments.size();
    // Only instruments without a match need a slot: three unmatched with two free slots fail,
    // while three with three free pass. Nothing has been added to the project at this point.
    if ((int) unmatched.size() + existing > kMaxInstruments)
    {
        result.error = "Not enough free instrument slots (" + juce::String ((int) unmatched.size()) + " needed, "
                     + juce::String (kMaxInstruments - existing) + " free).";
        return result;
    }

    // A counter left below the song's ids (a file from elsewhere) would hand
    // out an id a pattern already has.
    project.raiseIdCounterAboveIds();
    // Tested for the whole bundle before the first change, so the ids cannot run out halfway
    // through the patterns.
    if (project.idsLeft() < (int64_t) bundle.patterns.size())
    {
        result.error = IdsExhausted().what();
        return result;
    }

    for (const auto u : unmatched)
    {
        // New instruments go to the end of the list, so indices already used by the project's own
        // patterns stay valid.
        remap[(size_t) u] = (int) project.instruments.size();
        result.addedInstrumentIndices.push_back (remap[(size_t) u]);
        project.instruments.push_back (bundle.instruments[(size_t) u]);
    }

    for (const auto& source : bundle.patterns)
    {
        auto pattern = source;
        // Cells now point at project instruments, matched or added. An index outside the bundle's
        // list becomes -1.
        remapInstruments (pattern, [&] (int instrument)
                          { return instrument < (int) remap.size() ? remap[(size_t) instrument] : -1; });
        // The id from the bundle is replaced, as it may already belong to a pattern of this
        // project. The new ids are reported in the order of the bundle's patterns.
        pattern.id = project.takeNextId();
        result.patternIds.push_back (pattern.id);
        project.patterns.push_back (std::move (pattern));
    }

    result.ok = true;
    return result;
}
} // namespace velmora
