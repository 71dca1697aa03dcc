// Reading and converting tracker modules, per reader: a module of N patterns
// with every cell filled, read into the imported song, and that song
// converted in each layout, and the IT sample decompressors. Later readers
// add their own modules here.
#include "import/module/DmfReader.h"
#include "import/module/ItSampleDecoder.h"
#include "import/module/MidiFileReader.h"
#include "import/module/ModuleConversion.h"
#include "import/module/ModuleImport.h"
#include "tests/import/DbmFixture.h"
#include "tests/import/DmfFixture.h"
#include "tests/import/DtmFixture.h"
#include "tests/import/ItFixture.h"
#include "tests/import/MedFixture.h"
#include "tests/import/MtmFixture.h"
#include "tests/import/OktFixture.h"
#include "tests/import/PtmFixture.h"
#include "tests/import/ModFixture.h"
#include "tests/import/S3mFixture.h"
#include "tests/import/XmFixture.h"

#include <benchmark/benchmark.h>

#include <tuple>

namespace
{
// Builds the MOD in memory. The order table plays each pattern once in turn, so the song length
// equals the pattern count.
juce::MemoryBlock busyMod (int patterns, int channels)
{
    velmora::test::ModFixture fixture;
    fixture.channels = channels;
    // The signature must be four characters: 4 channels give "M.K.", and 8 are padded to two
    // digits, giving "08CH". A three-digit count would make it too long.
    fixture.signature = channels == 4 ? "M.K." : juce::String (channels).paddedLeft ('0', 2).toStdString() + "CH";
    fixture.songLength = patterns;
    for (int p = 0; p < patterns; ++p)
        fixture.orderTable[(size_t) p] = (uint8_t) p;
    for (int s = 0; s < 31; ++s)
        fixture.samples[(size_t) s].data = velmora::test::rampSample (2000);
    const int periods[] = { 428, 381, 339, 320, 285, 254, 226, 214 };
    // Every cell gets a note, a sample and a parameter, with values that vary by row, channel and
    // pattern. Pattern 0, row 3, channel 2 gets period 254 (index 5), sample 12, effect 5 and
    // parameter 15. Effect 0xB, the position jump, is replaced by 0, so no cell sends the song to
    // another place in the order table.
    for (int p = 0; p < patterns; ++p)
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < channels; ++c)
                fixture.setCell (p, r, c, periods[(r + c) % 8], 1 + (r * 3 + c + p) % 31, (r + c) % 16 == 0xB ? 0 : (r + c) % 16,
                                 (r * 5) & 0xFF);
    return fixture.build();
}

void readMod (benchmark::State& state)
{
    // The module is built once, before the timed loop, so the cost of the fixture stays out of the
    // result.
    const auto bytes = busyMod ((int) state.range (0), 8);
    for (auto _ : state)
    {
        // A new song and error string for each pass, so that no read starts from the contents left
        // by the one before. Their construction and destruction are part of the measured time.
        velmora::ImportedSong song;
        juce::String error;
        benchmark::DoNotOptimize (velmora::readTrackerModuleData (bytes.getData(), bytes.getSize(), "bench.mod", song, error));
    }
    // Throughput is counted in bytes of the module file, not in the size of the song made from it.
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) bytes.getSize());
}

void convertMod (benchmark::State& state)
{
    // Reading happens once here, ahead of the loop, so that conversion alone is timed. Every pass
    // converts the same song.
    const auto bytes = busyMod ((int) state.range (0), 8);
    velmora::ImportedSong song;
    juce::String error;
    if (! velmora::readTrackerModuleData (bytes.getData(), bytes.getSize(), "bench.mod", song, error))
    {
        // Without a song there is nothing to convert. Returning here also comes before the folder
        // is made, so nothing is left on disk.
        state.SkipWithError (error.toRawUTF8());
        return;
    }
    // createTempFile only picks an unused name, so the directory has to be created separately. All
    // passes share it, and it is removed after the loop.
    const auto folder = juce::File::createTempFile ("velmora-bench-import");
    folder.createDirectory();
    for (auto _ : state)
    {
        // Each pass converts into a new project, so tracks and patterns don't pile up from one
        // pass to the next. The second argument is cast straight to the import mode, so the values
        // 0 to 2 at the registration must follow the order of that enum.
        velmora::Project project;
        benchmark::DoNotOptimize (
            velmora::convertImportedSong (song, "bench", project, folder, (velmora::ModuleImportMode) state.range (1)));
    }
    folder.deleteRecursively();
}

juce::MemoryBlock busyS3m (int patterns)
{
    velmora::test::S3mFixture fixture;
    // 255 marks a channel as unused, and then the first eight are switched on. Even ones take 0 to
    // 3 and odd ones 8 to 11, which are left and right channels in S3M: channel 2 gets 1 and
    // channel 3 gets 9.
    fixture.channelSettings.fill (255);
    for (int c = 0; c < 8; ++c)
        fixture.channelSettings[(size_t) c] = (uint8_t) (c % 2 == 0 ? c / 2 : 8 + c / 2);
    fixture.instruments.resize (16);
    for (auto& instrument : fixture.instruments)
    {
        instrument.flags = 4;
        instrument.data.assign (8000, 0x11);
    }
    fixture.orders.clear();
    fixture.patterns.assign ((size_t) patterns, {});
    for (int p = 0; p < patterns; ++p)
    {
        fixture.orders.push_back ((uint8_t) p);
        // An S3M note holds the octave in its high nibble and the semitone in its low one, so the
        // remainder by 12 keeps the note between 0x30 and 0x3B. The volume stays within 0 to 64,
        // and the instrument within the 16 made above.
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 8; ++c)
                fixture.patterns[(size_t) p].events.push_back (
                    { r, c, 0x30 + (r + c) % 12, 1 + (r + c + p) % 16, (r * 3) % 65, 1 + (r + c) % 20, (r * 5) & 0xFF });
    }
    // 255 ends an S3M order list. It comes after the last pattern number, so the list is one entry
    // longer than the pattern count.
    fixture.orders.push_back (255);
    return fixture.build();
}

juce::MemoryBlock busyXm (int patterns)
{
    velmora::test::XmFixture fixture;
    fixture.channels = 8;
    // XM stores the song length itself, so the order list built below needs no end marker, unlike
    // those of the S3M and IT modules.
    fixture.songLength = patterns;
    fixture.orders.clear();
    fixture.patterns.assign ((size_t) patterns, {});
    for (int p = 0; p < patterns; ++p)
    {
        fixture.orders.push_back ((uint8_t) p);
        // Notes run from 37 to 60. In the volume column 0x10 to 0x50 set volume 0 to 64, so row 21
        // writes 0x10 + 63 = 0x4F. Effect 0xB is replaced by 0, as in the MOD.
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 8; ++c)
                fixture.patterns[(size_t) p].cells.push_back (
                    { r, c, 37 + (r + c) % 24, 1 + (r + c + p) % 16, 0x10 + (r * 3) % 65, (r + c) % 16 == 0xB ? 0 : (r + c) % 16, (r * 5) & 0xFF });
    }
    fixture.instruments.resize (16);
    for (auto& instrument : fixture.instruments)
    {
        velmora::test::XmFixture::Sample sample;
        sample.is16Bit = true;
        // The ramp climbs by 97 and wraps, staying between -10000 and 9999, well inside 16 bits.
        // Value 207 is 20079 % 20000 - 10000 = -9921.
        for (int i = 0; i < 4000; ++i)
            sample.values.push_back ((i * 97) % 20000 - 10000);
        instrument.samples = { sample };
    }
    return fixture.build();
}

// A sine with a small repeating offset of -4 to 4 added, which makes the steps between
// neighbouring values uneven. The peaks stay within 94 for 8 bits and 20004 for 16, so no value
// overflows its sample width. Frame 1 at 16 bits is 619 + 0.
std::vector<int> benchWave (int frames, bool sixteenBit)
{
    std::vector<int> values;
    for (int i = 0; i < frames; ++i)
        values.push_back ((int) (std::sin (i * 0.031) * (sixteenBit ? 20000 : 90)) + (i * 13) % 9 - 4);
    return values;
}

juce::MemoryBlock busyIt (int patterns)
{
    velmora::test::ItFixture fixture;
    fixture.orders.clear();
    fixture.patterns.assign ((size_t) patterns, {});
    for (int p = 0; p < patterns; ++p)
    {
        fixture.orders.push_back ((uint8_t) p);
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 8; ++c)
                fixture.patterns[(size_t) p].events.push_back (
                    { r, c, 48 + (r + c) % 24, 1 + (r + c + p) % 16, (r * 3) % 65, 1 + (r + c) % 20, (r * 5) & 0xFF });
        fixture.patterns[(size_t) p].events.push_back ({ 0, 0, -1, -1, -1, -1, 0, 0xF0 });
    }
    fixture.orders.push_back (255);
    fixture.samples.resize (16);
    // One wave serves all 16 samples, though each encodes it anew. This is setup work and isn't
    // timed.
    const auto wave = benchWave (8000, true);
    for (auto& sample : fixture.samples)
    {
        // These IT flag bits say that the sample is present, 16-bit and compressed. They have to
        // agree with the data below, which is encoded as 16-bit with first-order deltas.
        sample.flags = 1 | 2 | 8;
        sample.length = 8000;
        sample.data = velmora::test::encodeItSample (wave, true, false);
    }
    return fixture.build();
}

// Frames a second through the IT decompressors. Arguments: 16-bit, second-order deltas.
void decodeItSample (benchmark::State& state)
{
    const bool sixteenBit = state.range (0) != 0, secondOrder = state.range (1) != 0;
    constexpr int frames = 200000;
    // The same two switches drive the encoder and the decoder. If they differed, the decoder would
    // read the stream with the wrong width or delta order.
    const auto data = velmora::test::encodeItSample (benchWave (frames, sixteenBit), sixteenBit, secondOrder);
    const velmora::ModuleBytes bytes (data.data(), data.size());
    // The output is allocated once, so the loop measures decoding without this allocation.
    std::vector<float> out ((size_t) frames);
    for (auto _ : state)
    {
        // The position is declared inside the loop so that each pass starts again at the first
        // byte of the stream.
        uint64_t position = 0;
        benchmark::DoNotOptimize (sixteenBit ? velmora::decodeItSample16 (bytes, position, out.data(), frames, secondOrder)
                                             : velmora::decodeItSample8 (bytes, position, out.data(), frames, secondOrder));
    }
    // kIsRate divides the total by the elapsed time: 100 passes in half a second would show 40
    // million frames a second.
    state.counters["frames_per_second"] = benchmark::Counter ((double) state.iterations() * frames, benchmark::Counter::kIsRate);
}

// Reads a module of the given format through the import entry.
void readModule (benchmark::State& state, juce::MemoryBlock (*makeModule) (int), const char* name)
{
    // The argument goes to the maker, which decides its meaning: a pattern count for the busy
    // modules, a layout for MED, and nothing for the other generated ones.
    const auto bytes = makeModule ((int) state.range (0));
    for (auto _ : state)
    {
        velmora::ImportedSong song;
        juce::String error;
        benchmark::DoNotOptimize (velmora::readTrackerModuleData (bytes.getData(), bytes.getSize(), name, song, error));
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) bytes.getSize());
}

// The rarer formats' generated modules, those their tests compare with the
// independent players; the argument is not used.
juce::MemoryBlock generatedMtm (int) { return velmora::test::MtmFixture::example().build(); }
juce::MemoryBlock generatedOkt (int) { return velmora::test::OktFixture::example().build(); }
juce::MemoryBlock generatedPtm (int) { return velmora::test::PtmFixture::example().build(); }
// Unlike its neighbours this one uses its argument, which selects the layout to build.
juce::MemoryBlock generatedMed (int version) { return velmora::test::MedFixture::example (version).build(); }
juce::MemoryBlock generatedDbm (int) { return velmora::test::DbmFixture::example().build(); }
juce::MemoryBlock generatedDtm (int) { return velmora::test::DtmFixture::example().build(); }
juce::MemoryBlock generatedDmf (int) { return velmora::test::DmfFixture::example().build(); }

// Decoding a packed X-Tracker sample of the given size (bytes of noise, so
// every one of the 128 values is in the tree).
void decodeDmfPacked (benchmark::State& state)
{
    std::vector<int8_t> source ((size_t) state.range (0));
    // A fixed seed gives the same noise on each run, so results can be compared.
    uint32_t seed = 12345;
    for (auto& b : source)
    {
        // Unsigned arithmetic wraps at 32 bits by definition, which this generator relies on. The
        // top byte is taken because the low bits of such a generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        b = (int8_t) (seed >> 24);
    }
    const auto packed = velmora::test::DmfFixture::pack (source);
    // Kept outside the loop, so storage gained in one pass can be reused by the next.
    std::vector<int8_t> decoded;
    for (auto _ : state)
        benchmark::DoNotOptimize (velmora::decodeDmfPackedSample (packed.data(), packed.size(), decoded, source.size()));
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) source.size());
}

// 16 tracks, each striking a three-note chord on every eighth note for the
// given number of beats, written by JUCE's own MIDI file writer.
juce::MemoryBlock denseMidi (int beats)
{
    juce::MidiFile file;
    // The event times below depend on this: at 480 ticks a beat, an eighth note is 240 ticks.
    file.setTicksPerQuarterNote (480);
    for (int t = 0; t < 16; ++t)
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::textMetaEvent (3, "Track " + juce::String (t + 1)));
        for (int step = 0; step < beats * 2; ++step)
            for (int voice = 0; voice < 3; ++voice)
            {
                // Keys stay between 36 and 95. The voices lie 4 apart, so a chord never holds the
                // same key twice. Track 2, step 3, voice 1 gives 36 + 17 = 53.
                const int note = 36 + (t * 5 + step + voice * 4) % 60;
                // The velocity runs from 40 to 119 and is never 0, which MIDI would take as a
                // note-off. Each note ends 200 ticks after its start, 40 before the next step.
                track.addEvent (juce::MidiMessage::noteOn (1 + t % 16, note, (juce::uint8) (40 + (step * 7) % 80)), step * 240.0);
                track.addEvent (juce::MidiMessage::noteOff (1 + t % 16, note), step * 240.0 + 200.0);
            }
        track.updateMatchedPairs();
        file.addTrack (track);
    }
    juce::MemoryOutputStream out;
    // Type 1 keeps the 16 tracks separate and simultaneous.
    file.writeTo (out, 1);
    return out.getMemoryBlock();
}

// A one-track file whose events are each one tick after the last, in running
// status: `events` messages of three bytes made by `message` (status, data 1, data 2).
template <typename Message>
juce::MemoryBlock tickByTickMidi (int events, Message message)
{
    juce::MemoryOutputStream track;
    // No status byte equals -1, so the first event always writes its status, as running status
    // requires.
    int lastStatus = -1;
    for (int i = 0; i < events; ++i)
    {
        const auto [status, a, b] = message (i);
        // A delta time of one tick fits in one byte. An event that repeats the last status
        // therefore takes three bytes, and one that changes it takes four.
        track.writeByte (1);
        if (status != lastStatus)
            track.writeByte ((char) status);
        lastStatus = status;
        track.writeByte ((char) a);
        track.writeByte ((char) b);
    }
    // The end-of-track event: delta time 0, then FF 2F 00. With it, 25000 events of one status
    // make a track of 75005 bytes.
    for (const int byte : { 0, 0xFF, 0x2F, 0 })
        track.writeByte ((char) byte);
    juce::MemoryOutputStream out;
    out.write ("MThd", 4);
    out.writeIntBigEndian (6);
    out.writeShortBigEndian (0);
    out.writeShortBigEndian (1);
    out.writeShortBigEndian (480);
    // The chunk header states the track's length before its data, which is why the track is first
    // gathered in a stream of its own.
    out.write ("MTrk", 4);
    out.writeIntBigEndian ((int) track.getDataSize());
    out << track.getMemoryBlock();
    return out.getMemoryBlock();
}

void readMidiBytes (benchmark::State& state, const juce::MemoryBlock& bytes)
{
    for (auto _ : state)
    {
        velmora::ImportedSong song;
        juce::String error;
        benchmark::DoNotOptimize (velmora::parseMidiFile (bytes.getData(), bytes.getSize(), song, error));
    }
    // Items are the benchmark's argument, not the events in the file: the 2048 unended notes added
    // by one caller aren't counted.
    state.SetItemsProcessed ((int64_t) state.iterations() * state.range (0));
}

// One key struck again and again, never released: every note-on ends the
// one before it, so pairing them must not search or insert per note.
void readRepeatedNoteMidi (benchmark::State& state)
{
    readMidiBytes (state, tickByTickMidi ((int) state.range (0), [] (int) { return std::tuple { 0x90, 60, 100 }; }));
}

// 2048 notes that never end, then controller events: no pairing may scan
// the rest of the track for each unended note.
void readUnendedNotesThenControllers (benchmark::State& state)
{
    // 16 channels of 128 keys make the 2048 notes, so each key of each channel is struck once and
    // none ends another. Event 300 is status 0x92, key 44.
    readMidiBytes (state, tickByTickMidi ((int) state.range (0) + 2048, [] (int i) {
                       return i < 2048 ? std::tuple { 0x90 | (i / 128), i % 128, 100 } : std::tuple { 0xB0, 1, i % 128 };
                   }));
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
// Argument: patterns.
BENCHMARK_CAPTURE (readModule, s3m, busyS3m, "bench.s3m")->Arg (8)->Arg (64)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readModule, xm, busyXm, "bench.xm")->Arg (8)->Arg (64)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readModule, it, busyIt, "bench.it")->Arg (8)->Arg (64)->Unit (benchmark::kMillisecond);
BENCHMARK (decodeItSample)->ArgsProduct ({ { 0, 1 }, { 0, 1 } })->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readModule, mtm, generatedMtm, "bench.mtm")->Arg (0)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (readModule, okt, generatedOkt, "bench.okt")->Arg (0)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (readModule, ptm, generatedPtm, "bench.ptm")->Arg (0)->Unit (benchmark::kMicrosecond);
// Argument: the MMD layout, 0 to 3.
BENCHMARK_CAPTURE (readModule, med, generatedMed, "bench.med")->DenseRange (0, 3)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (readModule, dbm, generatedDbm, "bench.dbm")->Arg (0)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (readModule, dtm, generatedDtm, "bench.dtm")->Arg (0)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (readModule, dmf, generatedDmf, "bench.dmf")->Arg (0)->Unit (benchmark::kMicrosecond);
// Argument: decoded bytes.
BENCHMARK (decodeDmfPacked)->Arg (1 << 16)->Arg (1 << 20)->Unit (benchmark::kMillisecond);
// Argument: beats (512 fills all 64 patterns).
BENCHMARK (readMidi)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);
// Each argument is four times the one before. Time that grows fourfold is linear in the events,
// while sixteenfold would reveal a search through the track for each note.
BENCHMARK (readRepeatedNoteMidi)->Arg (25000)->Arg (100000)->Arg (400000)->Unit (benchmark::kMillisecond);
BENCHMARK (readUnendedNotesThenControllers)->Arg (25000)->Arg (100000)->Arg (400000)->Unit (benchmark::kMillisecond);
