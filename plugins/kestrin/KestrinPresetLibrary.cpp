/*
 * Turns patches and banks into JSON and back, and builds factory presets from rows of numbers.
 * Writing goes from record to juce::var to one line of text to the file; reading hands
 * patchFromVar or bankFromVar to the shared record reader. Both directions walk parameterSpecs, so
 * a parameter's id is also its key in the file. Reading is lenient about single values: a missing
 * one takes the patch record's default and a number out of range is clamped.
 */
#include "plugins/kestrin/KestrinPresetLibrary.h"

#include "plugins/common/BankJson.h"
#include "plugins/common/PluginFiles.h"
#include "plugins/kestrin/KestrinJson.h"

#include <cmath>

namespace kestrin
{
namespace
{
bool isAbsent (const juce::var& v)
{
    // A JSON null is parsed to a void var, so it counts as missing too.
    return v.isVoid() || v.isUndefined();
}

// The member as a number, or nothing when it is absent, null or not finite
// (numeric text such as "inf" included).
std::optional<double> numberOf (const juce::var& v)
{
    if (isAbsent (v))
        return std::nullopt;
    // Flags count as numbers here, so `true` stored for osc2Semi reads as 1.
    const double d = v.isBool() ? (static_cast<bool> (v) ? 1.0 : 0.0) : static_cast<double> (v);
    if (! std::isfinite (d))
        return std::nullopt;
    return d;
}

void readField (const juce::var& object, int index, KestrinPatchParams& params)
{
    const auto& spec = parameterSpecs()[(size_t) index];
    const auto member = object.getProperty (spec.id, juce::var());
    std::visit (
        [&] (auto field)
        {
            using Field = std::remove_reference_t<decltype (params.*field)>;
            // A fresh record supplies the fallback, not the table's default: a file without
            // filterCutoff gets 1400, whereas the parameter's own default is 620.
            const KestrinPatchParams defaults;
            if constexpr (std::is_same_v<Field, bool>)
            {
                // This is juce::var's own conversion, so a number such as 0.3 switches the flag
                // on, unlike the 0.5 threshold of setPatchValue.
                params.*field = isAbsent (member) ? defaults.*field : static_cast<bool> (member);
            }
            else
            {
                const auto number = numberOf (member);
                if (! number)
                {
                    params.*field = defaults.*field;
                    return;
                }
                if constexpr (std::is_same_v<Field, int>)
                {
                    // Saturate before truncating, so a huge value clamps rather than wraps.
                    const double saturated = juce::jlimit ((double) std::numeric_limits<int>::min(),
                                                           (double) std::numeric_limits<int>::max(), *number);
                    // Fractions are cut towards zero, not rounded as in setPatchValue: 2.9 becomes
                    // 2 and -3.7 becomes -3. The row's range applies last, so 99 for osc2Semi ends
                    // as 24.
                    params.*field = juce::jlimit ((int) spec.minimum, (int) spec.maximum, (int) std::trunc (saturated));
                }
                else
                {
                    params.*field = juce::jlimit (spec.minimum, spec.maximum, (float) *number);
                }
            }
        },
        spec.field);
}

bool writeJsonFile (const juce::var& value, const juce::File& file, juce::String* error = nullptr)
{
    // The target folder may not exist yet, for instance on a first save.
    file.getParentDirectory().createDirectory();
    return plugincommon::replaceFileWithText (file, json::toOneLine (value), error);
}
} // namespace

KestrinPreset KestrinPresetLibrary::makeFactoryPreset (const juce::String& name, const juce::String& category,
                                                       const std::array<float, kNumSoundValues>& values)
{
    KestrinPreset preset;
    preset.name = name;
    preset.category = category;
    // Covers table rows 0 to 44 by position. The arp, gate and tempo fields keep the record's
    // defaults, which leave arpMode and gatePattern at 0, until withArpGate sets them. Values are
    // not clamped on the way in.
    for (int i = 0; i < kNumSoundValues; ++i)
        setPatchValue (preset.params, i, values[(size_t) i]);
    return preset;
}

KestrinPreset KestrinPresetLibrary::withArpGate (KestrinPreset preset, int arpMode, int arpRate, int arpOctaves,
                                                 float arpGateLen, int gatePattern, float gateDepth, float gateSmooth,
                                                 float gatePan, float internalBpm)
{
    // `preset` was taken by value, so this edits a copy and the call can wrap makeFactoryPreset
    // directly. The nine fields are the table rows that follow the 45 sound values.
    auto& p = preset.params;
    p.arpMode = arpMode;
    p.arpRate = arpRate;
    p.arpOctaves = arpOctaves;
    p.arpGateLen = arpGateLen;
    p.gatePattern = gatePattern;
    p.gateDepth = gateDepth;
    p.gateSmooth = gateSmooth;
    p.gatePan = gatePan;
    p.internalBpm = internalBpm;
    return preset;
}

juce::File KestrinPresetLibrary::getUserBankFolder()
{
    return plugincommon::userBankFolder ("Velmora", "Kestrin");
}

std::vector<KestrinBank> KestrinPresetLibrary::scanUserBanks()
{
    std::vector<KestrinBank> result;
    for (const auto& file : plugincommon::bankFilesIn (getUserBankFolder(), "*.kstbank"))
    {
        // A new record for each file, so nothing carries over from a file that failed to read;
        // such a file is left out of the result.
        KestrinBank bank;
        if (readBankFile (file, bank))
        {
            // Set after reading because the path is not stored in the file itself.
            bank.file = file;
            result.push_back (std::move (bank));
        }
    }
    return result;
}

juce::var KestrinPresetLibrary::patchToVar (const KestrinPreset& preset)
{
    // Reference counted: the var returned at the end takes ownership, so an early return before
    // that would leak the object.
    auto* object = new juce::DynamicObject();
    object->setProperty ("format", "VelmoraKestrinPatch");
    object->setProperty ("version", 1);
    object->setProperty ("name", preset.name);
    object->setProperty ("category", preset.category);
    // Visiting keeps the field's own type, so ints are written as whole numbers and flags as true
    // or false.
    for (const auto& spec : parameterSpecs())
        std::visit ([&] (auto field) { object->setProperty (spec.id, preset.params.*field); }, spec.field);
    return juce::var (object);
}

juce::var KestrinPresetLibrary::bankToVar (const KestrinBank& bank)
{
    juce::Array<juce::var> presets;
    for (const auto& preset : bank.presets)
        presets.add (patchToVar (preset));
    // isFactory and file are left out, since they describe where a bank lives and not its sound.
    auto* object = new juce::DynamicObject();
    object->setProperty ("format", "VelmoraKestrinBank");
    object->setProperty ("version", 1);
    object->setProperty ("name", bank.name);
    object->setProperty ("presets", presets);
    return juce::var (object);
}

bool KestrinPresetLibrary::patchFromVar (const juce::var& value, KestrinPreset& preset)
{
    // The oscWave key is what marks an object as a patch; format and version are not looked at.
    // Without that key the call fails, though other missing keys are filled in.
    if (! value.isObject() || isAbsent (value.getProperty ("oscWave", juce::var())))
        return false;

    // Built apart and moved over at the end, so a rejected value leaves the caller's preset
    // untouched.
    KestrinPreset read;
    read.name = plugincommon::textOrFallback (value, "name", "Untitled Kestrin");
    read.category = plugincommon::textOrFallback (value, "category", "User");
    for (int i = 0; i < kNumParameters; ++i)
        readField (value, i, read.params);
    preset = std::move (read);
    return true;
}

bool KestrinPresetLibrary::bankFromVar (const juce::var& value, KestrinBank& bank)
{
    // Supplies the fallback bank name and patchFromVar as the preset reader, so presets in a bank
    // follow the same rules as a patch in its own file.
    return plugincommon::bankFromVar (
        value, bank, [] (const juce::var& object) { return plugincommon::textOrFallback (object, "name", "User Kestrin Bank"); },
        patchFromVar);
}

bool KestrinPresetLibrary::readPatchFile (const juce::File& file, KestrinPreset& preset, juce::String* error)
{
    return plugincommon::readJsonRecord (file, preset, plugincommon::json::HugeNumbers::asNull, patchFromVar, "a patch", error);
}

bool KestrinPresetLibrary::readBankFile (const juce::File& file, KestrinBank& bank, juce::String* error)
{
    return plugincommon::readJsonRecord (file, bank, plugincommon::json::HugeNumbers::asNull, bankFromVar, "a bank", error);
}

bool KestrinPresetLibrary::writePatchFile (const KestrinPreset& preset, const juce::File& file, juce::String* error)
{
    return writeJsonFile (patchToVar (preset), file, error);
}

bool KestrinPresetLibrary::writeBankFile (const KestrinBank& bank, const juce::File& file, juce::String* error)
{
    return writeJsonFile (bankToVar (bank), file, error);
}
} // namespace kestrin
