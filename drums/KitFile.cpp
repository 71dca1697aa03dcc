/*
 * Turns a patch into a JSON tree and back, and moves that JSON between memory and disk. Reading
 * goes from size check to bytes, text, parsed tree and finally patch, stopping at the first step
 * that fails. Writing runs the other way and ends in an atomic replace. Both directions name
 * parameters by padParamId, so the order of entries in a file does not matter.
 */
#include "drums/KitFile.h"

#include "document/AtomicFile.h"
#include "document/JsonText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace veldrum
{
namespace
{
// Kit values are written with at most 15 digits after the decimal point.
double limitDecimals (double value)
{
    // The range given to to_chars leaves out the last byte, which keeps room for the terminator
    // strtod needs. For example, 0.1f widened to double is 0.10000000149011612 and comes back as
    // 0.100000001490116.
    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer) - 1, value, std::chars_format::fixed, 15);
    if (result.ec != std::errc())
        return value;
    *result.ptr = '\0';
    return std::strtod (buffer, nullptr);
}

bool readNumber (const juce::var& v, double& out)
{
    // Text is refused even when it spells a number, so "0.5" in quotes keeps the Init value, while
    // true and false count as 1 and 0.
    if (! (v.isInt() || v.isInt64() || v.isDouble() || v.isBool()))
        return false;
    out = (double) v;
    // A number too large for a double parses as infinite; it is still above
    // (or below) the range and is clamped like any other.
    return ! std::isnan (out);
}
} // namespace

juce::var drumPatchToJson (const DrumPatch& patch)
{
    auto* params = new juce::DynamicObject();
    for (int i = 0; i < numDrumParams; ++i)
        params->setProperty (padParamId (i), limitDecimals ((double) patch.values[(size_t) i]));

    auto* root = new juce::DynamicObject();
    root->setProperty ("name", patch.name);
    root->setProperty ("bank", patch.bank);
    root->setProperty ("params", juce::var (params));
    return juce::var (root);
}

bool drumPatchFromJson (const juce::var& json, DrumPatch& patch)
{
    auto* root = json.getDynamicObject();
    if (root == nullptr)
        return false;

    // The reset waits until the value is known to be an object. From here on the function
    // succeeds, even without a params object, which leaves the Init values in place.
    patch = DrumPatch {};
    if (root->hasProperty ("name"))
        patch.name = root->getProperty ("name").toString();
    if (root->hasProperty ("bank"))
        patch.bank = root->getProperty ("bank").toString();

    if (auto* params = root->getProperty ("params").getDynamicObject())
    {
        for (int i = 0; i < numDrumParams; ++i)
        {
            double value = 0.0;
            const juce::Identifier id (padParamId (i));
            if (params->hasProperty (id) && readNumber (params->getProperty (id), value))
            {
                const auto& spec = paramSpec (i);
                // Clamping happens in double, before the narrowing, so an infinite value ends at
                // the range limit instead of reaching the float.
                patch.values[(size_t) i] = (float) std::clamp (value, (double) spec.minValue, (double) spec.maxValue);
            }
        }
    }
    return true;
}

bool readKitFile (const juce::File& file, DrumPatch& patch, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "The kit file " + file.getFullPathName() + " does not exist.";
        return false;
    }
    if (file.getSize() > maxKitFileBytes)
    {
        error = "The file " + file.getFileName() + " is too large to be a drum kit.";
        return false;
    }

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
    {
        error = "Could not read " + file.getFullPathName() + ".";
        return false;
    }

    juce::var json;
    if (! velmora::json::parse (velmora::json::textFromBytes (bytes.getData(), bytes.getSize()), json, error))
        return false;
    if (! drumPatchFromJson (json, patch))
    {
        error = "The file " + file.getFileName() + " is not a drum kit.";
        return false;
    }
    return true;
}

bool writeKitFile (const juce::File& file, const DrumPatch& patch, juce::String& error)
{
    const auto text = velmora::json::toString (drumPatchToJson (patch));
    // A killed write of any kit in this folder left its temporary here.
    velmora::removeStaleTemporariesIn (file.getParentDirectory(), "*" + file.getFileExtension());
    return velmora::replaceFileAtomically (file, text, &error);
}
} // namespace veldrum
