/*
 * Checks that importing a pattern bundle merges its patterns and instruments into the song the
 * engine holds. Tests load a song, import through the engine, then compare the returned result
 * with a fresh copy of the live song and the number of instrument runtimes. Notes in a bundle
 * index the bundle's own instrument list, so an import has to renumber them for the song. The last
 * test takes the same route through vtool, with files on disk and JSON output.
 */
#include "document/JsonText.h"
#include "document/PatternBundle.h"
#include "document/ProjectSerializer.h"
#include "engine/AudioEngine.h"
#include "support/TestSupport.h"

using namespace velmora;

namespace
{
Instrument synth (const juce::String& name, int preset)
{
    Instrument i;
    i.name = name;
    i.kind = InstrumentKind::Synth;
    i.synthPreset = preset;
    return i;
}

// Puts one note on each row from the top, one for every listed instrument, so row n shows what
// became of the nth entry. The numbers are bundle indexes, and -1 stands for a note without an
// instrument. The list must not be longer than the pattern has rows, as nothing here checks it.
Pattern patternUsing (std::initializer_list<int> instruments)
{
    Pattern p;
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

class AudioEngineBundlesTest : public test::TempHomeTest
{
protected:
    AudioEngine engine { AudioEngine::Role::offline };
};
} // namespace

TEST_F (AudioEngineBundlesTest, SecondImportOfTheSameBundleAddsPatternsButNoInstruments)
{
    Project song;
    song.instruments = { synth ("Lead", 1) };
    engine.loadProject (song);

    PatternBundle bundle;
    // Lead equals the song's own instrument 0 and is matched to it, so only Bass is added, as
    // instrument 1. The order is deliberately the reverse of the song's: bundle index 0 must
    // become 1 and index 1 must become 0, which an import that kept the numbers would fail.
    bundle.instruments = { synth ("Bass", 2), synth ("Lead", 1) };
    bundle.patterns = { patternUsing ({ 0, 1 }) };

    const auto generation = engine.getEditGeneration();
    const auto first = engine.importPatternBundle (bundle);
    ASSERT_TRUE (first.ok) << first.error;
    EXPECT_EQ (first.instrumentsAdded, 1);
    ASSERT_EQ (first.patternIds.size(), 1u);
    EXPECT_GT (engine.getEditGeneration(), generation);
    EXPECT_EQ (engine.numInstrumentRuntimes(), 2);

    const auto second = engine.importPatternBundle (bundle);
    ASSERT_TRUE (second.ok);
    EXPECT_EQ (second.instrumentsAdded, 0);
    EXPECT_NE (second.patternIds, first.patternIds);

    const auto after = engine.copyProject();
    EXPECT_EQ (after.instruments.size(), 2u);
    ASSERT_EQ (after.patterns.size(), song.patterns.size() + 2);
    const auto& added = after.patterns.back();
    EXPECT_EQ (added.id, second.patternIds[0]);
    EXPECT_EQ (added.rows[0].notes[0].instrument, 1);
    EXPECT_EQ (added.rows[1].notes[0].instrument, 0);
}

TEST_F (AudioEngineBundlesTest, PatternsWithoutInstrumentsAndRefusedImports)
{
    Project song;
    // 255 instruments leave a single free slot, so a bundle needing two is refused as a whole
    // rather than added in part.
    song.instruments.assign (255, synth ("Filler", 0));
    engine.loadProject (song);

    PatternBundle plain;
    plain.patterns = { patternUsing ({ -1 }) };
    const auto result = engine.importPatternBundle (plain);
    ASSERT_TRUE (result.ok);
    EXPECT_EQ (result.instrumentsAdded, 0);

    PatternBundle big;
    big.instruments = { synth ("A", 1), synth ("B", 2) };
    big.patterns = { patternUsing ({ 0, 1 }) };
    // Taken after the plain import, so the comparison below covers the refused one alone.
    const auto before = engine.copyProject();
    const auto refused = engine.importPatternBundle (big);
    EXPECT_FALSE (refused.ok);
    EXPECT_EQ (refused.error, "Not enough free instrument slots (2 needed, 1 free).");
    EXPECT_TRUE (refused.patternIds.empty());
    EXPECT_EQ (engine.copyProject(), before);
    EXPECT_EQ (engine.numInstrumentRuntimes(), 255);
}

TEST_F (AudioEngineBundlesTest, VtoolImportsThroughTheEngine)
{
    scratch().createDirectory();
    Project song;
    song.instruments = { synth ("Lead", 1) };
    const auto songFile = scratch().getChildFile ("song.velmora");
    ASSERT_TRUE (ProjectSerializer::saveToFile (song, songFile));

    PatternBundle bundle;
    bundle.instruments = { synth ("Bass", 2) };
    bundle.patterns = { patternUsing ({ 0 }) };
    const auto bundleFile = scratch().getChildFile ("b.velmorapat");
    ASSERT_TRUE (writePatternBundle (bundle, bundleFile));

    const auto out = scratch().getChildFile ("out.velmora");
    juce::String text, err;
    ASSERT_EQ (test::runVtool ({ "bundle-import-engine", songFile.getFullPathName(), bundleFile.getFullPathName(),
                                 out.getFullPathName() }, &text, &err), 0) << err;
    juce::var parsed;
    juce::String error;
    ASSERT_TRUE (json::parse (text, parsed, error)) << text;
    EXPECT_EQ ((int) parsed["instrumentsAdded"], 1);
    EXPECT_EQ ((int) parsed["instrumentRuntimes"], 2);

    Project back;
    ASSERT_TRUE (ProjectSerializer::loadFromFile (out, back));
    EXPECT_EQ (back.instruments.size(), 2u);
    EXPECT_EQ (back.instruments[1].name, "Bass");

    // The song file is passed where a bundle belongs, so vtool must exit with 1 and give the
    // reason.
    EXPECT_EQ (test::runVtool ({ "bundle-import-engine", songFile.getFullPathName(), songFile.getFullPathName(),
                                 out.getFullPathName() }, nullptr, &err), 1);
    EXPECT_TRUE (err.contains ("Not a Velmora pattern bundle (no manifest)."));
}
