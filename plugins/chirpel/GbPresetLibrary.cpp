/*
 * Turns patches and banks into JSON and back, and builds factory patches from rows of plain
 * numbers. Writing goes from a record to a juce::var tree and then to one line of text; reading
 * runs the other way, through shared readers that are handed the converters defined here. The
 * parameter table drives both directions, so keys, ranges and field types come from one place. The
 * patch and speaker converters fill a local record and assign it only on success, so refused input
 * leaves the caller's record untouched.
 */
#include "plugins/chirpel/GbPresetLibrary.h"

#include "plugins/chirpel/GbJson.h"
#include "plugins/common/BankJson.h"
#include "plugins/common/PluginFiles.h"
#include "shared/speaker/SpeakerModels.h"

#include <cmath>

namespace gameboy
{
namespace
{
// JSON null counts as missing too, so a null takes the default, and a patch whose `ch1Duty` is
// null is refused.
bool isAbsent (const juce::var& v)
{
    return v.isVoid() || v.isUndefined();
}

// The member as a number, or nothing when it is absent, null or not finite
// (numeric text such as "inf" included).
std::optional<double> numberOf (const juce::var& v)
{
    if (isAbsent (v))
        return std::nullopt;
    const double d = v.isBool() ? (static_cast<bool> (v) ? 1.0 : 0.0) : static_cast<double> (v);
    if (! std::isfinite (d))
        return std::nullopt;
    return d;
}

// A whole number from a JSON number: saturated before truncating, so a huge
// value clamps rather than wraps.
int wholeNumber (double d, int minimum, int maximum)
{
    // `d` must not be NaN, which would pass the clamp and reach the cast; numberOf has already
    // dropped such values. Fractions are cut, not rounded: 2.9 gives 2, and 1e12 gives `maximum`.
    const double saturated = juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), d);
    return juce::jlimit (minimum, maximum, (int) std::trunc (saturated));
}

// A value that is present goes through JUCE's own conversion to bool, so the number 0 is off and 1
// is on.
bool flagOf (const juce::var& member, bool fallback)
{
    return isAbsent (member) ? fallback : static_cast<bool> (member);
}

// Falls back to the record's own default for the field, not to `spec.defaultValue`. A number
// outside the row's range is clamped, not refused.
void readField (const juce::var& object, int index, GbPatchParams& params)
{
    const auto& spec = parameterSpecs()[(size_t) index];
    const auto member = object.getProperty (spec.id, juce::var());
    // The row's member pointer picks the branch by its field type at compile time. A new type in
    // PatchField needs a branch of its own, as the last one treats whatever is left as a float.
    std::visit (
        [&] (auto field)
        {
            using Field = std::remove_reference_t<decltype (params.*field)>;
            const GbPatchParams defaults;
            if constexpr (std::is_same_v<Field, bool>)
            {
                params.*field = flagOf (member, defaults.*field);
            }
            else
            {
                const auto number = numberOf (member);
                if (! number)
                    params.*field = defaults.*field;
                else if constexpr (std::is_same_v<Field, int>)
                    params.*field = wholeNumber (*number, (int) spec.minimum, (int) spec.maximum);
                else
                    params.*field = juce::jlimit (spec.minimum, spec.maximum, (float) *number);
            }
        },
        spec.field);
}

bool writeJsonFile (const juce::var& value, const juce::File& file, juce::String* error = nullptr)
{
    file.getParentDirectory().createDirectory();
    return plugincommon::replaceFileWithText (file, json::toOneLine (value), error);
}
} // namespace

// A row's order differs from the parameter order, so `fields` maps each place to its field: place
// 25 goes to field 27, `dmgOutputMode`, and place 27 to field 25, `monoMode`. Field 30,
// `retroMode`, has no place in a row and keeps the record's default, on.
GbPreset GbPresetLibrary::makeFactoryPreset (const juce::String& name, const juce::String& category,
                                             const std::array<float, kNumFactoryValues>& values)
{
    // Fields 1 to 25 in order, then output mode, width, mono, glide and gain.
    static constexpr std::array<int, kNumFactoryValues> fields { 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                                                 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 27, 28, 25, 26, 29 };
    GbPreset preset;
    preset.name = name;
    preset.category = category;
    for (int i = 0; i < kNumFactoryValues; ++i)
        setPatchValue (preset.params, fields[(size_t) i], values[(size_t) i]);
    return preset;
}

juce::File GbPresetLibrary::getUserBankFolder()
{
    return plugincommon::userBankFolder ("Velmora", "Chirpel");
}

std::vector<GbBank> GbPresetLibrary::scanUserBanks()
{
    std::vector<GbBank> result;
    for (const auto& file : plugincommon::bankFilesIn (getUserBankFolder(), "*.gbbank"))
    {
        GbBank bank;
        // A file that doesn't read as a bank is skipped, and the others still load.
        if (readBankFile (file, bank))
        {
            // The path isn't part of the file's text, so it is noted here for later saves.
            bank.file = file;
            result.push_back (std::move (bank));
        }
    }
    return result;
}

// The model is stored by name, so a saved patch keeps its model if the table is reordered.
juce::var GbPresetLibrary::speakerSettingsToVar (const GbSpeakerSettings& speaker)
{
    auto* object = new juce::DynamicObject();
    // Clamped, so a bad index can never read past the model table.
    object->setProperty ("model", retrospeaker::speakerModel (speaker.model).name);
    object->setProperty ("mix", speaker.mix);
    object->setProperty ("drive", speaker.drive);
    object->setProperty ("tone", speaker.tone);
    object->setProperty ("levelDb", speaker.levelDb);
    object->setProperty ("hum", speaker.hum);
    object->setProperty ("hum60", speaker.hum60);
    object->setProperty ("hiss", speaker.hiss);
    object->setProperty ("cable", speaker.cable);
    object->setProperty ("wow", speaker.wow);
    object->setProperty ("room", speaker.room);
    object->setProperty ("power", speaker.power);
    return juce::var (object);
}

float GbPresetLibrary::readClampedFloat (const juce::var& object, const juce::Identifier& key, float fallback, float minimum,
                                         float maximum)
{
    const auto number = numberOf (object.getProperty (key, juce::var()));
    return number ? juce::jlimit (minimum, maximum, (float) *number) : fallback;
}

// Returns false only when the value isn't an object. Numbers that are missing, null or not finite
// take the fallbacks given here, and those out of range are clamped: a `levelDb` of 40 becomes 12.
bool GbPresetLibrary::speakerSettingsFromVar (const juce::var& value, GbSpeakerSettings& speaker)
{
    if (! value.isObject())
        return false;

    GbSpeakerSettings read;
    const auto model = value.getProperty ("model", juce::var());
    if (model.isString())
    {
        const auto name = model.toString();
        // A name that matches no model leaves the default, model 0.
        for (int i = 0; i < retrospeaker::numSpeakerModels; ++i)
            if (name.equalsIgnoreCase (retrospeaker::speakerModels[(size_t) i].name))
            {
                read.model = i;
                break;
            }
    }
    else if (const auto number = numberOf (model))
    {
        // An index is accepted as well, clamped into the table: -3 gives model 0.
        read.model = wholeNumber (*number, 0, retrospeaker::numSpeakerModels - 1);
    }
    read.mix = readClampedFloat (value, "mix", 1.0f, 0.0f, 1.0f);
    read.drive = readClampedFloat (value, "drive", 0.5f, 0.0f, 1.0f);
    read.tone = readClampedFloat (value, "tone", 0.0f, -1.0f, 1.0f);
    read.levelDb = readClampedFloat (value, "levelDb", 0.0f, -24.0f, 12.0f);
    read.hum = readClampedFloat (value, "hum", 0.0f, 0.0f, 1.0f);
    read.hum60 = flagOf (value.getProperty ("hum60", juce::var()), false);
    read.hiss = readClampedFloat (value, "hiss", 0.0f, 0.0f, 1.0f);
    read.cable = readClampedFloat (value, "cable", 0.0f, 0.0f, 1.0f);
    read.wow = readClampedFloat (value, "wow", 0.0f, 0.0f, 1.0f);
    read.room = readClampedFloat (value, "room", 0.0f, 0.0f, 1.0f);
    read.power = flagOf (value.getProperty ("power", juce::var()), true);
    speaker = read;
    return true;
}

juce::var GbPresetLibrary::patchToVar (const GbPreset& preset)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("format", "VelmoraGbPatch");
    object->setProperty ("version", 1);
    object->setProperty ("name", preset.name);
    object->setProperty ("category", preset.category);
    // Each field goes in with its own type, so flags are written as true or false and not as
    // numbers.
    for (const auto& spec : parameterSpecs())
        std::visit ([&] (auto field) { object->setProperty (spec.id, preset.params.*field); }, spec.field);
    // Left out for a patch without speaker settings, so that reading it back gives `hasSpeaker`
    // false again.
    if (preset.hasSpeaker)
        object->setProperty ("speaker", speakerSettingsToVar (preset.speaker));
    return juce::var (object);
}

// `isFactory` and `file` are not written; scanUserBanks fills in the file after reading.
juce::var GbPresetLibrary::bankToVar (const GbBank& bank)
{
    juce::Array<juce::var> presets;
    for (const auto& preset : bank.presets)
        presets.add (patchToVar (preset));
    auto* object = new juce::DynamicObject();
    object->setProperty ("format", "VelmoraGbBank");
    object->setProperty ("version", 1);
    object->setProperty ("name", bank.name);
    object->setProperty ("presets", presets);
    return juce::var (object);
}

// `ch1Duty` is the mark of a patch: without it the value is refused, while the other parameters
// may be missing. `format` and `version` are not looked at here.
bool GbPresetLibrary::patchFromVar (const juce::var& value, GbPreset& preset)
{
    if (! value.isObject() || isAbsent (value.getProperty ("ch1Duty", juce::var())))
        return false;

    GbPreset read;
    read.name = plugincommon::textOrFallback (value, "name", "Untitled DMG Patch");
    read.category = plugincommon::textOrFallback (value, "category", "User");
    for (int i = 0; i < kNumOwnParameters; ++i)
        readField (value, i, read.params);
    const auto speaker = value.getProperty ("speaker", juce::var());
    // A speaker member that isn't an object only leaves `hasSpeaker` false; the patch itself still
    // reads.
    if (! isAbsent (speaker))
        read.hasSpeaker = speakerSettingsFromVar (speaker, read.speaker);
    preset = std::move (read);
    return true;
}

bool GbPresetLibrary::bankFromVar (const juce::var& value, GbBank& bank)
{
    return plugincommon::bankFromVar (
        value, bank, [] (const juce::var& object) { return plugincommon::textOrFallback (object, "name", "User DMG Bank"); },
        patchFromVar);
}

bool GbPresetLibrary::readPatchFile (const juce::File& file, GbPreset& preset, juce::String* error)
{
    return plugincommon::readJsonRecord (file, preset, plugincommon::json::HugeNumbers::asNull, patchFromVar, "a patch", error);
}

bool GbPresetLibrary::readBankFile (const juce::File& file, GbBank& bank, juce::String* error)
{
    return plugincommon::readJsonRecord (file, bank, plugincommon::json::HugeNumbers::asNull, bankFromVar, "a bank", error);
}

bool GbPresetLibrary::writePatchFile (const GbPreset& preset, const juce::File& file, juce::String* error)
{
    return writeJsonFile (patchToVar (preset), file, error);
}

bool GbPresetLibrary::writeBankFile (const GbBank& bank, const juce::File& file, juce::String* error)
{
    return writeJsonFile (bankToVar (bank), file, error);
}
} // namespace gameboy
