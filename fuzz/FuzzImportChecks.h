#pragma once

// What every imported song must be, however hostile its file: checked after
// each conversion of the module fuzz targets.
#include "document/Project.h"
#include "import/module/ModuleBytes.h"
#include "import/module/ModuleConversion.h"

#include <juce_core/juce_core.h>

namespace velmora::fuzz
{
// A scratch folder for the sample files, emptied after every run and removed at exit.
inline const juce::File& samplesFolder()
{
    struct Scratch
    {
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("velmora-fuzz-import-" + juce::String (juce::Time::currentTimeMillis()));
        Scratch() { folder.createDirectory(); }
        ~Scratch() { folder.deleteRecursively(); }
    };
    static const Scratch scratch;
    return scratch.folder;
}

inline void clearSamples()
{
    for (const auto& child : samplesFolder().findChildFiles (juce::File::findDirectories, false))
        child.deleteRecursively();
}

inline void checkSong (const Project& song)
{
    if (song.tracks.empty() || song.tracks.size() > 32 || song.instruments.empty() || song.instruments.size() > 256
        || song.patterns.empty())
        __builtin_trap();
    for (const auto& clip : song.clips)
        if (clip.trackIndex < 0 || clip.trackIndex >= (int) song.tracks.size() || song.findPattern (clip.patternId) == nullptr
            || ! (clip.lengthBeats > 0.0) || clip.lengthBeats > 64.0)
            __builtin_trap();
    for (const auto& pattern : song.patterns)
    {
        if (pattern.beats < 1 || pattern.beats > 64 || pattern.rowCount() != pattern.beats * pattern.stepsPerBeat)
            __builtin_trap();
        for (const auto& row : pattern.rows)
            for (const auto& note : row.notes)
                if (note.instrument >= (int) song.instruments.size() || note.note > 127 || note.volume > 127 || note.pan > 127)
                    __builtin_trap();
    }
    for (const auto& point : song.tempoLane)
        if (! (point.bpm >= 30.0 && point.bpm <= 300.0))
            __builtin_trap();
    if (song.liveSceneNames.size() > 16)
        __builtin_trap();
}

// One run of a module reader's fuzz target: a refusal must say why, and
// whatever the reader accepts must convert, in the layout the input's length
// picks, into a song that passes `checkSong`.
inline int fuzzModuleReader (bool (*read) (const ModuleBytes&, ImportedSong&, juce::String&), const uint8_t* data, size_t size)
{
    ImportedSong song;
    juce::String error;
    if (! read (ModuleBytes (data, size), song, error))
    {
        if (error.isEmpty())
            __builtin_trap();
        return 0;
    }
    Project project;
    const auto result = convertImportedSong (song, "fuzz", project, samplesFolder(), (ModuleImportMode) (size % 3));
    if (! result.ok)
        __builtin_trap();
    checkSong (project);
    clearSamples();
    return 0;
}
} // namespace velmora::fuzz
