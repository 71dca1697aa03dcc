#include "engine/AudioEngine.h"
#include "engine/SamplerFiles.h"
#include "document/FolderSettings.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace velmora
{
using namespace samplerfiles;

namespace
{
    // Applies a pad record to a decoded slot the way the pad operations left it.
    void applyPadRecord (SampleSlot& slot, const SamplerPad& pad)
    {
        slot.name = pad.name.isNotEmpty() ? pad.name : slot.name;
        slot.loopMode = juce::jlimit (0, 2, pad.loopMode);
        slot.loopStart = pad.loopStart;
        slot.loopEnd = pad.loopEnd;
        slot.rootNote = juce::jlimit (0, 127, pad.rootNote);
        slot.oneShot = pad.isOneShot;
        slot.params = pad.params;
        slot.fineCents = pad.params.fineCents;
        slot.velZones = pad.velZones;
        slot.velInterp = pad.velInterp;
        slot.mainVelLo = pad.mainVelLo;
        slot.mainVelHi = pad.mainVelHi;
        slot.rrMode = pad.rrMode;
    }

    bool recordNeedsRebuild (const Instrument& record)
    {
        return (record.sampleSlot >= 0 && record.sampleFilePath.isNotEmpty()) || ! record.samplerPads.empty();
    }
} // namespace

// --- audio thread -------------------------------------------------------------
void AudioEngine::dispatchSamplerEvent (const SequencerEvent& event, const Instrument& instrument,
                                        InstrumentRuntime& runtime, int track) noexcept
{
    auto& sampler = runtime.sampler;
    switch (event.kind)
    {
        case SequencerEvent::NoteOn:
            sampler.padLayout = juce::jlimit (0, 4, instrument.samplerPadLayout);
            sampler.baseNote = juce::jlimit (0, 120, instrument.samplerBaseNote);
            sampler.noteOn (event.column, (float) event.note, instrument.sampleSlot, event.value, 0.0f,
                            juce::jlimit (0.0f, 1.0f, event.value2), track);
            break;
        case SequencerEvent::NoteOff: sampler.noteOff (track, event.column); break;
        case SequencerEvent::Pitch: sampler.setPitchOffset (track, event.column, event.value); break;
        case SequencerEvent::Volume: sampler.setVolume (track, event.column, event.value); break;
        case SequencerEvent::Pan: sampler.setPan (track, event.column, event.value); break;
        default: break;
    }
}

void AudioEngine::renderSamplers (int start, int count, int trackCount, int instrumentCount) noexcept
{
    for (int i = 0; i < instrumentCount; ++i)
    {
        if (project.instruments[(size_t) i].kind != InstrumentKind::Sampler)
            continue;
        auto& sampler = instrumentRuntimes[(size_t) i]->sampler;
        if (! sampler.anyVoiceActive())
            continue;

        if (trackCount == 1)
        {
            sampler.renderNextBlock (trackBuffers[0], start, count, -1);
            continue;
        }
        for (int t = 0; t < trackCount; ++t)
            if (sampler.hasVoicesOnTrack (t))
                sampler.renderNextBlock (trackBuffers[(size_t) t], start, count, t);
    }
}

// --- runtimes -------------------------------------------------------------------
std::unique_ptr<InstrumentRuntime> AudioEngine::makeSamplerRuntime() const
{
    auto runtime = std::make_unique<InstrumentRuntime>();
    const auto rate = juce::jmax (sampleRate.load(), 8000.0);
    runtime->synth.setSampleRate (rate);
    runtime->sampler.setSampleRate (rate);
    runtime->blockMidi.ensureSize (4096);
    runtime->pendingMidi.ensureSize (4096);
    return runtime;
}

int AudioEngine::appendInstrumentLocked (Instrument record, std::unique_ptr<InstrumentRuntime> runtime)
{
    const auto index = project.addInstrument (std::move (record));
    if (index < 0)
        return -1;

    if ((int) instrumentRuntimes.size() < index)
        ensureInstrumentRuntime (index);
    if ((int) instrumentRuntimes.size() == index)
        instrumentRuntimes.push_back (std::move (runtime));
    else
        std::swap (instrumentRuntimes[(size_t) index], runtime); // a stale runtime goes out with `runtime`

    const auto lastTrack = juce::jmax ((int) project.tracks.size() - 1, 0);
    instrumentRuntimes[(size_t) index]->assignedTrack = juce::jlimit (0, lastTrack, selectedTrack.load());
    selectedInstrument = index;
    return index;
}

bool AudioEngine::isPadSamplerLocked (int instrument) const noexcept
{
    return instrument >= 0 && instrument < (int) project.instruments.size() && instrument < (int) instrumentRuntimes.size()
           && project.instruments[(size_t) instrument].kind == InstrumentKind::Sampler;
}

bool AudioEngine::readSampler (int instrument, const std::function<void (const BuiltinSampler&)>& fn) const
{
    const ProjectLock::SharedGuard guard (projectLock);
    if (instrument < 0 || instrument >= (int) instrumentRuntimes.size())
        return false;
    fn (instrumentRuntimes[(size_t) instrument]->sampler);
    return true;
}

// Builds each Sampler instrument's runtime sampler from its record away from
// the audio thread and swaps the finished sampler in, so no note ever plays a
// half-loaded kit. Files are only read here, never written.
void AudioEngine::rebuildSamplerRuntimes()
{
    std::vector<Instrument> records;
    readProject ([&] (const Project& p) { records = p.instruments; });

    for (size_t i = 0; i < records.size(); ++i)
    {
        const auto& record = records[i];
        if (record.kind != InstrumentKind::Sampler || ! recordNeedsRebuild (record))
            continue;

        auto built = std::make_unique<BuiltinSampler>();
        built->setSampleRate (sampleRate.load());
        built->padLayout = juce::jlimit (0, 4, record.samplerPadLayout);
        built->baseNote = juce::jlimit (0, 120, record.samplerBaseNote);

        if (record.sampleSlot >= 0)
        {
            SampleSlot slot;
            if (BuiltinSampler::decodeFile (juce::File (record.sampleFilePath), slot))
            {
                slot.loopMode = juce::jlimit (0, 2, record.sampleLoopMode);
                slot.loopStart = record.sampleLoopStart;
                slot.loopEnd = record.sampleLoopEnd;
                slot.rootNote = juce::jlimit (0, 127, record.sampleRootNote);
                slot.oneShot = record.sampleOneShot;
                slot.fineCents = record.sampleFineCents;
                slot.params.fineCents = record.sampleFineCents;
                built->setSlot (std::move (slot), record.sampleSlot);
            }
        }
        else
        {
            for (const auto& pad : record.samplerPads)
            {
                if (pad.padIndex < 0 || pad.padIndex >= BuiltinSampler::kMaxSlots)
                    continue;
                if (pad.cleared)
                {
                    built->ensureSlotCount (pad.padIndex + 1);
                    built->clearSlot (pad.padIndex);
                    continue;
                }

                SampleSlot slot;
                if (pad.sampleFilePath.isNotEmpty())
                {
                    if (! BuiltinSampler::decodeFile (juce::File (pad.sampleFilePath), slot))
                        continue;
                }
                else if (const auto* existing = built->getSlot (pad.padIndex))
                    slot = *existing;
                else
                    continue;

                applyPadRecord (slot, pad);
                for (const auto& layerRecord : pad.layers)
                {
                    SampleSlot decoded;
                    if (slot.layers.size() >= 64 || ! BuiltinSampler::decodeFile (juce::File (layerRecord.sampleFilePath), decoded))
                        continue;
                    SampleLayer layer;
                    layer.name = layerRecord.name.isNotEmpty() ? layerRecord.name : decoded.name;
                    layer.filePath = layerRecord.sampleFilePath;
                    layer.audio = std::move (decoded.buffer);
                    layer.sampleRate = decoded.sampleRate;
                    layer.velLo = juce::jlimit (1, 127, layerRecord.velLo);
                    layer.velHi = juce::jlimit (layer.velLo, 127, layerRecord.velHi);
                    layer.gainDb = juce::jlimit (-60.0f, 24.0f, layerRecord.gainDb);
                    layer.tuneSemis = juce::jlimit (-48.0f, 48.0f, layerRecord.tuneSemis);
                    slot.layers.push_back (std::move (layer));
                }
                built->setSlot (std::move (slot), pad.padIndex);
            }
        }

        {
            const ProjectLock::ExclusiveGuard guard (projectLock);
            if (i < instrumentRuntimes.size() && i < project.instruments.size()
                && project.instruments[i].kind == InstrumentKind::Sampler)
            {
                built->setSampleRate (sampleRate.load());
                std::swap (instrumentRuntimes[i]->sampler, *built);
            }
        }
        // `built` now holds the replaced sampler and is freed here, outside the lock.
    }
}

bool AudioEngine::getInstrumentSampleSlot (int instrument, SampleSlot& slot, juce::String& filePath, int slotIndex)
{
    const ProjectLock::ExclusiveGuard guard (projectLock);
    if (! isPadSamplerLocked (instrument))
        return false;

    const auto& record = project.instruments[(size_t) instrument];
    const auto& sampler = instrumentRuntimes[(size_t) instrument]->sampler;
    auto index = slotIndex >= 0 ? slotIndex : record.sampleSlot;
    if (slotIndex < 0 && (index < 0 || index >= sampler.getNumSlots()))
        index = 0;

    const auto* source = sampler.getSlot (index);
    if (source == nullptr || ! BuiltinSampler::hasAudio (source->buffer))
        return false;

    slot = *source;
    const auto length = slot.buffer.getNumSamples();
    if (slotIndex < 0 && record.sampleSlot >= 0)
    {
        slot.loopMode = record.sampleLoopMode;
        slot.loopStart = record.sampleLoopStart;
        slot.loopEnd = record.sampleLoopEnd < 1 ? length : record.sampleLoopEnd;
        slot.rootNote = record.sampleRootNote;
        slot.oneShot = record.sampleOneShot;
        slot.fineCents = record.sampleFineCents;
        filePath = record.sampleFilePath;
    }
    else
    {
        if (slot.loopEnd < 1)
            slot.loopEnd = length;
        filePath = {};
        for (const auto& pad : record.samplerPads)
            if (pad.padIndex == index)
            {
                filePath = pad.sampleFilePath;
                break;
            }
    }
    return true;
}

bool AudioEngine::commitEditedInstrumentSample (int instrument, const SampleSlot& edited, int slotIndex)
{
    if (! BuiltinSampler::hasAudio (edited.buffer))
        return false;
    const auto folder = getProjectSampleFolder();

    int target = 0;
    juce::File destination;
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        if (! isPadSamplerLocked (instrument))
            return false;

        const auto& record = project.instruments[(size_t) instrument];
        target = slotIndex >= 0 ? slotIndex : record.sampleSlot;
        juce::String sourcePath;
        if (slotIndex < 0)
            sourcePath = record.sampleFilePath;
        else
            for (const auto& pad : record.samplerPads)
                if (pad.padIndex == slotIndex)
                {
                    sourcePath = pad.sampleFilePath;
                    break;
                }

        bool shared = false;
        for (size_t k = 0; k < project.instruments.size() && ! shared; ++k)
        {
            const auto& other = project.instruments[k];
            if ((int) k != instrument && other.sampleFilePath == sourcePath)
                shared = true;
            for (const auto& pad : other.samplerPads)
            {
                // Layers name files too; overwriting one under a layer would change that sound.
                for (const auto& layer : pad.layers)
                    shared = shared || layer.sampleFilePath == sourcePath;
                if (pad.sampleFilePath == sourcePath && ! ((int) k == instrument && pad.padIndex == target))
                    shared = true;
            }
        }
        for (const auto& clip : project.audioClips)
            shared = shared || clip.filePath == sourcePath;

        const juce::File source (sourcePath);
        if (sourcePath.isNotEmpty() && isInside (source, folder) && hasWavExtension (source) && ! shared)
            destination = source;
        else
        {
            auto base = edited.name.isNotEmpty() ? edited.name : record.name;
            destination = newSampleFile (folder, base, "edited_sample");
        }
    }

    const auto inPlace = destination.existsAsFile();
    if (! edited.saveAsWav (destination))
        return false;
    WrittenFiles written;
    if (! inPlace)
        written.add (destination);

    SampleSlot slot = edited;
    const ProjectLock::ExclusiveGuard guard (projectLock);
    if (! isPadSamplerLocked (instrument))
        return false;

    const auto length = slot.buffer.getNumSamples();
    const auto used = instrumentRuntimes[(size_t) instrument]->sampler.setSlot (std::move (slot), juce::jmax (target, 0));
    auto& record = project.instruments[(size_t) instrument];
    const auto loopStart = juce::jlimit (0, juce::jmax (length - 1, 0), edited.loopStart);
    const auto loopEnd = juce::jlimit (0, length, edited.loopEnd);
    const auto root = juce::jlimit (0, 127, edited.rootNote);
    const auto fine = juce::jlimit (-100.0f, 100.0f, edited.fineCents);

    if (slotIndex < 0)
    {
        record.sampleSlot = used;
        record.sampleFilePath = destination.getFullPathName();
        record.sampleLoopMode = edited.loopMode;
        record.sampleLoopStart = loopStart;
        record.sampleLoopEnd = loopEnd;
        record.sampleRootNote = root;
        record.sampleOneShot = edited.oneShot;
        record.sampleFineCents = fine;
    }
    else
    {
        SamplerPad* pad = nullptr;
        for (auto& p : record.samplerPads)
            if (p.padIndex == slotIndex)
            {
                pad = &p;
                break;
            }
        if (pad == nullptr)
        {
            record.samplerPads.emplace_back();
            pad = &record.samplerPads.back();
            pad->padIndex = slotIndex;
        }
        pad->name = edited.name;
        pad->sampleFilePath = destination.getFullPathName();
        pad->cleared = false;
        pad->loopMode = edited.loopMode;
        pad->loopStart = loopStart;
        pad->loopEnd = loopEnd;
        pad->rootNote = root;
        pad->isOneShot = edited.oneShot;
        pad->params = edited.params;
        pad->params.fineCents = fine;
    }
    editGeneration.fetch_add (1);
    written.keep();
    return true;
}

bool AudioEngine::getAudioClipSample (int clipId, SampleSlot& slot, juce::String& filePath) const
{
    juce::String path, label;
    bool loops = false;
    int64_t regionStart = 0, regionEnd = 0;
    bool found = false;
    readProject ([&] (const Project& p) {
        for (const auto& clip : p.audioClips)
            if (clip.id == clipId)
            {
                found = clip.filePath.isNotEmpty();
                path = clip.filePath;
                label = clip.label;
                loops = clip.loopEnabled;
                regionStart = clip.sourceStartSample;
                regionEnd = clip.sourceEndSample > clip.sourceStartSample ? clip.sourceEndSample : clip.sourceTotalSamples;
                break;
            }
    });
    if (! found)
        return false;

    const juce::File file (path);
    if (! file.existsAsFile())
        return false;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->lengthInSamples < 1 || reader->numChannels < 1
        || reader->lengthInSamples > std::numeric_limits<int>::max())
        return false;

    SampleSlot out;
    out.name = label.isNotEmpty() ? label : file.getFileNameWithoutExtension();
    out.sampleRate = reader->sampleRate;
    const auto channels = (int) juce::jlimit (1u, 2u, reader->numChannels);
    const auto length = (int) reader->lengthInSamples;
    try
    {
        out.buffer.setSize (channels, length);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    if (! reader->read (&out.buffer, 0, length, 0, true, channels > 1))
        return false;

    out.loopMode = loops ? 1 : 0;
    out.oneShot = ! loops;
    out.loopStart = length < 2 ? 0 : (int) juce::jlimit ((int64_t) 0, (int64_t) length - 1, regionStart);
    auto end = regionEnd > regionStart ? regionEnd : (int64_t) length;
    end = juce::jmin (end, (int64_t) length);
    out.loopEnd = (int) juce::jmax (end, (int64_t) out.loopStart + 1);
    slot = std::move (out);
    filePath = file.getFullPathName();
    return true;
}

// --- sample instruments -------------------------------------------------------------
int AudioEngine::addBuiltinSamplerInstrument (const juce::String& name)
{
    // The runtime (and its factory kit) is built before the lock, so the new
    // instrument is complete the moment the audio thread can see it.
    auto runtime = makeSamplerRuntime();
    Instrument record;
    record.kind = InstrumentKind::Sampler;
    record.sampleSlot = -1;
    record.samplerPadLayout = 1;
    record.samplerBaseNote = 36;
    record.name = name.trim().isNotEmpty() ? name.trim() : juce::String ("Pad Sampler");

    const ProjectLock::ExclusiveGuard guard (projectLock);
    if ((int) project.instruments.size() >= kMaxInstruments)
        return -1;
    const auto index = appendInstrumentLocked (std::move (record), std::move (runtime));
    if (index >= 0)
        editGeneration.fetch_add (1);
    return index;
}

int AudioEngine::addSampleInstrument (const juce::File& file)
{
    if (! file.existsAsFile())
        return -1;
    SampleSlot slot;
    if (! BuiltinSampler::decodeFile (file, slot))
        return -1;

    bool full = false;
    readProject ([&] (const Project& p) { full = (int) p.instruments.size() >= kMaxInstruments; });
    if (full)
        return -1; // checked before writing, so a full pool leaves no copy behind

    const auto copy = writeNewWav (slot, getProjectSampleFolder(), file.getFileNameWithoutExtension(), "sample");
    if (copy == juce::File())
        return -1;
    WrittenFiles written;
    written.add (copy);

    Instrument record;
    record.name = file.getFileNameWithoutExtension();
    record.kind = InstrumentKind::Sampler;
    record.sampleFilePath = copy.getFullPathName();
    record.sampleLoopMode = slot.loopMode;
    record.sampleLoopStart = slot.loopStart;
    record.sampleLoopEnd = slot.loopEnd;
    record.sampleRootNote = slot.rootNote;
    record.sampleOneShot = slot.oneShot;
    record.sampleFineCents = slot.fineCents;

    auto runtime = makeSamplerRuntime();
    record.sampleSlot = runtime->sampler.setSlot (std::move (slot), -1);

    const ProjectLock::ExclusiveGuard guard (projectLock);
    const auto index = appendInstrumentLocked (std::move (record), std::move (runtime));
    if (index < 0)
        return -1;
    editGeneration.fetch_add (1);
    written.keep();
    return index;
}

bool AudioEngine::loadSampleIntoInstrument (int instrument, const juce::File& file, int slotIndex)
{
    if (! file.existsAsFile())
        return false;
    SampleSlot slot;
    if (! BuiltinSampler::decodeFile (file, slot))
        return false;

    const auto folder = getProjectSampleFolder();
    auto target = file;
    const auto copied = ! isInside (file, folder);
    WrittenFiles written;
    if (copied)
    {
        target = writeNewWav (slot, folder, file.getFileNameWithoutExtension(), "sample");
        if (target == juce::File())
            return false;
        written.add (target);
    }

    const auto loopMode = slot.loopMode, loopStart = slot.loopStart, loopEnd = slot.loopEnd, root = slot.rootNote;
    const auto oneShot = slot.oneShot;
    const auto fine = slot.fineCents;

    const ProjectLock::ExclusiveGuard guard (projectLock);
    if (instrument < 0 || instrument >= (int) instrumentRuntimes.size())
        return false;

    auto& sampler = instrumentRuntimes[(size_t) instrument]->sampler;
    if (slotIndex >= 0 && slotIndex < BuiltinSampler::kMaxSlots)
        if (const auto* old = sampler.getSlot (slotIndex))
        {
            slot.params.colorIndex = old->params.colorIndex;
            slot.params.chokeGroup = old->params.chokeGroup;
        }
    const auto used = sampler.setSlot (std::move (slot), slotIndex);

    if (instrument < (int) project.instruments.size())
    {
        auto& record = project.instruments[(size_t) instrument];
        record.kind = InstrumentKind::Sampler;
        record.sampleFilePath = target.getFullPathName();
        record.sampleSlot = used;
        record.sampleLoopMode = loopMode;
        record.sampleLoopStart = loopStart;
        record.sampleLoopEnd = loopEnd;
        record.sampleRootNote = root;
        record.sampleOneShot = oneShot;
        record.sampleFineCents = fine;
        if (copied || record.name.isEmpty())
            record.name = file.getFileNameWithoutExtension();
    }
    editGeneration.fetch_add (1);
    written.keep();
    return true;
}
} // namespace velmora
