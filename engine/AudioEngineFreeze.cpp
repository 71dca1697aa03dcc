#include "engine/AudioEngine.h"
#include "engine/OfflineRender.h"
#include "document/AtomicFile.h"
#include "document/FolderSettings.h"
#include "document/ProjectSerializer.h"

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

    // A freeze killed after its file was in place but before any song took it
    // in leaves a "Freeze_*.wav" nothing plays. Only the live song's own
    // sample folder is looked at, and a file counts as left over only when it
    // is a few minutes old and neither the live song nor this run mentions
    // it. A saved song's folder ("<song>/Samples") may also be named by any
    // song file beside the song (a copy of the song names the same folder),
    // so those are read too. An unsaved song's folder (its identifier under
    // the unsaved-project samples) is named by no song file: a save copies
    // what lies there into the saved song's own folder. `sampleRoots` are the
    // song's sample folders; without a song path only its unsaved ones.
    void removeLeftOverFreezeFiles (const juce::File& folder, const juce::String& songPath,
                                    const juce::Array<juce::File>& sampleRoots, const juce::StringArray& inUse)
    {
        const bool unsaved = songPath.isEmpty() && sampleRoots.contains (folder);
        if (! unsaved && (songPath.isEmpty() || ! juce::File::isAbsolutePath (songPath)))
            return;
        const juce::File song (unsaved ? juce::String() : songPath);
        if ((! unsaved && (! song.existsAsFile() || getProjectSamplesFolder (song) != folder)) || ! folder.isDirectory())
            return;

        const auto cutoff = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5);
        juce::Array<juce::File> candidates;
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "Freeze_*.wav",
                                                       juce::File::FollowSymlinks::no))
            if (! file.isSymbolicLink() && file.getLastModificationTime() < cutoff && ! inUse.contains (file.getFullPathName()))
                candidates.add (file);
        if (candidates.isEmpty())
            return;

        // A file that cannot be read as a song (a "notes.velmora" of the
        // user's, a damaged one) is skipped: it must not keep every orphan.
        if (! unsaved)
            for (const auto& other : song.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.velmora",
                                                                              juce::File::FollowSymlinks::no))
            {
                Project saved;
                if (! ProjectSerializer::loadFromFile (other, saved))
                    continue;
                saved.forEachFilePath ([&] (juce::String& path) {
                    const auto name = juce::File (path).getFileName();
                    candidates.removeIf ([&] (const juce::File& file) { return file.getFileName() == name; });
                });
            }
        for (const auto& file : candidates)
            file.deleteFile();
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

    auto song = copyProject();
    bool exists = false;
    juce::String patternName;
    juce::StringArray inUse;
    int trackId = -1;
    if (const auto* pattern = song.findPattern (patternId))
    {
        exists = true;
        patternName = pattern->name;
    }
    if (trackIndex >= 0 && trackIndex < (int) song.tracks.size())
        trackId = song.tracks[(size_t) trackIndex].id;
    song.forEachFilePath ([&] (juce::String& path) { inUse.add (path); });

    if (! exists)
    {
        outcome.error = "The pattern was deleted while it was being frozen.";
        return outcome;
    }

    const auto folder = getProjectSampleFolder();
    // A freeze killed while it wrote left its temporary here, or one killed
    // before its song was saved a file no song names.
    removeStaleTemporariesIn (folder, "Freeze_*.wav");
    {
        const std::lock_guard<std::mutex> guard (freezeFilesLock);
        inUse.addArray (freezeFilesWritten);
        inUse.addArray (freezeFilesSaved);
    }
    removeLeftOverFreezeFiles (folder, song.filePath, sampleRootsFor (song), inUse);
    const auto file = folder.getChildFile (freezeFileName (patternName));
    const auto failWith = [&] (const juce::String& text) {
        outcome.error = text;
        return outcome;
    };
    {
        AtomicFileWriter temporary (file);
        {
            auto stream = temporary.openStream();
            if (stream == nullptr)
                return failWith (temporary.writeError());

            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (stream.get(), job.sampleRate, 2, 32, {}, 0));
            if (writer == nullptr)
                return failWith ("Could not create the WAV writer.");
            stream.release(); // the writer owns it now

            if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            {
                writer.reset();
                const auto reason = temporary.writeError();
                return failWith (reason.isNotEmpty() ? reason : juce::String ("Could not write the frozen audio."));
            }
        }
        juce::String reason;
        if (! temporary.commit (&reason))
            return failWith (reason);
    }
    {
        const std::lock_guard<std::mutex> guard (freezeFilesLock);
        freezeFilesWritten.addIfNotAlreadyThere (file.getFullPathName());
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
