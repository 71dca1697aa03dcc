/*
 * Turns an SFZ text file and the audio files it names into one bank with one preset. The parsed
 * regions are taken in order: the sample is decoded or found in a cache, the opcodes become a
 * plan, and the plan becomes one zone for mono or two for stereo. Decoded audio is appended to a
 * single growing array, and zones refer to it by offset. Problems with single samples or regions
 * are counted and reported as warnings, so the rest of the instrument still loads.
 */
#include "instruments/soundfont/SfzLoader.h"

#include "document/AudioFileFrames.h"
#include "import/sfz/SfzParser.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <new>

namespace velmora
{
namespace
{
// Where one decoded file sits in the shared array. Offsets are stored instead of pointers because
// the array can move when a later sample makes it grow. The -1 values mean that the file itself
// gave no such setting.
struct SfzSample
{
    bool loaded = false;
    unsigned int leftOffset = 0;
    unsigned int rightOffset = 0;
    int length = 0;
    bool stereo = false;
    double sampleRate = 44100.0;
    int unityNote = -1;
    int loopStart = -1;
    int loopEnd = -1;
};

// The part of a region that both channels of a stereo sample share.
struct RegionPlan
{
    // Positions in a plan are relative to the start of the sample. addSfzZone adds the channel's
    // base offset, so one plan serves both the left and the right zone.
    SoundFontZone zone;
    int offset = 0;
    int exclusiveEnd = 0;
    bool hasLoop = false;
    int loopStart = 0;
    int loopEnd = 0;
    float pan = 0.0f;
};

// Holds the state of a single load. run() moves the points and the preset out at the end, so an
// object can be run once and no more.
class SfzLoad
{
public:
    SfzLoad (const juce::File& fileIn) : file (fileIn) { formats.registerBasicFormats(); }

    std::shared_ptr<const SoundFontData> run (juce::StringArray& warnings)
    {
        SfzFile parsed;
        const bool ok = loadSfzFile (file, parsed);
        warnings.addArray (parsed.messages);
        if (! ok)
            return {};

        // Counters are filled while regions are added and turned into warnings afterwards, which
        // gives one line per kind of problem instead of one per region. They are reported before
        // the empty check so that a failed load also explains itself.
        for (const auto& region : parsed.regions)
            addRegion (region);

        if (notFound > 0)
            warnings.add (juce::String (notFound) + " sample file(s) could not be found or read");
        if (overLimit > 0)
            warnings.add (juce::String (overLimit) + " sample file(s) skipped: the instrument is larger than the 1 GB limit");
        if (releaseRegions > 0)
            warnings.add (juce::String (releaseRegions) + " release-trigger region(s) are not supported and were skipped");
        if (hasKeyswitches)
            warnings.add ("Keyswitches are not supported: all articulations play at once");
        if (preset.zones.empty())
            return {};

        auto data = std::make_shared<SoundFontData>();
        data->name = file.getFileNameWithoutExtension();
        data->filePath = file.getFullPathName();
        data->pcm = std::make_shared<const SamplePoints> (std::move (pcm));
        preset.name = data->name;
        data->banks.push_back ({ 0, "SFZ", { std::move (preset) } });
        return data;
    }

private:
    juce::File file;
    juce::AudioFormatManager formats;
    std::map<juce::String, SfzSample> cache;
    SamplePoints pcm;
    SoundFontPreset preset;
    int notFound = 0, overLimit = 0, releaseRegions = 0;
    bool hasKeyswitches = false;

    const SfzSample& loadSfzSample (const juce::File& sampleFile)
    {
        // One file a kit names in many spellings ("./s.flac", "b/../s.flac",
        // a link to it) is decoded once, or a few kilobytes of regions would
        // hold as many copies of it as the size limit allows.
        std::error_code failed;
        const auto canonical = std::filesystem::canonical (sampleFile.getFullPathName().toStdString(), failed);
        const auto key = failed ? sampleFile.getFullPathName() : juce::String (canonical.string());
        // Failed files are cached as well, with loaded left false, so a missing file used by ten
        // regions is looked up once and counted once. References into a std::map stay valid when
        // more entries are added, so returning one is fine.
        if (auto it = cache.find (key); it != cache.end())
            return it->second;

        SfzSample entry;
        std::unique_ptr<juce::AudioFormatReader> reader;
        if (sampleFile.existsAsFile())
            reader.reset (formats.createReaderFor (sampleFile));

        if (reader == nullptr || reader->lengthInSamples <= 1 || reader->numChannels < 1)
            ++notFound;
        else
            readInto (*reader, sampleFile, entry);
        return cache[key] = entry;
    }

    void readInto (juce::AudioFormatReader& reader, const juce::File& sampleFile, SfzSample& entry)
    {
        const bool stereo = reader.numChannels >= 2;
        const auto claimed = reader.lengthInSamples;
        // Stereo needs two points per frame: 1,000,000 frames take 2,000,000 points. Channels
        // after the second are not read.
        const auto points = (juce::uint64) claimed * (stereo ? 2u : 1u);
        // The claimed length is checked before anything is allocated. The limit counts the points
        // already held by earlier samples, and it also keeps the offsets within an unsigned int.
        if (claimed > std::numeric_limits<int>::max() || points + pcm.size() > kMaxSfzSamplePoints)
        {
            ++overLimit;
            return;
        }
        // A cut file is read as the frames it holds, not as silence up to its claim.
        const auto length = std::min (claimed, (juce::int64) audioFramesHeld (reader, sampleFile));
        if (length <= 1)
        {
            ++notFound;
            return;
        }
        try
        {
            const size_t left = pcm.size();
            pcm.resize (left + (size_t) length * (stereo ? 2u : 1u));
            // The channels are stored one after the other, not interleaved: with left = 1000 and
            // length = 500, the left channel fills 1000 to 1499 and the right one 1500 to 1999.
            // The pointers must be taken after the resize, which may move the array.
            float* channels[2] = { pcm.data() + left, stereo ? pcm.data() + left + (size_t) length : nullptr };
            reader.read (channels, stereo ? 2 : 1, 0, (int) length);
            entry.leftOffset = (unsigned int) left;
            entry.rightOffset = stereo ? (unsigned int) (left + (size_t) length) : 0u;
        }
        catch (const std::bad_alloc&)
        {
            // The entry stays unloaded, so its regions are skipped while smaller samples may still
            // fit.
            ++overLimit;
            return;
        }

        const auto& meta = reader.metadataValues;
        entry.loaded = true;
        entry.length = (int) length;
        entry.stereo = stereo;
        entry.sampleRate = reader.sampleRate > 0 ? reader.sampleRate : 44100.0;
        entry.unityNote = meta.containsKey ("MidiUnityNote") ? meta["MidiUnityNote"].getIntValue() : -1;
        if (meta.getValue ("NumSampleLoops", "0").getIntValue() > 0)
        {
            entry.loopStart = meta.containsKey ("Loop0Start") ? meta["Loop0Start"].getIntValue() : -1;
            entry.loopEnd = meta.containsKey ("Loop0End") ? meta["Loop0End"].getIntValue() : -1;
        }
    }

    static RegionPlan planRegion (const SfzOpcodeMap& op, const SfzSample& sample, const juce::File& sampleFile)
    {
        RegionPlan plan;
        auto& z = plan.zone;
        const int n = sample.length;
        z.name = sampleFile.getFileNameWithoutExtension();
        z.sampleRate = sample.sampleRate;

        z.keyLo = getSfzLoKey (op);
        // A high bound below the low one is raised to it, so a reversed range still covers one
        // key. Velocities get the same treatment and start at 1, the lowest value a note-on
        // produces.
        z.keyHi = std::max (getSfzHiKey (op), z.keyLo);
        z.velLo = juce::jlimit (1, 127, getSfzInt (op, "lovel", 1));
        z.velHi = std::max (juce::jlimit (1, 127, getSfzInt (op, "hivel", 127)), z.velLo);

        // The root key comes from the opcodes first, then from the note stored in the audio file,
        // then from middle C (60).
        int root = getSfzRootKey (op);
        if (root == -1)
            root = sample.unityNote != -1 ? sample.unityNote : 60;
        z.rootKey = juce::jlimit (0, 127, root);
        // The result is in semitones: transpose=-1 with tune=50 gives -0.5. Likewise
        // pitch_keytrack is in cents per key, so 100 becomes a factor of 1.
        z.tune = getSfzFloat (op, "transpose", 0.0f) + getSfzFloat (op, "tune", 0.0f) / 100.0f;
        z.keytrack = getSfzFloat (op, "pitch_keytrack", 100.0f) / 100.0f;

        const float decibels = juce::jlimit (-144.0f, 24.0f, getSfzFloat (op, "volume", 0.0f) + getSfzFloat (op, "gain", 0.0f));
        const float amplitude = juce::jlimit (0.0f, 1.0f, getSfzFloat (op, "amplitude", 100.0f) / 100.0f);
        // The floor of -1000 dB lies below the clamp above, so even -144 dB gives a tiny gain
        // instead of exact zero. As an example, volume=-6 with amplitude=50 gives about 0.501 *
        // 0.5 = 0.25.
        z.gain = juce::Decibels::decibelsToGain (decibels, -1000.0f) * amplitude;
        plan.pan = juce::jlimit (-1.0f, 1.0f, getSfzFloat (op, "pan", 0.0f) / 100.0f);
        z.ampVeltrack = juce::jlimit (0.0f, 1.0f, getSfzFloat (op, "amp_veltrack", 100.0f) / 100.0f);

        z.delaySec = juce::jlimit (0.0f, 20.0f, getSfzFloat (op, "ampeg_delay", 0.0f));
        z.attackSec = juce::jlimit (0.0015f, 20.0f, getSfzFloat (op, "ampeg_attack", 0.0f));
        z.holdSec = juce::jlimit (0.0f, 20.0f, getSfzFloat (op, "ampeg_hold", 0.0f));
        z.decaySec = juce::jlimit (0.002f, 20.0f, getSfzFloat (op, "ampeg_decay", 0.0f));
        z.sustainLevel = juce::jlimit (0.0f, 1.0f, getSfzFloat (op, "ampeg_sustain", 100.0f) / 100.0f);
        z.releaseSec = juce::jlimit (0.015f, 20.0f, getSfzFloat (op, "ampeg_release", 0.001f));

        const auto filterType = getSfzString (op, "fil_type", getSfzString (op, "filtype", "lpf_2p")).toLowerCase();
        // Other filter types leave the zone at its default cutoff and q, since the player has a
        // low-pass filter and nothing else.
        if (hasSfzOpcode (op, "cutoff") && filterType.startsWith ("lpf"))
        {
            z.cutoffHz = juce::jlimit (40.0f, 19900.0f, getSfzFloat (op, "cutoff", 19900.0f));
            const float resonance = juce::jlimit (0.0f, 40.0f, getSfzFloat (op, "resonance", 0.0f));
            // Resonance is in decibels above a flat 0.707: 0 dB stays at 0.707, 6 dB gives about
            // 1.41, and from about 21 dB on the result is held at 8.
            z.q = juce::jlimit (0.707f, 8.0f, 0.707f * std::pow (10.0f, resonance / 20.0f));
        }

        z.group = std::max (0, getSfzInt (op, "group", 0));
        z.offBy = getSfzInt (op, "off_by", getSfzInt (op, "offby", 0));
        if (z.offBy < 1)
            z.offBy = 0;
        if (z.group < 1)
            z.group = 0;
        z.seqLength = juce::jlimit (1, 64, getSfzInt (op, "seq_length", 1));
        // The position is kept within the length because the player compares it with a remainder
        // of the note count; a position of 3 in a sequence of 2 would never match.
        z.seqPosition = juce::jlimit (1, z.seqLength, getSfzInt (op, "seq_position", 1));
        z.loRand = juce::jlimit (0.0f, 1.0f, getSfzFloat (op, "lorand", 0.0f));
        z.hiRand = juce::jlimit (z.loRand, 1.0f, getSfzFloat (op, "hirand", 1.0f));

        // At least two points are left after the offset, the fewest the player can interpolate
        // between.
        plan.offset = juce::jlimit (0, std::max (0, n - 2), getSfzInt (op, "offset", 0));
        int lastPoint = getSfzInt (op, "end", n - 1);
        if (lastPoint < 1 || lastPoint >= n)
            lastPoint = n - 1;
        // The end opcode names the last point played, so one is added to get an exclusive end.
        // With offset=100 and end=999 in a longer sample, points 100 to 999 play and this holds
        // 1000. An end before the offset still leaves two points.
        plan.exclusiveEnd = (int) std::min<juce::int64> (std::max<juce::int64> ((juce::int64) plan.offset + 2, (juce::int64) lastPoint + 1), n);

        plan.loopStart = hasSfzOpcode (op, "loop_start") ? getSfzInt (op, "loop_start", 0) : getSfzInt (op, "loopstart", sample.loopStart);
        plan.loopEnd = hasSfzOpcode (op, "loop_end") ? getSfzInt (op, "loop_end", 0) : getSfzInt (op, "loopend", sample.loopEnd);
        // Both loop points are inclusive here and have not been limited to the sample yet. The sum
        // is done in 64 bits because a huge loop_start would overflow an int.
        plan.hasLoop = plan.loopStart >= 0 && (juce::int64) plan.loopStart + 1 < plan.loopEnd;

        // When no mode is given, a usable loop is enough to make the region loop. A mode that asks
        // for looping without a usable loop falls back to playing once.
        auto mode = getSfzString (op, "loop_mode", getSfzString (op, "loopmode")).toLowerCase();
        if (mode.isEmpty())
            mode = plan.hasLoop ? "loop_continuous" : "no_loop";
        if (mode == "loop_continuous")
            z.loopMode = plan.hasLoop ? 1 : 0;
        else if (mode == "loop_sustain")
            z.loopMode = plan.hasLoop ? 3 : 0;
        // A one-shot zone keeps loop mode 0 and ignores note-off, so it normally runs to the end
        // of its sample.
        z.oneShot = mode == "one_shot";
        return plan;
    }

    void addSfzZone (const RegionPlan& plan, unsigned int base, int length, float pan, float gainFactor, const char* suffix)
    {
        auto zone = plan.zone;
        zone.start = base + (unsigned int) plan.offset;
        zone.end = base + (unsigned int) std::min (length, plan.exclusiveEnd);
        if (plan.hasLoop)
        {
            const int ls = juce::jlimit (0, length - 1, plan.loopStart);
            // The inclusive loop end becomes exclusive: base 10000, loop_start=500 and
            // loop_end=1499 give 10500 and 11500, a loop of 1000 points. Both ends are held inside
            // this channel, so a loop can't run into the neighbouring audio.
            const int le = (int) juce::jlimit<juce::int64> ((juce::int64) ls + 1, length, (juce::int64) plan.loopEnd + 1);
            zone.loopStart = base + (unsigned int) ls;
            zone.loopEnd = base + (unsigned int) le;
        }
        else
        {
            // The loop fields span the whole zone, so a player setting that forces looping has a
            // range to repeat.
            zone.loopStart = zone.start;
            zone.loopEnd = zone.end;
        }
        zone.pan = pan;
        zone.gain *= gainFactor;
        zone.name << suffix;
        preset.zones.push_back (std::move (zone));
    }

    void addRegion (const SfzRegion& region)
    {
        const auto& op = region.opcodes;
        // Checked before the sample is loaded, so audio used by nothing but release regions takes
        // no memory.
        if (getSfzString (op, "trigger").trim().equalsIgnoreCase ("release"))
        {
            ++releaseRegions;
            return;
        }
        if (hasSfzOpcode (op, "sw_last") || hasSfzOpcode (op, "sw_down") || hasSfzOpcode (op, "sw_up"))
            hasKeyswitches = true;

        const juce::File sampleFile (region.samplePath);
        const auto& sample = loadSfzSample (sampleFile);
        if (! sample.loaded)
            return;

        const auto plan = planRegion (op, sample, sampleFile);
        if (! sample.stereo)
        {
            addSfzZone (plan, sample.leftOffset, sample.length, plan.pan, 1.0f, "");
            return;
        }
        // The two zones sit hard left and hard right, and pan acts as a balance that lowers the
        // opposite side: pan=25 leaves the right at 1 and brings the left down to 0.75.
        addSfzZone (plan, sample.leftOffset, sample.length, -1.0f, plan.pan > 0 ? 1.0f - plan.pan : 1.0f, " L");
        addSfzZone (plan, sample.rightOffset, sample.length, 1.0f, plan.pan < 0 ? 1.0f + plan.pan : 1.0f, " R");
    }
};
} // namespace

std::shared_ptr<const SoundFontData> parseSfz (const juce::File& file, juce::StringArray* warnings)
{
    juce::StringArray local;
    auto& out = warnings != nullptr ? *warnings : local;
    try
    {
        return SfzLoad (file).run (out);
    }
    catch (const std::bad_alloc&)
    {
        // Reached when memory runs out outside the sample decoding, which handles its own
        // failures. The partly built instrument is dropped.
        out.add ("The SFZ instrument is too large to load into memory");
        return {};
    }
}
} // namespace velmora
