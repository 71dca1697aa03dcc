/*
 * Draws a four-band EQ as one summed response curve over a decaying spectrum and, in its
 * interactive form, lets the bands be dragged, reset and scrolled in place. Settings enter through
 * setSettings and audio through updateSpectrum; both store state and ask for a repaint, and paint
 * derives the whole picture from that state. The mouse handlers edit the same stored settings
 * first and then pass them out through onChange. Curve, nodes and hit testing share xForFrequency
 * and yForGain, while mouseDrag holds the inverse of both mappings by hand, so a changed axis
 * range has to be changed there too.
 */
#include "views/mixer/EqCurveDisplay.h"

#include "ui/SkinManager.h"
#include "effects/ChannelEq.h"

#include <juce_dsp/juce_dsp.h>

#include <complex>

namespace velmora::ui
{
namespace
{
const char* const bandLabels[] = { "L", "LM", "HM", "H" };

// The palette wraps round, so with three colours band 3 takes colour 0 again. An empty palette
// falls back to the accent colour, which also keeps the modulo from dividing by zero.
juce::Colour bandColour (const Skin& skin, int band)
{
    return skin.trackPalette.empty() ? skin.accentPrimary : skin.trackPalette[(size_t) band % skin.trackPalette.size()];
}
} // namespace

// The skin manager is kept by reference and asked for the current skin on each paint, so it must
// outlive the display.
EqCurveDisplay::EqCurveDisplay (SkinManager& s, bool isInteractive) : skins (s), interactive (isInteractive)
{
}

// Replaces the settings as a whole but leaves dragBand and dragMode alone, so a call made in the
// middle of a drag lets that drag carry on from the new values.
void EqCurveDisplay::setSettings (const EqSettings& s, double rate)
{
    settings = s;
    sampleRate = rate;
    repaint();
}

// The interactive form gives up margins for its axis labels: bounds of 300 x 150 leave a plot at
// (28.5, 8.5) that is 261 wide and 123 high. Each margin is capped at the space still left, so a
// component smaller than its margins ends with a plot of zero size, not a negative one.
juce::Rectangle<float> EqCurveDisplay::plotAreaFor (juce::Rectangle<float> bounds, bool isInteractive)
{
    if (! isInteractive)
        return bounds.reduced (2.5f);
    auto r = bounds.reduced (0.5f);
    r.removeFromLeft (juce::jmin (28.0f, r.getWidth()));
    r.removeFromTop (juce::jmin (8.0f, r.getHeight()));
    r.removeFromRight (juce::jmin (10.0f, r.getWidth()));
    r.removeFromBottom (juce::jmin (18.0f, r.getHeight()));
    return r;
}

juce::Rectangle<float> EqCurveDisplay::getPlotArea() const
{
    return plotAreaFor (getLocalBounds().toFloat(), interactive);
}

// Three decades fill the width, hence the division by 3: 20 Hz lands at 0, 200 Hz at one third, 2
// kHz at two thirds and 20 kHz at the right edge. Values outside the range stick to the nearer
// edge.
float EqCurveDisplay::xForFrequency (juce::Rectangle<float> plot, double frequency)
{
    const auto f = juce::jlimit (20.0, 20000.0, frequency);
    return plot.getX() + plot.getWidth() * (float) (std::log10 (f / 20.0) / 3.0);
}

// Screen y grows downwards, so the gain is subtracted: +16 dB gives 0 (top), +8 dB gives 0.25, 0
// dB gives 0.5 and -16 dB gives 1 (bottom).
float EqCurveDisplay::yForGain (juce::Rectangle<float> plot, double gainDb)
{
    return plot.getY() + plot.getHeight() * (float) (0.5 - juce::jlimit (-16.0, 16.0, gainDb) / 32.0);
}

// Evaluates each band's biquad on the unit circle at the given frequency and multiplies the
// magnitudes, which is the same as adding their dB values: two bands with a gain of 2 give 4, or
// about 12 dB.
double EqCurveDisplay::responseDb (const EqSettings& s, double frequency, double rate)
{
    if (! s.enabled)
        return 0.0;
    // The floor keeps the division below defined when the rate is still zero.
    const double sr = juce::jmax (rate, 8000.0);
    const double w = juce::MathConstants<double>::twoPi * frequency / sr;
    const std::complex<double> z1 = std::polar (1.0, -w);
    const auto bands = ChannelEqSettings::from (s);
    double product = 1.0;
    for (const auto& band : bands.bands)
    {
        // A band within 0.01 dB of zero counts as flat and is skipped, which saves working out its
        // coefficients for each point of the curve.
        if (! band.enabled || std::abs (band.gainDb) < 0.01f)
            continue;
        const auto c = computeEqBandCoefficients (band, sr);
        const auto num = c.b0 + c.b1 * z1 + c.b2 * z1 * z1;
        const auto den = 1.0 + c.a1 * z1 + c.a2 * z1 * z1;
        product *= std::abs (num) / juce::jmax (std::abs (den), 1.0e-12);
    }
    // The floor of 1.0e-5 keeps the logarithm finite and is what limits the result to -100 dB.
    return 20.0 * std::log10 (juce::jmax (product, 1.0e-5));
}

double EqCurveDisplay::computeResponseDb (double frequency, double rate) const
{
    return responseDb (settings, frequency, rate);
}

// No repaint is requested here, so the old picture stays on screen until something else triggers
// one.
void EqCurveDisplay::clearSpectrum()
{
    spectrum.fill (0.0f);
    spectrumPeak.fill (0.0f);
    spectrumValid = false;
}

// Turns one block of samples into 48 display levels between 0 and 1: window, FFT, loudest bin per
// band, tilt, dB scale, then smoothing against the previous levels. The smoothing works per call
// and not per second, so the rate of calls sets how fast the curves move.
bool EqCurveDisplay::updateSpectrum (const float* samples, int count, double rate)
{
    // Only the first kScopeSamples values are read, however long the buffer is.
    if (samples == nullptr || count < kScopeSamples)
        return false;

    float peak = 0.0f;
    for (int i = 0; i < kScopeSamples; ++i)
        peak = juce::jmax (peak, std::abs (samples[i]));

    // Below a peak of -100 dBFS the FFT is skipped and the stored curves shrink by a fixed factor
    // per call. The snap to zero under 0.002 ends the fade: a level of 1 is gone after about 26
    // calls, its peak line after about 49.
    if (peak < 1.0e-5f)
    {
        // Silence lets the curves fall away; once both are gone, nothing
        // repaints until sound comes back.
        if (! spectrumValid)
            return false;
        bool any = false;
        for (int j = 0; j < kSpectrumBands; ++j)
        {
            auto& s = spectrum[(size_t) j];
            auto& p = spectrumPeak[(size_t) j];
            s *= 0.78f;
            p *= 0.88f;
            if (s < 0.002f)
                s = 0.0f;
            if (p < 0.002f)
                p = 0.0f;
            any = any || s > 0.0f || p > 0.0f;
        }
        spectrumValid = any;
        repaint();
        return true;
    }

    // Order 10 means 1024 points and has to agree with kScopeSamples. The object is built on first
    // use and shared by all displays, so the setup cost is paid once.
    static const juce::dsp::FFT fft (10);
    // The in-place transform needs room for twice the FFT size; the second half starts as zeros.
    std::array<float, 2 * kScopeSamples> data {};
    for (int i = 0; i < kScopeSamples; ++i)
    {
        const float hann = 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) (kScopeSamples - 1)));
        data[(size_t) i] = samples[i] * hann;
    }
    fft.performFrequencyOnlyForwardTransform (data.data());

    // The bands split 20 Hz to 20 kHz into equal steps on the log axis, so band j falls on column
    // j of the plot without any further mapping.
    const double binWidth = juce::jmax (rate, 8000.0) / kScopeSamples;
    for (int j = 0; j < kSpectrumBands; ++j)
    {
        const double fLo = 20.0 * std::pow (1000.0, (double) j / kSpectrumBands);
        const double fHi = 20.0 * std::pow (1000.0, (double) (j + 1) / kSpectrumBands);
        // Bin 0 is left out because it holds the DC offset. At 44.1 kHz a bin is about 43 Hz wide,
        // so the lowest bands are narrower than one bin: band 0 (20 to 23 Hz) ends up with first =
        // last = 1, and its neighbours share that bin.
        const int first = juce::jlimit (1, 511, (int) std::floor (fLo / binWidth));
        const int last = juce::jmax (first, juce::jmin ((int) std::ceil (fHi / binWidth), 511));
        float value = 0.0f;
        for (int bin = first; bin <= last; ++bin)
            value = juce::jmax (value, data[(size_t) bin]);

        // A gentle tilt, so pink-ish material reads level across the range.
        const double tilt = std::pow (juce::jmax ((fLo + fHi) * 0.5 / 250.0, 1.0), 0.22);
        // The tilt is 1 up to 250 Hz and then rises by about 4.4 dB per decade. The lower limit
        // keeps the logarithm defined when the bins are empty.
        const double level = juce::jmax (tilt * value / 512.0, 1.0e-5);
        const double db = juce::jmax (20.0 * std::log10 (level), -72.0);
        const float n = (float) juce::jlimit (0.0, 1.0, (db + 72.0) / 72.0);

        auto& s = spectrum[(size_t) j];
        // Fast attack, slow release: a rising level covers 65 % of the distance per call, a
        // falling one only 20 %.
        s = n > s ? 0.65f * n + 0.35f * s : 0.8f * s + 0.2f * n;
        // The peak line sinks by 0.008 per call but never below the level, so it takes 125 calls
        // to fall from 1 to 0.
        spectrumPeak[(size_t) j] = juce::jmax (s, spectrumPeak[(size_t) j] - 0.008f);
    }
    spectrumValid = true;
    repaint();
    return true;
}

// Measures to the same node positions that paint draws. Disabled bands can be hit as well, since
// their nodes are drawn too.
int EqCurveDisplay::hitTestBand (juce::Point<float> point, juce::Rectangle<float> plot, float radius) const
{
    int best = -1;
    float bestDistance = radius;
    for (int i = 0; i < 4; ++i)
    {
        const auto& band = settings.bands[(size_t) i];
        const juce::Point<float> node { xForFrequency (plot, band.freqHz), yForGain (plot, band.gainDb) };
        const float distance = node.getDistanceFrom (point);
        // The strict comparison keeps the earlier band on equal distance and leaves a node exactly
        // at the radius out.
        if (distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// The unit is chosen before rounding: 1000 gives "1.00 kHz", 440 gives "440 Hz".
juce::String EqCurveDisplay::frequencyText (double hz)
{
    return hz >= 1000.0 ? juce::String (hz / 1000.0, 2) + " kHz" : juce::String (juce::roundToInt (hz)) + " Hz";
}

// In Q mode the Q comes first and the gain is dropped, as in "LM  Q 1.25  (500 Hz)". Otherwise the
// text reads like "LM  500 Hz  +3.0 dB  Q 1.25"; the plus is added by hand because the number
// brings only its own minus sign.
juce::String EqCurveDisplay::readoutText (int band, const EqBand& b, bool qMode)
{
    const juce::String label = bandLabels[juce::jlimit (0, 3, band)];
    const auto q = "Q " + juce::String (b.q, 2);
    if (qMode)
        return label + "  " + q + "  (" + frequencyText (b.freqHz) + ")";
    const auto gain = (b.gainDb >= 0.0f ? "+" : "") + juce::String (b.gainDb, 1) + " dB";
    return label + "  " + frequencyText (b.freqHz) + "  " + gain + "  " + q;
}

// Paints back to front: frame, grid, spectrum, response curve, nodes, read-out. The compact form
// leaves after the curve.
void EqCurveDisplay::paint (juce::Graphics& g)
{
    const auto& skin = skins.getCurrentSkin();
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (skin.bgDeep);
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (hover ? skin.accentPrimary : skin.borderSubtle);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, hover ? 1.3f : 1.0f);

    const auto plot = getPlotArea();
    // A plot this small has no room for a readable curve, so only the frame is drawn.
    if (plot.getWidth() < 10.0f || plot.getHeight() < 10.0f)
        return;

    const float zeroY = yForGain (plot, 0.0);
    if (interactive)
    {
        g.setColour (skin.borderSubtle.withAlpha (0.28f));
        for (double db : { 12.0, 6.0, -6.0, -12.0 })
            g.drawHorizontalLine (juce::roundToInt (yForGain (plot, db)), plot.getX(), plot.getRight());
        g.setFont (9.0f);
        g.setColour (skin.textMuted.withAlpha (0.75f));
        const std::pair<double, const char*> gainLabels[] = { { 12.0, "+12" }, { 0.0, "0" }, { -12.0, "-12" } };
        for (const auto& [db, text] : gainLabels)
            g.drawText (text, juce::Rectangle<float> (2.0f, yForGain (plot, db) - 6.0f, 24.0f, 12.0f),
                        juce::Justification::centredRight);
        const std::pair<double, const char*> freqLabels[] = { { 50, "50" },     { 100, "100" },   { 250, "250" },
                                                              { 500, "500" },   { 1000, "1k" },   { 2500, "2.5k" },
                                                              { 5000, "5k" },   { 10000, "10k" } };
        for (const auto& [hz, text] : freqLabels)
        {
            const float x = xForFrequency (plot, hz);
            g.setColour (skin.borderSubtle.withAlpha (0.32f));
            g.drawVerticalLine (juce::roundToInt (x), plot.getY(), plot.getBottom());
            g.setColour (skin.textMuted.withAlpha (0.75f));
            g.drawText (text, juce::Rectangle<float> (x - 20.0f, plot.getBottom() + 3.0f, 40.0f, 12.0f),
                        juce::Justification::centred);
        }
    }
    g.setColour (skin.borderSubtle.withAlpha (0.55f));
    g.drawHorizontalLine (juce::roundToInt (zeroY), plot.getX(), plot.getRight());

    // Places each value at the centre of its column and extends the first and last values flat to
    // the plot edges. The closed form runs along the bottom for filling; the open form is for
    // stroking, so that no line appears on the floor and sides.
    const auto spectrumPath = [&] (const std::array<float, kSpectrumBands>& values, bool closed) {
        juce::Path path;
        for (int j = 0; j < kSpectrumBands; ++j)
        {
            const float x = plot.getX() + plot.getWidth() * ((float) j + 0.5f) / (float) kSpectrumBands;
            const float y = plot.getBottom() - plot.getHeight() * values[(size_t) j];
            if (j == 0)
            {
                if (closed)
                {
                    path.startNewSubPath (plot.getX(), plot.getBottom());
                    path.lineTo (plot.getX(), y);
                }
                else
                    path.startNewSubPath (plot.getX(), y);
            }
            path.lineTo (x, y);
        }
        const float lastY = plot.getBottom() - plot.getHeight() * values.back();
        path.lineTo (plot.getRight(), lastY);
        if (closed)
        {
            path.lineTo (plot.getRight(), plot.getBottom());
            path.closeSubPath();
        }
        return path;
    };

    if (spectrumValid)
    {
        g.saveState();
        // The clip keeps strokes from spilling over the labels; the saved state has to be restored
        // before the curve and nodes, which may reach past the plot.
        g.reduceClipRegion (plot.toNearestInt());
        const auto area = spectrumPath (spectrum, true);
        g.setGradientFill (juce::ColourGradient (skin.accentPrimary.withAlpha (interactive ? 0.05f : 0.1f), 0.0f,
                                                 plot.getBottom(), skin.accentSecondary.withAlpha (interactive ? 0.34f : 0.42f),
                                                 0.0f, plot.getY(), false));
        g.fillPath (area);
        g.setColour (skin.accentSecondary.withAlpha (interactive ? 0.62f : 0.55f));
        g.strokePath (spectrumPath (spectrum, false), juce::PathStrokeType (interactive ? 1.25f : 0.9f));
        if (interactive)
        {
            g.setColour (skin.accentPrimary.withAlpha (0.32f));
            g.strokePath (spectrumPath (spectrumPeak, false), juce::PathStrokeType (1.0f));
        }
        g.restoreState();
    }

    // One segment per two pixels, but at least 28, so that a narrow strip still shows a smooth
    // curve.
    const int segments = juce::jmax ((int) (plot.getWidth() / 2.0f), 28);
    juce::Path curve;
    for (int i = 0; i <= segments; ++i)
    {
        const double f = 20.0 * std::pow (1000.0, (double) i / segments);
        const float x = xForFrequency (plot, f);
        const float y = yForGain (plot, computeResponseDb (f, sampleRate));
        if (i == 0)
            curve.startNewSubPath (x, y);
        else
            curve.lineTo (x, y);
    }
    // The area is closed along the 0 dB line and not the bottom, so boosts fill upwards and cuts
    // downwards.
    juce::Path fill (curve);
    fill.lineTo (plot.getRight(), zeroY);
    fill.lineTo (plot.getX(), zeroY);
    fill.closeSubPath();
    g.setColour (settings.enabled ? skin.eqFill : skin.textMuted.withAlpha (0.12f));
    g.fillPath (fill);
    g.setColour (settings.enabled ? skin.eqCurve : skin.textMuted);
    g.strokePath (curve, juce::PathStrokeType (interactive ? 2.2f : 1.4f));

    if (! interactive)
        return;

    for (int i = 0; i < 4; ++i)
    {
        const auto& band = settings.bands[(size_t) i];
        const juce::Point<float> node { xForFrequency (plot, band.freqHz), yForGain (plot, band.gainDb) };
        const bool dragged = i == dragBand;
        // A drag in Q mode borrows the warning colour, which tells it apart from a drag of
        // frequency and gain.
        const auto colour = dragged && dragMode == 2 ? skin.accentWarning : bandColour (skin, i);
        const float radius = dragged ? 8.0f : 6.0f;
        if (dragged)
        {
            g.setColour (colour.withAlpha (0.24f));
            g.fillEllipse (juce::Rectangle<float> (radius * 4.0f, radius * 4.0f).withCentre (node));
        }
        const auto circle = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (node);
        g.setColour (colour.withAlpha (band.enabled ? 0.96f : 0.35f));
        g.fillEllipse (circle);
        g.setColour (skin.bgDeep);
        g.drawEllipse (circle, 1.5f);
        g.setColour (skin.textPrimary);
        g.setFont (juce::Font (9.5f, juce::Font::bold));
        g.drawText (bandLabels[i], juce::Rectangle<float> (30.0f, 12.0f).withCentre (node.translated (0.0f, -radius - 7.0f)),
                    juce::Justification::centred);
    }
    if (dragBand >= 0)
    {
        const auto& band = settings.bands[(size_t) dragBand];
        paintReadout (g, plot, { xForFrequency (plot, band.freqHz), yForGain (plot, band.gainDb) });
    }
}

// Must be called only while dragBand is valid, as it indexes the bands with it.
void EqCurveDisplay::paintReadout (juce::Graphics& g, juce::Rectangle<float> plot, juce::Point<float> node)
{
    const auto& skin = skins.getCurrentSkin();
    auto box = juce::Rectangle<float> (166.0f, 20.0f).withCentre (node);
    // The box sits above the node unless the node is less than 34 pixels below the plot top; then
    // it moves underneath. The clamp afterwards holds it inside at the left and right edges.
    box.setY (node.y - plot.getY() < 34.0f ? node.y + 14.0f : node.y - 32.0f);
    box = box.constrainedWithin (plot);
    g.setColour (skin.bgElevated.withAlpha (0.94f));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (dragMode == 2 ? skin.accentWarning : skin.accentPrimary);
    g.drawRoundedRectangle (box, 3.0f, 1.0f);
    g.setColour (skin.textPrimary);
    g.setFont (juce::Font (10.0f, juce::Font::bold));
    g.drawText (readoutText (dragBand, settings.bands[(size_t) dragBand], dragMode == 2), box, juce::Justification::centred);
}

void EqCurveDisplay::mouseEnter (const juce::MouseEvent&)
{
    if (! interactive)
    {
        hover = true;
        repaint();
    }
}

void EqCurveDisplay::mouseExit (const juce::MouseEvent&)
{
    if (! interactive)
    {
        hover = false;
        repaint();
    }
}

// The compact form only reports the click. The interactive form picks a band and records the press
// point and the Q, from which a Q drag is measured.
void EqCurveDisplay::mouseDown (const juce::MouseEvent& e)
{
    if (! interactive)
    {
        if (onClick)
            onClick();
        return;
    }
    dragBand = hitTestBand (e.position, getPlotArea(), 22.0f);
    if (dragBand >= 0)
    {
        pressPosition = e.position;
        startQ = settings.bands[(size_t) dragBand].q;
        dragMode = e.mods.isRightButtonDown() ? 2 : 1;
    }
    repaint();
}

// Frequency and gain follow the pointer absolutely, so the node jumps under it; Q follows the
// distance from the press point.
void EqCurveDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (! interactive || dragBand < 0)
        return;
    auto& band = settings.bands[(size_t) dragBand];
    const auto plot = getPlotArea();
    if (dragMode == 1)
    {
        const float nx = juce::jlimit (0.0f, 1.0f, (e.position.x - plot.getX()) / juce::jmax (plot.getWidth(), 1.0f));
        const float ny = juce::jlimit (0.0f, 1.0f, (e.position.y - plot.getY()) / juce::jmax (plot.getHeight(), 1.0f));
        // Inverse of xForFrequency: the middle of the plot gives 20 * 1000^0.5, about 632 Hz. The
        // limits lie just inside the axes, so a dragged node stays within the plot.
        band.freqHz = juce::jlimit (25.0f, 18000.0f, 20.0f * std::pow (1000.0f, nx));
        band.gainDb = juce::jlimit (-15.0f, 15.0f, (0.5f - ny) * 32.0f);
    }
    else if (dragMode == 2)
    {
        // The exponent makes equal distances equal ratios: 100 pixels to the right multiply the Q
        // by e, from 0.707 to about 1.92. Moving up raises it as well. Starting from startQ each
        // time avoids accumulated error.
        const float exponent = (e.position.x - pressPosition.x) * 0.01f + (pressPosition.y - e.position.y) * 0.016f;
        band.q = juce::jlimit (0.25f, 12.0f, startQ * std::exp (exponent));
    }
    if (onChange)
        onChange (settings);
    repaint();
}

void EqCurveDisplay::mouseUp (const juce::MouseEvent&)
{
    if (! interactive)
        return;
    dragBand = -1;
    dragMode = 0;
    repaint();
}

// Resets gain and Q of the band under the pointer; its frequency and enabled flag stay.
void EqCurveDisplay::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! interactive)
        return;
    const int band = hitTestBand (e.position, getPlotArea(), 22.0f);
    if (band < 0)
        return;
    settings.bands[(size_t) band].gainDb = 0.0f;
    settings.bands[(size_t) band].q = 0.707f;
    if (onChange)
        onChange (settings);
    repaint();
}

// Scrolling has a slightly wider catch radius than a press, 28 pixels against 22.
void EqCurveDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! interactive)
        return;
    const int band = hitTestBand (e.position, getPlotArea(), 28.0f);
    if (band < 0)
        return;
    auto& q = settings.bands[(size_t) band].q;
    // Scaling by an exponential makes opposite scroll steps cancel out, except where a limit was
    // hit in between.
    q = juce::jlimit (0.25f, 12.0f, q * std::exp (wheel.deltaY * 0.35f));
    if (onChange)
        onChange (settings);
    repaint();
}
} // namespace velmora::ui
