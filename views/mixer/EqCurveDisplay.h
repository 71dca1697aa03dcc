#pragma once

#include "document/Project.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace velmora
{
class SkinManager;
}

namespace velmora::ui
{
// A four-band EQ drawn as its summed response over a live spectrum of the
// channel. The compact form in each channel strip is read-only and opens the
// EQ window on a click; the interactive form edits the bands by their nodes.
class EqCurveDisplay : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr int kSpectrumBands = 48;
    static constexpr int kScopeSamples = 1024;

    EqCurveDisplay (SkinManager& skins, bool interactive);

    std::function<void (const EqSettings&)> onChange;
    std::function<void()> onClick;

    void setSettings (const EqSettings& s, double rate);
    const EqSettings& getSettings() const noexcept { return settings; }

    juce::Rectangle<float> getPlotArea() const;
    static juce::Rectangle<float> plotAreaFor (juce::Rectangle<float> bounds, bool interactive);
    static float xForFrequency (juce::Rectangle<float> plot, double frequency);
    static float yForGain (juce::Rectangle<float> plot, double gainDb);

    // The summed magnitude of the enabled bands in dB, from the engine's own
    // band coefficients; 0 while the EQ is off, never below -100.
    double computeResponseDb (double frequency, double rate) const;
    static double responseDb (const EqSettings& settings, double frequency, double rate);

    // Feeds the newest scope samples; fewer than 1024 do nothing. Returns
    // whether the display asked to be repainted.
    bool updateSpectrum (const float* samples, int count, double rate);
    void clearSpectrum();

    // The band whose node is nearest to `point` within `radius`, the lower
    // band on a tie; -1 for none.
    int hitTestBand (juce::Point<float> point, juce::Rectangle<float> plot, float radius) const;

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    std::array<float, kSpectrumBands> spectrum {}, spectrumPeak {};
    bool spectrumValid = false;
    int dragBand = -1;
    int dragMode = 0; // 0 none, 1 frequency and gain, 2 Q

    // The read-out of a dragged band: label, frequency, gain and Q.
    static juce::String readoutText (int band, const EqBand& b, bool qMode);
    static juce::String frequencyText (double hz);

private:
    void paintReadout (juce::Graphics&, juce::Rectangle<float> plot, juce::Point<float> node);

    SkinManager& skins;
    bool interactive = false;
    bool hover = false;
    EqSettings settings;
    double sampleRate = 44100.0;
    juce::Point<float> pressPosition;
    float startQ = 0.707f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqCurveDisplay)
};
} // namespace velmora::ui
