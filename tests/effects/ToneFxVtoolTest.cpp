/*
 * Drives the command-line tool through runVtool and judges it by exit code, standard output and
 * standard error. One test compares two sets of numbers from a single successful run, the other
 * checks that bad arguments produce an error and no output.
 */
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using velmora::test::runVtool;

// The harness measures through the real block path and draws from the
// effect's own response, so the two agree for the notch.
TEST (ToneFxVtool, MeasuredGainMatchesTheDrawnResponse)
{
    juce::String out, err;
    ASSERT_EQ (runVtool ({ "fx-tone", "velmora.fx.notch", "--set", "freqHz=50", "--set", "harmonics=4", "--gain",
                           "50,75", "--response", "50,75" },
                         &out, &err),
               0)
        << err;

    juce::String reason;
    ASSERT_TRUE (velmora::test::isStrictJson (out, &reason)) << reason;
    const auto result = juce::JSON::parse (out);
    EXPECT_EQ (result["name"].toString(), "Velmora Notch");

    const auto* gains = result["gain"].getArray();
    const auto* response = result["response"].getArray();
    // getArray gives null when the key is missing or holds something else, so this guards the
    // dereferences below.
    ASSERT_TRUE (gains != nullptr && response != nullptr);
    ASSERT_EQ (gains->size(), 2);
    ASSERT_EQ (response->size(), 2);

    for (int i = 0; i < 2; ++i)
    {
        // Both channels are held to the one drawn curve, within 0.05 dB.
        EXPECT_NEAR ((double) (*gains)[i]["leftDb"], (double) (*response)[i]["db"], 0.05);
        EXPECT_NEAR ((double) (*gains)[i]["rightDb"], (double) (*response)[i]["db"], 0.05);
    }
    // Agreement alone would also hold for two flat curves; this shows that the notch really cuts
    // at 50 Hz.
    EXPECT_LT ((double) (*response)[0]["db"], -30.0);
}

TEST (ToneFxVtool, BadArgumentsFailWithAMessage)
{
    // In order: an unknown effect, an unknown parameter, a value that is not a number, two
    // rejected measurement requests, and an option with its value left out.
    const juce::StringArray cases[] = {
        { "fx-tone", "velmora.fx.unknown" },
        { "fx-tone", "velmora.fx.utility", "--set", "nope=1" },
        { "fx-tone", "velmora.fx.utility", "--set", "gainDb=loud" },
        { "fx-tone", "velmora.fx.utility", "--gain", "30000" },
        { "fx-tone", "velmora.fx.utility", "--response", "100" },
        { "fx-tone", "velmora.fx.cabinet", "--rate" },
    };

    for (const auto& args : cases)
    {
        juce::String out, err;
        EXPECT_NE (runVtool (args, &out, &err), 0) << args.joinIntoString (" ");
        EXPECT_TRUE (err.isNotEmpty()) << args.joinIntoString (" ");
        EXPECT_TRUE (out.isEmpty()) << args.joinIntoString (" ");
    }
}
