#pragma once

// What the plug-in bundle tests share: vtool's JSON for a command that must
// succeed, and Ardour's VST3 scanner over a built bundle.
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <initializer_list>

namespace velmora::test
{
// vtool's output as JSON; a failing command fails the test with its error.
inline juce::var vtoolJson (const juce::StringArray& args)
{
    juce::String out, err;
    const int code = runVtool (args, &out, &err);
    EXPECT_EQ (code, 0) << err;
    return juce::JSON::parse (out);
}

// Why Ardour's scanner cannot check a bundle here; empty where it can.
inline juce::String whyArdourScannerCannotRun()
{
    if (! juce::File ("/usr/lib/ardour7/ardour-vst3-scanner").existsAsFile())
        return "Ardour's VST3 scanner is missing (Debian ardour)";
#if defined(__SANITIZE_ADDRESS__)
    // A bundle built with AddressSanitizer loads only into a process that has
    // its runtime; the normal build runs this check.
    return "a sanitizer build's bundle cannot load into the scanner";
#else
    return {};
#endif
}

// Runs the scanner over the bundle: it must finish well and print each text.
inline void expectArdourScannerReports (const juce::String& bundle, std::initializer_list<const char*> expectedTexts)
{
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray { "/bin/sh", "-c",
                                                    "LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f -v '"
                                                        + bundle + "' 2>&1" }));
    const auto out = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    EXPECT_EQ (process.getExitCode(), 0u) << out;
    for (const auto* expected : expectedTexts)
        EXPECT_TRUE (out.contains (expected)) << expected << "\n" << out;
}
// Every factory program plays the notes through `vtool vst3 audition` into
// the folder: `count` programs, none with a non-finite sample, each peaking
// above `minimumPeak` and below full scale. The programs as vtool lists them.
inline juce::var expectEveryProgramPlays (const juce::String& bundle, const juce::File& folder, const juce::String& notes,
                                          const juce::String& seconds, int count, double minimumPeak)
{
    const auto result = vtoolJson ({ "vst3", "audition", bundle, folder.getFullPathName(), "--notes", notes, "--seconds", seconds });
    const auto* programs = result["programs"].getArray();
    EXPECT_NE (programs, nullptr);
    if (programs == nullptr)
        return {};
    EXPECT_EQ (programs->size(), count);
    for (const auto& p : *programs)
    {
        SCOPED_TRACE (p["name"].toString());
        EXPECT_EQ ((int) p["nonFinite"], 0);
        EXPECT_GT ((double) p["peak"], minimumPeak);
        EXPECT_LT ((double) p["peak"], 1.0);
    }
    return result["programs"];
}

// The values of the bundle's program-change parameter, as JUCE's VST3 host
// shows them, whose text names another program than the value loads: a
// stepped VST3 parameter of S steps stands for min(S, floor(v (S + 1))), the
// SDK's own conversion and the program the plug-in's client selects. Each as
// "VALUE: SHOWN, loads LOADED"; empty where every value agrees.
inline juce::StringArray programTextsThatDisagree (const juce::String& bundle)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray wrong;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle);
    if (types.isEmpty())
        return { "no plug-in in " + bundle };
    juce::String error;
    const auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    if (instance == nullptr)
        return { error };
    juce::AudioProcessorParameter* program = nullptr;
    for (auto* p : instance->getParameters())
        if (p->getName (64) == "Program")
            program = p;
    if (program == nullptr)
        return { "no program-change parameter" };
    const int count = instance->getNumPrograms();
    // Several values inside every step, its ends included.
    for (int k = 0; k <= 8 * count; ++k)
    {
        const float v = (float) k / (float) (8 * count);
        const int loads = std::min (count - 1, (int) std::floor ((double) v * count));
        const auto shown = program->getText (v, 1024);
        if (shown != instance->getProgramName (loads))
            wrong.add (juce::String (v, 4) + ": " + shown + ", loads " + instance->getProgramName (loads));
    }
    return wrong;
}
} // namespace velmora::test
