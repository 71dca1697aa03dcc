/*
 * Settings are edited as one struct under recSettingsLock and then published field by field to
 * atomics, which the MIDI input path reads without that lock. Recorded events come back through
 * two queues, and a learned trigger through a single atomic value that is taken once.
 */
#include "engine/AudioEngine.h"

// The tracker's MIDI-record settings and the queues it records from.
namespace velmora
{
void AudioEngine::setMidiRecordSettings (const midirec::Settings& settings)
{
    {
        const juce::ScopedLock lock (recSettingsLock);
        recSettings = settings;
    }
    publishMidiRecordSettings();
}

void AudioEngine::setMidiRecordEnabled (bool enabled)
{
    recEnabled.store (enabled);
    publishMidiRecordSettings();
}

void AudioEngine::publishMidiRecordSettings()
{
    midirec::Settings s;
    {
        const juce::ScopedLock lock (recSettingsLock);
        s = recSettings;
    }

    // Tempo depends on both the settings and the enabled switch, which is why both setters
    // publish.
    const auto on = s.mode != 0 && recEnabled.load();
    // Factors other than 2 and 4 count as 1. In mode 1, when enabled, 4 gives a tempo scale of
    // 0.25.
    const auto slowdown = s.slowdown == 2 || s.slowdown == 4 ? s.slowdown : 1;
    recMode.exchange (s.mode);
    recDeviceHash.exchange (midiDeviceHash (s.deviceId));
    recChannel.exchange (s.channel);
    recAdvanceTrigger.exchange (midirec::packTrigger (s.skipKind, s.skipNumber, s.skipChannel));
    metronomeEnabled.exchange (s.metronome);
    tempoScale.exchange (on && s.mode == 1 ? 1.0f / (float) slowdown : 1.0f);
}

int AudioEngine::drainMidiRecordEvents (std::vector<midirec::Event>& out)
{
    // Input events are appended first, then rendered ones; the two are not merged by beat.
    const auto fromInput = midiInRecordQueue.drainInto (out);
    return fromInput + renderRecordQueue.drainInto (out);
}

void AudioEngine::queueMidiRecordStepAdvance()
{
    if (! isMidiRecording())
        return;
    midirec::Event advance;
    advance.kind = 2;
    advance.note = 60;
    advance.velocity = 100;
    advance.channel = 0;
    advance.beat = 0.0;
    advance.playing = isPlaying();
    advance.previewMode = false;
    queueMidiInRecordEvent (advance);
}

bool AudioEngine::takeLearnedAdvanceTrigger (midirec::Trigger& out)
{
    // Reading and clearing in one step hands out each learned trigger once.
    const auto packed = learnedTrigger.exchange (0);
    if (packed == 0)
        return false;
    out = midirec::unpackTrigger (packed);
    return true;
}

void AudioEngine::learnAdvanceTrigger (int kind, int number, int channel) noexcept
{
    // The exchange lets only one message win when several arrive together.
    if (learnArmed.exchange (false))
        learnedTrigger.store (midirec::packTrigger (kind, number, channel));
}
} // namespace velmora
