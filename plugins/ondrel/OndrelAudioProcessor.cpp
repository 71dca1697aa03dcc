/*
 * Renders a polyphonic synthesiser plug-in and looks after its parameters, preset banks and saved
 * state. Each block reads the parameters into one patch struct, is split into pieces that fit the
 * work buffer, and each piece is cut into stretches that pass through the arpeggiator, voices, DC
 * blocker, gate and effects in place. A finished piece is scaled, clipped, metered and copied to
 * the host's buffer. Presets reach the sound only through the host parameters, so a newly chosen
 * one is heard when the next block captures them. The bank list is guarded by the library's mutex,
 * while meters, scope points and current indexes are atomics.
 */
#include "plugins/ondrel/OndrelAudioProcessor.h"

#include "plugins/common/ProcessorState.h"
#include "plugins/ondrel/OndrelAudioProcessorEditor.h"

#include <cmath>

namespace ondrel
{
namespace
{
// Blocks longer than this render in pieces, so the audio thread never resizes.
constexpr int kMinWorkSamples = 2048;
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout OndrelAudioProcessor::createParameterLayout()
{
    return createOndrelParameterLayout();
}

// The last step selects the first preset, which needs the parameters, the voices and the banks to
// be in place already.
OndrelAudioProcessor::OndrelAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "ONDREL_PARAMS", createParameterLayout())
{
    // Looking the values up by ID once lets captureCurrentPatch run on the audio thread without
    // string searches. An unknown ID gives null, which the capture checks for.
    for (int i = 0; i < kNumParameters; ++i)
        rawParams[(size_t) i] = parameters.getRawParameterValue (parameterSpecs()[(size_t) i].id);

    synth.addSound (new OndrelSynthSound());
    for (int i = 0; i < numVoices; ++i)
    {
        // Each voice gets the address of voiceParams, the struct that processBlock refills, so
        // that member must outlive the voices.
        auto* voice = new OndrelSynthVoice (&voiceParams, i);
        // The synthesiser owns the voice from here on; the voices array keeps a plain pointer to
        // the same object and must not delete it.
        synth.addVoice (voice);
        voices[(size_t) i] = voice;
    }
    synth.setNoteStealingEnabled (true);
    // The buffer needs a size even before prepareToPlay: with a capacity of 0 the loop in
    // processBlock would never advance.
    work.setSize (2, kMinWorkSamples);
    // MIDI storage is reserved up front, so adding events while rendering doesn't allocate as long
    // as they fit.
    pieceMidi.ensureSize (32768);
    stretchMidi.ensureSize (32768);
    effects.prepare (sampleRate);
    arpeggiator.prepare (sampleRate);
    gate.prepare (sampleRate);

    {
        const std::lock_guard<std::mutex> lock (library.mutex);
        // Factory banks go in before the user's, so their indexes don't depend on which user files
        // are found. The program list is rebuilt once all banks are in.
        library.banks = OndrelPresetLibrary::createFactoryBanks();
        for (auto& bank : OndrelPresetLibrary::scanUserBanks())
            library.banks.push_back (std::move (bank));
        library.rebuildPrograms();
    }
    selectPreset (0, 0);
}

OndrelAudioProcessor::~OndrelAudioProcessor() = default;

juce::AudioProcessorEditor* OndrelAudioProcessor::createEditor()
{
    return new OndrelAudioProcessorEditor (*this);
}

bool OndrelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto main = layouts.getMainOutputChannelSet();
    return layouts.inputBuses.isEmpty() && layouts.outputBuses.size() == 1
           && (main == juce::AudioChannelSet::stereo() || main == juce::AudioChannelSet::mono());
}

//==============================================================================
void OndrelAudioProcessor::prepareToPlay (double newSampleRate, int blockSize)
{
    // A rate of 1000 or less, such as 0, becomes 44100, which keeps the LFO's division by the rate
    // finite.
    sampleRate = newSampleRate > 1000.0 ? newSampleRate : 44100.0;
    synth.setCurrentPlaybackSampleRate (sampleRate);
    for (auto* voice : voices)
        voice->prepare (sampleRate);
    arpeggiator.prepare (sampleRate);
    dcBlocker.prepare (sampleRate);
    gate.prepare (sampleRate);
    effects.prepare (sampleRate);
    // A block size of 512 still gives 2048 samples, and 4096 gives 4096, so blocks up to the
    // announced size render in one piece.
    work.setSize (2, std::max (kMinWorkSamples, blockSize));
    work.clear();
    lfoPhase = 0.0;
    stretches.reset();
}

void OndrelAudioProcessor::reset()
{
    for (auto* voice : voices)
        voice->resetVoice();
    arpeggiator.reset();
    dcBlocker.reset();
    gate.reset();
    effects.reset();
    // Hosts reset around a stop: the next start must sound as a freshly
    // prepared instance would, its LFO from the start of its cycle.
    lfoPhase = 0.0;
    stretches.reset();
    // The meters only fade while blocks are rendered, so without this they would hold their last
    // reading after a stop.
    leftPeak = 0.0f;
    rightPeak = 0.0f;
    widthMeter = 0.0f;
}

// A host tempo outside 40 to 240 is ignored, not clamped: at 250 the internal tempo is used
// instead, itself limited to 60 to 180.
double OndrelAudioProcessor::currentTempo() const
{
    if (auto* playHead = getPlayHead())
        if (const auto position = playHead->getPosition())
            if (const auto bpm = position->getBpm())
                if (*bpm >= 40.0 && *bpm <= 240.0)
                    return *bpm;
    return juce::jlimit (60.0, 180.0, (double) voiceParams.internalBpm);
}

void OndrelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const int total = buffer.getNumSamples();
    // Voices add to the work buffer, not to this one, so clearing here leaves silence on channels
    // beyond the first two.
    buffer.clear();
    if (total == 0 || buffer.getNumChannels() == 0)
        return;
    // One capture serves the whole block, so all its pieces and stretches use the same values and
    // a parameter change waits for the next block.
    voiceParams = captureCurrentPatch();

    const int capacity = work.getNumSamples();
    if (total <= capacity)
    {
        renderPiece (buffer, 0, total, midi);
        return;
    }
    // With a capacity of 2048, a block of 5000 samples becomes pieces of 2048, 2048 and 904.
    for (int start = 0; start < total; start += capacity)
    {
        const int length = std::min (capacity, total - start);
        pieceMidi.clear();
        // Event times are shifted to count from the start of the piece: an event at 2100 in the
        // piece starting at 2048 lands at 52.
        pieceMidi.addEvents (midi, start, length, -start);
        renderPiece (buffer, start, length, pieceMidi);
    }
}

// Renders numSamples samples in place at offset `at` of the work buffer. Event times count from
// the start of this stretch, not of the piece.
void OndrelAudioProcessor::renderStretch (int at, int numSamples, const juce::MidiBuffer& midi, bool opensStretch,
                                          double tempo)
{
    // The synthesiser gets only what the arpeggiator returns, never the incoming events directly.
    const auto& events = arpeggiator.process (midi, numSamples, voiceParams, tempo);

    if (voiceParams.polyMode == 1)
    {
        // Just a note-on releases the other voices, so switching modes alone doesn't cut a held
        // chord.
        bool noteOn = false;
        for (const auto metadata : events)
            noteOn = noteOn || metadata.getMessage().isNoteOn();
        // Voice 0 plays the line; chords left from playing polyphonically fade out.
        if (noteOn)
            for (int i = 1; i < numVoices; ++i)
                if (voices[(size_t) i]->isVoiceActive())
                    voices[(size_t) i]->stopNote (0.0f, true);
    }

    if (opensStretch)
    {
        // The phase counts cycles and moves by a fixed kStretchSamples, not by numSamples. Only a
        // call that opens a stretch moves it, so a stretch rendered in several parts isn't counted
        // twice and the LFO speed doesn't depend on the host's block size.
        lfoPhase += juce::jlimit (0.05, 12.0, (double) voiceParams.lfoRate) / sampleRate * plugincommon::kStretchSamples;
        // Keeps the phase in 0 to 1, so 1.02 becomes 0.02 and precision doesn't fade over a long
        // run.
        lfoPhase -= std::floor (lfoPhase);
    }
    const float lfoValue = (float) std::sin (juce::MathConstants<double>::twoPi * lfoPhase);
    for (auto* voice : voices)
        voice->setLfoValue (lfoValue);

    // This buffer refers to the work buffer's memory and copies nothing, so what the voices and
    // effects write lands directly in the piece.
    juce::AudioBuffer<float> stretch (work.getArrayOfWritePointers(), 2, at, numSamples);
    synth.renderNextBlock (stretch, events, 0, numSamples);
    int active = 0;
    for (auto* voice : voices)
        active += voice->isVoiceActive() ? 1 : 0;
    activeVoices.store (active, std::memory_order_relaxed);

    float* left = stretch.getWritePointer (0);
    float* right = stretch.getWritePointer (1);
    // The gate comes before the effects, so they are fed the gated signal and their own output
    // isn't gated.
    dcBlocker.process (left, right, numSamples);
    gate.process (left, right, numSamples, voiceParams, tempo);
    effects.process (left, right, numSamples, voiceParams, tempo);
}

void OndrelAudioProcessor::renderPiece (juce::AudioBuffer<float>& output, int start, int numSamples,
                                        const juce::MidiBuffer& midi)
{
    const double tempo = currentTempo();
    // The synthesiser adds its voices to what is there, so the last piece's samples must be
    // cleared first.
    work.clear (0, numSamples);
    float* left = work.getWritePointer (0);
    float* right = work.getWritePointer (1);
    stretches.forEach (numSamples, midi, stretchMidi,
                       [&] (int at, int length, const juce::MidiBuffer& events, bool opensStretch)
                       { renderStretch (at, length, events, opensStretch, tempo); });
    gateStep.store (gate.getStep(), std::memory_order_relaxed);

    const float gain = juce::jlimit (0.0f, 1.5f, voiceParams.outputGain);
    // Takes about 32 scope points per piece: 512 samples give every 16th. The minimum of 1 avoids
    // a modulo by zero for pieces shorter than 32 samples.
    const int scopeEvery = std::max (1, numSamples / 32);
    float peakL = 0.0f, peakR = 0.0f;
    double side = 0.0, mid = 0.0;
    int write = scopeWrite.load (std::memory_order_relaxed);
    for (int s = 0; s < numSamples; ++s)
    {
        const float l = juce::jlimit (-1.0f, 1.0f, left[s] * gain);
        const float r = juce::jlimit (-1.0f, 1.0f, right[s] * gain);
        left[s] = l;
        right[s] = r;
        if (s % scopeEvery == 0)
        {
            scopeLeft[(size_t) write].store (l, std::memory_order_relaxed);
            scopeRight[(size_t) write].store (r, std::memory_order_relaxed);
            write = (write + 1) % scopeSize;
        }
        peakL = std::max (peakL, std::abs (l));
        peakR = std::max (peakR, std::abs (r));
        side += std::abs (l - r) * 0.5;
        mid += std::abs (l + r) * 0.5;
    }
    scopeWrite.store (write, std::memory_order_relaxed);
    // A new peak shows at once, while an old one falls by 14% per piece: 0.5 drops to 0.43 unless
    // something louder came.
    leftPeak.store (std::max (leftPeak.load (std::memory_order_relaxed) * 0.86f, peakL), std::memory_order_relaxed);
    rightPeak.store (std::max (rightPeak.load (std::memory_order_relaxed) * 0.86f, peakR), std::memory_order_relaxed);
    // Identical channels give 0, a signal on one side only gives about 0.925, and opposite
    // channels reach 1.85 and are limited to 1. Near silence counts as 0.
    const double w = side + mid > 0.00001 ? juce::jlimit (0.0, 1.0, 1.85 * side / (side + mid + 0.00001)) : 0.0;
    // Smooths the reading over pieces: a jump from 0 to 1 shows 0.18, then about 0.33.
    widthMeter.store (widthMeter.load (std::memory_order_relaxed) * 0.82f + (float) w * 0.18f, std::memory_order_relaxed);

    if (output.getNumChannels() == 1)
    {
        // Averaging keeps the mono sum within -1 to 1, as both sides are already clipped.
        float* out = output.getWritePointer (0, start);
        for (int s = 0; s < numSamples; ++s)
            out[s] = (left[s] + right[s]) * 0.5f;
        return;
    }
    output.copyFrom (0, start, work, 0, 0, numSamples);
    output.copyFrom (1, start, work, 1, 0, numSamples);
}

// Both arrays must hold scopeSize values. The write index points at the oldest point, so starting
// there gives them in time order.
void OndrelAudioProcessor::getScopeSnapshot (float* left256, float* right256) const
{
    const int start = scopeWrite.load (std::memory_order_relaxed);
    for (int i = 0; i < scopeSize; ++i)
    {
        left256[i] = scopeLeft[(size_t) ((start + i) % scopeSize)].load (std::memory_order_relaxed);
        right256[i] = scopeRight[(size_t) ((start + i) % scopeSize)].load (std::memory_order_relaxed);
    }
}

//==============================================================================
void OndrelAudioProcessor::applyPatchToParameters (const OndrelPatchParams& values)
{
    // The host takes normalised values, so each plain patch value is converted through its
    // parameter's own range.
    for (int i = 0; i < kNumParameters; ++i)
        if (auto* parameter = parameters.getParameter (parameterSpecs()[(size_t) i].id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (getPatchValue (values, i)));
}

OndrelPatchParams OndrelAudioProcessor::captureCurrentPatch() const
{
    // A parameter without a cached pointer keeps the struct's default.
    OndrelPatchParams patch;
    for (int i = 0; i < kNumParameters; ++i)
        if (rawParams[(size_t) i] != nullptr)
            setPatchValue (patch, i, rawParams[(size_t) i]->load (std::memory_order_relaxed));
    return patch;
}

int OndrelAudioProcessor::getNumPrograms()
{
    return library.numPrograms();
}

const juce::String OndrelAudioProcessor::getProgramName (int index)
{
    return library.programName (index,
                                [] (const std::vector<OndrelBank>& banks)
                                {
                                    // Calling front() on an empty vector is undefined, so both
                                    // levels are checked first.
                                    if (banks.empty() || banks.front().presets.empty())
                                        return juce::String();
                                    return banks.front().presets.front().name + " [" + banks.front().name + "]";
                                });
}

void OndrelAudioProcessor::setCurrentProgram (int index)
{
    if (const auto entry = library.programAt (index))
        selectPreset (entry->bank, entry->preset);
}

void OndrelAudioProcessor::stepProgram (int delta)
{
    setCurrentProgram (plugincommon::steppedProgram (currentProgram.load(), delta, getNumPrograms()));
}

void OndrelAudioProcessor::selectPreset (int bank, int preset)
{
    // The callback copies out what it needs, so nothing refers to the library's preset once the
    // host is being notified.
    OndrelPatchParams values;
    int b = 0, p = 0, program = 0;
    const bool chosen = library.choosePreset (bank, preset,
                                              [&] (int chosenBank, int chosenPreset, const OndrelPreset& thePreset)
                                              {
                                                  b = chosenBank;
                                                  p = chosenPreset;
                                                  values = thePreset.params;
                                                  // A preset missing from the program list gives -1,
                                                  // reported as program 0.
                                                  program = std::max (0, library.programOf (b, p, -1));
                                              });
    if (! chosen)
        return;
    currentBank = b;
    currentPreset = p;
    currentProgram = program;
    applyPatchToParameters (values);
    // The counter goes up for a chosen preset, a loaded patch file or a restored state, but not
    // for single parameter edits.
    ++presetChangeCounter;
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

//==============================================================================
int OndrelAudioProcessor::getNumBanks()
{
    return library.numBanks();
}

juce::String OndrelAudioProcessor::getBankName (int index)
{
    return library.bankName (index, {});
}

juce::String OndrelAudioProcessor::getCurrentBankName()
{
    return getBankName (currentBank.load());
}

juce::StringArray OndrelAudioProcessor::getPresetNames (int bank)
{
    return library.presetNames (bank);
}

juce::String OndrelAudioProcessor::getCurrentPresetName()
{
    // The lock is held until the name is copied, as an import may move the banks in memory.
    // Indexes that match no preset give "Custom".
    const std::lock_guard<std::mutex> lock (library.mutex);
    const auto& banks = library.banks;
    const int b = currentBank.load(), p = currentPreset.load();
    if (juce::isPositiveAndBelow (b, (int) banks.size()) && juce::isPositiveAndBelow (p, (int) banks[(size_t) b].presets.size()))
        return banks[(size_t) b].presets[(size_t) p].name;
    return "Custom";
}

std::vector<OndrelBank> OndrelAudioProcessor::copyBanks()
{
    return library.copyBanks();
}

bool OndrelAudioProcessor::importBankFile (const juce::File& file, juce::String* error)
{
    OndrelBank bank;
    // The file is read before the lock is taken, so slow disk access doesn't hold up other users
    // of the library.
    if (! OndrelPresetLibrary::readBankFile (file, bank, error))
        return false;
    int index = 0;
    {
        const std::lock_guard<std::mutex> lock (library.mutex);
        // The bank is appended, so existing indexes stay valid: with three banks the new one
        // becomes index 3.
        index = (int) library.banks.size();
        library.banks.push_back (std::move (bank));
        library.rebuildPrograms();
    }
    selectPreset (index, 0);
    return true;
}

bool OndrelAudioProcessor::loadPatchFile (const juce::File& file, juce::String* error)
{
    OndrelPreset preset;
    // A failed read returns before any parameter is touched.
    if (! OndrelPresetLibrary::readPatchFile (file, preset, error))
        return false;
    applyPatchToParameters (preset.params);
    ++presetChangeCounter;
    return true;
}

bool OndrelAudioProcessor::savePatchFile (const juce::File& file, const juce::String& name, juce::String* error)
{
    const auto presetName = name.isNotEmpty() ? name : getCurrentPresetName();
    // The values come from the live parameters, so edits made since the preset was chosen are
    // saved too.
    return OndrelPresetLibrary::writePatchFile (file, { presetName, "User", captureCurrentPatch() }, error);
}

//==============================================================================
void OndrelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    // The indexes go into the copied tree, so the live parameter tree doesn't carry them.
    state.setProperty ("bankIdx", currentBank.load(), nullptr);
    state.setProperty ("presetIdx", currentPreset.load(), nullptr);
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void OndrelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Data that can't be read leaves the current sound and indexes as they were.
    const auto tree = plugincommon::readStateTree (parameters, data, sizeInBytes);
    if (! tree)
        return;
    const int bank = plugincommon::storedIndex (tree->getProperty ("bankIdx"));
    const int preset = plugincommon::storedIndex (tree->getProperty ("presetIdx"));
    // This restores the parameter values themselves, including edits; selecting the stored preset
    // afterwards would overwrite them.
    parameters.replaceState (*tree);

    // The indexes stay as stored, even out of range; every reader bounds-checks them.
    currentBank = bank;
    currentPreset = preset;
    int program = -1;
    {
        const std::lock_guard<std::mutex> lock (library.mutex);
        program = library.programOf (bank, preset, -1);
    }
    ++presetChangeCounter;
    // When they name a program the host shows it, without applying it again.
    if (program >= 0)
    {
        currentProgram = program;
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
    }
}
} // namespace ondrel
