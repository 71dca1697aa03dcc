// Chirpel's editor, headless: the face and its bound controls, the value
// texts, the wave view and noise read-out, the look, the speaker section, and
// the store and file commands with the results a user would pick; then the
// editor in a real window of our host and the vtool command.
#include "tests/chirpel/ChirpelTestSupport.h"

#include "plugins/chirpel/GbAudioProcessorEditor.h"
#include "plugins/chirpel/GbParameters.h"
#include "tests/support/PluginEditorFixture.h"
#include "tools/editorharness/PluginEditorHarness.h"

#include <map>

namespace gameboy::test
{
namespace
{
namespace harness = editorharness;

// Drives the editor with short text actions such as "click:STORE" or "turn:ch1Level=0.75", passed
// to act(), and checks the status line, the boxes, the painted pixels and the processor behind
// them. Dialogs and file choosers are caught by prompts: a click opens one, the test reads its
// title and starting place, and a later "store:", "choose:" or "cancel:" action finishes it.
// ChirpelWindow then uses the built bundle in a real window, and ChirpelEditorCommand sends the
// same kind of actions through vtool. The constant is the status text of an editor that has done
// nothing yet, so cancelled commands are checked against it.
const juce::String kReady = "4-CH PAPU  |  4-BIT DMG READY";

// The base fixture supplies the processor, the editor, act(), tick() and prompts; this class adds
// the lookup of the face's areas.
class ChirpelEditor : public velmora::test::PluginEditorFixture<ChirpelTest, GbAudioProcessor, GbAudioProcessorEditor>
{
protected:
    // getArea() takes an index, so the name is looked up in areaNames(), which has the same order.
    // An unknown name fails the test and returns an empty rectangle.
    juce::Rectangle<int> area (const char* name) const
    {
        const auto& names = GbAudioProcessorEditor::areaNames();
        for (size_t i = 0; i < names.size(); ++i)
            if (juce::String (names[i]) == name)
                return editor->getArea ((int) i);
        ADD_FAILURE() << name;
        return {};
    }
};

TEST_F (ChirpelEditor, IsAFixedFaceWithItsAreasInPanelOrderAndEveryParameterBound)
{
    EXPECT_EQ (editor->getWidth(), 960);
    EXPECT_EQ (editor->getHeight(), 540);
    EXPECT_FALSE (editor->isResizable());
    EXPECT_EQ (editor->getStatusText(), kReady);

    // Panels read CH1, screen, CH2 across the top, then CH3, CH4, ENV & ARP, OUTPUT.
    const auto face = editor->getLocalBounds();
    for (const auto* name : { "ch1", "screen", "ch2", "ch3", "wave", "ch4", "envArp", "output", "grille" })
        EXPECT_TRUE (face.contains (area (name))) << name;
    // The order is checked through edges that must not touch or overlap, so panels may change size
    // without breaking the test as long as they stay in this arrangement.
    EXPECT_LT (area ("ch1").getRight(), area ("screen").getX());
    EXPECT_LT (area ("screen").getRight(), area ("ch2").getX());
    EXPECT_LT (area ("ch1").getBottom(), area ("ch3").getY());
    EXPECT_LT (area ("ch3").getRight(), area ("ch4").getX());
    EXPECT_LT (area ("ch4").getRight(), area ("envArp").getX());
    EXPECT_LT (area ("envArp").getRight(), area ("output").getX());
    EXPECT_TRUE (area ("ch3").contains (area ("wave")));
    EXPECT_TRUE (area ("output").contains (area ("grille")));
    // The noise read-out's fixed box fits its panel.
    EXPECT_TRUE (area ("ch4").contains (juce::Rectangle<int> (area ("ch4").getX() + 100, area ("ch4").getY() + 150, 84, 62)));

    std::map<juce::String, juce::String> kinds;
    // Covers the parameters drawn on the face itself; the speaker's are on its own panel. Each
    // must have a control that is bound, visible and wholly inside the face.
    for (int i = 0; i < kNumOwnParameters; ++i)
    {
        const juce::String id = parameterSpecs()[(size_t) i].id;
        auto* control = harness::findBoundControl (*editor, id);
        // Stops the test, because the control is dereferenced on the next lines.
        ASSERT_NE (control, nullptr) << id;
        EXPECT_TRUE (control->isVisible()) << id;
        EXPECT_TRUE (face.contains (control->getBounds())) << id;
        if (auto* slider = dynamic_cast<juce::Slider*> (control))
        {
            EXPECT_EQ (slider->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag) << id;
            EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::NoTextBox) << id;
            EXPECT_FLOAT_EQ (slider->getRotaryParameters().startAngleRadians, 1.25f * juce::MathConstants<float>::pi);
            kinds[id] = "knob";
        }
        else if (dynamic_cast<juce::ComboBox*> (control) != nullptr)
            kinds[id] = "box";
        else if (dynamic_cast<juce::ToggleButton*> (control) != nullptr)
            kinds[id] = "toggle";
    }
    int knobs = 0, boxes = 0, toggles = 0;
    // The conditional picks one of the three counters and the increment applies to the one picked.
    // A control of another type got no entry above, so it would make the totals fall short.
    for (const auto& [id, kind] : kinds)
        (kind == "knob" ? knobs : kind == "box" ? boxes : toggles)++;
    // 21 knobs, 5 boxes and 5 toggles make 31, which is also the index at which the speaker
    // parameters begin in the bundle's list.
    EXPECT_EQ (knobs, 21);
    EXPECT_EQ (boxes, 5);
    EXPECT_EQ (toggles, 5);

    auto* wave = dynamic_cast<juce::ComboBox*> (harness::findBoundControl (*editor, "ch3WavePreset"));
    ASSERT_EQ (wave->getNumItems(), 12);
    // The waves are numbered from 00, so the number is the parameter's value, unlike the preset
    // box, which counts from 01.
    EXPECT_EQ (wave->getItemText (0), "00: " + wavePresetName (0));
    EXPECT_EQ (wave->getItemText (11), "11: " + wavePresetName (11));
    auto* duty = dynamic_cast<juce::ComboBox*> (harness::findBoundControl (*editor, "ch2Duty"));
    EXPECT_EQ (duty->getItemText (0), "Duty: 12.5% (Thin)");
    auto* arp = dynamic_cast<juce::ComboBox*> (harness::findBoundControl (*editor, "arpMode"));
    EXPECT_EQ (arp->getItemText (7), "Arp: Fast Maj7 0-4-7-11");
    auto* octave = dynamic_cast<juce::Slider*> (harness::findBoundControl (*editor, "ch3Octave"));
    EXPECT_EQ (octave->getMouseDragSensitivity(), 130);
    EXPECT_EQ (octave->findColour (juce::Slider::rotarySliderFillColourId), palette::dmgLime);
}

TEST_F (ChirpelEditor, ValuesReadAsTheTableSays)
{
    // The rows sit where the text changes form. Times read in milliseconds up to 0.999 s and in
    // seconds from 1.0, and the noise decay turns into HOLD somewhere between 1.2 and 1.45. Signed
    // values show a plus even at 0. The exact halves -3.25 and 6.25 come out as -3.2 and 6.2. The
    // last row is a choice, for which this function has no text.
    const std::tuple<const char*, double, const char*> cases[] = {
        { "ch1SweepSemi", 0.0, "+0.0 st" },   { "ch1SweepSemi", -12.5, "-12.5 st" }, { "ch1SweepMs", 80.4, "80 ms" },
        { "glideMs", 120.6, "121 ms" },       { "ch2Detune", 6.0, "+6.0 ct" },       { "ch2Detune", -3.25, "-3.2 ct" },
        { "ch2Octave", 0.0, "+0 oct" },       { "ch3Octave", -1.0, "-1 oct" },       { "ch3Octave", 2.0, "+2 oct" },
        { "attackSec", 0.999, "999 ms" },     { "decaySec", 1.0, "1.00 s" },         { "releaseSec", 2.345, "2.35 s" },
        { "noiseDecay", 1.45, "HOLD" },       { "noiseDecay", 1.2, "1.20 s" },       { "noiseDecay", 0.1, "100 ms" },
        { "arpSpeedHz", 60.0, "60.0 Hz" },    { "vibRateHz", 6.25, "6.2 Hz" },       { "ch1Level", 0.75, "75%" },
        { "noiseFreq", 0.555, "56%" },        { "masterGain", 1.0, "100%" },         { "ch1Duty", 1.0, "" },
    };
    for (const auto& [id, value, text] : cases)
        EXPECT_EQ (formatChirpelValue (id, value), text) << id << " " << value;

    // Through the knob: the value is put back on its step first (1.0 s is
    // stored as 0.99999994), and the status line names the knob.
    act ("turn:decaySec=1.0");
    EXPECT_EQ (editor->getStatusText(), "DECAY: 1.00 s");
    act ("turn:ch1Level=0.75");
    EXPECT_EQ (editor->getStatusText(), "CH1 LVL: 75%");
    // This knob has the same caption as the one for decaySec, so the value is what tells the two
    // status lines apart.
    act ("turn:noiseDecay=1.5");
    EXPECT_EQ (editor->getStatusText(), "DECAY: HOLD");
    act ("turn:ch2Octave=-1");
    EXPECT_EQ (editor->getStatusText(), "CH2 OCT: -1 oct");
    // Boxes and toggles are no knobs: they leave the status line.
    act ("turn:arpMode=3");
    EXPECT_EQ (editor->getStatusText(), "CH2 OCT: -1 oct");
    // formatChirpelValue returns an empty text for this parameter, as the table shows, and the
    // editor then shows the parameter's own text.
    EXPECT_EQ (editor->formatParameterValue ("ch1Duty"), processor.getValueTreeState().getParameter ("ch1Duty")->getCurrentValueAsText());
}

TEST_F (ChirpelEditor, TheWaveViewShowsTheWaveCh3PlaysWithItsHexLine)
{
    GbSoundChip::Wave ramp {};
    // Counts down from 15 to 0 and then does so again, since a wave has 32 samples. The hex line
    // has 16 digits, one for each sample of the first half.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (std::uint8_t) (15 - i % 16);
    EXPECT_EQ (waveHexLine (ramp), "FE DC BA 98 76 54 32 10");
    GbSoundChip::Wave zeros {};
    EXPECT_EQ (waveHexLine (zeros), "00 00 00 00 00 00 00 00");

    for (int index : { 0, 5, 11 })
    {
        act ("turn:ch3WavePreset=" + juce::String (index));
        EXPECT_EQ (editor->shownWave(), GbSoundChip::wavePreset (index)) << index;
    }
    // A custom wave in the RAM is what CH3 plays, so it is what the view shows.
    processor.getSoundChip().writeCustomWave (0, ramp);
    processor.getSoundChip().selectCustomWave (0);
    EXPECT_EQ (waveHexLine (editor->shownWave()), "FE DC BA 98 76 54 32 10");
    // Goes back to the preset waves. Otherwise the plot below would be painted from the ramp while
    // the test expects preset 0.
    processor.getSoundChip().selectCustomWave (-1);

    // The plot: each bar rises p x s / 15 (at least 2 pixels) from the plot's foot.
    act ("turn:ch3WavePreset=0");
    const auto image = harness::paint (*editor);
    const auto w = area ("wave");
    const auto wave = GbSoundChip::wavePreset (0);
    // The plot leaves 6 pixels at each side and shares the rest among 32 columns. Its height p is
    // the view's less 38 pixels, and its foot lies 18 + p below the top edge, which is 20 above
    // the bottom. A sample of 15 rises by the full p, and a sample of 0 by 2 pixels.
    const float column = (w.getWidth() - 12.0f) / 32.0f, p = w.getHeight() - 38.0f, foot = w.getY() + 18.0f + p;
    const juce::Colour background (0xff171c15);
    for (int i = 0; i < 32; ++i)
    {
        // Takes the middle of the column, away from the edges of the bar.
        const int x = (int) (w.getX() + 6 + (i + 0.5f) * column);
        int top = (int) foot;
        // Climbs from the foot until the next pixel up is background, which gives the top of the
        // bar. The check against the view's upper edge ends the climb if no background is met.
        while (top > w.getY() && image.getPixelAt (x, top - 1) != background)
            --top;
        const float expected = foot - std::max (2.0f, p * wave[(size_t) i] / 15.0f);
        // One pixel of slack covers the rounding of the column, the foot and the height to whole
        // pixels.
        EXPECT_NEAR (top, expected, 1.0) << i;
    }
}

TEST_F (ChirpelEditor, TheFacePaintsItsBodyTitlePanelsAndNoiseReadout)
{
    auto image = harness::paint (*editor);
    ASSERT_EQ (image.getWidth(), 960);
    ASSERT_EQ (image.getHeight(), 540);
    // Body near the top, the power switch, the two stripes, the seam.
    EXPECT_LT (std::abs (image.getPixelAt (480, 36).getRed() - 0xd3), 4);
    EXPECT_EQ (image.getPixelAt (66, 28).getARGB(), 0xffbdbcb4u);
    EXPECT_EQ (image.getPixelAt (880, 17).getARGB(), palette::dmgMaroon.getARGB());
    EXPECT_EQ (image.getPixelAt (880, 23).getARGB(), palette::dmgNavy.getARGB());
    EXPECT_EQ (image.getPixelAt (300, 41).getARGB(), 0xff8e8d85u);
    // Each panel's accent bar.
    const std::pair<const char*, juce::Colour> bars[] = { { "ch1", palette::dmgCrimson }, { "ch2", palette::pulseBlue },
                                                          { "ch3", palette::dmgLime },    { "ch4", palette::noiseOrange },
                                                          { "envArp", palette::dmgLime }, { "output", palette::dmgMaroon } };
    // The bar is sampled at the same offset from the corner of each panel, so the test moves with
    // the layout and depends only on that offset.
    for (const auto& [name, colour] : bars)
        EXPECT_EQ (image.getPixelAt (area (name).getX() + 12, area (name).getY() + 13).getARGB(), colour.getARGB()) << name;
    // The screen is LCD green.
    EXPECT_EQ (image.getPixelAt (area ("screen").getX() + 16, area ("screen").getBottom() - 14).getARGB(), palette::dmgShade1.getARGB());

    // The read-out follows both noise switches.
    const auto ch4 = area ("ch4");
    const juce::Rectangle<int> readout (ch4.getX() + 100, ch4.getY() + 150, 84, 62);
    // A clipped image refers to the pixels of the image it came from, so the copy gives the
    // comparison a picture of its own.
    const auto before = image.getClippedImage (readout).createCopy();
    act ("click:7-BIT");
    // The click must reach the parameter as well as the picture. A switch is stored as 0 or 1, so
    // 0.5 divides off from on.
    EXPECT_GE (processor.getValueTreeState().getRawParameterValue ("noise7Bit")->load(), 0.5f);
    image = harness::paint (*editor);
    auto differs = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return true;
        return false;
    };
    EXPECT_TRUE (differs (before, image.getClippedImage (readout)));
    // "PITCH: KEY" is drawn in lime.
    act ("click:KEY TRK");
    image = harness::paint (*editor);
    bool lime = false;
    // Looks for one exact lime pixel in the last 14 rows of the read-out. Softened glyph edges do
    // not match, so the text needs some solid pixels.
    for (int y = readout.getY() + 48; y < readout.getY() + 62; ++y)
        for (int x = readout.getX(); x < readout.getRight(); ++x)
            lime = lime || image.getPixelAt (x, y) == palette::dmgLime;
    EXPECT_TRUE (lime);

    // Also writes the painted face to a file, which checks the harness's PNG writer on a full-size
    // image.
    const auto png = scratch().getChildFile ("face.png");
    juce::String error;
    ASSERT_TRUE (harness::writePng (image, png, error)) << error;
}

TEST_F (ChirpelEditor, TheTitleIsDrawnInABoldSlantedFaceTheSystemHas)
{
    const auto font = boldItalicFont (20.0f);
    ASSERT_NE (font.getTypefacePtr(), nullptr);
    // The face the font resolves to, not the style it asked for.
    const auto style = font.getTypefacePtr()->getStyle();
    // Font families call a slanted face either italic or oblique, so both names are accepted.
    EXPECT_TRUE (style.containsIgnoreCase ("bold")) << style;
    EXPECT_TRUE (style.containsIgnoreCase ("italic") || style.containsIgnoreCase ("oblique")) << style;
    EXPECT_FLOAT_EQ (font.getHeight(), 20.0f);
}

TEST_F (ChirpelEditor, TheLookIgnoresThePassedButtonColourAndDrawsKnobsInTheirRing)
{
    GbLookAndFeel look;
    juce::TextButton button ("X");
    button.setSize (80, 24);
    button.setColour (juce::TextButton::buttonColourId, palette::dmgNavy);
    // Paints the same button on a clear image, with the colour argument as the one thing that
    // changes between calls.
    auto draw = [&] (juce::Colour passed)
    {
        juce::Image image (juce::Image::ARGB, 80, 24, true);
        juce::Graphics g (image);
        look.drawButtonBackground (g, button, passed, false, false);
        return image;
    };
    const auto a = draw (juce::Colours::red), b = draw (juce::Colours::yellow);
    // Stops at the first pixel that differs, instead of reporting up to 1920 failures.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ (a.getPixelAt (x, y), b.getPixelAt (x, y));
    // The fill is the button's own colour, brightened at the top, darkened at the bottom.
    EXPECT_GT (a.getPixelAt (40, 4).getBlue(), a.getPixelAt (40, 20).getBlue());

    juce::Slider knob;
    knob.setColour (juce::Slider::rotarySliderFillColourId, palette::dmgCrimson);
    juce::Image image (juce::Image::ARGB, 60, 60, true);
    {
        // The inner block ends the Graphics object before the pixels are read.
        juce::Graphics g (image);
        const float pi = juce::MathConstants<float>::pi;
        // The travel runs from 1.25 pi to 2.75 pi, so straight up, at 2 pi, is its middle. A value
        // of 1 has passed that point and a value of 0 has not reached it. The pixel read is at 30
        // - (24 + 2.5) = 3.5, cut to row 3.
        look.drawRotarySlider (g, 0, 0, 60, 60, 1.0f, 1.25f * pi, 2.75f * pi, knob);
    }
    // At full travel the value ring passes straight above the knob in its colour.
    const auto ring = image.getPixelAt (30, (int) (30.0f - (0.4f * 60.0f + 2.5f)));
    EXPECT_GT (ring.getRed(), 150) << ring.toDisplayString (true);
    EXPECT_LT (ring.getGreen(), 90) << ring.toDisplayString (true);
    // At no travel the ring holds only the dark track there.
    juce::Image empty (juce::Image::ARGB, 60, 60, true);
    {
        juce::Graphics g (empty);
        const float pi = juce::MathConstants<float>::pi;
        look.drawRotarySlider (g, 0, 0, 60, 60, 0.0f, 1.25f * pi, 2.75f * pi, knob);
    }
    EXPECT_LT (empty.getPixelAt (30, (int) (30.0f - (0.4f * 60.0f + 2.5f))).getRed(), 60);

    EXPECT_EQ (look.findColour (juce::ComboBox::textColourId).getARGB(), 0xffc9e858u);
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xff8b1d41u);
}

TEST_F (ChirpelEditor, TheBoxesFollowTheProcessorAndRefillingThemNeverSelects)
{
    const auto names = processor.getPresetNames (0);
    ASSERT_GT (names.size(), 1);
    EXPECT_EQ (editor->getPresetBox().getItemText (0), "01  " + names[0]);
    EXPECT_EQ (editor->getBankBox().getNumItems(), processor.getNumBanks());

    // A program change from elsewhere: the next tick refills the boxes without
    // taking the refill as a user's choice.
    processor.setCurrentProgram (1);
    // The editor notices the change at its tick. The pending messages are run next, so a selection
    // event posted by the refill would arrive before the checks and show up as a LOADED status.
    tick();
    harness::runPendingMessages();
    EXPECT_EQ (editor->getPresetBox().getText(), "02  " + names[1]);
    EXPECT_FALSE (editor->getStatusText().startsWith ("LOADED"));
    EXPECT_EQ (processor.getCurrentPreset(), 1);

    // Item IDs count from 1, because a JUCE combo box uses 0 for no selection, so ID 3 is preset
    // 2. The box reports the change asynchronously, and the messages have to run before the
    // processor is asked.
    editor->getPresetBox().setSelectedId (3);
    harness::runPendingMessages();
    EXPECT_EQ (processor.getCurrentPreset(), 2);
    EXPECT_EQ (editor->getStatusText(), "LOADED: " + names[2]);

    // The arrows step from the current preset: from the third entry one step on is 04, and two
    // steps back from there is 02.
    act ("click:>");
    EXPECT_EQ (editor->getPresetBox().getText(), "04  " + names[3]);
    act ("click:<");
    act ("click:<");
    EXPECT_EQ (editor->getPresetBox().getText(), "02  " + names[1]);

    // Choosing a bank also starts it at its first preset, whatever was selected before.
    editor->getBankBox().setSelectedId (2);
    harness::runPendingMessages();
    EXPECT_EQ (processor.getCurrentBank(), 1);
    EXPECT_EQ (processor.getCurrentPreset(), 0);
    EXPECT_EQ (editor->getPresetBox().getText(), "01  " + processor.getPresetNames (1)[0]);
}

TEST_F (ChirpelEditor, TheSpeakerButtonTogglesItsPanelAndNamesTheModel)
{
    auto& button = editor->getSpeakerButton();
    auto& panel = editor->getSpeakerPanel();
    EXPECT_EQ (button.getButtonText(), "SPEAKER");
    EXPECT_FALSE (button.getToggleState());
    EXPECT_FALSE (panel.isVisible());
    // The panel lies over the whole face, so its bounds are those of the editor.
    EXPECT_EQ (panel.getBounds(), editor->getLocalBounds());

    act ("click:SPEAKER");
    EXPECT_TRUE (panel.isVisible());
    // The card's model box is bound to the speaker model.
    act ("turn:spkModel=2");
    EXPECT_EQ (processor.getValueTreeState().getRawParameterValue ("spkModel")->load(), 2.0f);
    // The caption is otherwise renewed by a timer, so the test asks for it directly instead of
    // waiting.
    button.updateCaption();
    EXPECT_EQ (button.getButtonText(), "SPK: CRT TV");
    EXPECT_TRUE (button.getToggleState());
    act ("click:DONE");
    EXPECT_FALSE (panel.isVisible());
    // A click finds its button by the text it shows now, so the action has to use the new caption
    // once a model is chosen.
    act ("click:SPK: CRT TV");
    EXPECT_TRUE (panel.isVisible());
    act ("click:SPK: CRT TV");
    EXPECT_FALSE (panel.isVisible());

    // With no model chosen, a speaker effect such as hiss still counts, and the button reads FX.
    // Turning the power off below keeps that caption and clears the lit state, so the caption
    // tells what is set and the light whether it is on.
    setParameter (processor, "spkModel", 0.0f);
    setParameter (processor, "spkHiss", 0.3f);
    button.updateCaption();
    EXPECT_EQ (button.getButtonText(), "SPK: FX");
    setParameter (processor, "spkPower", 0.0f);
    button.updateCaption();
    EXPECT_EQ (button.getButtonText(), "SPK: FX");
    EXPECT_FALSE (button.getToggleState());
}

TEST_F (ChirpelEditor, AStoreThatCannotBeWrittenSaysWhatFailedAndWhy)
{
    expectAFailedStoreSaysWhy ("chirpel", ".gbbank");
}

TEST_F (ChirpelEditor, StoreOpensItsDialogAndStoresIntoAUserBank)
{
    act ("click:STORE");
    // Stops the test if no dialog is open, as lastDialog() is dereferenced next.
    ASSERT_TRUE (prompts.dialogOpen());
    EXPECT_EQ (prompts.lastDialog()->title, "Store Chirpel Patch");
    EXPECT_EQ (prompts.lastDialog()->message, "Save current Chirpel patch into a persistent User Bank:");
    // The dialog starts with the default bank and the name of the current preset, in the order of
    // the fields.
    EXPECT_EQ (prompts.lastDialog()->initialTexts, juce::StringArray (juce::String ("User DMG"), processor.getCurrentPresetName()));

    const int banksBefore = processor.getNumBanks();
    // Cancelling must leave no trace: no new bank and the status as it was.
    act ("store-cancel");
    EXPECT_EQ (processor.getNumBanks(), banksBefore);
    EXPECT_EQ (editor->getStatusText(), kReady);

    // The fields are the bank and then the patch. The bank does not exist yet, so it is created,
    // selected in the box and written to a file of its own name.
    act ("store:Pocket Set:Blip");
    EXPECT_EQ (processor.getNumBanks(), banksBefore + 1);
    EXPECT_EQ (editor->getStatusText(), "STORED TO USER DMG BANK");
    EXPECT_EQ (editor->getBankBox().getText(), "Pocket Set");
    EXPECT_EQ (editor->getPresetBox().getText(), "01  Blip");
    EXPECT_TRUE (bankFolder().getChildFile ("Pocket Set.gbbank").existsAsFile());
}

TEST_F (ChirpelEditor, AFileCommandThatFailsSaysWhatFailedAndWhy)
{
    expectFailedFileCommandsSayWhy ("chirpel", ".gbpatch", ".gbbank", true);
}

TEST_F (ChirpelEditor, SavingAPatchAddsTheExtensionAndNamesThePatchAfterTheFile)
{
    act ("click:SAVE PATCH");
    ASSERT_TRUE (prompts.chooserOpen());
    const auto& chooser = *prompts.lastChooser();
    EXPECT_EQ (chooser.title, "Save Chirpel Patch");
    EXPECT_TRUE (chooser.saving);
    EXPECT_EQ (chooser.pattern, "*.gbpatch");
    // Patches start one folder above the banks, and the name offered is the preset's with the
    // characters that a file name cannot hold taken out.
    EXPECT_EQ (chooser.start, bankFolder().getParentDirectory().getChildFile (
                                  juce::File::createLegalFileName (processor.getCurrentPresetName()) + ".gbpatch"));
    EXPECT_TRUE (chooser.start.getFullPathName().contains ("Velmora/Chirpel"));

    act ("cancel:SAVE PATCH");
    EXPECT_EQ (editor->getStatusText(), kReady);

    scratch().createDirectory();
    act ("turn:ch1Level=0.33");
    // The chosen name has no extension, and the file that appears has .gbpatch added.
    act ("choose:SAVE PATCH=" + scratch().getChildFile ("night run").getFullPathName());
    const auto written = scratch().getChildFile ("night run.gbpatch");
    ASSERT_TRUE (written.existsAsFile());
    EXPECT_EQ (editor->getStatusText(), "SAVED PATCH: night run.gbpatch");
    GbPreset preset;
    ASSERT_TRUE (GbPresetLibrary::readPatchFile (written, preset));
    // The saved patch takes the name of the file without its extension, not the name of the preset
    // it came from.
    EXPECT_EQ (preset.name, "night run");
    EXPECT_NEAR (preset.params.ch1Level, 0.33f, 0.001f);
}

TEST_F (ChirpelEditor, ExportingABankOffersALegalNameAndKeepsItsExtension)
{
    // Gives the bank and the patch names that are not legal file names, so that the choosers below
    // have something to clean up.
    ASSERT_TRUE (processor.storePatchToUserBank ("Odd: Bank?", "A/B*C"));
    act ("click:SAVE PATCH");
    EXPECT_EQ (prompts.lastChooser()->start.getFileName(), juce::File::createLegalFileName ("A/B*C") + ".gbpatch");
    act ("click:SAVE BANK");
    EXPECT_EQ (prompts.lastChooser()->title, "Export Chirpel Bank");
    EXPECT_EQ (prompts.lastChooser()->pattern, "*.gbbank");
    // The colon and the question mark are dropped from "Odd: Bank?" for the file name. The bank
    // itself keeps its full name, as the last check of this test reads from the exported file.
    EXPECT_EQ (prompts.lastChooser()->start, bankFolder().getChildFile ("Odd Bank.gbbank"));

    scratch().createDirectory();
    act ("choose:SAVE BANK=" + scratch().getChildFile ("mine.gbbank").getFullPathName());
    EXPECT_EQ (editor->getStatusText(), "EXPORTED BANK: mine.gbbank");
    // An extension that the user typed must not be added a second time.
    EXPECT_FALSE (scratch().getChildFile ("mine.gbbank.gbbank").exists());
    act ("choose:SAVE BANK=" + scratch().getChildFile ("plain").getFullPathName());
    EXPECT_EQ (editor->getStatusText(), "EXPORTED BANK: plain.gbbank");
    GbBank bank;
    ASSERT_TRUE (GbPresetLibrary::readBankFile (scratch().getChildFile ("plain.gbbank"), bank));
    EXPECT_EQ (bank.name, "Odd: Bank?");
}

TEST_F (ChirpelEditor, LoadingAPatchOrABankSaysSo)
{
    scratch().createDirectory();
    // Sets only the name and the group; the one level changed below is how the test recognises the
    // patch after loading.
    GbPreset preset { "Coin Up", "User", {}, false, {} };
    preset.params.ch1Level = 0.21f;
    const auto patchFile = scratch().getChildFile ("coin.gbpatch");
    ASSERT_TRUE (GbPresetLibrary::writePatchFile (preset, patchFile));

    act ("click:LOAD PATCH");
    EXPECT_EQ (prompts.lastChooser()->title, "Load Chirpel Patch");
    EXPECT_FALSE (prompts.lastChooser()->saving);
    EXPECT_EQ (prompts.lastChooser()->start, bankFolder().getParentDirectory());
    act ("choose:LOAD PATCH=" + patchFile.getFullPathName());
    // The status line shows the name of the file, while the processor takes the name stored inside
    // it.
    EXPECT_EQ (editor->getStatusText(), "LOADED PATCH: coin");
    EXPECT_EQ (processor.getCurrentPresetName(), "Coin Up");
    EXPECT_NEAR (processor.getValueTreeState().getRawParameterValue ("ch1Level")->load(), 0.21f, 0.001f);

    // Two presets with default sounds are enough here, because the test looks at names and counts.
    GbBank bank { "Arcade Night", false, { { "Ghost", "User", {}, false, {} }, { "Maze", "User", {}, false, {} } }, {} };
    const auto bankFile = scratch().getChildFile ("arcade.gbbank");
    ASSERT_TRUE (GbPresetLibrary::writeBankFile (bank, bankFile));
    act ("click:LOAD BANK");
    EXPECT_EQ (prompts.lastChooser()->title, "Load Chirpel Bank");
    EXPECT_EQ (prompts.lastChooser()->start, bankFolder());
    act ("choose:LOAD BANK=" + bankFile.getFullPathName());
    EXPECT_EQ (editor->getStatusText(), "LOADED BANK: Arcade Night");
    EXPECT_EQ (editor->getBankBox().getText(), "Arcade Night");
    EXPECT_EQ (editor->getPresetBox().getNumItems(), 2);
    // Loading a bank selects it and its first preset.
    EXPECT_EQ (editor->getPresetBox().getText(), "01  Ghost");
}

TEST_F (ChirpelEditor, BadOrMissingFilesChangeNothing)
{
    scratch().createDirectory();
    const auto broken = scratch().getChildFile ("broken.gbpatch");
    // The file has the right format tag but is cut off inside an array, so it fails as JSON and
    // not for being of another kind.
    ASSERT_TRUE (broken.replaceWithText ("{\"format\": \"VelmoraGbPatch\", \"params\": [1, 2"));
    const auto brokenBank = scratch().getChildFile ("broken.gbbank");
    ASSERT_TRUE (brokenBank.replaceWithText ("[[[[not json"));

    // Moves a knob first, so the sound is an edited one. A failed load that put the preset back
    // would then change the captured patch.
    act ("turn:ch1Level=0.42");
    const auto before = processor.captureCurrentPatch();
    const int banks = processor.getNumBanks();
    const auto bankText = editor->getBankBox().getText(), presetText = editor->getPresetBox().getText();
    const juce::String attempts[] = {
        "choose:LOAD PATCH=" + broken.getFullPathName(),
        "choose:LOAD PATCH=" + scratch().getChildFile ("missing.gbpatch").getFullPathName(),
        "choose:LOAD PATCH=" + scratch().getFullPathName(), // a folder
        "choose:LOAD BANK=" + brokenBank.getFullPathName(),
        "choose:LOAD BANK=" + scratch().getChildFile ("missing.gbbank").getFullPathName(),
        "cancel:LOAD BANK",
        "cancel:SAVE BANK",
    };
    for (const auto& attempt : attempts)
    {
        // Read again on each round, since an earlier failure has left its own message there. A
        // cancelled chooser must keep that message.
        const auto shown = editor->getStatusText();
        act (attempt);
        // A failed load says why; a cancelled one says nothing.
        if (attempt.startsWith ("cancel:"))
            EXPECT_EQ (editor->getStatusText(), shown);
        else
            EXPECT_TRUE (editor->getStatusText().startsWith ("LOAD FAILED: Could not read \"")) << attempt;
        // Checked after each attempt and not once at the end, so a failure names the action that
        // caused the change.
        EXPECT_EQ (processor.captureCurrentPatch(), before) << attempt;
        EXPECT_EQ (processor.getNumBanks(), banks) << attempt;
        EXPECT_EQ (editor->getBankBox().getText(), bankText) << attempt;
        EXPECT_EQ (editor->getPresetBox().getText(), presetText) << attempt;
    }
    // The broken file must still hold its text: a load that fails does not rewrite it.
    EXPECT_EQ (broken.loadFileAsString(), "{\"format\": \"VelmoraGbPatch\", \"params\": [1, 2");
}

TEST_F (ChirpelEditor, ClosingTheEditorWithACommandOpenIsSafe)
{
    act ("click:LOAD PATCH");
    // Deletes the editor through its owner while the chooser is still open, then clears the plain
    // pointer so that nothing uses it.
    created.reset();
    editor = nullptr;
    juce::String error;
    // Finishing the chooser now runs a command whose editor is gone. The callback has to notice
    // that and leave the deleted editor alone.
    EXPECT_TRUE (prompts.finishChooser (juce::File ("/nonexistent.gbpatch"), error));
}
} // namespace
} // namespace gameboy::test

namespace gameboy::test
{
namespace
{
// The built bundle's editor in our host's plug-in window on an X server of
// its own: xdotool finds and clicks it, ImageMagick takes its pixels.
class ChirpelWindow : public ChirpelTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P (ChirpelWindow, ShowsInOurHostsEditorWindowAndStoresThroughItsDialog)
{
    // The test runs once on a bare X server and once under a window manager, as the suite below
    // lists.
    const bool underWindowManager = GetParam();
    if (const auto why = velmora::test::whyNoHostWindow (underWindowManager); why.isNotEmpty())
        GTEST_SKIP() << why;
    const auto out = scratch();
    // Each step waits for what the next relies on: the face painted (its
    // stripe), the dialog painted, the bank written.
    const auto bank = bankFolder().getChildFile ("User DMG.gbbank");
    // The script saves the face, clicks to open the store dialog and answers it with Return. Exit
    // codes 3 and 4 tell which of the two windows did not appear. The colour loses its alpha byte
    // and is padded to six digits, since the hex text drops leading zeros. Waiting for the bank
    // file at the end keeps the host running until the store has reached the disk.
    const auto run = velmora::test::runInHostWindow (CHIRPEL_BUNDLE_PATH, out, R"(
id=$(wait_for '^Chirpel$') || { kill $host; exit 3; }
shot_once_pixel "$id" "$3/face.png" 880 17 )" + juce::String::toHexString ((int) (palette::dmgMaroon.getARGB() & 0xffffff)).paddedLeft ('0', 6).toUpperCase() + R"(
xdotool mousemove --window "$id" 465 62 click 1
dialog=$(wait_for '^Store Chirpel Patch$') || { kill $host; exit 4; }
shot_once_painted "$dialog" "$3/dialog.png"
xdotool key --window "$dialog" Return
wait_until test -f )" + bank.getFullPathName().quoted ('\'') + "\n", underWindowManager);
    const auto& log = run.log;
    // Stops the test with the log, as the files read below exist only after a full run.
    ASSERT_EQ (run.exitCode, 0) << log;

    const auto shown = juce::JSON::parse (out.getChildFile ("window.json"));
    EXPECT_EQ (shown["title"].toString(), "Chirpel");
    EXPECT_EQ ((int) shown["width"], 960);
    EXPECT_EQ ((int) shown["height"], 540);

    const auto face = juce::ImageFileFormat::loadFrom (out.getChildFile ("face.png"));
    ASSERT_EQ (face.getWidth(), 960);
    ASSERT_EQ (face.getHeight(), 540);
    // The same two spots are compared as in the headless painting test, so the real window has to
    // show the same face.
    EXPECT_EQ (face.getPixelAt (66, 28).getARGB(), 0xffbdbcb4u); // the power switch
    EXPECT_EQ (face.getPixelAt (880, 17).getARGB(), palette::dmgMaroon.getARGB()); // the stripe

    // Return in the real dialog stored the sound into the default user bank.
    EXPECT_TRUE (bankFolder().getChildFile ("User DMG.gbbank").existsAsFile()) << log;
}

// Names the two runs by what they are instead of by number, and the skip reason is worked out for
// each of them.
INSTANTIATE_TEST_SUITE_P (Servers, ChirpelWindow, ::testing::Values (false, true),
                          [] (const auto& info) { return info.param ? "UnderAWindowManager" : "OnABareServer"; });

// Needs no editor of its own, since the command makes one; the base class supplies the folders.
class ChirpelEditorCommand : public ChirpelTest
{
};

TEST_F (ChirpelEditorCommand, RunsTheActionsThenTheTicksAndReportsWhatAUserWouldSee)
{
    scratch().createDirectory();
    const auto png = scratch().getChildFile ("editor.png");
    juce::String out, err;
    ASSERT_EQ (velmora::test::runVtool ({ "chirpel", "editor", png.getFullPathName(), "--program", "2", "--set",
                                          "ch3WavePreset=0", "--do",
                                          "choose:SAVE PATCH=" + scratch().getChildFile ("cli").getFullPathName(), "--do",
                                          "store:Live:Take", "--do", "click:SPEAKER", "--do", "turn:spkModel=4", "--do",
                                          "turn:masterGain=0.5", "--ticks", "3" },
                                        &out, &err),
               0)
        << err;
    const auto report = juce::JSON::parse (out);
    EXPECT_EQ ((int) report["width"], 960);
    EXPECT_EQ ((int) report["height"], 540);
    EXPECT_FALSE ((bool) report["resizable"]);
    // Actions run in the order given, and the status shows the last one that wrote to it, the turn
    // of the volume knob.
    EXPECT_EQ (report["status"].toString(), "VOLUME: 50%");
    EXPECT_EQ (report["bank"].toString(), "Live");
    EXPECT_EQ (report["preset"].toString(), "01  Take");
    EXPECT_EQ (report["waveHex"].toString(), waveHexLine (GbSoundChip::wavePreset (0)));
    EXPECT_TRUE ((bool) report["speakerPanel"]);
    // The chooser and the dialog were both finished earlier in the run, and the report still
    // describes the last one of each.
    EXPECT_EQ (report["chooser"]["title"].toString(), "Save Chirpel Patch");
    EXPECT_EQ (report["dialog"]["title"].toString(), "Store Chirpel Patch");
    EXPECT_EQ ((int) report["controls"]["knobs"], 21);
    EXPECT_EQ ((int) report["controls"]["boxes"], 5);
    EXPECT_EQ ((int) report["controls"]["toggles"], 5);
    // Buttons are listed by their caption, boxes and areas by a short name, each with four numbers
    // for its bounds.
    for (const auto* key : { "STORE", "SAVE PATCH", "LOAD BANK", "bankBox", "presetBox", "ch1", "screen", "ch2", "ch3",
                             "wave", "ch4", "envArp", "output", "grille" })
        EXPECT_EQ (report["bounds"][key].size(), 4) << key;
    EXPECT_TRUE (scratch().getChildFile ("cli.gbpatch").existsAsFile());
    EXPECT_TRUE (bankFolder().getChildFile ("Live.gbbank").existsAsFile());
    const auto image = juce::ImageFileFormat::loadFrom (png);
    EXPECT_EQ (image.getWidth(), 960);
    EXPECT_EQ (image.getHeight(), 540);

    // The speaker button's 4 Hz caption timer is not the editor's: the caption
    // reads the model the next time it is asked.
    ASSERT_EQ (velmora::test::runVtool ({ "chirpel", "editor", png.getFullPathName(), "--set", "spkModel=4" }, &out, &err), 0) << err;
    EXPECT_EQ (juce::JSON::parse (out)["speakerButton"].toString(), "SPK: BOOMBOX");
    // This second run has no actions, so the panel stays closed although a model is set.
    EXPECT_FALSE ((bool) juce::JSON::parse (out)["speakerPanel"]);
}

TEST_F (ChirpelEditorCommand, RefusesBadActionsAndOptionsWithAReason)
{
    const auto png = scratch().getChildFile ("x.png").getFullPathName();
    // Each row pairs a command with words its message must contain, so a command refused for
    // another reason does not pass. The last row leaves out the image path, which brings up the
    // usage text.
    velmora::test::expectEditorCommandsRefused ({
        { { "chirpel", "editor", png, "--do", "press:STORE" }, "not an editor action" },
        { { "chirpel", "editor", png, "--do", "click:NOWHERE" }, "no button \"NOWHERE\"" },
        { { "chirpel", "editor", png, "--do", "turn:nothing=1" }, "no control bound to \"nothing\"" },
        { { "chirpel", "editor", png, "--ticks", "many" }, "--ticks takes a whole number" },
        { { "chirpel", "editor" }, "usage: chirpel" },
    }, png);
}
} // namespace
} // namespace gameboy::test
