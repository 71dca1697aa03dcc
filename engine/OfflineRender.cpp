/*
 * Renders a pattern or an arrangement faster or slower than real time through a private
 * AudioEngine. The two create functions trim a copy of the song to what should be heard, load it
 * into an offline engine and store the range and tail limits in the job. render() then plays from
 * the start beat, cuts the block in which the end beat falls, and lets the sound ring out until it
 * stays quiet or a time limit is reached. Audio leaves through a sink, which runToBuffer() uses to
 * collect it in memory.
 */
#include "engine/OfflineRender.h"
#include "engine/AudioEngine.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
    // Record arming means nothing offline, and a MIDI track that plays an
    // outside device cannot be heard in a file.
    void cleanTracks (Project& song)
    {
        for (auto& track : song.tracks)
        {
            track.recordArmed = false;
            if (track.trackType == TrackType::MidiTrack && ! track.isAudio && track.midiInstrument < 0)
                track.muted = true;
        }
    }

    float blockPeak (const juce::AudioBuffer<float>& block, int numSamples)
    {
        // A buffer still flagged as cleared is known to be silent, so no samples are read.
        if (block.hasBeenCleared())
            return 0.0f;
        float peak = 0.0f;
        for (int c = 0; c < juce::jmin (2, block.getNumChannels()); ++c)
            peak = juce::jmax (peak, block.getMagnitude (c, 0, numSamples));
        return peak;
    }
} // namespace

OfflineRenderJob::OfflineRenderJob() = default;
OfflineRenderJob::~OfflineRenderJob() = default;

// Returns an empty string when the pattern can be frozen, otherwise the message to show.
// createForPattern() relies on it to prove that the pattern and the track index exist before it
// uses either.
juce::String checkPatternFreezable (const Project& song, int patternId, int trackIndex)
{
    const auto* pattern = song.findPattern (patternId);
    if (pattern == nullptr)
        return "The pattern no longer exists.";
    if (trackIndex < 0 || trackIndex >= (int) song.tracks.size())
        return "Pick a track to freeze the pattern on.";

    const auto& track = song.tracks[(size_t) trackIndex];
    if (track.isAudio)
        return "Patterns can only be frozen on tracker or MIDI tracks.";
    if (track.trackType == TrackType::MidiTrack && track.midiInstrument < 0)
        return "This MIDI track plays an external MIDI device, which Velmora cannot record. Route it to a rack "
               "instrument to freeze it.";
    if (track.trackType != TrackType::TrackerTrack && track.trackType != TrackType::MidiTrack)
        return "Patterns can only be frozen on tracker or MIDI tracks.";

    bool anyNote = false;
    for (const auto& row : pattern->rows)
        for (const auto& cell : row.notes)
            anyNote = anyNote || cell.note >= 0;
    if (! anyNote)
        return "The pattern has no notes to freeze.";

    const auto used = instrumentsUsedByPattern (song, *pattern, track);
    // The indices can be used directly because instrumentsUsedByPattern() clamps them to the
    // instrument list. One instrument that is not external is enough to go on.
    const auto allExternal = std::all_of (used.begin(), used.end(), [&] (int index) {
        return song.instruments[(size_t) index].kind == InstrumentKind::MidiOut;
    });
    if (used.empty() || allExternal)
        return "The pattern only plays external MIDI instruments, which Velmora cannot record.";

    return {};
}

// The result is in ascending order without duplicates, which the binary search in
// createForPattern() depends on.
std::vector<int> instrumentsUsedByPattern (const Project& song, const Pattern& pattern, const Track& track)
{
    const auto n = (int) song.instruments.size();
    std::vector<int> used;
    if (n == 0)
        return used;

    if (track.trackType == TrackType::MidiTrack && ! track.isAudio)
    {
        // A MIDI track plays its own instrument whatever the cells say. An index past the end
        // means the last one: 7 in a list of 4 becomes 3.
        if (track.midiInstrument >= 0)
            used.push_back (juce::jmin (track.midiInstrument, n - 1));
        return used;
    }

    // A cell counts if it has a note or an instrument. With 4 instruments, a note whose instrument
    // is -1 marks 0, and instrument 9 marks 3.
    std::vector<bool> seen ((size_t) n, false);
    for (const auto& row : pattern.rows)
        for (const auto& cell : row.notes)
            if (cell.note >= 0 || cell.instrument >= 0)
                seen[(size_t) juce::jmin (juce::jmax ((int) cell.instrument, 0), n - 1)] = true;

    for (int i = 0; i < n; ++i)
        if (seen[(size_t) i])
            used.push_back (i);
    return used;
}

// The song is taken by value and moved into the engine, so callers must read what they need from
// it first. Pending loads are waited for before the engine is returned, since both callers ask it
// for silent instruments straight away.
std::unique_ptr<AudioEngine> buildOfflineEngine (Project song, double rate, int blockSize)
{
    auto engine = std::make_unique<AudioEngine> (AudioEngine::Role::offline, AudioEngine::FirstSong::empty);
    engine->metersWatched = false;
    engine->prepare (rate, blockSize);
    engine->loadProject (std::move (song));
    engine->prepare (rate, blockSize);
    engine->setNonRealtime (true);
    engine->waitForPendingLoads (60000);
    return engine;
}

// Builds a small project with one track, one pattern and one clip at beat 0. Gain, pan and EQ are
// neutral on both the track and the master, so the song's own values for these do not end up in
// the frozen audio.
std::unique_ptr<OfflineRenderJob> OfflineRenderJob::createForPattern (const Project& song, int patternId,
                                                                      int trackIndex, double rate,
                                                                      juce::String& error)
{
    error = checkPatternFreezable (song, patternId, trackIndex);
    if (error.isNotEmpty())
        return nullptr;

    const auto& source = *song.findPattern (patternId);
    const auto& sourceTrack = song.tracks[(size_t) trackIndex];

    Project copy;
    copy.name = song.name;
    copy.projectUuid = song.projectUuid;
    copy.filePath = song.filePath;
    copy.nextIdCounter = song.nextIdCounter;
    // The lower bound of 30 matches the slowest tempo that render() allows for in its sample
    // limit.
    copy.bpm = juce::jlimit (30.0, 300.0, song.bpm);
    copy.loopEnabled = false;
    copy.masterGainDb = 0.0f;
    copy.masterEq.enabled = false;

    // Unused instruments become empty ones so indices stay valid while
    // nothing the pattern does not play creates plug-ins or loads samples.
    const auto used = instrumentsUsedByPattern (song, source, sourceTrack);
    copy.instruments = song.instruments;
    for (int i = 0; i < (int) copy.instruments.size(); ++i)
        if (! std::binary_search (used.begin(), used.end(), i))
        {
            Instrument unused;
            unused.name = "unused";
            copy.instruments[(size_t) i] = unused;
        }

    // The track is built afresh and takes over only what decides how the notes are played; fields
    // not set here keep the defaults of Track, whatever the song's track had.
    Track track;
    track.id = sourceTrack.id;
    track.name = sourceTrack.name;
    track.trackType = sourceTrack.trackType;
    track.midiInstrument = sourceTrack.midiInstrument;
    track.midiChannel = sourceTrack.midiChannel;
    track.gainDb = 0.0f;
    track.pan = 0.0f;
    track.eq.enabled = false;
    track.outputTargetId = -1;
    copy.tracks = { track };

    auto pattern = source;
    // Works on a copy, so the freeze stored in the song's own pattern stays as it is.
    pattern.clearFreeze();
    copy.patterns = { pattern };

    Clip clip;
    clip.id = copy.takeNextId();
    // Index 0 because the copy has a single track, whatever trackIndex was in the song.
    clip.trackIndex = 0;
    clip.patternId = patternId;
    clip.startBeat = 0.0;
    // At least one beat, so the render range is never empty.
    clip.lengthBeats = juce::jmax (1, (int) pattern.beats);
    clip.label = {};
    copy.clips = { clip };

    cleanTracks (copy);

    auto job = std::make_unique<OfflineRenderJob>();
    job->sampleRate = juce::jlimit (8000.0, 384000.0, rate);
    job->blockSize = 512;
    job->startBeat = 0.0;
    job->endBeat = clip.lengthBeats;
    job->includeTail = true;
    job->maxTailSeconds = 12.0;
    // About -100 dB, stricter than the -80 dB of an arrangement.
    job->silenceThreshold = 0.00001f;
    job->silenceHoldSeconds = 0.25;
    // Must be read before the copy is moved into the engine on the next step.
    job->bpm = copy.bpm;
    job->engine = buildOfflineEngine (std::move (copy), job->sampleRate, job->blockSize);
    // Peaks above the soft clip's knee of 0.92 keep their shape.
    job->engine->masterSoftClipDisabled = true;
    job->silentInstruments = job->engine->getSilentInstruments();
    return job;
}

std::unique_ptr<OfflineRenderJob> OfflineRenderJob::createForArrangement (const Project& song,
                                                                          const OfflineRenderSettings& settings,
                                                                          juce::String& error)
{
    // Written as a negated comparison so that a NaN beat is refused as well.
    if (! (settings.endBeat > settings.startBeat))
    {
        error = "There is nothing to render: the arrangement is empty.";
        return nullptr;
    }

    auto job = std::make_unique<OfflineRenderJob>();
    // Callers must take the rate from the job afterwards, as it may differ from the one asked for.
    job->sampleRate = juce::jlimit (8000.0, 384000.0, settings.sampleRate);
    job->blockSize = juce::jlimit (64, 4096, settings.blockSize);
    job->startBeat = juce::jmax (0.0, settings.startBeat);
    job->endBeat = settings.endBeat;
    job->includeTail = settings.includeTail;
    job->maxTailSeconds = juce::jlimit (0.0, 120.0, settings.tailSeconds);
    job->silenceThreshold = 0.0001f;
    job->silenceHoldSeconds = 0.5;

    auto copy = song;
    cleanTracks (copy);
    // render() finishes when the position reaches endBeat, which a jump back to the loop start
    // could prevent.
    copy.loopEnabled = false;

    const auto end = job->endBeat;
    // The transport keeps running during the tail, so a clip left at or after the end would sound
    // in it. Clips that cross the end are shortened: one from beat 6 to 10 with the end at 8 keeps
    // 2 beats.
    std::erase_if (copy.clips, [end] (const Clip& c) { return c.startBeat >= end; });
    for (auto& clip : copy.clips)
        if (clip.startBeat + clip.lengthBeats > end)
            clip.lengthBeats = juce::jmax (0.0, end - clip.startBeat);

    std::erase_if (copy.audioClips, [end] (const AudioClip& c) { return c.startBeat >= end; });
    for (auto& clip : copy.audioClips)
        if (clip.startBeat + clip.lengthBeats > end)
        {
            clip.lengthBeats = juce::jmax (0.0, end - clip.startBeat);
            // A fade-out longer than the shortened clip is cut to the clip's length.
            clip.fadeOutBeats = juce::jmin (clip.fadeOutBeats, clip.lengthBeats);
        }

    // Reads the tempo lane from the copy, so it has to come before the move below.
    job->bpm = laneTempoAfter (copy, tempoPointsReached (copy.tempoLane, settings.startBeat));

    job->engine = buildOfflineEngine (std::move (copy), job->sampleRate, job->blockSize);
    job->silentInstruments = job->engine->getSilentInstruments();
    return job;
}

void OfflineRenderJob::renderOneBlock (juce::AudioBuffer<float>& block)
{
    const juce::ScopedNoDenormals noDenormals;
    // Clearing also sets the buffer's cleared flag, which the peak scans and sinks test to skip
    // silent blocks.
    block.clear();
    engine->renderBlock (block);
}

// Works in three steps: whole blocks up to endBeat, the rest of the block that crosses it, then
// the tail. It returns false with error set when cancelled, when the sink refuses a block or when
// the end is not reached; audio already given to the sink is not taken back.
bool OfflineRenderJob::render (const Sink& sink, const Progress& progress, const std::atomic<bool>* cancel)
{
    error = {};
    passSamples = 0;
    totalSamples = 0;
    if (engine == nullptr)
    {
        error = "The renderer is not ready.";
        return false;
    }

    const auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };

    // The locate is consumed by the first block before it advances, so that
    // block starts exactly at startBeat.
    engine->requestLocate (startBeat);
    engine->setPlaying (true);

    juce::AudioBuffer<float> block (2, blockSize);
    // The tiny minimum keeps the progress division below from dividing by zero.
    const auto span = juce::jmax (endBeat - startBeat, 0.000000001);
    // Stops a render whose position does not advance. It allows 2 seconds per beat, the pace of 30
    // bpm, plus one second: 8 beats at 44100 Hz give 17 seconds, or 749700 samples.
    const auto limit = (int64_t) (sampleRate * (span * 60.0 / 30.0 + 1.0));
    // With a tail, the range fills the first 95 percent of the progress and the tail the rest.
    const auto passWeight = includeTail ? 0.95 : 1.0;

    double position = startBeat;
    int lastCount = blockSize;
    for (;;)
    {
        if (cancelled())
        {
            error = "Cancelled.";
            return false;
        }

        const auto before = position;
        renderOneBlock (block);
        const auto after = engine->getPublishedPositionBeats();
        position = after;

        bool last = false;
        int n = blockSize;
        // The small margin absorbs rounding, so a position that lands a hair before the end does
        // not cost another block.
        if (after >= endBeat - 0.000000001)
        {
            // Finds the end inside the block by treating the tempo as steady across it. With the
            // end at 8, a block of 512 samples from beat 7.98 to 8.02 gives a fraction of 0.5 and
            // 256 samples. If the position did not move, the whole block is kept.
            const auto fraction = after > before ? juce::jlimit (0.0, 1.0, (endBeat - before) / (after - before)) : 1.0;
            n = (int) juce::jlimit ((long long) 0, (long long) blockSize, std::llround (fraction * blockSize));
            last = true;
        }

        // Nothing is sent when the end falls on the block's first sample; the whole block then
        // belongs to the tail.
        if (n >= 1)
        {
            if (! sink (block, n))
            {
                error = "Writing the audio failed.";
                return false;
            }
            passSamples += n;
            totalSamples += n;
        }

        if (progress)
            progress (juce::jlimit (0.0, 1.0, (after - startBeat) / span) * passWeight);

        if (passSamples > limit)
        {
            error = "The render did not reach the end of the range.";
            return false;
        }

        if (last)
        {
            lastCount = n;
            break;
        }
    }

    // The samples after the end in the last block are already the start of the tail. Dropping them
    // would leave a gap before the next block; without a tail they are discarded.
    if (lastCount < blockSize && includeTail)
    {
        const auto rest = blockSize - lastCount;
        // The sink reads from sample 0, so the rest is copied to the front of its own buffer.
        juce::AudioBuffer<float> remainder (2, rest);
        if (block.hasBeenCleared())
            remainder.clear();
        else
            for (int c = 0; c < 2; ++c)
                remainder.copyFrom (c, 0, block, c, lastCount, rest);

        if (! sink (remainder, rest))
        {
            error = "Writing the audio failed.";
            return false;
        }
        totalSamples += rest;
    }

    const auto tailLimit = (int64_t) (sampleRate * maxTailSeconds);
    if (includeTail && tailLimit >= 1)
    {
        const auto hold = (int) (sampleRate * silenceHoldSeconds);
        // Holds quiet blocks back until it is clear whether sound returns. A block is added only
        // while pending is below hold, so hold plus one block is room enough.
        juce::AudioBuffer<float> held (2, blockSize + juce::jmax (hold, blockSize));
        int pending = 0;
        int64_t done = 0;

        for (;;)
        {
            if (cancelled())
            {
                error = "Cancelled.";
                return false;
            }

            renderOneBlock (block);
            const auto peak = blockPeak (block, blockSize);

            // Quiet blocks are stored, not written. Once they add up to the hold time the tail
            // ends and they are dropped: at 44100 Hz and 0.5 seconds, 22050 samples are reached
            // with the 44th block of 512.
            if (peak < silenceThreshold)
            {
                if (pending + blockSize > held.getNumSamples())
                    break;
                for (int c = 0; c < 2; ++c)
                    held.copyFrom (c, pending, block, c, 0, blockSize);
                pending += blockSize;
                if (pending >= hold)
                    break;
            }
            else
            {
                // Sound came back, so the held silence is written first to keep the timing of what
                // follows.
                if (pending >= 1)
                {
                    if (! sink (held, pending))
                    {
                        error = "Writing the audio failed.";
                        return false;
                    }
                    totalSamples += pending;
                    pending = 0;
                }
                if (! sink (block, blockSize))
                {
                    error = "Writing the audio failed.";
                    return false;
                }
                totalSamples += blockSize;
            }

            // Counts quiet blocks too, so the limit bounds the tail's rendered time. At the limit,
            // silence still held is dropped.
            done += blockSize;
            if (progress)
                progress (0.95 + 0.05 * juce::jlimit (0.0, 1.0, (double) done / (double) tailLimit));
            if (done >= tailLimit)
                break;
        }
    }

    // The transport is stopped only now, because the tail is rendered with it running.
    engine->setPlaying (false);
    if (progress)
        progress (1.0);
    return true;
}

// Collects the render in a growing stereo buffer and copies it to output at the end. When the
// render fails, output is left untouched.
bool OfflineRenderJob::runToBuffer (juce::AudioBuffer<float>& output, const Progress& progress,
                                    const std::atomic<bool>* cancel)
{
    juce::AudioBuffer<float> collected (2, juce::jmax (1, (int) (sampleRate * 4.0)));
    collected.clear();
    int64_t written = 0;
    // 20 minutes of audio. A longer render is refused by the sink, which render() reports as a
    // failed write.
    const auto cap = (int64_t) (sampleRate * 60.0 * 20.0);

    const auto sink = [&] (const juce::AudioBuffer<float>& block, int n) {
        const auto needed = written + n;
        if (needed > cap)
            return false;
        if (needed > collected.getNumSamples())
        {
            // Doubling keeps the number of copies low: 4 seconds grow to 8, then 16, up to the
            // cap. A block that needs more than double gets what it needs.
            const auto grown = juce::jmin (juce::jmax (needed, (int64_t) collected.getNumSamples() * 2), cap);
            try
            {
                collected.setSize (2, (int) grown, true, true, false);
            }
            catch (const std::bad_alloc&)
            {
                // Running out of memory ends the render with an error instead of an exception.
                return false;
            }
        }

        if (block.hasBeenCleared() || block.getNumChannels() == 0)
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::clear (collected.getWritePointer (c, (int) written), n);
        }
        else
        {
            // A mono block is copied to both sides, since the channel index stops at the last one
            // present.
            for (int c = 0; c < 2; ++c)
                collected.copyFrom (c, (int) written, block, juce::jmin (c, block.getNumChannels() - 1), 0, n);
        }
        written = needed;
        return true;
    };

    const auto ok = render (sink, progress, cancel);
    if (ok)
    {
        // At least one sample long, so an empty render gives a single silent sample.
        output.setSize (2, (int) juce::jmax (written, (int64_t) 1), false, true, false);
        output.clear();
        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, 0, collected, c, 0, (int) written);
    }
    return ok;
}
} // namespace velmora
