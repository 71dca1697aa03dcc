/*
 * Turns a drum kit file into a pad sampler, either in place of an existing pad sampler's kit or as
 * a new instrument. The kit description is parsed first, then its samples are decoded into a
 * private sampler while matching pad records are collected for the song. The sampler and the
 * records go into the engine together under the exclusive project lock. The target or the free
 * place in the pool is checked early to save needless decoding and again under that lock, since
 * things may have changed in between.
 */
#include "engine/AudioEngine.h"
#include "engine/SamplerFiles.h"
#include "import/DrumKitBuilder.h"

namespace velmora
{
using namespace samplerfiles;

namespace
{
    // A sample file decoded for the kit, with the path the song keeps for it.
    bool loadKitFile (const juce::File& file, const juce::File& folder, const juce::String& fallback, SampleSlot& slot,
                      juce::File& path, WrittenFiles& written, SampleDecodeBudget& budget)
    {
        if (! file.existsAsFile() || ! budget.decode (file, slot))
            return false;
        path = file;
        // A WAV already in the song's sample folder is used where it lies. Other formats and files
        // from elsewhere are written there as a new WAV, and just those new files are noted in the
        // written set.
        if (! (isInside (file, folder) && hasWavExtension (file)))
        {
            path = writeNewWav (slot, folder, file.getFileNameWithoutExtension(), fallback);
            if (path == juce::File())
                return false;
            written.add (path);
        }
        return true;
    }
} // namespace

KitImportResult AudioEngine::importKitIntoPadSampler (const juce::File& source, int targetInstrument)
{
    KitImportResult result;
    DrumKitBuild kit;
    const auto built = buildDrumKit (source, kit);
    result.messages = kit.messages;
    // A failed parse and a kit without pads end alike, with the builder's first message as the
    // error if it left one.
    if (! built || kit.pads.empty())
    {
        result.error = kit.messages.isEmpty() ? "Nothing to import from " + source.getFileName() : kit.messages[0];
        return result;
    }

    // Reads the project directly, so the caller must hold the project lock, shared or exclusive.
    const auto targetIsPadSampler = [this] (int index) {
        return isPadSamplerLocked (index) && project.instruments[(size_t) index].sampleSlot < 0;
    };

    if (targetInstrument >= 0)
    {
        bool ok = false;
        {
            const ProjectLock::SharedGuard guard (projectLock);
            ok = targetIsPadSampler (targetInstrument);
        }
        if (! ok)
        {
            result.error = "The target instrument is not a pad sampler.";
            return result;
        }
    }
    else
    {
        bool full = false;
        readProject ([&] (const Project& p) { full = (int) p.instruments.size() >= kMaxInstruments; });
        if (full)
        {
            result.error = "The instrument pool is full.";
            return result;
        }
    }

    // Every pad is decoded, copied into the song and laid out in a sampler of
    // its own first; the finished kit replaces the target's in one exclusive
    // section, so no note ever plays a half-loaded kit.
    const auto folder = getProjectSampleFolder();
    WrittenFiles written;
    auto sampler = std::make_unique<BuiltinSampler>();
    // Starts from empty slots, so pads the kit does not fill stay silent.
    for (int pad = 0; pad < sampler->getNumSlots(); ++pad)
        sampler->clearSlot (pad);
    sampler->padLayout = juce::jlimit (0, 4, kit.samplerPadLayout);
    sampler->baseNote = juce::jlimit (0, 120, kit.samplerBaseNote);

    std::vector<SamplerPad> pads;
    SampleDecodeBudget budget;
    int unreadable = 0;
    // Entry i of the pad list belongs to entry i of the slot list, so the loop stops at the
    // shorter of the two.
    for (size_t i = 0; i < kit.pads.size() && i < kit.padSlots.size(); ++i)
    {
        const auto padIndex = kit.padSlots[i];
        const auto& planned = kit.pads[i];
        if (padIndex < 0 || padIndex >= BuiltinSampler::kMaxSlots || planned.layers.empty())
            continue;

        SampleSlot slot;
        juce::File mainPath;
        size_t mainIndex = 0;
        // The first layer that loads becomes the pad's main sample. If layer 0 fails and layer 1
        // loads, the main index is 1, one failure is counted and the extra layers start at 2. If
        // none loads, the pad is skipped.
        for (; mainIndex < planned.layers.size(); ++mainIndex)
        {
            if (loadKitFile (juce::File (planned.layers[mainIndex].filePath), folder, "pad_sample", slot, mainPath, written,
                             budget))
                break;
            ++unreadable;
        }
        if (mainIndex >= planned.layers.size())
            continue;

        const auto& main = planned.layers[mainIndex];
        auto params = planned.params;
        params.colorIndex = (int) guessDrumCategory (planned.name) % 8;
        slot.params = params;
        slot.fineCents = params.fineCents;
        slot.loopMode = planned.isOneShot ? 0 : 1;
        slot.oneShot = planned.isOneShot;
        if (planned.name.isNotEmpty())
            slot.name = planned.name;
        ++result.padsLoaded;
        ++result.samplesLoaded;

        SamplerPad record;
        record.padIndex = padIndex;
        record.name = slot.name;
        record.sampleFilePath = mainPath.getFullPathName();
        record.loopMode = slot.loopMode;
        record.loopStart = slot.loopStart;
        record.loopEnd = slot.buffer.getNumSamples();
        record.rootNote = slot.rootNote;
        record.isOneShot = slot.oneShot;
        record.params = params;

        for (auto k = mainIndex + 1; k < planned.layers.size(); ++k)
        {
            const auto& wanted = planned.layers[k];
            SampleSlot decoded;
            juce::File path;
            // A pad takes at most 64 extra layers. The size is tested first, so once that is
            // reached no further file is decoded.
            if (slot.layers.size() >= 64 || ! loadKitFile (juce::File (wanted.filePath), folder, "layer", decoded, path, written, budget))
            {
                ++unreadable;
                continue;
            }
            SampleLayer layer;
            layer.name = juce::File (wanted.filePath).getFileNameWithoutExtension();
            layer.filePath = path.getFullPathName();
            layer.audio = std::move (decoded.buffer);
            layer.sampleRate = decoded.sampleRate;
            // The low bound is settled first and then limits the high one: a range of 100 to 80
            // becomes 100 to 100, and a low bound of 0 becomes 1.
            layer.velLo = juce::jlimit (1, 127, wanted.velLo);
            layer.velHi = juce::jlimit (layer.velLo, 127, wanted.velHi);
            // Gain and tuning are stored relative to the main layer: a layer at -3 dB beside a
            // main layer at -6 dB gets +3 dB.
            layer.gainDb = juce::jlimit (-60.0f, 24.0f, wanted.gainDb - main.gainDb);
            layer.tuneSemis = juce::jlimit (-48.0f, 48.0f, wanted.tuneSemis - main.tuneSemis);

            // The song's record of the layer repeats the live layer's values after clamping, so a
            // reload starts from the same numbers. It is filled before the live layer is moved
            // away below.
            PadLayer padLayer;
            padLayer.name = layer.name;
            padLayer.sampleFilePath = layer.filePath;
            padLayer.velLo = layer.velLo;
            padLayer.velHi = layer.velHi;
            padLayer.gainDb = layer.gainDb;
            padLayer.tuneSemis = layer.tuneSemis;
            record.layers.push_back (padLayer);
            slot.layers.push_back (std::move (layer));
        }
        slot.mainVelLo = juce::jlimit (1, 127, main.velLo);
        slot.mainVelHi = juce::jlimit (slot.mainVelLo, 127, main.velHi);
        slot.rrMode = juce::jlimit (0, 1, planned.rrMode);
        record.mainVelLo = slot.mainVelLo;
        record.mainVelHi = slot.mainVelHi;
        record.rrMode = slot.rrMode;
        // The main sample was counted above, so a pad with three extra layers adds four in total.
        result.samplesLoaded += (int) record.layers.size();

        // The slot is moved last, because the record above still reads its values.
        sampler->setSlot (std::move (slot), padIndex);
        pads.push_back (std::move (record));
    }

    // Files refused by the budget also failed to load and were counted as unreadable, so they are
    // taken out here: 5 failures with 2 left out are reported as 3 and 2.
    unreadable -= budget.leftOut;
    if (unreadable > 0)
        result.messages.add (juce::String (unreadable) + " sample file(s) could not be read and were left out");
    if (budget.leftOut > 0)
        result.messages.add (juce::String (budget.leftOut)
                             + " sample layer(s) were left out: the kit names its files more often than memory allows");

    // Every pad the kit does not fill ends up cleared, so no earlier sound survives.
    const auto applyPads = [&] (Instrument& record) {
        for (int pad = 0; pad < BuiltinSampler::kMaxSlots; ++pad)
        {
            // Looks the pad up by its number, since the record's list need not be in pad order or
            // complete. A kit pad replaces or extends the list; a pad the kit lacks is marked as
            // cleared, with an entry added if there was none.
            auto it = std::find_if (record.samplerPads.begin(), record.samplerPads.end(),
                                    [pad] (const SamplerPad& p) { return p.padIndex == pad; });
            auto filled = std::find_if (pads.begin(), pads.end(), [pad] (const SamplerPad& p) { return p.padIndex == pad; });
            if (filled != pads.end())
            {
                if (it != record.samplerPads.end())
                    *it = *filled;
                else
                    record.samplerPads.push_back (*filled);
                continue;
            }
            if (it == record.samplerPads.end())
            {
                record.samplerPads.emplace_back();
                // Adding an entry may move the list's storage, so the iterator is taken afresh.
                it = record.samplerPads.end() - 1;
                it->padIndex = pad;
            }
            it->name = {};
            it->sampleFilePath = {};
            it->cleared = true;
            it->params = SampleSlotParams {};
        }
        record.samplerPadLayout = juce::jlimit (0, 4, kit.samplerPadLayout);
        record.samplerBaseNote = juce::jlimit (0, 120, kit.samplerBaseNote);
        // A kit without a name leaves the target's name, or the default one of a new instrument.
        if (kit.name.isNotEmpty())
            record.name = kit.name;
    };

    int index = -1;
    std::unique_ptr<InstrumentRuntime> runtime;
    if (targetInstrument < 0)
    {
        // The new runtime is made and given the finished sampler before the lock is taken, so the
        // locked section has little to do.
        runtime = makeSamplerRuntime();
        std::swap (runtime->sampler, *sampler);
    }
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        if (targetInstrument >= 0)
        {
            // Repeated because the instrument may have been removed or changed while the samples
            // were decoded.
            if (targetIsPadSampler (targetInstrument))
            {
                applyPads (project.instruments[(size_t) targetInstrument]);
                sampler->setSampleRate (sampleRate.load());
                // Swapping leaves the old sampler in the local pointer, which frees it after the
                // guard has gone.
                std::swap (instrumentRuntimes[(size_t) targetInstrument]->sampler, *sampler);
                index = targetInstrument;
            }
            else
                result.error = "The target instrument is not a pad sampler.";
        }
        else if ((int) project.instruments.size() < kMaxInstruments)
        {
            Instrument record;
            record.kind = InstrumentKind::Sampler;
            record.sampleSlot = -1;
            record.name = "Imported Kit";
            applyPads (record);
            runtime->sampler.setSampleRate (sampleRate.load());
            index = appendInstrumentLocked (std::move (record), std::move (runtime));
        }
        else
            result.error = "The instrument pool is full.";

        if (index >= 0)
            editGeneration.fetch_add (1);
    }
    // The replaced sampler (or a refused runtime) is freed here, outside the lock.
    if (index < 0)
        return result;

    // Reached just when the song now refers to the written files; the earlier returns leave them
    // unkept.
    written.keep();
    result.instrumentIndex = index;
    // The index alone does not mean success: a kit of which no pad could be loaded still has an
    // index here, but ok is false and the error is set.
    result.ok = result.padsLoaded > 0;
    if (! result.ok)
        result.error = "None of the kit's samples could be read.";
    return result;
}
} // namespace velmora
