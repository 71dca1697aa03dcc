#pragma once

// Small Standard MIDI files written by csvmidi (Debian midicsv) from text, so
// each test shows the events it is about and none of our own code writes them.
#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace velmora::test
{
struct MidiFixture
{
    int format = 1;
    int division = 480; // ticks per quarter note; above 32767 a time code
    // Per track, its events as csvmidi lines without the track number:
    // "0, Note_on_c, 0, 60, 100". Start_track and End_track are added.
    std::vector<std::vector<std::string>> tracks;

    static bool available() { return juce::File ("/usr/bin/csvmidi").existsAsFile(); }

    juce::String csv() const
    {
        juce::String text;
        text << "0, 0, Header, " << format << ", " << (int) tracks.size() << ", " << division << "\n";
        for (size_t t = 0; t < tracks.size(); ++t)
        {
            const int number = (int) t + 1;
            juce::int64 end = 0;
            text << number << ", 0, Start_track\n";
            for (const auto& line : tracks[t])
            {
                end = std::max (end, juce::String (line).upToFirstOccurrenceOf (",", false, false).getLargeIntValue());
                text << number << ", " << line << "\n";
            }
            text << number << ", " << end << ", End_track\n";
        }
        return text << "0, 0, End_of_file\n";
    }

    // The file's bytes; empty when csvmidi is missing or refuses the text.
    juce::MemoryBlock build() const
    {
        const auto folder = juce::File::createTempFile ("midi-fixture");
        folder.createDirectory();
        const auto in = folder.getChildFile ("in.csv"), out = folder.getChildFile ("out.mid");
        juce::MemoryBlock bytes;
        juce::ChildProcess csvmidi;
        if (in.replaceWithText (csv()) && csvmidi.start (juce::StringArray { "csvmidi", in.getFullPathName(), out.getFullPathName() })
            && csvmidi.waitForProcessToFinish (30000) && csvmidi.getExitCode() == 0)
            out.loadFileAsData (bytes);
        folder.deleteRecursively();
        return bytes;
    }
};

inline std::string noteOn (long tick, int note, int velocity = 100, int channel = 0)
{
    return std::to_string (tick) + ", Note_on_c, " + std::to_string (channel) + ", " + std::to_string (note) + ", "
           + std::to_string (velocity);
}

inline std::string noteOff (long tick, int note, int channel = 0)
{
    return std::to_string (tick) + ", Note_off_c, " + std::to_string (channel) + ", " + std::to_string (note) + ", 0";
}

inline std::string tempoEvent (long tick, long microsecondsPerQuarter)
{
    return std::to_string (tick) + ", Tempo, " + std::to_string (microsecondsPerQuarter);
}

inline std::string trackName (const std::string& name)
{
    return "0, Title_t, \"" + name + "\"";
}
} // namespace velmora::test
