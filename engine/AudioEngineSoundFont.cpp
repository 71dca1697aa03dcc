// --- soundfont ---
// SoundFont (SF2 / SFZ) instruments, their edits, and the audition of
// buffers, files and SoundFonts. Parsing, decoding, table copies and file
// writes happen outside the exclusive section of the project lock; inside it
// only shared pointers, flags and small records change.
#include "engine/AudioEngine.h"
#include "engine/SamplerFiles.h"


#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora
{
namespace
{
// Caps only the file audition: previewAudioFile decodes at most this many seconds from the start
// of the file, so 529200 frames at 44100 Hz. previewAudioBuffer copies its whole range and does
// not use it.
constexpr double kPreviewMaxSeconds = 12.0;
// Applied to the raw sample path of renderPreview only; a SoundFont audition is mixed at the level
// its player gives it.
constexpr float kPreviewGain = 0.72f;
// Time the audition note is held before its voices are released; the release tail is heard after
// it.
constexpr double kPreviewNoteSeconds = 0.85;

// Meant for the output side, not for samples. It also keeps the divisor in renderPreview away from
// zero while sampleRate holds no usable value: 0 becomes 8000, 48000 stays as it is.
double atLeast8k (double rate) noexcept { return juce::jmax (rate, 8000.0); }

// A source keeps its own rate, so a 5.5 kHz sample previews at its pitch and
// for as long as it lasts; only a rate that is no rate at all falls back.
double sourceRate (double rate) noexcept { return rate > 0.0 && std::isfinite (rate) ? rate : 44100.0; }

// Headers can claim any rate; twelve seconds are counted at no more than this
// one, so a claimed gigahertz cannot ask for gigabytes.
constexpr double kPreviewMaxRate = 768000.0;

// Copies field by field, so a field added to either struct must be added here and in toRecord as
// well. setSf2Modifiers sends values through both, and a field left out of one of them would fall
// back to its default on the way.
SoundFontPlayer::Modifiers toPlayer (const Sf2Modifiers& m)
{
    SoundFontPlayer::Modifiers p;
    p.gainDb = m.gainDb;
    p.panOffset = m.panOffset;
    p.coarseTune = m.coarseTune;
    p.fineTuneCents = m.fineTuneCents;
    p.velocitySens = m.velocitySens;
    p.filterCutoffHz = m.filterCutoffHz;
    p.filterResonance = m.filterResonance;
    p.overrideEnv = m.overrideEnv;
    p.envAttackSec = m.envAttackSec;
    p.envDecaySec = m.envDecaySec;
    p.envSustain = m.envSustain;
    p.envReleaseSec = m.envReleaseSec;
    p.loopOverride = m.loopOverride;
    p.maxPolyphony = m.maxPolyphony;
    return p;
}

// Used to read the values back after the player has taken them, so that the project record holds
// what the player really uses rather than what was asked for.
Sf2Modifiers toRecord (const SoundFontPlayer::Modifiers& p)
{
    Sf2Modifiers m;
    m.gainDb = p.gainDb;
    m.panOffset = p.panOffset;
    m.coarseTune = p.coarseTune;
    m.fineTuneCents = p.fineTuneCents;
    m.velocitySens = p.velocitySens;
    m.filterCutoffHz = p.filterCutoffHz;
    m.filterResonance = p.filterResonance;
    m.overrideEnv = p.overrideEnv;
    m.envAttackSec = p.envAttackSec;
    m.envDecaySec = p.envDecaySec;
    m.envSustain = p.envSustain;
    m.envReleaseSec = p.envReleaseSec;
    m.loopOverride = p.loopOverride;
    m.maxPolyphony = p.maxPolyphony;
    return m;
}

// Keeps the order and number of entries. The three indices name the zone an entry belongs to; the
// other fields are its edits, and one left out here would be stored in the project but not heard.
std::vector<SoundFontPlayer::ZoneOverride> toPlayer (const std::vector<Sf2ZoneOverride>& list)
{
    std::vector<SoundFontPlayer::ZoneOverride> out;
    out.reserve (list.size());
    for (const auto& o : list)
    {
        SoundFontPlayer::ZoneOverride p;
        p.bankIndex = o.bankIndex;
        p.presetIndex = o.presetIndex;
        p.zoneIndex = o.zoneIndex;
        p.keyLo = o.keyLo;
        p.keyHi = o.keyHi;
        p.velLo = o.velLo;
        p.velHi = o.velHi;
        p.rootKey = o.rootKey;
        p.sampleMode = o.sampleMode;
        p.loopStartRel = o.loopStartRel;
        p.loopEndRel = o.loopEndRel;
        p.tuneSemitones = o.tuneSemitones;
        p.pan = o.pan;
        p.gainDb = o.gainDb;
        p.filterCutoffHz = o.filterCutoffHz;
        p.filterQ = o.filterQ;
        p.attackSec = o.attackSec;
        p.decaySec = o.decaySec;
        p.sustainLvl = o.sustainLvl;
        p.releaseSec = o.releaseSec;
        p.muted = o.muted;
        out.push_back (p);
    }
    return out;
}

// Parses the file into a fresh player; on failure `error` holds the text the
// caller shows.
std::unique_ptr<SoundFontPlayer> loadTemporaryPlayer (const juce::File& file, double rate, juce::String* error,
                                                      juce::StringArray& warnings)
{
    // Tested apart from the load so that a missing file gets its own message instead of the
    // parser's complaint.
    if (! file.existsAsFile())
    {
        if (error != nullptr)
            *error = "SoundFont / SFZ file does not exist.";
        return nullptr;
    }

    auto player = std::make_unique<SoundFontPlayer>();
    // The rate is set before the file is loaded, so the player is ready to be copied into a
    // runtime or played as soon as this function returns it.
    player->setSampleRate (atLeast8k (rate));
    if (player->loadFile (file, &warnings))
        return player;

    if (error != nullptr)
    {
        const bool isSfz = file.getFileExtension().equalsIgnoreCase (".sfz");
        *error = (isSfz ? "Could not load SFZ instrument: " : "Could not parse SoundFont (.sf2) file: ") + file.getFileName();
        // An SF2 file says why it was refused (for example compressed SF3
        // samples) only through the parser's error.
        auto lines = warnings;
        // The parser's reason goes in front of the warnings, so the message reads: what failed,
        // why, then the details, one per line.
        if (! isSfz && player->lastLoadError().isNotEmpty())
            lines.insert (0, player->lastLoadError());
        if (! lines.isEmpty())
            *error << "\n" << lines.joinIntoString ("\n");
    }
    return nullptr;
}

juce::String instrumentNameFor (const SoundFontPlayer& player, const juce::File& file)
{
    // The data pointer can be null and a bank can have an empty name; both end in the file name
    // without its extension.
    const auto& data = player.getLoadedData();
    return data != nullptr && data->name.isNotEmpty() ? data->name : file.getFileNameWithoutExtension();
}

// A new WAV file of the zone, put in place whole; `error` says why not.
bool writeMonoWav24 (const juce::File& target, const juce::AudioBuffer<float>& audio, double rate, juce::String& error)
{
    // The folder may not exist yet. createDirectory also succeeds when it is already there, so
    // only a real failure ends the export here.
    if (const auto made = target.getParentDirectory().createDirectory(); made.failed())
    {
        error = writeFailureText (target, made.getErrorMessage().toLowerCase());
        return false;
    }
    samplerfiles::sweepStaleSampleCopies (target.getParentDirectory());
    AtomicFileWriter file (target, 32768);
    {
        // This inner block matters: the writer completes the WAV header and deletes the stream
        // when it is destroyed, and that has to happen before the commit below puts the file in
        // place.
        auto stream = file.openStream();
        // With no stream there is nothing to write, so commit is left to fill in the error text
        // and give the result.
        if (stream == nullptr)
            return file.commit (&error);
        juce::WavAudioFormat wav;
        // One channel, 24 bits. The stream stays with the unique_ptr until a writer exists,
        // because createWriterFor takes it over only on success.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 24, {}, 0));
        if (writer == nullptr)
        {
            // Closed before the abandon, so that the unfinished file is no longer open when it is
            // given up.
            stream.reset();
            file.abandon();
            error = writeFailureText (target, "no WAV writer for this rate");
            return false;
        }
        stream.release(); // the writer owns it now
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()); // a failure shows in the commit
    }
    return file.commit (&error);
}
} // namespace

// --- helpers ----------------------------------------------------------------------

bool AudioEngine::isSoundFontIndex (int index) const
{
    // Takes no lock itself; callers hold the project lock, shared or exclusive, for the test and
    // for the accesses that rely on it. Both lists are checked because the instrument list can be
    // longer than the runtime list until ensureInstrumentRuntime has run.
    return index >= 0 && index < (int) project.instruments.size() && index < (int) instrumentRuntimes.size()
           && project.instruments[(size_t) index].kind == InstrumentKind::SoundFont;
}

// --- adding and loading ----------------------------------------------------------

int AudioEngine::addSoundFontInstrument (const juce::File& file, juce::String* error, juce::StringArray* warnings)
{
    // Collected locally, so a failed load leaves the caller's list untouched; in that case the
    // warnings are part of the error text instead.
    juce::StringArray localWarnings;
    auto temp = loadTemporaryPlayer (file, sampleRate.load(), error, localWarnings);
    if (temp == nullptr)
        return -1;
    if (warnings != nullptr)
        warnings->addArray (localWarnings);

    Instrument record;
    record.name = instrumentNameFor (*temp, file);
    record.kind = InstrumentKind::SoundFont;
    record.sf2FilePath = file.getFullPathName();
    record.bankIndex = 0;
    record.programIndex = 0;
    // The names come from the freshly loaded player, which has had no preset chosen yet, and so
    // belong to the zero indices set above.
    record.bankName = temp->currentBankName();
    record.presetName = temp->currentPresetName();

    // Called before the guard is taken, which keeps its work out of the exclusive section. The
    // instrument limit is tested only inside, since another thread could add an instrument up to
    // that moment.
    reserveSpareRuntime();
    const ProjectLock::ExclusiveGuard guard (projectLock);
    if ((int) project.instruments.size() >= kMaxInstruments)
    {
        if (error != nullptr)
            *error = "Maximum number of instruments (" + juce::String (kMaxInstruments) + ") reached.";
        return -1;
    }

    const auto index = project.addInstrument (std::move (record));
    // Has to come before the runtime is indexed below: addInstrument extends only the project's
    // list.
    ensureInstrumentRuntime ((int) project.instruments.size());
    if (index >= 0)
    {
        auto& runtime = *instrumentRuntimes[(size_t) index];
        runtime.soundFont.copyStateFrom (*temp);
        runtime.assignedTrack = getSelectedTrack();
        selectedInstrument = index;
        // Raised inside the same exclusive section as the change, so the new generation is not
        // visible before the instrument is complete.
        editGeneration.fetch_add (1);
    }
    return index;
}

bool AudioEngine::loadSoundFontIntoInstrument (int index, const juce::File& file, juce::String* error,
                                               juce::StringArray* warnings)
{
    juce::StringArray localWarnings;
    auto temp = loadTemporaryPlayer (file, sampleRate.load(), error, localWarnings);
    if (temp == nullptr)
        return false;
    if (warnings != nullptr)
        warnings->addArray (localWarnings);

    // Declared outside the locked block on purpose. The old plug-in and its watcher are only moved
    // into these under the lock; destroying them, which can be slow, waits until the lock is
    // released.
    std::unique_ptr<juce::AudioProcessor> formerPlugin;
    std::unique_ptr<VstParamTouchWatcher> formerWatcher;
    reserveSpareRuntime();
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        // Tested after the file was parsed, because the list may have changed during the load. The
        // instrument may be of any kind at this point; it becomes a SoundFont below.
        if (index < 0 || index >= (int) project.instruments.size())
            return false;
        ensureInstrumentRuntime ((int) project.instruments.size());

        auto& runtime = *instrumentRuntimes[(size_t) index];
        formerPlugin = std::move (runtime.plugin);
        formerWatcher = std::move (runtime.paramWatcher);
        // Detached while still under the lock, so the watcher stops listening to the plug-in
        // before either of them is taken apart.
        if (formerWatcher != nullptr)
            formerWatcher->detach();
        // Silences what the slot played as its former kind; otherwise notes held by the synth or
        // the sampler would be left behind in a slot that now belongs to the SoundFont player.
        runtime.synth.reset();
        runtime.sampler.resetVoices();
        runtime.soundFont.copyStateFrom (*temp);
        // The rate is read again because it can have changed while the file was parsed outside the
        // lock.
        runtime.soundFont.setSampleRate (atLeast8k (sampleRate.load()));

        auto& record = project.instruments[(size_t) index];
        record.kind = InstrumentKind::SoundFont;
        record.sf2FilePath = file.getFullPathName();
        // Modifiers and zone edits go back to empty: the edits refer to zones by bank, preset and
        // zone index, and in another file the same indices mean other zones.
        record.sf2Modifiers = Sf2Modifiers {};
        record.sf2ZoneOverrides.clear();
        record.name = instrumentNameFor (*temp, file);
        record.bankIndex = 0;
        record.programIndex = 0;
        record.bankName = temp->currentBankName();
        record.presetName = temp->currentPresetName();
        editGeneration.fetch_add (1);
    }

    formerWatcher.reset(); // before the plug-in it listens to
    if (formerPlugin != nullptr)
    {
        // An open editor belongs to the plug-in, so it is closed before the plug-in is destroyed.
        if (pluginHost != nullptr)
            pluginHost->closePluginEditor (formerPlugin.get());
        formerPlugin.reset();
    }
    return true;
}

bool AudioEngine::selectSoundFontPreset (int index, int bankIndex, int presetIndex)
{
    const ProjectLock::ExclusiveGuard guard (projectLock);
    if (! isSoundFontIndex (index))
        return false;
    auto& player = instrumentRuntimes[(size_t) index]->soundFont;
    player.setBankAndPreset (bankIndex, presetIndex); // sounding notes keep their zones
    auto& record = project.instruments[(size_t) index];
    // Read back from the player instead of storing the arguments, so the record names the preset
    // that is in effect even if the player did not take the request as given.
    record.bankIndex = player.getBankIndex();
    record.programIndex = player.getPresetIndex();
    record.bankName = player.currentBankName();
    record.presetName = player.currentPresetName();
    editGeneration.fetch_add (1);
    return true;
}

void AudioEngine::restoreSoundFontInstrument (int index, const Instrument& record)
{
    // A song refers to its bank by path; a missing bank leaves the
    // instrument silent but keeps its record as saved.
    if (record.sf2FilePath.isEmpty() || ! juce::File::isAbsolutePath (record.sf2FilePath))
        return;
    const juce::File file (record.sf2FilePath);
    // Loading resets the preset, modifiers, zone edits and name of the instrument, which is why
    // each is put back afterwards. For the same reason `record` must not refer to the project's
    // own entry at this index: the load would clear it before it is read below.
    if (! file.existsAsFile() || ! loadSoundFontIntoInstrument (index, file))
        return;

    selectSoundFontPreset (index, record.bankIndex, record.programIndex);
    setSf2Modifiers (index, record.sf2Modifiers);
    // Replaces the whole list instead of adding to it, so the result is the same if the edit has
    // to be run again.
    updateSf2Zones (index, [&] (std::vector<Sf2ZoneOverride>& list) { list = record.sf2ZoneOverrides; }, false);
    // The load has named the instrument after the bank; the saved name goes on top last. The index
    // is tested again because the lock was released between these steps.
    if (record.name.isNotEmpty())
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        if (isSoundFontIndex (index))
            project.instruments[(size_t) index].name = record.name;
    }
}

void AudioEngine::copySoundFontRuntime (const InstrumentRuntime& source, InstrumentRuntime& target, const Instrument& copy)
{
    // Takes the samples from the source player but the settings from the copied record. It locks
    // nothing, so the caller has to keep both runtimes from changing meanwhile.
    auto& player = target.soundFont;
    player.copyStateFrom (source.soundFont);
    player.setModifiers (toPlayer (copy.sf2Modifiers));
    player.applyZoneOverrides (toPlayer (copy.sf2ZoneOverrides));
    player.setBankAndPreset (copy.bankIndex, copy.programIndex);
}

void AudioEngine::fillSoundFontBankPresetInfo (BankPresetInfo& info, int index, const Instrument& record,
                                               bool includeLists) const
{
    // Gathered under the shared lock and used after it; the part below the block reads only these
    // strings, `info` and `record`.
    juce::String bankName, presetName;
    {
        const ProjectLock::SharedGuard guard (projectLock);
        if (index >= 0 && index < (int) instrumentRuntimes.size())
        {
            const auto& player = instrumentRuntimes[(size_t) index]->soundFont;
            // Without loaded banks the names stay empty and the fallbacks at the end take over.
            if (const auto& data = player.getPlayingData(); data != nullptr && ! data->banks.empty())
            {
                bankName = player.currentBankName();
                presetName = player.currentPresetName();
                if (includeLists)
                {
                    for (const auto& bank : data->banks)
                        info.bankNames.push_back (bank.name);
                    for (const auto& name : player.presetNamesForBank (record.bankIndex))
                        info.presetNames.push_back (name);
                }
            }
        }
    }

    info.isSoundFont = true;
    info.bankCount = (int) info.bankNames.size();
    // The inner jmax keeps the upper limit from falling to -1 when the list is empty. With 5 banks
    // a saved index of 7 becomes 4; with none listed it becomes 0.
    info.bankIndex = juce::jlimit (0, juce::jmax (info.bankCount - 1, 0), record.bankIndex);
    info.presetCount = (int) info.presetNames.size();
    info.presetIndex = juce::jlimit (0, juce::jmax (info.presetCount - 1, 0), record.programIndex);
    // The live name comes first, then the one saved with the song, then a placeholder, so an
    // instrument whose bank is missing still shows what it was saved with.
    info.bankName = bankName.isNotEmpty() ? bankName : (record.bankName.isNotEmpty() ? record.bankName : juce::String ("No SF2"));
    info.presetName = presetName.isNotEmpty() ? presetName : (record.presetName.isNotEmpty() ? record.presetName : juce::String ("Empty"));
}

// --- readers ------------------------------------------------------------------------

std::shared_ptr<const SoundFontPlayer::SoundFontData> AudioEngine::getSoundFontData (int index) const
{
    // The lock covers only taking the pointer. The returned shared pointer keeps the tables alive,
    // so the caller can go on reading them after an edit has put others in the player.
    const ProjectLock::SharedGuard guard (projectLock);
    if (! isSoundFontIndex (index))
        return {};
    return instrumentRuntimes[(size_t) index]->soundFont.getPlayingData();
}

void AudioEngine::getSoundFontActiveKeys (std::array<bool, 128>& keys, int index)
{
    keys.fill (false);
    const ProjectLock::ExclusiveGuard guard (projectLock);
    // The keys are cleared before this test, so an unknown index gives a full set of silent keys
    // and not what the caller passed in.
    if (index < 0 || index >= (int) instrumentRuntimes.size())
        return;
    // A key counts as down only until its voice reaches the release stage, so ringing tails do not
    // show. The note range is tested because it indexes the 128 flags directly.
    for (const auto& v : instrumentRuntimes[(size_t) index]->soundFont.getVoices())
        if (v.active && v.stage < SoundFontPlayer::releaseStage && v.note >= 0 && v.note < 128)
            keys[(size_t) v.note] = true;
}

Sf2Modifiers AudioEngine::getSf2Modifiers (int index) const
{
    // Hands out a copy made under the lock. The kind is not tested; an index out of range gives
    // the defaults.
    const ProjectLock::SharedGuard guard (projectLock);
    if (index < 0 || index >= (int) project.instruments.size())
        return {};
    return project.instruments[(size_t) index].sf2Modifiers;
}

std::vector<Sf2ZoneOverride> AudioEngine::getSf2ZoneOverrides (int index) const
{
    const ProjectLock::SharedGuard guard (projectLock);
    if (index < 0 || index >= (int) project.instruments.size())
        return {};
    return project.instruments[(size_t) index].sf2ZoneOverrides;
}

// --- edits ----------------------------------------------------------------------------

bool AudioEngine::setSf2Modifiers (int index, const Sf2Modifiers& modifiers)
{
    const ProjectLock::ExclusiveGuard guard (projectLock);
    if (! isSoundFontIndex (index))
        return false;
    auto& player = instrumentRuntimes[(size_t) index]->soundFont;
    // The player takes the values first and the record is then filled from it, so the project and
    // the sound cannot differ.
    player.setModifiers (toPlayer (modifiers));
    project.instruments[(size_t) index].sf2Modifiers = toRecord (player.getModifiers());
    editGeneration.fetch_add (1);
    return true;
}

// `edit` can run several times, each time on a fresh copy of the list: up to four times outside
// the exclusive section and once more inside it. It must therefore depend only on the list and on
// values that stay fixed, and must not take the project lock.
bool AudioEngine::updateSf2Zones (int index, const std::function<void (std::vector<Sf2ZoneOverride>&)>& edit,
                                  bool resetModifiers)
{
    // The edited tables are built from a snapshot outside the exclusive
    // section; should the instrument change meanwhile, the snapshot is taken
    // again (and, as a last resort, the tables are built inside).
    for (int attempt = 0;; ++attempt)
    {
        SoundFontPlayer::DataPtr loaded;
        std::vector<Sf2ZoneOverride> before;
        {
            const ProjectLock::SharedGuard guard (projectLock);
            if (! isSoundFontIndex (index))
                return false;
            loaded = instrumentRuntimes[(size_t) index]->soundFont.getLoadedData();
            before = project.instruments[(size_t) index].sf2ZoneOverrides;
        }

        auto after = before;
        edit (after);
        auto edited = SoundFontPlayer::makeOverriddenData (loaded, toPlayer (after));

        SoundFontPlayer::DataPtr retired;
        {
            const ProjectLock::ExclusiveGuard guard (projectLock);
            if (! isSoundFontIndex (index))
                return false;
            auto& record = project.instruments[(size_t) index];
            auto& player = instrumentRuntimes[(size_t) index]->soundFont;
            // Both are compared: a new bank can come with the same edits, and the same bank can
            // get new ones. Comparing pointers is enough for the bank, because `loaded` keeps the
            // old data alive and its address cannot be used again meanwhile.
            const bool unchanged = player.getLoadedData() == loaded && record.sf2ZoneOverrides == before;
            // Attempts 0 to 2 start over with a new snapshot, and the guard is released on the
            // way. Attempt 3 does not retry, so steady changes from other threads cannot keep this
            // loop going for ever.
            if (! unchanged && attempt < 3)
                continue;
            if (! unchanged)
            {
                // Starts from the list as it is now and not from the snapshot, so the other
                // thread's change is kept and this edit is added to it.
                after = record.sf2ZoneOverrides;
                edit (after);
                edited = SoundFontPlayer::makeOverriddenData (player.getLoadedData(), toPlayer (after));
            }

            // Takes hold of the old tables before they are replaced. Without this, setPlayingData
            // could drop the last reference and free them inside the exclusive section.
            retired = player.getPlayingData();
            record.sf2ZoneOverrides = std::move (after);
            player.setPlayingData (std::move (edited));
            // Done in the same exclusive section as the cleared zones, so a reset is not heard or
            // saved half done.
            if (resetModifiers)
            {
                player.setModifiers ({});
                record.sf2Modifiers = toRecord (player.getModifiers());
            }
            editGeneration.fetch_add (1);
        }
        return true; // the retired tables are freed here, outside the lock
    }
}

bool AudioEngine::setSf2ZoneOverride (int index, const Sf2ZoneOverride& zoneOverride)
{
    return updateSf2Zones (
        index,
        [&] (std::vector<Sf2ZoneOverride>& list) {
            // Bank, preset and zone index together identify an entry. An existing one is replaced
            // whole and not merged, so the caller passes all fields of the zone, including the
            // unchanged ones.
            for (auto& o : list)
                if (o.bankIndex == zoneOverride.bankIndex && o.presetIndex == zoneOverride.presetIndex
                    && o.zoneIndex == zoneOverride.zoneIndex)
                {
                    o = zoneOverride;
                    return;
                }
            list.push_back (zoneOverride);
        },
        false);
}

bool AudioEngine::revertSf2Zone (int index, int bankIndex, int presetIndex, int zoneIndex)
{
    return updateSf2Zones (
        index,
        [&] (std::vector<Sf2ZoneOverride>& list) {
            // If the zone has no edits the list stays as it was and the call still succeeds; false
            // means only that the index is not a SoundFont instrument.
            list.erase (std::remove_if (list.begin(), list.end(),
                                        [&] (const Sf2ZoneOverride& o) {
                                            return o.bankIndex == bankIndex && o.presetIndex == presetIndex
                                                   && o.zoneIndex == zoneIndex;
                                        }),
                        list.end());
        },
        false);
}

bool AudioEngine::resetSf2Tweaks (int index)
{
    // An empty list gives tables without zone edits; `true` also returns the modifiers to their
    // defaults in the same step.
    return updateSf2Zones (index, [] (std::vector<Sf2ZoneOverride>& list) { list.clear(); }, true);
}

// --- zone export ----------------------------------------------------------------------

int AudioEngine::extractSf2ZoneToSampleInstrument (int index, int bankIndex, int presetIndex, int zoneIndex, juce::String* error)
{
    // The playing data is immutable, so the audio is copied after the lock.
    SoundFontPlayer::DataPtr data;
    {
        const ProjectLock::SharedGuard guard (projectLock);
        if (! isSoundFontIndex (index))
            return -1;
        data = instrumentRuntimes[(size_t) index]->soundFont.getPlayingData();
    }

    // A separate player reads the zone from the shared data, so the instrument's own player and
    // its sounding voices are not involved in the export.
    SoundFontPlayer reader;
    juce::AudioBuffer<float> audio;
    double zoneRate = 44100.0;
    SoundFontZone zone;
    if (! reader.loadData (data) || ! reader.copyZoneAudio (bankIndex, presetIndex, zoneIndex, audio, zoneRate, zone))
        return -1;

    const auto name = zone.name.isNotEmpty() ? zone.name : juce::String ("SF2 Zone");
    // Modes 1 and 3 both end up as the sampler's loop mode 1, mode 0 becomes a one-shot, and
    // another value gives neither.
    const bool loopOn = zone.loopMode == 1 || zone.loopMode == 3;
    const bool oneShot = zone.loopMode == 0;
    const auto length = audio.getNumSamples();
    // The zone's points count from the same origin as zone.start, while the exported audio begins
    // at 0. With start 1000, loop start 1400 and loop end 2000 the loop becomes 400 to 1000. A
    // loop start before the zone is moved to 0, and a loop end not after its start becomes the
    // full length.
    const auto loopStart = juce::jmax<int64_t> (0, (int64_t) zone.loopStart - (int64_t) zone.start);
    const auto loopEnd = zone.loopEnd > zone.start ? (int64_t) zone.loopEnd - (int64_t) zone.start : (int64_t) length;
    const auto fineCents = juce::jlimit (-100.0f, 100.0f, (zone.tune - std::round (zone.tune)) * 100.0f);

    auto baseName = juce::File::createLegalFileName (name);
    if (baseName.isEmpty())
        baseName = "sf2_zone";
    // The piece of a random id keeps two exports of the same zone, or of zones with the same name,
    // from using one file.
    const auto target = getProjectSampleFolder().getChildFile (baseName + "_" + juce::Uuid().toString().substring (0, 8) + ".wav");
    // The file and the slot keep the zone's own rate: a rate raised to a
    // floor would play the sample higher, and after a reload the file's rate
    // is all that is left of it. Zones of both parsers have a rate above 0.
    const auto rate = zoneRate > 0.0 ? zoneRate : 44100.0;
    // An empty zone stops here, before a file is written.
    if (length < 1)
        return -1;
    juce::String writeError;
    if (! writeMonoWav24 (target, audio, rate, writeError))
    {
        if (error != nullptr)
            *error = writeError;
        return -1;
    }

    // The record is what a saved song keeps and refers to the file; the slot below holds the audio
    // for use right now. Both must describe the same rate, root and loop, or the instrument would
    // sound different after a reload.
    Instrument record;
    record.name = name;
    record.kind = InstrumentKind::Sampler;
    record.sampleFilePath = target.getFullPathName();
    record.sampleLoopMode = loopOn ? 1 : 0;
    // The offsets were worked out in 64 bits and are limited before the cast, since a value too
    // large for an int would otherwise come out wrong.
    record.sampleLoopStart = (int) juce::jmin<int64_t> (loopStart, std::numeric_limits<int>::max());
    record.sampleLoopEnd = (int) juce::jmin<int64_t> (loopEnd, std::numeric_limits<int>::max());
    record.sampleRootNote = juce::jlimit (0, 127, zone.rootKey);
    record.sampleOneShot = oneShot;
    record.sampleFineCents = fineCents;

    SampleSlot slot;
    slot.name = name;
    slot.sampleRate = rate;
    slot.rootNote = record.sampleRootNote;
    slot.oneShot = oneShot;
    slot.loopMode = loopOn ? 1 : 0;
    slot.loopStart = record.sampleLoopStart;
    slot.loopEnd = record.sampleLoopEnd;
    slot.fineCents = fineCents;
    slot.buffer = std::move (audio);

    reserveSpareRuntime (true);
    const ProjectLock::ExclusiveGuard guard (projectLock);
    if ((int) project.instruments.size() >= kMaxInstruments)
        return -1;
    const auto added = project.addInstrument (std::move (record));
    ensureInstrumentRuntime ((int) project.instruments.size());
    if (added >= 0)
    {
        auto& runtime = *instrumentRuntimes[(size_t) added];
        // The sampler returns the slot it used, and only then can the record refer to it. It is
        // written through the project's list because `record` was moved into it above.
        project.instruments[(size_t) added].sampleSlot = runtime.sampler.setSlot (std::move (slot), -1);
        runtime.assignedTrack = getSelectedTrack();
        selectedInstrument = added;
        editGeneration.fetch_add (1);
    }
    return added;
}

// --- audio thread -----------------------------------------------------------------------

void AudioEngine::dispatchSoundFontEvent (InstrumentRuntime& runtime, const SequencerEvent& event, int track)
{
    auto& player = runtime.soundFont;
    switch (event.kind)
    {
        // The event's column serves as the player's channel, so the NoteOff and the changes below
        // find the voice by the same column and track. The value is the velocity, limited to 0 to
        // 1.
        case SequencerEvent::NoteOn: player.noteOn (event.column, event.note, juce::jlimit (0.0f, 1.0f, event.value), 0.0f, track); break;
        case SequencerEvent::NoteOff: player.noteOff (event.column, track); break;
        case SequencerEvent::Pitch:
        case SequencerEvent::Volume:
        case SequencerEvent::Pan:
            for (auto& v : player.getVoices())
            {
                // A negative track matches voices of all tracks. Several voices can match, for
                // example when a note has layered zones, and each of them gets the change.
                if (! v.active || v.channel != event.column || (track >= 0 && v.track != track))
                    continue;
                if (event.kind == SequencerEvent::Pitch)
                    v.pitchOffset = event.value;
                else if (event.kind == SequencerEvent::Volume)
                    v.level = juce::jlimit (0.0f, 1.5f, event.value);
                else // the zone's own position stays the centre the pan moves around
                    v.pan = juce::jlimit (-1.0f, 1.0f, event.value + v.zone.pan);
            }
            break;
        default: break;
    }
}

// The counts must not exceed the sizes of the instrument, runtime and track buffer lists; nothing
// is tested here.
void AudioEngine::renderSoundFonts (int start, int count, int trackCount, int instrumentCount)
{
    for (int i = 0; i < instrumentCount; ++i)
    {
        auto& player = instrumentRuntimes[(size_t) i]->soundFont;
        // An instrument without sounding voices is skipped before the loop over the tracks, so
        // idle SoundFonts cost next to nothing.
        if (project.instruments[(size_t) i].kind != InstrumentKind::SoundFont || ! player.hasActiveVoices())
            continue;
        // One pass per track, each with its own buffer, so an instrument played from two tracks
        // goes through the mix of both.
        for (int t = 0; t < trackCount; ++t)
            player.renderNextBlock (trackBuffers[(size_t) t], start, count, t);
    }
}

// --- audition -----------------------------------------------------------------------------

void AudioEngine::PreviewLock::lock() noexcept
{
    // Waits until the flag is free, backing off more as tries go up. For callers that may wait;
    // renderPreview and stopAudition use tryLock instead.
    for (int tries = 0; ! tryLock(); ++tries)
        ProjectLock::backOff (tries);
}

bool AudioEngine::previewAudioBuffer (const juce::AudioBuffer<float>& buffer, double rate, int startSample, int endSample)
{
    const auto total = buffer.getNumSamples();
    // Playback interpolates between a frame and the next one, so fewer than two frames cannot be
    // played.
    if (total < 2 || buffer.getNumChannels() < 1)
        return false;

    // Leaves at least two frames after the start: with 100 frames a start of 150 becomes 98.
    const auto start = juce::jlimit (0, total - 2, startSample);
    // An end that leaves fewer than two frames or lies past the buffer means up to the end. With
    // 1000 frames and start 200, an end of 500 plays 300 frames, while 201 or 0 plays 800.
    const auto end = (endSample > start + 1 && endSample <= total) ? endSample : total;
    const auto length = end - start;
    if (length < 2)
        return false;

    const auto channels = juce::jmin (buffer.getNumChannels(), 2);
    juce::AudioBuffer<float> copy (channels, length);
    // A new buffer's contents are undefined, so a source that is marked as cleared must give a
    // cleared copy.
    if (buffer.hasBeenCleared())
        copy.clear();
    else
        for (int c = 0; c < channels; ++c)
            copy.copyFrom (c, 0, buffer, c, start, length);

    // The copy is finished by now, so the lock is held only for a swap and a few assignments.
    // While it is held, the audio thread leaves the audition out of its block.
    previewLock.lock();
    if (previewPlayer != nullptr)
        previewPlayer->killAllVoices();
    previewSoundFontPlaying = false;
    std::swap (previewBuffer, copy);
    previewSampleRate = sourceRate (rate);
    previewPlayPosition = 0.0;
    // Playback counts from 0 within the copy; the offset turns that back into a position in the
    // caller's buffer for the display.
    previewStartOffset = start;
    previewDisplayPosition = (double) start;
    previewBufferPlaying = true;
    previewLock.unlock();
    return true; // the former buffer is freed with `copy`, after the lock
}

bool AudioEngine::previewAudioFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return false;

    const auto rate = sourceRate (reader->sampleRate);
    // The rate limit keeps the product at 9216000 frames or less, which fits an int; a shorter
    // file gives its own length.
    const auto length = (int) juce::jmin<int64_t> ((int64_t) (juce::jmin (rate, kPreviewMaxRate) * kPreviewMaxSeconds),
                                                   reader->lengthInSamples);
    if (length < 2)
        return false;

    const auto channels = juce::jlimit (1, 2, (int) reader->numChannels);
    juce::AudioBuffer<float> decoded;
    // The memory is asked for before the lock is taken, so a failure leaves the current audition
    // playing.
    try
    {
        decoded.setSize (channels, length);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    // The last two flags choose the left and right source channels; for a mono file only the first
    // is read.
    if (! reader->read (&decoded, 0, length, 0, true, channels > 1))
        return false;

    previewLock.lock();
    if (previewPlayer != nullptr)
        previewPlayer->killAllVoices();
    previewSoundFontPlaying = false;
    std::swap (previewBuffer, decoded);
    previewSampleRate = rate;
    previewPlayPosition = 0.0;
    previewStartOffset = 0;
    previewDisplayPosition = 0.0;
    previewBufferPlaying = true;
    previewLock.unlock();
    return true;
}

bool AudioEngine::previewSoundFontFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    const auto rate = atLeast8k (sampleRate.load());
    auto player = std::make_unique<SoundFontPlayer>();
    player->setSampleRate (rate);
    if (! player->loadFile (file))
        return false;
    player->setBankAndPreset (0, 0);
    // The note is started while the player is still private to this function, so it needs no lock,
    // and the audio thread finds it already sounding after the swap.
    player->noteOn (0, 60, 0.85f, 0.0f, 0);

    previewLock.lock();
    previewBufferPlaying = false;
    std::swap (previewPlayer, player);
    // Counted in output samples at the rate the player was given, about 40800 at 48000 Hz.
    previewNoteTimeLeft = (int) (kPreviewNoteSeconds * rate);
    previewNoteReleased = false;
    previewSoundFontPlaying = true;
    previewLock.unlock();
    return true; // the former preview player goes with `player`, after the lock
}

void AudioEngine::triggerPreviewNote (int instrumentIndex, int pad, float velocity)
{
    const ProjectLock::ExclusiveGuard guard (projectLock);
    if (instrumentIndex < 0 || instrumentIndex >= (int) project.instruments.size()
        || instrumentIndex >= (int) instrumentRuntimes.size())
        return;
    const auto& record = project.instruments[(size_t) instrumentIndex];
    // Only samplers have pads; other kinds are left alone without a message.
    if (record.kind != InstrumentKind::Sampler)
        return;

    auto& runtime = *instrumentRuntimes[(size_t) instrumentIndex];
    // The inner jmax keeps the range valid for a project without tracks, where the result is 0.
    const auto track = juce::jlimit (0, juce::jmax ((int) project.tracks.size() - 1, 0), getSelectedTrack());
    runtime.assignedTrack = track;
    const auto note = juce::jlimit (0, 127, record.samplerBaseNote + pad);
    // The pad number is folded into eight channels, so pads 3 and 11 share channel 3. The lowest
    // velocity is 0.05, which keeps a very light tap audible.
    runtime.sampler.noteOn (pad & 7, (float) note, pad, juce::jlimit (0.05f, 1.0f, velocity), 0.0f, 0.0f, track);
}

void AudioEngine::stopAudition()
{
    // The flags are cleared without the lock, which is enough to make renderPreview return early
    // from its next block on.
    previewBufferPlaying = false;
    previewSoundFontPlaying = false;
    previewDisplayPosition = -1.0;
    // Only tried, so stopping does not wait. If the lock is busy the voices stay in the player,
    // but they are not rendered while the flag is off, and the next audition kills them or
    // replaces the player.
    if (previewLock.tryLock())
    {
        if (previewPlayer != nullptr)
            previewPlayer->killAllVoices();
        previewLock.unlock();
    }
}

void AudioEngine::renderPreview (juce::AudioBuffer<float>& out, int numSamples)
{
    // Spares the lock in the usual case that nothing is being auditioned.
    if (! previewBufferPlaying.load() && ! previewSoundFontPlaying.load())
        return;
    // The audio thread must not wait, so if another thread is swapping the audition this block
    // goes without it.
    if (! previewLock.tryLock())
        return;

    if (previewBufferPlaying.load() && previewBuffer.getNumSamples() >= 2 && out.getNumChannels() > 0)
    {
        // Source frames per output sample: a 44100 Hz sample on a 48000 Hz output moves on by
        // 0.91875. The floor of 0.05 keeps the position moving for very low source rates.
        const auto step = juce::jmax (0.05, previewSampleRate / atLeast8k (sampleRate.load()));
        const auto last = previewBuffer.getNumSamples() - 1;
        const auto* left = previewBuffer.getReadPointer (0);
        const auto* right = previewBuffer.getNumChannels() > 1 ? previewBuffer.getReadPointer (1) : left;
        auto* outLeft = out.getWritePointer (0);
        auto* outRight = out.getNumChannels() > 1 ? out.getWritePointer (1) : nullptr;

        bool playingOn = true;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto index = (int) previewPlayPosition;
            // The interpolation reads index + 1, so playback ends at the last frame and does not
            // start from it.
            if (index >= last)
            {
                playingOn = false;
                break;
            }
            const auto frac = (float) (previewPlayPosition - index);
            // Adds to the output, which already holds the mix. At position 10.25 the result is
            // three quarters of frame 10 and one quarter of frame 11.
            outLeft[i] += kPreviewGain * (left[index] + frac * (left[index + 1] - left[index]));
            if (outRight != nullptr)
                outRight[i] += kPreviewGain * (right[index] + frac * (right[index + 1] - right[index]));
            previewPlayPosition += step;
        }

        // Reported in frames of the caller's buffer; -1 tells the display that nothing is playing.
        if (playingOn)
            previewDisplayPosition = previewStartOffset + previewPlayPosition;
        else
        {
            previewBufferPlaying = false;
            previewDisplayPosition = -1.0;
        }
    }

    if (previewSoundFontPlaying.load() && previewPlayer != nullptr)
    {
        if (! previewNoteReleased)
        {
            // Counted in whole blocks before rendering, so the release can come up to a block
            // early. With 40800 samples and blocks of 512 the 80th block brings the count to -160,
            // and the note is released at the start of that block.
            previewNoteTimeLeft -= numSamples;
            if (previewNoteTimeLeft < 1)
            {
                // One-shot voices are left out, so drums and similar sounds play to their end and
                // are not cut by the note time.
                for (auto& v : previewPlayer->getVoices())
                    if (v.active && v.track == 0 && v.channel >= 0 && v.channel <= 2 && ! v.oneShot)
                        v.release (false);
                previewNoteReleased = true;
            }
        }
        previewPlayer->renderNextBlock (out, 0, numSamples, -1);
        // Waits for the release tails to fade. A sound that ends before the note time keeps the
        // flag set until that time is over.
        if (previewNoteReleased && ! previewPlayer->hasActiveVoices())
            previewSoundFontPlaying = false;
    }

    previewLock.unlock();
}
} // namespace velmora
