#include "engine/AudioEngine.h"
#include "engine/OfflineRender.h"
#include "document/FolderSettings.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>

namespace velmora
{
namespace
{
    bool countsAsFrozen (const Pattern& pattern) noexcept
    {
        return pattern.frozen && pattern.freezeFile.isNotEmpty() && pattern.freezePassSamples >= 1;
    }

    juce::String freezeFileName (const juce::String& patternName)
    {
        auto base = juce::File::createLegalFileName (patternName).replace (" ", "_");
        if (base.isEmpty())
            base = "Pattern";
        return "Freeze_" + base + "_" + juce::Uuid().toString().toLowerCase().substring (0, 8) + ".wav";
    }
} // namespace

void AudioEngine::setNonRealtime (bool nonRealtime)
{
    const ProjectLock::ExclusiveGuard guard (projectLock);
    for (auto& runtime : instrumentRuntimes)
        if (runtime->plugin != nullptr)
            runtime->plugin->setNonRealtime (nonRealtime);

    const auto setChain = [nonRealtime] (InsertChain& chain) {
        for (auto& node : chain)
            if (node != nullptr && node->processor != nullptr)
                node->processor->setNonRealtime (nonRealtime);
    };
    for (auto& channel : channelRuntimes)
        setChain (channel->chain);
    setChain (masterChannel.chain);
    for (auto& slot : globalSlots)
        if (slot.node != nullptr && slot.node->processor != nullptr)
            slot.node->processor->setNonRealtime (nonRealtime);
}

bool AudioEngine::waitForPendingLoads (int timeoutMs)
{
    return clipPool->waitForPendingLoads (timeoutMs);
}

int AudioEngine::findFreezeTrack (int patternId, int preferredTrack) const
{
    const ProjectLock::SharedGuard guard (projectLock);
    const auto& song = project;
    const auto trackCount = (int) song.tracks.size();
    const auto eligible = [&] (int t) {
        if (t < 0 || t >= trackCount)
            return false;
        const auto& track = song.tracks[(size_t) t];
        return ! track.isAudio && (track.trackType == TrackType::TrackerTrack || track.trackType == TrackType::MidiTrack);
    };

    bool playedAnywhere = false, playedOnPreferred = false;
    for (const auto& clip : song.clips)
        if (clip.patternId == patternId)
        {
            playedAnywhere = true;
            playedOnPreferred = playedOnPreferred || clip.trackIndex == preferredTrack;
        }

    if (playedOnPreferred && eligible (preferredTrack))
        return preferredTrack;
    if (! playedAnywhere && eligible (preferredTrack))
        return preferredTrack;

    for (const auto& clip : song.clips)
        if (clip.patternId == patternId && eligible (clip.trackIndex))
            return clip.trackIndex;

    for (const auto& scene : song.liveSceneSlots)
        for (int t = 0; t < (int) scene.size(); ++t)
            if (scene[(size_t) t] == patternId && eligible (t))
                return t;

    if (eligible (preferredTrack))
        return preferredTrack;
    for (int t = 0; t < trackCount; ++t)
        if (eligible (t))
            return t;
    return -1;
}

std::unique_ptr<OfflineRenderJob> AudioEngine::createPatternFreezeJob (int patternId, int trackIndex,
                                                                       juce::String& error)
{
    if (trackIndex < 0)
        trackIndex = findFreezeTrack (patternId, -1);
    const auto song = captureProjectSnapshot();
    return OfflineRenderJob::createForPattern (song, patternId, trackIndex, juce::jmax (getSampleRate(), 8000.0),
                                               error);
}

AudioEngine::FreezeOutcome AudioEngine::freezePattern (int patternId, int trackIndex)
{
    FreezeOutcome outcome;
    if (trackIndex < 0)
        trackIndex = findFreezeTrack (patternId, -1);

    auto job = createPatternFreezeJob (patternId, trackIndex, outcome.error);
    if (job == nullptr)
        return outcome;

    juce::AudioBuffer<float> audio;
    if (! job->runToBuffer (audio, {}, nullptr))
    {
        outcome.error = job->error;
        return outcome;
    }
    return commitPatternFreeze (patternId, trackIndex, audio, *job);
}

AudioEngine::FreezeOutcome AudioEngine::commitPatternFreeze (int patternId, int trackIndex,
                                                             const juce::AudioBuffer<float>& audio,
                                                             const OfflineRenderJob& job)
{
    FreezeOutcome outcome;
    if (audio.getNumSamples() < 2 || job.passSamples < 1)
    {
        outcome.error = "The render produced no audio.";
        return outcome;
    }

    if (trackIndex < 0)
        trackIndex = findFreezeTrack (patternId, -1);

    bool exists = false;
    juce::String patternName;
    int trackId = -1;
    readProject ([&] (const Project& p) {
        if (const auto* pattern = p.findPattern (patternId))
        {
            exists = true;
            patternName = pattern->name;
        }
        if (trackIndex >= 0 && trackIndex < (int) p.tracks.size())
            trackId = p.tracks[(size_t) trackIndex].id;
    });

    if (! exists)
    {
        outcome.error = "The pattern was deleted while it was being frozen.";
        return outcome;
    }

    const auto file = getProjectSampleFolder().getChildFile (freezeFileName (patternName));
    {
        auto stream = std::make_unique<juce::FileOutputStream> (file, 16384);
        if (! stream->openedOk())
        {
            outcome.error = "Could not write " + file.getFullPathName();
            return outcome;
        }

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), job.sampleRate, 2, 32, {}, 0));
        if (writer == nullptr)
        {
            outcome.error = "Could not create the WAV writer.";
            return outcome;
        }
        stream.release(); // the writer owns it now

        {
            const std::lock_guard<std::mutex> guard (freezeFilesLock);
            freezeFilesWritten.addIfNotAlreadyThere (file.getFullPathName());
        }
        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        {
            outcome.error = "Could not write the frozen audio.";
            writer.reset();
            releaseUnusedFreezeFiles ({ file.getFullPathName() });
            return outcome;
        }
    }

    // Decoding starts now so playback finds the audio ready.
    clipPool->getOrLoad (file.getFullPathName());
    waitForPendingLoads (15000);

    bool found = false;
    juce::String replaced;
    const auto totalSamples = (int64_t) audio.getNumSamples();
    mutateProject ([&] (Project& p) {
        for (auto& pattern : p.patterns)
            if (pattern.id == patternId)
            {
                replaced = pattern.freezeFile;
                pattern.frozen = true;
                pattern.freezeFile = file.getFullPathName();
                pattern.freezeBpm = job.bpm;
                pattern.freezeSampleRate = job.sampleRate;
                pattern.freezePassSamples = job.passSamples;
                pattern.freezeTotalSamples = totalSamples;
                pattern.freezeTrackId = trackId;
                found = true;
                break;
            }
    });

    // A file nothing plays any more is released, the new one too when its
    // pattern went.
    releaseUnusedFreezeFiles ({ replaced, file.getFullPathName() });

    outcome.ok = found;
    if (! found)
        outcome.error = "The pattern was deleted while it was being frozen.";
    return outcome;
}

bool AudioEngine::unfreezePattern (int patternId)
{
    bool frozen = false;
    readProject ([&] (const Project& p) {
        const auto* pattern = p.findPattern (patternId);
        frozen = pattern != nullptr && pattern->frozen;
    });
    if (! frozen)
        return false;

    bool unfrozen = false;
    juce::StringArray released;
    mutateProject ([&] (Project& p) {
        for (auto& pattern : p.patterns)
            if (pattern.id == patternId && pattern.frozen)
            {
                released.add (pattern.freezeFile);
                pattern.clearFreeze();
                unfrozen = true;
            }
    });
    releaseUnusedFreezeFiles (released);
    return unfrozen;
}

juce::StringArray AudioEngine::freezeFilesWrittenHere() const
{
    const std::lock_guard<std::mutex> guard (freezeFilesLock);
    return freezeFilesWritten;
}

void AudioEngine::noteSavedFreezeFiles (const Project& saved)
{
    const std::lock_guard<std::mutex> guard (freezeFilesLock);
    for (const auto& pattern : saved.patterns)
        if (pattern.freezeFile.isNotEmpty())
            freezeFilesSaved.addIfNotAlreadyThere (pattern.freezeFile);
}

void AudioEngine::releaseUnusedFreezeFiles (const juce::StringArray& candidates)
{
    juce::StringArray unused;
    std::vector<std::shared_ptr<AudioAsset>> letGo;
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        const auto usedBySong = [this] (const juce::String& path) {
            return std::any_of (project.patterns.begin(), project.patterns.end(),
                                [&] (const Pattern& p) { return p.freezeFile == path; })
                || std::any_of (project.audioClips.begin(), project.audioClips.end(),
                                [&] (const AudioClip& c) { return c.filePath == path; });
        };
        for (const auto& path : candidates)
            if (path.isNotEmpty() && ! usedBySong (path))
                unused.addIfNotAlreadyThere (path);
        if (unused.isEmpty())
            return;

        // The audio thread renders under the shared side of the lock, so no
        // player is reading now. The assets are freed after the lock.
        const auto holdsUnused = [&] (const std::shared_ptr<AudioAsset>& asset) {
            return asset != nullptr && unused.contains (asset->path);
        };
        for (auto& player : frozenPlayers)
        {
            if (! holdsUnused (player.asset) && ! holdsUnused (player.voice.source)
                && ! holdsUnused (player.fading[0].source) && ! holdsUnused (player.fading[1].source))
                continue;
            for (auto* asset : { &player.asset, &player.voice.source, &player.fading[0].source, &player.fading[1].source })
                if (*asset != nullptr)
                    letGo.push_back (std::move (*asset));
            player.reset();
        }
    }

    for (const auto& path : unused)
        clipPool->forget (path);
    letGo.clear();
    clipPool->releaseRetired();

    // Only files written here, and kept by no song saved from here; anything
    // else in the folder, or a file a loaded song brought, stays.
    const std::lock_guard<std::mutex> guard (freezeFilesLock);
    for (const auto& path : unused)
        if (freezeFilesWritten.contains (path) && ! freezeFilesSaved.contains (path))
        {
            juce::File (path).deleteFile();
            freezeFilesWritten.removeString (path);
        }
}

void AudioEngine::discardUnsavedFreezeFiles()
{
    // The song still refers to them, so they are let go here rather than
    // through releaseUnusedFreezeFiles, which keeps what the song uses.
    const std::lock_guard<std::mutex> guard (freezeFilesLock);
    for (const auto& path : juce::StringArray (freezeFilesWritten))
        if (! freezeFilesSaved.contains (path))
        {
            juce::File (path).deleteFile();
            freezeFilesWritten.removeString (path);
        }
}

bool AudioEngine::isPatternFrozen (int patternId) const
{
    const ProjectLock::SharedGuard guard (projectLock);
    const auto* pattern = project.findPattern (patternId);
    return pattern != nullptr && countsAsFrozen (*pattern);
}
} // namespace velmora
