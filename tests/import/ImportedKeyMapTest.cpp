// Notes take the sample and note the keys of their channel's instrument choose.
#include "import/module/ImportedSong.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST (ImportedKeyMap, EachKeyPlaysItsSampleAndNoteAsTheSongPlays)
{
    // Instrument 0: keys below 60 play sample 0, from 60 sample 2, key 72 at note 60.
    std::vector<ImportedKeyMap> maps { ImportedKeyMap (0), ImportedKeyMap (1) };
    for (int key = 60; key < ImportedKeyMap::kKeys; ++key)
        maps[0].sample[(size_t) key] = 2;
    maps[0].note[72] = 60;
    maps[1].sample[50] = -1;

    ImportedSong song;
    song.samples.resize (3);
    song.patterns.resize (2);
    for (auto& pattern : song.patterns)
        setImportedPatternShape (pattern, 8, 2);
    song.orders = { 1, 0 };
    const auto note = [&] (int pattern, int row, int channel, int n, int instrument = ImportedCell::kEmpty, char fx = 0) {
        auto& cell = song.patterns[(size_t) pattern].cells[(size_t) row][(size_t) channel];
        cell.note = (int16_t) n;
        cell.instrument = (int16_t) instrument;
        cell.fxCommand = fx;
        return &cell;
    };
    // Pattern 1 plays first: its instrument goes on into pattern 0.
    const auto* named = note (1, 0, 0, 48, 0);
    const auto* mapped = note (1, 1, 0, 72);           // no number: the channel's instrument, another sample
    const auto* same = note (1, 2, 0, 64);             // the sample it plays already: nothing to name
    const auto* glide = note (1, 3, 0, 40, -1, '3');   // a glide keeps the sample it glides
    const auto* later = note (0, 0, 0, 65);            // in the next pattern played
    const auto* silent = note (0, 1, 1, 50, 1);        // a key that names no sample
    const auto* alone = &song.patterns[1].cells[4][0]; // an instrument number alone: the last key's sample
    song.patterns[1].cells[4][0].instrument = 0;
    applyKeyMaps (song, maps);

    EXPECT_EQ (named->instrument, 0);
    EXPECT_EQ (named->note, 48);
    EXPECT_EQ (mapped->instrument, 2);
    EXPECT_EQ (mapped->note, 60);
    EXPECT_EQ (same->instrument, ImportedCell::kEmpty);
    EXPECT_EQ (glide->instrument, ImportedCell::kEmpty);
    EXPECT_EQ (alone->instrument, 0); // the glide's key, 40
    EXPECT_EQ (later->instrument, 2);
    EXPECT_TRUE (silent->isNoteOff());
    EXPECT_EQ (silent->instrument, ImportedCell::kEmpty);
}
