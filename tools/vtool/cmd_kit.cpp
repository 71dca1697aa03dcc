// vtool kit: the drum kit a folder of samples or an SFZ file would become.
#include "tools/vtool/KitPlan.h"
#include "tools/vtool/Vtool.h"

#include "import/DrumKitBuilder.h"

namespace
{
// Other leaves the switch by break, and there is no default case, so a compiler that warns about
// unhandled enum values can point out a category added later. Until it has a case, such a value
// reads "other".
const char* categoryName (velmora::DrumCategory category)
{
    switch (category)
    {
        case velmora::DrumCategory::Kick: return "kick";
        case velmora::DrumCategory::Snare: return "snare";
        case velmora::DrumCategory::Clap: return "clap";
        case velmora::DrumCategory::ClosedHat: return "closedHat";
        case velmora::DrumCategory::OpenHat: return "openHat";
        case velmora::DrumCategory::Tom: return "tom";
        case velmora::DrumCategory::Cymbal: return "cymbal";
        case velmora::DrumCategory::Percussion: return "percussion";
        case velmora::DrumCategory::Other: break;
    }
    return "other";
}

// The slot is counted from the sampler's base note: base 36 and slot 2 give a playsNote of 38. The
// pad's own note is listed separately, because it is a stored value and need not agree with that
// sum.
juce::var padJson (const velmora::KitPad& pad, int slot, int baseNote)
{
    juce::Array<juce::var> layers;
    for (const auto& layer : pad.layers)
        layers.add (vtool::object ({ { "filePath", layer.filePath },
                                     { "velLo", layer.velLo },
                                     { "velHi", layer.velHi },
                                     { "gainDb", layer.gainDb },
                                     { "tuneSemis", layer.tuneSemis } }));
    const auto& p = pad.params;
    return vtool::object ({ { "slot", slot },
                            { "playsNote", baseNote + slot },
                            { "name", pad.name },
                            { "note", pad.note },
                            { "category", categoryName (velmora::guessDrumCategory (pad)) },
                            { "isOneShot", pad.isOneShot },
                            { "rrMode", pad.rrMode },
                            { "chokeGroup", p.chokeGroup },
                            { "gainDb", p.gainDb },
                            { "tuneSemis", p.tuneSemis },
                            { "fineCents", p.fineCents },
                            { "pan", p.pan },
                            { "volEnvEnabled", p.volEnvEnabled },
                            { "filterEnabled", p.filterEnabled },
                            { "layers", layers } });
}

} // namespace

// Defined outside the unnamed namespace as a function of vtool, so code in other files can call
// it. It plans only: the kit is built in memory, printed and dropped.
int vtool::kitPlanCommand (const juce::StringArray& args)
{
    if (args.size() != 2 || args[0] != "plan")
        return vtool::fail ("usage: kit plan PATH  (a folder of samples or an .sfz file)");

    velmora::DrumKitBuild kit;
    // A failure is not returned at once, because the kit may hold messages that belong in the
    // output.
    const auto ok = velmora::buildDrumKit (vtool::fileArg (args[1]), kit);

    juce::Array<juce::var> pads, messages;
    // padSlots is read alongside pads by index. A pad beyond its end gets slot -1 instead of a
    // read past the vector.
    for (size_t i = 0; i < kit.pads.size(); ++i)
        pads.add (padJson (kit.pads[i], i < kit.padSlots.size() ? kit.padSlots[i] : -1, kit.samplerBaseNote));
    for (const auto& m : kit.messages)
        messages.add (m);

    vtool::printJson (vtool::object ({ { "ok", ok },
                                       { "name", kit.name },
                                       { "samplerPadLayout", kit.samplerPadLayout },
                                       { "padCount", velmora::getPadCountForLayout (kit.samplerPadLayout) },
                                       { "samplerBaseNote", kit.samplerBaseNote },
                                       { "pads", pads },
                                       { "messages", messages } }));
    // The full JSON is already printed here, so the error needs only the first message, or a fixed
    // sentence when there is none.
    if (! ok)
        return vtool::fail (kit.messages.isEmpty() ? juce::String ("no kit could be planned") : kit.messages[0]);
    return 0;
}
