/*
 * Builds the two starting songs in memory and writes the demo one to disk. createDemoProject adds
 * instruments, effects, tracks and patterns first, and only then the live scenes and clips, which
 * refer to patterns by identifier. The fill helpers write note and effect cells into a pattern
 * that must already have enough rows and columns, and name instruments by their position in the
 * pool. Tracks, effects and clips draw their identifiers from the project's one counter,
 * takeNextId. writeDemoProjectFile makes a fresh demo song and hands its JSON text to an atomic
 * replace.
 */
#include "document/DemoProject.h"

#include "document/AtomicFile.h"
#include "document/ProjectSerializer.h"

namespace velmora
{
namespace
{
struct DemoInstrument
{
    const char* name;
    int kind;
    int synthPreset;
};

struct DemoTrack
{
    const char* name;
    float gainDb;
    float pan;
    std::array<float, 4> bandGainsDb;
};

// Overwrites all four values of the cell, so a second call on the same row and column leaves
// nothing of the first. Values are narrowed to 16 bits, and callers must pass a row and column the
// pattern has. -1 stands for a value left unset.
void setCell (Pattern& pattern, int row, int column, int note, int instrument, int volume, int pan = -1)
{
    auto& cell = pattern.rowAt (row).notes[(size_t) column];
    cell.note = (int16_t) note;
    cell.instrument = (int16_t) instrument;
    cell.volume = (int16_t) volume;
    cell.pan = (int16_t) pan;
}

void setFx (Pattern& pattern, int row, int column, const char* text)
{
    pattern.rowAt (row).fx[(size_t) column] = fxCellFromText (text);
}

void fillDrums (Pattern& p)
{
    for (int r = 0; r < 64; ++r)
    {
        // Row 44 is the one hit off the 8-row grid. 44 % 16 is 12, so it gets volume 108, while
        // rows 0, 16, 32 and 48 get 120.
        if (r % 8 == 0 || r == 44)
            setCell (p, r, 0, 36, 0, r % 16 == 0 ? 120 : 108);

        if (r % 16 == 8)
            setCell (p, r, 1, 38, 0, 110);
        else if (r == 60)
        {
            setCell (p, r, 1, 39, 0, 95);
            setFx (p, r, 0, "E92");
        }

        // Every even row gets one cell in column 2. Row 4 takes note 46, row 8 note 42 at volume
        // 68, and row 6 note 42 at volume 48. The % 8 test must come first, as row 4 is even too.
        if (r % 8 == 4)
            setCell (p, r, 2, 46, 0, 84, 74);
        else if (r % 2 == 0)
        {
            const bool onBeat = r % 4 == 0;
            setCell (p, r, 2, 42, 0, onBeat ? 68 : 48, onBeat ? 54 : 70);
        }
    }
}

void fillBassA (Pattern& p)
{
    constexpr std::pair<int, int> notes[] = { { 0, 33 },  { 4, 33 },  { 6, 45 },  { 10, 33 }, { 12, 36 }, { 14, 40 },
                                              { 16, 33 }, { 20, 33 }, { 22, 43 }, { 26, 40 }, { 28, 36 }, { 32, 29 },
                                              { 36, 29 }, { 40, 41 }, { 48, 31 }, { 56, 36 } };
    for (const auto& [row, note] : notes)
        setCell (p, row, 0, note, 1, 112);

    setFx (p, 6, 0, "318");
    setFx (p, 22, 0, "318");
    setFx (p, 56, 0, "106");
    setCell (p, 62, 0, NoteCell::kNoteOff, -1, -1);
}

// bassA must be filled before this call, because its rows are copied whole, effects and note-off
// included. On row 48 only the note then changes, from 31 to 36, while instrument 1 and volume 112
// stay from the copy.
void fillBassB (Pattern& p, const Pattern& bassA)
{
    p.rows = bassA.rows;
    p.rowAt (48).notes[0].note = 36;
    p.rowAt (52).notes[0].note = 38;
    p.rowAt (56).notes[0].note = 40;
    setFx (p, 56, 0, "444");
}

// Puts the three notes of an entry side by side in columns 0 to 2 of its row: { 32, { 53, 57, 60 }
// } is a chord on row 32. The pattern needs three note columns.
void fillChords (Pattern& p, std::initializer_list<std::pair<int, std::array<int, 3>>> chords)
{
    for (const auto& [row, notes] : chords)
        for (int c = 0; c < 3; ++c)
            setCell (p, row, c, notes[(size_t) c], 2, 86);
}

void fillArp (Pattern& p)
{
    constexpr int notes[] = { 69, 72, 76, 72, 65, 69, 67, 71 };
    for (int i = 0; i < 8; ++i)
    {
        // The eight notes land on rows 0 to 56. For i = 5 that is row 40 with note 69, pan 84 and
        // effect "047".
        const int row = i * 8;
        setCell (p, row, 0, notes[i], 3, 96, i % 2 == 0 ? 44 : 84);
        setFx (p, row, 0, i < 4 ? "037" : "047");
        setFx (p, row, 1, "A02");
    }
}
} // namespace

void addDemoClip (Project& project, int trackIndex, int patternId, double startBeat, double lengthBeats,
                  const juce::String& label)
{
    Clip clip;
    clip.id = project.takeNextId();
    clip.trackIndex = trackIndex;
    clip.patternId = patternId;
    clip.startBeat = startBeat;
    clip.lengthBeats = lengthBeats;
    clip.label = label;
    project.clips.push_back (clip);
}

Project createUntitledProject()
{
    Project project;
    project.name = "Untitled Velmora";
    project.bpm = 128.0;

    Instrument synth;
    synth.name = "Synth";
    synth.kind = InstrumentKind::Synth;
    synth.synthPreset = 0;
    project.addInstrument (std::move (synth));

    Track track;
    track.id = project.takeNextId();
    track.name = "Track 1";
    track.colorIndex = 0;
    project.tracks.push_back (track);

    project.ensureLiveScenes (kDefaultLiveSceneCount);
    return project;
}

Project createDemoProject()
{
    Project project;
    project.name = "Neon Pulse (Demo)";
    project.bpm = 126.0;
    project.beatsPerBlock = 8;
    project.loopStartBeat = 0.0;
    project.loopEndBeat = 32.0;
    project.loopEnabled = true;

    constexpr DemoInstrument instruments[] = { { "Pad Sampler", InstrumentKind::Sampler, 0 },
                                               { "Acid Bass", InstrumentKind::Synth, 0 },
                                               { "Warm Pad", InstrumentKind::Synth, 3 },
                                               { "FM Pluck", InstrumentKind::Synth, 2 },
                                               { "Poly Saw", InstrumentKind::Synth, 1 } };
    // The table order fixes the numbers the fill helpers use: drums play instrument 0, bass 1,
    // chords 2 and the arp 3.
    for (const auto& entry : instruments)
    {
        Instrument instrument;
        instrument.name = entry.name;
        instrument.kind = entry.kind;
        instrument.synthPreset = entry.synthPreset;
        project.addInstrument (std::move (instrument));
    }

    // The slots must exist before placeEffect indexes into them; those it does not touch keep the
    // default config.
    project.globalFx.assign ((size_t) kNumGlobalFxSlots, InsertSlotConfig {});
    const auto placeEffect = [&project] (int slot, const char* pluginId, const char* pluginName)
    {
        auto& config = project.globalFx[(size_t) slot];
        config.id = project.takeNextId();
        config.pluginId = pluginId;
        config.pluginName = pluginName;
    };
    placeEffect (0, "velmora.fx.shimmer", "Velmora Shimmer Reverb");
    placeEffect (1, "velmora.fx.delay", "Velmora Tape Delay");

    const DemoTrack tracks[] = { { "Drums", -1.0f, 0.0f, { 2.0f, 0.0f, 0.0f, 1.5f } },
                                 { "Acid Bass", -3.0f, 0.0f, { 2.5f, 0.0f, 1.5f, 0.0f } },
                                 { "Warm Pad", -6.0f, 0.0f, { -3.0f, 0.0f, 0.0f, 0.0f } },
                                 { "Lead Arp", -4.5f, 0.12f, { 0.0f, 0.0f, 0.0f, 0.0f } } };
    for (const auto& entry : tracks)
    {
        Track track;
        track.id = project.takeNextId();
        track.name = entry.name;
        track.colorIndex = (int) project.tracks.size();
        track.gainDb = entry.gainDb;
        track.pan = entry.pan;
        for (size_t b = 0; b < 4; ++b)
            track.eq.bands[b].gainDb = entry.bandGainsDb[b];
        project.tracks.push_back (track);
    }

    fillDrums (*project.addPattern ("Drums A", 8, 8, 3, 2));
    fillBassA (*project.addPattern ("Bass Groove A", 8, 8, 1, 2));
    auto* bassB = project.addPattern ("Bass Groove B", 8, 8, 1, 2);
    // patterns[1] is looked up only after addPattern has returned. In one combined call the
    // argument order would be unspecified, and the reference could be taken before the list grows.
    fillBassB (*bassB, project.patterns[1]);
    fillChords (*project.addPattern ("Pad Chords", 8, 8, 3, 1), { { 0, { 57, 60, 64 } }, { 32, { 53, 57, 60 } }, { 48, { 55, 59, 62 } } });
    fillArp (*project.addPattern ("Tracker Arp", 8, 8, 1, 2));
    auto* prog = project.addPattern ("Pad Prog 16b", 16, 8, 3, 1);
    prog->colorIndex = 2;
    fillChords (*prog, { { 0, { 57, 60, 64 } }, { 32, { 53, 57, 60 } }, { 64, { 48, 55, 60 } }, { 96, { 55, 59, 62 } } });

    const auto id = [&project] (int patternIndex) { return project.patterns[(size_t) patternIndex].id; };
    // Positions in project.patterns, so the names must follow the order of the addPattern calls
    // above.
    enum { drumsA, bassA, bassB_, padChords, arp, prog16 };

    project.ensureLiveScenes (kDefaultLiveSceneCount);
    // The four places of a scene follow the track order, and -1 leaves a track without a pattern.
    const std::pair<const char*, std::array<int, 4>> scenes[] = {
        { "Intro", { id (drumsA), id (bassA), -1, -1 } },
        { "Build", { id (drumsA), id (bassB_), id (padChords), -1 } },
        { "Main Drop", { id (drumsA), id (bassA), id (padChords), id (arp) } },
        { "16b Polymetric", { id (drumsA), id (bassB_), id (prog16), id (arp) } },
    };
    // Scenes 0 to 3 are indexed directly, so ensureLiveScenes has to run first.
    for (size_t s = 0; s < std::size (scenes); ++s)
    {
        project.liveSceneNames[s] = scenes[s].first;
        project.liveSceneSlots[s].assign (scenes[s].second.begin(), scenes[s].second.end());
    }

    for (int bar = 0; bar < 4; ++bar)
        addDemoClip (project, 0, id (drumsA), bar * 8.0, 8.0, "Drums A");
    for (int bar = 0; bar < 4; ++bar)
        addDemoClip (project, 1, id (bar % 2 == 0 ? bassA : bassB_), bar * 8.0, 8.0, bar % 2 == 0 ? "Bass A" : "Bass B");
    // Pads enter at beat 8 and the arp at beat 16; all four parts end at beat 32, where the loop
    // ends.
    for (int bar = 1; bar < 4; ++bar)
        addDemoClip (project, 2, id (padChords), bar * 8.0, 8.0, "Pad Chords");
    for (int bar = 2; bar < 4; ++bar)
        addDemoClip (project, 3, id (arp), bar * 8.0, 8.0, "Tracker Arp");

    return project;
}

bool writeDemoProjectFile (const juce::File& folder, juce::String* targetPath)
{
    const auto target = folder.getChildFile (kDemoProjectFileName);
    if (targetPath != nullptr)
        *targetPath = target.getFullPathName();

    // Also true for a folder of that name. False covers both this case and a failure, so the
    // result alone does not tell them apart.
    if (target.exists())
        return false;
    if (! folder.createDirectory())
        return false;

    auto demo = createDemoProject();
    demo.forEachFilePath ([&] (juce::String& path) { path = ProjectSerializer::makeRelative (path, folder); });
    // The text is one line, so the "\r\n" line ends never come into play.
    return replaceFileAtomically (target, ProjectSerializer::projectToJson (demo));
}
} // namespace velmora
