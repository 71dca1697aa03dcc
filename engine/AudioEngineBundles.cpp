#include "engine/AudioEngine.h"

#include "document/PatternBundleAssembly.h"

namespace velmora
{
AudioEngine::PatternImportResult AudioEngine::importPatternBundle (const PatternBundle& bundle)
{
    PatternImportResult result;

    // Hashing every sample file takes a while, so it runs on a copy with no lock held.
    const auto before = copyProject();
    const auto projectTexts = instrumentsToJsonTexts (before.instruments);
    const auto bundleTexts = instrumentsToJsonTexts (bundle.instruments);

    // Added whole or not at all, and only when the song can still be saved.
    BundleImportResult imported;
    try
    {
        mutateProjectChecked ([&] (Project& live) {
            imported = importPatternBundleIntoProject (bundle, live, projectTexts, bundleTexts);
            if (! imported.ok)
                throw EditRefused (imported.error.toStdString());
        });
    }
    catch (const EditRefused& e)
    {
        result.error = juce::String::fromUTF8 (e.what());
        return result;
    }

    const auto after = copyProject();
    for (const auto index : imported.addedInstrumentIndices)
        if (index >= 0 && index < (int) after.instruments.size())
            restoreImportedInstrumentRuntime (index, after.instruments[(size_t) index]);

    result.ok = true;
    result.patternIds = imported.patternIds;
    result.instrumentsAdded = (int32_t) imported.addedInstrumentIndices.size();
    return result;
}

void AudioEngine::restoreImportedInstrumentRuntime (int index, const Instrument& instrument)
{
    // The runtime of a new pool entry starts the way a loaded song's does.
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        if (index < 0 || index >= (int) instrumentRuntimes.size())
            return;

        auto& runtime = *instrumentRuntimes[(size_t) index];
        runtime.synth.setPreset (BuiltinSynth::clampPreset (instrument.synthPreset));
        runtime.assignedTrack = juce::jmin (index, juce::jmax ((int) project.tracks.size() - 1, 0));
    }
    // Plug-ins, samples and SoundFonts load the way a song load restores them.
    importPatternBundleInstruments (index, instrument);
}
} // namespace velmora
