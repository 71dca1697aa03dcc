// Feeds arbitrary bytes to the Standard MIDI file reader and converts what it
// accepts, in the layout the input's length picks.
#include "FuzzImportChecks.h"

#include "import/module/MidiFileReader.h"
#include "import/module/ModuleConversion.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    velmora::ImportedSong song;
    juce::String error;
    if (! velmora::parseMidiFile (data, size, song, error))
    {
        // Only these two refusals are accepted, so rewording either message in the reader traps
        // here until this line matches.
        if (error != "Could not parse Standard MIDI File." && error != "MIDI file contains no note events.")
            __builtin_trap();
        return 0;
    }
    // Checked before the conversion, so a trap here points at the reader. There must be as many
    // orders as patterns.
    if (song.channelCount < 1 || song.channelCount > 32 || song.samples.empty() || song.samples.size() > 16
        || song.patterns.empty() || song.patterns.size() > 64 || song.orders.size() != song.patterns.size())
        __builtin_trap();
    // A cell with a note needs a volume of 1 to 127; without a note, 0 or less passes too.
    for (const auto& pattern : song.patterns)
        for (const auto& row : pattern.cells)
            for (const auto& cell : row)
                if (cell.instrument >= (int) song.samples.size() || cell.note > 127 || cell.volume > 127
                    || (cell.hasNote() && cell.volume < 1))
                    __builtin_trap();
    velmora::Project project;
    // A 100-byte input takes mode 1, as 100 % 3 is 1.
    const auto result = velmora::convertImportedSong (song, "fuzz", project, velmora::fuzz::samplesFolder(),
                                                      (velmora::ModuleImportMode) (size % 3));
    if (! result.ok)
        __builtin_trap();
    velmora::fuzz::checkSong (project);
    // The early return above needs no clearing, since only the conversion is given the samples
    // folder.
    velmora::fuzz::clearSamples();
    return 0;
}
