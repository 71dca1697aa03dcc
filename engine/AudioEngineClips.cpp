#include "engine/AudioEngine.h"

#include "document/AtomicFile.h"
#include "document/FolderSettings.h"

#include <cmath>

namespace velmora
{
void AudioEngine::prepareClips()
{
    const auto rate = juce::jmax (sampleRate.load(), 8000.0);
    clipPool->setSampleRate (rate);

    // Building stretchers is costly; a player already prepared for this rate
    // only forgets its run.
    for (auto& player : clipPlayers)
    {
        if (player.prepared && std::abs (player.sampleRate - rate) > 0.000001)
            player.prepare (rate);
        player.valid = false;
    }
    ensureClipPlayers();

    inputSilence.setSize (2, juce::jmax (maxBlockSize.load(), 2048), false, false, true);
    inputSilence.clear();
}

// Each player builds two stretchers, the largest part of an engine's set-up,
// so a song gets only as many as it has audio clips (all of them from 32
// clips on) and a song without audio clips none. Called under the exclusive
// lock wherever the song may have gained clips, so a clip's player is ready
// before the render first meets the clip; with no more players than clips
// no clip ever waits for one.
void AudioEngine::ensureClipPlayers()
{
    const auto wanted = (int) juce::jmin (project.audioClips.size(), clipPlayers.size());
    auto ready = 0;
    for (const auto& player : clipPlayers)
        ready += player.prepared ? 1 : 0;
    if (ready >= wanted)
        return;

    const auto rate = juce::jmax (sampleRate.load(), 8000.0);
    for (auto& player : clipPlayers)
        if (! player.prepared && ready < wanted)
        {
            player.prepare (rate);
            ++ready;
        }
}

int AudioEngine::preparedClipPlayerCount() const
{
    const ProjectLock::SharedGuard guard (projectLock);
    auto count = 0;
    for (const auto& player : clipPlayers)
        count += player.prepared ? 1 : 0;
    return count;
}

void AudioEngine::clipsProjectLoaded()
{
    juce::StringArray paths;
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        for (auto& player : clipPlayers)
        {
            player.clipId = -1;
            player.assetKey = nullptr;
            player.valid = false;
        }
        for (const auto& clip : project.audioClips)
            paths.addIfNotAlreadyThere (clip.filePath);
        for (const auto& pattern : project.patterns)
            if (pattern.freezeFile.isNotEmpty())
                paths.addIfNotAlreadyThere (pattern.freezeFile);
    }

    // Files only the previous song played would otherwise stay decoded for
    // the engine's whole life.
    clipPool->pruneExcept (paths);

    for (const auto& path : paths)
        if (juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
            clipPool->getOrLoad (path);
}

void AudioEngine::clipsRequestConsumed (bool locate)
{
    for (auto& player : clipPlayers)
        player.valid = false;

    if (locate)
        for (auto& slot : recSlots)
            if (slot.state.load() == 2)
                slot.stopRequest.store (true);
}

void AudioEngine::renderClipsBlock (int numSamples, int trackCount)
{
    // Audio clips and takes follow the arrangement: only a rolling song-mode
    // block plays them, from where the block started and at its tempo.
    if (! blockRolled || playMode.load() != 0)
        return;

    const auto start = blockStartBeats;
    for (auto& slot : recSlots)
    {
        if (slot.state.load() != 1)
            continue;
        slot.startBeat = start;
        slot.samplesWritten.store (0);
        slot.samplesLost.store (0);
        slot.stopRequest.store (false);
        auto armed = 1;
        slot.state.compare_exchange_strong (armed, 2);
    }

    if (! project.audioClips.empty() && trackCount > 0)
        renderAudioClips (start, numSamples, blockStartTempo, trackCount);
}

void AudioEngine::renderAudioClips (double startBeat, int sampleCount, double tempo, int trackCount)
{
    const auto rate = juce::jmax (sampleRate.load(), 8000.0);
    const auto b = juce::jlimit (30.0, 300.0, tempo) / 60.0 / rate;
    if (! (b > 0.0) || sampleCount < 1)
        return;

    ++clipRenderCounter;
    const auto loopStart = project.loopStartBeat, loopEnd = project.loopEndBeat;
    const auto looping = project.loopEnabled && loopEnd > loopStart;
    const auto wrap = [&] (double beat) {
        return beat >= loopEnd ? std::fmod (beat - loopStart, loopEnd - loopStart) + loopStart : beat;
    };

    auto a = looping ? wrap (startBeat) : startBeat;
    for (int offset = 0; offset < sampleCount;)
    {
        const auto remaining = sampleCount - offset;
        auto count = remaining;
        auto jump = false;
        if (looping)
        {
            if (loopEnd > a)
                count = (int) juce::jlimit (1.0, (double) remaining, std::ceil ((loopEnd - a) / b));
            const auto endBeat = a + count * b;
            jump = count < remaining || loopEnd - 0.000000001 <= endBeat;
        }

        const auto spanEnd = a + count * b;
        for (const auto& clip : project.audioClips)
        {
            if (clip.trackIndex < 0 || clip.trackIndex >= trackCount)
                continue;
            if (! (clip.startBeat < spanEnd && clip.startBeat + clip.lengthBeats > a))
                continue;

            const auto asset = clipPool->findForRender (clip.filePath);
            if (asset == nullptr || ! asset->ready.load (std::memory_order_acquire))
                continue;
            const AudioAsset::ReadHandle handle (*asset);
            if (handle.get() == nullptr)
                continue;

            ClipPlayer* player = nullptr;
            for (auto& p : clipPlayers)
                if (p.prepared && p.clipId == clip.id)
                {
                    player = &p;
                    break;
                }
            if (player == nullptr)
                for (auto& p : clipPlayers)
                    if (p.prepared && p.clipId == -1)
                    {
                        player = &p;
                        break;
                    }
            if (player == nullptr)
                for (auto& p : clipPlayers)
                    if (p.prepared && (player == nullptr || p.lastUsed < player->lastUsed))
                        player = &p;
            if (player == nullptr)
                continue;

            if (player->clipId != clip.id || player->assetKey != asset.get())
            {
                player->clipId = clip.id;
                player->assetKey = asset.get();
                player->valid = false;
            }
            player->lastUsed = clipRenderCounter;

            auto& bus = trackBuffers[(size_t) clip.trackIndex];
            player->render (clip, *handle.get(), a, b, count, bus.getWritePointer (0, offset),
                            bus.getWritePointer (1, offset), tempo, jump);
        }

        offset += count;
        a = spanEnd;
        if (looping)
            a = wrap (a);
    }
}

juce::File AudioEngine::getProjectSampleFolder() const
{
    juce::String path, uuid;
    readProject ([&] (const Project& p) {
        path = p.filePath;
        uuid = p.projectUuid;
    });

    // "Samples" beside a saved song, else a folder named after the song's
    // identifier under the user's project-samples folder. Never fails: a
    // folder that cannot be made is still returned and the write into it fails.
    if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
    {
        const auto folder = getProjectSamplesFolder (juce::File (path));
        if (folder.isDirectory() || folder.createDirectory().wasOk())
            return folder;
    }

    const auto name = juce::File::createLegalFileName (uuid.isNotEmpty() ? uuid : juce::String ("default"));
    const auto folder = FolderSettings::instance().getFolder (FolderSettings::projectSamples).getChildFile (name);
    folder.createDirectory();
    return folder;
}

int AudioEngine::importAudioClipToTrack (const juce::File& file, int track, double beat, juce::String* error)
{
    const auto failWith = [error] (const juce::String& text) {
        if (error != nullptr)
            *error = text;
        return -1;
    };

    if (! file.existsAsFile() || ! isSupportedAudioFile (file))
        return failWith ("Unsupported or missing audio file.");

    const auto info = readClipFileInfo (file);
    if (! info.valid)
        return failWith (info.error.isNotEmpty() ? info.error : juce::String ("Could not read audio file headers."));
    // The pool would refuse it only once it is copied and in the song, and
    // then without a word.
    if (const auto refusal = clipPool->decodeRefusal (file, info.lengthInSamples, info.sampleRate); refusal.isNotEmpty())
        return failWith (refusal);

    const auto folder = getProjectSampleFolder();
    auto base = juce::File::createLegalFileName (file.getFileNameWithoutExtension());
    if (base.isEmpty())
        base = "audio";
    const auto copy = folder.getChildFile (base + "_" + juce::Uuid().toString().substring (0, 8)
                                           + file.getFileExtension().toLowerCase());
    // Every copy is named afresh, so an import killed while it copied left a
    // temporary no later copy of its own name would sweep.
    removeStaleTemporariesIn (folder, "*_????????" + file.getFileExtension().toLowerCase());
    juce::String reason;
    if (! (folder.isDirectory() || folder.createDirectory().wasOk()) || ! copyFileAtomically (file, copy, &reason))
    {
        if (error != nullptr)
            *error = "Failed to copy audio file into project pool"
                   + (reason.isNotEmpty() ? ": " + reason.fromFirstOccurrenceOf ("\": ", false, false) : juce::String ("."));
        return -1;
    }
    // An import that fails from here on leaves no copy behind.
    struct CopyGuard
    {
        juce::File file;
        bool keep = false;
        ~CopyGuard()
        {
            if (! keep)
                file.deleteFile();
        }
    } copyGuard { copy };

    const auto asset = clipPool->getOrLoad (copy.getFullPathName());
    if (asset->failed.load())
        return failWith ("Failed to schedule audio decode.");

    double tempo = 120.0;
    bool canAdd = false;
    readProject ([&] (const Project& p) {
        tempo = p.bpm;
        canAdd = p.canAddTrack (TrackType::AudioTrack);
    });
    const auto stem = file.getFileNameWithoutExtension();
    const auto guess = guessClipTempo (info, stem, tempo);

    int result = -1;
    mutateProject ([&] (Project& p) {
        auto t = track;
        const auto isAudioTrack = [&] (int index) {
            const auto& tr = p.tracks[(size_t) index];
            return tr.isAudio || tr.trackType == TrackType::AudioTrack;
        };
        if (t < 0 || t >= (int) p.tracks.size() || ! isAudioTrack (t))
        {
            if (! canAdd)
                return;
            Track added;
            added.id = p.takeNextId();
            const auto before = (int) p.tracks.size();
            added.name = stem.substring (0, 18);
            if (added.name.isEmpty())
                added.name = "Audio " + juce::String (before + 1);
            added.colorIndex = before;
            added.isAudio = true;
            added.trackType = TrackType::AudioTrack;
            p.tracks.push_back (std::move (added));
            p.ensureLiveScenes (juce::jmax ((int) p.liveSceneNames.size(), 8));
            t = before;
        }

        AudioClip clip;
        clip.id = p.takeNextId();
        clip.trackIndex = t;
        clip.label = stem;
        clip.filePath = copy.getFullPathName();
        clip.sourceSampleRate = info.sampleRate;
        clip.sourceTotalSamples = info.lengthInSamples;
        clip.sourceStartSample = 0;
        clip.sourceEndSample = info.lengthInSamples;
        clip.sourceBPM = guess.bpm;
        clip.syncToProjectBPM = ! guess.oneShot;
        clip.stretchMode = 1;
        clip.startBeat = juce::jmax (beat, 0.0);
        clip.lengthBeats = juce::jmax (guess.beats, 0.25);
        p.audioClips.push_back (clip);
        result = clip.id;
    });
    copyGuard.keep = result >= 0;
    return result;
}
} // namespace velmora
