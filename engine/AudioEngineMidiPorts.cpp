/*
 * Incoming messages pass through a chain in which a later stage sees only what the earlier ones
 * let through: the controller mapper or the Launchpad translation, then trigger learning, step
 * advance and recording, and last the live note queue. A scan compares the system's inputs with
 * the identifiers in openMidiInputs and closes or opens the difference. Outputs are one default
 * port, swapped under the exclusive project lock, and a set of slots found by identifier hash. Log
 * text collects in memory under its own lock and reaches the disk in flushMidiLog.
 */
#include "engine/AudioEngine.h"

// The engine's MIDI ports: incoming messages and their routing, the port
// scan, the MIDI log and the outputs that MIDI Out instruments and MIDI
// tracks play through.
namespace velmora
{
namespace
{
    // Counts received messages only; the lines about ports opening and closing are logged on top
    // of it.
    constexpr int kMaxLoggedMessages = 300;
    // 512 KiB, compared with the file size before a batch is appended, so the file can end up
    // larger by one batch.
    constexpr int64_t kMaxMidiLogBytes = 524288;
    constexpr int kScanEveryTicks = 30;

    // Two hex digits per byte with spaces between: a note-on for note 60 at velocity 100 on
    // channel 1 reads "90 3c 64".
    juce::String rawBytes (const juce::MidiMessage& message)
    {
        juce::String text;
        const auto* data = message.getRawData();
        for (int i = 0; i < message.getRawDataSize(); ++i)
            text << (i > 0 ? " " : "") << juce::String::toHexString ((int) data[i]).paddedLeft ('0', 2);
        return text;
    }

    AudioEngine::MidiSourceInfo sourceInfoOf (juce::MidiInput* source)
    {
        if (source == nullptr)
            return {};
        return { true, source->getName(), source->getIdentifier() };
    }

    std::vector<std::pair<juce::String, juce::String>> asPairs (const juce::Array<MidiPortInfo>& ports)
    {
        std::vector<std::pair<juce::String, juce::String>> result;
        for (const auto& p : ports)
            result.emplace_back (p.name, p.identifier);
        return result;
    }
} // namespace

// 0 is kept for "no identifier", which the router's device filter reads as "any device". The hash
// is only compared for equality, so its sign does not matter.
int64_t AudioEngine::midiDeviceHash (const juce::String& identifier) noexcept
{
    return identifier.isEmpty() ? 0 : (int64_t) identifier.hash();
}

void AudioEngine::setMidiPortSystem (std::unique_ptr<MidiPortSystem> system)
{
    if (role == Role::offline)
        return;
    // The old system has to be there still, because its inputs are disabled through it; closing
    // after the move would send the calls to the new one.
    closeMidiPorts();
    midiPorts = std::move (system);
}

// --- incoming --------------------------------------------------------------------
void AudioEngine::handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message)
{
    handleIncomingMidiFrom (sourceInfoOf (source), message);
}

void AudioEngine::handleIncomingMidiFrom (const MidiSourceInfo& source, const juce::MidiMessage& message)
{
    // 0xf8 is the MIDI timing clock, sent 24 times per quarter note. Logged, it would use up the
    // message limit within seconds; it is still routed like the rest.
    const auto isClock = message.getRawDataSize() > 0 && message.getRawData()[0] == 0xf8;
    if (! isClock && midiLoggedCount.load() < kMaxLoggedMessages)
    {
        ++midiLoggedCount;
        logMidi ("recv from \"" + (source.present ? source.name : juce::String ("?")) + "\": " + rawBytes (message)
                 + "  (" + message.getDescription() + ")");
    }

    const auto launchpadPort = source.present && detectLaunchpadModel (source.name) != 0;
    // The mapper gets the first look at a message and keeps it by returning true. While a trigger
    // is being learned it is bypassed, so a key or controller it would have taken can be learned
    // too.
    if (source.present && ! launchpadPort && ! learnArmed.load() && midiMapper.handleIncoming (source.name, message))
        return;

    if (launchpadPort)
    {
        // A Launchpad message goes on only in its translated form. One that mapIncoming turns down
        // ends here and is not routed raw.
        juce::MidiMessage translated;
        if (launchpad.mapIncoming (source.name, message, translated))
            routeIncomingMidiFrom (source, translated);
        return;
    }
    routeIncomingMidiFrom (source, message);
}

void AudioEngine::routeIncomingMidi (juce::MidiInput* source, const juce::MidiMessage& message)
{
    routeIncomingMidiFrom (sourceInfoOf (source), message);
}

void AudioEngine::routeIncomingMidiFrom (const MidiSourceInfo& source, const juce::MidiMessage& message)
{
    // A message without a source hashes to 0, so it passes when no device is chosen and fails as
    // soon as one is.
    const auto sourceHash = source.present ? midiDeviceHash (source.identifier) : 0;
    const auto wantedDevice = recDeviceHash.load();
    const auto devicePasses = wantedDevice == 0 || wantedDevice == sourceHash;
    const auto wantedChannel = recChannel.load();
    // JUCE gives channels 1 to 16, and 0 for messages that have none, such as sysex; those fail
    // the test once a channel is chosen.
    const auto channel = message.getChannel();
    const auto channelPasses = wantedChannel == 0 || wantedChannel == channel;

    const auto noteOn = message.isNoteOn(); // velocity above 0
    // The argument makes a note-on with velocity 0 count as a release, so a note message is either
    // noteOn or noteOff and not both.
    const auto noteOff = message.isNoteOff (true);
    // Values from 64 up count as pressed. A pedal that sends 127 when pushed and 0 when let go
    // therefore triggers once, on the push.
    const auto controllerOn = message.isController() && message.getControllerValue() >= 64;

    // Only the device filter applies while learning. Messages that cannot be a trigger, such as a
    // note release, fall through and are handled as usual.
    if (learnArmed.load() && devicePasses)
    {
        const auto kind = noteOn ? 1 : controllerOn ? 2 : message.isProgramChange() ? 3 : 0;
        if (kind != 0)
        {
            const auto number = kind == 1   ? message.getNoteNumber()
                                : kind == 2 ? message.getControllerNumber()
                                            : message.getProgramChangeNumber();
            // The channel is stored only when recording is tied to one; otherwise 0 makes the
            // trigger answer on every channel.
            learnAdvanceTrigger (kind, number, wantedChannel > 0 ? channel : 0);
            return;
        }
    }

    const auto recording = isMidiRecording() && devicePasses && channelPasses;
    // Beat and transport state are read when the message is handled, so an event carries the
    // position at its arrival and not at the time the queue is drained.
    const auto recordEvent = [&] (int kind, int note, int velocity) {
        midirec::Event event;
        event.kind = kind;
        event.note = note;
        event.velocity = velocity;
        event.channel = channel;
        event.beat = positionBeats();
        event.playing = isPlaying();
        event.previewMode = playMode.load() == 2;
        queueMidiInRecordEvent (event);
    };

    if (recording)
    {
        const auto trigger = midirec::unpackTrigger (recAdvanceTrigger.load());
        const auto onTriggerChannel = trigger.channel == 0 || trigger.channel == channel;
        // The trigger note only steps: its release must not sound either.
        if (trigger.kind == 1 && noteOff && onTriggerChannel && message.getNoteNumber() == trigger.number)
            return;

        // The message has to agree in type, number and channel. The release was dealt with above
        // for notes alone, since a controller below 64 does not match here anyway.
        const auto matches = onTriggerChannel
                             && ((trigger.kind == 1 && noteOn && message.getNoteNumber() == trigger.number)
                                 || (trigger.kind == 2 && controllerOn && message.getControllerNumber() == trigger.number)
                                 || (trigger.kind == 3 && message.isProgramChange()
                                     && message.getProgramChangeNumber() == trigger.number));
        if (matches)
        {
            // Kind 2 is the step advance, with the same 60 and 100 as in
            // queueMidiRecordStepAdvance. Returning here also keeps the trigger note from
            // sounding.
            recordEvent (2, 60, 100);
            return;
        }

        // With an arpeggiator or gate on, the notes it plays are recorded instead.
        const auto instrument = selectedInstrument.load();
        // The range is tested before the index is used, so with no instrument selected, or one
        // past the slots, the arpeggiator counts as off and the played notes are recorded.
        const auto arpOn = instrument >= 0 && instrument < kArpSlots && arpActive[(size_t) instrument].load();
        if (! arpOn && noteOn)
            recordEvent (0, message.getNoteNumber(), juce::jmax (1, (int) message.getVelocity()));
        else if (! arpOn && noteOff)
            recordEvent (1, message.getNoteNumber(), 100);
    }

    if (noteOn || noteOff)
    {
        // Live notes are queued whatever the device and channel filters say; those decide only
        // about learning and recording. Mind the kinds: here 1 is on and 0 is off, while in record
        // events 0 is on and 1 is off.
        LiveNoteEvent live;
        live.kind = noteOn ? 1 : 0;
        live.track = selectedTrack.load();
        live.note = message.getNoteNumber();
        live.instrument = selectedInstrument.load();
        live.velocity = noteOn ? message.getFloatVelocity() : 0.0f;
        live.voiceTag = 0;
        // Set for a note-on that arrived while recording; releases carry 0.
        live.flags = noteOn && recording ? 1 : 0;
        liveNotes.push (live);
    }
}

// --- port scan -------------------------------------------------------------------
void AudioEngine::updateMidiInputs()
{
    if (midiPorts == nullptr)
        return;

    // The list is read once, so closing, opening and the report below all work from the same
    // inputs.
    const auto inputs = midiPorts->inputs();
    const auto listed = [&inputs] (const juce::String& id) {
        for (const auto& p : inputs)
            if (p.identifier == id)
                return true;
        return false;
    };

    // Runs backwards because remove shifts the later entries down; going forwards would skip the
    // one after each removal.
    for (int i = openMidiInputs.size(); --i >= 0;)
    {
        const auto id = openMidiInputs[i];
        if (listed (id))
            continue;
        logMidi ("input gone, closing: id=" + id);
        midiPorts->disableInput (id, this);
        openMidiInputs.remove (i);
    }

    for (const auto& p : inputs)
    {
        if (openMidiInputs.contains (p.identifier) || ! midiPorts->enableInput (p.identifier, this))
            continue; // one that stays closed is tried again at the next scan
        openMidiInputs.add (p.identifier);
        logMidi ("input opened: \"" + p.name + "\"" + (detectLaunchpadModel (p.name) != 0 ? "  [Launchpad]" : "")
                 + "  id=" + p.identifier);
    }

    juce::String report;
    for (const auto& p : inputs)
        report << "  in  \"" << p.name << "\" "
               << (openMidiInputs.contains (p.identifier) ? "open" : "NOT OPEN (in use by another app?)") << "\r\n";
    for (const auto& p : midiPorts->outputs())
    {
        const auto model = detectLaunchpadModel (p.name);
        report << "  out \"" << p.name << "\"" << (model != 0 ? "  [Launchpad: " + launchpadModelName (model) + "]" : "")
               << "\r\n";
    }
    // The scan runs repeatedly, so the port list is logged only when its text differs from the
    // last one. An input that changes between open and not open counts as a difference.
    if (report != midiPortReport)
    {
        midiPortReport = report;
        logMidi ("MIDI ports:\r\n" + report.trimEnd());
    }

    launchpad.openOutput();
}

void AudioEngine::startMidiWithoutAudio()
{
    if (role == Role::offline)
        return;
    startRecordingTimer();
    // The first scan is made at once, so inputs that can be opened are open before this returns.
    updateMidiInputs();
}

// Bit j stands for pad j: samples on pads 0 and 3 give 9. A pad counts as loaded from two sample
// frames up, and an instrument out of range gives 0.
uint64_t AudioEngine::loadedPadMask (int instrument) const
{
    const ProjectLock::SharedGuard guard (projectLock);
    if (instrument < 0 || instrument >= (int) instrumentRuntimes.size())
        return 0;
    uint64_t mask = 0;
    const auto& sampler = instrumentRuntimes[(size_t) instrument]->sampler;
    for (int j = 0; j < 64; ++j)
        if (const auto* slot = sampler.getSlot (j); slot != nullptr && slot->buffer.getNumChannels() > 0 && slot->buffer.getNumSamples() > 1)
            mask |= uint64_t { 1 } << j;
    return mask;
}

std::vector<std::pair<juce::String, juce::String>> AudioEngine::getMidiInputDevices()
{
    return midiPorts != nullptr ? asPairs (midiPorts->inputs()) : std::vector<std::pair<juce::String, juce::String>> {};
}

std::vector<std::pair<juce::String, juce::String>> AudioEngine::getMidiOutputDevices()
{
    return midiPorts != nullptr ? asPairs (midiPorts->outputs()) : std::vector<std::pair<juce::String, juce::String>> {};
}

// --- log -------------------------------------------------------------------------
void AudioEngine::logMidi (const juce::String& text)
{
    // The line is stamped with the time of day before the lock is taken, so waiting for the lock
    // does not alter it.
    const auto line = juce::Time::getCurrentTime().toString (false, true, true, true) + "  " + text;
    const juce::ScopedLock lock (midiLogLock);
    midiLogLines.add (line);
}

juce::File AudioEngine::midiLogFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Velmora")
        .getChildFile ("midi-log.txt");
}

void AudioEngine::flushMidiLog()
{
    if (role == Role::offline)
        return;

    juce::StringArray lines;
    {
        const juce::ScopedLock lock (midiLogLock);
        if (midiLogLines.isEmpty())
            return;
        // The lines are swapped out under the lock and written after it is released, so threads
        // that log do not wait for the disk.
        lines.swapWith (midiLogLines);
    }

    const auto file = midiLogFile();
    if (! file.getParentDirectory().createDirectory())
        return;
    if (! midiLogStarted)
    {
        midiLogStarted = true;
        file.replaceWithText ({}); // each run starts a fresh log
    }
    // Past the cap the lines are dropped; the file is never trimmed.
    if (file.getSize() <= kMaxMidiLogBytes)
        file.appendText (lines.joinIntoString ("\r\n") + "\r\n", false, false, nullptr);
}

// --- outputs ---------------------------------------------------------------------
void AudioEngine::openDefaultMidiOutput()
{
    if (midiPorts == nullptr)
        return;
    const auto outputs = midiPorts->outputs();
    if (outputs.isEmpty())
        return;
    // Opened before the lock is taken, and if that fails the current output stays in place.
    auto opened = midiPorts->openOutput (outputs.getFirst().identifier);
    if (opened == nullptr)
        return;

    // The audio thread sends to the default output under the shared lock.
    std::unique_ptr<MidiOutputPort> previous;
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        // The old port moves to a variable that outlives the guard, so it is destroyed after the
        // lock is released.
        previous = std::move (midiOutput);
        midiOutput = std::move (opened);
    }
}

void AudioEngine::openTrackMidiOutputs (const juce::StringArray& identifiers)
{
    if (midiPorts == nullptr)
        return;
    for (const auto& id : identifiers)
    {
        const auto hash = midiDeviceHash (id);
        const auto open = std::any_of (midiOutputSlots.begin(), midiOutputSlots.end(),
                                       [hash] (const MidiOutputSlot& s) { return s.device.load() != nullptr && s.hash.load() == hash; });
        if (open)
            continue;
        // Uses the first free slot. If the port does not open, the slot stays free for the next
        // identifier; with all slots taken, the remaining identifiers are passed over.
        for (auto& slot : midiOutputSlots)
        {
            if (slot.device.load() != nullptr)
                continue;
            if (auto port = midiPorts->openOutput (id))
            {
                slot.port = std::move (port);
                slot.identifier = id;
                slot.hash.store (hash);
                // Stored last, because readers test device first: once they see it set, the hash
                // beside it already belongs to this port.
                slot.device.store (slot.port.get());
            }
            break;
        }
    }
}

// An empty id means the default output, which may be null. The pointer stays owned by the engine
// and closeMidiPorts frees ports under the exclusive lock, so hold the project lock while using
// it.
MidiOutputPort* AudioEngine::trackMidiOutput (const Track& track) const noexcept
{
    if (track.midiDeviceId.isEmpty())
        return midiOutput.get();
    const auto hash = midiDeviceHash (track.midiDeviceId);
    for (const auto& slot : midiOutputSlots)
        if (auto* device = slot.device.load(); device != nullptr && slot.hash.load() == hash)
            return device;
    return nullptr; // the device it names is not open
}

void AudioEngine::sendToMidiOutput (MidiOutputPort* port, const juce::MidiMessage& message) noexcept
{
    if (port != nullptr)
        port->sendNow (message);
}

// Controller 0 carries the bank's high part and 32 its low part, sent as 0. The program change has
// to come last, since receivers apply a bank select when it arrives.
void AudioEngine::sendBankAndProgram (int channel, int bank, int program)
{
    if (auto* port = midiOutput.get())
    {
        port->sendNow (juce::MidiMessage::controllerEvent (channel, 0, bank));
        port->sendNow (juce::MidiMessage::controllerEvent (channel, 32, 0));
        port->sendNow (juce::MidiMessage::programChange (channel, program));
    }
}

void AudioEngine::midiPanic()
{
    auto* port = midiOutput.get();
    midiOutputHeldNotes.flush ([this, port] (const juce::MidiMessage& m) { sendToMidiOutput (port, m); });
}

// The port system itself is kept, so ports can be opened again later.
void AudioEngine::closeMidiPorts()
{
    if (midiPorts != nullptr)
        for (const auto& id : openMidiInputs)
            midiPorts->disableInput (id, this);
    openMidiInputs.clear();

    const ProjectLock::ExclusiveGuard guard (projectLock);
    midiOutput = nullptr;
    for (auto& slot : midiOutputSlots)
    {
        // The pointer is cleared before the port is destroyed, so a lookup cannot hand out a freed
        // port.
        slot.device.store (nullptr);
        slot.port = nullptr;
        slot.hash.store (0);
        slot.identifier = {};
    }
}
} // namespace velmora
