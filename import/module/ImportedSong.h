#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace velmora
{
// One channel of one row, in the tracker's own terms: notes as MIDI numbers,
// effects as the tracker's effect letters. The flow fields sit beside the
// effect so a cell can break, jump or change speed and still keep one effect.
struct ImportedCell
{
    static constexpr int16_t kEmpty = -1;
    static constexpr int16_t kNoteOff = -2;

    int16_t note = kEmpty;       // 60 is the sample's root pitch; -2 note-off
    int16_t instrument = kEmpty; // 0-based index into ImportedSong::samples
    int16_t volume = kEmpty;     // 0..127
    int16_t pan = kEmpty;        // 0 left .. 127 right
    uint8_t delay = 0;           // note delay in 1/256 row, the song document's unit
    char fxCommand = 0;          // '0'..'9', 'A'..'F', 'M'; 0 none
    uint8_t fxParam = 0;
    bool hasBreak = false;
    uint8_t breakRow = 0;
    bool hasJump = false;
    uint8_t jumpOrder = 0;
    int16_t speed = kEmpty; // new ticks per row
    int16_t tempo = kEmpty; // new tempo (32 and above; OctaMED's from 1)
    // Pattern loop, per channel: 0 marks the row the loop goes back to, a
    // count plays back to it that many times more.
    int16_t patternLoop = kEmpty;
    uint8_t patternDelay = 0; // the row lasts this many rows more (its notes play once)
    uint8_t extraTicks = 0;   // the row lasts this many ticks more
    int8_t tempoSlide = 0;    // tempo added on each tick after the row's first (32..255)
    int8_t fineVolumeSlide = 0; // volume (of 64) added once, on the row's first tick
    // IT's channel volume, which stays with the channel from note to note:
    // set (0..64), and slid as its command's parameter says (0 none).
    int8_t channelVolume = kEmpty;
    uint8_t channelVolumeSlide = 0;
    // Volume (of 64) added on each tick after the row's first by a slide
    // that rides beside the effect (ProTracker's 5xy and 6xy).
    int8_t volumeSlide = 0;
    // The song's global volume, of 128, which every channel plays at: set,
    // slid once on the row's first tick (fine) and on each tick after it.
    int16_t globalVolume = kEmpty;
    int8_t fineGlobalVolumeSlide = 0;
    int8_t globalVolumeSlide = 0;

    bool operator== (const ImportedCell&) const = default;

    bool hasNote() const noexcept { return note >= 0; }
    bool isNoteOff() const noexcept { return note == kNoteOff; }
    bool isEmpty() const noexcept
    {
        return note == kEmpty && instrument < 0 && volume < 0 && pan < 0 && delay == 0 && fxCommand == 0
               && ! hasBreak && ! hasJump && speed < 0 && tempo < 0 && patternLoop < 0 && patternDelay == 0 && extraTicks == 0
               && tempoSlide == 0 && fineVolumeSlide == 0 && channelVolume < 0 && channelVolumeSlide == 0
               && volumeSlide == 0 && globalVolume < 0 && fineGlobalVolumeSlide == 0 && globalVolumeSlide == 0;
    }
};

struct ImportedPattern
{
    int rows = 64;    // 1..256
    int channels = 4; // 1..32
    std::vector<std::vector<ImportedCell>> cells; // [row][channel], always rows x channels
};

// A volume envelope as the players run it, one step a tick from the note's
// start: while the key is held it keeps to its sustain loop (XM's sustain
// point is a loop of one point), and always to its loop.
struct ImportedEnvelope
{
    struct Point
    {
        int tick = 0;
        float level = 1.0f; // 0..1
    };
    std::vector<Point> points; // ascending ticks; empty: the instrument has none
    int sustainStart = -1, sustainEnd = -1; // point indices; -1 none
    int loopStart = -1, loopEnd = -1;

    bool isOn() const noexcept { return ! points.empty(); }
    float levelAt (int tick) const noexcept;
    // The tick after `tick`, held in the sustain loop while `keyHeld`.
    int nextTick (int tick, bool keyHeld) const noexcept;
    // Whether it has come to rest at silence: the note it shapes is over.
    bool hasEnded (int tick, bool keyHeld) const noexcept { return levelAt (tick) <= 0.0f && nextTick (tick, keyHeld) == tick; }
};

struct ImportedSample
{
    juce::String name;
    juce::AudioBuffer<float> audio; // full scale +-1.0
    double c5Speed = 8363.0;        // playback rate in Hz that sounds rootNote
    int rootNote = 60;
    float fineTuneCents = 0.0f;
    int loopMode = 0; // 0 none, 1 forward, 2 ping-pong
    int loopStart = 0;
    int loopEnd = 0; // frame after the loop; 0 or less: the end of the sample
    float volume = 1.0f;       // the default volume of its notes, 0..1
    float globalVolume = 1.0f; // scales everything it plays (IT's sample global volume), 0..1
    // What the instrument that plays it adds: its own global volume (IT),
    // its volume envelope, and the fade after its key is released (the part
    // of full volume lost each tick; 0 none).
    float instrumentVolume = 1.0f;
    ImportedEnvelope volumeEnvelope;
    float fadeOut = 0.0f;
    // A key-off lets the note fade even where it has no envelope (IT's
    // instruments, whose envelope, unless it loops, plays out before the
    // fade); elsewhere it stops a note without one.
    bool keyOffFades = false;
    // What a new note in its channel does to its note (IT): 0 cuts it, 1 lets
    // it go on, 2 lets its key go, 3 fades it. A duplicate check (1 the same
    // note, 2 sample, 3 instrument) first does its action (0 cut, 1 key-off,
    // 2 fade) to a note of the channel that the new note duplicates.
    int newNoteAction = 0;
    int duplicateCheck = 0, duplicateAction = 0;
    bool synthFallback = false; // no usable audio: make a built-in synth instead
    int synthPreset = 1;

    // Audio the sampler can play: at least one channel and two frames.
    bool isUsable() const noexcept { return audio.getNumChannels() >= 1 && audio.getNumSamples() >= 2; }
};

// What a reader found in the file but could not bring in, counted so the
// import's summary can say what was left out.
struct ImportOmissions
{
    int beatsPastTheEnd = 0;      // MIDI: whole beats after the last pattern the song may have
    int notesOverChannelCap = 0;  // MIDI: note-ons that found every channel busy; IT: notes in channels 33-64
    int tracksPastTheLimit = 0;   // MIDI: tracks with notes after the sixteenth
    int samplesNotRead = 0;       // samples the file holds whose audio could not be read or decoded
    int patternsNotRead = 0;      // patterns the file names whose data could not be read
    int commandsNotTranslated = 0; // effect commands the song document has nothing for
    int notesWithoutEcho = 0;      // DBM, MED: notes of channels the player's echo plays through, which the song has no part for
    int filteredNotes = 0;         // IT: notes of instruments whose filter the sampler cannot give
    // MIDI: tempos outside the song's range, held at its nearest, and how
    // much later (negative: earlier) the song ends for it.
    int temposHeld = 0;
    double secondsMovedByHeldTempos = 0.0;

    bool any() const noexcept
    {
        return beatsPastTheEnd > 0 || notesOverChannelCap > 0 || tracksPastTheLimit > 0 || samplesNotRead > 0
               || patternsNotRead > 0 || commandsNotTranslated > 0 || notesWithoutEcho > 0 || filteredNotes > 0;
    }
};

// " Left out: 3 sample(s) not read, 12 effect command(s) not translated."
// with one entry per count above 0, then what held tempos did to the
// song's length; empty when nothing was left out or held.
juce::String describeOmissions (const ImportOmissions& omitted);

// Runs `translate`, which writes one effect command into the cell it is
// given, on the cell, and counts the command as not translated when it
// writes nothing into an empty cell.
template <typename Translate>
void translateCounted (ImportedCell& cell, ImportOmissions& omitted, Translate&& translate)
{
    ImportedCell probe;
    translate (probe);
    if (probe == ImportedCell {})
        ++omitted.commandsNotTranslated;
    translate (cell);
}

// The module as its reader saw it. Every reader fills one; only the
// conversion turns it into a song document.
struct ImportedSong
{
    juce::String formatName;
    juce::String title;
    double tempo = 125.0; // with trackerTiming: ticks at tempo x 2 / 5 per second; else BPM
    int speed = 6;        // ticks per row, 1..255
    int rowsPerBeat = 4;
    bool trackerTiming = true;
    int channelCount = 4;
    std::vector<float> channelPans; // -1 left .. +1 right; may be shorter than channelCount
    std::vector<float> channelVolumes; // 0..1 (IT's channel volume); may be shorter than channelCount
    std::vector<ImportedSample> samples;
    std::vector<ImportedPattern> patterns;
    std::vector<int> orders; // pattern per song position; out-of-range entries are skipped
    // The song's level as the players mix it: its global volume (0..1) and
    // their mixing volume (IT's scale: 48 of 128 is 0.375), by which one
    // channel at full volume plays a full-scale sample.
    float globalVolume = 1.0f;
    float mixingVolume = 0.375f;
    // A four-channel ProTracker module: the players time it by vertical
    // blank (its tempo commands set the speed) when that makes a song of
    // ten minutes or more shorter.
    bool vblankTimingCandidate = false;
    ImportOmissions omitted;
};

// What each key of a tracker instrument plays, where the instrument holds
// several samples or plays its keys at other notes (IT's note map): for
// each note 0..119, the sample (an index into ImportedSong::samples; -1:
// the key plays nothing) and the note it sounds at.
struct ImportedKeyMap
{
    static constexpr int kKeys = 120;
    std::array<int16_t, kKeys> sample {};
    std::array<int16_t, kKeys> note {};

    // Every key plays `sampleIndex` at its own note.
    explicit ImportedKeyMap (int sampleIndex = -1) noexcept;
};

// Gives every note the sample its key chooses of its channel's instrument,
// at the note the key plays, where the reader wrote each cell's instrument
// as an index into `maps`. A note without an instrument number plays its
// channel's instrument, which goes on from pattern to pattern in the order
// the song plays them (each pattern as it is first played); one whose key
// picks another sample than the channel plays names it. A cell that names
// an instrument alone takes the sample of the channel's last key.
void applyKeyMaps (ImportedSong& song, const std::vector<ImportedKeyMap>& maps);

enum class ModuleImportMode : int
{
    straight = 0,
    splitByTrack = 1,
    splitByInstrument = 2
};

// "Straight Import", "Split by Track" or "Split by Instrument".
juce::String moduleImportModeName (ModuleImportMode mode);

struct ModuleImportResult
{
    bool ok = false;
    int mode = 0; // the ModuleImportMode asked for
    juce::String formatName;
    juce::String summary;
    juce::String error;
    int channelCount = 0;
    int patternCount = 0;
    int instrumentCount = 0;
    // Samples left out because their WAV file could not be written.
    int samplesNotWritten = 0;
};

// Resets the pattern to rows (1..256) x channels (1..32) empty cells, whatever it held.
void setImportedPatternShape (ImportedPattern& pattern, int rows, int channels);
} // namespace velmora
