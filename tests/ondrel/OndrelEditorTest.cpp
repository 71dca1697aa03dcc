// Ondrel's editor, headless: its layout against the rules it is built by, the
// bound controls and value texts, the card flip tick by tick, the look, and
// the patch commands with the results a user would pick; then the editor in a
// real window of our host and through vtool.
#include "tests/ondrel/OndrelTestSupport.h"

#include "plugins/ondrel/OndrelAudioProcessorEditor.h"
#include "tests/support/PluginEditorFixture.h"
#include "tools/editorharness/PluginEditorHarness.h"

namespace ondrel::test
{
namespace
{
namespace harness = editorharness;

class OndrelEditor : public velmora::test::PluginEditorFixture<OndrelTest, OndrelAudioProcessor, OndrelAudioProcessorEditor>
{
protected:
    // Each tick adds 0.058 to the progress: 17 ticks reach 0.986 and the 18th completes the turn.
    // Tests that read the reverse face's pixels or use its buttons begin with this.
    void flipToReverse()
    {
        act ("click:SETTINGS");
        tick (18);
    }

    // Searches the reverse face only. Four parameters also have a hero knob on the front, which is
    // reached through getHeroSlider instead.
    juce::Component& control (const char* id)
    {
        auto* c = harness::findBoundControl (editor->getReverseFace(), id);
        EXPECT_NE (c, nullptr) << id;
        return *c;
    }

    // Finds a button by the text it shows now, so after a flip SETTINGS has to be asked for as
    // FRONT. The result is in editor coordinates; an unknown text gives an empty rectangle, which
    // then fails the comparison it is used in.
    juce::Rectangle<int> button (const char* text)
    {
        for (const auto& [t, r] : harness::buttonBounds (*editor, *editor))
            if (t == text)
                return r;
        return {};
    }

    void writePng (const juce::Image& image, const char* name)
    {
        scratch().createDirectory();
        juce::String error;
        ASSERT_TRUE (harness::writePng (image, scratch().getChildFile (name), error)) << error;
        // With the variable set, a second copy goes to that folder for looking at by eye. Its
        // result is not checked, so a folder that cannot be written does not fail the test.
        if (const auto dump = juce::SystemStats::getEnvironmentVariable ("ONDREL_EDITOR_PNG_DIR", {}); dump.isNotEmpty())
            harness::writePng (image, juce::File (dump).getChildFile (name), error);
    }
};

// The actual bounds are read when the table is built, so the editor must already be in the state
// to be measured. The name serves only to mark the failing row.
struct RectCase
{
    const char* name;
    juce::Rectangle<int> actual, expected;
};

// Gold-ish: warm, with far more red than blue.
bool isGolden (juce::Colour c) { return c.getRed() > 150 && c.getRed() > c.getBlue() + 70; }

TEST_F (OndrelEditor, IsAFixedWindowWithTheHeaderAndHeroKnobsLaidOutByTheirRules)
{
    EXPECT_EQ (editor->getWidth(), 960);
    EXPECT_EQ (editor->getHeight(), 600);
    EXPECT_FALSE (editor->isResizable());
    EXPECT_EQ (editor->getFaceArea(), juce::Rectangle<int> (0, 44, 960, 556));

    // The header row is (14, 8, 932, 28); SETTINGS takes 96 from the right,
    // 10 more and 110 from the left leave 716, and the 460 strip is centred in it.
    const RectCase header[] = {
        { "SETTINGS", button ("SETTINGS"), { 850, 8, 96, 28 } },
        { "<", button ("<"), { 252, 8, 28, 28 } },
        { "bank box", editor->getBankBox().getBounds(), { 284, 8, 175, 28 } },
        { "preset box", editor->getPresetBox().getBounds(), { 465, 8, 215, 28 } },
        { ">", button (">"), { 684, 8, 28, 28 } },
    };
    // The strip starts at 14 + 110 + (716 - 460) / 2 = 252, the x of the back button, and ends at
    // 252 + 460 = 712, the right edge of the forward button.
    for (const auto& c : header)
        EXPECT_EQ (c.actual, c.expected) << c.name;

    // Columns of (960 - 152) / 4 = 202 from x 90, inner width 174; the band's
    // inner part is 166 high from y 374: value 16, caption 18, then 128 of knob.
    const char* captions[] = { "CUTOFF", "SHIMMER", "SPACE", "WIDTH" };
    const char* ids[] = { "filterCutoff", "shimmerAmt", "reverbMix", "stereoWidth" };
    for (int i = 0; i < OndrelAudioProcessorEditor::numHeroKnobs; ++i)
    {
        // Positions are relative to the front face, not the window. The 128 knob is centred in the
        // 174 column, hence the 23 on its left. Below it a gap of 4 leads to the caption at 506
        // and the value at 524, which ends at 540, the bottom of the band.
        const int x = 90 + 202 * i;
        EXPECT_EQ (editor->getHeroSlider (i).getBounds(), juce::Rectangle<int> (x + 23, 374, 128, 128)) << i;
        EXPECT_EQ (editor->getHeroCaption (i).getBounds(), juce::Rectangle<int> (x, 506, 174, 18)) << i;
        EXPECT_EQ (editor->getHeroValueLabel (i).getBounds(), juce::Rectangle<int> (x, 524, 174, 16)) << i;
        EXPECT_EQ (editor->getHeroCaption (i).getText(), captions[i]);
        EXPECT_EQ (editor->getHeroSlider (i).getComponentID(), ids[i]);
        EXPECT_TRUE ((bool) editor->getHeroSlider (i).getProperties()["heroKnob"]);
        // JUCE measures these angles clockwise from twelve o'clock. The sweep is about 4.9
        // radians, or 281 degrees, centred on the top. The end lies beyond a full turn because it
        // has to be larger than the start.
        EXPECT_NEAR (editor->getHeroSlider (i).getRotaryParameters().startAngleRadians, 3.8327432, 1e-5);
        EXPECT_NEAR (editor->getHeroSlider (i).getRotaryParameters().endAngleRadians, 8.733627, 1e-5);
    }
}

TEST_F (OndrelEditor, TheReverseFaceCardsAndControlsFollowTheirDerivation)
{
    flipToReverse();
    const auto face = editor->getFaceArea().getPosition();
    // Controls are children of the reverse face, so their bounds are already relative to it.
    // Button bounds come in editor coordinates, which is why the table subtracts the face's
    // position from them.
    auto inFace = [&] (const char* id) { return control (id).getBounds(); };
    auto captionOf = [&] (const char* id)
    {
        // A caption that is not found becomes an empty rectangle, so the row fails by name instead
        // of the test crashing.
        auto* label = editor->findReverseCaption (id);
        return label != nullptr ? label->getBounds() : juce::Rectangle<int>();
    };
    // Inner area (12, 8, 936, 540): a 68 head, then rows of 224 and the rest.
    // Card widths: 0.44 x 936 = 411, 0.54 x 517 = 279, the rest 230; 0.42 x 936 = 393.
    const RectCase cases[] = {
        { "SAVE PATCH", button ("SAVE PATCH") - face, { 846, 10, 100, 26 } },
        { "LOAD PATCH", button ("LOAD PATCH") - face, { 846, 44, 100, 26 } },
        { "display", editor->getDisplayBounds(), { 12, 8, 824, 68 } },
        { "card 1", editor->getSectionBounds (0), { 12, 84, 411, 224 } },
        { "card 2", editor->getSectionBounds (1), { 431, 84, 279, 224 } },
        { "card 3", editor->getSectionBounds (2), { 718, 84, 230, 224 } },
        { "card 4", editor->getSectionBounds (3), { 12, 316, 393, 232 } },
        { "card 5", editor->getSectionBounds (4), { 413, 316, 535, 232 } },
        // Card 1 content (20, 110, 395, 192): boxes in halves of the top 38,
        // two rows of 75 after a 4 gap, four then three columns.
        { "OSC 1", inFace ("osc1Wave"), { 22, 122, 193, 26 } },
        { "OSC 1 caption", captionOf ("osc1Wave"), { 22, 110, 193, 12 } },
        { "OSC 2", inFace ("osc2Wave"), { 219, 122, 194, 26 } },
        { "UNISON", inFace ("unisonCount"), { 22, 164, 94, 63 } },
        { "UNISON caption", captionOf ("unisonCount"), { 22, 152, 94, 12 } },
        { "AIR BREATH", inFace ("airLevel"), { 316, 164, 94, 63 } },
        { "INTERVAL", inFace ("osc2Semi"), { 22, 239, 127, 63 } },
        { "BELL FM", inFace ("bellFm"), { 284, 239, 127, 63 } },
        // Card 2 content (439, 110, 263, 192).
        { "FILTER", inFace ("filterMode"), { 441, 122, 127, 26 } },
        { "LFO DEST", inFace ("lfoTarget"), { 572, 122, 128, 26 } },
        { "CUTOFF", inFace ("filterCutoff"), { 441, 164, 83, 63 } },
        { "LFO AMT", inFace ("lfoDepth"), { 615, 239, 83, 63 } },
        // Card 3 content, inset 6: (724, 110, 218, 192), rows of 96.
        { "AMP A", inFace ("ampAttack"), { 726, 122, 50, 84 } },
        { "MOD R", inFace ("modRelease"), { 888, 218, 50, 84 } },
        // Card 4 content (20, 342, 377, 200): arpeggiator 100, gate 96.
        { "ARP MODE", inFace ("arpMode"), { 22, 355, 161, 36 } },
        { "ARP RATE", inFace ("arpRate"), { 22, 405, 161, 36 } },
        { "OCTAVES", inFace ("arpOctaves"), { 187, 354, 102, 88 } },
        { "ARP GATE", inFace ("arpGateLen"), { 293, 354, 102, 88 } },
        { "AIRY GATE", inFace ("gatePattern"), { 22, 472, 126, 26 } },
        { "DEPTH", inFace ("gateDepth"), { 152, 458, 78, 84 } },
        { "STEREO PAN", inFace ("gatePan"), { 316, 458, 78, 84 } },
        // Card 5 content (421, 342, 519, 200).
        { "DELAY SYNC", inFace ("delaySync"), { 423, 355, 156, 36 } },
        { "VOICE MODE", inFace ("polyMode"), { 423, 405, 156, 36 } },
        { "GLIDE", inFace ("glide"), { 589, 354, 113, 88 } },
        { "MASTER", inFace ("outputGain"), { 823, 354, 113, 88 } },
        { "ENSEMBLE", inFace ("chorusMix"), { 423, 458, 70, 84 } },
        { "WIDTH", inFace ("stereoWidth"), { 867, 458, 70, 84 } },
    };
    // Cards are 8 apart: 12 + 411 + 8 = 431 starts card 2, 431 + 279 + 8 = 718 starts card 3, and
    // 718 + 230 = 948 is the right edge of the inner area. Cells are whole pixels with an inset of
    // 2: four columns in 395 are 98 wide and hold controls of 94, three are 131 wide and hold 127.
    for (const auto& c : cases)
        EXPECT_EQ (c.actual, c.expected) << c.name;
}

TEST_F (OndrelEditor, AllFortyFiveControlsAreBoundInTableOrderWithTheirCaptionsAndSuffixes)
{
    const auto counts = harness::countBoundControls (editor->getReverseFace());
    EXPECT_EQ (counts.knobs, 36);
    EXPECT_EQ (counts.boxes, 9);
    EXPECT_EQ (counts.toggles + counts.sliders, 0);

    // Every parameter once, in the order the controls were made.
    const char* order[] = { "osc1Wave",   "osc2Wave",     "unisonCount", "unisonDetune", "stereoSpread", "osc2Semi",
                            "osc2Mix",    "bellFm",       "airLevel",    "filterMode",   "lfoTarget",    "filterCutoff",
                            "filterReso", "filterEnvAmt", "filterKeyTrk", "lfoRate",     "lfoDepth",     "ampAttack",
                            "ampDecay",   "ampSustain",   "ampRelease",  "modAttack",    "modDecay",     "modSustain",
                            "modRelease", "arpMode",      "arpRate",     "arpOctaves",   "arpGateLen",   "gatePattern",
                            "gateDepth",  "gateSmooth",   "gatePan",     "delaySync",    "polyMode",     "chorusMix",
                            "delayMix",   "delayFeedback", "reverbMix",  "reverbSize",   "shimmerAmt",   "stereoWidth",
                            "glide",      "internalBpm",  "outputGain" };
    juce::StringArray bound;
    // Children are listed in the order they were added, so this is the order of creation. Captions
    // and buttons must carry no component ID, or they would be counted among the controls.
    for (auto* c : editor->getReverseFace().getChildren())
        if (c->getComponentID().isNotEmpty())
            bound.add (c->getComponentID());
    ASSERT_EQ (bound.size(), 45);
    for (int i = 0; i < 45; ++i)
        EXPECT_EQ (bound[i], order[i]) << i;

    const std::tuple<const char*, const char*, const char*> knobs[] = {
        { "osc2Semi", "INTERVAL", " st" }, { "filterCutoff", "CUTOFF", " Hz" }, { "lfoRate", "LFO RATE", " Hz" },
        { "ampAttack", "AMP A", " s" },    { "modRelease", "MOD R", " s" },     { "glide", "GLIDE", " s" },
        { "unisonDetune", "DETUNE", "" },  { "shimmerAmt", "SHIMMER +8", "" },  { "outputGain", "MASTER", "" },
    };
    for (const auto& [id, caption, suffix] : knobs)
    {
        // The cast to a reference throws if the control is of another kind, so a box in place of a
        // knob fails the test at once.
        auto& slider = dynamic_cast<juce::Slider&> (control (id));
        EXPECT_EQ (slider.getTextValueSuffix(), suffix) << id;
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxBelow) << id;
        EXPECT_EQ (slider.getTextBoxWidth(), 52);
        EXPECT_EQ (slider.getTextBoxHeight(), 13);
        EXPECT_EQ (slider.findColour (juce::Slider::textBoxTextColourId).getARGB(), palette::mutedInk.getARGB());
        EXPECT_EQ (editor->findReverseCaption (id)->getText(), caption) << id;
        // The slider must span the parameter's own range. A range of its own would cut off values,
        // or offer some that the processor cannot hold.
        const auto range = processor.getValueTreeState().getParameter (id)->getNormalisableRange();
        EXPECT_FLOAT_EQ ((float) slider.getMinimum(), range.start) << id;
        EXPECT_FLOAT_EQ ((float) slider.getMaximum(), range.end) << id;
    }
    // The slider shows the parameter's own text and the suffix.
    act ("turn:osc2Semi=7");
    EXPECT_EQ (dynamic_cast<juce::Slider&> (control ("osc2Semi")).getTextFromValue (7.0), "7 st");

    // The number is the item's ID, which counts from 1 because JUCE keeps 0 for no selection. Warm
    // Sine, ID 5, is therefore at index 4 and stands for parameter value 4.
    const std::tuple<const char*, const char*, int, const char*> boxes[] = {
        { "osc1Wave", "OSC 1", 5, "Warm Sine" },       { "filterMode", "FILTER", 4, "Choir Halo" },
        { "lfoTarget", "LFO DEST", 3, "Pan Drift" },   { "arpMode", "ARP MODE", 6, "Chord Pulse" },
        { "arpRate", "ARP RATE", 4, "1/8T" },          { "gatePattern", "AIRY GATE", 8, "Dotted Cascade" },
        { "delaySync", "DELAY SYNC", 2, "3/16 Dot" },  { "polyMode", "VOICE MODE", 2, "Mono Legato" },
    };
    for (const auto& [id, caption, itemId, text] : boxes)
    {
        auto& box = dynamic_cast<juce::ComboBox&> (control (id));
        EXPECT_EQ (box.getItemText (itemId - 1), text) << id;
        EXPECT_EQ (box.getItemId (itemId - 1), itemId) << id;
        EXPECT_EQ (editor->findReverseCaption (id)->getText(), caption) << id;
    }
}

TEST_F (OndrelEditor, HeroValuesReadAsTabledOnceOnTheirStep)
{
    // Hertz are cut to whole numbers, so 999.9 reads 999 Hz and never 1000 Hz just below the
    // change to kHz. Percentages are rounded: 0.355 reads 36%. An unknown ID gives an empty text.
    const std::tuple<const char*, double, const char*> rules[] = {
        { "filterCutoff", 999.9, "999 Hz" }, { "filterCutoff", 1000.0, "1.00 kHz" }, { "filterCutoff", 640.0, "640 Hz" },
        { "filterCutoff", 2500.0, "2.50 kHz" }, { "shimmerAmt", 0.35, "35%" },      { "reverbMix", 0.355, "36%" },
        { "stereoWidth", 1.0, "100%" },      { "noSuchParameter", 1.0, "" },
    };
    for (const auto& [id, value, text] : rules)
        EXPECT_EQ (formatOndrelValue (id, value), text) << id << " " << value;

    // The fractions are picked for their rounding: in binary 0.29 * 100 comes out a hair below 29,
    // and 0.58 * 100 below 58, so cutting instead of rounding would show 28% and 57%. The last
    // column is the hero knob showing the parameter.
    const std::tuple<const char*, double, const char*, int> turned[] = {
        { "filterCutoff", 1000.0, "1.00 kHz", 0 }, { "filterCutoff", 999.0, "999 Hz", 0 },
        { "shimmerAmt", 0.58, "58%", 1 },          { "reverbMix", 0.07, "7%", 2 },
        { "stereoWidth", 0.29, "29%", 3 },
    };
    for (const auto& [id, value, text, hero] : turned)
    {
        act ("turn:" + juce::String (id) + "=" + juce::String (value));
        EXPECT_EQ (editor->formatParameterValue (id), text) << id << " " << value;
        EXPECT_EQ (editor->getHeroValueLabel (hero).getText(), text) << id;
        // Both controls of a hero parameter follow it.
        EXPECT_NEAR (editor->getHeroSlider (hero).getValue(), dynamic_cast<juce::Slider&> (control (id)).getValue(), 1e-3);
    }
    // An ID that the editor has no reading for gives an empty text rather than a made-up number.
    EXPECT_EQ (editor->formatParameterValue ("bypass"), "");
}

TEST_F (OndrelEditor, TheBoxesFollowTheProcessorWithinATickAndRefillingNeverSelects)
{
    ASSERT_GT (processor.getNumBanks(), 1);
    EXPECT_EQ (editor->getBankBox().getNumItems(), processor.getNumBanks());
    EXPECT_EQ (editor->getBankBox().getText(), processor.getBankName (0));

    // The synchronous notification runs the box's handler before the call returns, so the
    // processor can be checked on the next line. The preset box is refilled only at the tick that
    // follows.
    editor->getBankBox().setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (processor.getCurrentBank(), 1);
    EXPECT_EQ (processor.getCurrentPreset(), 0);
    tick();
    EXPECT_EQ (editor->getPresetBox().getNumItems(), processor.getPresetNames (1).size());

    editor->getPresetBox().setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_EQ (processor.getCurrentPreset(), 2);

    // The counter moves when a preset is selected. Refilling the boxes sets their selection too,
    // and if that sent a notification the preset would be loaded again and the user's edits lost.
    const int counterBefore = processor.getPresetChangeCounter();
    editor->refreshPresetDisplay();
    EXPECT_EQ (processor.getPresetChangeCounter(), counterBefore);

    // A host's program change shows at the next tick, without re-selecting.
    processor.setCurrentProgram (0);
    // The counter is read after the host's change and before the tick. The box still shows bank 1
    // at that point; the tick must bring it up to date without adding a change of its own.
    const int counterAfterHost = processor.getPresetChangeCounter();
    EXPECT_EQ (editor->getBankBox().getSelectedItemIndex(), 1);
    tick();
    EXPECT_EQ (editor->getBankBox().getSelectedItemIndex(), 0);
    EXPECT_EQ (editor->getPresetBox().getSelectedItemIndex(), 0);
    EXPECT_EQ (processor.getPresetChangeCounter(), counterAfterHost);

    act ("click:>");
    tick();
    EXPECT_EQ (processor.getCurrentProgram(), 1);
    EXPECT_EQ (editor->getPresetBox().getText(), processor.getCurrentPresetName());
    // Two steps back from program 1 go through 0 and wrap round to the last program, which also
    // takes the bank box to another bank.
    act ("click:<");
    act ("click:<");
    tick();
    EXPECT_EQ (processor.getCurrentProgram(), processor.getNumPrograms() - 1);
    EXPECT_EQ (editor->getPresetBox().getText(), processor.getCurrentPresetName());
}

TEST_F (OndrelEditor, TheCardFlipsInEighteenTicksAndIgnoresClicksMeanwhile)
{
    EXPECT_TRUE (editor->getFrontFace().isVisible());
    EXPECT_FALSE (editor->getReverseFace().isVisible());
    // Both faces are hidden for the length of the turn, while the editor draws the card itself.
    // The button takes its new text at the start of the flip, not at the end.
    act ("click:SETTINGS");
    EXPECT_TRUE (editor->isFlipActive());
    EXPECT_FALSE (editor->getFrontFace().isVisible());
    EXPECT_FALSE (editor->getReverseFace().isVisible());
    EXPECT_EQ (editor->getSettingsText(), "FRONT");

    act ("click:FRONT"); // ignored while flipping
    juce::Image mid;
    // Had the click on FRONT been accepted, the progress would restart or run backwards and leave
    // this straight line. After 17 ticks it stands at 0.986, so the flip is still active.
    for (int i = 1; i <= 17; ++i)
    {
        tick();
        EXPECT_TRUE (editor->isFlipActive()) << i;
        EXPECT_NEAR (editor->getFlipProgress(), 0.058f * (float) i, 1e-4f) << i;
        // Tick 9 gives a progress of 0.522, the first just past the middle, where the card is at
        // its narrowest.
        if (i == 9)
            mid = harness::paint (*editor);
    }
    tick();
    EXPECT_FALSE (editor->isFlipActive());
    EXPECT_FLOAT_EQ (editor->getFlipProgress(), 1.0f);
    EXPECT_TRUE (editor->isReverseShown());
    EXPECT_TRUE (editor->getReverseFace().isVisible());
    EXPECT_FALSE (editor->getFrontFace().isVisible());
    EXPECT_EQ (editor->getSettingsText(), "FRONT");
    // Halfway the card is nearly on its edge, over the flip's backdrop.
    EXPECT_EQ (mid.getPixelAt (100, 300).getARGB(), 0xffebe1ccu);
    writePng (mid, "flip-middle.png");

    act ("click:FRONT");
    tick (18);
    EXPECT_FALSE (editor->isReverseShown());
    EXPECT_TRUE (editor->getFrontFace().isVisible());
    EXPECT_EQ (editor->getSettingsText(), "SETTINGS");

    // The expected values fit a cubic ease: 4t³ in the first half, so 0.25 gives 0.0625, and its
    // mirror image in the second. Input outside 0 to 1 is clamped, so the last tick cannot turn
    // the card too far.
    const std::pair<float, float> eased[] = { { -1.0f, 0.0f }, { 0.25f, 0.0625f }, { 0.5f, 0.5f }, { 0.75f, 0.9375f }, { 2.0f, 1.0f } };
    for (const auto& [t, d] : eased)
        EXPECT_NEAR (easeFlip (t), d, 1e-6f) << t;
}

TEST_F (OndrelEditor, TheFrontFacePaintsItsHeaderHaloAndGateDotsOnlyWithAPattern)
{
    const auto front = harness::paint (*editor);
    writePng (front, "front.png");
    EXPECT_EQ (front.getPixelAt (21, 21).getARGB(), 0xffc8a047u); // the logo dot
    EXPECT_EQ (front.getPixelAt (5, 43).getARGB(), 0xffdfc893u);  // the header's line

    // The row of dots lies at 44 + int (189.04 + 64) = 297 in the window, where 44 is the header
    // and 556 the height of the face.
    const int dotsY = 44 + (int) (556 * 0.34f + 64);
    // Counts golden pixels along one row, 120 to each side of the centre. Counting spares the test
    // from knowing where each dot lies; it only needs none without a pattern and more than 16 with
    // one.
    auto dotsShown = [&] (const juce::Image& image)
    {
        int golden = 0;
        for (int x = 480 - 120; x < 480 + 120; ++x)
            golden += isGolden (image.getPixelAt (x, dotsY)) ? 1 : 0;
        return golden;
    };
    EXPECT_EQ (dotsShown (front), 0);
    act ("turn:gatePattern=4");
    const auto gated = harness::paint (*editor);
    EXPECT_GT (dotsShown (gated), 16);
    writePng (gated, "front-gated.png");

    // Without its picture the face is the plain gradient: one colour per row.
    editor->setBackgroundImage ({});
    // Only the face is painted this time, so the coordinates start at its own corner, without the
    // header's 44.
    const auto plain = harness::paint (editor->getFrontFace());
    EXPECT_EQ (plain.getPixelAt (2, 2), plain.getPixelAt (950, 2));
    const auto top = plain.getPixelAt (2, 0), bottom = plain.getPixelAt (2, plain.getHeight() - 1);
    // The three channel differences are added up and may come to 3 in all, which leaves room for
    // the gradient's rounding in the first and last rows.
    EXPECT_LE (std::abs (top.getRed() - 0xff) + std::abs (top.getGreen() - 0xfe) + std::abs (top.getBlue() - 0xfb), 3);
    EXPECT_LE (std::abs (bottom.getRed() - 0xf1) + std::abs (bottom.getGreen() - 0xe7) + std::abs (bottom.getBlue() - 0xd2), 3);
}

TEST_F (OndrelEditor, TheFrontPictureIsA1024By576JpegTheSystemDecoderReads)
{
    // The test data folder lies two levels below the source root, so the picture is read from the
    // plug-in's sources and not from the built bundle.
    const auto jpeg = juce::File (VELMORA_TEST_DATA_DIR).getParentDirectory().getParentDirectory().getChildFile (
        "plugins/ondrel/OndrelBackground.jpg");
    juce::FileInputStream in (jpeg);
    ASSERT_TRUE (in.openedOk());
    juce::JPEGImageFormat format;
    ASSERT_TRUE (format.canUnderstand (in));
    // canUnderstand has already read from the stream, so it must go back to the start before
    // decoding.
    in.setPosition (0);
    const auto image = format.decodeImage (in);
    EXPECT_EQ (image.getWidth(), 1024);
    EXPECT_EQ (image.getHeight(), 576);
}

TEST_F (OndrelEditor, TheTimerBringsTheSoundToTheScopesMetersAndVoiceCount)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 127), 0);
    processor.processBlock (buffer, midi);
    // The notes are sent once and then held. Without clearing, each of the next 60 blocks would
    // start them again.
    midi.clear();
    for (int i = 0; i < 60; ++i)
        processor.processBlock (buffer, midi);
    // The processor has already played, but the editor learns of it only through its timer. A
    // picture taken before the tick is thus the silent one, and the tick is all that separates the
    // two.
    const auto silent = harness::paint (editor->getFrontFace());
    tick();
    const auto sounding = harness::paint (editor->getFrontFace());
    writePng (sounding, "front-sounding.png");
    int changed = 0;
    // Every fourth column is enough here: 90 columns of 240 rows give 21600 samples, of which more
    // than 100 must differ.
    for (int x = 300; x < 660; x += 4)
        for (int y = 60; y < 300; ++y)
            changed += sounding.getPixelAt (x, y) != silent.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (changed, 100);

    flipToReverse();
    const auto reverse = harness::paint (*editor);
    writePng (reverse, "reverse.png");
    // The right level meter (third column) fills gold from the bottom.
    const auto display = editor->getDisplayBounds() + editor->getFaceArea().getPosition();
    // Repeats the layout of the display. In the window its inner part is (22, 58, 804, 56). Taking
    // off 434 + 10 and then 244 + 10 leaves the meters at x 720, 106 wide, in three columns of 35.
    // The bar's bottom is at y 103, and the pixel read is (807, 100).
    auto inner = display.reduced (10, 6);
    inner.removeFromLeft ((int) (0.54 * inner.getWidth()) + 10);
    inner.removeFromLeft ((int) (0.68 * inner.getWidth()) + 10);
    const int column = inner.getWidth() / 3;
    const int barBottom = inner.getY() + inner.getHeight() - 11;
    EXPECT_EQ (reverse.getPixelAt (inner.getX() + 2 * column + column / 2, barBottom - 3).getARGB(), 0xffc8a047u);
}

TEST_F (OndrelEditor, TheReverseFacePaintsItsCardsAndAnOpenGate)
{
    flipToReverse();
    const auto reverse = harness::paint (*editor);
    const auto face = editor->getFaceArea().getPosition();
    for (int i = 0; i < 5; ++i)
    {
        // Section bounds are relative to the face, while the picture is of the whole editor, so
        // the face's position is added. For the first card the dot comes out at (21, 136).
        const auto card = editor->getSectionBounds (i) + face;
        EXPECT_EQ (reverse.getPixelAt (card.getX() + 9, card.getY() + 8).getARGB(), 0xffc8a047u) << i; // the title dot
        EXPECT_EQ (reverse.getPixelAt (card.getCentreX(), card.getY() + 22).getARGB(), 0xffede0bdu) << i; // band line
    }
    // Gate "Off": all 16 bars at 30 % in the pressed colour.
    const auto display = editor->getDisplayBounds() + face;
    auto inner = display.reduced (10, 6);
    // The gate view takes 244 of the 360 pixels left of the display, so each of its 16 steps is
    // 15.25 wide. The middle of a step is sampled to stay clear of the gaps. A pixel near the
    // bottom must lie in the short bar, and one 16 below the top must lie above it.
    inner.removeFromLeft ((int) (0.54 * inner.getWidth()) + 10);
    const auto gate = inner.withWidth ((int) (0.68 * inner.getWidth()));
    const float stepW = (float) gate.getWidth() / 16.0f;
    for (int i = 0; i < 16; ++i)
    {
        const int x = gate.getX() + (int) (((float) i + 0.5f) * stepW);
        EXPECT_EQ (reverse.getPixelAt (x, gate.getBottom() - 2).getARGB(), 0xffede0bdu) << i;
        EXPECT_EQ (reverse.getPixelAt (x, gate.getY() + 16).getARGB(), 0xfff1e8d4u) << i;
    }
}

TEST_F (OndrelEditor, TheLookSetsItsColoursAndDrawsTheArcOnlyAboveTheMinimum)
{
    // The look is declared before the components that use it, so it outlives them.
    OndrelLookAndFeel look;
    const std::pair<int, juce::uint32> colours[] = {
        { juce::ResizableWindow::backgroundColourId, 0xfffcfbf7 }, { juce::ComboBox::arrowColourId, 0xffc8a047 },
        { juce::ComboBox::outlineColourId, 0xffdfc893 },          { juce::PopupMenu::highlightedBackgroundColourId, 0xffede0bd },
        { juce::TextButton::buttonColourId, 0xfffefdfa },         { juce::TextButton::textColourOffId, 0xff3e3323 },
        { juce::Slider::textBoxOutlineColourId, 0x00000000 },
    };
    for (const auto& [id, argb] : colours)
        EXPECT_EQ (look.findColour (id).getARGB(), argb) << id;

    auto knobImage = [&] (double proportion, bool hero)
    {
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&look);
        slider.setRange (0.0, 1.0);
        slider.setValue (proportion, juce::dontSendNotification);
        // These are the same angles the editor gives its hero knobs, so the sampled point below
        // holds for both sizes of arc.
        slider.setRotaryParameters (3.8327432f, 8.733627f, true);
        slider.getProperties().set ("heroKnob", hero);
        slider.setSize (100, 100);
        auto image = harness::paint (slider);
        // The look is detached while the slider still exists, so the slider does not go into its
        // destructor holding a look that is not its own.
        slider.setLookAndFeel (nullptr);
        return image;
    };
    // On the arc a little clockwise from the start angle: d = 94, small arcs at
    // 0.45 d + 2.5, hero arcs at d / 2 - 3.
    auto arcPixel = [] (const juce::Image& image, float radius)
    {
        // The sampled point is 0.15 radians past the start, about 3 % of the sweep. A value of 0.5
        // covers it easily, while 0.002 sweeps only 0.01 radians and must leave it bare. As angles
        // run clockwise from the top, x takes the sine and y the negative cosine.
        const float a = 3.8327432f + 0.15f;
        return image.getPixelAt ((int) std::round (50.0f + radius * std::sin (a)), (int) std::round (50.0f - radius * std::cos (a)));
    };
    const float small = 0.45f * 94.0f + 2.5f, hero = 47.0f - 3.0f;
    EXPECT_FALSE (isGolden (arcPixel (knobImage (0.0, false), small)));
    EXPECT_FALSE (isGolden (arcPixel (knobImage (0.002, false), small)));
    EXPECT_TRUE (isGolden (arcPixel (knobImage (0.5, false), small)));
    EXPECT_FALSE (isGolden (arcPixel (knobImage (0.0, true), hero)));
    EXPECT_TRUE (isGolden (arcPixel (knobImage (0.5, true), hero)));

    juce::TextButton pressedButton ("SAVE PATCH");
    pressedButton.setLookAndFeel (&look);
    pressedButton.setSize (100, 26);
    // The toggle state stands in for a press here: the look must fill a button that is switched on
    // with the pressed colour, and go back to the plain fill when it is off.
    pressedButton.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (harness::paint (pressedButton).getPixelAt (6, 4).getARGB(), 0xffede0bdu);
    pressedButton.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (harness::paint (pressedButton).getPixelAt (6, 4).getARGB(), 0xfffefdfau);
    pressedButton.setLookAndFeel (nullptr);
}

TEST_F (OndrelEditor, DisplayFontsTakeTheFirstPreferredLightFaceElseTheDefaultLight)
{
    // With no fonts installed the choice falls to the default sans serif in its Light style.
    // Height and letter spacing are passed through whichever font is taken.
    const auto fallback = chooseDisplayFonts ({}, 82.0f, 0.42f);
    EXPECT_EQ (fallback.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_EQ (fallback.getTypefaceStyle(), "Light");
    EXPECT_FLOAT_EQ (fallback.getHeight(), 82.0f);
    EXPECT_FLOAT_EQ (fallback.getExtraKerningFactor(), 0.42f);

    // Names are matched without regard to case, but the font is returned under its installed
    // spelling. Preference beats the order of the installed list: the second entry wins in the
    // first and third rows. Segoe UI Light has its weight in the family name, so its style is
    // Regular.
    const std::tuple<juce::StringArray, const char*, const char*> cases[] = {
        { { "dejavu sans", "HELVETICA NEUE" }, "HELVETICA NEUE", "Light" },
        { { "DejaVu Sans" }, "DejaVu Sans", "ExtraLight" },
        { { "avenir next", "Segoe UI Light" }, "Segoe UI Light", "Regular" },
        { { "Avenir Next" }, "Avenir Next", "Ultra Light" },
    };
    for (const auto& [installed, name, style] : cases)
    {
        const auto font = chooseDisplayFonts (installed, 12.0f, 0.24f);
        EXPECT_EQ (font.getTypefaceName(), name);
        EXPECT_EQ (font.getTypefaceStyle(), style) << name;
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.24f);
    }
}

//==============================================================================
TEST_F (OndrelEditor, SavingAPatchForcesTheExtensionAndNamesThePatchAfterTheFile)
{
    flipToReverse();
    act ("click:SAVE PATCH");
    ASSERT_TRUE (prompts.chooserOpen());
    EXPECT_EQ (prompts.lastChooser()->title, "Save Ondrel Patch");
    EXPECT_EQ (prompts.lastChooser()->start, bankFolder());
    EXPECT_EQ (prompts.lastChooser()->pattern, "*.ondrelpatch");
    EXPECT_TRUE (prompts.lastChooser()->saving);

    scratch().createDirectory();
    const std::pair<const char*, const char*> cases[] = { { "Lead", "Lead.ondrelpatch" },
                                                          { "Lead.txt", "Lead.ondrelpatch" },
                                                          { "Pad.ondrelpatch", "Pad.ondrelpatch" } };
    for (const auto& [chosen, written] : cases)
    {
        const auto target = scratch().getChildFile (written);
        // The first two rows write the same file, so it is deleted each time. Otherwise the second
        // row would pass on what the first left behind.
        target.deleteFile();
        act ("choose:SAVE PATCH=" + scratch().getChildFile (chosen).getFullPathName());
        ASSERT_TRUE (target.existsAsFile()) << chosen;
        OndrelPreset preset;
        ASSERT_TRUE (OndrelPresetLibrary::readPatchFile (target, preset));
        // The patch takes its name from the file as written, so Lead.txt gives Lead, with no trace
        // of the extension that was typed.
        EXPECT_EQ (preset.name, target.getFileNameWithoutExtension());
    }
    EXPECT_FALSE (scratch().getChildFile ("Lead.txt").exists());

    // Cancelling must write nothing, not even a file with a default name, so the number of files
    // is compared and not one particular name.
    const int files = scratch().getNumberOfChildFiles (juce::File::findFiles);
    act ("cancel:SAVE PATCH");
    EXPECT_EQ (scratch().getNumberOfChildFiles (juce::File::findFiles), files);
}

TEST_F (OndrelEditor, AFileCommandThatFailsSaysWhatFailedAndWhy)
{
    flipToReverse();
    expectFailedFileCommandsSayWhy ("ondrel", ".ondrelpatch", ".ondrelbank", false);
}

TEST_F (OndrelEditor, LoadingReadsAPatchOrImportsABankByItsExtension)
{
    scratch().createDirectory();
    setParameter (processor, "filterCutoff", 640.0f);
    const auto patch = scratch().getChildFile ("glow.ondrelpatch");
    ASSERT_TRUE (processor.savePatchFile (patch, "Glow"));
    const auto other = scratch().getChildFile ("glow copy.json");
    ASSERT_TRUE (patch.copyFileTo (other));
    // The cutoff is moved away after the save, so finding 640 again later proves that the file was
    // applied.
    setParameter (processor, "filterCutoff", 4200.0f);

    flipToReverse();
    act ("click:LOAD PATCH");
    EXPECT_EQ (prompts.lastChooser()->title, "Load Ondrel Patch or Bank");
    EXPECT_EQ (prompts.lastChooser()->start, bankFolder());
    EXPECT_EQ (prompts.lastChooser()->pattern, "*.ondrelpatch;*.ondrelbank");
    EXPECT_FALSE (prompts.lastChooser()->saving);

    // Any extension but the bank's is read as a patch.
    act ("choose:LOAD PATCH=" + other.getFullPathName());
    // The raw value is compared with a tolerance because the parameter snaps to its interval and
    // passes through a normalised float.
    EXPECT_NEAR (processor.getValueTreeState().getRawParameterValue ("filterCutoff")->load(), 640.0f, 0.5f);
    tick();
    EXPECT_EQ (editor->getHeroValueLabel (0).getText(), "640 Hz");

    const auto bank = scratch().getChildFile ("choir.ondrelbank");
    writeText (bank, R"({"name": "Choir Loft", "presets": [{"name": "Hum"}, {"name": "Veil"}]})");
    const int banks = processor.getNumBanks();
    act ("choose:LOAD PATCH=" + bank.getFullPathName());
    EXPECT_EQ (processor.getNumBanks(), banks + 1);
    tick();
    // The import adds one bank and the box shows whichever bank the processor now calls current.
    // The tick has to come first, since the boxes are refilled from the timer.
    EXPECT_EQ (editor->getBankBox().getText(), processor.getCurrentBankName());
    EXPECT_EQ (editor->getBankBox().getNumItems(), banks + 1);
}

TEST_F (OndrelEditor, BadOrMissingFilesChangeNothing)
{
    scratch().createDirectory();
    const auto broken = scratch().getChildFile ("broken.ondrelpatch");
    ASSERT_TRUE (broken.replaceWithText ("{\"format\": \"OndrelPatch\", \"params\": [1, 2"));
    const auto brokenBank = scratch().getChildFile ("broken.ondrelbank");
    ASSERT_TRUE (brokenBank.replaceWithText ("[[[[not json"));

    flipToReverse();
    // An edit that no preset contains is made first. A failed load that fell back to the preset or
    // to defaults would lose the 777 and show up in the comparison below.
    act ("turn:filterCutoff=777");
    tick();
    const auto before = processor.captureCurrentPatch();
    const int banks = processor.getNumBanks();
    // The counter catches what equal values would hide, such as the same preset being selected
    // again.
    const int counter = processor.getPresetChangeCounter();
    const auto bankText = editor->getBankBox().getText(), presetText = editor->getPresetBox().getText();
    const juce::String attempts[] = {
        "choose:LOAD PATCH=" + broken.getFullPathName(),
        "choose:LOAD PATCH=" + brokenBank.getFullPathName(),
        "choose:LOAD PATCH=" + scratch().getChildFile ("missing.ondrelpatch").getFullPathName(),
        "choose:LOAD PATCH=" + scratch().getFullPathName(), // a folder
        "cancel:LOAD PATCH",
        "cancel:SAVE PATCH",
    };
    for (const auto& attempt : attempts)
    {
        act (attempt);
        // The tick gives the editor the chance to refresh its boxes, so a change that shows only
        // on the next timer call is caught within the same attempt.
        tick();
        EXPECT_EQ (processor.captureCurrentPatch(), before) << attempt;
        EXPECT_EQ (processor.getNumBanks(), banks) << attempt;
        EXPECT_EQ (processor.getPresetChangeCounter(), counter) << attempt;
        EXPECT_EQ (editor->getBankBox().getText(), bankText) << attempt;
        EXPECT_EQ (editor->getPresetBox().getText(), presetText) << attempt;
    }
    // The damaged files must also be left as they were: a load that fails has no business writing
    // to the file it was given.
    EXPECT_EQ (broken.loadFileAsString(), "{\"format\": \"OndrelPatch\", \"params\": [1, 2");
    EXPECT_EQ (brokenBank.loadFileAsString(), "[[[[not json");
}

TEST_F (OndrelEditor, ClosingTheEditorWithAChooserOpenIsSafe)
{
    flipToReverse();
    act ("click:LOAD PATCH");
    // The editor goes away while the chooser is still waiting for an answer. The plain pointer is
    // cleared with it, so nothing in the fixture refers to the destroyed object.
    created.reset();
    editor = nullptr;
    juce::String error;
    // The answer arrives after the editor is gone. The chooser's callback must cope with that, and
    // the chooser itself must still be there to be finished.
    EXPECT_TRUE (prompts.finishChooser (juce::File ("/nonexistent.ondrelpatch"), error));
}
} // namespace
} // namespace ondrel::test

namespace ondrel::test
{
namespace
{
// The built bundle's editor in our host's plug-in window, on an X server of
// its own: xdotool finds and clicks it, ImageMagick takes its pixels.
class OndrelWindow : public OndrelTest
{
};

TEST_F (OndrelWindow, ShowsInOurHostsEditorWindowAndFlipsWhenClicked)
{
    if (const auto why = velmora::test::whyNoHostWindow (false); why.isNotEmpty())
        GTEST_SKIP() << why;
    const auto out = scratch();
    // The face painted (its logo dot) before the click, and the reverse
    // shown (card 1's title dot) before its picture counts.
    const auto run = velmora::test::runInHostWindow (ONDREL_BUNDLE_PATH, out, R"(
id=$(wait_for '^Ondrel$') || { kill $host; exit 3; }
shot_once_pixel "$id" "$3/front.png" 21 21 C8A047
xdotool mousemove --window "$id" 898 22 click 1
shot_once_pixel "$id" "$3/reverse.png" 21 136 C8A047)", false);
    const auto& log = run.log;
    // The script exits with 3 when the window never appears, after stopping the host. The log is
    // printed with any failure, and the pictures are looked at only after a clean exit.
    ASSERT_EQ (run.exitCode, 0) << log;

    const auto shown = juce::JSON::parse (out.getChildFile ("window.json"));
    EXPECT_EQ (shown["title"].toString(), "Ondrel");
    EXPECT_EQ ((int) shown["width"], 960);
    EXPECT_EQ ((int) shown["height"], 600);
    const auto front = juce::ImageFileFormat::loadFrom (out.getChildFile ("front.png"));
    const auto reverse = juce::ImageFileFormat::loadFrom (out.getChildFile ("reverse.png"));
    ASSERT_EQ (front.getWidth(), 960);
    ASSERT_EQ (front.getHeight(), 600);
    ASSERT_EQ (reverse.getWidth(), 960);
    // The script's click at (898, 22) is the centre of the SETTINGS button, 850 + 48 across and 8
    // + 14 down. Both pictures have the editor's own size, so pixel positions from the headless
    // tests hold here too.
    EXPECT_EQ (front.getPixelAt (21, 21).getARGB(), 0xffc8a047u); // the logo dot
    // Card 1's title dot, at (12 + 9, 44 + 84 + 8), only after the flip.
    EXPECT_NE (front.getPixelAt (21, 136).getARGB(), 0xffc8a047u);
    EXPECT_EQ (reverse.getPixelAt (21, 136).getARGB(), 0xffc8a047u);
}

class OndrelEditorCommand : public OndrelTest
{
};

TEST_F (OndrelEditorCommand, RunsTheActionsThenTheTicksAndReportsWhatAUserWouldSee)
{
    scratch().createDirectory();
    const auto png = scratch().getChildFile ("editor.png");
    juce::String out, err;
    // All actions run before the first tick, so the file is chosen and the knob turned while the
    // card is still flipping. The 18 ticks then finish the turn, and the report shows the reverse
    // face.
    ASSERT_EQ (velmora::test::runVtool ({ "ondrel", "editor", png.getFullPathName(), "--program", "2", "--set",
                                          "filterCutoff=2500", "--do", "click:SETTINGS", "--do",
                                          "choose:SAVE PATCH=" + scratch().getChildFile ("cli").getFullPathName(), "--do",
                                          "turn:shimmerAmt=0.25", "--ticks", "18" },
                                        &out, &err),
               0)
        << err;
    const auto report = juce::JSON::parse (out);
    EXPECT_EQ ((int) report["width"], 960);
    EXPECT_EQ ((int) report["height"], 600);
    EXPECT_FALSE ((bool) report["resizable"]);
    EXPECT_EQ (report["face"].toString(), "reverse");
    EXPECT_EQ (report["settingsText"].toString(), "FRONT");
    EXPECT_EQ (report["chooser"]["title"].toString(), "Save Ondrel Patch");
    EXPECT_EQ (report["labels"]["CUTOFF"].toString(), "2.50 kHz");
    EXPECT_EQ (report["labels"]["SHIMMER"].toString(), "25%");
    EXPECT_EQ ((int) report["controls"]["knobs"], 36);
    EXPECT_EQ ((int) report["controls"]["boxes"], 9);
    // The report gives bounds as x, y, width and height in window coordinates, which adds the
    // header's 44 to positions on a face. SAVE PATCH at 10 becomes 54, card 5 at 316 becomes 360,
    // and the knobs at 374 become 418.
    auto rect = [&] (const char* key)
    {
        const auto v = report["bounds"][key];
        return juce::Rectangle<int> ((int) v[0], (int) v[1], (int) v[2], (int) v[3]);
    };
    EXPECT_EQ (rect ("FRONT"), juce::Rectangle<int> (850, 8, 96, 28));
    EXPECT_EQ (rect ("SAVE PATCH"), juce::Rectangle<int> (846, 54, 100, 26));
    EXPECT_EQ (rect ("bankBox"), juce::Rectangle<int> (284, 8, 175, 28));
    EXPECT_EQ (rect ("WIDTH"), juce::Rectangle<int> (719, 418, 128, 128));
    EXPECT_EQ (rect ("card5"), juce::Rectangle<int> (413, 360, 535, 232));
    EXPECT_EQ (rect ("display"), juce::Rectangle<int> (12, 52, 824, 68));

    OndrelPreset saved;
    // The name chosen was plain cli, so finding the file under this one shows that the command
    // line adds the extension just as the editor does. The cutoff set by option must be in it.
    ASSERT_TRUE (OndrelPresetLibrary::readPatchFile (scratch().getChildFile ("cli.ondrelpatch"), saved));
    EXPECT_EQ (saved.name, "cli");
    EXPECT_NEAR (saved.params.filterCutoff, 2500.0f, 0.5f);
    const auto image = juce::ImageFileFormat::loadFrom (png);
    EXPECT_EQ (image.getWidth(), 960);
    EXPECT_EQ (image.getHeight(), 600);

    // Fewer ticks than the flip takes: caught in the middle.
    ASSERT_EQ (velmora::test::runVtool ({ "ondrel", "editor", png.getFullPathName(), "--do", "click:SETTINGS", "--ticks", "5" },
                                        &out, &err),
               0);
    // Five ticks bring the progress to only 0.29, so neither face is shown and the report calls
    // the state a flip.
    EXPECT_EQ (juce::JSON::parse (out)["face"].toString(), "flip");
}

TEST_F (OndrelEditorCommand, RefusesBadActionsAndOptionsWithAReason)
{
    const auto png = scratch().getChildFile ("x.png").getFullPathName();
    // Each row pairs a command with a part of the message it must give. They cover an unknown
    // verb, an unknown button, an unknown parameter, a tick count that is not a number, and a
    // missing picture path.
    velmora::test::expectEditorCommandsRefused ({
        { { "ondrel", "editor", png, "--do", "press:SETTINGS" }, "not an editor action" },
        { { "ondrel", "editor", png, "--do", "click:STORE" }, "no button \"STORE\"" },
        { { "ondrel", "editor", png, "--do", "turn:nothing=1" }, "no control bound to \"nothing\"" },
        { { "ondrel", "editor", png, "--ticks", "many" }, "--ticks takes a whole number" },
        { { "ondrel", "editor" }, "usage: ondrel" },
    }, png);
}
} // namespace
} // namespace ondrel::test
