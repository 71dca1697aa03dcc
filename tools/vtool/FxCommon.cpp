/*
 * Checks command-line text for the effect commands, applies settings to an effect and reads its
 * parameters back. The text helpers return false and fill the error for the caller to print. A
 * value goes in and comes out in the parameter's own units, while the parameter itself holds 0 to
 * 1.
 */
#include "FxCommon.h"

#include "Vtool.h"

#include <cmath>

namespace vtool::fxcommon
{
bool isNumber (const juce::String& text)
{
    // The character test bars "nan" and "inf"; the finite test then stops "1e999", which passes it
    // but overflows.
    return text.isNotEmpty() && text.containsOnly ("0123456789.-+eE") && std::isfinite (text.getDoubleValue());
}

bool parseRate (const juce::String& text, double& rate, juce::String& error)
{
    // Both ends are accepted, and a refused text leaves the caller's rate untouched.
    if (! isNumber (text) || text.getDoubleValue() < 8000.0 || text.getDoubleValue() > 384000.0)
    {
        error = "sample rate must be a number from 8000 to 384000: " + text;
        return false;
    }
    rate = text.getDoubleValue();
    return true;
}

bool applyParameterSetting (velmora::fx::NativeFxProcessor& fx, const juce::String& setting, juce::String& error)
{
    const auto id = setting.upToFirstOccurrenceOf ("=", false, false);
    const auto number = setting.fromFirstOccurrenceOf ("=", false, false);
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (fx.apvts.getParameter (id));
    // A setting without "=" is taken whole as the id, so a bare known id gets past here and is
    // refused below.
    if (parameter == nullptr)
    {
        error = "unknown parameter: " + id;
        return false;
    }
    if (! setting.contains ("=") || ! isNumber (number))
    {
        error = "parameter value is not a number: " + setting;
        return false;
    }
    // On a linear range of 0 to 200, 50 is sent as 0.25.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) number.getDoubleValue()));
    return true;
}

void prepareEffect (velmora::fx::NativeFxProcessor& fx, double sampleRate, int blockSize)
{
    fx.setRateAndBufferSizeDetails (sampleRate, blockSize);
    fx.prepareToPlay (sampleRate, blockSize);
}

juce::Array<juce::var> parameterValues (velmora::fx::NativeFxProcessor& fx)
{
    juce::Array<juce::var> parameters;
    for (auto* parameter : fx.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            parameters.add (object ({ { "id", ranged->getParameterID() },
                                      { "value", ranged->convertFrom0to1 (ranged->getValue()) },
                                      { "text", ranged->getCurrentValueAsText() } }));
    return parameters;
}
} // namespace vtool::fxcommon
