/*
 * Shapes stereo audio like a miked loudspeaker cabinet. The chosen model and the tone controls are
 * turned into a cascade of biquads, which process refreshes at a fixed sample interval and runs on
 * both channels before adding cross-fed reflections, output gain and the dry mix. The same design
 * routine also serves the response query, which works on its own copy of the sections.
 * prepareToPlay has to size the reflection lines first, as process leaves the buffer untouched
 * while they are empty.
 */
#include "effects/CabinetFx.h"

#include "effects/dsp/FilterParams.h"

namespace velmora::fx
{
// Each band lists frequency, gain and then Q, whereas makePeakingBiquad takes Q before gain. Band
// positions carry meaning: the first follows proximity and the low control, the third and fourth
// follow the microphone position, and the fourth also takes presence. Reordering rows changes
// which cabinet a stored choice index selects.
const CabinetModel kCabinetModels[6] = {
    { "1x12 Open Back", 90, 0.8, { { 120, 4, 1.2 }, { 700, -3, 1.0 }, { 2500, 5, 1.5 }, { 4500, 2, 1.0 } }, 5800 },
    { "2x12 Combo", 80, 0.8, { { 110, 3, 1.1 }, { 450, -2, 0.9 }, { 2200, 4, 1.4 }, { 3800, 3, 1.1 } }, 6200 },
    { "4x12 Stack", 75, 0.9, { { 95, 5, 1.4 }, { 400, 2, 1.2 }, { 1800, 3, 1.0 }, { 3200, 4, 1.2 } }, 5200 },
    { "4x10 Bass", 50, 0.8, { { 70, 4, 1.1 }, { 800, 2, 0.9 }, { 2000, 1, 1.0 }, { 3500, 0, 1.0 } }, 7500 },
    { "1x15 Bass", 40, 0.8, { { 60, 5, 1.0 }, { 500, -1, 0.9 }, { 1800, 2, 1.0 }, { 3000, 0, 1.0 } }, 4500 },
    { "Vintage Radio", 400, 0.9, { { 600, 2, 1.0 }, { 1500, 4, 1.1 }, { 2500, -2, 1.2 }, { 3500, 1, 1.0 } }, 3400 },
};

namespace
{
    constexpr int kModelCount = (int) std::size (kCabinetModels);
    // Samples between coefficient updates; at 48 kHz, 32 samples are about 0.67 ms.
    constexpr int kControlInterval = 32;
    constexpr float kHighCutOffAboveHz = 15999.0f;
    constexpr float kReflectionSmoothing = 0.35f;
    constexpr float kRoomScale = 0.35f;

    // Building the names from the table keeps the choice index and the table row in step.
    juce::StringArray modelNames()
    {
        juce::StringArray names;
        for (const auto& model : kCabinetModels)
            names.add (model.name);
        return names;
    }
} // namespace

CabinetFx::CabinetFx()
    : NativeFxProcessor (makeStereoBuses(), createParameterLayout(), "velmora.fx.cabinet", "Velmora Cabinet Sim"),
      cabinetValue (params::rawValue (apvts, "cabinet")),
      micValue (params::rawValue (apvts, "mic")),
      proximityValue (params::rawValue (apvts, "proximity")),
      lowDbValue (params::rawValue (apvts, "lowDb")),
      presenceDbValue (params::rawValue (apvts, "presenceDb")),
      highCutValue (params::rawValue (apvts, "highCutHz")),
      roomValue (params::rawValue (apvts, "room")),
      outputDbValue (params::rawValue (apvts, "outputDb")),
      mixValue (params::rawValue (apvts, "mix"))
{
}

CabinetFx::~CabinetFx() = default;

juce::AudioProcessorValueTreeState::ParameterLayout CabinetFx::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Index 2 selects the 4x12 Stack as the default.
    layout.add (makeChoiceParameter ("cabinet", "Cabinet", modelNames(), 2));
    layout.add (makeFloatParameter ("mic", "Mic Position", 0.0f, 1.0f, 0.25f, "", kLinearSkew));
    layout.add (makeFloatParameter ("proximity", "Proximity", 0.0f, 1.0f, 0.2f, "", kLinearSkew));
    layout.add (makeFloatParameter ("lowDb", "Low", -9.0f, 9.0f, 0.0f, " dB", kLinearSkew));
    layout.add (makeFloatParameter ("presenceDb", "Presence", -9.0f, 9.0f, 0.0f, " dB", kLinearSkew));
    layout.add (makeFloatParameter ("highCutHz", "High Cut", 2000.0f, 16000.0f, 16000.0f, " Hz", 6000.0f));
    layout.add (makeFloatParameter ("room", "Room", 0.0f, 1.0f, 0.15f, "", kLinearSkew));
    layout.add (makeFloatParameter ("outputDb", "Output", -12.0f, 12.0f, 0.0f, " dB", kLinearSkew));
    layout.add (makeFloatParameter ("mix", "Mix", 0.0f, 1.0f, 1.0f, "", kLinearSkew));
    return layout;
}

// Writes only to the target, which needs room for kMaxSections entries. Each filter keeps a fixed
// slot, and the optional high cut comes last, so switching it does not move another filter onto a
// different slot's running state.
int CabinetFx::computeCabinetSections (StereoBiquad* target) const
{
    const auto& model = kCabinetModels[params::choiceIndex (cabinetValue.load(), kModelCount)];
    const auto mic = (double) micValue.load();
    const auto proximity = (double) proximityValue.load();
    const auto fs = sampleRate;
    const auto& bands = model.bands;

    target[0] = makeHighPassBiquad (fs, model.highPassHz, model.highPassQ);
    // The proximity effect lifts the low resonance by up to 6 dB.
    target[1] = makePeakingBiquad (fs, bands[0].hz, bands[0].q, bands[0].gainDb + 6.0 * proximity + lowDbValue.load());
    target[2] = makePeakingBiquad (fs, bands[1].hz, bands[1].q, bands[1].gainDb);
    // Moving the microphone control up flattens this band to half its gain at most: for the 4x12
    // Stack at 0.25, 0.875 * 3 dB gives 2.625 dB.
    target[3] = makePeakingBiquad (fs, bands[2].hz, bands[2].q, (1.0 - 0.5 * mic) * bands[2].gainDb);
    target[4] = makePeakingBiquad (fs, bands[3].hz, bands[3].q,
                                   (1.0 - 0.7 * mic) * bands[3].gainDb + presenceDbValue.load());

    // The microphone control also darkens the top: 5200 Hz at 0.25 becomes 0.925 * 5200 = 4810 Hz.
    // The 0.45 limit keeps the corner below half the sample rate.
    const auto corner = std::min (0.45 * fs, (1.0 - 0.3 * mic) * model.lowPassHz);
    // Two low-passes share the corner for a steeper roll-off, with the higher Q of the second
    // offsetting the softer knee of the first.
    target[5] = makeLowPassBiquad (fs, corner, 0.6);
    target[6] = makeLowPassBiquad (fs, corner, 1.1);

    // The high cut is off at its top setting.
    if (const auto highCut = highCutValue.load(); highCut < kHighCutOffAboveHz)
    {
        target[7] = makeLowPassBiquad (fs, std::min (0.45 * fs, (double) highCut), 0.7071);
        return 8;
    }

    return 7;
}

double CabinetFx::getMagnitudeDbAt (double frequencyHz) const
{
    // A local design leaves the running sections and their states alone, and it follows the
    // parameters directly instead of waiting for the next control update.
    StereoBiquad designed[kMaxSections];
    const auto count = computeCabinetSections (designed);
    return cascadeMagnitudeDb (designed, count, sampleRate, frequencyHz);
}

void CabinetFx::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // At 48 kHz the lines hold 16 + 1440 = 1456 samples, well beyond the taps of 340 and 542.
    const auto lineLength = 16 + (int) std::floor (0.03 * sampleRate);

    for (auto& line : reflectionLines)
        line.assign ((size_t) lineLength, 0.0f);

    writePosition = 0;
    reflections[0] = reflections[1] = 0.0f;
    // A tap of 0 would read the slot about to be overwritten, which is a full line old, so the
    // delay is at least one sample.
    tapA = juce::jmax (1, (int) (0.0071 * sampleRate));
    tapB = juce::jmax (1, (int) (0.0113 * sampleRate));

    resetToIdentity (sections, kMaxSections);
    activeSections = computeCabinetSections (sections);
    updateCounter = 0;
    params::prepareRamp (mix, sampleRate, 0.01, mixValue.load());
}

void CabinetFx::updateCoefficients() noexcept
{
    // The design arrives with zeroed states, so it goes into a temporary and only its coefficients
    // are copied; designing straight into the running sections would wipe their states at every
    // update.
    StereoBiquad designed[kMaxSections];
    const auto count = computeCabinetSections (designed);
    copyCascadeCoefficients (sections, designed, count);

    // A section that drops out starts from silence when it comes back.
    for (int i = count; i < activeSections; ++i)
        sections[i].clearState();

    // Stored after the loop, which needs the old count: going from 8 to 7 clears slot 7.
    activeSections = count;
}

void CabinetFx::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto samples = buffer.getNumSamples();
    const auto lineLength = (int) reflectionLines[0].size();
    if (buffer.getNumChannels() < 2 || samples <= 0 || lineLength == 0)
        return;

    const auto room = kRoomScale * roomValue.load();
    const auto outputGain = std::pow (10.0f, outputDbValue.load() / 20.0f);
    mix.setTargetValue (mixValue.load());

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    auto* lineL = reflectionLines[0].data();
    auto* lineR = reflectionLines[1].data();

    for (int i = 0; i < samples; ++i)
    {
        // The counter carries on across blocks, so the update spacing does not depend on the
        // host's block size.
        if (updateCounter == 0)
            updateCoefficients();

        updateCounter = (updateCounter + 1) % kControlInterval;

        const auto xL = left[i];
        const auto xR = right[i];
        auto cL = processCascade (sections, activeSections, xL, 0);
        auto cR = processCascade (sections, activeSections, xR, 1);

        if (room > 0.0f)
        {
            // Each output takes its reflection from the opposite line. At 48 kHz, position 100
            // with tapA at 340 reads slot 1216 of 1456, because adding the length keeps the index
            // from going negative.
            const auto fromLeft = lineL[(writePosition - tapB + lineLength) % lineLength];
            const auto fromRight = lineR[(writePosition - tapA + lineLength) % lineLength];
            reflections[0] += (fromRight - reflections[0]) * kReflectionSmoothing;
            reflections[1] += (fromLeft - reflections[1]) * kReflectionSmoothing;
            // The lines store the cabinet signal before the reflections are added, so each tap
            // gives a single echo and nothing feeds back.
            lineL[writePosition] = cL;
            lineR[writePosition] = cR;
            cL += room * reflections[0];
            cR += room * reflections[1];
        }
        else
        {
            // The lines keep filling while room is at zero, so raising it picks up recent audio
            // rather than stale samples.
            lineL[writePosition] = cL;
            lineR[writePosition] = cR;
        }

        writePosition = (writePosition + 1) % lineLength;

        const auto w = mix.getNextValue();
        // Output gain applies to the wet part only, so the dry signal keeps its level.
        left[i] = cL * outputGain * w + (1.0f - w) * xL;
        right[i] = cR * outputGain * w + (1.0f - w) * xR;
    }
}
} // namespace velmora::fx
