#include "engine/AudioEngine.h"

#include <cmath>

namespace velmora
{
namespace
{
    constexpr int kMaxCaptureInputs = 32;

    bool isAudioTrack (const Track& track) noexcept
    {
        return track.isAudio || track.trackType == TrackType::AudioTrack;
    }

    struct ArmedTrack
    {
        int trackId;
        juce::String name;
        int inputChannel;
        bool stereo;
    };
} // namespace

void AudioEngine::setTrackAudioInput (int track, int inputChannel, bool stereo)
{
    mutateProject ([&] (Project& p) {
        if (track >= 0 && track < (int) p.tracks.size())
        {
            p.tracks[(size_t) track].audioInputChannel = inputChannel;
            p.tracks[(size_t) track].audioInputStereo = stereo;
        }
    });
}

namespace
{
// The housekeeping timer's period while a track is armed or a take is open,
// and while nothing is: then it only watches for MIDI ports plugged in,
// each tick a port scan's worth (kMidiScanTicks) of busy ones.
constexpr int kBusyHousekeepingMs = 30, kRestingHousekeepingMs = 900;
} // namespace

bool AudioEngine::setTrackRecordArm (int track, bool armed)
{
    bool result = false;
    mutateProject ([&] (Project& p) {
        if (track < 0 || track >= (int) p.tracks.size())
            return;
        auto& t = p.tracks[(size_t) track];
        t.recordArmed = armed && isAudioTrack (t) && t.audioInputChannel >= 0;
        result = t.recordArmed;
    });
    // An armed track's take opens at the next tick, not a resting second later.
    if (result && recTimer.isTimerRunning() && recTimer.getTimerInterval() != kBusyHousekeepingMs)
        recTimer.startTimer (kBusyHousekeepingMs);
    return result;
}

bool AudioEngine::isTrackRecording (int trackId) const
{
    for (const auto& slot : recSlots)
        if (slot.state.load() == 2 && slot.trackId == trackId)
            return true;
    return false;
}

float AudioEngine::trackInputLevel (int trackId) const
{
    for (const auto& slot : recSlots)
        if (slot.state.load() != 0 && slot.trackId == trackId)
            return slot.inputPeak.load();
    return 0.0f;
}

void AudioEngine::captureInput (const float* const* inputs, int inputCount, int offset, int n)
{
    if (n <= 0)
        return;

    inputCount = juce::jlimit (0, kMaxCaptureInputs, inputCount);
    const auto rolling = playing.load() != 0 && playMode.load() == 0;

    for (auto& slot : recSlots)
    {
        const auto state = slot.state.load();
        if (state != 1 && state != 2)
            continue;

        const float* channels[2] = { nullptr, nullptr };
        float peak = 0.0f;
        const auto channelCount = slot.stereo ? 2 : 1;
        for (int k = 0; k < channelCount; ++k)
        {
            const auto c = slot.inputChannel + k;
            if (inputs != nullptr && c >= 0 && c < inputCount && inputs[c] != nullptr)
            {
                channels[k] = inputs[c] + offset;
                peak = juce::jmax (peak, juce::FloatVectorOperations::findMaximum (channels[k], n),
                                   -juce::FloatVectorOperations::findMinimum (channels[k], n));
            }
            else if (inputSilence.getNumSamples() >= n)
                channels[k] = inputSilence.getReadPointer (0);
        }
        slot.inputPeak.store (juce::jmax (slot.inputPeak.load() * 0.9f, peak));

        if (state != 2)
            continue;

        if (! rolling || slot.stopRequest.load())
        {
            auto recording = 2;
            slot.state.compare_exchange_strong (recording, 3);
            continue;
        }

        if (channels[0] != nullptr && (! slot.stereo || channels[1] != nullptr) && slot.writer != nullptr)
        {
            // A full writer refuses the chunk; it never reaches the file, so
            // it is counted as lost rather than written.
            if (slot.writer->write (channels, n))
                slot.samplesWritten.fetch_add (n);
            else
            {
                slot.samplesLost.fetch_add (n);
                recordSamplesLost.fetch_add (n);
            }
        }
    }
}

void AudioEngine::reportRecordingFailure (const juce::String& message)
{
    // An armed track retries its take every tick: say a failure once.
    if (message == lastRecordingError)
        return;
    lastRecordingError = message;
    if (onTakeLost)
        onTakeLost (message);
}

bool AudioEngine::startTake (RecSlot& slot, int trackId, const juce::String& trackName, int inputChannel, bool stereo)
{
    const auto folder = getProjectSampleFolder();
    if (const auto made = folder.isDirectory() ? juce::Result::ok() : folder.createDirectory(); made.failed())
    {
        reportRecordingFailure ("Could not make the sample folder \"" + folder.getFullPathName() + "\" for the take: "
                                + made.getErrorMessage().toLowerCase() + ".");
        return false;
    }
    // Every take is named afresh: a killed run's temporary is swept by folder.
    removeStaleTemporariesIn (folder, "Rec_*.wav");

    auto name = juce::File::createLegalFileName (trackName);
    if (name.isEmpty())
        name = "Audio";
    const auto file = folder.getChildFile ("Rec_" + name + "_" + juce::Uuid().toString().substring (0, 8) + ".wav");

    auto target = std::make_unique<AtomicFileWriter> (file, 32768);
    auto stream = target->openStream();
    if (stream == nullptr)
    {
        reportRecordingFailure (target->writeError());
        return false;
    }

    const auto rate = juce::jmax (sampleRate.load(), 8000.0);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) (stereo ? 2 : 1), 24, {}, 0));
    if (writer == nullptr)
    {
        stream.reset();
        const auto error = target->writeError();
        reportRecordingFailure (error.isNotEmpty() ? error : writeFailureText (file, "the WAV header could not be written"));
        return false;
    }
    stream.release(); // the writer owns it now

    if (! recordWriterThread.isThreadRunning())
        recordWriterThread.startThread();

    slot.writer = std::make_unique<TakeWriter> (std::move (writer), recordWriterThread, 131072);
    slot.file = std::move (target);
    slot.filePath = file.getFullPathName();
    lastRecordingError.clear();
    slot.trackId = trackId;
    slot.inputChannel = inputChannel;
    slot.stereo = stereo;
    slot.sampleRate = rate;
    slot.inputPeak.store (0.0f);
    slot.samplesWritten.store (0);
    slot.samplesLost.store (0);
    slot.stopRequest.store (false);
    slot.state.store (1);
    return true;
}

void AudioEngine::recFinalizeSlot (RecSlot& slot)
{
    slot.writer.reset(); // flushes what is queued and closes the file

    const juce::File file (slot.filePath);
    const auto rate = slot.sampleRate;
    const auto startBeat = slot.startBeat;
    const auto trackId = slot.trackId;
    slot.filePath.clear();
    slot.trackId = -1;

    // The take is kept whole or not at all; one the disk could not hold is
    // lost, and the user is told how much.
    juce::String error;
    const auto kept = slot.file != nullptr && slot.file->commit (&error);
    slot.file.reset();
    if (! kept)
    {
        const auto lost = slot.samplesWritten.load();
        slot.samplesLost.fetch_add (lost);
        recordSamplesLost.fetch_add (lost);
        slot.state.store (0);
        if (lost > 0) // a track armed and disarmed again recorded nothing to lose
            reportRecordingFailure (error + " The take was lost: " + juce::String (lost) + " samples ("
                                    + juce::String ((double) lost / rate, 1) + " s).");
        return;
    }

    // The take is as long as what reached the file, whatever was handed over.
    const auto info = readClipFileInfo (file);
    const auto written = info.valid ? info.lengthInSamples : (int64_t) 0;
    const auto offset = juce::jlimit ((int64_t) 0, juce::jmax (written / 2, (int64_t) 0),
                                      (int64_t) deviceLatencySamples.load());

    bool added = false;
    if ((double) written >= 0.05 * rate && file.existsAsFile()) // shorter than 50 ms is dropped
    {
        clipPool->getOrLoad (file.getFullPathName());
        mutateProject ([&] (Project& p) {
            int index = -1;
            for (int t = 0; t < (int) p.tracks.size(); ++t)
                if (p.tracks[(size_t) t].id == trackId)
                    index = t;
            if (index < 0)
                return;

            const auto tempo = juce::jlimit (30.0, 300.0, p.bpm);
            const auto length = juce::jmax (written - offset, (int64_t) 1);
            int takes = 0;
            for (const auto& clip : p.audioClips)
                if (clip.trackIndex == index && clip.label.startsWith ("Rec "))
                    ++takes;

            AudioClip clip;
            clip.id = p.takeNextId();
            clip.trackIndex = index;
            clip.label = "Rec " + juce::String (takes + 1);
            clip.filePath = file.getFullPathName();
            clip.sourceSampleRate = rate;
            clip.sourceTotalSamples = written;
            clip.sourceStartSample = offset;
            clip.sourceEndSample = written;
            clip.sourceBPM = tempo;
            clip.syncToProjectBPM = false;
            clip.stretchMode = 1;
            clip.startBeat = juce::jmax (startBeat, 0.0);
            clip.lengthBeats = juce::jmax ((double) length / rate * tempo / 60.0, 0.05);
            p.audioClips.push_back (clip);
            added = true;
        });
    }
    else
    {
        file.deleteFile();
    }
    slot.state.store (0);
    if (added && onTakeRecorded)
        onTakeRecorded();
}

void AudioEngine::recordingHousekeeping()
{
    ++housekeepingCalls;
    // A resting timer's tick stands for as many of the 30 ms ones.
    const auto interval = recTimer.getTimerInterval();
    recTickCount += interval > kBusyHousekeepingMs ? interval / kBusyHousekeepingMs : 1;
    if (recTickCount >= kMidiScanTicks) // a port plugged in opens within about a second
    {
        recTickCount = 0;
        updateMidiInputs();
    }
    flushMidiLog();
    clipPool->dropStaleVersions();

    for (auto& slot : recSlots)
        if (slot.state.load() == 3)
            recFinalizeSlot (slot);

    auto inputs = inputChannelCountOverride.load();
    if (inputs < 0)
    {
        inputs = 0;
        if (auto* device = deviceManager.getCurrentAudioDevice())
            inputs = device->getActiveInputChannels().countNumberOfSetBits();
    }

    std::vector<ArmedTrack> armed;
    juce::StringArray midiDevices;
    readProject ([&] (const Project& p) {
        for (const auto& t : p.tracks)
        {
            if (t.trackType == TrackType::MidiTrack && ! t.isAudio && t.midiInstrument < 0 && t.midiDeviceId.isNotEmpty())
                midiDevices.addIfNotAlreadyThere (t.midiDeviceId);
            const auto lastChannel = t.audioInputChannel + (t.audioInputStereo ? 1 : 0);
            if (t.recordArmed && isAudioTrack (t) && t.audioInputChannel >= 0 && lastChannel < inputs)
                armed.push_back ({ t.id, t.name, t.audioInputChannel, t.audioInputStereo });
        }
    });

    openTrackMidiOutputs (midiDevices);

    for (auto& slot : recSlots)
    {
        const auto matches = std::any_of (armed.begin(), armed.end(), [&] (const ArmedTrack& a) {
            return a.trackId == slot.trackId && a.inputChannel == slot.inputChannel && a.stereo == slot.stereo;
        });
        if (matches)
            continue;

        // The audio thread may start the take meanwhile: an armed slot is
        // stopped only if it is still armed, else the recording is asked to stop.
        for (auto state = slot.state.load(); state == 1 || state == 2; state = slot.state.load())
        {
            if (state == 2)
            {
                slot.stopRequest.store (true);
                break;
            }
            if (slot.state.compare_exchange_strong (state, 3))
                break;
        }
    }

    // Nothing armed and no take open: only the port watch is left, and a
    // still program is not woken 33 times a second for it.
    const auto busy = ! armed.empty() || std::any_of (recSlots.begin(), recSlots.end(), [] (const RecSlot& slot) {
                          return slot.state.load() != 0;
                      });
    if (recTimer.isTimerRunning())
        if (const auto wanted = busy ? kBusyHousekeepingMs : kRestingHousekeepingMs; recTimer.getTimerInterval() != wanted)
            recTimer.startTimer (wanted);

    for (const auto& a : armed)
    {
        const auto hasSlot = std::any_of (recSlots.begin(), recSlots.end(), [&] (const RecSlot& slot) {
            return slot.state.load() != 0 && slot.trackId == a.trackId;
        });
        if (hasSlot)
            continue;
        for (auto& slot : recSlots)
            if (slot.state.load() == 0)
            {
                startTake (slot, a.trackId, a.name, a.inputChannel, a.stereo);
                break;
            }
    }
}

void AudioEngine::startRecordingTimer()
{
    if (role == Role::main && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        recTimer.startTimer (kBusyHousekeepingMs);
}

void AudioEngine::shutdownRecording()
{
    recTimer.stopTimer();
    for (auto& slot : recSlots)
    {
        auto state = slot.state.load();
        while ((state == 1 || state == 2) && ! slot.state.compare_exchange_strong (state, 3))
        {
        }
    }
    // Only finish what was running; a full housekeeping pass would open new
    // takes for tracks that are still armed.
    for (auto& slot : recSlots)
        if (slot.state.load() == 3)
            recFinalizeSlot (slot);
    recordWriterThread.stopThread (2000);
}
} // namespace velmora
