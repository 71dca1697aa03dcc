/*
 * Checks the cabinet effect's filter cascade against a Python model, then its measured sound
 * against its own drawn response, and its room echoes and dry path sample by sample. Tests set
 * parameters before preparing the effect; later changes to the sections are picked up by rendering
 * another block. Several tests look inside the effect, at the section count, filter states and
 * delay lines, because a wrong state there may not be audible in one short render.
 */
#include "effects/CabinetFx.h"
#include "tests/effects/ToneFxTestSupport.h"

using namespace velmora::fx;
using namespace velmora::fx::test;

namespace
{
struct CabinetSetting
{
    double sampleRate;
    int cabinet;
    float mic, proximity, lowDb, presenceDb, highCutHz;
};

// Parameters go in first, so the preparation already designs the cascade for them and the response
// can be queried without rendering audio.
void configure (CabinetFx& fx, const CabinetSetting& s)
{
    setParameter (fx, "cabinet", (float) s.cabinet);
    setParameter (fx, "mic", s.mic);
    setParameter (fx, "proximity", s.proximity);
    setParameter (fx, "lowDb", s.lowDb);
    setParameter (fx, "presenceDb", s.presenceDb);
    setParameter (fx, "highCutHz", s.highCutHz);
    prepare (fx, s.sampleRate);
}

// Gives the parameter's plain value as it is stored, which can differ slightly from the number
// that was set. An unknown id yields a null pointer here, so ids must match the effect's layout
// exactly.
float raw (CabinetFx& fx, const char* id)
{
    return fx.apvts.getRawParameterValue (id)->load();
}

// The model table and the microphone rules written out again in Python, so
// the reference shares nothing with the effect but the design formulas.
const char* const kPythonCabinet = R"(
models = [
    (90, 0.8, [(120, 4, 1.2), (700, -3, 1.0), (2500, 5, 1.5), (4500, 2, 1.0)], 5800),
    (80, 0.8, [(110, 3, 1.1), (450, -2, 0.9), (2200, 4, 1.4), (3800, 3, 1.1)], 6200),
    (75, 0.9, [(95, 5, 1.4), (400, 2, 1.2), (1800, 3, 1.0), (3200, 4, 1.2)], 5200),
    (50, 0.8, [(70, 4, 1.1), (800, 2, 0.9), (2000, 1, 1.0), (3500, 0, 1.0)], 7500),
    (40, 0.8, [(60, 5, 1.0), (500, -1, 0.9), (1800, 2, 1.0), (3000, 0, 1.0)], 4500),
    (400, 0.9, [(600, 2, 1.0), (1500, 4, 1.1), (2500, -2, 1.2), (3500, 1, 1.0)], 3400),
]

def cabinet(fs, model, m, p, low, presence, highcut):
    hz, hq, bands, lowpass = models[model]
    s = [hp(fs, hz, hq),
         peak(fs, bands[0][0], bands[0][2], bands[0][1] + 6 * p + low),
         peak(fs, bands[1][0], bands[1][2], bands[1][1]),
         peak(fs, bands[2][0], bands[2][2], (1 - 0.5 * m) * bands[2][1]),
         peak(fs, bands[3][0], bands[3][2], (1 - 0.7 * m) * bands[3][1] + presence)]
    corner = min(0.45 * fs, (1 - 0.3 * m) * lowpass)
    s += [lp(fs, corner, 0.6), lp(fs, corner, 1.1)]
    if highcut < 15999:
        s.append(lp(fs, min(0.45 * fs, highcut), 0.7071))
    return s
)";
} // namespace

TEST (Cabinet, MagnitudeMatchesAnIndependentCascade)
{
    // The rows cover all six models. A high cut of 16000 leaves the optional last section out, as
    // the script adds it only below 15999. In the 22050 Hz row the 12000 Hz cut is held at 0.45 x
    // 22050 = 9922.5 Hz.
    const CabinetSetting settings[] = {
        { 44100.0, 2, 0.25f, 0.2f, 0.0f, 0.0f, 16000.0f }, // the defaults
        { 48000.0, 0, 0.0f, 1.0f, 6.0f, -3.0f, 9000.0f },
        { 48000.0, 1, 0.6f, 0.5f, -9.0f, 9.0f, 16000.0f },
        { 96000.0, 3, 1.0f, 0.0f, 3.0f, 0.0f, 2000.0f },
        { 22050.0, 4, 0.4f, 0.3f, 0.0f, 4.0f, 12000.0f },
        { 48000.0, 5, 1.0f, 0.0f, 0.0f, 0.0f, 16000.0f }, // corner at 0.7 x 3400 = 2380 Hz
    };
    const std::vector<double> frequencies { 30.0, 60.0, 95.0, 200.0, 400.0, 800.0, 1800.0,
                                            2380.0, 3200.0, 5000.0, 8000.0, 12000.0, 20000.0 };

    for (const auto& s : settings)
    {
        SCOPED_TRACE ("cabinet " + juce::String (s.cabinet) + " at " + juce::String (s.sampleRate));
        CabinetFx fx;
        configure (fx, s);

        // The stored parameter values, not the requested ones, are printed into the script, so
        // rounding in the parameters cannot show up as a filter error. The script caps frequencies
        // at 0.499 fs but the effect is asked for the uncapped ones, so at 22050 Hz it must answer
        // 12000 and 20000 Hz as if asked for 11002.95 Hz.
        const auto reference = pythonNumbers (
            juce::String (kPythonCookbook) + kPythonCabinet +
            "fs = " + juce::String (s.sampleRate) + "\n"
            "sections = cabinet(fs, " + juce::String (s.cabinet) + ", " + juce::String (raw (fx, "mic"), 8) + ", "
                + juce::String (raw (fx, "proximity"), 8) + ", " + juce::String (raw (fx, "lowDb"), 8) + ", "
                + juce::String (raw (fx, "presenceDb"), 8) + ", " + juce::String (raw (fx, "highCutHz"), 8) + ")\n"
            "print(json.dumps([len(sections)] + cascade_db(sections, fs, [min(f, 0.499 * fs) for f in "
                + pythonList (frequencies) + "])))\n");
        VELMORA_REQUIRE_PYTHON (reference);
        // The first number is the section count, and the decibel values follow in the order of
        // frequencies; the loop below relies on that offset of one.
        ASSERT_EQ (reference->size(), frequencies.size() + 1);

        EXPECT_EQ (fx.activeSections, (int) (*reference)[0]);
        for (size_t k = 0; k < frequencies.size(); ++k)
            EXPECT_NEAR (fx.getMagnitudeDbAt (frequencies[k]), (*reference)[k + 1], 1.0e-6) << frequencies[k];
    }
}

// With the room off, processing is the drawn cascade times the output gain.
TEST (Cabinet, MeasuredResponseMatchesTheDrawnOne)
{
    CabinetFx fx;
    setParameter (fx, "room", 0.0f);
    setParameter (fx, "outputDb", -6.0f);
    prepare (fx, 48000.0);
    const auto output = juce::Decibels::decibelsToGain ((double) raw (fx, "outputDb"));

    // Dividing by the output gain leaves the cascade alone, since the drawn curve excludes the
    // level.
    for (const auto frequency : { 100.0, 1000.0, 3000.0, 8000.0 })
        EXPECT_NEAR (toDb (measuredGain (fx, frequency, 48000.0) / output), fx.getMagnitudeDbAt (frequency), 0.02)
            << frequency;

    // The output level is not part of the drawn response.
    const auto before = fx.getMagnitudeDbAt (1000.0);
    setParameter (fx, "outputDb", 12.0f);
    EXPECT_EQ (fx.getMagnitudeDbAt (1000.0), before);
}

TEST (Cabinet, HighCutAddsAnEighthSectionAndClearsItWhenDropped)
{
    CabinetFx fx;
    prepare (fx, 48000.0);
    // At its default of 16000 Hz the high cut is off and seven sections remain.
    EXPECT_EQ (fx.activeSections, 7);

    const auto input = sine (1000.0, 48000.0, 512);
    setParameter (fx, "highCutHz", 15000.0f);
    // The section count follows the parameter only once a block is rendered. The sine also leaves
    // non-zero state in the new section, without which the later check for cleared state would
    // prove nothing.
    render (fx, { input, input });
    EXPECT_EQ (fx.activeSections, 8);
    EXPECT_NE (fx.sections[7].z1[0], 0.0);

    setParameter (fx, "highCutHz", 16000.0f);
    render (fx, { input, input });
    EXPECT_EQ (fx.activeSections, 7);
    // State left in the dropped section would sound as a click when the high cut came back.
    EXPECT_EQ (fx.sections[7].z1[0], 0.0);
    EXPECT_EQ (fx.sections[7].z2[1], 0.0);
}

TEST (Cabinet, ReflectionLinesAndTapsFollowTheSampleRate)
{
    struct Case
    {
        double sampleRate;
        size_t length;
        int tapA, tapB;
    };

    // Taps are 7.1 ms and 11.3 ms cut down to whole samples, not rounded: at 48 kHz 340.8 gives
    // 340 and 542.4 gives 542. The lengths equal 30 ms plus 16 samples, as in 1440 + 16 = 1456,
    // which leaves room for the longer tap.
    for (const auto& c : { Case { 44100.0, 1339, 313, 498 }, Case { 48000.0, 1456, 340, 542 }, Case { 8000.0, 256, 56, 90 } })
    {
        CabinetFx fx;
        prepare (fx, c.sampleRate);
        EXPECT_EQ (fx.reflectionLines[0].size(), c.length) << c.sampleRate;
        EXPECT_EQ (fx.reflectionLines[1].size(), c.length) << c.sampleRate;
        EXPECT_EQ (fx.tapA, c.tapA) << c.sampleRate;
        EXPECT_EQ (fx.tapB, c.tapB) << c.sampleRate;
    }
}

// Each output hears a one-pole-smoothed echo of the other channel's filtered
// signal: the right one 11.3 ms late, the left one 7.1 ms late.
TEST (Cabinet, RoomCrossFeedsAfterTheTapDelays)
{
    struct Case
    {
        float room;
        bool clickLeft;
        int firstEcho; // -1: none
    };

    for (const auto& c : { Case { 0.0f, true, -1 }, Case { 0.5f, true, 498 }, Case { 0.5f, false, 313 } })
    {
        SCOPED_TRACE (juce::String (c.room) + (c.clickLeft ? " left" : " right"));
        CabinetFx fx;
        setParameter (fx, "room", c.room);
        prepare (fx, 44100.0);

        const auto click = impulse (2048);
        const auto output = c.clickLeft ? render (fx, { click, silence (2048) }) : render (fx, { silence (2048), click });
        // The click enters one channel and the echo is looked for in the opposite one.
        const auto& other = c.clickLeft ? output.right : output.left;

        int first = -1;
        // Any non-zero sample counts, so with the room at 0 the other channel must be exactly
        // silent and first stays -1. The filters pass part of the click at once, so the echo
        // starts right on the tap: 498 samples for a left click, 313 for a right one.
        for (size_t i = 0; i < other.size() && first < 0; ++i)
            if (other[i] != 0.0f)
                first = (int) i;

        EXPECT_EQ (first, c.firstEcho);
    }
}

TEST (Cabinet, MixZeroReturnsTheDryInputAtAnyLevel)
{
    CabinetFx fx;
    setParameter (fx, "mix", 0.0f);
    setParameter (fx, "outputDb", 12.0f);
    setParameter (fx, "room", 1.0f);
    prepare (fx, 48000.0);
    const auto input = sine (220.0, 48000.0, 2048);
    const auto output = render (fx, { input, input });
    // The comparison is exact, so at zero mix neither the 12 dB output level nor the full room may
    // touch the dry signal, and it must not be delayed.
    EXPECT_EQ (output.left, input);
    EXPECT_EQ (output.right, input);
}
