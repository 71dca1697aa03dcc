/*
 * Runs a synthesiser as a JUCE plug-in, from parameters and MIDI to stereo sound, and keeps its
 * preset library in step with the host. On the audio thread processBlock takes a snapshot of the
 * parameters, cuts the block into pieces and renders them through LFO, arpeggiator, voices,
 * destruction chain, gate and output stage. Preset calls choose values from the library and push
 * them into the parameters, where the next snapshot finds them. The threads meet in atomics for
 * levels, indices and pending program changes, and in the library's mutex for banks and the custom
 * preset name.
 */
#include "plugins/kestrin/KestrinAudioProcessor.h"

#include "plugins/kestrin/KestrinAudioProcessorEditor.h"
#include "plugins/common/ProcessorState.h"

#include <cmath>

namespace kestrin
{
namespace
{
constexpr int kNumVoices = 8;
// Wider than the stereo output: renderPiece hands channels 0 and 1 to the destruction chain, while
// the gate and the output stage receive the whole buffer.
constexpr int kNumVoiceChannels = 4;

} // namespace

// Static, because the constructor calls it in its initialiser list, while the members are still
// being built.
juce::AudioProcessorValueTreeState::ParameterLayout KestrinAudioProcessor::createParameterLayout()
{
    return createKestrinParameterLayout();
}

KestrinAudioProcessor::KestrinAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "KestrinSynthState", createParameterLayout())
{
    // Looking a parameter up by its ID is too slow for the audio thread, so the atomics are found
    // once. Index i must mean the same parameter here, in parameterSpecs() and in setPatchValue.
    for (int i = 0; i < kNumParameters; ++i)
        rawValues[(size_t) i] = parameters.getRawParameterValue (parameterSpecs()[(size_t) i].id);

    synth.addSound (new KestrinSynthSound());
    for (int i = 0; i < kNumVoices; ++i)
        synth.addVoice (new KestrinSynthVoice (i, &livePatch));
    // Reserves the bytes in advance, so that gathering a piece's events during playback does not
    // have to allocate until they are outgrown.
    pieceMidi.ensureSize (16384);
    voiceBuffer.setSize (kNumVoiceChannels, 512);
    scope.clear();

    {
        // The inner scope ends the lock before selectPreset goes back to the library: a std::mutex
        // cannot be taken twice by one thread.
        const std::lock_guard<std::mutex> lock (library.mutex);
        // Factory banks come first and user banks are appended, so adding user files does not move
        // the factory bank indices. The program list is rebuilt once the bank list is complete.
        library.banks = KestrinPresetLibrary::createFactoryBanks();
        for (auto& bank : KestrinPresetLibrary::scanUserBanks())
            library.banks.push_back (std::move (bank));
        library.rebuildPrograms();
    }
    // Start from the first preset's values; if the library cannot choose one, the parameters keep
    // their defaults.
    selectPreset (0, 0);

    // Program changes from MIDI are taken up here on the message thread:
    // posting a message from the audio thread could allocate and lock.
    startTimer (20);
}

KestrinAudioProcessor::~KestrinAudioProcessor()
{
    // The Timer base outlives this class's members, so it is stopped before they are destroyed and
    // a late callback could reach them.
    stopTimer();
}

juce::AudioProcessorEditor* KestrinAudioProcessor::createEditor()
{
    return new KestrinAudioProcessorEditor (*this);
}

// Takes one stereo output and no input bus at all; a mono or surround request is refused.
bool KestrinAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.inputBuses.isEmpty() && layouts.outputBuses.size() == 1
           && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

//==============================================================================
void KestrinAudioProcessor::prepareToPlay (double newSampleRate, int blockSize)
{
    // A host may pass a rate of 0 before it knows better. The floor turns that into 8000, while
    // 48000 stays as it is, so the stages below get a positive rate.
    sampleRate = std::max (newSampleRate, 8000.0);
    synth.setCurrentPlaybackSampleRate (sampleRate);
    for (int i = 0; i < synth.getNumVoices(); ++i)
        synth.voice (i).prepare (sampleRate);
    // Blocks render in stretches far shorter than this, so the audio thread never resizes it.
    voiceBuffer.setSize (kNumVoiceChannels, std::max (512, 2 * blockSize));
    voiceBuffer.clear();
    // A prepared processor starts from one state, so the same notes render the same.
    lfo.reset();
    stretches.reset();
    arpeggiator.prepare (sampleRate);
    destruction.prepare (sampleRate);
    gate.prepare (sampleRate);
    grimeOutput.prepare (sampleRate);
}

void KestrinAudioProcessor::reset()
{
    // Hosts reset around a stop: the next start must sound as a freshly
    // prepared instance would, its first note gliding from nowhere.
    synth.allNotesOff (0, false);
    for (int i = 0; i < synth.getNumVoices(); ++i)
        synth.voice (i).prepare (sampleRate);
    lfo.reset();
    stretches.reset();
    arpeggiator.reset();
    gate.reset();
    destruction.reset();
    grimeOutput.reset();
    // The read-outs drop at once instead of fading, since the fade runs in processBlock and no
    // block need follow a reset.
    activeVoices = 0;
    mainPeak = 0.0f;
    subPeak = 0.0f;
}

// The host's tempo counts only if play head, position and tempo exist and the value lies within 40
// to 240. Otherwise the internal tempo is used, held to 60 to 180: a host at 300 with an internal
// value of 200 gives 180. It reads livePatch, so the snapshot must be taken first.
double KestrinAudioProcessor::currentTempo()
{
    if (auto* playHead = getPlayHead())
        if (const auto position = playHead->getPosition())
            if (const auto bpm = position->getBpm())
                if (*bpm >= 40.0 && *bpm <= 240.0)
                    return *bpm;
    return juce::jlimit (60.0, 180.0, (double) livePatch.internalBpm);
}

void KestrinAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Decaying tails reach denormal floats, which many processors handle very slowly; they are
    // flushed to zero while this object lives.
    const juce::ScopedNoDenormals noDenormals;
    buffer.clear();
    // One snapshot serves the whole block, so its pieces agree on their settings and a parameter
    // change is heard from the next block on.
    livePatch = captureCurrentPatch();

    const double tempo = currentTempo();
    PiecePeaks peaks;
    // The lambda holds references to this call's locals, and peaks gathers the maximum over the
    // pieces for the meters below.
    stretches.forEach (buffer.getNumSamples(), midi, pieceMidi,
                       [&] (int start, int length, const juce::MidiBuffer& events, bool opensStretch)
                       { renderPiece (buffer, start, length, events, opensStretch, tempo, peaks); });
    // A louder block raises the meter at once; otherwise it keeps 84 percent per block. After a
    // peak of 0.5, silence gives 0.42, then 0.3528.
    mainPeak.store (std::max (mainPeak.load (std::memory_order_relaxed) * 0.84f, peaks.main), std::memory_order_relaxed);
    subPeak.store (std::max (subPeak.load (std::memory_order_relaxed) * 0.84f, peaks.sub), std::memory_order_relaxed);
}

void KestrinAudioProcessor::renderPiece (juce::AudioBuffer<float>& buffer, int start, int numSamples,
                                         const juce::MidiBuffer& midi, bool opensStretch, double tempo, PiecePeaks& peaks)
{
    // The voices are mixed into this buffer, so what the previous piece left in the range must go
    // first.
    voiceBuffer.clear (0, numSamples);

    // The LFO moves by a full stretch when one opens, whatever the length of this piece. A stretch
    // cut in two by a block boundary therefore advances it once, and the second piece reuses the
    // member's value.
    if (opensStretch)
        stretchLfo = lfo.advance (livePatch, plugincommon::kStretchSamples, sampleRate);
    const float lfoValue = stretchLfo;
    for (int i = 0; i < synth.getNumVoices(); ++i)
        synth.voice (i).setLfoValue (lfoValue);

    // From here on the arpeggiator's events replace the incoming ones: both the scan below and the
    // synthesiser read them.
    const auto& events = arpeggiator.process (midi, numSamples, livePatch, tempo);
    bool monoNoteOn = false;
    for (const auto metadata : events)
    {
        const auto message = metadata.getMessage();
        if (message.isProgramChange())
        {
            // Only the number is left behind for timerCallback, since choosing a preset takes a
            // mutex and notifies the host. Of several changes between two ticks, the last wins.
            pendingProgram.store (message.getProgramChangeNumber());
        }
        else if (message.isNoteOn() && livePatch.monoMode)
        {
            // Just noted here and acted on once after the scan. The loop below starts at voice 1,
            // so voice 0 is left alone, and the others stop before the piece is rendered.
            monoNoteOn = true;
        }
    }
    // Voices left over from polyphonic playing stop when a mono note begins.
    if (monoNoteOn)
        for (int i = 1; i < synth.getNumVoices(); ++i)
            if (synth.voice (i).isVoiceActive())
                synth.voice (i).stopNote (0.0f, false);

    synth.renderNextBlock (voiceBuffer, events, 0, numSamples);
    int active = 0;
    // Counted after rendering, so a voice that ended within this piece is no longer included.
    for (int i = 0; i < synth.getNumVoices(); ++i)
        active += synth.voice (i).isVoiceActive() ? 1 : 0;
    activeVoices.store (active, std::memory_order_relaxed);

    destruction.process (voiceBuffer.getWritePointer (0), voiceBuffer.getWritePointer (1), numSamples, livePatch, lfoValue);
    gate.process (voiceBuffer, numSamples, livePatch, tempo);
    gateStep.store (gate.getStep(), std::memory_order_relaxed);

    // Refers to the host's own samples from `start` on and copies nothing, so the output stage
    // writes straight into the block.
    juce::AudioBuffer<float> out (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, numSamples);
    const auto [peakMain, peakSub] = grimeOutput.process (voiceBuffer, out, numSamples, livePatch, scope);
    peaks.main = std::max (peaks.main, peakMain);
    peaks.sub = std::max (peaks.sub, peakSub);
}

void KestrinAudioProcessor::timerCallback()
{
    // Fetching and clearing in one step keeps a change that arrives meanwhile for the next tick.
    // The empty mark is -1 because 0 is a real program.
    const int program = pendingProgram.exchange (-1);
    if (program >= 0)
        setCurrentProgram (program);
}

void KestrinAudioProcessor::getScopeSnapshot (float* destination)
{
    // The second remainder brings a negative index into range: with a size of 160, -3 gives 157
    // and 170 gives 10. Copying starts at the write position, so the oldest point comes first.
    const int start = ((scope.writeIndex.load (std::memory_order_relaxed) % KestrinScope::size) + KestrinScope::size)
                      % KestrinScope::size;
    for (int i = 0; i < KestrinScope::size; ++i)
        destination[i] = scope.ring[(size_t) ((start + i) % KestrinScope::size)].load (std::memory_order_relaxed);
}

//==============================================================================
void KestrinAudioProcessor::applyPatchToParameters (const KestrinPatchParams& values)
{
    // Patches hold plain values and hosts expect 0 to 1, hence the conversion. Notifying the host
    // also moves the editor's attached controls; livePatch follows at the next block.
    for (int i = 0; i < kNumParameters; ++i)
        if (auto* parameter = parameters.getParameter (parameterSpecs()[(size_t) i].id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (getPatchValue (values, i)));
}

// Takes no lock and searches no IDs, so processBlock can call it for every block as the store and
// save calls do on demand.
KestrinPatchParams KestrinAudioProcessor::captureCurrentPatch() const
{
    KestrinPatchParams patch;
    for (int i = 0; i < kNumParameters; ++i)
        setPatchValue (patch, i, rawValues[(size_t) i]->load (std::memory_order_relaxed));
    return patch;
}

int KestrinAudioProcessor::getNumPrograms()
{
    return library.numPrograms();
}

const juce::String KestrinAudioProcessor::getProgramName (int index)
{
    return library.programName (index,
                                [] (const std::vector<KestrinBank>& banks)
                                {
                                    // front() on an empty vector is undefined, so both levels are
                                    // tested before either is used.
                                    if (banks.empty() || banks.front().presets.empty())
                                        return juce::String();
                                    return banks.front().presets.front().name + " [" + banks.front().name + "]";
                                });
}

void KestrinAudioProcessor::changeProgramName (int index, const juce::String& newName)
{
    library.renameProgram (index, newName);
}

// Turns the host's flat program number into a bank and preset pair; a number without an entry
// changes nothing.
void KestrinAudioProcessor::setCurrentProgram (int index)
{
    if (const auto entry = library.programAt (index))
        selectPreset (entry->bank, entry->preset);
}

void KestrinAudioProcessor::stepProgram (int delta)
{
    setCurrentProgram (plugincommon::steppedProgram (currentProgram.load(), delta, getNumPrograms()));
}

void KestrinAudioProcessor::selectPreset (int bank, int preset)
{
    // The callback only copies values and indices. The parameters are applied after choosePreset
    // has returned, because notifying the host can run its code and listeners.
    KestrinPatchParams values;
    const bool chosen = library.choosePreset (bank, preset,
                                              [&] (int b, int p, const KestrinPreset& chosenPreset)
                                              {
                                                  currentBank = b;
                                                  currentPreset = p;
                                                  customPresetName.clear();
                                                  values = chosenPreset.params;
                                                  currentProgram = library.programOf (b, p, 0);
                                              });
    if (! chosen)
        return;
    applyPatchToParameters (values);
    // The editor's timer compares this counter with the last one it saw and reloads its boxes when
    // they differ.
    ++presetChangeCounter;
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

//==============================================================================
juce::String KestrinAudioProcessor::getBankName (int index)
{
    return library.bankName (index, "Bank");
}

juce::String KestrinAudioProcessor::getCurrentBankName()
{
    return getBankName (currentBank.load());
}

int KestrinAudioProcessor::getNumBanks()
{
    return library.numBanks();
}

juce::StringArray KestrinAudioProcessor::getPresetNames (int bank)
{
    return library.presetNames (bank);
}

// A custom name, set by a loaded patch file or restored state, wins over the library's. Both
// indices are checked against the current lists, and the first preset's name stands in when they
// do not fit.
juce::String KestrinAudioProcessor::getCurrentPresetName()
{
    const std::lock_guard<std::mutex> lock (library.mutex);
    if (customPresetName.isNotEmpty())
        return customPresetName;
    const auto& banks = library.banks;
    const int b = currentBank.load(), p = currentPreset.load();
    if (juce::isPositiveAndBelow (b, (int) banks.size()) && juce::isPositiveAndBelow (p, (int) banks[(size_t) b].presets.size()))
        return banks[(size_t) b].presets[(size_t) p].name;
    return banks.empty() || banks.front().presets.empty() ? juce::String() : banks.front().presets.front().name;
}

std::vector<KestrinBank> KestrinAudioProcessor::copyBanks()
{
    return library.copyBanks();
}

juce::File KestrinAudioProcessor::newBankFile (const juce::String& bankName) const
{
    return library.newBankFile (KestrinPresetLibrary::getUserBankFolder(), bankName, "User Kestrin Bank", ".kstbank");
}

bool KestrinAudioProcessor::storePatchToUserBank (const juce::String& bankName, const juce::String& patchName,
                                                  juce::String* error)
{
    // Names of nothing but spaces trim to empty and take the defaults below.
    auto bankText = bankName.trim();
    auto patchText = patchName.trim();
    if (bankText.isEmpty())
        bankText = "User Kestrin";
    if (patchText.isEmpty())
        patchText = "My Kestrin";
    const auto stored = library.storePreset (bankText, { patchText, "User", captureCurrentPatch() },
                                             [this] (const juce::String& name) { return newBankFile (name); },
                                             &KestrinPresetLibrary::writeBankFile, error);
    if (! stored)
        return false;
    // Selecting what was just stored moves the indices to it and drops a custom name left by a
    // patch file.
    selectPreset (stored->first, stored->second);
    return true;
}

bool KestrinAudioProcessor::importBankFile (const juce::File& file, juce::String* error)
{
    // Read into a local bank, so a file that fails to parse leaves the library as it was.
    KestrinBank bank;
    if (! KestrinPresetLibrary::readBankFile (file, bank, error))
        return false;
    // A bank of the name of one of the user's takes its place and its file.
    const auto bankIndex = library.importBank (std::move (bank), true,
                                               [this] (const juce::String& name) { return newBankFile (name); },
                                               &KestrinPresetLibrary::writeBankFile, error);
    if (! bankIndex)
        return false;
    selectPreset (*bankIndex, 0);
    return true;
}

bool KestrinAudioProcessor::exportBankFile (const juce::File& file, juce::String* error)
{
    auto copy = library.bankToExport (currentBank.load(), file, error);
    if (! copy)
        return false;
    if (copy->name.isEmpty())
        copy->name = file.getFileNameWithoutExtension();
    return KestrinPresetLibrary::writeBankFile (*copy, file, error);
}

bool KestrinAudioProcessor::loadPatchFile (const juce::File& file, juce::String* error)
{
    KestrinPreset preset;
    if (! KestrinPresetLibrary::readPatchFile (file, preset, error))
        return false;
    {
        // Held for the name alone: applying the patch notifies listeners, and getCurrentPresetName
        // takes this same mutex. Bank and preset indices keep the earlier selection.
        const std::lock_guard<std::mutex> lock (library.mutex);
        customPresetName = preset.name;
    }
    applyPatchToParameters (preset.params);
    ++presetChangeCounter;
    return true;
}

bool KestrinAudioProcessor::savePatchFile (const juce::File& file, const juce::String& patchName, juce::String* error)
{
    // A blank name becomes the file's own: "Dark.ext" is saved as "Dark".
    auto name = patchName.trim();
    if (name.isEmpty())
        name = file.getFileNameWithoutExtension();
    return KestrinPresetLibrary::writePatchFile ({ name, "User", captureCurrentPatch() }, file, error);
}

//==============================================================================
void KestrinAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    plugincommon::StoredProgram program { currentBank.load(), currentPreset.load(), {} };
    {
        const std::lock_guard<std::mutex> lock (library.mutex);
        program.customPresetName = customPresetName;
    }
    plugincommon::writeProcessorState (parameters, program, destData);
}

void KestrinAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto stored = plugincommon::readProcessorState (parameters, data, sizeInBytes);
    if (! stored)
        return;

    {
        const std::lock_guard<std::mutex> lock (library.mutex);
        // The banks may differ from those at saving time: with three banks a stored 7 becomes 2.
        // With none the limit is 0, and the size test below keeps the empty list from being
        // indexed.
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
} // namespace kestrin
