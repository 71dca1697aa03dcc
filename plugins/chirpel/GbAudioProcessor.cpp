#include "plugins/chirpel/GbAudioProcessor.h"
#include "plugins/chirpel/GbAudioProcessorEditor.h"
#include "plugins/common/ProcessorState.h"

#include <cmath>

namespace gameboy
{
juce::AudioProcessorValueTreeState::ParameterLayout GbAudioProcessor::createParameterLayout()
{
    return createGbParameterLayout();
}

GbAudioProcessor::GbAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "ChirpelState", createParameterLayout())
{
    for (int i = 0; i < kNumOwnParameters; ++i)
        rawValues[(size_t) i] = parameters.getRawParameterValue (parameterSpecs()[(size_t) i].id);
    speakerParams.attach (parameters);

    {
        const std::lock_guard<std::mutex> lock (library.mutex);
        library.banks = GbPresetLibrary::createFactoryBanks();
        for (auto& bank : GbPresetLibrary::scanUserBanks())
            library.banks.push_back (std::move (bank));
        library.rebuildPrograms();
    }
    selectPreset (0, 0);

    // Program changes from MIDI are taken up here on the message thread:
    // posting a message from the audio thread could allocate and lock.
    startTimer (20);
}

GbAudioProcessor::~GbAudioProcessor()
{
    stopTimer();
}

juce::AudioProcessorEditor* GbAudioProcessor::createEditor()
{
    return new GbAudioProcessorEditor (*this);
}

bool GbAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.inputBuses.isEmpty() && layouts.outputBuses.size() == 1
           && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

//==============================================================================
void GbAudioProcessor::prepareToPlay (double sampleRate, int blockSize)
{
    chip.prepare (sampleRate);
    speaker.prepare (sampleRate);
    juce::ignoreUnused (blockSize);
}

void GbAudioProcessor::reset()
{
    // Hosts reset around a stop: the next start must sound as a freshly
    // prepared instance would, its filters and resampler empty.
    chip.reset();
    speaker.reset();
}

void GbAudioProcessor::handleMidi (const juce::MidiMessage& message, const GbPatchParams& patch)
{
    if (message.isNoteOn())
        chip.noteOn (message.getNoteNumber(), message.getFloatVelocity(), patch);
    else if (message.isNoteOff())
        chip.noteOff (message.getNoteNumber(), patch);
    else if (message.isPitchWheel())
        chip.setPitchBend ((float) (message.getPitchWheelValue() - 8192) / 8192.0f * 2.0f);
    else if (message.isAllSoundOff())
        chip.allVoicesOff();
    else if (message.isAllNotesOff())
        chip.releaseAllNotes();
    else if (message.isController() && message.getControllerNumber() == 1)
        chip.setModWheel ((float) message.getControllerValue() / 127.0f);
    else if (message.isController() && message.getControllerNumber() == 64)
        chip.setSustainPedal (message.getControllerValue() >= 64);
    else if (message.isProgramChange())
    {
        // Applied on the message thread: setting parameters calls back into the host.
        pendingProgram.store (message.getProgramChangeNumber());
    }
}

void GbAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    buffer.clear();
    const int total = buffer.getNumSamples();
    if (total <= 0 || buffer.getNumChannels() <= 0)
        return;

    const auto patch = captureCurrentPatch();
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;
    int position = 0;
    auto renderTo = [&] (int end)
    {
        chip.render (left + position, right != nullptr ? right + position : nullptr, end - position, patch);
        position = std::max (position, end);
    };
    for (const auto metadata : midi)
    {
        renderTo (juce::jlimit (0, total, metadata.samplePosition));
        handleMidi (metadata.getMessage(), patch);
    }
    renderTo (total);

    if (speakerStageEnabled)
        speaker.process (left, right != nullptr ? right : left, total, speakerParams.read());

    // With everything turned up the chip and the speaker's drive, level and
    // room together go well past full scale; the output stops there, as the
    // other instruments' outputs do.
    juce::FloatVectorOperations::clip (left, left, -1.0f, 1.0f, total);
    if (right != nullptr)
        juce::FloatVectorOperations::clip (right, right, -1.0f, 1.0f, total);
}

void GbAudioProcessor::timerCallback()
{
    const int program = pendingProgram.exchange (-1);
    if (program >= 0)
        setCurrentProgram (program);
}

//==============================================================================
void GbAudioProcessor::setParameter (const juce::String& id, float value)
{
    if (auto* parameter = parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void GbAudioProcessor::applyPatchToParameters (const GbPatchParams& values)
{
    for (int i = 0; i < kNumOwnParameters; ++i)
        setParameter (parameterSpecs()[(size_t) i].id, getPatchValue (values, i));
}

GbPatchParams GbAudioProcessor::captureCurrentPatch() const
{
    GbPatchParams patch;
    for (int i = 0; i < kNumOwnParameters; ++i)
        setPatchValue (patch, i, rawValues[(size_t) i]->load (std::memory_order_relaxed));
    return patch;
}

// All twelve fields: a patch's speaker part is its whole sound, model included.
void GbAudioProcessor::applySpeakerToParameters (const GbSpeakerSettings& s)
{
    setParameter ("spkModel", (float) s.model);
    setParameter ("spkMix", s.mix);
    setParameter ("spkDrive", s.drive);
    setParameter ("spkTone", s.tone);
    setParameter ("spkLevel", s.levelDb);
    setParameter ("spkHum", s.hum);
    setParameter ("spkHumFreq", s.hum60 ? 1.0f : 0.0f);
    setParameter ("spkHiss", s.hiss);
    setParameter ("spkCable", s.cable);
    setParameter ("spkWow", s.wow);
    setParameter ("spkRoom", s.room);
    setParameter ("spkPower", s.power ? 1.0f : 0.0f);
}

GbSpeakerSettings GbAudioProcessor::captureCurrentSpeaker() const
{
    const auto p = speakerParams.read();
    return { juce::jlimit (0, retrospeaker::numSpeakerModels - 1, (int) p.model),
             p.mix, p.drive, p.tone, p.levelDb, p.hum, p.hum60, p.hiss, p.cable, p.wow, p.room, p.enabled };
}

int GbAudioProcessor::getNumPrograms()
{
    return library.numPrograms();
}

const juce::String GbAudioProcessor::getProgramName (int index)
{
    return library.programName (index, [] (const std::vector<GbBank>&) { return juce::String ("Init [DMG Classics]"); });
}

void GbAudioProcessor::changeProgramName (int index, const juce::String& newName)
{
    library.renameProgram (index, newName);
}

void GbAudioProcessor::setCurrentProgram (int index)
{
    if (const auto entry = library.programAt (index))
        selectPreset (entry->bank, entry->preset);
}

void GbAudioProcessor::stepProgram (int delta)
{
    setCurrentProgram (plugincommon::steppedProgram (currentProgram.load(), delta, getNumPrograms()));
}

void GbAudioProcessor::selectPreset (int bank, int preset)
{
    GbPreset chosen;
    const bool found = library.choosePreset (bank, preset,
                                             [&] (int b, int p, const GbPreset& chosenPreset)
                                             {
                                                 currentBank = b;
                                                 currentPreset = p;
                                                 customPresetName.clear();
                                                 chosen = chosenPreset;
                                                 currentProgram = library.programOf (b, p, 0);
                                             });
    if (! found)
        return;
    applyPatchToParameters (chosen.params);
    if (chosen.hasSpeaker)
        applySpeakerToParameters (chosen.speaker);
    ++presetChangeCounter;
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

//==============================================================================
juce::String GbAudioProcessor::getBankName (int index)
{
    return library.bankName (index, "Bank");
}

juce::String GbAudioProcessor::getCurrentBankName()
{
    return getBankName (currentBank.load());
}

int GbAudioProcessor::getNumBanks()
{
    return library.numBanks();
}

juce::StringArray GbAudioProcessor::getPresetNames (int bank)
{
    return library.presetNames (bank);
}

juce::String GbAudioProcessor::getCurrentPresetName()
{
    const std::lock_guard<std::mutex> lock (library.mutex);
    if (customPresetName.isNotEmpty())
        return customPresetName;
    const auto& banks = library.banks;
    const int b = currentBank.load(), p = currentPreset.load();
    if (juce::isPositiveAndBelow (b, (int) banks.size()) && juce::isPositiveAndBelow (p, (int) banks[(size_t) b].presets.size()))
        return banks[(size_t) b].presets[(size_t) p].name;
    // The first factory preset, which always exists.
    return "Init";
}

std::vector<GbBank> GbAudioProcessor::copyBanks()
{
    return library.copyBanks();
}

// A legal name in the user bank folder that no file and no bank holds yet.
juce::File GbAudioProcessor::newBankFile (const juce::String& bankName) const
{
    return library.newBankFile (GbPresetLibrary::getUserBankFolder(), bankName, "User DMG Bank", ".gbbank");
}

bool GbAudioProcessor::storePatchToUserBank (const juce::String& bankName, const juce::String& patchName,
                                             juce::String* error)
{
    auto bankText = bankName.trim();
    auto patchText = patchName.trim();
    if (bankText.isEmpty())
        bankText = "User DMG Bank";
    if (patchText.isEmpty())
        patchText = "My DMG Patch";
    const GbPreset preset { patchText, "User", captureCurrentPatch(), true, captureCurrentSpeaker() };
    const auto stored = library.storePreset (bankText, preset,
                                             [this] (const juce::String& name) { return newBankFile (name); },
                                             &GbPresetLibrary::writeBankFile, error);
    if (! stored)
        return false;
    selectPreset (stored->first, stored->second);
    return true;
}

bool GbAudioProcessor::importBankFile (const juce::File& file, juce::String* error)
{
    GbBank bank;
    if (! GbPresetLibrary::readBankFile (file, bank, error))
        return false;
    // Always a bank of its own in a file of its own, even beside a bank of the same name.
    const auto bankIndex = library.importBank (std::move (bank), false,
                                               [this] (const juce::String& name) { return newBankFile (name); },
                                               &GbPresetLibrary::writeBankFile, error);
    if (! bankIndex)
        return false;
    selectPreset (*bankIndex, 0);
    return true;
}

bool GbAudioProcessor::exportBankFile (const juce::File& file, juce::String* error)
{
    auto copy = library.bankToExport (currentBank.load(), file, error);
    if (! copy)
        return false;
    return GbPresetLibrary::writeBankFile (*copy, file, error);
}

bool GbAudioProcessor::loadPatchFile (const juce::File& file, juce::String* error)
{
    GbPreset preset;
    if (! GbPresetLibrary::readPatchFile (file, preset, error))
        return false;
    {
        const std::lock_guard<std::mutex> lock (library.mutex);
        customPresetName = preset.name;
    }
    applyPatchToParameters (preset.params);
    if (preset.hasSpeaker)
        applySpeakerToParameters (preset.speaker);
    ++presetChangeCounter;
    return true;
}

bool GbAudioProcessor::savePatchFile (const juce::File& file, const juce::String& patchName, juce::String* error)
{
    auto name = patchName.trim();
    if (name.isEmpty())
        name = getCurrentPresetName();
    return GbPresetLibrary::writePatchFile ({ name, "User", captureCurrentPatch(), true, captureCurrentSpeaker() }, file, error);
}

//==============================================================================
void GbAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    plugincommon::StoredProgram program { currentBank.load(), currentPreset.load(), {} };
    {
        const std::lock_guard<std::mutex> lock (library.mutex);
        program.customPresetName = customPresetName;
    }
    plugincommon::writeProcessorState (parameters, program, destData);
}

void GbAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto stored = plugincommon::readProcessorState (parameters, data, sizeInBytes);
    if (! stored)
        return;

    {
        const std::lock_guard<std::mutex> lock (library.mutex);
        const int b = juce::jlimit (0, std::max ((int) library.banks.size() - 1, 0), stored->bankIndex);
        currentBank = b;
        if (b < (int) library.banks.size() && ! library.banks[(size_t) b].presets.empty())
            currentPreset = juce::jlimit (0, (int) library.banks[(size_t) b].presets.size() - 1, stored->presetIndex);
        customPresetName = stored->customPresetName;
        // The restored preset is what the host shows as the program, without applying it again.
        currentProgram = library.programOf (currentBank.load(), currentPreset.load(), 0);
    }
    ++presetChangeCounter;
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}
} // namespace gameboy
