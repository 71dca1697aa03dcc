/*
 * Turns Sampler instrument records into playable samplers, plays them on the audio thread, and
 * writes imported or edited audio as WAV files that the records and clips then point to. Audio is
 * decoded and written outside the exclusive project lock, which is then taken to check the project
 * again and put the result in place. A runtime sits at the same index as its instrument, and the
 * two must be changed together. Newly written files stay registered in a WrittenFiles until keep()
 * is called, so a call that fails late leaves no stray file behind.
 */
#include "engine/AudioEngine.h"

#include "document/AudioFileFrames.h"
#include "document/FolderSettings.h"
#include "engine/SamplerFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace velmora
{
using namespace samplerfiles;

namespace
{
    // Applies a pad record to a decoded slot the way the pad operations left it.
    void applyPadRecord (SampleSlot& slot, const SamplerPad& pad)
    {
        // An empty pad name keeps the name the slot already has, for example the one it got when
        // its file was decoded.
        slot.name = pad.name.isNotEmpty() ? pad.name : slot.name;
        slot.loopMode = juce::jlimit (0, 2, pad.loopMode);
        slot.loopStart = pad.loopStart;
        slot.loopEnd = pad.loopEnd;
        slot.rootNote = juce::jlimit (0, 127, pad.rootNote);
        slot.oneShot = pad.isOneShot;
        slot.params = pad.params;
        // The fine tuning is held both on the slot and inside its params. The line above replaced
        // params whole, so the slot's own value is taken from there to keep the two equal.
        slot.fineCents = pad.params.fineCents;
        slot.velZones = pad.velZones;
        slot.velInterp = pad.velInterp;
        slot.mainVelLo = pad.mainVelLo;
        slot.mainVelHi = pad.mainVelHi;
        slot.rrMode = pad.rrMode;
    }

    // A record that plays one sample file of its own; every other Sampler
    // record is a pad sampler, whatever slot it has selected.
    bool isSingleSampleRecord (const Instrument& record)
    {
        // Both halves are needed: a record with a slot chosen but no path, or with a path but a
        // slot of -1, counts as a pad sampler.
        return record.sampleSlot >= 0 && record.sampleFilePath.isNotEmpty();
    }

    bool isRealWav (const juce::File& file)
    {
        // The format is judged by the file's content, not its name, so an MP3 renamed to .wav
        // fails here. Ownership of the stream passes to createReaderFor, and the true flag has the
        // stream deleted even when no reader can be made.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        return reader != nullptr && reader->lengthInSamples > 0;
    }

    // A WAV source is copied byte for byte; anything else is decoded and
    // written as a real WAV, so a ".wav" name never holds other bytes.
    bool copySampleAsWav (const juce::File& source, const juce::File& target, juce::String& error)
    {
        if (isRealWav (source))
            return copyFileAtomically (source, target, &error);
        // Reached when the source is in another format. Only a failed decode needs its message
        // written here, since the byte copy and the WAV writer are handed the error string
        // themselves.
        SampleSlot decoded;
        if (! BuiltinSampler::decodeFile (source, decoded))
        {
            error = "Could not read \"" + source.getFullPathName() + "\" as audio.";
            return false;
        }
        return decoded.saveAsWav (target, &error);
    }

    SampleLayer layerFromRecord (const PadLayer& record, SampleSlot&& decoded)
    {
        SampleLayer layer;
        layer.name = record.name.isNotEmpty() ? record.name : decoded.name;
        layer.filePath = record.sampleFilePath;
        // The audio is moved rather than copied, so `decoded` must not be used for its buffer
        // after this line. Its name was read before, and its sample rate is not touched by the
        // move.
        layer.audio = std::move (decoded.buffer);
        layer.sampleRate = decoded.sampleRate;
        layer.velLo = juce::jlimit (1, 127, record.velLo);
        // The lower bound is the already clamped velLo, so the range can't turn inside out: a
        // record with velLo 100 and velHi 40 gives 100 to 100.
        layer.velHi = juce::jlimit (layer.velLo, 127, record.velHi);
        layer.gainDb = juce::jlimit (-60.0f, 24.0f, record.gainDb);
        layer.tuneSemis = juce::jlimit (-48.0f, 48.0f, record.tuneSemis);
        return layer;
    }

    bool decodeExisting (const juce::String& path, SampleSlot& slot, SampleDecodeBudget& budget)
    {
        // juce::File expects an absolute path, so a relative one is treated like a missing file
        // before a File is built from it.
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
            return false;
        const juce::File file (path);
        // Decoding goes through the caller's budget, so the own sample, the pads and the layers of
        // one sampler are all charged to the same object.
        return file.existsAsFile() && budget.decode (file, slot);
    }

    // The whole sampler a record describes: its own sample, or its pads with
    // their layers, zones and playback settings. `loadOwnFile` false leaves a
    // single-sample record's slot empty. `kitBesideOwnSample` false leaves
    // out the factory kit beside a single sample that loads: an engine that
    // only renders never shows the kit's other slots.
    std::unique_ptr<BuiltinSampler> buildSamplerFromRecord (const Instrument& record, double rate, bool loadOwnFile,
                                                            bool& ownLoaded, SampleDecodeBudget& budget,
                                                            bool kitBesideOwnSample = true)
    {
        // Cleared first, so the caller reads false on each way out except the one where the
        // record's own file was decoded and installed.
        ownLoaded = false;
        SampleSlot slot;
        // The decode stands last in the chain, so a pad sampler, or a call with loadOwnFile false,
        // does not touch the disk here. The kit is left out only after this succeeded; a sample
        // that fails to load still gets a sampler built the normal way.
        const auto ownFileLoads = isSingleSampleRecord (record) && loadOwnFile && decodeExisting (record.sampleFilePath, slot, budget);
        auto built = ownFileLoads && ! kitBesideOwnSample ? std::make_unique<BuiltinSampler> (BuiltinSampler::DeferredKit {})
                                                          : std::make_unique<BuiltinSampler>();
        built->setSampleRate (rate);
        built->padLayout = juce::jlimit (0, 4, record.samplerPadLayout);
        built->baseNote = juce::jlimit (0, 120, record.samplerBaseNote);

        if (isSingleSampleRecord (record))
        {
            if (ownFileLoads)
            {
                // Loop, root note and tuning come from the record and replace whatever decoding
                // found in the file, so settings changed in the song survive a reload.
                slot.loopMode = juce::jlimit (0, 2, record.sampleLoopMode);
                slot.loopStart = record.sampleLoopStart;
                slot.loopEnd = record.sampleLoopEnd;
                slot.rootNote = juce::jlimit (0, 127, record.sampleRootNote);
                slot.oneShot = record.sampleOneShot;
                slot.fineCents = record.sampleFineCents;
                slot.params.fineCents = record.sampleFineCents;
                slot.trackerVolume = record.sampleTrackerVolume;
                built->setOwnSlotWithoutKit (std::move (slot), record.sampleSlot);
                ownLoaded = true;
            }
            else if (record.sampleSlot < BuiltinSampler::kMaxSlots)
            {
                // A missing sample leaves its slot silent rather than playing
                // whatever the factory kit holds there.
                built->ensureSlotCount (record.sampleSlot + 1);
                // The slot has to exist before it can be cleared, and the count is one more than
                // the index: for sampleSlot 20 the sampler is grown to 21 slots and slot 20 is
                // emptied.
                built->clearSlot (record.sampleSlot);
            }
            // A single-sample record ends here, whether or not its file loaded; its samplerPads
            // are not looked at.
            return built;
        }

        for (const auto& pad : record.samplerPads)
        {
            if (pad.padIndex < 0 || pad.padIndex >= BuiltinSampler::kMaxSlots)
                continue;
            if (pad.cleared)
            {
                // An emptied pad is recorded as such because a new sampler brings its factory kit
                // along. Merely skipping the record would let the kit's sound come back on that
                // pad.
                built->ensureSlotCount (pad.padIndex + 1);
                built->clearSlot (pad.padIndex);
                continue;
            }

            SampleSlot slot;
            if (! decodeExisting (pad.sampleFilePath, slot, budget))
            {
                // A pad without a readable file keeps the audio its slot has.
                if (const auto* existing = built->getSlot (pad.padIndex))
                    slot = *existing;
                else
                    continue;
                // The slot copied from the sampler may carry layers already. They are dropped
                // because the record's own layers are appended below and would otherwise be
                // stacked on top of them.
                slot.layers.clear();
            }

            applyPadRecord (slot, pad);
            for (const auto& layerRecord : pad.layers)
            {
                SampleSlot decoded;
                // The size test comes first, so nothing more is decoded once 64 layers are in. A
                // layer whose file can't be read is skipped without using up one of the 64 places.
                if (slot.layers.size() >= 64 || ! decodeExisting (layerRecord.sampleFilePath, decoded, budget))
                    continue;
                slot.layers.push_back (layerFromRecord (layerRecord, std::move (decoded)));
            }
            // Pads are applied in record order, so of two records for the same padIndex the later
            // one wins. If the later one has no readable file, it keeps the audio the earlier one
            // put there.
            built->setSlot (std::move (slot), pad.padIndex);
        }
        return built;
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
            // Layout and base note are copied from the record at each note-on, so a change made in
            // the project reaches the sampler with the next note and needs no rebuild.
            sampler.padLayout = juce::jlimit (0, 4, instrument.samplerPadLayout);
            sampler.baseNote = juce::jlimit (0, 120, instrument.samplerBaseNote);
            // A glide first tries to bend what already sounds in this track and column. When
            // glideTo returns false, the event falls through to the plain noteOn below, so the
            // note is still heard.
            if (event.glide != 0 && sampler.glideTo (event.column, (float) event.note, instrument.sampleSlot, event.value, track))
                break;
            sampler.noteOn (event.column, (float) event.note, instrument.sampleSlot, event.value, 0.0f,
                            juce::jlimit (0.0f, 1.0f, event.value2), track);
            break;
        case SequencerEvent::NoteOff: sampler.noteOff (track, event.column); break;
        case SequencerEvent::Pitch: sampler.setPitchOffset (track, event.column, event.value); break;
        case SequencerEvent::PortamentoStep: sampler.glideStep (track, event.column, event.value); break;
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
        // Most of a song's samplers may be idle in a given block, so the check comes before the
        // loop over the tracks.
        if (! sampler.anyVoiceActive())
            continue;

        // With a single track there is nothing to separate: one call with -1 in place of a track
        // number renders into the only buffer.
        if (trackCount == 1)
        {
            sampler.renderNextBlock (trackBuffers[0], start, count, -1);
            continue;
        }
        // One instrument may be played from several tracks, and its voices must land in the buffer
        // of the track they belong to. A sampler sounding on tracks 0 and 3 is rendered twice,
        // once into each of those two buffers.
        for (int t = 0; t < trackCount; ++t)
            if (sampler.hasVoicesOnTrack (t))
                sampler.renderNextBlock (trackBuffers[(size_t) t], start, count, t);
    }
}

// --- runtimes -------------------------------------------------------------------
std::unique_ptr<InstrumentRuntime> AudioEngine::makeSamplerRuntime() const
{
    auto runtime = std::make_unique<InstrumentRuntime>();
    // The floor of 8000 keeps the synth and the sampler from being set up with a rate of 0 or
    // another unusably low value.
    const auto rate = juce::jmax (sampleRate.load(), 8000.0);
    runtime->synth.setSampleRate (rate);
    runtime->sampler.setSampleRate (rate);
    runtime->sampler.ensureFactoryKit();
    // Room is reserved while the runtime is being built, away from the audio thread, so that
    // filling these buffers later need not allocate until they outgrow it.
    runtime->blockMidi.ensureSize (4096);
    runtime->pendingMidi.ensureSize (4096);
    return runtime;
}

// The caller must hold the exclusive project lock, as the instrument list, the runtime list and
// the selection all change here. On failure it returns -1 and the runtime is freed with the
// parameter.
int AudioEngine::appendInstrumentLocked (Instrument record, std::unique_ptr<InstrumentRuntime> runtime)
{
    const auto index = project.addInstrument (std::move (record));
    if (index < 0)
        return -1;

    // The new runtime must end up at the instrument's own index. With 3 runtimes and a new index
    // of 5, the list is filled up first, so that the push below lands at 5 and not at 3.
    if ((int) instrumentRuntimes.size() < index)
        ensureInstrumentRuntime (index);
    if ((int) instrumentRuntimes.size() == index)
        instrumentRuntimes.push_back (std::move (runtime));
    else
        std::swap (instrumentRuntimes[(size_t) index], runtime); // a stale runtime goes out with `runtime`

    // Without tracks the upper bound is held at 0, not -1, which keeps the range given to jlimit
    // valid.
    const auto lastTrack = juce::jmax ((int) project.tracks.size() - 1, 0);
    instrumentRuntimes[(size_t) index]->assignedTrack = juce::jlimit (0, lastTrack, selectedTrack.load());
    selectedInstrument = index;
    return index;
}

bool AudioEngine::isPadSamplerLocked (int instrument) const noexcept
{
    // The caller must hold the project lock. Both lists are checked because they can differ in
    // length, and callers index both of them once this has returned true.
    return instrument >= 0 && instrument < (int) project.instruments.size() && instrument < (int) instrumentRuntimes.size()
           && project.instruments[(size_t) instrument].kind == InstrumentKind::Sampler;
}

bool AudioEngine::readSampler (int instrument, const std::function<void (const BuiltinSampler&)>& fn) const
{
    const ProjectLock::SharedGuard guard (projectLock);
    if (instrument < 0 || instrument >= (int) instrumentRuntimes.size())
        return false;
    // The callback runs with the shared lock held, so it should be brief and must not keep the
    // reference: once the lock is released, a restore may swap other contents into this sampler.
    fn (instrumentRuntimes[(size_t) instrument]->sampler);
    return true;
}

// Restores one Sampler instrument's runtime sampler from its record. The whole
// sampler is built away from the audio thread and swapped in at once, so no
// note ever plays a half-loaded kit. Files are only read here, never written:
// a song's samples stay where its records point.
void AudioEngine::restoreSamplerRuntime (int index, const Instrument& record)
{
    if (record.kind != InstrumentKind::Sampler)
        return;

    bool ownLoaded = false;
    // While a song loads, its instruments draw on one common budget; a restore outside of that
    // gets a fresh budget of its own.
    SampleDecodeBudget ownBudget;
    auto built = buildSamplerFromRecord (record, sampleRate.load(), true, ownLoaded,
                                         songLoadBudget != nullptr ? *songLoadBudget : ownBudget, ! isOffline());

    // This guard has to be declared after `built`. Locals are destroyed in reverse order, so the
    // lock is released first and the old sampler's audio is freed without making the audio thread
    // wait.
    const ProjectLock::ExclusiveGuard guard (projectLock);
    // The sampler was built without the lock, so the instrument may have been removed or have
    // changed its kind meanwhile. The index is checked again before anything is replaced.
    if (index < 0 || index >= (int) project.instruments.size()
        || project.instruments[(size_t) index].kind != InstrumentKind::Sampler)
        return;
    ensureInstrumentRuntime ((int) project.instruments.size());
    if (index >= (int) instrumentRuntimes.size())
        return;

    // The device rate may have changed while files were being decoded, so it is read once more
    // just before the swap.
    built->setSampleRate (sampleRate.load());
    std::swap (instrumentRuntimes[(size_t) index]->sampler, *built);

    if (isSingleSampleRecord (record) && ownLoaded)
    {
        auto& target = project.instruments[(size_t) index];
        // The old state is kept for comparison, so that restoring a record equal to what the
        // project already holds does not count as an edit.
        const auto before = target;
        if (record.name.isNotEmpty())
            target.name = record.name;
        target.sampleLoopMode = record.sampleLoopMode;
        target.sampleLoopStart = record.sampleLoopStart;
        target.sampleLoopEnd = record.sampleLoopEnd;
        target.sampleRootNote = record.sampleRootNote;
        target.sampleOneShot = record.sampleOneShot;
        target.sampleFineCents = record.sampleFineCents;
        if (! (before == target))
            editGeneration.fetch_add (1);
    }
    // `built` now holds the replaced sampler and is freed after the lock is released.
}

// A sample that can't be copied does not stop the duplication: the error text is filled in, yet
// the instrument is still added and the result is true. False means that no instrument was added.
bool AudioEngine::duplicateSamplerInstrument (Instrument copy, juce::String* error)
{
    // Declared ahead of the lock, so if the instrument can't be added, the copied file is removed
    // after the lock has been released.
    WrittenFiles written;
    bool copied = false;
    if (copy.sampleFilePath.isNotEmpty() && juce::File::isAbsolutePath (copy.sampleFilePath))
    {
        const juce::File source (copy.sampleFilePath);
        if (source.existsAsFile())
        {
            const auto target = newSampleFile (getProjectSampleFolder(), copy.name, "sample");
            juce::String copyError;
            if (copySampleAsWav (source, target, copyError))
            {
                written.add (target);
                copy.sampleFilePath = target.getFullPathName();
                copied = true;
            }
            else if (error != nullptr)
                *error = "The copy plays no sample of its own. " + copyError;
        }
    }

    // A single-sample copy whose file could not be copied keeps the source's
    // path and an empty slot; pads and layers share the files the source uses.
    auto runtime = makeSamplerRuntime();
    bool ownLoaded = false;
    SampleDecodeBudget budget;
    // Loading the own file is refused only for a single-sample copy without a file of its own;
    // otherwise it would play the source's file. For a pad record the argument is true and has no
    // effect on the pads.
    auto built = buildSamplerFromRecord (copy, sampleRate.load(), copied || ! isSingleSampleRecord (copy), ownLoaded, budget);
    std::swap (runtime->sampler, *built);

    const ProjectLock::ExclusiveGuard guard (projectLock);
    if ((int) project.instruments.size() >= kMaxInstruments)
        return false;
    const auto index = appendInstrumentLocked (std::move (copy), std::move (runtime));
    if (index < 0)
        return false;
    editGeneration.fetch_add (1);
    written.keep();
    return true;
}

bool AudioEngine::getInstrumentSampleSlot (int instrument, SampleSlot& slot, juce::String& filePath, int slotIndex)
{
    const ProjectLock::ExclusiveGuard guard (projectLock);
    if (! isPadSamplerLocked (instrument))
        return false;

    const auto& record = project.instruments[(size_t) instrument];
    const auto& sampler = instrumentRuntimes[(size_t) instrument]->sampler;
    // A negative slotIndex asks for the instrument's own sample. A pad sampler with sampleSlot -1
    // has none, so the index becomes 0 and the first pad is returned, with its path looked up
    // among the pad records below.
    auto index = slotIndex >= 0 ? slotIndex : record.sampleSlot;
    if (slotIndex < 0 && (index < 0 || index >= sampler.getNumSlots()))
        index = 0;

    const auto* source = sampler.getSlot (index);
    if (source == nullptr || ! BuiltinSampler::hasAudio (source->buffer))
        return false;

    // This copies the slot with its audio, so the caller can go on working with it after the lock
    // is released.
    slot = *source;
    const auto length = slot.buffer.getNumSamples();
    // For the instrument's own sample the record holds the valid settings and overrides those in
    // the slot. A pad keeps its settings in the slot itself.
    if (slotIndex < 0 && record.sampleSlot >= 0)
    {
        slot.loopMode = record.sampleLoopMode;
        slot.loopStart = record.sampleLoopStart;
        // A loop end below 1 stands for the end of the sample: with 48000 samples and a stored 0,
        // the caller gets 48000.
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
        // The path stays empty when no pad record matches, as with a factory sound that has no
        // file in the song.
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

// Works in three steps: choose the destination under the lock, write the file without it, then
// lock again to install the audio and update the record. The instrument is checked in both locked
// steps because it can vanish during the write. A negative slotIndex edits the instrument's own
// sample, any other value the pad with that index.
bool AudioEngine::commitEditedInstrumentSample (int instrument, const SampleSlot& edited, int slotIndex, juce::String* error)
{
    // A slot index past the last pad names no slot: storing it would append
    // the audio elsewhere and keep a pad record that no reload can restore.
    if (! BuiltinSampler::hasAudio (edited.buffer) || slotIndex >= BuiltinSampler::kMaxSlots)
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

        // Overwriting a file changes the sound of everything that plays it, so the whole project
        // is searched for other users of the path. The edited instrument is searched as well,
        // since two of its pads may name the same file; only the pad being edited is exempt.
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
        // The old file is overwritten only if it is a .wav inside the project's sample folder and
        // nothing else uses it. A sample from a folder elsewhere is thus left as it was, and the
        // edit goes to a new file.
        if (sourcePath.isNotEmpty() && isInside (source, folder) && hasWavExtension (source) && ! shared)
            destination = source;
        else
        {
            auto base = edited.name.isNotEmpty() ? edited.name : record.name;
            destination = newSampleFile (folder, base, "edited_sample");
        }
    }

    // This must be asked before saving, as afterwards the file exists in either case. Only a new
    // file is registered in `written`: registering one that was overwritten would delete a file
    // the song still refers to if a later step failed.
    const auto inPlace = destination.existsAsFile();
    if (! edited.saveAsWav (destination, error))
        return false;
    WrittenFiles written;
    if (! inPlace)
        written.add (destination);

    SampleSlot slot = edited;
    const ProjectLock::ExclusiveGuard guard (projectLock);
    if (! isPadSamplerLocked (instrument))
        return false;

    // The length has to be read before the slot is moved into the sampler on the next line.
    const auto length = slot.buffer.getNumSamples();
    // A target of -1, from a record without a chosen slot, becomes slot 0. The index setSlot
    // returns is what gets stored, so the record names the slot that really holds the audio.
    const auto used = instrumentRuntimes[(size_t) instrument]->sampler.setSlot (std::move (slot), juce::jmax (target, 0));
    auto& record = project.instruments[(size_t) instrument];
    // With 1000 samples, a loop start of 1200 is stored as 999 and a loop end of 1200 as 1000: the
    // start names a sample, while the end may lie just past the last one.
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
            // The pointer is taken after the append, since growing the vector can move its
            // elements.
            record.samplerPads.emplace_back();
            pad = &record.samplerPads.back();
            pad->padIndex = slotIndex;
        }
        pad->name = edited.name;
        pad->sampleFilePath = destination.getFullPathName();
        // A pad that had been emptied must lose this mark, because a reload tests it before the
        // file path and would silence the new sample.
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
    // The needed fields are copied out while the project is readable, so opening and decoding the
    // file below does not hold up anyone waiting for the project.
    readProject ([&] (const Project& p) {
        for (const auto& clip : p.audioClips)
            if (clip.id == clipId)
            {
                found = clip.filePath.isNotEmpty();
                path = clip.filePath;
                label = clip.label;
                loops = clip.loopEnabled;
                regionStart = clip.sourceStartSample;
                // A source end that is not after the start counts as unset, and the region then
                // reaches to the end of the source.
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
    // A header that claims more frames than the file holds would have the
    // whole claim allocated and filled with silence.
    const auto held = reader != nullptr ? audioFramesHeld (*reader, file) : 0;
    // The null test comes first because the later tests use the reader. The frame count must fit
    // an int, which is what AudioBuffer takes as its length, and the decoded size is worked out
    // before allocating: 1,000,000 stereo frames at 4 bytes per sample make 8,000,000 bytes.
    if (reader == nullptr || held < 1 || reader->numChannels < 1 || held > std::numeric_limits<int>::max()
        || sampleRateRefusal (reader->sampleRate).isNotEmpty()
        || decodedSizeRefusal (held * juce::jlimit (1, 2, (int) reader->numChannels) * (int64_t) sizeof (float), file.getSize())
               .isNotEmpty())
        return false;

    SampleSlot out;
    out.name = label.isNotEmpty() ? label : file.getFileNameWithoutExtension();
    out.sampleRate = reader->sampleRate;
    // At most two channels are kept, so of a file with six only the first two are read.
    const auto channels = (int) juce::jlimit (1u, 2u, reader->numChannels);
    const auto length = (int) held;
    try
    {
        // Even a length that passed the checks may not fit into memory, and running out should
        // fail this one request rather than end the program.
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
    // The clip's region becomes the loop, forced into the audio that is really there. With 1000
    // frames held and a region of 1500 to 2000, the start becomes 999 and the end 1000, so at
    // least one sample remains.
    out.loopStart = length < 2 ? 0 : (int) juce::jlimit ((int64_t) 0, (int64_t) length - 1, regionStart);
    auto end = regionEnd > regionStart ? regionEnd : (int64_t) length;
    end = juce::jmin (end, (int64_t) length);
    out.loopEnd = (int) juce::jmax (end, (int64_t) out.loopStart + 1);
    // The caller's slot and path are written only now, so a failed read leaves both as they were.
    slot = std::move (out);
    filePath = file.getFullPathName();
    return true;
}

bool AudioEngine::commitEditedAudioClipSample (int clipId, const SampleSlot& edited, juce::String* error)
{
    if (! BuiltinSampler::hasAudio (edited.buffer))
        return false;
    const auto folder = getProjectSampleFolder();

    juce::File destination;
    {
        // The clip pointer and the path reference taken below point into the project, so they are
        // valid only inside this block; just the destination is carried out of it.
        const ProjectLock::ExclusiveGuard guard (projectLock);
        const AudioClip* clip = nullptr;
        for (const auto& c : project.audioClips)
            if (c.id == clipId)
            {
                clip = &c;
                break;
            }
        if (clip == nullptr)
            return false;

        // Another clip, a sample instrument, a pad, a layer or a frozen
        // pattern on the same file would change with it: those edits get a
        // file of their own.
        const auto& path = clip->filePath;
        bool shared = false;
        for (const auto& other : project.audioClips)
            shared = shared || (other.id != clipId && other.filePath == path);
        for (const auto& instrument : project.instruments)
        {
            shared = shared || instrument.sampleFilePath == path;
            for (const auto& pad : instrument.samplerPads)
            {
                shared = shared || pad.sampleFilePath == path;
                for (const auto& layer : pad.layers)
                    shared = shared || layer.sampleFilePath == path;
            }
        }
        for (const auto& pattern : project.patterns)
            shared = shared || pattern.freezeFile == path;

        // An empty or relative path becomes an empty File, which fails the next test and sends the
        // edit to a new file.
        const auto source = path.isNotEmpty() && juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
        if (source != juce::File() && isInside (source, folder) && hasWavExtension (source) && ! shared)
            destination = source;
        else
            destination = newSampleFile (folder, clip->label, "audio");
    }

    const auto inPlace = destination.existsAsFile();
    if (! edited.saveAsWav (destination, error))
        return false;
    WrittenFiles written;
    if (! inPlace)
        written.add (destination);

    // The decoded audio the clip played so far is let go here, on this thread,
    // once the render can no longer hold it.
    const auto previous = clipPool->get (destination.getFullPathName());
    // An edit saved in place keeps its path, so the path alone would not show the pool that the
    // audio behind it has changed.
    clipPool->reloadFile (destination.getFullPathName());

    const auto n = (int64_t) edited.buffer.getNumSamples();
    const auto rate = edited.sampleRate > 0.0 ? edited.sampleRate : 44100.0;
    bool updated = false;
    mutateProject ([&] (Project& p) {
        for (auto& clip : p.audioClips)
        {
            if (clip.id != clipId)
                continue;
            clip.filePath = destination.getFullPathName();
            clip.sourceSampleRate = rate;
            clip.sourceTotalSamples = n;

            // The region is rebuilt from the edited loop points. With 48000 samples and both
            // points at 0, the end is not after the start, so it becomes 48000 and the whole file
            // plays. With both at 50000, the start is held at 47999 and the end at 48000.
            const auto start = n < 2 ? (int64_t) 0 : juce::jlimit ((int64_t) 0, n - 1, (int64_t) edited.loopStart);
            auto end = (int64_t) edited.loopEnd > start ? (int64_t) edited.loopEnd : n;
            end = juce::jmax (juce::jmin (end, n), start + 1);
            clip.sourceStartSample = start;
            clip.sourceEndSample = end;

            clip.loopEnabled = edited.loopMode != 0;
            // A looping clip keeps its length on the timeline, as it repeats to fill it. A clip
            // that plays once is resized to its region: 88200 samples at 44100 Hz are 2 seconds,
            // which at 120 BPM is 4 beats.
            if (! clip.loopEnabled)
            {
                const auto region = (double) juce::jmax ((int64_t) 1, end - start);
                // A clip that follows the project tempo is measured at its source tempo, since its
                // length in beats must not depend on the current project tempo.
                const auto tempo = clip.syncToProjectBPM ? clip.sourceBPM : p.bpm;
                clip.lengthBeats = juce::jmax (region / juce::jmax (rate, 1.0) * juce::jmax (tempo, 1.0) / 60.0, 0.0625);
            }

            // Players of this clip start afresh on the new audio.
            for (auto& player : clipPlayers)
                if (player.clipId == clipId)
                {
                    // Clearing the id, the asset key and the valid flag leaves a player nothing by
                    // which it could carry on with the old audio. This happens inside the same
                    // project change that gives the clip its new file.
                    player.clipId = -1;
                    player.assetKey = nullptr;
                    player.valid = false;
                }
            updated = true;
            break;
        }
    });
    if (! updated)
        return false; // the clip went away meanwhile; the new file goes with it
    written.keep();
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
    // A slot of -1 together with an empty sample path is what marks this record as a pad sampler
    // when it is restored.
    record.sampleSlot = -1;
    record.samplerPadLayout = 1;
    record.samplerBaseNote = 36;
    record.name = name.trim().isNotEmpty() ? name.trim() : juce::String ("Pad Sampler");

    const ProjectLock::ExclusiveGuard guard (projectLock);
    // Nothing has been added at this point. The unused runtime was created before the guard, so it
    // is freed after the lock is released.
    if ((int) project.instruments.size() >= kMaxInstruments)
        return -1;
    const auto index = appendInstrumentLocked (std::move (record), std::move (runtime));
    if (index >= 0)
        editGeneration.fetch_add (1);
    return index;
}

int AudioEngine::addSampleInstrument (const juce::File& file, juce::String* error, juce::String* note)
{
    const auto fail = [error] (const juce::String& text) {
        if (error != nullptr)
            *error = text;
        return -1;
    };
    if (! file.existsAsFile())
        return fail ("\"" + file.getFullPathName() + "\" does not exist.");
    SampleSlot slot;
    juce::int64 held = 0;
    if (! BuiltinSampler::decodeFile (file, slot, &held))
        return fail ("\"" + file.getFullPathName() + "\" is no audio a sample instrument can play.");

    bool full = false;
    readProject ([&] (const Project& p) { full = (int) p.instruments.size() >= kMaxInstruments; });
    if (full) // checked before writing, so a full pool leaves no copy behind
        return fail ("The song already has the most instruments it can hold (" + juce::String (kMaxInstruments) + ").");

    juce::String writeError;
    // The song gets its own WAV copy in the project's sample folder, so it does not depend on the
    // imported file staying where it is. This has to happen while `slot` still holds its audio,
    // which is moved away further down.
    const auto copy = writeNewWav (slot, getProjectSampleFolder(), file.getFileNameWithoutExtension(), "sample", &writeError);
    if (copy == juce::File())
        return fail (writeError);
    if (note != nullptr)
        *note = BuiltinSampler::cutNote (file, held, slot.sampleRate);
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
    // With -1 the sampler picks the slot itself. The index it returns goes into the record,
    // because playback and a later reload find the sample through it.
    record.sampleSlot = runtime->sampler.setSlot (std::move (slot), -1);

    const ProjectLock::ExclusiveGuard guard (projectLock);
    const auto index = appendInstrumentLocked (std::move (record), std::move (runtime));
    // The count was checked under an earlier lock that has since been released, so the pool may
    // have filled up in between. In that case leaving here also removes the copy just written.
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
    // A file already in the project's sample folder is used where it lies; one from elsewhere is
    // first written there as a new WAV. Only that new file is registered for removal, so a failure
    // never deletes the file the caller passed in.
    const auto copied = ! isInside (file, folder);
    WrittenFiles written;
    if (copied)
    {
        target = writeNewWav (slot, folder, file.getFileNameWithoutExtension(), "sample");
        if (target == juce::File())
            return false;
        written.add (target);
    }

    // These values are read out now because the slot is moved into the sampler before the record
    // is filled in.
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
            // Colour and choke group belong to the pad rather than to its sample, so they are
            // carried over when a pad gets a new sound.
            slot.params.colorIndex = old->params.colorIndex;
            slot.params.chokeGroup = old->params.chokeGroup;
        }
    // A single-sample instrument plays a tracker's volume whatever sample it is given.
    if (instrument < (int) project.instruments.size() && slotIndex < 0)
        slot.trackerVolume = project.instruments[(size_t) instrument].sampleTrackerVolume;
    const auto used = sampler.setSlot (std::move (slot), slotIndex);

    // The runtime list may be longer than the instrument list, so the record is updated only if
    // there is one at this index.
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
        // A file brought in from outside renames the instrument after itself. One picked from the
        // project's own folder only names an instrument that has no name yet.
        if (copied || record.name.isEmpty())
            record.name = file.getFileNameWithoutExtension();
    }
    editGeneration.fetch_add (1);
    written.keep();
    return true;
}
} // namespace velmora
