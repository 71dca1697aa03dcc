/*
 * Each pad exists twice: as a record in the project, which is what gets saved, and as a slot in
 * the running sampler, which is what sounds. An edit changes both under one exclusive lock and
 * then raises editGeneration. Loading, copying and layering do their decoding and WAV writing
 * before that lock is taken, so they check the instrument once they hold it. Files written on the
 * way are held in WrittenFiles, and keep is called only after the edit has succeeded.
 */
#include "engine/AudioEngine.h"
#include "engine/SamplerFiles.h"

namespace velmora
{
using namespace samplerfiles;

namespace
{
    bool validPad (int pad) noexcept { return pad >= 0 && pad < BuiltinSampler::kMaxSlots; }

    // Returns null when the pad has no record yet. The pointer goes into the record list, so
    // adding a pad can invalidate it.
    SamplerPad* findPad (Instrument& record, int pad)
    {
        for (auto& p : record.samplerPads)
            if (p.padIndex == pad)
                return &p;
        return nullptr;
    }

    const SamplerPad* findPad (const Instrument& record, int pad)
    {
        for (const auto& p : record.samplerPads)
            if (p.padIndex == pad)
                return &p;
        return nullptr;
    }

    // A new record has its defaults and the pad index, nothing more; the caller fills in the rest.
    // The reference holds until the next record is added.
    SamplerPad& findOrAddPad (Instrument& record, int pad)
    {
        if (auto* existing = findPad (record, pad))
            return *existing;
        record.samplerPads.emplace_back();
        record.samplerPads.back().padIndex = pad;
        return record.samplerPads.back();
    }

    // One decoded layer file and the path the record keeps for it.
    bool loadLayerFile (const juce::File& file, const juce::File& folder, SampleLayer& layer, juce::File& path,
                        WrittenFiles& written)
    {
        // On failure the layer is left untouched, so a caller can skip the file and go on with the
        // next.
        SampleSlot decoded;
        if (! file.existsAsFile() || ! BuiltinSampler::decodeFile (file, decoded))
            return false;

        path = file;
        // A WAV already in the song's sample folder is used where it is. Anything else is written
        // there as a new WAV, so the song does not depend on a file outside its folder.
        if (! (isInside (file, folder) && hasWavExtension (file)))
        {
            path = writeNewWav (decoded, folder, file.getFileNameWithoutExtension(), "layer");
            if (path == juce::File())
                return false;
            written.add (path);
        }

        layer.name = decoded.name;
        layer.filePath = path.getFullPathName();
        // The buffer is moved out last, since writeNewWav above still needs it.
        layer.audio = std::move (decoded.buffer);
        layer.sampleRate = decoded.sampleRate;
        return true;
    }
} // namespace

// A negative baseNote means "pick one to suit the layout". Layout 4 starts at 60 and the others at
// 36, and the note is switched only while it is at the other side's default: going from layout 1
// to 4 turns 36 into 60, but 48 stays 48.
bool AudioEngine::setSamplerPadLayout (int instrument, int layout, int baseNote)
{
    const ProjectLock::ExclusiveGuard guard (projectLock);
    if (! isPadSamplerLocked (instrument))
        return false;

    auto& record = project.instruments[(size_t) instrument];
    const auto previous = record.samplerPadLayout;
    record.samplerPadLayout = juce::jlimit (0, 4, layout);
    if (baseNote >= 0)
        record.samplerBaseNote = juce::jmin (baseNote, 120);
    else if (record.samplerPadLayout == 4 && previous != 4 && record.samplerBaseNote == 36)
        record.samplerBaseNote = 60;
    else if (record.samplerPadLayout != 4 && previous == 4 && record.samplerBaseNote == 60)
        record.samplerBaseNote = 36;

    auto& sampler = instrumentRuntimes[(size_t) instrument]->sampler;
    sampler.padLayout = record.samplerPadLayout;
    // Limited again because without a new base note the record's value is used as it was stored.
    sampler.baseNote = juce::jlimit (0, 120, record.samplerBaseNote);
    editGeneration.fetch_add (1);
    return true;
}

int AudioEngine::getSamplerPadLayout (int instrument) const
{
    const ProjectLock::SharedGuard guard (projectLock);
    // An instrument out of range reports layout 1, and getSamplerBaseNote reports 36, so callers
    // get a usable value without a check of their own.
    if (instrument < 0 || instrument >= (int) project.instruments.size())
        return 1;
    return juce::jlimit (0, 4, project.instruments[(size_t) instrument].samplerPadLayout);
}

int AudioEngine::getSamplerBaseNote (int instrument) const
{
    const ProjectLock::SharedGuard guard (projectLock);
    if (instrument < 0 || instrument >= (int) project.instruments.size())
        return 36;
    return juce::jlimit (0, 120, project.instruments[(size_t) instrument].samplerBaseNote);
}

bool AudioEngine::loadPadSample (int instrument, int pad, const juce::File& file)
{
    if (! validPad (pad) || ! file.existsAsFile())
        return false;
    SampleSlot slot;
    if (! BuiltinSampler::decodeFile (file, slot))
        return false;

    const auto folder = getProjectSampleFolder();
    auto target = file;
    WrittenFiles written;
    if (! (isInside (file, folder) && hasWavExtension (file)))
    {
        target = writeNewWav (slot, folder, file.getFileNameWithoutExtension(), "pad_sample");
        if (target == juce::File())
            return false;
        written.add (target);
    }

    const ProjectLock::ExclusiveGuard guard (projectLock);
    if (! isPadSamplerLocked (instrument))
        return false;

    auto& sampler = instrumentRuntimes[(size_t) instrument]->sampler;
    // A new sample takes over the colour and choke group of the pad it replaces; the other
    // parameters come from the decoded file. A pad without a slot gets its colour from its index,
    // so pad 10 gets colour 2.
    if (const auto* old = sampler.getSlot (pad))
    {
        slot.params.colorIndex = old->params.colorIndex;
        slot.params.chokeGroup = old->params.chokeGroup;
    }
    else
        slot.params.colorIndex = pad % 8;

    const auto frames = slot.buffer.getNumSamples();
    auto& record = findOrAddPad (project.instruments[(size_t) instrument], pad);
    record.name = slot.name;
    record.sampleFilePath = target.getFullPathName();
    record.cleared = false;
    record.loopMode = slot.loopMode;
    record.loopStart = slot.loopStart;
    record.loopEnd = frames;
    record.rootNote = slot.rootNote;
    record.isOneShot = slot.oneShot;
    record.params = slot.params;
    // Layers belonged to the old sample. Without them the new one has to answer to the full
    // velocity range.
    record.layers.clear();
    record.mainVelLo = 1;
    record.mainVelHi = 127;

    // Moves the slot away, so everything the record needs from it has to be copied before this.
    sampler.setSlot (std::move (slot), pad);
    editGeneration.fetch_add (1);
    written.keep();
    return true;
}

// A negative loopMode or oneShot and an empty name mean "leave as it is"; params are always
// replaced as a whole.
bool AudioEngine::updatePadSample (int instrument, int pad, const SampleSlotParams& params, int loopMode, int oneShot,
                                   const juce::String& name)
{
    if (! validPad (pad))
        return false;

    const ProjectLock::ExclusiveGuard guard (projectLock);
    if (! isPadSamplerLocked (instrument))
        return false;

    auto& sampler = instrumentRuntimes[(size_t) instrument]->sampler;
    // Makes room for the pad first, so one that has not been loaded yet can be edited too.
    sampler.ensureSlotCount (pad + 1);
    auto* slot = sampler.getSlotForEdit (pad);
    if (slot == nullptr)
        return false;

    slot->params = params;
    // The slot holds the fine tuning a second time outside params, and the two have to agree.
    slot->fineCents = params.fineCents;
    if (loopMode >= 0)
        slot->loopMode = juce::jlimit (0, 2, loopMode);
    if (oneShot >= 0)
        slot->oneShot = oneShot != 0;
    if (name.isNotEmpty())
        slot->name = name;

    auto& record = project.instruments[(size_t) instrument];
    auto* pr = findPad (record, pad);
    if (pr == nullptr)
    {
        // The new record is filled from the slot after the changes above, so it starts out equal
        // to what the sampler plays.
        pr = &findOrAddPad (record, pad);
        pr->name = slot->name;
        pr->loopMode = slot->loopMode;
        pr->loopStart = slot->loopStart;
        pr->loopEnd = slot->loopEnd;
        pr->rootNote = slot->rootNote;
        pr->isOneShot = slot->oneShot;
    }
    if (name.isNotEmpty())
        pr->name = name;
    else if (pr->name.isEmpty())
        pr->name = slot->name;
    if (loopMode >= 0)
        pr->loopMode = juce::jlimit (0, 2, loopMode);
    if (oneShot >= 0)
        pr->isOneShot = oneShot != 0;
    pr->params = params;
    editGeneration.fetch_add (1);
    return true;
}

bool AudioEngine::clearPad (int instrument, int pad)
{
    if (! validPad (pad))
        return false;

    const ProjectLock::ExclusiveGuard guard (projectLock);
    if (! isPadSamplerLocked (instrument))
        return false;

    // Grown to the pad, as the song's reload will, so the pad is silent now
    // and not only after the song is opened again.
    auto& sampler = instrumentRuntimes[(size_t) instrument]->sampler;
    sampler.ensureSlotCount (pad + 1);
    sampler.clearSlot (pad);

    auto& record = findOrAddPad (project.instruments[(size_t) instrument], pad);
    record.name = {};
    record.sampleFilePath = {};
    // The record stays and is marked instead of being removed. getPadLayers and
    // addSampleLayerToPad treat a marked record as having no layers.
    record.cleared = true;
    record.params = SampleSlotParams {};
    editGeneration.fetch_add (1);
    return true;
}

bool AudioEngine::copyPad (int instrument, int sourcePad, int targetPad)
{
    if (! validPad (sourcePad) || ! validPad (targetPad) || sourcePad == targetPad)
        return false;

    // The slot is copied under a first lock, the file is written with no lock held, and a second
    // lock stores the result. The instrument may have changed in between, hence the second check.
    SampleSlot copy;
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        if (! isPadSamplerLocked (instrument))
            return false;
        const auto* source = instrumentRuntimes[(size_t) instrument]->sampler.getSlot (sourcePad);
        if (source == nullptr || ! BuiltinSampler::hasAudio (source->buffer))
            return false;
        copy = *source;
    }

    // The copy gets a WAV of its own, so the two pads do not share a main sample file. Its layers
    // keep the paths of the source's layers.
    const auto file = writeNewWav (copy, getProjectSampleFolder(), copy.name, "pad_copy");
    if (file == juce::File())
        return false;
    WrittenFiles written;
    written.add (file);

    const ProjectLock::ExclusiveGuard guard (projectLock);
    if (! isPadSamplerLocked (instrument))
        return false;

    auto& record = project.instruments[(size_t) instrument];
    // Copied out before findOrAddPad, which may grow the record list and leave the source pointer
    // dangling.
    std::vector<PadLayer> layers;
    if (const auto* source = findPad (record, sourcePad))
        layers = source->layers;

    auto& target = findOrAddPad (record, targetPad);
    target.name = copy.name;
    target.sampleFilePath = file.getFullPathName();
    target.cleared = false;
    target.loopMode = copy.loopMode;
    target.loopStart = copy.loopStart;
    target.loopEnd = copy.loopEnd;
    target.rootNote = copy.rootNote;
    target.isOneShot = copy.oneShot;
    target.params = copy.params;
    target.layers = std::move (layers);
    target.mainVelLo = copy.mainVelLo;
    target.mainVelHi = copy.mainVelHi;
    target.rrMode = copy.rrMode;

    instrumentRuntimes[(size_t) instrument]->sampler.setSlot (std::move (copy), targetPad);
    editGeneration.fetch_add (1);
    written.keep();
    return true;
}

bool AudioEngine::setPadVelocityZones (int instrument, int pad, const std::vector<PadVelocityZone>& zones, bool interpolate)
{
    if (! validPad (pad))
        return false;

    const ProjectLock::ExclusiveGuard guard (projectLock);
    if (! isPadSamplerLocked (instrument))
        return false;
    auto* slot = instrumentRuntimes[(size_t) instrument]->sampler.getSlotForEdit (pad);
    // A pad without a slot fails here, before the record is touched, so the two cannot drift
    // apart.
    if (slot == nullptr)
        return false;

    slot->velZones = zones;
    slot->velInterp = interpolate;
    auto& record = findOrAddPad (project.instruments[(size_t) instrument], pad);
    record.velZones = zones;
    record.velInterp = interpolate;
    editGeneration.fetch_add (1);
    return true;
}

bool AudioEngine::setPadLayers (int instrument, int pad, const std::vector<PadLayer>& layers, int mainVelLo,
                                int mainVelHi, int rrMode)
{
    if (! validPad (pad))
        return false;

    const auto folder = getProjectSampleFolder();
    WrittenFiles written;
    // Declared ahead of the guard: after the swap it holds the old layers, which are then freed
    // once the lock has been released.
    std::vector<SampleLayer> loaded;
    std::vector<PadLayer> kept;
    for (const auto& wanted : layers)
    {
        // Counts layers that loaded. Files that could not be read are skipped and take up none of
        // the 64 places.
        if (loaded.size() >= 64)
            break;
        SampleLayer layer;
        juce::File path;
        if (! loadLayerFile (juce::File (wanted.sampleFilePath), folder, layer, path, written))
            continue;
        layer.velLo = juce::jlimit (1, 127, wanted.velLo);
        // The upper limit cannot fall below the lower one: a request for 90 to 40 becomes 90 to
        // 90.
        layer.velHi = juce::jlimit (layer.velLo, 127, wanted.velHi);
        layer.gainDb = juce::jlimit (-60.0f, 24.0f, wanted.gainDb);
        layer.tuneSemis = juce::jlimit (-48.0f, 48.0f, wanted.tuneSemis);
        if (wanted.name.isNotEmpty())
            layer.name = wanted.name;

        // Built from the limited values and the final path, so the saved record matches what
        // plays, even where the request was out of range or the file was copied.
        PadLayer record;
        record.name = layer.name;
        record.sampleFilePath = path.getFullPathName();
        record.velLo = layer.velLo;
        record.velHi = layer.velHi;
        record.gainDb = layer.gainDb;
        record.tuneSemis = layer.tuneSemis;
        kept.push_back (record);
        loaded.push_back (std::move (layer));
    }

    const ProjectLock::ExclusiveGuard guard (projectLock);
    if (! isPadSamplerLocked (instrument))
        return false;
    auto& sampler = instrumentRuntimes[(size_t) instrument]->sampler;
    auto* slot = sampler.getSlotForEdit (pad);
    // Layers need a main sample beneath them; a pad without audio is refused.
    if (slot == nullptr || ! BuiltinSampler::hasAudio (slot->buffer))
        return false;

    // Voices are reset before the swap, because the buffers of the old layers are about to go
    // away.
    sampler.resetVoices();
    std::swap (slot->layers, loaded); // the old layers leave with `loaded`
    slot->mainVelLo = juce::jlimit (1, 127, mainVelLo);
    slot->mainVelHi = juce::jlimit (slot->mainVelLo, 127, mainVelHi);
    slot->rrMode = juce::jlimit (0, 1, rrMode);

    auto& record = project.instruments[(size_t) instrument];
    auto* pr = findPad (record, pad);
    if (pr == nullptr)
    {
        pr = &findOrAddPad (record, pad);
        pr->name = slot->name;
    }
    pr->layers = std::move (kept);
    // Taken from the slot, where the values have already been limited.
    pr->mainVelLo = slot->mainVelLo;
    pr->mainVelHi = slot->mainVelHi;
    pr->rrMode = slot->rrMode;
    editGeneration.fetch_add (1);
    written.keep();
    return true;
}

bool AudioEngine::addSampleLayerToPad (int instrument, int pad, const juce::File& file)
{
    if (! validPad (pad))
        return false;

    std::vector<PadLayer> layers;
    int mode = 0;
    readProject ([&] (const Project& p) {
        if (instrument < 0 || instrument >= (int) p.instruments.size())
            return;
        if (const auto* record = findPad (p.instruments[(size_t) instrument], pad); record != nullptr && ! record->cleared)
        {
            // Only an existing record that is not cleared contributes layers; otherwise the new
            // file becomes the first one.
            layers = record->layers;
            mode = record->rrMode;
        }
    });

    // The new file is loaded (and copied into the song) here, so a file that
    // cannot be read fails the add instead of being skipped while the layers
    // already on the pad get their velocities spread anew.
    WrittenFiles written;
    SampleLayer probe;
    juce::File path;
    if (! loadLayerFile (file, getProjectSampleFolder(), probe, path, written))
        return false;

    PadLayer added;
    added.name = file.getFileNameWithoutExtension();
    added.sampleFilePath = path.getFullPathName();
    layers.push_back (added);

    // The range is split into n + 1 bands, the lowest for the main sample. One layer gives main 1
    // to 63 and layer 64 to 127; two give main 1 to 42 and layers 43 to 84 and 85 to 127. Gain,
    // tuning and names of the existing layers are kept.
    const auto n = (int) layers.size();
    const auto f = n + 1;
    for (int j = 0; j < n; ++j)
    {
        auto& layer = layers[(size_t) j];
        layer.velLo = (j + 1) * 127 / f + 1;
        // The last band is set to end at 127, and jmax keeps a band from ending below its start
        // when there are many layers.
        layer.velHi = j == n - 1 ? 127 : juce::jmax ((j + 2) * 127 / f, layer.velLo);
    }
    if (! setPadLayers (instrument, pad, layers, 1, juce::jmax (127 / f, 1), mode))
        return false;
    written.keep();
    return true;
}

// A pad that is invalid, missing or cleared yields no layers, the range 1 to 127 and mode 0. Each
// out pointer may be null; those given are written in every case.
std::vector<PadLayer> AudioEngine::getPadLayers (int instrument, int pad, int* mainVelLo, int* mainVelHi, int* rrMode) const
{
    std::vector<PadLayer> result;
    int lo = 1, hi = 127, mode = 0;
    if (validPad (pad))
    {
        const ProjectLock::SharedGuard guard (projectLock);
        if (instrument >= 0 && instrument < (int) project.instruments.size())
            if (const auto* record = findPad (project.instruments[(size_t) instrument], pad); record != nullptr && ! record->cleared)
            {
                result = record->layers;
                lo = record->mainVelLo;
                hi = record->mainVelHi;
                mode = record->rrMode;
            }
    }
    if (mainVelLo != nullptr)
        *mainVelLo = lo;
    if (mainVelHi != nullptr)
        *mainVelHi = hi;
    if (rrMode != nullptr)
        *rrMode = mode;
    return result;
}

PadStates AudioEngine::getPadStates (int instrument)
{
    PadStates states;
    // The exclusive lock, where the other getters take the shared one, makes levels, positions and
    // peaks belong to the same moment. An instrument that is not a pad sampler gets the default
    // states.
    const ProjectLock::ExclusiveGuard guard (projectLock);
    if (! isPadSamplerLocked (instrument))
        return states;
    const auto& sampler = instrumentRuntimes[(size_t) instrument]->sampler;
    states.levels = sampler.getPadLevels();
    states.positions = sampler.getPadPositions();
    states.voiceCount = sampler.getMeterVoiceCount();
    states.gainReductionDb = sampler.getGainReductionDb();
    states.peakL = sampler.getPeakL();
    states.peakR = sampler.getPeakR();
    return states;
}
} // namespace velmora
