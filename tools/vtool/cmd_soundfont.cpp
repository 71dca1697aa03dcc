// vtool sf2 / sfz: what the SoundFont and SFZ readers make of a file.
#include "tools/vtool/Vtool.h"

#include "engine/AudioEngine.h"
#include "import/sfz/SfzParser.h"
#include "instruments/soundfont/Sf2Parser.h"
#include "instruments/soundfont/SfzLoader.h"

#include <iostream>

namespace
{
// Sample positions are widened to juce::int64 because juce::var keeps integers as int or int64,
// and a plain int would cut off large offsets. Other fields keep the type they have in the zone. A
// field added to SoundFontZone shows up in the dump once it is also listed here.
juce::var zoneJson (const velmora::SoundFontZone& z)
{
    return vtool::object ({ { "name", z.name },
                            { "start", (juce::int64) z.start },
                            { "end", (juce::int64) z.end },
                            { "loopStart", (juce::int64) z.loopStart },
                            { "loopEnd", (juce::int64) z.loopEnd },
                            { "loopMode", z.loopMode },
                            { "sampleRate", z.sampleRate },
                            { "keyLo", z.keyLo },
                            { "keyHi", z.keyHi },
                            { "velLo", z.velLo },
                            { "velHi", z.velHi },
                            { "rootKey", z.rootKey },
                            { "tune", z.tune },
                            { "gain", z.gain },
                            { "pan", z.pan },
                            { "cutoffHz", z.cutoffHz },
                            { "attackSec", z.attackSec },
                            { "decaySec", z.decaySec },
                            { "sustainLevel", z.sustainLevel },
                            { "releaseSec", z.releaseSec },
                            { "exclusiveClass", z.exclusiveClass },
                            { "group", z.group },
                            { "offBy", z.offBy },
                            { "oneShot", z.oneShot } });
}

// Builds the JSON from the inside out: zones, then presets, then banks. juce::var copies an array
// when it is made from one, so each list has to be complete before it is put into its parent
// object; entries added later would not show.
juce::var dataJson (const velmora::SoundFontData& data, bool withZones)
{
    juce::Array<juce::var> banks;
    for (const auto& bank : data.banks)
    {
        juce::Array<juce::var> presets;
        for (const auto& preset : bank.presets)
        {
            // The zone count is written with or without withZones, so a short dump still shows
            // which presets are empty.
            auto p = vtool::object ({ { "number", preset.number }, { "name", preset.name }, { "zoneCount", (int) preset.zones.size() } });
            if (withZones)
            {
                juce::Array<juce::var> zones;
                for (const auto& z : preset.zones)
                    zones.add (zoneJson (z));
                // The var holds a reference-counted object, so setting a property through
                // getDynamicObject changes the same object that is added to the presets below.
                p.getDynamicObject()->setProperty ("zones", zones);
            }
            presets.add (p);
        }
        banks.add (vtool::object ({ { "number", bank.number }, { "name", bank.name }, { "presets", presets } }));
    }
    return vtool::object ({ { "name", data.name },
                            { "filePath", data.filePath },
                            { "samplePoints", (juce::int64) data.pcmSize() },
                            { "banks", banks } });
}

bool takeFlag (juce::StringArray& args, const char* flag)
{
    const bool present = args.contains (flag);
    args.removeString (flag);
    return present;
}

juce::var stringsJson (const juce::StringArray& strings)
{
    juce::Array<juce::var> list;
    for (const auto& s : strings)
        list.add (s);
    return list;
}

// Takes the arguments by value because takeFlag edits the list; the caller's copy stays whole.
int sf2Dump (juce::StringArray args)
{
    const bool withZones = takeFlag (args, "--zones");
    if (args.size() != 2 || args[0] != "dump")
        return vtool::fail ("usage: sf2 dump FILE [--zones]");
    const auto file = vtool::fileArg (args[1]);
    juce::MemoryBlock bytes;
    // The existsAsFile test turns folders away before the read. An empty or malformed file that
    // can be read goes on to the parser, which reports through a null result and the error text.
    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        return vtool::fail ("cannot read " + file.getFullPathName());
    juce::String error;
    const auto data = velmora::parseSoundFont (bytes.getData(), bytes.getSize(), file.getFileNameWithoutExtension(),
                                               file.getFullPathName(), &error);
    if (data == nullptr)
        return vtool::fail (file.getFileName() + ": " + error);
    return vtool::printJson (dataJson (*data, withZones));
}

// Reads the file twice on purpose of output: loadSfzFile gives the raw regions and opcodes as
// written, parseSfz gives the instrument they load into. The result shows both side by side.
int sfzDump (juce::StringArray args)
{
    const bool withZones = takeFlag (args, "--zones");
    if (args.size() != 2 || args[0] != "dump")
        return vtool::fail ("usage: sfz dump FILE [--zones]");
    const auto file = vtool::fileArg (args[1]);

    velmora::SfzFile parsed;
    // A failed load alone does not end the command. If any region or message came out of it, the
    // dump goes on, so that the messages reach the user; only a load that yields nothing at all is
    // reported as unreadable.
    if (! velmora::loadSfzFile (file, parsed) && parsed.regions.empty() && parsed.messages.isEmpty())
        return vtool::fail ("cannot read " + file.getFullPathName() + " (missing or empty)");

    juce::Array<juce::var> regions;
    for (const auto& region : parsed.regions)
    {
        // The raw pointer has no owner until juce::var (opcodes) wraps it below; from then on the
        // var's reference count keeps it alive. An early exit put between the two would leak it.
        auto* opcodes = new juce::DynamicObject();
        for (const auto& [name, value] : region.opcodes)
            opcodes->setProperty (name, value);
        regions.add (vtool::object ({ { "samplePath", region.samplePath }, { "opcodes", juce::var (opcodes) } }));
    }

    juce::StringArray warnings;
    const auto data = velmora::parseSfz (file, &warnings);
    // The instrument is a void var, null in the JSON, when parseSfz returns nothing. withZones
    // affects this part alone; the raw regions are always listed.
    auto result = vtool::object ({ { "regions", regions },
                                   { "messages", stringsJson (parsed.messages) },
                                   { "warnings", stringsJson (warnings) },
                                   { "instrument", data != nullptr ? dataJson (*data, withZones) : juce::var() } });
    // The JSON is printed before failing, so the messages and warnings that may explain the
    // missing instrument are not lost.
    if (data == nullptr)
    {
        vtool::printJson (result);
        return vtool::fail (file.getFileName() + ": no playable region");
    }
    return vtool::printJson (result);
}

// The value after the flag at `flagIndex`, or empty when it is missing or is
// another option.
juce::String valueAfter (const juce::StringArray& args, int flagIndex)
{
    // JUCE's StringArray returns an empty string for an index past the end, so a flag in last
    // place needs no bounds check. With "--soundfont --bank 1" the next word starts with "--" and
    // also counts as missing.
    const auto value = args[flagIndex + 1];
    return value.startsWith ("--") ? juce::String() : value;
}

// Shared by --soundfont and --sfz. Returns the new instrument's index, or -1 with error set when
// the option, the file type, the bank or the preset is refused.
int addSoundFontForNote (const juce::StringArray& args, int flagIndex, velmora::AudioEngine& engine, juce::String& error,
                         bool sfz)
{
    const auto path = valueAfter (args, flagIndex);
    if (path.isEmpty())
    {
        error = juce::String (sfz ? "--sfz" : "--soundfont") + " needs a FILE";
        return -1;
    }
    const auto file = vtool::fileArg (path);
    // Compares two booleans: the command fails when the flag and the extension disagree, in either
    // direction. Anything not ending in .sfz, in any letter case, is left to --soundfont.
    if (sfz != file.getFileExtension().equalsIgnoreCase (".sfz"))
    {
        error = sfz ? "--sfz takes an .sfz file; use --soundfont for SF2 banks"
                    : "--soundfont takes an SF2 bank; use --sfz for .sfz files";
        return -1;
    }

    juce::StringArray warnings;
    const auto index = engine.addSoundFontInstrument (file, &error, &warnings);
    // Warnings go to stderr so that they do not mix with JSON on stdout, and are printed even when
    // the load failed.
    for (const auto& w : warnings)
        std::cerr << "warning: " << w << std::endl;
    // An SFZ instrument has no bank or preset to choose, so it is done here, as is a failed load,
    // whose negative index is passed on.
    if (index < 0 || sfz)
        return index;

    // --bank and --preset name SoundFont bank and preset numbers; the engine
    // selects by index into the parsed lists.
    const auto bankNumber = (int) vtool::optionNumber (args, "--bank", -1.0);
    // -1 stands for an option that was not given, so a negative number typed by the user means the
    // same.
    const auto presetNumber = (int) vtool::optionNumber (args, "--preset", -1.0);
    if (bankNumber < 0 && presetNumber < 0)
        return index;

    const auto data = engine.getSoundFontData (index);
    // An option left out keeps index 0: --bank alone takes the first preset of that bank, and
    // --preset alone searches the first bank.
    int bankIndex = 0, presetIndex = 0;
    if (bankNumber >= 0)
    {
        // Turns the number into a list position. With banks numbered 0, 8 and 128, "--bank 128"
        // gives index 2. The loop runs to the end, so of several banks with the same number the
        // last is taken.
        bankIndex = -1;
        for (size_t b = 0; b < data->banks.size(); ++b)
            if (data->banks[b].number == bankNumber)
                bankIndex = (int) b;
        if (bankIndex < 0)
        {
            error = file.getFileName() + " has no bank " + juce::String (bankNumber);
            return -1;
        }
    }
    if (presetNumber >= 0)
    {
        presetIndex = -1;
        // Depends on bankIndex being settled above, since preset numbers are looked up inside one
        // bank.
        const auto& presets = data->banks[(size_t) bankIndex].presets;
        for (size_t p = 0; p < presets.size(); ++p)
            if (presets[p].number == presetNumber)
                presetIndex = (int) p;
        if (presetIndex < 0)
        {
            error = file.getFileName() + " has no preset " + juce::String (presetNumber) + " in bank "
                    + juce::String (data->banks[(size_t) bankIndex].number);
            return -1;
        }
    }
    engine.setInstrumentBank (index, bankIndex);
    engine.setInstrumentProgram (index, presetIndex);
    return index;
}

// These static objects are constructed before main runs, handing over the flag, its help text and
// the callback. The two lambdas differ only in the last argument, which tells the shared function
// which flag it serves.
const vtool::NoteOptionRegistrar soundFontNoteOption ({ "--soundfont", "FILE [--bank B] [--preset P]",
                                                         [] (const juce::StringArray& args, int flagIndex,
                                                             velmora::AudioEngine& engine, juce::String& error) {
                                                             return addSoundFontForNote (args, flagIndex, engine, error, false);
                                                         } });
const vtool::NoteOptionRegistrar sfzNoteOption ({ "--sfz", "FILE",
                                                   [] (const juce::StringArray& args, int flagIndex,
                                                       velmora::AudioEngine& engine, juce::String& error) {
                                                       return addSoundFontForNote (args, flagIndex, engine, error, true);
                                                   } });

vtool::Registrar sf2Command ("sf2", "dump FILE [--zones]  (banks, presets and zones of a SoundFont 2 bank)",
                             [] (const juce::StringArray& args) { return sf2Dump (args); });
vtool::Registrar sfzCommand ("sfz", "dump FILE [--zones]  (regions of an SFZ file and the instrument they load into)",
                             [] (const juce::StringArray& args) { return sfzDump (args); });
} // namespace
