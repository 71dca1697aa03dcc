/*
 * Turns a range of the song into an encoded audio file. The settings are checked and an offline
 * render is built first, then a temporary file and an encoder are opened, and run() pulls the
 * rendered blocks through a sink into the encoder. Only after the encoder has finished and closed
 * its stream is the temporary file committed over the target. Errors before a job exists come back
 * through the caller's string, later ones through the job's own.
 */
#include "engine/MixdownExport.h"

namespace velmora
{
MixdownJob::MixdownJob() = default;

MixdownJob::~MixdownJob()
{
    // The writer closes its stream before the temporary file is deleted.
    writer.reset();
    render.reset();
    tempFile.reset();
}

// Clips that point at a missing track or pattern do not count, so leftovers cannot lengthen the
// export. Clips at beat 0 for 4 beats and at beat 6 for 4 beats give 10; with no valid clip the
// result is 0, which prepare() treats as nothing to export.
double arrangementEndBeat (const Project& song)
{
    const auto trackCount = (int) song.tracks.size();
    const auto patternExists = [&] (int id) {
        for (const auto& pattern : song.patterns)
            if (pattern.id == id)
                return true;
        return false;
    };

    double end = 0.0;
    for (const auto& clip : song.clips)
        if (clip.trackIndex >= 0 && clip.trackIndex < trackCount && patternExists (clip.patternId))
            end = juce::jmax (end, clip.startBeat + clip.lengthBeats);
    for (const auto& clip : song.audioClips)
        if (clip.trackIndex >= 0 && clip.trackIndex < trackCount)
            end = juce::jmax (end, clip.startBeat + clip.lengthBeats);
    return end;
}

// A loop whose start is not before its end falls back to the whole song. A negative start is
// raised to 0, so a loop from -2 to 4 exports beats 0 to 4.
std::pair<double, double> MixdownJob::rangeFor (const Project& song, int range)
{
    if (range == 1 && song.loopStartBeat < song.loopEndBeat)
        return { juce::jmax (0.0, song.loopStartBeat), song.loopEndBeat };
    return { 0.0, arrangementEndBeat (song) };
}

double MixdownJob::lengthSeconds() const noexcept
{
    // The floor of 1.0 keeps a zero rate from dividing by zero; 88200 samples at 44100 give 2
    // seconds.
    return (double) samplesWritten / juce::jmax (settings.sampleRate, 1.0);
}

// Builds the render without a file or an encoder, so run() refuses the job until a writer is set.
// Null means failure, with the reason in error.
std::unique_ptr<MixdownJob> MixdownJob::prepare (const Project& song, const MixdownSettings& settings,
                                                 juce::String& error)
{
    if (! audioexport::isFormatAvailable (settings.format))
    {
        error = audioexport::formatName (settings.format) + " export is not available in this build.";
        return nullptr;
    }

    const auto [start, end] = rangeFor (song, settings.range);
    if (start >= end)
    {
        error = settings.range == 1 ? "The loop region is empty." : "The arrangement is empty: there is nothing to export.";
        return nullptr;
    }

    auto job = std::make_unique<MixdownJob>();
    job->settings = settings;

    OfflineRenderSettings renderSettings;
    renderSettings.sampleRate = settings.sampleRate;
    renderSettings.blockSize = 512;
    renderSettings.startBeat = start;
    renderSettings.endBeat = end;
    renderSettings.includeTail = settings.includeTail;
    renderSettings.tailSeconds = 20.0;
    job->render = OfflineRenderJob::createForArrangement (song, renderSettings, error);
    if (job->render == nullptr)
        return nullptr;

    // The render runs at a rate it can handle; the file must be labelled with
    // that rate, or it would play at the wrong speed and pitch.
    job->settings.sampleRate = job->render->sampleRate;
    return job;
}

// Everything that can fail without touching the disk is done first. On a later failure the job is
// destroyed on return, and its destructor takes the temporary file with it.
std::unique_ptr<MixdownJob> MixdownJob::create (const Project& song, const MixdownSettings& settings,
                                                const juce::File& target, juce::String& error)
{
    if (target == juce::File())
    {
        error = "No file chosen.";
        return nullptr;
    }

    auto job = prepare (song, settings, error);
    if (job == nullptr)
        return nullptr;

    job->target = target;
    // A long export writes hundreds of megabytes; a large buffer makes that
    // a few hundred calls into the system instead of tens of thousands.
    job->tempFile = std::make_unique<AtomicFileWriter> (target, 1 << 20);
    auto stream = job->tempFile->openStream();
    if (stream == nullptr)
    {
        error = "Could not write to " + target.getParentDirectory().getFullPathName();
        return nullptr;
    }

    // Uses the job's settings, not the caller's, because prepare() may have corrected the sample
    // rate there.
    job->writer = audioexport::createWriter (std::move (stream), job->settings, error);
    if (job->writer == nullptr)
        return nullptr;
    return job;
}

bool MixdownJob::run (const std::function<void (double)>& progress, const std::atomic<bool>* cancel)
{
    if (render == nullptr || writer == nullptr)
    {
        error = "The export is not ready.";
        return false;
    }

    samplesWritten = 0;
    peak = 0.0f;

    // Called by the render for each block, of which only the first n samples are valid. Returning
    // false stops the render.
    const auto sink = [this] (const juce::AudioBuffer<float>& block, int n) {
        float blockPeak = 0.0f;
        // A buffer still flagged as cleared is silent, so the scan for its peak is skipped.
        if (! block.hasBeenCleared())
            for (int c = 0; c < juce::jmin (2, block.getNumChannels()); ++c)
                blockPeak = juce::jmax (blockPeak, block.getMagnitude (c, 0, n));
        peak = juce::jmax (peak, blockPeak);
        samplesWritten += n;
        return writer->write (block, n);
    };

    // Whatever stops the export, the partial file goes and the old one stays.
    const auto failWith = [this] (const juce::String& text) {
        writer.reset();
        // A write error recorded by the file says more than the general text, so it wins when
        // there is one.
        const auto reason = tempFile != nullptr ? tempFile->writeError() : juce::String();
        error = reason.isNotEmpty() ? reason : text;
        if (tempFile != nullptr)
            tempFile->abandon();
        return false;
    };

    if (! render->render (sink, progress, cancel))
        return failWith (render->error);

    juce::String finishError;
    if (! writer->finish (finishError))
        return failWith (finishError);
    // The stream has to be closed before commit() puts the file in place.
    writer.reset();

    if (tempFile == nullptr)
        return failWith ("Could not save " + target.getFullPathName());
    return tempFile->commit (&error);
}

MixdownResult runMixdownExport (const Project& song, const MixdownSettings& settings, const juce::File& target,
                                const std::function<void (double)>& progress, const std::atomic<bool>* cancel)
{
    MixdownResult result;
    auto job = MixdownJob::create (song, settings, target, result.error);
    if (job == nullptr)
        return result;

    result.ok = job->run (progress, cancel);
    if (! result.ok)
        result.error = job->error;
    // Length, peak and silent instruments are filled in after a failed run too; they then describe
    // the part that was rendered.
    result.seconds = job->lengthSeconds();
    result.peak = job->peak;
    if (job->render != nullptr)
        result.silentInstruments = job->render->silentInstruments;
    return result;
}
} // namespace velmora
