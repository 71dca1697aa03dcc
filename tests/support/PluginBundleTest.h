#pragma once

// What the plug-in bundle tests share: vtool's JSON for a command that must
// succeed, and Ardour's VST3 scanner over a built bundle.
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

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
} // namespace velmora::test
