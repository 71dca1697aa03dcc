#pragma once

// The bundles' copy of JUCE's VST3 wrapper includes this after the VST3 SDK
// (see plugins/common/CMakeLists.txt); nothing else may.
#include <cmath>

namespace plugincommon
{
// The parameters the client adds to stand for MIDI controllers, refusing a
// value or a text that is not a finite number as the plug-in's own do.
class FiniteMidiParameter : public Steinberg::Vst::Parameter
{
public:
    using Steinberg::Vst::Parameter::Parameter;

    bool setNormalized (Steinberg::Vst::ParamValue v) override { return std::isfinite (v) && Parameter::setNormalized (v); }

    bool fromString (const Steinberg::Vst::TChar* text, Steinberg::Vst::ParamValue& valueNormalized) const override
    {
        Steinberg::Vst::ParamValue read = 0.0;
        if (! Parameter::fromString (text, read) || ! std::isfinite (read))
            return false;
        valueNormalized = read;
        return true;
    }
};
} // namespace plugincommon
