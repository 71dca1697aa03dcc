/*
 * Reads the leading option pairs of a plug-in command and applies each to the processor as it is
 * met. The loop hands a name and its value to a helper, whose empty string means applied and whose
 * text is the reason for refusal. Order matters, since a program chosen after a setting can
 * replace it.
 */
#include "tools/vtool/PluginOptions.h"

#include "tools/vtool/Vtool.h"

namespace vtool
{
namespace
{
// Why an option was refused, or nothing when it was applied.
juce::String applyOption (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters,
                          const juce::String& option, const juce::String& value, const juce::String& pluginName)
{
    if (option == "--program")
    {
        // The digit test also shuts out a minus sign, so with 4 programs only 0 to 3 pass.
        if (value.isEmpty() || ! value.containsOnly ("0123456789") || value.getIntValue() >= processor.getNumPrograms())
            return "no program " + value;
        processor.setCurrentProgram (value.getIntValue());
        return {};
    }
    if (option == "--set")
    {
        const auto id = value.upToFirstOccurrenceOf ("=", false, false);
        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr || ! value.contains ("="))
            return "--set takes ID=VALUE with a parameter id of " + pluginName + ", not \"" + value + "\"";
        const auto text = value.fromFirstOccurrenceOf ("=", false, false).trim();
        if (text.isEmpty() || ! text.containsOnly ("0123456789.-+eE"))
            return "--set " + id + " takes a number in parameter units (a choice as its index), not \"" + text + "\"";
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (text.getFloatValue()));
        return {};
    }
    return "unknown option " + option;
}
} // namespace

int applyPluginOptions (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters,
                        const juce::StringArray& args, const juce::String& pluginName)
{
    int at = 0;
    // With "--program 2 --set a=1 read" the index goes 0, 2, 4 and 4 is returned, the place of
    // "read".
    for (; at < args.size() && args[at].startsWith ("--"); at += 2)
    {
        const auto refused = at + 1 < args.size() ? applyOption (processor, parameters, args[at], args[at + 1], pluginName)
                                                  : args[at] + " needs a value";
        if (refused.isNotEmpty())
        {
            // Pairs before the refused one have already been applied and stay so.
            fail (refused);
            return -1;
        }
    }
    return at;
}

juce::StringArray operationArguments (const juce::StringArray& args, int at)
{
    // Both clamps keep the range inside the array: with 3 arguments, at 1 gives the last one, and
    // at 3 gives an empty list.
    return juce::StringArray (args.strings.begin() + std::min (at + 1, args.size()), std::max (0, args.size() - at - 1));
}
} // namespace vtool
