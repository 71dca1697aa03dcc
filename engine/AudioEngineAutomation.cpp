/*
 * Turns automation lanes into plugin parameter values and MIDI messages during playback, and
 * builds the target list and the lanes themselves. In playback a lane is evaluated at the block's
 * start beat, blended with an unautomated base, smoothed, then written to a parameter or sent as
 * MIDI when the value changes. Smoothers and bases sit in the track's ChannelRuntime under the
 * lane id, so they carry over between blocks. The brightness flags are matched to lanes by
 * position, so refreshAutomationCache has to run again after lanes are added, removed or
 * reordered. Parameter touches are kept as one latest record behind a spin lock.
 */
#include "engine/AudioEngine.h"

#include <cmath>

namespace velmora
{
// --- lane evaluation ----------------------------------------------------------
float evaluateAutomationLane (const AutomationLane& lane, double beat, float fallback) noexcept
{
    // Points must be sorted by beat, because the segment is found by binary search. An empty lane
    // yields the clamped fallback.
    const auto& points = lane.points;
    if (points.empty())
        return juce::jlimit (0.0f, 1.0f, fallback);

    float value = 0.0f;
    // Beats at or outside the ends hold the end value. Handling them first also guarantees that
    // the search below lands strictly inside the list, so both `after` and the point before it
    // exist.
    if (points.size() == 1 || beat <= points.front().b)
        value = points.front().v;
    else if (beat >= points.back().b)
        value = points.back().v;
    else
    {
        const auto after = std::upper_bound (points.begin(), points.end(), beat,
                                             [] (double b, const AutomationPoint& p) { return b < p.b; });
        const auto& p1 = *after;
        const auto& p0 = *(after - 1);
        // A discrete lane keeps the earlier point's value until the next point is reached, with no
        // in-between values.
        if (lane.isDiscrete)
            value = p0.v;
        else if (std::abs (p1.b - p0.b) <= 0.000000001)
            value = p1.v;
        else
        {
            // Linear interpolation: between 0.2 at beat 0 and 0.6 at beat 4, beat 1 gives t = 0.25
            // and a value of 0.3. The near-equal test above keeps this division away from zero.
            const auto t = juce::jlimit (0.0, 1.0, (beat - p0.b) / (p1.b - p0.b));
            value = (float) (p0.v + (p1.v - p0.v) * t);
        }
    }
    return juce::jlimit (0.0f, 1.0f, value);
}

float blendAutomationValue (const AutomationLane& lane, float laneValue, float base) noexcept
{
    base = juce::jlimit (0.0f, 1.0f, base);
    if (lane.isDiscrete)
        return laneValue;
    // Mode 1 treats the lane as an offset around 0.5: lane 0.75 on base 0.3 gives 0.8, and lane
    // 0.5 leaves the base as it is. Mode 2 scales, so lane 0.5 on base 0.8 gives 0.4. Other modes
    // replace the base with the lane value.
    switch (lane.blendMode)
    {
        case 1: return juce::jlimit (0.0f, 1.0f, (laneValue - 0.5f) * 2.0f + base);
        case 2: return juce::jlimit (0.0f, 1.0f, laneValue * base);
        default: return laneValue;
    }
}

int defaultBlendModeFor (const AutomationTarget& target) noexcept
{
    // Targets with 1 to 9 steps count as discrete even without the flag, and they get mode 0
    // because blendAutomationValue ignores the base for discrete lanes. A stepCount of 0 means
    // continuous.
    const auto discrete = target.discrete || (target.stepCount >= 1 && target.stepCount <= 9);
    if (discrete)
        return 0;
    switch (target.targetKind)
    {
        // Pan (1) is offset around its base, mute (4) replaces it, and volume and the sends scale
        // it.
        case 0: return target.paramIdx == 1 ? 1 : target.paramIdx == 4 ? 0 : 2;
        case 3:
            // For this kind the index is a MIDI controller number: the sustain pedal (64)
            // replaces, channel volume (7) and expression (11) scale, and the rest are offsets.
            if (target.paramIdx == 64)
                return 0;
            return target.paramIdx == 7 || target.paramIdx == 11 ? 2 : 1;
        default:
        {
            // The name is matched by substring, ignoring case: "Output Level" contains "level" and
            // scales, while "Cutoff" matches none of the words and becomes an offset.
            const auto name = target.name.toLowerCase();
            for (auto* word : { "mix", "wet", "dry", "gain", "level", "vol", "send" })
                if (name.contains (word))
                    return 2;
            return 1;
        }
    }
}

namespace
{
    AutomationSmoother& smootherFor (ChannelRuntime& channel, int laneId) noexcept
    {
        // A lane keeps its smoother by id, and a negative laneId marks a free one. When none is
        // free, the first is taken over and marked uninitialised, so the new lane starts at its
        // own value instead of gliding from another lane's.
        for (auto& s : channel.smoothers)
            if (s.laneId == laneId)
                return s;
        for (auto& s : channel.smoothers)
            if (s.laneId < 0)
            {
                s.laneId = laneId;
                s.initialised = false;
                return s;
            }
        auto& first = channel.smoothers[0];
        first.laneId = laneId;
        first.initialised = false;
        return first;
    }

    float smooth (AutomationSmoother& s, float value, bool discrete, int numSamples, double rate) noexcept
    {
        // The first value and discrete values are taken at once; a glide would pass through steps
        // the lane doesn't contain.
        if (discrete || ! s.initialised)
        {
            s.initialised = true;
            s.value = value;
            return value;
        }
        // One-pole glide with a 7 ms time constant, scaled by block length so that its speed
        // doesn't depend on block size: 480 samples at 48000 Hz are 10 ms and cover about 76 % of
        // the distance to the target.
        const auto coefficient = (float) (1.0 - std::exp (-numSamples / (juce::jmax (rate, 8000.0) * 0.007)));
        s.value = s.value + (value - s.value) * coefficient;
        return s.value;
    }

    // The lane's unautomated base for a parameter whose current value is `current`.
    float automationBaseFor (ChannelRuntime& channel, int laneId, float current) noexcept
    {
        AutomationBase* entry = nullptr;
        for (auto& b : channel.automationBases)
            if (b.laneId == laneId)
            {
                entry = &b;
                break;
            }
        if (entry == nullptr)
        {
            entry = &channel.automationBases[0];
            for (auto& b : channel.automationBases)
                if (b.laneId < 0)
                {
                    entry = &b;
                    break;
                }
            entry->laneId = laneId;
            // Parameter values lie in 0 to 1, so -1 can't match one, and the check below adopts
            // the current value as the new entry's base.
            entry->written = -1.0f;
        }
        // A value that differs from automation's last write was changed by something else and
        // becomes the new base. Otherwise the old base stays, so a blend doesn't build on its own
        // output: with base 0.4 and 0.6 written, reading 0.6 back still returns 0.4.
        if (std::abs (current - entry->written) > 1.0e-6f)
            entry->base = current;
        return entry->base;
    }

    void rememberAutomationWrite (ChannelRuntime& channel, int laneId, float written) noexcept
    {
        for (auto& b : channel.automationBases)
            if (b.laneId == laneId)
                b.written = written;
    }

    juce::AudioProcessorParameter* parameterAt (juce::AudioProcessor* processor, int index) noexcept
    {
        // Lanes store plain indices that can outlast a plugin or its parameter list, so a missing
        // processor or an index out of range gives null and the caller skips the lane.
        if (processor == nullptr)
            return nullptr;
        const auto& parameters = processor->getParameters();
        return index >= 0 && index < parameters.size() ? parameters[index] : nullptr;
    }

    bool nameFollowsBrightness (const juce::String& name)
    {
        return name.containsIgnoreCase ("cut") || name.containsIgnoreCase ("lift");
    }
} // namespace

// --- playback (audio thread) ----------------------------------------------------
void AudioEngine::refreshAutomationCache()
{
    // Name searches are done here once, so applyAutomation only reads a flag per lane. The outer
    // index follows project.tracks and the inner one automationLanes.
    laneFollowsBrightness.resize (project.tracks.size());
    for (size_t t = 0; t < project.tracks.size(); ++t)
    {
        const auto& lanes = project.tracks[t].automationLanes;
        auto& flags = laneFollowsBrightness[t];
        flags.resize (lanes.size());
        for (size_t k = 0; k < lanes.size(); ++k)
            flags[k] = nameFollowsBrightness (lanes[k].paramName) ? 1 : 0;
    }
}

void AudioEngine::applyAutomation (double startBeat, int trackCount, int instrumentCount, double rate, int numSamples)
{
    automationWriting.store (true);

    for (int t = 0; t < trackCount && t < (int) channelRuntimes.size(); ++t)
    {
        const auto& track = project.tracks[(size_t) t];
        auto& channel = *channelRuntimes[(size_t) t];
        const auto* flags = t < (int) laneFollowsBrightness.size() ? &laneFollowsBrightness[(size_t) t] : nullptr;

        for (size_t k = 0; k < track.automationLanes.size(); ++k)
        {
            const auto& lane = track.automationLanes[k];
            // Lanes on the track's own controls, such as volume, pan and sends, have kind 0 and
            // are not applied in this pass.
            if (lane.muted || lane.targetKind == 0)
                continue;

            if (lane.targetKind == 1 || lane.targetKind == 2)
            {
                juce::AudioProcessor* processor = nullptr;
                if (lane.targetKind == 1)
                {
                    // The effect slot is looked up in publishedChain, not in the chain that
                    // listAutomationTargets reads under the project lock. Slots may be empty, so
                    // the node is checked as well.
                    const auto* chain = channel.publishedChain;
                    if (chain != nullptr && lane.slotOrInstIdx >= 0 && lane.slotOrInstIdx < (int) chain->size())
                        if (const auto& node = (*chain)[(size_t) lane.slotOrInstIdx]; node != nullptr)
                            processor = node->processor.get();
                }
                else if (lane.slotOrInstIdx >= 0 && lane.slotOrInstIdx < instrumentCount)
                {
                    processor = instrumentRuntimes[(size_t) lane.slotOrInstIdx]->plugin.get();
                }

                auto* parameter = parameterAt (processor, lane.paramIdx);
                if (parameter == nullptr)
                    continue;

                // The base has to be read before setValue below, while the parameter still shows
                // either the last automated value or an outside change.
                auto base = automationBaseFor (channel, lane.id, juce::jlimit (0.0f, 1.0f, parameter->getValue()));
                const auto followsBrightness = flags != nullptr && k < flags->size() && (*flags)[k] != 0;
                if (channel.brightnessOverrideActive && followsBrightness)
                    base = channel.brightnessOverride;

                auto value = lane.points.empty() ? base : evaluateAutomationLane (lane, startBeat, base);
                if (! lane.points.empty())
                    value = blendAutomationValue (lane, value, base);
                value = smooth (smootherFor (channel, lane.id), value, lane.isDiscrete, numSamples, rate);
                parameter->setValue (value);
                // The value is read back instead of storing the one requested, since a parameter
                // may snap to its own steps; the difference would otherwise look like an outside
                // change and replace the base.
                rememberAutomationWrite (channel, lane.id, juce::jlimit (0.0f, 1.0f, parameter->getValue()));
                continue;
            }

            if (lane.targetKind != 3 || instrumentCount <= 0)
                continue;

            auto instrument = lane.slotOrInstIdx;
            // A lane without a valid instrument index goes to the first instrument assigned to
            // this track, or to instrument 0 if there is none.
            if (instrument < 0 || instrument >= instrumentCount)
            {
                instrument = 0;
                for (int i = 0; i < instrumentCount; ++i)
                    if (instrumentRuntimes[(size_t) i]->assignedTrack.load() == t)
                    {
                        instrument = i;
                        break;
                    }
            }

            const auto& settings = project.instruments[(size_t) instrument];
            auto& runtime = *instrumentRuntimes[(size_t) instrument];
            const auto midiChannel = juce::jlimit (1, 16, settings.midiChannel);

            // There is no current value to read for a MIDI controller, so the base is fixed. With
            // 1.0 a scaling lane passes through unchanged; with 0.5 an offset lane swings around
            // the centre, so 0.6 becomes 0.7.
            auto base = lane.blendMode == 2 ? 1.0f : 0.5f;
            if (lane.paramIdx == 74 && channel.brightnessOverrideActive)
                base = channel.brightnessOverride;

            auto value = lane.points.empty() ? base : blendAutomationValue (lane, evaluateAutomationLane (lane, startBeat, base), base);
            auto& smoother = smootherFor (channel, lane.id);
            value = smooth (smoother, value, lane.isDiscrete, numSamples, rate);

            // The built-in synth gets the smoothed float before the repeat check below, so its
            // cutoff isn't limited to the 128 steps of a controller.
            if (lane.paramIdx == 74 && settings.kind == InstrumentKind::Synth)
                runtime.synth.setCutoff (value);

            // Pitch bend uses 14 bits, and the other messages 7. A value of 0.5 gives 8191.5,
            // rounded to 8192, the MIDI centre with no bend; for a controller it gives 64.
            const auto pitchBend = lane.paramIdx == 128;
            const auto midiValue = pitchBend ? juce::jlimit (0, 16383, (int) std::lround (value * 16383.0f))
                                             : juce::jlimit (0, 127, (int) std::lround (value * 127.0f));
            // A message goes out only when the rounded value changes, so a settled lane doesn't
            // fill the MIDI stream with repeats.
            if (midiValue == smoother.lastSentValue)
                continue;
            smoother.lastSentValue = midiValue;

            juce::MidiMessage message;
            if (pitchBend)
                message = juce::MidiMessage::pitchWheel (midiChannel, midiValue);
            else if (lane.paramIdx == 129)
                message = juce::MidiMessage::channelPressureChange (midiChannel, midiValue);
            else
                message = juce::MidiMessage::controllerEvent (midiChannel, juce::jmin (lane.paramIdx, 127), midiValue);
            runtime.blockMidi.addEvent (message, 0);
            // Nothing renders a MIDI Out instrument's block buffer; its device hears the lane directly.
            if (settings.kind == InstrumentKind::MidiOut)
                sendToMidiOutput (midiOutput.get(), message);
        }
    }

    automationWriting.store (false);
}

// --- targets and lanes (message thread) -------------------------------------------
std::vector<AutomationTarget> AudioEngine::listAutomationTargets (int track)
{
    std::vector<AutomationTarget> targets;
    targets.push_back ({ 0, 0, 0, "Track Volume", 0, false });
    targets.push_back ({ 0, 0, 1, "Track Pan", 0, false });
    targets.push_back ({ 0, 0, 4, "Track Mute", 2, true });
    // Send indices start at 16, clear of the other track controls: slot 0 is index 16, named "Send
    // 0".
    for (int s = 0; s < kNumGlobalFxSlots; ++s)
        targets.push_back ({ 0, 0, 16 + s, "Send " + juce::String::toHexString (s).toUpperCase(), 0, false });

    const auto addParameters = [&] (juce::AudioProcessor& processor, int kind, int owner, const juce::String& prefix) {
        const auto& parameters = processor.getParameters();
        for (int p = 0; p < juce::jmin (parameters.size(), 256); ++p)
        {
            auto* parameter = parameters[p];
            const auto steps = parameter->getNumSteps();
            // JUCE reports its large default step count for parameters without real steps; that is
            // stored as 0, meaning continuous.
            const auto stepCount = steps >= juce::AudioProcessor::getDefaultNumParameterSteps() ? 0 : steps;
            const auto discrete = parameter->isDiscrete() || (stepCount >= 1 && stepCount <= 9);
            targets.push_back ({ kind, owner, p, prefix + parameter->getName (36), stepCount, discrete });
        }
    };

    // Held until return, because the loops below walk live effect chains and instrument plugins
    // that must not be replaced meanwhile. addParameters is called only under this guard.
    const ProjectLock::ExclusiveGuard guard (projectLock);
    if (track >= 0 && track < (int) channelRuntimes.size() && track < (int) project.tracks.size())
    {
        const auto& chain = channelRuntimes[(size_t) track]->chain;
        for (size_t slot = 0; slot < chain.size(); ++slot)
            if (chain[slot] != nullptr && chain[slot]->processor != nullptr)
                addParameters (*chain[slot]->processor, 1, (int) slot, "FX" + juce::String ((int) slot + 1) + ": ");
    }

    for (size_t i = 0; i < juce::jmin (instrumentRuntimes.size(), project.instruments.size()); ++i)
        if (auto* plugin = instrumentRuntimes[i]->plugin.get())
            addParameters (*plugin, 2, (int) i, plugin->getName() + ": ");

    return targets;
}

int AudioEngine::addOrRevealAutomationLane (int track, const AutomationTarget& target, float initialValue)
{
    // Stays -1 when the track index is invalid. The lambda writes it by reference, so the return
    // value depends on mutateProject running the lambda before it returns.
    int result = -1;
    mutateProject ([&] (Project& p) {
        if (track < 0 || track >= (int) p.tracks.size())
            return;
        auto& lanes = p.tracks[(size_t) track].automationLanes;
        // Kind, owner and parameter index together identify a target. An existing lane is expanded
        // and its id returned, with its points kept and initialValue ignored, so a target doesn't
        // get a second lane here.
        for (auto& lane : lanes)
            if (lane.targetKind == target.targetKind && lane.slotOrInstIdx == target.slotOrInstIdx
                && lane.paramIdx == target.paramIdx)
            {
                lane.expanded = true;
                result = lane.id;
                return;
            }

        AutomationLane lane;
        lane.id = p.takeNextId();
        lane.targetKind = target.targetKind;
        lane.slotOrInstIdx = target.slotOrInstIdx;
        lane.paramIdx = target.paramIdx;
        lane.paramName = target.name;
        lane.stepCount = target.stepCount;
        lane.isDiscrete = target.discrete || (target.stepCount >= 1 && target.stepCount <= 9);
        lane.expanded = true;
        lane.muted = false;
        lane.blendMode = defaultBlendModeFor (target);
        // The lane starts with one point at beat 0. In offset mode that is 0.5, which adds nothing
        // to the base, so creating the lane doesn't move the control.
        lane.points.push_back ({ 0.0, lane.blendMode == 1 ? 0.5f : juce::jlimit (0.0f, 1.0f, initialValue), 0.0f });
        result = lane.id;
        lanes.push_back (std::move (lane));
    });
    return result;
}

ParamTouch AudioEngine::lastTouchedParameter() const
{
    const juce::SpinLock::ScopedLockType lock (paramTouchLock);
    return paramTouch;
}

void AudioEngine::reportParameterTouch (const ParamTouch& touch)
{
    const juce::SpinLock::ScopedLockType lock (paramTouchLock);
    // Saved before the whole record is overwritten, so the caller's own sequence number is
    // ignored. The count rises by one per report, which lets a reader tell two touches with equal
    // values apart.
    const auto sequence = paramTouch.sequence + 1;
    paramTouch = touch;
    paramTouch.sequence = sequence;
    paramTouch.track = juce::jmax (touch.track, 0);
    paramTouch.value = juce::jlimit (0.0f, 1.0f, touch.value);
}

void AudioEngine::reportUserParameterTouch (const ParamTouch& touch)
{
    // Changes made while automation is writing are not the user's, so they are neither counted nor
    // recorded as the last touch.
    if (isWritingAutomation())
        return;
    userParameterTouches.fetch_add (1, std::memory_order_relaxed);
    // An instrument's touch belongs to the track the instrument plays on now.
    if (touch.ownerKind == 2)
    {
        auto onTrack = touch;
        onTrack.track = assignedTrackOf (touch.ownerIndex);
        reportParameterTouch (onTrack);
        return;
    }
    reportParameterTouch (touch);
}

int AudioEngine::assignedTrackOf (int instrument) const noexcept
{
    // Runtimes only grow while the engine lives, so the index stays valid.
    if (instrument < 0 || instrument >= (int) instrumentRuntimes.size())
        return 0;
    return instrumentRuntimes[(size_t) instrument]->assignedTrack.load();
}

} // namespace velmora
