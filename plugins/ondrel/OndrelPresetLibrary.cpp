/*
 * Turns patches and banks into JSON and back, and gathers the user's bank files. A read goes from
 * the file to a juce::var in readJsonObject; then textOr takes the names and patchParamsFromVar
 * the sound values, so a missing member costs a default and not the whole file. A write goes the
 * other way through patchParamsToVar. Both directions walk parameterSpecs(), which makes the
 * parameter ids the member names in the files.
 */
#include "plugins/ondrel/OndrelPresetLibrary.h"

#include "plugins/common/BankJson.h"
#include "plugins/common/PluginFiles.h"
#include "plugins/ondrel/OndrelJson.h"

#include <cmath>

namespace ondrel
{
namespace
{
// On success the value holds a real object, which the callers and textOr rely on when they use
// getDynamicObject() without a null check.
bool readJsonObject (const juce::File& file, juce::var& value, const juce::String& what, juce::String* error)
{
    if (! plugincommon::readJsonFile (file, value, plugincommon::json::HugeNumbers::asInfinity, error))
        return false;
    // An array is an object to juce::var; only a real object will do.
    if (value.getDynamicObject() == nullptr)
        return plugincommon::readFailed (error, file, "it is not " + what);
    return true;
}

// The fallback stands in for an absent member alone; one that is present is turned into text
// whatever its type.
juce::String textOr (const juce::var& object, const char* member, const juce::String& fallback)
{
    const juce::Identifier id (member);
    if (! object.getDynamicObject()->hasProperty (id))
        return fallback;
    return object[id].toString();
}

// The file name without its extension: after the last separator, up to the last dot.
juce::String baseName (const juce::File& file)
{
    return file.getFileNameWithoutExtension();
}
} // namespace

// The setter starts from the record's defaults and needs to assign just what differs. It runs
// once, before the return, and must not be an empty function.
OndrelPreset OndrelPresetLibrary::makeFactoryPreset (const juce::String& name, const juce::String& category,
                                                     const std::function<void (OndrelPatchParams&)>& setter)
{
    OndrelPreset preset { name, category, {} };
    setter (preset.params);
    return preset;
}

juce::File OndrelPresetLibrary::getUserBankFolder()
{
    return plugincommon::userBankFolder ("VelmoraAudio", "Ondrel");
}

std::vector<OndrelBank> OndrelPresetLibrary::scanUserBanks()
{
    std::vector<OndrelBank> result;
    for (const auto& file : plugincommon::bankFilesIn (getUserBankFolder(), "*.ondrelbank"))
    {
        OndrelBank bank { {}, {}, true };
        // A file that cannot be read is left out and the scan goes on; no error text is asked for.
        if (readBankFile (file, bank))
            result.push_back (std::move (bank));
    }
    return result;
}

juce::var OndrelPresetLibrary::patchParamsToVar (const OndrelPatchParams& params)
{
    auto* object = new juce::DynamicObject();
    for (const auto& spec : parameterSpecs())
        std::visit ([&] (auto field) { object->setProperty (spec.id, params.*field); }, spec.field);
    // The var takes over the reference-counted object and frees it with the last copy.
    return juce::var (object);
}

OndrelPatchParams OndrelPresetLibrary::patchParamsFromVar (const juce::var& value)
{
    OndrelPatchParams params;
    auto* object = value.getDynamicObject();
    if (object == nullptr)
        return params;
    for (const auto& spec : parameterSpecs())
    {
        const juce::Identifier id (spec.id);
        if (! object->hasProperty (id))
            continue;
        const auto& member = object->getProperty (id);
        // JUCE's conversions: true is 1, a string the number it begins with,
        // null, arrays and objects 0.
        const double number = member.isBool() ? (static_cast<bool> (member) ? 1.0 : 0.0) : static_cast<double> (member);
        std::visit (
            [&] (auto field)
            {
                using Field = std::remove_reference_t<decltype (params.*field)>;
                // This leaves the lambda, not the loop: the field keeps its default and the next
                // one is read.
                if (! std::isfinite (number))
                    return;
                // The limit comes before the cast, which is undefined beyond int's range: 1e12
                // becomes 2147483647, and -2.7 becomes -2.
                if constexpr (std::is_same_v<Field, int>)
                    params.*field = (int) std::trunc (juce::jlimit ((double) std::numeric_limits<int>::min(),
                                                                    (double) std::numeric_limits<int>::max(), number));
                else if (std::isfinite ((float) number))
                    params.*field = (float) number;
            },
            spec.field);
    }
    return params;
}

bool OndrelPresetLibrary::writePatchFile (const juce::File& file, const OndrelPreset& preset, juce::String* error)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("format", "OndrelPatch");
    object->setProperty ("version", 1);
    object->setProperty ("name", preset.name);
    object->setProperty ("category", preset.category);
    object->setProperty ("params", patchParamsToVar (preset.params));
    const auto text = json::toOneLine (juce::var (object));
    return plugincommon::replaceFileWithText (file, text, error);
}

bool OndrelPresetLibrary::readPatchFile (const juce::File& file, OndrelPreset& preset, juce::String* error)
{
    juce::var value;
    if (! readJsonObject (file, value, "a patch", error))
        return false;
    // The member has to exist, but if it is not an object the patch loads with all defaults.
    if (! value.getDynamicObject()->hasProperty ("params"))
        return plugincommon::readFailed (error, file, "it is not a patch");
    // The caller's preset is first touched here, so a failed read leaves it as it was.
    preset.name = textOr (value, "name", baseName (file));
    preset.category = textOr (value, "category", "User");
    preset.params = patchParamsFromVar (value["params"]);
    return true;
}

bool OndrelPresetLibrary::readBankFile (const juce::File& file, OndrelBank& bank, juce::String* error)
{
    juce::var value;
    if (! readJsonObject (file, value, "a bank", error))
        return false;
    const auto read = plugincommon::bankFromVar (
        value, bank, [&file] (const juce::var& object) { return textOr (object, "name", baseName (file)); },
        [] (const juce::var& element, OndrelPreset& preset)
        {
            // textOr dereferences the object, so anything else in the list has to be turned away
            // first.
            if (element.getDynamicObject() == nullptr)
                return false;
            // Unlike a patch file, an element without "params" is accepted and gets the default
            // sound.
            preset = { textOr (element, "name", "Preset"), textOr (element, "category", "User"),
                       patchParamsFromVar (element["params"]) };
            return true;
        });
    return read || plugincommon::readFailed (error, file, "it is not a bank");
}
} // namespace ondrel
