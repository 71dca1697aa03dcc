/*
 * Checks the equaliser display against the audio engine, then the editing path built on top of it.
 * The first tests drive a bare curve display with settings, mouse events and sample blocks. The
 * later ones go through the track component and the mixer, where an edit leaves the curve by its
 * onChange callback, is written to the engine's project and shows up in labels and mini curves.
 * Button clicks and window closing finish only when the message loop runs, so those tests pump it
 * before reading the result.
 */
#include "MixerTestSupport.h"

#include "effects/ChannelEq.h"
#include "views/mixer/ChannelStrip.h"
#include "views/mixer/EqCurveDisplay.h"
#include "views/mixer/MixerView.h"
#include "views/mixer/TrackEqWindow.h"
#include "ui/XErrorHandlers.h"

using namespace velmora;
using namespace velmora::ui;

namespace
{
// The gain the engine's own EQ gives a sine, measured after it settled.
double measuredGainDb (const EqSettings& settings, double frequency, double rate)
{
    // One second of a 0.25 sine goes through the EQ, and only the second half is measured, after
    // the start-up transient. The result is the output RMS over the input RMS of 0.25 / sqrt (2) =
    // 0.177: an output of 0.354 reads as about +6 dB.
    ChannelEq eq;
    eq.prepare (rate);
    eq.update (ChannelEqSettings::from (settings), true);
    const int n = (int) rate;
    juce::AudioBuffer<float> buffer (2, n);
    for (int i = 0; i < n; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));
    eq.process (buffer, 0, n);
    return 20.0 * std::log10 (buffer.getRMSLevel (0, n / 2, n / 2) / (0.25 / std::sqrt (2.0)));
}

class EqCurveTest : public test::MixerTestBase
{
protected:
    EqSettings shaped()
    {
        EqSettings s;
        s.bands[0].gainDb = 6.0f;
        s.bands[1].gainDb = -9.0f;
        s.bands[1].q = 2.0f;
        s.bands[2].gainDb = 0.005f; // too small to count
        s.bands[3].gainDb = -4.0f;
        return s;
    }
};
} // namespace

TEST_F (EqCurveTest, TheResponseIsWhatTheEngineAppliesAndFlatWhenOff)
{
    EqCurveDisplay display (skins, true);
    display.setSettings (shaped(), 48000.0);
    // Each of these frequencies completes whole cycles in the measured half second (40 Hz makes
    // 20, 15 kHz makes 7500), so a cut-off cycle does not skew the RMS.
    for (double f : { 40.0, 150.0, 420.0, 1000.0, 6000.0, 15000.0 })
        EXPECT_NEAR (display.computeResponseDb (f, 48000.0), measuredGainDb (shaped(), f, 48000.0), 0.05) << f;

    // The comparison is exact on purpose: a band with this little gain must be left out, not
    // merely come close to 0 dB.
    auto tiny = EqSettings {};
    tiny.bands[2].gainDb = 0.005f;
    for (double f : { 100.0, 2600.0 })
        EXPECT_EQ (EqCurveDisplay::responseDb (tiny, f, 48000.0), 0.0);
    // The bands keep their gains, among them -9 dB at 420 Hz, so the zero can only come from the
    // main switch.
    auto off = shaped();
    off.enabled = false;
    EXPECT_EQ (EqCurveDisplay::responseDb (off, 420.0, 48000.0), 0.0);

    // A disabled EQ draws its flat curve in the muted colour.
    display.setSize (400, 200);
    display.setSettings (off, 48000.0);
    const auto image = paintInto (display);
    const auto plot = display.getPlotArea();
    const int zeroY = juce::roundToInt (EqCurveDisplay::yForGain (plot, 0.0));
    bool muted = false;
    // Looks two rows either side of the zero line, since rounding and smoothing can move the drawn
    // pixels. Only the green channel is compared.
    for (int dy = -2; dy <= 2; ++dy)
        muted = muted || image.getPixelAt (200, zeroY + dy).getGreen() == skins.getCurrentSkin().textMuted.getGreen();
    EXPECT_TRUE (muted);
}

TEST_F (EqCurveTest, NodeDragsStopAtTheirLimitsAndTiesPickTheLowerBand)
{
    EqCurveDisplay display (skins, true);
    display.setSize (600, 300);
    display.setSettings (EqSettings {}, 48000.0);
    std::vector<EqSettings> changes;
    display.onChange = [&] (const EqSettings& s) { changes.push_back (s); };
    const auto plot = display.getPlotArea();
    const juce::Point<int> node { juce::roundToInt (EqCurveDisplay::xForFrequency (plot, 420.0)),
                                  juce::roundToInt (EqCurveDisplay::yForGain (plot, 0.0)) };

    display.mouseDown (mouseAt (display, node, node));
    EXPECT_EQ (display.dragBand, 1);
    // Far beyond the top left corner: frequency stops at its lowest and gain at its highest, as up
    // means louder. The next drag checks the opposite corner.
    display.mouseDrag (mouseAt (display, { -100, -100 }, node));
    EXPECT_FLOAT_EQ (display.getSettings().bands[1].freqHz, 25.0f);
    EXPECT_FLOAT_EQ (display.getSettings().bands[1].gainDb, 15.0f);
    display.mouseDrag (mouseAt (display, { 900, 900 }, node));
    EXPECT_FLOAT_EQ (display.getSettings().bands[1].freqHz, 18000.0f);
    EXPECT_FLOAT_EQ (display.getSettings().bands[1].gainDb, -15.0f);
    // One press and two drags make two changes in all.
    EXPECT_EQ (changes.size(), 2u);
    display.mouseUp (mouseAt (display, { 900, 900 }, node));
    EXPECT_EQ (display.dragBand, -1);

    auto same = EqSettings {};
    // Both bands now sit on the same point, at 1 kHz and 0 dB, so the hit test has to break the
    // tie.
    same.bands[2].freqHz = same.bands[1].freqHz = 1000.0f;
    display.setSettings (same, 48000.0);
    const juce::Point<float> at { EqCurveDisplay::xForFrequency (plot, 1000.0), EqCurveDisplay::yForGain (plot, 0.0) };
    EXPECT_EQ (display.hitTestBand (at, plot, 22.0f), 1);
    // 40 pixels below the nodes is outside the 22 pixel radius, so no band is hit.
    EXPECT_EQ (display.hitTestBand (at.translated (0.0f, 40.0f), plot, 22.0f), -1);

    // A right drag sets Q; a double-click resets gain and Q.
    display.mouseDown (mouseAt (display, at.toInt(), at.toInt(), juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (display.dragMode, 2);
    display.mouseDrag (mouseAt (display, at.toInt().translated (0, -1000), at.toInt(), juce::ModifierKeys::rightButtonModifier));
    EXPECT_FLOAT_EQ (display.getSettings().bands[1].q, 12.0f);
    display.mouseUp (mouseAt (display, at.toInt(), at.toInt()));
    display.mouseDoubleClick (mouseAt (display, at.toInt(), at.toInt()));
    // The reset value is a fixed 0.707, not the 1.10 that this band has in default settings.
    EXPECT_FLOAT_EQ (display.getSettings().bands[1].q, 0.707f);

    // The local copy was not touched by the drags above, so it still holds the default Q. With the
    // last argument true, the gain is dropped and the frequency goes in brackets.
    EXPECT_EQ (EqCurveDisplay::readoutText (1, same.bands[1], false), "LM  1.00 kHz  +0.0 dB  Q 1.10");
    EXPECT_EQ (EqCurveDisplay::readoutText (3, same.bands[3], true), "H  Q 0.71  (9.50 kHz)");
}

TEST_F (EqCurveTest, TheSpectrumRisesFadesInSilenceAndThenStopsRepainting)
{
    EqCurveDisplay display (skins, false);
    std::vector<float> silence (1024, 0.0f), sound (1024);
    // At 48 kHz, 0.2 radians a sample is a tone of about 1.5 kHz.
    for (size_t i = 0; i < sound.size(); ++i)
        sound[i] = 0.5f * (float) std::sin (0.2 * (double) i);
    EXPECT_FALSE (display.updateSpectrum (silence.data(), 1024, 48000.0)) << "nothing shown: nothing to fade";
    EXPECT_FALSE (display.updateSpectrum (sound.data(), 1000, 48000.0)) << "too few samples";
    EXPECT_TRUE (display.updateSpectrum (sound.data(), 1024, 48000.0));
    EXPECT_TRUE (display.spectrumValid);
    EXPECT_GT (*std::max_element (display.spectrum.begin(), display.spectrum.end()), 0.3f);

    // Setting both arrays to full level gives the fade a known start, so the tick counts below do
    // not depend on the sine.
    display.spectrum.fill (1.0f);
    display.spectrumPeak.fill (1.0f);
    int spectrumGoneAt = 0, peakGoneAt = 0;
    // The limit of 60 ends the loop even if the flag never clears. Levels are read after each
    // update, so the tick that clears the flag is still recorded, and that tick too must ask for a
    // repaint. The peaks outlast the spectrum, 49 ticks against 26.
    for (int tick = 1; tick <= 60 && display.spectrumValid; ++tick)
    {
        EXPECT_TRUE (display.updateSpectrum (silence.data(), 1024, 48000.0));
        if (spectrumGoneAt == 0 && display.spectrum[0] == 0.0f)
            spectrumGoneAt = tick;
        if (peakGoneAt == 0 && display.spectrumPeak[0] == 0.0f)
            peakGoneAt = tick;
    }
    EXPECT_EQ (spectrumGoneAt, 26);
    EXPECT_EQ (peakGoneAt, 49);
    EXPECT_FALSE (display.spectrumValid);
    EXPECT_FALSE (display.updateSpectrum (silence.data(), 1024, 48000.0)) << "faded: no repaint";
    EXPECT_TRUE (display.updateSpectrum (sound.data(), 1024, 48000.0));
    EXPECT_TRUE (display.spectrumValid);
}

TEST_F (EqCurveTest, TheEqComponentWritesTheTrackAndNamesIt)
{
    engine.loadProject (test::mixerSong());
    // Track indices count from zero while titles count from one; -1 stands for the master bus.
    TrackEqComponent eq (engine, skins, 1);
    eq.setSize (640, 360);
    int changed = 0;
    eq.onChanged = [&] { ++changed; };
    EXPECT_EQ (eq.title.getText(), juce::CharPointer_UTF8 ("TRACK 2 (Track 2) \xe2\x80\x94 4-Band Parametric EQ"));
    EXPECT_EQ (eq.bandLabels[1].getText(), "420Hz  +0.0dB  Q1.10");
    EXPECT_EQ (eq.bandLabels[3].getText(), "9.50k  +0.0dB  Q0.71");

    eq.bandButtons[2].triggerClick();
    // triggerClick only posts the click, so the project is unchanged until the loop has run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (engine.copyProject().tracks[1].eq.bands[2].enabled);
    auto edited = engine.copyProject().tracks[1].eq;
    edited.bands[0].gainDb = 5.0f;
    // Calling the callback directly stands in for a drag on the curve. The copy was taken after
    // the click, so it carries the switched-off band as well, and the whole struct must arrive.
    eq.curve.onChange (edited);
    EXPECT_EQ (engine.copyProject().tracks[1].eq, edited);
    EXPECT_EQ (eq.bandLabels[0].getText(), "90Hz  +5.0dB  Q0.71");
    eq.flatButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (engine.copyProject().tracks[1].eq, EqSettings {});
    // One change each from the band button, the curve and the flat button.
    EXPECT_EQ (changed, 3);

    TrackEqComponent master (engine, skins, -1);
    EXPECT_EQ (master.title.getText(), juce::CharPointer_UTF8 ("MASTER BUS \xe2\x80\x94 4-Band Parametric EQ"));
    EXPECT_EQ (TrackEqWindow::windowTitleFor (-1, {}), juce::CharPointer_UTF8 ("Master Bus \xe2\x80\x94 4-Band EQ"));
    EXPECT_EQ (TrackEqWindow::windowTitleFor (0, "Kick"), juce::CharPointer_UTF8 ("Track 1: Kick \xe2\x80\x94 4-Band EQ"));

    // The layout from the header down, nothing negative when tiny.
    EXPECT_EQ (eq.flatButton.getBounds(), juce::Rectangle<int> (640 - 10 - 28, 7, 28, 26));
    EXPECT_EQ (eq.hint.getBounds(), juce::Rectangle<int> (10, 360 - 8 - 18, 620, 18));
    // The inner width of 620 is split into four columns of 155, each inset by 3 on both sides,
    // which leaves 149. Upwards from the bottom come the margin of 8, the hint of 18, a gap of 6
    // and the band area of 44, so its top is at 284.
    EXPECT_EQ (eq.bandButtons[1].getBounds(), juce::Rectangle<int> (10 + 155 + 3, 360 - 8 - 18 - 6 - 44, 149, 20));
    // The rows at the bottom alone need 76 pixels, so plain subtraction would give the curve a
    // negative height.
    eq.setSize (30, 30);
    EXPECT_GE (eq.curve.getWidth(), 0);
    EXPECT_GE (eq.curve.getHeight(), 0);
}

TEST_F (EqCurveTest, TheMixerOwnsOneEqWindowAndRetargetsIt)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    installXErrorHandlers();
    engine.loadProject (test::mixerSong());
    MixerView mixer (engine, skins);
    mixer.setSize (1000, 520);
    mixer.openTrackEqWindow (0);
    auto* window = mixer.getEqWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_EQ (window->getName(), juce::CharPointer_UTF8 ("Track 1: Track 1 \xe2\x80\x94 4-Band EQ"));
    EXPECT_EQ (window->getWidth(), 640);

    // Set by hand so that the re-target has something to clear: the spectrum of the former track
    // must not show on the new one.
    window->getEqComponent().curve.spectrumValid = true;
    mixer.getStrip (2)->eqCurve.onClick();
    EXPECT_EQ (mixer.getEqWindow(), window) << "another strip's curve re-targets the open window";
    EXPECT_EQ (window->getEqComponent().getTrack(), 2);
    EXPECT_FALSE (window->getEqComponent().curve.spectrumValid);
    EXPECT_EQ (mixer.getSelectedTrack(), 2);

    // The EQ window's edits reach the mini curves at once.
    auto edited = EqSettings {};
    edited.bands[1].gainDb = 7.0f;
    window->getEqComponent().curve.onChange (edited);
    EXPECT_EQ (mixer.getStrip (2)->eqCurve.getSettings(), edited);

    window->closeButtonPressed();
    EXPECT_EQ (mixer.getEqWindow(), window) << "deleted later, not in its own handler";
    // The loop carries out the deletion. From here the old pointer is dead, so the window is asked
    // for again.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (mixer.getEqWindow(), nullptr);
    mixer.openTrackEqWindow (-1);
    ASSERT_NE (mixer.getEqWindow(), nullptr);
    EXPECT_EQ (mixer.getEqWindow()->getName(), juce::CharPointer_UTF8 ("Master Bus \xe2\x80\x94 4-Band EQ"));
}
