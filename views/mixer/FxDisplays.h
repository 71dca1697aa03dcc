#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace velmora::fx
{
class NativeFxProcessor;
}

namespace velmora::fx::ui
{
// The live picture of one built-in effect for its editor: a transfer curve, a
// response, an echo pattern, a scope or a level history, chosen by the
// effect's identifier. Histories and the output spectrum advance each time
// the display paints, so they follow the editor's refresh and pause while it
// is hidden. The display reads the processor without locks and accepts torn
// values; only the convolution display writes, by loading impulse responses.
std::unique_ptr<juce::Component> createFxDisplay (NativeFxProcessor& processor);

// The footer caption of the effect's family, "UTILITY PROCESSOR" for
// identifiers it does not know.
juce::String getFxCategoryLabel (const juce::String& effectId);

// Whether the editor's right meter shows gain reduction instead of the output.
bool showsGainReduction (const juce::String& effectId);

// The extensions the convolution display takes, case ignored.
bool isImpulseResponseFile (const juce::File& file);

// What a display made by createFxDisplay is: its class name ("CompressorDisp")
// and whether it keeps a spectrum; empty and false for any other component.
juce::String getFxDisplayKind (const juce::Component& display);
bool fxDisplayShowsSpectrum (const juce::Component& display);

constexpr int kSpectrumBands = 150;
constexpr int kSpectrumFftSize = 2048;

// The 150 logarithmic bands from 20 Hz to 20 kHz in dB, lifted by a tilt for
// the higher bands, from the magnitudes of the first 1024 bins of a 2048-point
// transform at that rate. Bands past the last bin read -120 dB plus the tilt.
std::array<float, kSpectrumBands> spectrumBandTargets (const float* binMagnitudes, double sampleRate);

// sum(L R) / sqrt(sum(L^2) sum(R^2)); 0 for silence.
float stereoCorrelation (const float* left, const float* right, int count);
} // namespace velmora::fx::ui
