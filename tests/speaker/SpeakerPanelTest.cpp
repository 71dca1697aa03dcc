/*
 * Drives the speaker button, card and overlay panel through a small host that owns the speaker
 * parameters. Tests change a parameter as a host would, call the component's refresh method where
 * it needs one, and then read back its text, opacity, curve or pixels. The curve is checked
 * against a separately prepared simulator, and the card's placement against plain geometry.
 * Components refer to the host's parameter tree, so the host has to outlive them.
 */
#include "shared/speaker/SpeakerPanel.h"
#include "shared/speaker/SpeakerSimulator.h"
#include "support/StubProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace retrospeaker;

namespace
{
class SpeakerHost : public velmora::test::StubProcessor<>
{
public:
    SpeakerHost() : tree (*this, nullptr, "HOST", layout()) {}

    // Static because it runs while the tree member is still being constructed.
    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;
        addParameters (params);
        return { params.begin(), params.end() };
    }

    const juce::String getName() const override { return "Host"; }

    // Takes the value in the parameter's own units, such as 9 for the tenth model, and converts it
    // to the 0 to 1 range hosts use. The id must exist, since the pointer is used unchecked.
    void set (const char* id, float value)
    {
        auto* p = tree.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
    // Returns the value in the parameter's own units; a choice comes back as its index.
    float get (const char* id) { return tree.getRawParameterValue (id)->load(); }

    juce::AudioProcessorValueTreeState tree;
};

// Counts the gestures a host sees.
struct GestureCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
    int begins = 0, ends = 0, changes = 0;
};

class SpeakerPanelTest : public ::testing::Test
{
protected:
    // Declared before the host, so JUCE is running before the host exists and shuts down after it
    // has gone.
    juce::ScopedJuceInitialiser_GUI gui;
    SpeakerHost host;
};
} // namespace

// The caption depends on the model and effects alone, while the lit state also needs the power.
// Model 0 with hiss 0.2 reads "SPK: FX"; room 0.5 with the power off reads the same but stays
// dark.
TEST_F (SpeakerPanelTest, CaptionAndLitFollowTheModelTheEffectsAndThePower)
{
    struct Case
    {
        int model;
        float hiss, room;
        bool power;
        const char* text;
        bool lit;
    };
    const Case cases[] = {
        { 0, 0.0f, 0.0f, true, "SPEAKER", false },       { 0, 0.2f, 0.0f, true, "SPK: FX", true },
        { 0, 0.0f, 0.5f, false, "SPK: FX", false },      { 4, 0.0f, 0.0f, true, "SPK: BOOMBOX", true },
        { 2, 0.0f, 0.0f, true, "SPK: CRT TV", true },    { 3, 0.0f, 0.0f, true, "SPK: TAPE HP", true },
        { 9, 0.0f, 0.0f, false, "SPK: CAR DECK", false },
    };
    SpeakerButton button (host.tree);
    for (const auto& c : cases)
    {
        // The host is shared by the cases, so each one sets the four parameters the caption is
        // tested against.
        host.set ("spkModel", (float) c.model);
        host.set ("spkHiss", c.hiss);
        host.set ("spkRoom", c.room);
        host.set ("spkPower", c.power ? 1.0f : 0.0f);
        // Called directly because the test runs no message loop that could trigger an update.
        button.updateCaption();
        EXPECT_EQ (button.getButtonText(), c.text) << c.model;
        EXPECT_EQ (button.getToggleState(), c.lit) << c.model;
    }
    EXPECT_EQ (button.getTooltip(), "Speaker / amp simulation");
}

TEST_F (SpeakerPanelTest, StepModelWrapsInOneGesturePerStep)
{
    SpeakerCard card (host.tree, {});
    GestureCounter counter;
    host.addListener (&counter);

    host.set ("spkModel", 9.0f);
    // Clears the change counted while setting up. The object keeps its address, so it stays
    // registered as a listener.
    counter = {};
    card.stepModel (+1);
    EXPECT_EQ (host.get ("spkModel"), 0.0f);
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);

    card.stepModel (-1);
    EXPECT_EQ (host.get ("spkModel"), 9.0f);
    card.stepModel (-1);
    EXPECT_EQ (host.get ("spkModel"), 8.0f);
    // Three steps, 9 to 0, 0 to 9 and 9 to 8, must make three gestures; a wrap is no exception.
    EXPECT_EQ (counter.begins, 3);
    // The counter is destroyed before the fixture's host, which must not keep a pointer to it.
    host.removeListener (&counter);
}

TEST_F (SpeakerPanelTest, CurveIsTheModelResponseOfAPrivateSimulator)
{
    for (int model = 1; model < numSpeakerModels; ++model)
    {
        const auto curve = responseCurve (model);
        ASSERT_EQ ((int) curve.size(), 96);
        SpeakerSimulator reference;
        reference.prepare (48000.0);
        reference.setModel (model);
        for (const int i : { 0, 40, 95 })
        {
            // The response takes radians per sample: 30 Hz at 48 kHz is about 0.0039.
            const double w = juce::MathConstants<double>::twoPi * curveFrequency (i) / 48000.0;
            // The makeup gain is part of the drawn level, so the curve shows what is heard and not
            // just the filter shape.
            const auto expected = 20.0 * std::log10 (reference.getMakeupGain() * std::abs (reference.modelResponse (w)));
            EXPECT_NEAR (curve[(size_t) i], expected, 1.0e-3) << model << " " << i;
        }
    }
    EXPECT_NEAR (curveFrequency (0), 30.0f, 1.0e-3f);
    EXPECT_NEAR (curveFrequency (95), 16000.0f, 0.1f);
    // The radio is narrow: its curve falls far below its middle at both ends.
    const auto radio = responseCurve (5);
    // 20 dB down is a tenth of the amplitude.
    EXPECT_LT (radio[0], radio[48] - 20.0f);
    EXPECT_LT (radio[95], radio[48] - 20.0f);

    // Model 0 has no speaker stage, so its curve is exactly 0 dB throughout.
    for (const auto level : responseCurve (0))
        EXPECT_EQ (level, 0.0f);
}

TEST_F (SpeakerPanelTest, CardFollowsTheModelAndDimsTheAmpKnobsWhenOff)
{
    SpeakerCard card (host.tree, {});
    EXPECT_EQ (card.getWidth(), 700);
    EXPECT_EQ (card.getHeight(), 318);
    EXPECT_EQ (card.shownModel(), 0);
    // With no model the speaker's own knobs are dimmed but the hum knob is not, as hum also works
    // without a model. In 8 bits 0.45 becomes 115 / 255, about 0.451.
    EXPECT_NEAR (card.knobFor ("spkMix")->getAlpha(), 0.45f, 0.01f); // alpha is kept in 8 bits
    EXPECT_EQ (card.knobFor ("spkHum")->getAlpha(), 1.0f);

    host.set ("spkModel", 7.0f);
    card.refreshCurve();
    EXPECT_EQ (card.shownModel(), 7);
    EXPECT_EQ (card.curve(), responseCurve (7));
    EXPECT_EQ (card.knobFor ("spkLevel")->getAlpha(), 1.0f);

    host.set ("spkHumFreq", 1.0f);
    // No refresh call comes before this check: the button text follows the parameter by itself.
    EXPECT_EQ (card.humFrequencyButton().getButtonText(), "60 Hz");
    host.set ("spkHumFreq", 0.0f);
    EXPECT_EQ (card.humFrequencyButton().getButtonText(), "50 Hz");
}

TEST_F (SpeakerPanelTest, PanelScalesTheCardToFitNeverBelowAThirdAndCentres)
{
    const juce::Rectangle<int> card (0, 0, 700, 318);
    struct Case
    {
        int w, h;
        float scale;
    };
    // The card keeps a margin of 8 on each side. At 716 x 334 that leaves 700 x 318, scale 1; at
    // width 366 it leaves 350 / 700 = 0.5. Larger panels do not enlarge the card, and 84 / 700 =
    // 0.12 is raised to the floor of 0.3.
    const Case cases[] = { { 1120, 650, 1.0f }, { 716, 334, 1.0f }, { 366, 400, 0.5f }, { 100, 100, 0.3f } };
    for (const auto& c : cases)
    {
        const auto t = cardTransform ({ 0, 0, c.w, c.h }, card);
        EXPECT_NEAR (t.mat00, c.scale, 1.0e-5f) << c.w;
        EXPECT_NEAR (t.mat11, c.scale, 1.0e-5f) << c.w;
        const auto shown = card.toFloat().transformedBy (t);
        // The centre must match even at the floor, where the card is 210 wide in a panel of 100
        // and sticks out on both sides.
        EXPECT_NEAR (shown.getCentreX(), c.w * 0.5f, 0.01f) << c.w;
        EXPECT_NEAR (shown.getCentreY(), c.h * 0.5f, 0.01f) << c.w;
    }
}

TEST_F (SpeakerPanelTest, EscapeOutsideClickAndDoneDismissButAClickOnTheCardDoesNot)
{
    SpeakerSection section (host.tree, {});
    juce::Component editor;
    editor.setSize (1120, 650);
    section.attachTo (editor, juce::Colours::blue, juce::Colours::black);
    section.panel.setBounds (editor.getLocalBounds());
    ASSERT_FALSE (section.panel.isVisible());

    section.togglePanel();
    ASSERT_TRUE (section.panel.isVisible());
    // Returning true tells JUCE that the key was used, so it is not passed on to other components.
    EXPECT_TRUE (section.panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (section.panel.isVisible());

    // Builds a single left-over-nothing press at a point in the panel's own coordinates, to be
    // handed straight to mouseDown.
    const auto mouseAt = [&] (juce::Point<int> p) {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &section.panel, &section.panel, now, p.toFloat(), now, 1, false);
    };
    section.togglePanel();
    section.panel.mouseDown (mouseAt (section.panel.getLocalBounds().getCentre()));
    EXPECT_TRUE (section.panel.isVisible());
    // The 700 x 318 card is centred in 1120 x 650, so it starts at x 210, y 166, and this point
    // lies outside it.
    section.panel.mouseDown (mouseAt ({ 5, 5 }));
    EXPECT_FALSE (section.panel.isVisible());

    section.togglePanel();
    auto& card = static_cast<SpeakerCard&> (section.panel.getCard());
    // Calls the handler directly, since a triggered click would only arrive through the message
    // loop.
    card.doneButton().onClick();
    EXPECT_FALSE (section.panel.isVisible());
}

TEST_F (SpeakerPanelTest, CardPaintsAFlatLineForModelZeroAndTheCurveForAModel)
{
    SpeakerCard card (host.tree, {});
    card.setSize (700, 318);
    // The display sits under the model row of the left column: its plot runs
    // from y 85 to 193, so 0 dB (a quarter down from +12) is at y 112.
    const auto off = card.createComponentSnapshot (card.getLocalBounds(), true, 1.0f);
    const auto lineY = 112, x = 140;
    // Compares the line with the background 12 pixels above it, so the check does not depend on
    // exact colours.
    EXPECT_GT (off.getPixelAt (x, lineY).getBrightness(), off.getPixelAt (x, lineY - 12).getBrightness() + 0.1f);

    host.set ("spkModel", 5.0f);
    card.refreshCurve();
    const auto radio = card.createComponentSnapshot (card.getLocalBounds(), true, 1.0f);
    // The radio's low end lies far below 0 dB, so the display's left edge at
    // the 0 dB line is dark now.
    EXPECT_LT (radio.getPixelAt (26, lineY).getBrightness(), off.getPixelAt (26, lineY).getBrightness() - 0.1f);
}
