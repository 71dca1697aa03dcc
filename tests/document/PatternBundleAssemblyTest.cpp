/*
 * Tests how patterns travel with their instruments: collected from a project into a bundle, merged
 * with another bundle, and imported into a project. Cells name their instrument by its index in a
 * list, so every one of these steps has to rewrite the cells, and an index with no instrument
 * behind it becomes -1. Whether two instruments are the same is decided by their JSON texts; for
 * an import the caller computes them beforehand for both sides. A refused import must leave the
 * project as it was.
 */
#include "document/PatternBundleAssembly.h"
#include "support/TestSupport.h"

#include <limits>

using namespace velmora;

namespace
{
// Row n of the single note column carries the n-th instrument given, in a pattern of 16 rows.
// Indices with no instrument, such as 9 or -1, are allowed on purpose.
Pattern patternUsing (int id, std::initializer_list<int> instruments)
{
    Pattern p;
    p.id = id;
    p.reshape (4, 4, 1, 0);
    int row = 0;
    for (const auto i : instruments)
    {
        p.rows[(size_t) row].notes[0].note = 60;
        p.rows[(size_t) row].notes[0].instrument = (int16_t) i;
        ++row;
    }
    return p;
}

// Reads back what patternUsing wrote, so a remapped pattern can be compared with a plain list of
// indices.
std::vector<int> cellInstruments (const Pattern& p, int count)
{
    std::vector<int> out;
    for (int r = 0; r < count; ++r)
        out.push_back (p.rows[(size_t) r].notes[0].instrument);
    return out;
}

Instrument synth (const juce::String& name, int preset = 0)
{
    Instrument i;
    i.name = name;
    i.synthPreset = preset;
    return i;
}

// Everything except the state is fixed, so two of these can differ only in their plug-in settings.
Instrument vst3 (const juce::String& state)
{
    Instrument i;
    i.name = "Plug";
    i.kind = InstrumentKind::VST3;
    i.pluginId = "VST3-x";
    i.pluginName = "Some Synth";
    i.pluginStateBase64 = state;
    return i;
}

class PatternBundleAssemblyTest : public test::TempHomeTest
{
};
} // namespace

TEST_F (PatternBundleAssemblyTest, BuildRenumbersInstrumentsInOrderOfFirstUseAndUnfreezes)
{
    Project project;
    project.instruments = { synth ("A"), synth ("B"), synth ("C") };
    // Instrument 2 comes first and comes again, 9 lies beyond the three instruments of the
    // project, and -1 is a cell without an instrument.
    auto frozen = patternUsing (7, { 2, 0, 2, 9, -1 });
    frozen.frozen = true;
    // The freeze fields get values other than their defaults, so one that is not reset shows up
    // below.
    frozen.freezeFile = "/x/freeze.wav";
    frozen.freezeBpm = 90.0;
    frozen.freezeSampleRate = 48000.0;
    frozen.freezePassSamples = 5;
    frozen.freezeTotalSamples = 6;
    frozen.freezeTrackId = 3;
    project.patterns = { frozen, patternUsing (8, { 1 }) };

    // The unknown id 42 is skipped, and asking for 7 twice gives two copies, which makes three
    // patterns.
    const auto bundle = buildPatternBundle (project, { 7, 42, 7, 8 });
    ASSERT_EQ (bundle.patterns.size(), 3u);
    ASSERT_EQ (bundle.instruments.size(), 3u);
    // Indices follow first use: the first pattern meets 2 (C) and then 0 (A), and pattern 8 adds 1
    // (B). B therefore moves from index 1 to index 2.
    EXPECT_EQ (bundle.instruments[0].name, "C");
    EXPECT_EQ (bundle.instruments[1].name, "A");
    EXPECT_EQ (bundle.instruments[2].name, "B");
    EXPECT_EQ (cellInstruments (bundle.patterns[0], 5), (std::vector<int> { 0, 1, 0, -1, -1 }));
    EXPECT_EQ (cellInstruments (bundle.patterns[2], 1), (std::vector<int> { 2 }));

    const auto& p = bundle.patterns[0];
    // Clearing the flag alone is not enough: path, tempo, rate, lengths and track id must return
    // to their defaults as well.
    EXPECT_FALSE (p.frozen);
    EXPECT_EQ (p.freezeFile, "");
    EXPECT_EQ (p.freezeBpm, 120.0);
    EXPECT_EQ (p.freezeSampleRate, 44100.0);
    EXPECT_EQ (p.freezePassSamples, 0);
    EXPECT_EQ (p.freezeTotalSamples, 0);
    EXPECT_EQ (p.freezeTrackId, -1);
}

TEST_F (PatternBundleAssemblyTest, IdentityComparesSampleBytesNotPlacesAndKeepsPluginState)
{
    const auto folder = tempHome.home().getChildFile ("s");
    const auto a = folder.getChildFile ("one/kick.wav");
    const auto b = folder.getChildFile ("two/kick.wav");
    const auto c = folder.getChildFile ("two/snare.wav");
    // The first two files have equal bytes in different folders, while the third shares a folder
    // with the second but differs in content.
    for (const auto& [file, text] : { std::pair { a, "K" }, std::pair { b, "K" }, std::pair { c, "S" } })
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
    }

    auto sampler = [] (const juce::String& path)
    {
        Instrument i;
        i.kind = InstrumentKind::Sampler;
        i.sampleSlot = 0;
        i.sampleFilePath = path;
        return i;
    };

    // Entries 0 to 2 are the files on disk, 3 and 4 point to files that do not exist, and 5 and 6
    // are one plug-in in two states.
    const auto texts = instrumentsToJsonTexts ({ sampler (a.getFullPathName()), sampler (b.getFullPathName()),
                                                 sampler (c.getFullPathName()), sampler ("/gone/one/kick.wav"),
                                                 sampler ("/gone/two/kick.wav"), vst3 ("AAAA"), vst3 ("BBBB") });
    ASSERT_EQ (texts.size(), 7u);
    EXPECT_EQ (texts[0], texts[1]);
    EXPECT_NE (texts[0], texts[2]);
    // The content id stands in the text where the path would otherwise tell equal samples apart.
    EXPECT_TRUE (texts[0].contains ("h:" + sampleContentId (a)));
    EXPECT_EQ (texts[3], texts[4]); // a missing sample compares by its file name
    EXPECT_TRUE (texts[3].contains ("missing:kick.wav"));
    EXPECT_FALSE (texts[0].containsChar ('\n'));
    // Two instances of one plug-in with different settings sound different.
    EXPECT_NE (texts[5], texts[6]);
}

TEST_F (PatternBundleAssemblyTest, MergeJoinsEqualInstrumentsAndRemapsCells)
{
    PatternBundle into;
    into.instruments = { synth ("A"), synth ("B") };
    into.patterns = { patternUsing (1, { 0, 1 }) };

    PatternBundle other;
    other.instruments = { synth ("B"), synth ("N"), synth ("N"), synth ("unused") };
    other.patterns = { patternUsing (2, { 0, 1, 2, 7, -1 }) };

    mergePatternBundle (into, other);
    ASSERT_EQ (into.instruments.size(), 4u); // N joins once; unused instruments come along too
    EXPECT_EQ (into.instruments[2].name, "N");
    EXPECT_EQ (into.instruments[3].name, "unused");
    ASSERT_EQ (into.patterns.size(), 2u);
    // B is found at index 1, the first N is added as 2 and the second N joins it there. Index 7 is
    // past the four instruments of the other bundle and becomes -1.
    EXPECT_EQ (cellInstruments (into.patterns[1], 5), (std::vector<int> { 1, 2, 2, -1, -1 }));
}

TEST_F (PatternBundleAssemblyTest, ImportReusesEqualInstrumentsAndGivesFreshIds)
{
    Project project;
    project.instruments = { synth ("A"), synth ("B") };
    project.nextIdCounter = 500;

    PatternBundle bundle;
    bundle.instruments = { synth ("B"), synth ("New"), synth ("Unused") };
    // Both patterns carry the id 1, so the ids from the bundle cannot simply be kept.
    bundle.patterns = { patternUsing (1, { 0, 1, 9 }), patternUsing (1, { 1 }) };

    const auto result = importPatternBundleIntoProject (bundle, project, instrumentsToJsonTexts (project.instruments),
                                                        instrumentsToJsonTexts (bundle.instruments));
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_EQ (result.patternIds, (std::vector<int32_t> { 500, 501 }));
    // B already exists at index 1 and only "New" is added. "Unused" stays behind because no cell
    // refers to it, whereas a merge would bring it along.
    EXPECT_EQ (result.addedInstrumentIndices, (std::vector<int32_t> { 2 }));
    ASSERT_EQ (project.instruments.size(), 3u);
    EXPECT_EQ (project.instruments[2].name, "New");
    // The counter moves on by one per pattern, from 500 to 502, so the next new object does not
    // repeat an id.
    EXPECT_EQ (project.nextIdCounter, 502);
    ASSERT_EQ (project.patterns.size(), 2u);
    EXPECT_EQ (project.patterns[0].id, 500);
    EXPECT_EQ (cellInstruments (project.patterns[0], 3), (std::vector<int> { 1, 2, -1 }));
    EXPECT_EQ (cellInstruments (project.patterns[1], 1), (std::vector<int> { 2 }));
}

TEST_F (PatternBundleAssemblyTest, ImportOfPluginsDifferingOnlyInStateAddsTheOtherOne)
{
    Project project;
    project.instruments = { vst3 ("AAAA") };
    PatternBundle bundle;
    bundle.instruments = { vst3 ("AAAA"), vst3 ("BBBB") };
    bundle.patterns = { patternUsing (1, { 0, 1 }) };

    const auto result = importPatternBundleIntoProject (bundle, project, instrumentsToJsonTexts (project.instruments),
                                                        instrumentsToJsonTexts (bundle.instruments));
    ASSERT_TRUE (result.ok);
    EXPECT_EQ (result.addedInstrumentIndices, (std::vector<int32_t> { 1 }));
    EXPECT_EQ (project.instruments[1].pluginStateBase64, "BBBB");
    // The plug-in with the equal state is shared at index 0; the one with the other state gets
    // index 1.
    EXPECT_EQ (cellInstruments (project.patterns[0], 2), (std::vector<int> { 0, 1 }));
}

TEST_F (PatternBundleAssemblyTest, ImportRefusesWhenThePoolWouldOverflow)
{
    PatternBundle bundle;
    // These differ from each other and from the filler, so none can be shared and three free slots
    // are needed.
    bundle.instruments = { synth ("x", 1), synth ("y", 2), synth ("z", 3) };
    bundle.patterns = { patternUsing (1, { 0, 1, 2 }) };

    // The pool holds 256 instruments: 254 + 3 is one too many, while 253 + 3 fills it exactly.
    for (const auto& [existing, ok] : { std::pair { 254, false }, std::pair { 253, true } })
    {
        Project project;
        project.instruments.assign ((size_t) existing, synth ("filler"));
        const auto before = project;
        const auto result = importPatternBundleIntoProject (bundle, project, instrumentsToJsonTexts (project.instruments),
                                                            instrumentsToJsonTexts (bundle.instruments));
        EXPECT_EQ (result.ok, ok) << existing;
        if (ok)
        {
            EXPECT_EQ (project.instruments.size(), 256u);
        }
        else
        {
            EXPECT_EQ (result.error, "Not enough free instrument slots (3 needed, 2 free).");
            // The whole project is compared, so a refusal that had already added an instrument or
            // a pattern would be noticed.
            EXPECT_EQ (project, before);
        }
    }
}

TEST_F (PatternBundleAssemblyTest, ImportComparesOnlyInstrumentsThatHaveTexts)
{
    // The engine computes the texts from an earlier copy; instruments added since never match.
    Project project;
    project.instruments = { synth ("A"), synth ("B") };
    PatternBundle bundle;
    bundle.instruments = { synth ("B") };
    bundle.patterns = { patternUsing (1, { 0 }) };

    // Only index 0 has a text. B at index 1 is therefore not recognised and a second B goes in at
    // index 2: a duplicate, but the cells still point to the right sound.
    const auto result = importPatternBundleIntoProject (bundle, project, instrumentsToJsonTexts ({ synth ("A") }),
                                                        instrumentsToJsonTexts (bundle.instruments));
    ASSERT_TRUE (result.ok);
    EXPECT_EQ (result.addedInstrumentIndices, (std::vector<int32_t> { 2 }));
}

TEST_F (PatternBundleAssemblyTest, ImportedPatternsNeverShareAnId)
{
    PatternBundle bundle;
    bundle.instruments = { synth ("A") };
    bundle.patterns = { patternUsing (1, { 0 }), patternUsing (2, { 0 }) };

    // A counter left below the song's ids, as a file from elsewhere may hold it.
    Project song;
    song.patterns = { patternUsing (106, {}) };
    song.nextIdCounter = 106;
    // The song has no instruments, so an empty list of texts matches it.
    const auto imported = importPatternBundleIntoProject (bundle, song, {}, instrumentsToJsonTexts (bundle.instruments));
    ASSERT_TRUE (imported.ok) << imported.error;
    // Starting from the counter would give 106 again. Numbering begins one above the highest id in
    // use instead.
    EXPECT_EQ (imported.patternIds, (std::vector<int32_t> { 107, 108 }));

    // Only one id left for two patterns: refused, and the song stays as it was.
    Project full;
    // After handing out this value the counter would stand at the int maximum, and a second
    // pattern would push it past the end.
    full.nextIdCounter = std::numeric_limits<int>::max() - 1;
    const auto before = full;
    const auto refused = importPatternBundleIntoProject (bundle, full, {}, instrumentsToJsonTexts (bundle.instruments));
    EXPECT_FALSE (refused.ok);
    EXPECT_EQ (refused.error, "The song has no identifiers left for new tracks, patterns, clips or effects.");
    EXPECT_EQ (full.patterns.size(), before.patterns.size());
    EXPECT_EQ (full.instruments.size(), before.instruments.size());
}
