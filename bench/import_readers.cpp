// Reading and converting tracker modules, per reader: a module of N patterns
// with every cell filled, read into the imported song, and that song
// converted in each layout. Later readers add their own modules here.
#include "import/module/MidiFileReader.h"
#include "import/module/ModuleConversion.h"
#include "import/module/ModuleImport.h"
#include "tests/import/ModFixture.h"

#include <benchmark/benchmark.h>

namespace
{
juce::MemoryBlock busyMod (int patterns, int channels)
{
    velmora::test::ModFixture fixture;
    fixture.channels = channels;
    fixture.signature = channels == 4 ? "M.K." : juce::String (channels).paddedLeft ('0', 2).toStdString() + "CH";
    fixture.songLength = patterns;
    for (int p = 0; p < patterns; ++p)
        fixture.orderTable[(size_t) p] = (uint8_t) p;
    for (int s = 0; s < 31; ++s)
        fixture.samples[(size_t) s].data = velmora::test::rampSample (2000);
    const int periods[] = { 428, 381, 339, 320, 285, 254, 226, 214 };
    for (int p = 0; p < patterns; ++p)
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < channels; ++c)
                fixture.setCell (p, r, c, periods[(r + c) % 8], 1 + (r * 3 + c + p) % 31, (r + c) % 16 == 0xB ? 0 : (r + c) % 16,
                                 (r * 5) & 0xFF);
    return fixture.build();
}

void readMod (benchmark::State& state)
{
    const auto bytes = busyMod ((int) state.range (0), 8);
    for (auto _ : state)
    {
        velmora::ImportedSong song;
        juce::String error;
        benchmark::DoNotOptimize (velmora::readTrackerModuleData (bytes.getData(), bytes.getSize(), "bench.mod", song, error));
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) bytes.getSize());
}

void convertMod (benchmark::State& state)
{
    const auto bytes = busyMod ((int) state.range (0), 8);
    velmora::ImportedSong song;
    juce::String error;
    if (! velmora::readTrackerModuleData (bytes.getData(), bytes.getSize(), "bench.mod", song, error))
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }
    const auto folder = juce::File::createTempFile ("velmora-bench-import");
    folder.createDirectory();
    for (auto _ : state)
    {
        velmora::Project project;
        benchmark::DoNotOptimize (
            velmora::convertImportedSong (song, "bench", project, folder, (velmora::ModuleImportMode) state.range (1)));
    }
    folder.deleteRecursively();
}
// 16 tracks, each striking a three-note chord on every eighth note for the
// given number of beats, written by JUCE's own MIDI file writer.
juce::MemoryBlock denseMidi (int beats)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    for (int t = 0; t < 16; ++t)
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::textMetaEvent (3, "Track " + juce::String (t + 1)));
        for (int step = 0; step < beats * 2; ++step)
            for (int voice = 0; voice < 3; ++voice)
            {
                const int note = 36 + (t * 5 + step + voice * 4) % 60;
                track.addEvent (juce::MidiMessage::noteOn (1 + t % 16, note, (juce::uint8) (40 + (step * 7) % 80)), step * 240.0);
                track.addEvent (juce::MidiMessage::noteOff (1 + t % 16, note), step * 240.0 + 200.0);
            }
        track.updateMatchedPairs();
        file.addTrack (track);
    }
    juce::MemoryOutputStream out;
    file.writeTo (out, 1);
    return out.getMemoryBlock();
}

void readMidi (benchmark::State& state)
{
    const auto bytes = denseMidi ((int) state.range (0));
    for (auto _ : state)
    {
        velmora::ImportedSong song;
        juce::String error;
        benchmark::DoNotOptimize (velmora::parseMidiFile (bytes.getData(), bytes.getSize(), song, error));
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) bytes.getSize());
}
} // namespace

BENCHMARK (readMod)->Arg (8)->Arg (64)->Arg (128)->Unit (benchmark::kMillisecond);
// Arguments: patterns, layout (0 straight, 1 split by track, 2 split by instrument).
BENCHMARK (convertMod)->ArgsProduct ({ { 8, 128 }, { 0, 1, 2 } })->Unit (benchmark::kMillisecond);
// Argument: beats (512 fills all 64 patterns).
BENCHMARK (readMidi)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);
