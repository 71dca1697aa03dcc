/*
 * Holds the live pictures shown for the built-in effects, one class per kind of picture, all built
 * on Disp. Each paint first samples the clock, the meters and, where wanted, the output spectrum
 * from the processor, and then calls the subclass's draw, which adds parameter values and paints.
 * Nothing here runs on a timer: histories, smoothing and moving parts advance only when something
 * repaints the component. A table at the end ties effect ids to a factory and a category label,
 * and the free functions behind it answer questions about displays and do the signal maths they
 * share. Displays keep a reference to their processor, which must outlive them.
 */
#include "views/mixer/FxDisplays.h"

#include "effects/BeatRepeaterFx.h"
#include "effects/CabinetFx.h"
#include "effects/ConvolutionIrFx.h"
#include "effects/GateFx.h"
#include "effects/MultibandOttFx.h"
#include "effects/MultimodeFilterFx.h"
#include "effects/NativeFxProcessor.h"
#include "effects/NotchFx.h"
#include "effects/PhaserFlangerFx.h"
#include "effects/StereoTapeDelayFx.h"
#include "ui/FxLookAndFeel.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace velmora::fx::ui
{
namespace
{
namespace c = fxColours;
using juce::Rectangle;

// Counted in paints and not in time: each paint adds one entry, so the time span shown depends on
// the repaint rate.
constexpr int kHistory = 260;
constexpr float kPi = std::numbers::pi_v<float>;
const juce::String kLegendInOut = "grey = input, blue = output";

// The subtraction is done in double because the clock values passed in grow large; a float would
// lose the fraction. Negative input wraps upwards, so -0.25 gives 0.75.
float frac (double x) { return (float) (x - std::floor (x)); }

juce::String fixed (double value, int decimals) { return juce::String (value, decimals); }
juce::String whole (double value) { return juce::String (juce::roundToInt (value)); }

// The base of every display: the shared live data and the drawing helpers.
class Disp : public juce::Component
{
public:
    // The kind is stored as the component name, from where getFxDisplayKind reads it back, so a
    // display must not be renamed. Clicks pass through to whatever lies beneath, while child
    // components still receive theirs. The spectrum starts at its floor and rises from there.
    Disp (NativeFxProcessor& p, bool spectrum, const char* kind) : processor (p), wantsSpectrum (spectrum)
    {
        setName (kind);
        setInterceptsMouseClicks (false, true);
        spectrumDb.fill (-120.0f);
        inputHistory.fill (0.0f);
        outputHistory.fill (0.0f);
        reductionHistory.fill (0.0f);
    }

    // Refreshes all shared data before draw, so that a subclass sees one clock value and histories
    // that already contain the present reading. An extra repaint also pushes an extra history
    // entry.
    void paint (juce::Graphics& g) override
    {
        clock = juce::Time::getMillisecondCounterHiRes() * 0.001;
        // Each history keeps the louder of two channels. Relaxed loads are enough, since the
        // readings are independent and nothing else is ordered by them.
        push (inputHistory, juce::jmax (processor.meters[0].load (std::memory_order_relaxed),
                                        processor.meters[1].load (std::memory_order_relaxed)));
        push (outputHistory, juce::jmax (processor.meters[2].load (std::memory_order_relaxed),
                                         processor.meters[3].load (std::memory_order_relaxed)));
        // Gain reduction is kept with its sign; the displays negate it, so a reduction is expected
        // as a negative number of dB.
        push (reductionHistory, processor.gainReductionDb.load (std::memory_order_relaxed));
        if (wantsSpectrum)
            updateSpectrum();

        // The clip stops glows and labels from painting outside the component.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (getLocalBounds());
        draw (g, getLocalBounds().toFloat());
    }

    virtual void draw (juce::Graphics& g, Rectangle<float> area) = 0;

    NativeFxProcessor& processor;
    const bool wantsSpectrum;

protected:
    using History = std::array<float, kHistory>;

    // Shifts the whole history by one, oldest first and newest at the back, so index i can be used
    // directly as a column from left to right. A non-finite reading becomes 0, because one such
    // value would spoil the paths drawn from it.
    static void push (History& history, float value)
    {
        std::copy (history.begin() + 1, history.end(), history.begin());
        history.back() = std::isfinite (value) ? value : 0.0f;
    }

    // An unknown id yields the fallback instead of a null access, which lets a display draw even
    // for a processor that lacks the parameter.
    float param (const char* id, float fallback = 0.0f) const
    {
        if (auto* value = processor.apvts.getRawParameterValue (id))
            return value->load (std::memory_order_relaxed);
        return fallback;
    }

    // A missing switch reads as off, since param falls back to 0.
    bool on (const char* id) const { return param (id) >= 0.5f; }

    // A processor that has not been prepared yet may report a rate of 0, which would make the bin
    // width 0; 48 kHz stands in for such values.
    double sampleRate() const
    {
        const auto rate = processor.getSampleRate();
        return rate > 1000.0 ? rate : 48000.0;
    }

    float inputPeak() const
    {
        return juce::jmax (processor.meters[0].load (std::memory_order_relaxed),
                           processor.meters[1].load (std::memory_order_relaxed));
    }

    // Feeds the mean of both output channels through a windowed FFT and moves the stored band
    // levels towards the result. Because of the mean, material that is opposite in phase on the
    // two sides cancels and does not show.
    void updateSpectrum()
    {
        std::array<float, kSpectrumFftSize> left {}, right {};
        processor.outputScopeL.copyNewest (left.data(), kSpectrumFftSize);
        processor.outputScopeR.copyNewest (right.data(), kSpectrumFftSize);

        std::fill (fftData.begin(), fftData.end(), 0.0f);
        for (int i = 0; i < kSpectrumFftSize; ++i)
        {
            const auto window = 0.5f - 0.5f * std::cos (2.0f * kPi * (float) i / (float) kSpectrumFftSize);
            const auto x = (left[(size_t) i] + right[(size_t) i]) * 0.5f * window;
            // Bad samples are dropped here, as a single one would spread to all bins of the
            // transform.
            fftData[(size_t) i] = std::isfinite (x) ? x : 0.0f;
        }
        // The flag asks only for the bins up to half the sample rate, which is all
        // spectrumBandTargets reads.
        fft.performFrequencyOnlyForwardTransform (fftData.data(), true);

        const auto targets = spectrumBandTargets (fftData.data(), sampleRate());
        for (int i = 0; i < kSpectrumBands; ++i)
        {
            // Rises cover 60 % of the gap per paint, falls are a steady 1.2 dB per paint: a band
            // that drops from -6 dB to silence needs 70 paints to reach -90 dB.
            auto& stored = spectrumDb[(size_t) i];
            if (stored < targets[(size_t) i])
                stored += 0.6f * (targets[(size_t) i] - stored);
            else
                stored = juce::jmax (-120.0f, stored - 1.2f);
        }
    }

    // Draws the inner lines only: nx = 8 gives seven verticals, and nx = 1 gives none, which is
    // how displays with a frequency axis leave the verticals to drawFrequencyGrid.
    static void drawGrid (juce::Graphics& g, Rectangle<float> a, int nx, int ny)
    {
        g.setColour (c::grid);
        for (int i = 1; i < nx; ++i)
            g.drawVerticalLine (juce::roundToInt (a.getX() + (float) i * a.getWidth() / (float) nx), a.getY(),
                                a.getBottom());
        for (int i = 1; i < ny; ++i)
            g.drawHorizontalLine (juce::roundToInt (a.getY() + (float) i * a.getHeight() / (float) ny), a.getX(),
                                  a.getRight());
    }

    // Logarithmic axis with 20 Hz at the left and 20 kHz at the right; 1 kHz lies at about 0.57 of
    // the width. Lower values stick to the left edge, while values above 20 kHz run past the right
    // one.
    static float frequencyX (Rectangle<float> a, double hz)
    {
        return a.getX() + (float) (std::log (juce::jmax (hz, 20.0) / 20.0) / std::log (1000.0)) * a.getWidth();
    }

    static double xFrequency (Rectangle<float> a, float x)
    {
        return 20.0 * std::pow (1000.0, (double) ((x - a.getX()) / juce::jmax (1.0f, a.getWidth())));
    }

    // Draws lines at 20 to 90, 100 to 900 and 1000 to 9000 Hz, with brighter ones where a decade
    // starts. The first decade begins at k = 2 because the axis starts at 20 Hz.
    static void drawFrequencyGrid (juce::Graphics& g, Rectangle<float> a, bool labels)
    {
        for (double decade = 10.0; decade <= 1000.0; decade *= 10.0)
            for (int k = (decade == 10.0 ? 2 : 1); k <= 9; ++k)
            {
                const auto hz = decade * k;
                g.setColour (k == 1 ? juce::Colour (0x33ffffff) : c::grid);
                g.drawVerticalLine (juce::roundToInt (frequencyX (a, hz)), a.getY(), a.getBottom());
            }
        // The loop stops at 9 kHz, so the 10 kHz line is added on its own.
        g.setColour (juce::Colour (0x33ffffff));
        g.drawVerticalLine (juce::roundToInt (frequencyX (a, 10000.0)), a.getY(), a.getBottom());

        if (! labels)
            return;
        g.setColour (c::textDim);
        g.setFont (juce::Font (10.0f));
        const std::pair<double, const char*> marks[] = { { 100.0, "100" }, { 1000.0, "1k" }, { 10000.0, "10k" } };
        for (const auto& [hz, text] : marks)
            g.drawText (text, Rectangle<float> (frequencyX (a, hz) + 2.0f, a.getBottom() - 14.0f, 40.0f, 14.0f),
                        juce::Justification::centredLeft, false);
    }

    // Draws the smoothed bands that updateSpectrum left behind, so it shows a moving spectrum only
    // in displays that asked for one in their constructor. With the default range, -48 dB sits at
    // half the height.
    void drawSpectrum (juce::Graphics& g, Rectangle<float> a, float alpha, float minDb = -90.0f,
                       float maxDb = -6.0f) const
    {
        juce::Path line;
        for (int i = 0; i < kSpectrumBands; ++i)
        {
            const auto x = a.getX() + (float) i * a.getWidth() / (float) (kSpectrumBands - 1);
            const auto level = juce::jlimit (0.0f, 1.0f, (spectrumDb[(size_t) i] - minDb) / (maxDb - minDb));
            const auto y = a.getBottom() - level * a.getHeight();
            if (i == 0)
                line.startNewSubPath (x, y);
            else
                line.lineTo (x, y);
        }
        // The fill works on a copy, so that the stroke follows only the levels and not the sides
        // and floor of the closed shape.
        auto filled = line;
        filled.lineTo (a.getRight(), a.getBottom());
        filled.lineTo (a.getX(), a.getBottom());
        filled.closeSubPath();
        g.setGradientFill (juce::ColourGradient (c::accent.withAlpha (alpha * 0.45f), 0.0f, a.getY(),
                                                 c::accent.withAlpha (0.02f), 0.0f, a.getBottom(), false));
        g.fillPath (filled);
        g.setColour (c::accent.withAlpha (juce::jmin (1.0f, alpha * 0.8f)));
        g.strokePath (line, juce::PathStrokeType (1.3f));
    }

    // Insets the text by 6 and 4 pixels and shortens it with an ellipsis when it does not fit.
    static void drawCaption (juce::Graphics& g, const juce::String& text, Rectangle<float> a,
                             juce::Justification justification = juce::Justification::topRight,
                             float fontHeight = 11.5f, juce::Colour colour = c::text)
    {
        g.setColour (colour);
        g.setFont (juce::Font (fontHeight));
        g.drawText (text, a.reduced (6.0f, 4.0f), justification, true);
    }

    // A curve stroked twice: a wide soft glow under a bright line.
    static void strokeGlow (juce::Graphics& g, const juce::Path& path, float glowAlpha = 0.25f, float glowWidth = 6.0f,
                            float lineWidth = 2.0f)
    {
        // The glow goes first so that the bright line stays sharp on top of it.
        g.setColour (c::accent.withAlpha (glowAlpha));
        g.strokePath (path, juce::PathStrokeType (glowWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (c::accentLight);
        g.strokePath (path, juce::PathStrokeType (lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    double clock = 0.0;
    std::array<float, kSpectrumBands> spectrumDb {};
    History inputHistory {}, outputHistory {}, reductionHistory {};

private:
    // Order 11 means 2048 points, and kSpectrumFftSize has to match it.
    juce::dsp::FFT fft { 11 };
    // Twice the FFT size, as the in-place transform needs the extra room for its work.
    std::array<float, kSpectrumFftSize * 2> fftData {};
};

// The response curve of a -dB function over frequency, mapped minDb..maxDb.
template <typename Fn>
juce::Path responsePath (Rectangle<float> a, int points, float minDb, float maxDb, Fn&& dbAt)
{
    // Points are spaced evenly on the log axis, so x and frequency come from the same index and
    // agree with frequencyX. At least two points are needed, since the step divides by points - 1.
    // The range must match the one used for any zero line or dot drawn on top.
    juce::Path path;
    for (int i = 0; i < points; ++i)
    {
        const auto x = a.getX() + (float) i * a.getWidth() / (float) (points - 1);
        const auto hz = 20.0 * std::pow (1000.0, (double) i / (points - 1));
        auto db = (float) dbAt (hz);
        // A function that divides by zero at some frequency gives a point on the floor instead of
        // a broken path.
        if (! std::isfinite (db))
            db = minDb;
        const auto y = a.getBottom() - juce::jlimit (0.0f, 1.0f, (db - minDb) / (maxDb - minDb)) * a.getHeight();
        if (i == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
    return path;
}

//==============================================================================
class CompressorDisp : public Disp
{
public:
    explicit CompressorDisp (NativeFxProcessor& p) : Disp (p, true, "CompressorDisp") {}

    // Static compressor curve in dB with a quadratic soft knee. With a threshold of -18 and a
    // ratio of 4, an input of -6 gives -18 + 12 / 4 = -15. With a knee of 6, the curve at the
    // upper knee edge (-15) gives -17.25 from both branches, so they meet without a step. The
    // ratio must not be 0.
    static float curve (float in, float threshold, float ratio, float knee, float makeup)
    {
        auto out = in;
        if (in > threshold + knee * 0.5f)
            out = threshold + (in - threshold) / ratio;
        else if (in > threshold - knee * 0.5f)
        {
            // d is the distance into the knee, from 0 at its lower edge to the full knee width at
            // its upper edge. With a knee of 0 this branch cannot be reached.
            const auto d = in - threshold + knee * 0.5f;
            out = in + (1.0f / ratio - 1.0f) * d * d / (2.0f * juce::jmax (knee, 0.001f));
        }
        return out + makeup;
    }

    // Layers the spectrum, the transfer curve, the present operating point and a gain reduction
    // trace in one area. The level axes belong to the curve; the spectrum behind it has its own
    // frequency axis.
    void draw (juce::Graphics& g, Rectangle<float> bounds) override
    {
        const auto a = bounds.reduced (4.0f, 6.0f);
        drawGrid (g, a, 5, 5);
        drawSpectrum (g, a, 0.35f);

        // The ratio is held at 1 or more, which keeps the divisions in curve defined.
        const auto threshold = param ("thresholdDb", -18.0f), ratio = juce::jmax (1.0f, param ("ratio", 4.0f));
        const auto knee = param ("kneeDb"), makeup = param ("makeupDb");
        // Input runs from -60 to 0 dB, output from -60 to +6 dB, so the extra 6 dB leaves headroom
        // for makeup gain and the unity line is not the diagonal.
        const auto toX = [a] (float db) { return a.getX() + (db + 60.0f) / 60.0f * a.getWidth(); };
        const auto toY = [a] (float db) { return a.getBottom() - (juce::jlimit (-60.0f, 6.0f, db) + 60.0f) / 66.0f * a.getHeight(); };

        juce::Path transfer;
        for (int i = 0; i <= 120; ++i)
        {
            const auto in = -60.0f + (float) i * 0.5f;
            const auto out = curve (in, threshold, ratio, knee, makeup);
            if (i == 0)
                transfer.startNewSubPath (toX (in), toY (out));
            else
                transfer.lineTo (toX (in), toY (out));
        }
        g.setColour (c::amber.withAlpha (0.7f));
        g.drawVerticalLine (juce::roundToInt (toX (threshold)), a.getY(), a.getBottom());
        strokeGlow (g, transfer);

        // The dot uses the same curve as the line, so it always sits on it. Silence becomes -120
        // dB and is then held at the left edge.
        const auto level = juce::jlimit (-60.0f, 0.0f, juce::Decibels::gainToDecibels (inputPeak(), -120.0f));
        const juce::Point<float> dot (toX (level), toY (curve (level, threshold, ratio, knee, makeup)));
        g.setColour (juce::Colours::white.withAlpha (0.3f));
        g.fillEllipse (Rectangle<float> (14.0f, 14.0f).withCentre (dot));
        g.setColour (juce::Colours::white);
        g.fillEllipse (Rectangle<float> (7.0f, 7.0f).withCentre (dot));

        // The trace hangs from the top edge, 42 pixels for 24 dB: 6 dB of reduction dips by 10.5
        // pixels.
        juce::Path trace;
        for (int i = 0; i < kHistory; ++i)
        {
            const auto x = a.getX() + (float) i * a.getWidth() / (float) (kHistory - 1);
            const auto y = a.getY() + juce::jlimit (0.0f, 24.0f, -reductionHistory[(size_t) i]) / 24.0f * 42.0f;
            if (i == 0)
                trace.startNewSubPath (x, y);
            else
                trace.lineTo (x, y);
        }
        g.setColour (c::accentLight.withAlpha (0.8f));
        g.strokePath (trace, juce::PathStrokeType (1.4f));

        drawCaption (g, "GR: " + fixed (processor.gainReductionDb.load (std::memory_order_relaxed), 1)
                            + " dB    RATIO: " + fixed (ratio, 1) + ":1", a);
        drawCaption (g, "IN dB", a, juce::Justification::bottomLeft, 11.0f, c::textDim);
    }
};

//==============================================================================
class LimiterDisp : public Disp
{
public:
    explicit LimiterDisp (NativeFxProcessor& p) : Disp (p, false, "LimiterDisp") {}

    // Shows the last kHistory readings as bars mirrored about the middle line. The grey input is
    // drawn first and the blue output over it, so what sticks out in grey is the level that was
    // taken away.
    void draw (juce::Graphics& g, Rectangle<float> a) override
    {
        drawGrid (g, a, 8, 6);
        const auto middle = a.getCentreY(), half = a.getHeight() * 0.5f;
        const auto step = a.getWidth() / (float) kHistory;
        for (int i = 0; i < kHistory; ++i)
        {
            const auto x = a.getX() + (float) i * step;
            // Peaks are linear and the scale ends at 1.6, about +4 dB, so that input above full
            // scale remains visible; a peak of 1.0 reaches 62.5 % of the half height.
            const auto inH = juce::jlimit (0.0f, 1.6f, inputHistory[(size_t) i]) / 1.6f * half;
            const auto outH = juce::jlimit (0.0f, 1.6f, outputHistory[(size_t) i]) / 1.6f * half;
            g.setColour (juce::Colour (0x33ffffff));
            g.fillRect (x, middle - inH, step, inH * 2.0f);
            g.setColour (c::accent.withAlpha (0.85f));
            g.fillRect (x, middle - outH, step, outH * 2.0f);
            // Reduction hangs from the top as amber columns, 18 dB for 40 pixels; deeper values
            // stop there.
            const auto gr = juce::jlimit (0.0f, 18.0f, -reductionHistory[(size_t) i]) / 18.0f * 40.0f;
            g.setColour (c::amber.withAlpha (0.7f));
            g.fillRect (x, a.getY(), step, gr);
        }

        const auto ceiling = param ("ceilingDb", -0.3f);
        // Uses the same scale of 1.6 as the bars so that line and bars can be compared: -0.3 dB is
        // a gain of 0.966 and lies at about 60 % of the half height, once above and once below the
        // middle.
        const auto offset = juce::jmin (1.6f, juce::Decibels::decibelsToGain (ceiling)) / 1.6f * half;
        g.setColour (c::amber.withAlpha (0.8f));
        g.drawHorizontalLine (juce::roundToInt (middle - offset), a.getX(), a.getRight());
        g.drawHorizontalLine (juce::roundToInt (middle + offset), a.getX(), a.getRight());

        drawCaption (g, "CEILING " + fixed (ceiling, 1) + " dB   GR "
                            + fixed (processor.gainReductionDb.load (std::memory_order_relaxed), 1) + " dB", a);
        drawCaption (g, kLegendInOut, a, juce::Justification::bottomLeft, 11.0f, c::textDim);
    }
};

//==============================================================================
class ClipperDisp : public Disp
{
public:
    explicit ClipperDisp (NativeFxProcessor& p) : Disp (p, false, "ClipperDisp") {}

    // Drives the sample, measures it against the ceiling, and blends a tanh curve (k = 1) with a
    // hard clip (k = 0) before scaling back. With a drive of 2, a ceiling of 1, k = 0.5 and x =
    // 0.7, v is 1.4, the two parts are 0.885 and 1, and the result is 0.943. The parameters are
    // read afresh on each call.
    float shape (float x) const
    {
        const auto d = juce::Decibels::decibelsToGain (param ("driveDb"));
        const auto ceiling = juce::Decibels::decibelsToGain (param ("ceilingDb"));
        const auto k = param ("knee", 0.5f);
        const auto gain = juce::Decibels::decibelsToGain (param ("outputGainDb"));
        const auto v = x * d / ceiling;
        return (std::tanh (v) * k + (1.0f - k) * juce::jlimit (-1.0f, 1.0f, v)) * ceiling * gain;
    }

    void draw (juce::Graphics& g, Rectangle<float> a) override
    {
        // The transfer plot is kept square so that unity gain is a true 45 degree diagonal; the
        // waveform gets what is left to the right.
        const auto side = juce::jmax (10.0f, a.getHeight() - 12.0f);
        const Rectangle<float> square (a.getX() + 6.0f, a.getY() + 6.0f, side, side);
        drawGrid (g, square, 6, 6);
        g.setColour (juce::Colour (0x33ffffff));
        g.drawHorizontalLine (juce::roundToInt (square.getCentreY()), square.getX(), square.getRight());
        g.drawVerticalLine (juce::roundToInt (square.getCentreX()), square.getY(), square.getBottom());

        // Maps -1.5 to 1.5 on both axes onto the square. Only y is clamped, as callers already
        // keep x within the range.
        const auto map = [square] (float x, float y)
        {
            return juce::Point<float> (square.getCentreX() + x / 1.5f * square.getWidth() * 0.5f,
                                       square.getCentreY() - juce::jlimit (-1.5f, 1.5f, y) / 1.5f * square.getHeight() * 0.5f);
        };
        // The diagonal is the reference for an unchanged signal; the distance of the curve from it
        // is the effect of the clipper.
        g.setColour (juce::Colour (0x44ffffff));
        g.drawLine (juce::Line<float> (map (-1.5f, -1.5f), map (1.5f, 1.5f)), 1.0f);

        // These lines mark the ceiling itself, before the output gain that shape applies last.
        const auto ceiling = juce::Decibels::decibelsToGain (param ("ceilingDb"));
        g.setColour (c::amber.withAlpha (0.6f));
        g.drawHorizontalLine (juce::roundToInt (map (0.0f, ceiling).y), square.getX(), square.getRight());
        g.drawHorizontalLine (juce::roundToInt (map (0.0f, -ceiling).y), square.getX(), square.getRight());

        juce::Path transfer;
        for (int i = 0; i <= 160; ++i)
        {
            const auto x = -1.5f + 3.0f * (float) i / 160.0f;
            const auto p = map (x, shape (x));
            if (i == 0)
                transfer.startNewSubPath (p);
            else
                transfer.lineTo (p);
        }
        strokeGlow (g, transfer);

        const auto right = a.withLeft (square.getRight() + 12.0f).reduced (0.0f, 6.0f);
        drawGrid (g, right, 6, 4);
        juce::Path dry, wet;
        for (int i = 0; i < 240; ++i)
        {
            const auto t = (float) i / 239.0f;
            const auto x = right.getX() + t * right.getWidth();
            // A synthetic test tone, two cycles at a peak of 0.7, and not the live signal. Running
            // it through shape makes the waveform agree with the transfer curve beside it.
            const auto s = 0.7f * std::sin (4.0f * kPi * t);
            const auto yOf = [right] (float v) { return right.getCentreY() - juce::jlimit (-1.5f, 1.5f, v) / 1.5f * right.getHeight() * 0.5f; };
            if (i == 0)
            {
                dry.startNewSubPath (x, yOf (s));
                wet.startNewSubPath (x, yOf (shape (s)));
            }
            else
            {
                dry.lineTo (x, yOf (s));
                wet.lineTo (x, yOf (shape (s)));
            }
        }
        g.setColour (juce::Colour (0x55ffffff));
        g.strokePath (dry, juce::PathStrokeType (1.0f));
        strokeGlow (g, wet, 0.25f, 5.0f, 1.8f);

        drawCaption (g, "TRANSFER", square, juce::Justification::topLeft, 11.0f, c::textDim);
        drawCaption (g, "WAVEFORM  (grey = dry)", right, juce::Justification::topRight, 11.0f, c::textDim);
    }
};

//==============================================================================
class GateDisp : public Disp
{
public:
    explicit GateDisp (NativeFxProcessor& p) : Disp (p, false, "GateDisp") {}

    void draw (juce::Graphics& g, Rectangle<float> a) override
    {
        drawGrid (g, a, 8, 6);
        // Level axis from -80 dB at the bottom to 0 dB at the top, shared by the bars and both
        // threshold lines.
        const auto toY = [a] (float db) { return a.getBottom() - juce::jlimit (0.0f, 1.0f, (db + 80.0f) / 80.0f) * a.getHeight(); };
        const auto threshold = param ("thresholdDb", -40.0f);
        // The gate opens at one level and closes at a lower one: a threshold of -40 with a
        // hysteresis of 6 puts the closing line at -46.
        const auto closeLevel = threshold - param ("hysteresisDb");

        // The tint covers the range below the closing level and is painted before the bars, so
        // that it stays in the background.
        g.setColour (c::amber.withAlpha (0.08f));
        g.fillRect (a.withTop (toY (closeLevel)));

        const auto step = a.getWidth() / (float) kHistory;
        for (int i = 0; i < kHistory; ++i)
        {
            const auto x = a.getX() + (float) i * step;
            // Meter values are linear. Zero converts to the floor of -80 dB and gives a bar with
            // no height.
            const auto inY = toY (juce::Decibels::gainToDecibels (inputHistory[(size_t) i], -80.0f));
            const auto outY = toY (juce::Decibels::gainToDecibels (outputHistory[(size_t) i], -80.0f));
            g.setColour (juce::Colour (0x33ffffff));
            g.fillRect (x, inY, step, a.getBottom() - inY);
            g.setColour (c::accent.withAlpha (0.85f));
            g.fillRect (x, outY, step, a.getBottom() - outY);
        }
        g.setColour (c::amber.withAlpha (0.85f));
        g.drawHorizontalLine (juce::roundToInt (toY (threshold)), a.getX(), a.getRight());
        g.setColour (c::amber.withAlpha (0.45f));
        g.drawHorizontalLine (juce::roundToInt (toY (closeLevel)), a.getX(), a.getRight());

        // The open state exists only on the gate effect itself, so any other processor type shows
        // as closed.
        const auto* gate = dynamic_cast<GateFx*> (&processor);
        const auto open = gate != nullptr && gate->gateOpen.load (std::memory_order_relaxed);
        g.setColour (open ? c::accentLight : c::textDim.withAlpha (0.5f));
        g.fillEllipse (a.getRight() - 18.0f, a.getY() + 8.0f, 10.0f, 10.0f);

        // The text area is trimmed so that the caption ends to the left of the lamp in the corner.
        drawCaption (g, juce::String (open ? "OPEN" : "CLOSED") + "   THR " + fixed (threshold, 1) + " dB   RANGE "
                            + whole (param ("rangeDb", -60.0f)) + " dB",
                     a.withTrimmedRight (18.0f));
        drawCaption (g, kLegendInOut, a, juce::Justification::bottomLeft, 11.0f, c::textDim);
    }
};

//==============================================================================
class TransientDisp : public Disp
{
public:
    explicit TransientDisp (NativeFxProcessor& p) : Disp (p, false, "TransientDisp") {}

    // The upper 72 % show a synthetic hit before and after shaping, driven by the parameters
    // alone; the strip below shows the real input and output peaks.
    void draw (juce::Graphics& g, Rectangle<float> a) override
    {
        auto lower = a;
        const auto upper = lower.removeFromTop (a.getHeight() * 0.72f);
        drawGrid (g, upper, 8, 4);

        const auto attack = param ("attack"), sustain = param ("sustain");
        const auto speed = juce::jmax (0.1f, param ("speed", 1.0f));
        // With attack and sustain at 0 both gains are 1 and the two curves coincide. An attack of
        // 0.5 gives a gain of 1.45, a sustain of 0.5 gives 1.75.
        const auto attackGain = attack * 0.9f + 1.0f, sustainGain = sustain * 1.5f + 1.0f;
        juce::Path dry, shaped;
        for (int i = 0; i <= 200; ++i)
        {
            const auto t = (float) i / 200.0f;
            // Model of a drum hit: a very fast rise multiplied by a slower decay.
            const auto body = (1.0f - std::exp (-t * 120.0f)) * std::exp (-t * 4.0f);
            // Weight of the attack phase, 1 at the start and fading towards 0. A higher speed
            // shortens it, so the shaped curve moves over from the attack gain to the sustain gain
            // earlier.
            const auto transient = std::exp (-t * 28.0f * speed);
            const auto dryLevel = body;
            // The cap equals the top of the vertical scale, which keeps a strong boost inside the
            // upper area.
            const auto shapedLevel = juce::jmin (1.4f, body * (transient * attackGain + (1.0f - transient) * sustainGain));
            const auto x = upper.getX() + t * upper.getWidth();
            const auto yOf = [upper] (float v) { return upper.getBottom() - v / 1.4f * (upper.getHeight() - 8.0f); };
            if (i == 0)
            {
                dry.startNewSubPath (x, yOf (dryLevel));
                shaped.startNewSubPath (x, yOf (shapedLevel));
            }
            else
            {
                dry.lineTo (x, yOf (dryLevel));
                shaped.lineTo (x, yOf (shapedLevel));
            }
        }
        g.setColour (juce::Colour (0x55ffffff));
        g.strokePath (dry, juce::PathStrokeType (1.2f));
        strokeGlow (g, shaped);

        const auto step = lower.getWidth() / (float) kHistory;
        const auto base = lower.getBottom() - 2.0f, height = lower.getHeight() - 6.0f;
        for (int i = 0; i < kHistory; ++i)
        {
            const auto x = lower.getX() + (float) i * step;
            const auto inH = juce::jlimit (0.0f, 1.0f, inputHistory[(size_t) i]) * height;
            const auto outH = juce::jlimit (0.0f, 1.0f, outputHistory[(size_t) i]) * height;
            g.setColour (juce::Colour (0x33ffffff));
            g.fillRect (x, base - inH, step, inH);
            g.setColour (c::accent.withAlpha (0.85f));
            g.fillRect (x, base - outH, step, outH);
        }

        drawCaption (g, "ATTACK " + whole (attack * 100.0f) + "%   SUSTAIN " + whole (sustain * 100.0f) + "%", upper);
        drawCaption (g, "grey = dry hit,  blue = shaped", upper, juce::Justification::bottomLeft, 11.0f, c::textDim);
    }
};

//==============================================================================
class MultibandDisp : public Disp
{
public:
    // The cast is done once here. If it fails, the pointer stays null and draw shows 0 dB for each
    // band.
    explicit MultibandDisp (NativeFxProcessor& p) : Disp (p, true, "MultibandDisp"), multiband (dynamic_cast<MultibandOttFx*> (&p)) {}

    void draw (juce::Graphics& g, Rectangle<float> a) override
    {
        drawGrid (g, a, 1, 5);
        drawFrequencyGrid (g, a, true);
        drawSpectrum (g, a, 0.9f);

        const juce::Colour colours[] = { juce::Colour (0xff5aa9e6), juce::Colour (0xff7fd1c2), c::amber };
        const char* names[] = { "LOW", "MID", "HIGH" };
        const auto lowMid = frequencyX (a, param ("lowMidFreqHz", 120.0f));
        const auto midHigh = frequencyX (a, param ("midHighFreqHz", 2500.0f));
        // Four edges bound three bands: entries b and b + 1 enclose band b, and the two crossover
        // frequencies are the inner edges.
        const float edges[] = { a.getX(), lowMid, midHigh, a.getRight() };

        for (int b = 0; b < 3; ++b)
        {
            // If the two crossovers are set the wrong way round, the middle band gets a width of 0
            // and not a negative one.
            const auto band = Rectangle<float> (edges[b], a.getY(), juce::jmax (0.0f, edges[b + 1] - edges[b]), a.getHeight());
            g.setColour (colours[b].withAlpha (0.1f));
            g.fillRect (band);

            const auto change = multiband != nullptr ? multiband->bandGainDb[b].load (std::memory_order_relaxed) : 0.0f;
            // Two pixels per dB up to 18 dB, and at least 2 pixels so that a band at rest still
            // shows a mark.
            const auto length = juce::jmax (2.0f, juce::jmin (18.0f, std::abs (change)) / 18.0f * 36.0f);
            // Bars grow from this line, upwards for a boost and downwards for a cut. The longest
            // bar is 36 pixels, so it stays inside the top of the area.
            const auto baseline = a.getY() + 52.0f;
            const auto barX = band.getCentreX() - 10.0f;
            g.setColour (colours[b]);
            g.fillRect (change >= 0.0f ? Rectangle<float> (barX, baseline - length, 20.0f, length)
                                       : Rectangle<float> (barX, baseline, 20.0f, length));
            drawCaption (g, juce::String (names[b]) + "  " + fixed (change, 1) + " dB",
                         band.withHeight (26.0f), juce::Justification::centredTop, 11.0f, colours[b]);
        }

        // The crossover lines and their handles are drawn last to lie over the tinted bands. The
        // handles are only painted; this class takes no mouse input.
        for (auto x : { lowMid, midHigh })
        {
            g.setColour (c::text.withAlpha (0.7f));
            g.drawVerticalLine (juce::roundToInt (x), a.getY(), a.getBottom());
            g.fillRoundedRectangle (Rectangle<float> (8.0f, 20.0f).withCentre ({ x, a.getCentreY() }), 3.0f);
        }
    }

private:
    MultibandOttFx* multiband;
};

//==============================================================================
class BitcrusherDisp : public Disp
{
public:
    explicit BitcrusherDisp (NativeFxProcessor& p) : Disp (p, false, "BitcrusherDisp") {}

    void draw (juce::Graphics& g, Rectangle<float> bounds) override
    {
        const auto a = bounds.reduced (6.0f, 10.0f);
        drawGrid (g, a, 8, 8);
        const auto bits = param ("bitDepth", 12.0f);
        const auto rate = juce::jmax (1.0f, param ("downsampleRateHz", 22050.0f));
        // Steps on each side of zero: 4 bits give 2^3 = 8, so values snap to multiples of 1/8.
        // Depths below 1 bit count as 1.
        const auto levels = std::pow (2.0f, juce::jmax (1.0f, bits) - 1.0f);
        // Number of plotted points for which a value is held. A rate of 22050 gives a ratio of 2
        // and a hold of about 4.2 points; the ratio is capped at 60 so that some steps remain
        // visible at very low rates.
        const auto hold = juce::jmin (60.0f, juce::jmax (1.0f, 44100.0f / rate)) * 2.0833333f;
        // Lets the test tone drift slowly, one cycle in a little over 5 seconds. The wrap is done
        // in double so that the angle stays accurate as the clock grows.
        const auto phase = (float) std::fmod (clock * 1.2, 2.0 * std::numbers::pi);
        const auto yOf = [a] (float v) { return a.getCentreY() - v * a.getHeight() * 0.5f; };

        // Level lines appear up to 64 steps, that is up to 7 bits; beyond that they would merge
        // into a solid area.
        if (levels <= 64.0f)
        {
            g.setColour (c::accent.withAlpha (0.18f));
            for (int k = -(int) levels; k <= (int) levels; ++k)
                g.drawHorizontalLine (juce::roundToInt (yOf ((float) k / levels)), a.getX(), a.getRight());
        }

        juce::Path dry, crushed;
        float held = 0.0f;
        for (int i = 0; i < 400; ++i)
        {
            const auto t = (float) i / 399.0f;
            const auto x = a.getX() + t * a.getWidth();
            const auto value = 0.85f * std::sin (2.0f * kPi * 2.0f * t + phase);
            // The remainder falls below 1 once per hold period, so a new value is taken there and
            // kept in between. Rounding to the level grid happens at the same moment: a value of
            // 0.85 with 8 levels becomes 7/8 = 0.875.
            if (i == 0 || std::fmod ((float) i, juce::jmax (1.0f, hold)) < 1.0f)
                held = std::round (value * levels) / levels;
            if (i == 0)
            {
                dry.startNewSubPath (x, yOf (value));
                crushed.startNewSubPath (x, yOf (held));
            }
            else
            {
                dry.lineTo (x, yOf (value));
                crushed.lineTo (x, yOf (held));
            }
        }
        g.setColour (juce::Colour (0x55ffffff));
        g.strokePath (dry, juce::PathStrokeType (1.0f));
        strokeGlow (g, crushed, 0.28f, 6.0f, 2.0f);

        drawCaption (g, fixed (bits, 1) + " BIT   " + whole (rate) + " Hz" + (on ("dither") ? "   DITHER" : ""), bounds);
    }
};

//==============================================================================
class RingModDisp : public Disp
{
public:
    explicit RingModDisp (NativeFxProcessor& p) : Disp (p, true, "RingModDisp") {}

    // One cycle per unit of phase, with any whole part removed first: 1 is a triangle from -1 at
    // the start to +1 in the middle, 2 a square, 3 a rising saw. Unknown shapes are drawn as a
    // sine.
    static float wave (int shape, float phase)
    {
        const auto p = phase - std::floor (phase);
        switch (shape)
        {
            case 1: return 1.0f - 4.0f * std::abs (p - 0.5f);
            case 2: return p < 0.5f ? 1.0f : -1.0f;
            case 3: return 2.0f * p - 1.0f;
            default: return std::sin (2.0f * kPi * p);
        }
    }

    void draw (juce::Graphics& g, Rectangle<float> a) override
    {
        drawGrid (g, a, 1, 5);
        drawFrequencyGrid (g, a, true);
        drawSpectrum (g, a, 1.0f);

        // The carrier line shares the frequency axis with the output spectrum, so it can be
        // compared with the partials around it.
        const auto carrier = param ("carrierFreqHz", 440.0f);
        const auto x = frequencyX (a, carrier);
        g.setColour (c::amber);
        g.drawVerticalLine (juce::roundToInt (x), a.getY(), a.getBottom());
        g.setFont (juce::Font (10.0f));
        g.drawText ("CARRIER " + whole (carrier) + " Hz", Rectangle<float> (x + 4.0f, a.getY() + 6.0f, 140.0f, 14.0f),
                    juce::Justification::centredLeft, false);

        // The inset shows two cycles of the carrier wave on a dark panel, which keeps it readable
        // over the spectrum.
        const Rectangle<float> box (a.getX() + 10.0f, a.getY() + 10.0f, 110.0f, 46.0f);
        g.setColour (juce::Colour (0x66000000));
        g.fillRoundedRectangle (box, 4.0f);
        const auto shape = juce::roundToInt (param ("waveform"));
        const auto rectify = juce::jlimit (0.0f, 1.0f, param ("rectify"));
        const auto inner = box.reduced (6.0f, 6.0f);
        juce::Path path;
        for (int i = 0; i <= 100; ++i)
        {
            const auto t = (float) i / 100.0f;
            const auto v = wave (shape, 2.0f * t);
            // Blends towards the absolute value: -0.8 becomes 0 at a rectify of 0.5 and +0.8 at 1.
            // Positive values stay as they are.
            const auto blended = v + (std::abs (v) - v) * rectify;
            const auto p = juce::Point<float> (inner.getX() + t * inner.getWidth(), inner.getCentreY() - blended * inner.getHeight() * 0.5f);
            if (i == 0)
                path.startNewSubPath (p);
            else
                path.lineTo (p);
        }
        g.setColour (c::amber);
        g.strokePath (path, juce::PathStrokeType (1.5f));
    }
};

//==============================================================================
class ExciterDisp : public Disp
{
public:
    explicit ExciterDisp (NativeFxProcessor& p) : Disp (p, true, "ExciterDisp") {}

    // Tints the range above the corner frequency and draws the spectrum over it, so the marked
    // region is seen against the actual output.
    void draw (juce::Graphics& g, Rectangle<float> a) override
    {
        drawGrid (g, a, 1, 6);
        drawFrequencyGrid (g, a, true);
        const auto freq = param ("freqHz", 3500.0f);
        const auto x = frequencyX (a, freq);
        g.setColour (c::accent.withAlpha (0.1f));
        g.fillRect (a.withLeft (x));
        drawSpectrum (g, a, 0.9f);
        g.setColour (c::amber.withAlpha (0.85f));
        g.drawVerticalLine (juce::roundToInt (x), a.getY(), a.getBottom());

        drawCaption (g, whole (freq) + " Hz   DRIVE " + fixed (param ("driveDb"), 1) + " dB   AMOUNT "
                            + whole (param ("amount") * 100.0f) + (on ("solo") ? "   SOLO" : ""), a);
    }
};

//==============================================================================
// The magnitude of the multimode filter's response in dB, before the dry mix.
float filterResponseGain (int mode, double hz, double cutoff, double q)
{
    // Second-order analogue prototype with the frequency normalised to the cutoff. At the cutoff s
    // * s is -1 and the denominator shrinks to s / Q, so a low-pass has a gain of exactly Q there
    // and a band-pass of 1. The cutoff must be above 0.
    const auto stage = [hz, cutoff] (int kind, double stageQ)
    {
        const std::complex<double> s (0.0, hz / cutoff);
        const auto denominator = s * s + s / stageQ + 1.0;
        switch (kind)
        {
            case 1: return s * s / denominator;       // high-pass
            case 2: return (s / stageQ) / denominator; // band-pass
            case 3: return (s * s + 1.0) / denominator; // notch
            default: return 1.0 / denominator;        // low-pass
        }
    };
    // Two stages in series multiply their peaks, so each gets a reduced Q: for q = 4 a stage has
    // 1.7 and the pair peaks at 2.89. The lower limit of 0.5 avoids an overdamped stage.
    const auto cascadeQ = juce::jmax (0.5, 0.85 * std::sqrt (q));
    // Modes 1 and 3 are the steeper low-pass and high-pass made of two stages, 4 is the band-pass,
    // 5 the notch; any other value gives the single low-pass. The result is a linear gain, which
    // the callers convert to dB after mixing.
    switch (mode)
    {
        case 1: return (float) std::abs (stage (0, cascadeQ) * stage (0, cascadeQ));
        case 2: return (float) std::abs (stage (1, q));
        case 3: return (float) std::abs (stage (1, cascadeQ) * stage (1, cascadeQ));
        case 4: return (float) std::abs (stage (2, q));
        case 5: return (float) std::abs (stage (3, q));
        default: return (float) std::abs (stage (0, q));
    }
}

class FilterDisp : public Disp
{
public:
    explicit FilterDisp (NativeFxProcessor& p) : Disp (p, true, "FilterDisp") {}

    void draw (juce::Graphics& g, Rectangle<float> a) override
    {
        drawGrid (g, a, 1, 6);
        drawFrequencyGrid (g, a, true);
        drawSpectrum (g, a, 0.4f);

        const auto mode = juce::jlimit (0, 5, juce::roundToInt (param ("mode", 1.0f)));
        // Resonance 0 gives a Q of 0.5 and 0.98 gives 25. The limit below 1 keeps the divisor away
        // from zero.
        const auto q = 0.5 / (1.0 - juce::jlimit (0.0, 0.98, (double) param ("resonance", 0.15f)));
        const auto cutoff = (double) param ("cutoffHz", 20000.0f);
        const auto depth = param ("lfoDepth"), envelope = param ("envAmount");
        // When synced, the rate follows from the tempo: at 120 bpm a division of 4 beats gives 120
        // / 60 / 4 = 0.5 Hz.
        const auto rate = on ("lfoSync")
                            ? processor.getHostBpm() / 60.0 / filterLfoDivisionBeats (juce::roundToInt (param ("lfoDivision", 4.0f)))
                            : (double) param ("lfoRateHz", 1.0f);
        // The sweep works in octaves, so it looks even on the log axis: a depth of 0.25 moves the
        // cutoff by one octave up and down. It runs on the paint clock and is held inside the
        // visible range.
        const auto swept = juce::jlimit (20.0, 20000.0,
                                         cutoff * std::pow (2.0, std::sin (2.0 * std::numbers::pi * frac (rate * clock)) * depth * 4.0));

        // Width of the shaded band in octaves, centred on the unswept cutoff: a value of 2 around
        // 1 kHz spans 500 Hz to 2 kHz. Without modulation nothing is shaded.
        const auto range = 4.0f * (std::abs (depth) + std::abs (envelope));
        if (range > 0.01f)
        {
            const auto left = frequencyX (a, cutoff * std::pow (2.0, -range * 0.5));
            const auto right = frequencyX (a, cutoff * std::pow (2.0, range * 0.5));
            g.setColour (c::accent.withAlpha (0.1f));
            g.fillRect (Rectangle<float> (left, a.getY(), juce::jmax (0.0f, right - left), a.getHeight()));
        }

        const auto mix = juce::jlimit (0.0f, 1.0f, param ("mix", 1.0f));
        // The dry part is added to the magnitude without regard to phase: at a mix of 0.5 the
        // deepest point of a notch rests at about -6 dB.
        const auto path = responsePath (a, 221, -36.0f, 18.0f, [&] (double hz)
        {
            const auto gain = mix * filterResponseGain (mode, hz, swept, q) + (1.0f - mix);
            return juce::Decibels::gainToDecibels (gain, -100.0f);
        });
        auto filled = path;
        filled.lineTo (a.getRight(), a.getBottom());
        filled.lineTo (a.getX(), a.getBottom());
        filled.closeSubPath();
        g.setGradientFill (juce::ColourGradient (c::accent.withAlpha (0.28f), 0.0f, a.getY(), c::accent.withAlpha (0.02f),
                                                 0.0f, a.getBottom(), false));
        g.fillPath (filled);
        strokeGlow (g, path, 0.3f);

        // The dot repeats the calculation of the curve at the swept cutoff and has to use the same
        // range, -36 to +18 dB, hence the 36 and 54 below.
        const auto atCutoff = juce::Decibels::gainToDecibels (mix * filterResponseGain (mode, swept, swept, q) + (1.0f - mix), -100.0f);
        const juce::Point<float> dot (frequencyX (a, swept),
                                      a.getBottom() - juce::jlimit (0.0f, 1.0f, (atCutoff + 36.0f) / 54.0f) * a.getHeight());
        g.setColour (juce::Colours::white);
        g.fillEllipse (Rectangle<float> (8.0f, 8.0f).withCentre (dot));

        drawCaption (g, cutoff >= 1000.0 ? fixed (cutoff / 1000.0, 2) + " kHz" : whole (cutoff) + " Hz", a);
    }
};

//==============================================================================
class NotchDisp : public Disp
{
public:
    // The response is asked from the effect itself, so the type is resolved once here. With a null
    // result only grid, spectrum and caption are drawn.
    explicit NotchDisp (NativeFxProcessor& p) : Disp (p, true, "NotchDisp"), notch (dynamic_cast<NotchFx*> (&p)) {}

    void draw (juce::Graphics& g, Rectangle<float> a) override
    {
        drawGrid (g, a, 1, 6);
        drawFrequencyGrid (g, a, true);
        drawSpectrum (g, a, 0.4f);
        // Height of 0 dB within the range of -66 to +6 dB that the curve uses; both places have to
        // change together.
        const auto zero = a.getBottom() - 66.0f / 72.0f * a.getHeight();
        g.setColour (c::textDim.withAlpha (0.5f));
        g.drawHorizontalLine (juce::roundToInt (zero), a.getX(), a.getRight());
        if (notch != nullptr)
            strokeGlow (g, responsePath (a, 401, -66.0f, 6.0f, [this] (double hz) { return notch->getMagnitudeDbAt (hz); }));
        drawCaption (g, whole (param ("freqHz", 1000.0f)) + " Hz   Q " + fixed (param ("q", 10.0f), 1) + "   -"
                            + whole (param ("depthDb", 36.0f)) + " dB", a);
    }

private:
    NotchFx* notch;
};

//==============================================================================
class CabinetDisp : public Disp
{
public:
    // Same pattern as the notch display: the curve comes from the effect's own magnitude function
    // and is left out if the cast fails.
    explicit CabinetDisp (NativeFxProcessor& p) : Disp (p, true, "CabinetDisp"), cabinet (dynamic_cast<CabinetFx*> (&p)) {}

    void draw (juce::Graphics& g, Rectangle<float> a) override
    {
        drawGrid (g, a, 1, 6);
        drawFrequencyGrid (g, a, true);
        drawSpectrum (g, a, 0.4f);
        // Position of 0 dB in the range from -48 to +18 dB passed to responsePath below.
        const auto zero = a.getBottom() - 48.0f / 66.0f * a.getHeight();
        g.setColour (c::textDim.withAlpha (0.5f));
        g.drawHorizontalLine (juce::roundToInt (zero), a.getX(), a.getRight());
        if (cabinet != nullptr)
            strokeGlow (g, responsePath (a, 401, -48.0f, 18.0f, [this] (double hz) { return cabinet->getMagnitudeDbAt (hz); }));

        // The order must follow the values of the cabinet parameter, as the rounded value is used
        // as the index. The clamp covers values outside the list.
        static const char* const names[] = { "1x12 OPEN BACK", "2x12 COMBO", "4x12 STACK", "4x10 BASS", "1x15 BASS", "VINTAGE RADIO" };
        drawCaption (g, names[juce::jlimit (0, 5, juce::roundToInt (param ("cabinet", 2.0f)))], a);
    }

private:
    CabinetFx* cabinet;
};

//==============================================================================
class ChorusDisp : public Disp
{
public:
    explicit ChorusDisp (NativeFxProcessor& p) : Disp (p, false, "ChorusDisp") {}

    // Plots the delay time of three voices over two modulation cycles and, in the strip below,
    // their places between left and right. The curves do not move with the clock; the rate appears
    // only in the caption.
    void draw (juce::Graphics& g, Rectangle<float> bounds) override
    {
        auto a = bounds;
        auto strip = a.removeFromBottom (26.0f);
        drawGrid (g, a, 8, 4);

        const juce::Colour colours[] = { juce::Colour (0xff5aa9e6), juce::Colour (0xff9ad7c2), c::amber };
        const auto centre = param ("centerDelayMs", 8.0f), depth = param ("depthMs", 4.5f);
        for (int voice = 0; voice < 3; ++voice)
        {
            juce::Path path;
            for (int i = 0; i <= 240; ++i)
            {
                const auto t = (float) i / 240.0f;
                // The voices are a third of a cycle apart. With a centre of 8 ms and a depth of
                // 4.5 ms, the delay swings between 3.5 and 12.5 ms on an axis that ends at 40 ms.
                const auto delay = centre + depth * std::sin (2.0f * kPi * (2.0f * t + (float) voice / 3.0f));
                const auto p = juce::Point<float> (a.getX() + t * a.getWidth(),
                                                   a.getBottom() - juce::jlimit (0.0f, 1.0f, delay / 40.0f) * a.getHeight());
                if (i == 0)
                    path.startNewSubPath (p);
                else
                    path.lineTo (p);
            }
            g.setColour (colours[voice].withAlpha (0.25f));
            g.strokePath (path, juce::PathStrokeType (5.0f));
            g.setColour (colours[voice]);
            g.strokePath (path, juce::PathStrokeType (1.8f));
        }

        strip = strip.withSizeKeepingCentre (strip.getWidth() - 8.0f, 16.0f);
        g.setColour (c::panel);
        g.fillRoundedRectangle (strip, 4.0f);
        const auto spread = juce::jlimit (0.0f, 1.0f, param ("stereoSpread", 1.0f));
        for (int voice = 0; voice < 3; ++voice)
        {
            // Voice 1 stays in the middle and the other two move outwards with the spread. The 60
            // pixels leave room for the letters at both ends. At a spread of 0 all three dots
            // coincide and the last one covers the others.
            const auto offset = (float) (voice - 1) * spread * (strip.getWidth() * 0.5f - 60.0f);
            g.setColour (colours[voice]);
            g.fillEllipse (Rectangle<float> (10.0f, 10.0f).withCentre ({ strip.getCentreX() + offset, strip.getCentreY() }));
        }
        g.setColour (c::textDim);
        g.setFont (juce::Font (9.5f));
        g.drawText ("L", strip.reduced (8.0f, 0.0f), juce::Justification::centredLeft, false);
        g.drawText ("R", strip.reduced (8.0f, 0.0f), juce::Justification::centredRight, false);

        drawCaption (g, fixed (param ("rateHz", 0.6f), 2) + " Hz   " + fixed (depth, 1) + " ms", a);
    }
};

//==============================================================================
class PhaserDisp : public Disp
{
public:
    explicit PhaserDisp (NativeFxProcessor& p) : Disp (p, true, "PhaserDisp") {}

    void draw (juce::Graphics& g, Rectangle<float> a) override
    {
        drawGrid (g, a, 1, 6);
        drawFrequencyGrid (g, a, true);
        drawSpectrum (g, a, 0.35f);

        // The parameter is an index into this list, not the number of stages itself; the default
        // index 1 means 6 stages.
        static const int stageCounts[] = { 4, 6, 8, 12 };
        const auto flanger = juce::roundToInt (param ("mode")) == 1;
        const auto stages = stageCounts[juce::jlimit (0, 3, juce::roundToInt (param ("stages", 1.0f)))];
        const auto rate = on ("syncToBpm")
                            ? processor.getHostBpm() / 60.0 / phaserDivisionBeats (juce::roundToInt (param ("division", 4.0f)))
                            : (double) param ("rateHz", 0.5f);
        const auto depth = (double) param ("depth", 0.7f), feedback = (double) param ("feedback", 0.45f);
        const auto mix = (double) param ("mix", 0.5f);
        // One sweep value from -1 to 1 on the paint clock moves both the phaser centre and the
        // flanger delay.
        const auto sweep = std::sin (2.0 * std::numbers::pi * frac (rate * clock));

        // The centre moves by up to two octaves each way at full depth. At a depth of 0.7, 800 Hz
        // sweeps between about 303 and 2111 Hz.
        const auto centre = (double) param ("centerFreqHz", 800.0f) * std::pow (2.0, sweep * depth * 2.0);
        // The flanger delay starts at 0.5 ms and reaches 5 ms at full depth; at 0.7 the range is
        // 0.5 to 3.65 ms.
        const auto delaySeconds = (0.5 + 4.5 * depth * (0.5 + 0.5 * sweep)) * 0.001;
        const auto path = responsePath (a, 321, -30.0f, 12.0f, [&] (double hz)
        {
            // Both modes are pure phase shifts with a gain of 1; the notches appear only when the
            // dry signal is added. Each phaser stage turns by 90 degrees at the centre, so six
            // stages give 540 degrees, the same as an inversion, and an equal mix without feedback
            // cancels there.
            std::complex<double> wet;
            if (flanger)
                wet = std::polar (1.0, -2.0 * std::numbers::pi * hz * delaySeconds);
            else
                wet = std::polar (1.0, -2.0 * stages * std::atan (hz / centre));
            // Closed form of the endless feedback loop. Where the wet signal returns in phase, a
            // feedback of 0.45 raises it to 1 / 0.55, about 1.8 times.
            wet = wet / (1.0 - feedback * wet);
            return juce::Decibels::gainToDecibels (std::abs ((1.0 - mix) + mix * wet), -100.0);
        });
        strokeGlow (g, path);

        const auto name = flanger ? juce::String ("FLANGER") : juce::String (stages) + "-STAGE PHASER";
        drawCaption (g, name + "   " + fixed (rate, 2) + " Hz", a);
    }
};

//==============================================================================
class DelayDisp : public Disp
{
public:
    explicit DelayDisp (NativeFxProcessor& p) : Disp (p, false, "DelayDisp") {}

    // Draws the echoes that one impulse on each side would leave, calculated from the parameters
    // and not taken from the audio.
    void draw (juce::Graphics& g, Rectangle<float> a) override
    {
        const auto sync = on ("syncToBpm");
        // Length of a beat, 500 ms at 120 bpm. The floor of 1 bpm avoids a division by zero when
        // the host reports no tempo.
        const auto beatMs = 60000.0 / juce::jmax (1.0, processor.getHostBpm());
        const auto left = sync ? beatMs * tapeDelayDivisionBeats (juce::roundToInt (param ("divLeft", 6.0f))) : (double) param ("timeLeftMs", 375.0f);
        const auto right = sync ? beatMs * tapeDelayDivisionBeats (juce::roundToInt (param ("divRight", 3.0f))) : (double) param ("timeRightMs", 375.0f);
        const auto pingPong = on ("pingPong");
        // Staying below 1 makes the echoes die away, which the loop below relies on to stop early.
        const auto feedback = (double) juce::jlimit (0.0f, 0.95f, param ("feedback", 0.4f));
        const auto wow = (double) param ("tapeWow");
        // The time axis fits five repeats of the longer side, six for ping-pong, and is at least
        // 200 ms long. With 375 ms on both sides it spans 1875 ms, so the fifth echo lands on the
        // right edge.
        const auto span = juce::jmax (200.0, juce::jmax (left, right) * (pingPong ? 6.0 : 5.0));

        auto area = a.reduced (6.0f);
        const auto laneHeight = (area.getHeight() - 6.0f) * 0.5f;
        const Rectangle<float> lanes[] = { area.withHeight (laneHeight), area.withTop (area.getBottom() - laneHeight) };
        for (const auto& lane : lanes)
        {
            g.setColour (juce::Colour (0x0fffffff));
            g.fillRoundedRectangle (lane, 3.0f);
            g.setColour (c::grid);
            g.drawHorizontalLine (juce::roundToInt (lane.getCentreY()), lane.getX(), lane.getRight());
        }

        // Draws one echo as a small burst: 14 vertical lines, 1.3 pixels apart, that shrink and
        // fade, with every other line shortened to 80 % for texture.
        const auto drawTap = [&] (const Rectangle<float>& lane, double ms, double gain)
        {
            const auto x = lane.getX() + (float) (ms / span) * lane.getWidth();
            for (int j = 0; j < 14; ++j)
            {
                const auto height = (float) gain * lane.getHeight() * 0.45f * std::exp (-0.28f * (float) j)
                                    * (j % 2 == 1 ? 0.8f : 1.0f);
                g.setColour (c::accent.withAlpha (juce::jlimit (0.05f, 1.0f, (float) gain) * (1.0f - (float) j / 16.0f)));
                g.drawLine (x + 1.3f * (float) j, lane.getCentreY() - height, x + 1.3f * (float) j, lane.getCentreY() + height, 1.0f);
            }
        };

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto time = channel == 0 ? left : right;
            for (int n = 1; n <= 23; ++n)
            {
                // The first echo has the full level apart from the wow loss, since the power is 0
                // there; with a feedback of 0 it is the only one drawn.
                const auto gain = std::pow (feedback, n - 1) * (1.0 - 0.1 * wow * n);
                // Both conditions can only get worse as n grows, so leaving the loop skips nothing
                // visible. With a feedback of 0.4 and no wow, the gain falls to 0.01 at the sixth
                // echo and the loop ends.
                if (gain < 0.02 || time * n > span)
                    break;
                // Ping-pong echoes cross to the other side on every repeat.
                const auto lane = pingPong ? (channel + n - 1) % 2 : channel;
                drawTap (lanes[lane], time * n, gain);
            }
        }

        // The cursor crosses the axis in real time and wraps at its end. It follows the paint
        // clock, so it is not tied to the incoming sound.
        const auto cursor = area.getX() + (float) (std::fmod (clock * 1000.0, span) / span) * area.getWidth();
        g.setColour (c::accentLight.withAlpha (0.35f));
        g.drawVerticalLine (juce::roundToInt (cursor), area.getY(), area.getBottom());

        drawCaption (g, "L  " + whole (left) + " ms", lanes[0], juce::Justification::topRight, 10.5f);
        drawCaption (g, "R  " + whole (right) + " ms", lanes[1], juce::Justification::topRight, 10.5f);
        drawCaption (g, pingPong ? "PING-PONG" : "STEREO", lanes[1], juce::Justification::bottomLeft, 11.0f, c::textDim);
    }
};

//==============================================================================
class RepeaterDisp : public Disp
{
public:
    explicit RepeaterDisp (NativeFxProcessor& p) : Disp (p, false, "RepeaterDisp") {}

    // Shows the live output of both channels behind a row of blocks, one per slice of a bar. The
    // blocks come from the parameters and the tempo.
    void draw (juce::Graphics& g, Rectangle<float> bounds) override
    {
        const auto a = bounds.reduced (6.0f, 22.0f);
        std::array<float, 1024> left {}, right {};
        processor.outputScopeL.copyNewest (left.data(), 1024);
        processor.outputScopeR.copyNewest (right.data(), 1024);
        juce::Path scopeL, scopeR;
        for (int i = 0; i < 1024; ++i)
        {
            const auto x = bounds.getX() + (float) i / 1023.0f * bounds.getWidth();
            const auto yl = bounds.getCentreY() - juce::jlimit (-1.0f, 1.0f, left[(size_t) i]) * bounds.getHeight() * 0.45f;
            const auto yr = bounds.getCentreY() - juce::jlimit (-1.0f, 1.0f, right[(size_t) i]) * bounds.getHeight() * 0.45f;
            if (i == 0)
            {
                scopeL.startNewSubPath (x, yl);
                scopeR.startNewSubPath (x, yr);
            }
            else
            {
                scopeL.lineTo (x, yl);
                scopeR.lineTo (x, yr);
            }
        }
        g.setColour (c::accent.withAlpha (0.35f));
        g.strokePath (scopeL, juce::PathStrokeType (1.0f));
        g.setColour (c::accentLight.withAlpha (0.35f));
        g.strokePath (scopeR, juce::PathStrokeType (1.0f));

        // A bar is taken as 4 beats: a division of a quarter beat gives 16 slices. The limit keeps
        // the later divisions and the index range valid.
        const auto slices = juce::jlimit (1, 64, juce::roundToInt (4.0 / beatRepeaterDivisionBeats (juce::roundToInt (param ("division", 4.0f)))));
        // Many narrow blocks get a smaller gap, as 3 pixels each would use up most of the width.
        const auto gap = slices >= 33 ? 1.0f : 3.0f;
        const auto width = (a.getWidth() - gap * (float) (slices - 1)) / (float) slices;
        const auto active = on ("active"), reverse = on ("reverse");
        // Position within the bar from tempo and paint clock, from 0 to 1; at 120 bpm it takes 2
        // seconds.
        auto position = frac (processor.getHostBpm() * clock / 60.0 / 4.0);
        if (reverse)
            position = 1.0f - position;
        // Reversing a position of 0 gives exactly 1, which would point one past the last slice, so
        // the index is clamped.
        const auto playing = juce::jlimit (0, slices - 1, (int) (position * (float) slices));
        const auto decay = juce::jlimit (0.0f, 1.0f, param ("decay", 1.0f));

        for (int i = 0; i < slices; ++i)
        {
            // Blocks shrink along the bar with the decay but keep 35 % of the height. With a decay
            // of 0.5 and 16 slices, slice 8 has 0.25 * 0.65 + 0.35, about 51 %.
            const auto height = (std::pow (decay, 4.0f * (float) i / (float) slices) * 0.65f + 0.35f) * a.getHeight();
            const Rectangle<float> block (a.getX() + (float) i * (width + gap), a.getCentreY() - height * 0.5f, width, height);
            g.setColour (! active ? juce::Colour (0xff2a3037) : i == playing ? c::accentLight : c::accent.withAlpha (0.55f));
            g.fillRoundedRectangle (block, juce::jmin (0.4f * width, 2.5f));
        }

        auto caption = juce::String (active ? "REPEATING" : "IDLE") + "   1 BAR / " + juce::String (slices) + " SLICES";
        if (reverse)
            caption << "   REVERSE";
        drawCaption (g, caption, bounds, juce::Justification::topRight, 11.5f, active ? c::accentLight : c::textDim);
    }
};

//==============================================================================
class ShimmerDisp : public Disp
{
public:
    // The random heights are drawn once and from a fixed seed, so the bars keep their shape from
    // paint to paint and do not flicker.
    explicit ShimmerDisp (NativeFxProcessor& p) : Disp (p, true, "ShimmerDisp")
    {
        juce::Random random (0x5eed);
        for (auto& t : texture)
            t = 0.75f + 0.25f * random.nextFloat();
    }

    // The upper 64 % show a modelled decay tail with the shimmer layer over it, the lower part the
    // live spectrum.
    void draw (juce::Graphics& g, Rectangle<float> a) override
    {
        auto lower = a;
        const auto upper = lower.removeFromTop (a.getHeight() * 0.64f);
        drawGrid (g, upper, 8, 4);

        // The lower limit keeps the division by the decay time in drawBars defined.
        const auto decay = juce::jmax (0.05f, param ("decaySec", 3.5f));
        const auto preDelay = param ("preDelayMs", 20.0f) * 0.001f;
        const auto freeze = on ("freeze");
        // The axis is a quarter longer than the decay, so the end of the tail is visible: 3.5 s
        // gives 4.375 s. Short tails still get 2 s.
        const auto span = juce::jmax (2.0f, 1.25f * decay);
        const auto shimmer = param ("shimmerMix", 0.35f);
        // The tail begins after the pre-delay, and the 160 bars share the remaining width up to
        // the right edge.
        const auto start = upper.getX() + preDelay / span * upper.getWidth();
        const auto barWidth = (upper.getRight() - start) / 160.0f;

        const auto drawBars = [&] (float decaySeconds, float scale, juce::Colour colour, int seed)
        {
            g.setColour (colour);
            for (int i = 0; i < 160; ++i)
            {
                const auto t = (float) i / 160.0f * (span - preDelay);
                // Falls by 60 dB over the decay time, which is what RT60 means: at t = decay the
                // amplitude is 10^-3. Freeze replaces the fall with a constant level.
                const auto amplitude = freeze ? 0.8f : std::pow (10.0f, -3.0f * t / decaySeconds);
                const auto height = amplitude * scale * texture[(size_t) ((i + seed) % 160)] * (upper.getHeight() - 20.0f);
                g.fillRect (start + (float) i * barWidth, upper.getBottom() - height, juce::jmax (1.0f, barWidth - 1.0f), height);
            }
        };
        drawBars (decay, 1.0f, c::accent.withAlpha (0.8f), 0);
        // The shimmer layer decays 1.4 times as long and starts reading the texture at another
        // place, so its bars do not repeat the outline of the layer beneath.
        if (shimmer >= 0.02f)
            drawBars (decay * 1.4f, shimmer * 0.9f, c::amber.withAlpha (0.65f), 37);
        g.setColour (c::textDim);
        g.drawVerticalLine (juce::roundToInt (start), upper.getY(), upper.getBottom());

        g.setColour (juce::Colour (0x14ffffff));
        g.fillRect (lower);
        drawSpectrum (g, lower, 1.0f);

        drawCaption (g, (freeze ? juce::String ("FREEZE") : "RT60 " + fixed (decay, 1) + " s") + "   SIZE "
                            + fixed (param ("size", 1.0f), 2), upper);
    }

private:
    std::array<float, 160> texture {};
};

//==============================================================================
class StereoExpanderDisp : public Disp
{
public:
    explicit StereoExpanderDisp (NativeFxProcessor& p) : Disp (p, false, "StereoExpanderDisp") {}

    // Plots the latest output as a cloud of points, sum of the channels upwards and difference
    // sideways, and adds a correlation bar at the bottom.
    void draw (juce::Graphics& g, Rectangle<float> a) override
    {
        constexpr int n = 512;
        std::array<float, n> left {}, right {};
        processor.outputScopeL.copyNewest (left.data(), n);
        processor.outputScopeR.copyNewest (right.data(), n);

        // The smaller dimension decides the size, after 30 pixels are set aside for the bar and
        // its caption.
        const auto half = juce::jmin (a.getWidth(), a.getHeight() - 30.0f) * 0.5f;
        const auto centre = juce::Point<float> (a.getCentreX(), a.getY() + 6.0f + half);
        g.setColour (c::grid);
        g.drawLine (centre.x - half, centre.y, centre.x + half, centre.y);
        g.drawLine (centre.x, centre.y - half, centre.x, centre.y + half);
        g.drawLine (centre.x - half * 0.7071f, centre.y - half * 0.7071f, centre.x + half * 0.7071f, centre.y + half * 0.7071f);
        g.drawLine (centre.x + half * 0.7071f, centre.y - half * 0.7071f, centre.x - half * 0.7071f, centre.y + half * 0.7071f);

        for (int i = 0; i < n; ++i)
        {
            const auto l = left[(size_t) i], r = right[(size_t) i];
            // The factor is 1 / sqrt(2), a rotation by 45 degrees. Identical channels of 0.5 give
            // x = 0 and y = 0.707, so mono forms a vertical line; opposite channels form a
            // horizontal one.
            const auto x = juce::jlimit (-1.0f, 1.0f, (l - r) * 0.7071f), y = juce::jlimit (-1.0f, 1.0f, (l + r) * 0.7071f);
            // Later samples in the buffer are drawn brighter and on top, which gives the cloud a
            // fading tail.
            g.setColour (c::accentLight.withAlpha (0.35f + 0.5f * (float) i / (float) (n - 1)));
            g.fillEllipse (Rectangle<float> (2.4f, 2.4f).withCentre ({ centre.x + x * half, centre.y - y * half }));
        }

        const auto correlation = stereoCorrelation (left.data(), right.data(), n);
        const Rectangle<float> bar (a.getX() + 24.0f, a.getBottom() - 16.0f - 6.0f, a.getWidth() - 48.0f, 6.0f);
        g.setColour (c::unlitSegment);
        g.fillRoundedRectangle (bar, 3.0f);
        // Half the bar stands for a correlation of 1, so 0.5 fills a quarter of the full width
        // from the centre.
        const auto extent = correlation * bar.getWidth() * 0.5f;
        g.setColour (correlation >= 0.0f ? c::accent : c::amber);
        // A negative extent is turned into a rectangle that starts further left with a positive
        // width, since a rectangle cannot be filled with a negative one.
        g.fillRect (extent >= 0.0f ? Rectangle<float> (bar.getCentreX(), bar.getY(), extent, bar.getHeight())
                                   : Rectangle<float> (bar.getCentreX() + extent, bar.getY(), -extent, bar.getHeight()));

        drawCaption (g, "WIDTH " + fixed (param ("width", 1.4f), 2) + (on ("monoCheck") ? "   MONO CHECK" : ""), a);
        drawCaption (g, "CORRELATION  " + fixed (correlation, 2) + "     (-1  out of phase  |  +1  mono)", a,
                     juce::Justification::bottomLeft, 11.0f);
    }
};

//==============================================================================
class UtilityDisp : public Disp
{
public:
    explicit UtilityDisp (NativeFxProcessor& p) : Disp (p, true, "UtilityDisp") {}

    // Combines the point cloud on the left with a spectrum and a correlation bar on the right. The
    // areas are cut from one rectangle in turn, so the order of the removeFrom calls sets the
    // layout.
    void draw (juce::Graphics& g, Rectangle<float> a) override
    {
        constexpr int n = 700;
        std::array<float, n> left {}, right {};
        processor.outputScopeL.copyNewest (left.data(), n);
        processor.outputScopeR.copyNewest (right.data(), n);

        auto rest = a;
        // The cloud gets at most 40 % of the width, so a tall component still leaves room for the
        // spectrum.
        auto scope = rest.removeFromLeft (juce::jmin (a.getHeight() - 24.0f, a.getWidth() * 0.4f)).reduced (6.0f);
        const auto half = scope.getWidth() * 0.5f;
        const auto centre = scope.getCentre();
        g.setColour (c::grid);
        g.drawLine (centre.x, scope.getY(), centre.x, scope.getBottom());
        g.drawLine (centre.x - half, centre.y + half, centre.x + half, centre.y - half);
        g.drawLine (centre.x + half, centre.y + half, centre.x - half, centre.y - half);
        for (int i = 0; i < n; ++i)
        {
            const auto l = left[(size_t) i], r = right[(size_t) i];
            const auto x = juce::jlimit (-1.0f, 1.0f, (l - r) * 0.7071f), y = juce::jlimit (-1.0f, 1.0f, (l + r) * 0.7071f);
            g.setColour (c::accentLight.withAlpha (0.2f + 0.5f * (float) i / (float) (n - 1)));
            g.fillEllipse (Rectangle<float> (1.6f, 1.6f).withCentre ({ centre.x + x * half, centre.y - y * half }));
        }
        g.setColour (c::textDim);
        g.setFont (juce::Font (10.0f));
        g.drawText ("M", Rectangle<float> (centre.x - 10.0f, scope.getY() - 2.0f, 20.0f, 12.0f), juce::Justification::centred, false);
        g.drawText ("L", Rectangle<float> (scope.getX(), scope.getY(), 14.0f, 12.0f), juce::Justification::centred, false);
        g.drawText ("R", Rectangle<float> (scope.getRight() - 14.0f, scope.getY(), 14.0f, 12.0f), juce::Justification::centred, false);

        // The bar's strip is taken off before the spectrum area is formed, otherwise the two would
        // overlap.
        auto barArea = rest.removeFromBottom (24.0f).reduced (8.0f, 4.0f);
        const auto spectrumArea = rest.reduced (4.0f, 6.0f);
        drawFrequencyGrid (g, spectrumArea, true);
        drawSpectrum (g, spectrumArea, 1.0f);
        // Tints the range from the left edge up to the chosen frequency, and only while the switch
        // is on.
        if (on ("bassMonoEnabled"))
        {
            const auto x = frequencyX (spectrumArea, param ("bassMonoFreqHz", 120.0f));
            g.setColour (c::accent.withAlpha (0.12f));
            g.fillRect (spectrumArea.withRight (x));
            drawCaption (g, "MONO", spectrumArea.withRight (x), juce::Justification::topLeft, 10.0f, c::accentLight);
        }

        // Calculated from the same samples as the cloud, so the number and the picture belong to
        // the same moment.
        const auto correlation = stereoCorrelation (left.data(), right.data(), n);
        const auto bar = barArea.withSizeKeepingCentre (barArea.getWidth() - 40.0f, 6.0f);
        g.setColour (c::panel);
        g.fillRoundedRectangle (bar, 3.0f);
        const auto extent = correlation * bar.getWidth() * 0.5f;
        g.setColour (correlation >= 0.0f ? c::accent : c::amber);
        g.fillRect (extent >= 0.0f ? Rectangle<float> (bar.getCentreX(), bar.getY(), extent, bar.getHeight())
                                   : Rectangle<float> (bar.getCentreX() + extent, bar.getY(), -extent, bar.getHeight()));
        g.setColour (c::textDim);
        g.setFont (juce::Font (10.0f));
        g.drawText ("-1", barArea.withWidth (18.0f), juce::Justification::centredLeft, false);
        g.drawText ("+1", barArea.withTrimmedLeft (barArea.getWidth() - 18.0f), juce::Justification::centredRight, false);

        drawCaption (g, "CORRELATION " + fixed (correlation, 2), rest, juce::Justification::centredTop, 10.0f);
    }
};

//==============================================================================
class ConvolutionDisp : public Disp,
                        public juce::FileDragAndDropTarget,
                        public juce::DragAndDropTarget
{
public:
    // The base lets clicks fall through; this display turns that off, because drag and drop looks
    // for its target with the same hit test.
    explicit ConvolutionDisp (NativeFxProcessor& p) : Disp (p, true, "ConvolutionDisp")
    {
        setInterceptsMouseClicks (true, true);
        loadButton.setComponentID ("LoadIr");
        loadButton.onClick = [this] { chooseFile(); };
        addAndMakeVisible (loadButton);
    }

    // Keeps the button 8 pixels from the right edge at any width.
    void resized() override { loadButton.setBounds (getWidth() - 100, 6, 92, 22); }

    // Marks a drag description that carries a file path. A drag source has to put exactly this
    // text in front of the path to be accepted.
    static constexpr const char* kFilePrefix = "VELMORA_FILE:";

    // Only the first file of a drag counts, both here and in filesDropped.
    bool isInterestedInFileDrag (const juce::StringArray& files) override
    {
        return ! files.isEmpty() && isImpulseResponseFile (juce::File (files[0]));
    }
    void fileDragEnter (const juce::StringArray&, int, int) override { setHover (true); }
    void fileDragExit (const juce::StringArray&) override { setHover (false); }
    void filesDropped (const juce::StringArray& files, int, int) override
    {
        setHover (false);
        if (! files.isEmpty())
            load (juce::File (files[0]));
    }

    bool isInterestedInDragSource (const SourceDetails& details) override { return ! draggedFile (details).isEmpty(); }
    void itemDragEnter (const SourceDetails&) override { setHover (true); }
    void itemDragExit (const SourceDetails&) override { setHover (false); }
    // Works out the path again instead of remembering it from the hover, so nothing has to be
    // cleared when a drag leaves.
    void itemDropped (const SourceDetails& details) override
    {
        setHover (false);
        const auto path = draggedFile (details);
        if (path.isNotEmpty())
            load (juce::File (path));
    }

    // The irFilePath property in the processor's state decides what is shown. The picture is
    // rebuilt only when that path differs from the cached one, so a change made anywhere else also
    // shows at the next paint.
    void draw (juce::Graphics& g, Rectangle<float> bounds) override
    {
        const auto path = processor.apvts.state.getProperty ("irFilePath").toString();
        if (path != cachedPath)
            loadOverview (path);

        const auto a = bounds.reduced (4.0f, 6.0f);
        g.setColour (juce::Colour (0x0fffffff));
        g.fillRoundedRectangle (a, 4.0f);
        drawSpectrum (g, a, 0.25f);

        // An empty overview means no path or an unreadable file, and the drop hint takes the place
        // of the waveform.
        if (overview.empty())
        {
            drawCaption (g, "DROP AN IMPULSE RESPONSE HERE", a.withTrimmedBottom (a.getHeight() * 0.5f - 2.0f),
                         juce::Justification::centredBottom, 12.0f, c::textDim);
            drawCaption (g, ".wav  .aiff  .flac  -  drag from the Library Browser or your desktop",
                         a.withTrimmedTop (a.getHeight() * 0.5f + 2.0f), juce::Justification::centredTop, 11.0f, c::textDim);
        }
        else
        {
            g.setColour (c::accent.withAlpha (0.9f));
            const auto step = a.getWidth() / (float) overview.size();
            for (size_t i = 0; i < overview.size(); ++i)
            {
                const auto x = a.getX() + ((float) i + 0.5f) * step;
                // The peaks are mirrored about the centre; the extra pixel below keeps a silent
                // bin visible as a dot.
                const auto h = overview[i] * 0.46f * a.getHeight();
                g.drawVerticalLine (juce::roundToInt (x), a.getCentreY() - h, a.getCentreY() + h + 1.0f);
            }
            // Marks the pre-delay on the time axis of the waveform: 50 ms on a 2 s response lies
            // at 2.5 % of the width. The limit of 0.05 s avoids a division by a tiny length.
            const auto preDelay = param ("preDelayMs") / 1000.0f / juce::jmax (lengthSeconds, 0.05f);
            g.setColour (c::amber);
            g.drawVerticalLine (juce::roundToInt (a.getX() + juce::jlimit (0.0f, 1.0f, preDelay) * a.getWidth()), a.getY(), a.getBottom());
            drawCaption (g, juce::File (cachedPath).getFileName() + "   " + fixed (lengthSeconds, 2) + " s", a,
                         juce::Justification::bottomLeft);
        }

        if (hover)
        {
            g.setColour (c::accent.withAlpha (0.18f));
            g.fillRoundedRectangle (a, 4.0f);
            g.setColour (c::accent);
            g.drawRoundedRectangle (a, 4.0f, 2.0f);
        }
    }

private:
    // Returns the path behind the prefix, or an empty string when the prefix is missing or the
    // extension does not fit. Whether the file exists is not tested here.
    static juce::String draggedFile (const SourceDetails& details)
    {
        const auto text = details.description.toString();
        if (! text.startsWith (kFilePrefix))
            return {};
        const auto path = text.substring ((int) std::strlen (kFilePrefix));
        return isImpulseResponseFile (juce::File::createFileWithoutCheckingPath (path)) ? path : juce::String();
    }

    void setHover (bool shouldHover)
    {
        hover = shouldHover;
        repaint();
    }

    // Shared end point of both kinds of drop and of the file dialog. It does not touch the
    // overview; the repaint lets draw notice a new path.
    void load (const juce::File& file)
    {
        // A file the effect cannot use is ignored; the drop hint stays.
        if (auto* convolution = dynamic_cast<ConvolutionIrFx*> (&processor))
            convolution->loadImpulseResponseFile (file);
        repaint();
    }

    // The dialog runs asynchronously, so the chooser is kept in a member: a local one would be
    // destroyed, and the dialog with it, as soon as this method returned.
    void chooseFile()
    {
        chooser = std::make_shared<juce::FileChooser> ("Choose an impulse response", juce::File(), "*.wav;*.aif;*.aiff;*.flac");
        // The display may be deleted while the dialog is open; the safe pointer then turns null
        // and the callback does nothing.
        juce::Component::SafePointer<ConvolutionDisp> self (this);
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [self] (const juce::FileChooser& fc)
                              {
                                  const auto file = fc.getResult();
                                  // A cancelled dialog yields an empty file, which does not exist
                                  // and is therefore ignored.
                                  if (self != nullptr && file.existsAsFile())
                                      self->load (file);
                              });
    }

    // Reduces the file to 360 peak values, scaled so that the loudest is 1. It runs inside paint,
    // on the first one after the path changes.
    void loadOverview (const juce::String& path)
    {
        // The path is stored before any early return. A file that cannot be read is thus tried
        // once and not again on each paint.
        cachedPath = path;
        overview.clear();
        lengthSeconds = 1.0f;
        if (path.isEmpty())
            return;

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (path)));
        if (reader == nullptr || reader->sampleRate <= 0.0 || reader->numChannels == 0)
            return;

        // A header may claim any rate and length: the read is bounded by
        // twelve seconds at the highest rate we accept, and goes bin by bin,
        // so no claim makes the picture allocate more than one bin.
        const auto rate = juce::jlimit (1.0, 384000.0, reader->sampleRate);
        // At 48 kHz the limit is 576000 frames. The length shown in the caption is that of the
        // part read, so it never exceeds 12 s.
        const auto frames = juce::jmin (reader->lengthInSamples, (juce::int64) (rate * 12.0));
        if (frames <= 0)
            return;
        lengthSeconds = (float) ((double) frames / rate);

        constexpr int kBins = 360;
        const auto channels = (int) juce::jmin (reader->numChannels, 8u);
        // The extra frame covers uneven division: 1000 frames over 360 bins give spans of 2 or 3,
        // and the buffer holds 3.
        juce::AudioBuffer<float> chunk (channels, (int) (frames / kBins) + 1);
        overview.assign (kBins, 0.0f);
        for (int bin = 0; bin < kBins; ++bin)
        {
            // Multiplying before dividing lets neighbouring bins meet without gaps or overlap.
            const auto start = (juce::int64) bin * frames / kBins;
            // With fewer than 360 frames some bins would be empty; they read one frame instead, so
            // short files repeat frames but leave no holes.
            const auto length = (int) juce::jlimit ((juce::int64) 1, (juce::int64) chunk.getNumSamples(),
                                                    juce::jmin ((juce::int64) (bin + 1) * frames / kBins, frames) - start);
            // A failed read keeps the bins gathered so far and leaves the rest at zero.
            if (! reader->read (&chunk, 0, length, start, true, true))
                break;
            for (int ch = 0; ch < channels; ++ch)
                if (const auto peak = chunk.getMagnitude (ch, 0, length); std::isfinite (peak))
                    overview[(size_t) bin] = juce::jmax (overview[(size_t) bin], peak);
        }
        // The floor avoids 0 / 0 for a silent file, which then shows as a flat line.
        const auto loudest = juce::jmax (1.0e-6f, *std::max_element (overview.begin(), overview.end()));
        // The exponent lifts the quiet tail so that it can be seen: a tenth of the peak is drawn
        // at about a quarter of the height.
        for (auto& v : overview)
            v = std::pow (v / loudest, 0.6f);
    }

    juce::TextButton loadButton { "LOAD IR..." };
    // Shared ownership, replaced on each new dialog; it has to stay alive until the callback has
    // run.
    std::shared_ptr<juce::FileChooser> chooser;
    juce::String cachedPath;
    std::vector<float> overview;
    float lengthSeconds = 1.0f;
    bool hover = false;
};

// Gives all display classes one common function signature, so that the table can store plain
// function pointers.
template <typename T>
std::unique_ptr<juce::Component> make (NativeFxProcessor& p)
{
    return std::make_unique<T> (p);
}

struct DisplayEntry
{
    const char* shortName;
    std::unique_ptr<juce::Component> (*create) (NativeFxProcessor&);
    const char* category;
};

// Ties the last part of an effect id to its picture and label. An effect missing here still gets a
// display through the fallback in createFxDisplay. Two entries may share a class, as limiter and
// maximizer do.
const DisplayEntry kDisplays[] = {
    { "compressor", make<CompressorDisp>, "DYNAMICS PROCESSOR" },
    { "limiter", make<LimiterDisp>, "DYNAMICS PROCESSOR" },
    { "clipper", make<ClipperDisp>, "DISTORTION PROCESSOR" },
    { "utility", make<UtilityDisp>, "UTILITY PROCESSOR" },
    { "repeater", make<RepeaterDisp>, "TIME & SPACE PROCESSOR" },
    { "multiband", make<MultibandDisp>, "DYNAMICS PROCESSOR" },
    { "transient", make<TransientDisp>, "DYNAMICS PROCESSOR" },
    { "bitcrusher", make<BitcrusherDisp>, "DISTORTION PROCESSOR" },
    { "filter", make<FilterDisp>, "MODULATION PROCESSOR" },
    { "delay", make<DelayDisp>, "TIME & SPACE PROCESSOR" },
    { "shimmer", make<ShimmerDisp>, "TIME & SPACE PROCESSOR" },
    { "chorus", make<ChorusDisp>, "MODULATION PROCESSOR" },
    { "phaser", make<PhaserDisp>, "MODULATION PROCESSOR" },
    { "ringmod", make<RingModDisp>, "DISTORTION PROCESSOR" },
    { "convolution", make<ConvolutionDisp>, "TIME & SPACE PROCESSOR" },
    { "gate", make<GateDisp>, "DYNAMICS PROCESSOR" },
    { "exciter", make<ExciterDisp>, "DISTORTION PROCESSOR" },
    { "maximizer", make<LimiterDisp>, "DYNAMICS PROCESSOR" },
    { "notch", make<NotchDisp>, "EQ & FILTER PROCESSOR" },
    { "stereoexpander", make<StereoExpanderDisp>, "STEREO PROCESSOR" },
    { "cabinet", make<CabinetDisp>, "EQ & FILTER PROCESSOR" },
};

// Compares the whole id, prefix included and case sensitive. The pointer refers to the static
// table and stays valid; null means the id is unknown.
const DisplayEntry* findDisplay (const juce::String& effectId)
{
    for (const auto& entry : kDisplays)
        if (effectId == juce::String ("velmora.fx.") + entry.shortName)
            return &entry;
    return nullptr;
}
} // namespace

// Never returns null: an unknown id gets the chorus picture, whose parameter reads have fallbacks.
// The caller owns the component but must keep the processor alive longer.
std::unique_ptr<juce::Component> createFxDisplay (NativeFxProcessor& processor)
{
    if (const auto* entry = findDisplay (processor.effectId))
        return entry->create (processor);
    return make<ChorusDisp> (processor);
}

juce::String getFxCategoryLabel (const juce::String& effectId)
{
    if (const auto* entry = findDisplay (effectId))
        return entry->category;
    return "UTILITY PROCESSOR";
}

// A list of its own, separate from the table: an effect labelled as a dynamics processor is not
// included automatically, so a new one has to be added here as well.
bool showsGainReduction (const juce::String& effectId)
{
    return effectId == "velmora.fx.compressor" || effectId == "velmora.fx.limiter" || effectId == "velmora.fx.gate"
           || effectId == "velmora.fx.maximizer";
}

// Judges by the extension alone, without regard to case, and does not open the file. The same four
// types are listed in the pattern of the file dialog.
bool isImpulseResponseFile (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();
    return extension == ".wav" || extension == ".aif" || extension == ".aiff" || extension == ".flac";
}

// Gives the name set by the Disp constructor, or an empty string for a component that is not one
// of these displays. The kind names the picture and not the effect, so a maximizer reports
// "LimiterDisp".
juce::String getFxDisplayKind (const juce::Component& display)
{
    return dynamic_cast<const Disp*> (&display) != nullptr ? display.getName() : juce::String();
}

bool fxDisplayShowsSpectrum (const juce::Component& display)
{
    const auto* disp = dynamic_cast<const Disp*> (&display);
    return disp != nullptr && disp->wantsSpectrum;
}

// Takes the loudest FFT bin in each log-spaced band and converts it to dB. The input must hold at
// least half the FFT size in magnitudes, and the rate must be above 0.
std::array<float, kSpectrumBands> spectrumBandTargets (const float* binMagnitudes, double sampleRate)
{
    std::array<float, kSpectrumBands> targets {};
    const auto binWidth = sampleRate / kSpectrumFftSize;
    constexpr int lastBin = kSpectrumFftSize / 2 - 1;
    for (int i = 0; i < kSpectrumBands; ++i)
    {
        const auto low = 20.0 * std::pow (1000.0, (double) i / kSpectrumBands);
        const auto high = 20.0 * std::pow (1000.0, (double) (i + 1) / kSpectrumBands);
        // Bin 0 is skipped as it holds the DC offset. Low bands narrower than a bin still read
        // one, so neighbours may show the same value.
        const auto first = juce::jmax (1, (int) (low / binWidth));
        // For a band that lies wholly above the last bin, first is greater than last; the loop
        // does not run and the band rests at the floor.
        const auto last = juce::jmin (lastBin, juce::jmax (first, (int) (high / binWidth)));
        float magnitude = 0.0f;
        for (int bin = first; bin <= last; ++bin)
            magnitude = juce::jmax (magnitude, binMagnitudes[bin]);
        // With a Hann window over 2048 points, a full-scale sine peaks at about 512, so this puts
        // it at 0 dB.
        magnitude /= 512.0f;
        const auto level = magnitude > 0.0f ? juce::jmax (-120.0f, 20.0f * std::log10 (magnitude)) : -120.0f;
        // A gentle lift towards the treble, 0 dB at index 0 and 3 dB at index 25. It is added
        // after the floor, so silent bands end slightly above -120.
        targets[(size_t) i] = level + 3.0f * std::log2 (1.0f + 0.04f * (float) i);
    }
    return targets;
}

// Normalised product sum without removing the mean: identical channels give about 1, inverted ones
// about -1, and a silent channel gives 0.
float stereoCorrelation (const float* left, const float* right, int count)
{
    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (int i = 0; i < count; ++i)
    {
        lr += (double) left[i] * right[i];
        ll += (double) left[i] * left[i];
        rr += (double) right[i] * right[i];
    }
    // The small constant prevents 0 / 0 on silence. It also pulls very quiet signals towards 0:
    // identical channels with an energy sum of 1e-5 each read about 0.3.
    const auto result = lr / std::sqrt (ll * rr + 1.0e-9);
    // Rounding can push the quotient just past 1, hence the clamp; bad samples lead to 0 so that
    // the bar can still be drawn.
    return std::isfinite (result) ? (float) juce::jlimit (-1.0, 1.0, result) : 0.0f;
}
} // namespace velmora::fx::ui
