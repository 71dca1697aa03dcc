// Kestrin's editor, headless: its layout, bound controls, value texts, the
// card flip tick by tick, the look, and the store and file commands with the
// results a user would pick; then the editor in a real window of our host.
#include "tests/kestrin/KestrinTestSupport.h"

#include "plugins/kestrin/KestrinAudioProcessorEditor.h"
#include "tests/support/PluginEditorFixture.h"
#include "tools/editorharness/PluginEditorHarness.h"

#include <set>

namespace kestrin::test
{
namespace
{
namespace harness = editorharness;

// Fixture for the tests that drive the editor without a real window. The base supplies the editor,
// the processor, the recorded prompts and the text-driven actions; this class adds the way to the
// reverse face and a lookup for the controls on it.
class KestrinEditor : public velmora::test::PluginEditorFixture<KestrinTest, KestrinAudioProcessor, KestrinAudioProcessorEditor>
{
protected:
    // The base fixture is shared between plug-ins, so it is handed a function that picks this
    // editor's reverse face, the component that holds the bound controls.
    KestrinEditor() : PluginEditorFixture ([] (KestrinAudioProcessorEditor& e) -> juce::Component& { return e.getReverseFace(); }) {}

    // Starts from the front face: once flipped, the same button reads FRONT and there is no
    // SETTINGS left to click. The flip advances 0.058 a tick, so 17 ticks reach 0.986 and the 18th
    // completes it. Fewer ticks would leave both faces hidden.
    void flipToReverse()
    {
        act ("click:SETTINGS");
        tick (18);
    }

    // Finds a control by the parameter id it is bound to. It searches the reverse face whether or
    // not that face is showing, so a test can read or check a control without flipping first.
    juce::Component& control (const char* id)
    {
        auto* c = harness::findBoundControl (editor->getReverseFace(), id);
        EXPECT_NE (c, nullptr) << id;
        return *c;
    }
};

juce::Colour pixel (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }

// Tells the accent reds from the dark greys and browns by red against green; blue plays no part.
// The deep red 941e24 passes, as 148 is over 90 and over 2 x 30 + 10 = 70, while a dim bar in
// 2d1b1e fails with a red of just 45.
bool isReddish (juce::Colour c) { return c.getRed() > 90 && c.getRed() > 2 * c.getGreen() + 10; }

TEST_F (KestrinEditor, IsAFixedWindowWithTheHeaderAndBothFacesLaidOutByTheirRules)
{
    EXPECT_EQ (editor->getWidth(), 960);
    EXPECT_EQ (editor->getHeight(), 600);
    EXPECT_FALSE (editor->isResizable());
    // The header takes the top 44 pixels, which leaves 600 - 44 = 556 for the face. This offset
    // comes back wherever the tests below move between editor and face coordinates.
    EXPECT_EQ (editor->getFaceArea(), juce::Rectangle<int> (0, 44, 960, 556));

    // One expected rectangle with the name to print on a mismatch, so a layout change shows which
    // piece moved.
    struct Case
    {
        const char* name;
        juce::Rectangle<int> actual, expected;
    };
    auto& face = editor->getReverseFace();
    // Looks a button up by its exact text and returns its bounds within the whole editor. A button
    // that is not found gives an empty rectangle, so the comparison fails under its own name
    // rather than stopping the test.
    auto button = [&] (const char* text) -> juce::Rectangle<int>
    {
        for (const auto& [t, r] : harness::buttonBounds (*editor, *editor))
            if (t == text)
                return r;
        return {};
    };
    // Bounds here are relative to the reverse face, not the editor, so they lack the 44 pixels of
    // header. A control at y 68 is drawn at y 112 in the window.
    auto inFace = [&] (const char* id) { return control (id).getBounds(); };
    auto knobOf = [&] (const char* id) { return control (id).getBounds(); };

    // The header at once; the reverse face's buttons once it shows.
    const Case header[] = {
        { "SETTINGS", button ("SETTINGS"), { 850, 8, 96, 28 } },
        { "<", button ("<"), { 252, 8, 28, 28 } },
        { ">", button (">"), { 684, 8, 28, 28 } },
        { "bank box", editor->getBankBox().getBounds(), { 284, 8, 175, 28 } },
        { "preset box", editor->getPresetBox().getBounds(), { 465, 8, 215, 28 } },
    };
    for (const auto& c : header)
        EXPECT_EQ (c.actual, c.expected) << c.name;

    for (int i = 0; i < KestrinAudioProcessorEditor::numHeroKnobs; ++i)
    {
        // Hero knobs are placed relative to the front face and repeat every 202 pixels. The last,
        // i = 3, starts at 113 + 606 = 719; with the header added its top is 374 + 44 = 418, which
        // is what the command-line report further down gives for CLEAN SUB.
        auto& slider = editor->getHeroSlider (i);
        EXPECT_EQ (slider.getBounds(), juce::Rectangle<int> (113 + 202 * i, 374, 128, 128)) << i;
    }

    flipToReverse();
    // Two coordinate systems meet in this table. Buttons are in editor coordinates, so STORE at y
    // 52 sits 8 below the header. Panel bounds also come in editor coordinates, but 44 is taken
    // off so that they compare directly with the face-relative controls.
    const Case reverse[] = {
        { "STORE", button ("STORE"), { 538, 52, 62, 26 } },
        { "SAVE PATCH", button ("SAVE PATCH"), { 606, 52, 84, 26 } },
        { "LOAD PATCH", button ("LOAD PATCH"), { 694, 52, 84, 26 } },
        { "SAVE BANK", button ("SAVE BANK"), { 784, 52, 80, 26 } },
        { "LOAD BANK", button ("LOAD BANK"), { 868, 52, 80, 26 } },
        { "panel 1", editor->getPanelBounds (0) - juce::Point<int> (0, 44), { 12, 42, 542, 236 } },
        { "panel 2", editor->getPanelBounds (1) - juce::Point<int> (0, 44), { 562, 42, 386, 96 } },
        { "panel 3", editor->getPanelBounds (2) - juce::Point<int> (0, 44), { 562, 144, 386, 134 } },
        { "panel 4", editor->getPanelBounds (3) - juce::Point<int> (0, 44), { 12, 288, 252, 260 } },
        { "panel 5", editor->getPanelBounds (4) - juce::Point<int> (0, 44), { 272, 288, 205, 260 } },
        { "panel 6", editor->getPanelBounds (5) - juce::Point<int> (0, 44), { 485, 288, 205, 260 } },
        { "panel 7", editor->getPanelBounds (6) - juce::Point<int> (0, 44), { 698, 288, 250, 260 } },
        { "oscWave", inFace ("oscWave"), { 22, 68, 140, 24 } },
        { "subShape", inFace ("subShape"), { 168, 68, 130, 24 } },
        { "SUB BYPASS", inFace ("subBypass"), { 306, 68, 110, 24 } },
        { "SHAPE", knobOf ("oscShape"), { 37, 99, 73, 73 } },
        { "O2 SEMI", knobOf ("osc2Semi"), { 37, 186, 73, 73 } },
        { "arpMode", inFace ("arpMode"), { 570, 167, 112, 22 } },
        { "arpRate", inFace ("arpRate"), { 686, 167, 62, 22 } },
        { "gatePattern", inFace ("gatePattern"), { 752, 167, 188, 22 } },
        { "filterMode", inFace ("filterMode"), { 20, 314, 236, 24 } },
        { "lfoShape", inFace ("lfoShape"), { 706, 314, 130, 24 } },
        { "MONO", inFace ("monoMode"), { 842, 314, 98, 24 } },
        { "output slider", inFace ("masterGain"), { 706, 524, 234, 18 } },
    };
    for (const auto& c : reverse)
        EXPECT_EQ (c.actual, c.expected) << c.name;

    // Knob sizes and rows by panel.
    const std::pair<const char*, juce::Point<int>> sizes[] = { { "arpOctaves", { 57, 198 } }, { "filterCutoff", { 74, -1 } },
                                                               { "foldAmt", { 62, -1 } },    { "ampAttack", { 43, -1 } },
                                                               { "modRelease", { 43, -1 } }, { "lfoRateHz", { 42, 357 } },
                                                               { "glideMs", { 42, 442 } } };
    // In each entry x is the side of the square knob and y its top edge within the face; -1 means
    // the top is not checked. The two 42-pixel knobs are in different rows, at 357 and 442, which
    // pins the row spacing at 85.
    for (const auto& [id, expected] : sizes)
    {
        const auto r = knobOf (id);
        EXPECT_EQ (r.getWidth(), expected.x) << id;
        EXPECT_EQ (r.getHeight(), expected.x) << id;
        if (expected.y >= 0)
        {
            EXPECT_EQ (r.getY(), expected.y) << id;
        }
    }
    // Ties the face-relative numbers above to the window: the face has to fill the area under the
    // header exactly, or they would be right within the face and wrong on screen.
    EXPECT_EQ (face.getBounds(), editor->getFaceArea());
}

TEST_F (KestrinEditor, TheKnobGridSplitsItsAreaIntoCellsWithCaptionsBelow)
{
    // No knobs and no columns both give an empty list. The second case also guards the division by
    // the column count.
    EXPECT_TRUE (layoutKnobGrid (0, { 0, 0, 100, 100 }, 3).empty());
    EXPECT_TRUE (layoutKnobGrid (4, { 0, 0, 100, 100 }, 0).empty());
    // Ten knobs in five columns make two rows. 522 / 5 gives cells 104 whole pixels wide and 174 /
    // 2 gives 87 high. A 73-pixel knob is centred by (104 - 73) / 2 = 15, so the first starts at
    // 22 + 15 = 37, one pixel below the top of its cell.
    const auto cells = layoutKnobGrid (10, { 22, 98, 522, 174 }, 5);
    ASSERT_EQ (cells.size(), 10u);
    EXPECT_EQ (cells[0].knob, juce::Rectangle<int> (37, 99, 73, 73));
    // The caption starts where the knob ends, 99 + 73 = 172, and is inset by 2 on both sides: 22 +
    // 2 = 24, and 104 - 4 = 100 wide.
    EXPECT_EQ (cells[0].caption, juce::Rectangle<int> (24, 172, 100, 12));
    // Index 6 is the second row's second column, as cells run row by row: x = 22 + 104 + 15 = 141
    // and y = 98 + 87 + 1 = 186.
    EXPECT_EQ (cells[6].knob, juce::Rectangle<int> (141, 186, 73, 73));
    // Too small an area gives empty knobs, never negative ones.
    for (const auto& cell : layoutKnobGrid (3, { 0, 0, 3, 5 }, 3))
        EXPECT_GE (cell.knob.getWidth(), 0);
}

TEST_F (KestrinEditor, EveryParameterIsBoundToOneReverseFaceControlWithItsCaptionAndRange)
{
    // The four counts add up to 54 controls. A new parameter changes one of them, and the same
    // numbers are expected again in the command-line report.
    const auto counts = harness::countBoundControls (editor->getReverseFace());
    EXPECT_EQ (counts.knobs, 44);
    EXPECT_EQ (counts.boxes, 7);
    EXPECT_EQ (counts.toggles, 2);
    EXPECT_EQ (counts.sliders, 1);

    std::set<juce::String> bound;
    // The component id carries the parameter id. Children without one, such as plain labels or
    // buttons, are passed over.
    for (auto* c : editor->getReverseFace().getChildren())
        if (c->getComponentID().isNotEmpty())
        {
            // Inserting reports false for an id already in the set, which catches two controls
            // bound to the same parameter.
            EXPECT_TRUE (bound.insert (c->getComponentID()).second) << c->getComponentID();
        }
    // Equal size, with every specified id found below, makes the match one to one: no parameter
    // lacks a control and no control has an id outside the table.
    EXPECT_EQ ((int) bound.size(), kNumParameters);
    for (const auto& spec : parameterSpecs())
        EXPECT_EQ (bound.count (spec.id), 1u) << spec.id;

    struct KnobCase
    {
        const char* id;
        juce::uint32 colour;
        int dragSensitivity;
    };
    // Drag sensitivity is the distance in pixels that covers the whole range, so a smaller number
    // turns faster. The three knobs at 130 show whole numbers and need about half the travel of
    // the others.
    const KnobCase knobs[] = { { "oscShape", 0xff941e24, 250 },   { "osc2Semi", 0xff8a7274, 130 },
                               { "subOctave", 0xff8a7274, 130 }, { "arpOctaves", 0xff8a7274, 130 },
                               { "filterCutoff", 0xffc7323a, 250 }, { "lfoToFold", 0xffc7323a, 250 },
                               { "modSustain", 0xff8a7274, 250 } };
    for (const auto& k : knobs)
    {
        auto& slider = dynamic_cast<juce::Slider&> (control (k.id));
        EXPECT_EQ (slider.findColour (juce::Slider::rotarySliderFillColourId).getARGB(), k.colour) << k.id;
        EXPECT_EQ (slider.getMouseDragSensitivity(), k.dragSensitivity) << k.id;
        // JUCE measures rotary angles clockwise from the top. From 1.25 pi to 2.75 pi is a sweep
        // of 1.5 pi, or 270 degrees, with the gap at the bottom.
        EXPECT_NEAR (slider.getRotaryParameters().startAngleRadians, 1.25 * juce::MathConstants<double>::pi, 1e-5);
        EXPECT_NEAR (slider.getRotaryParameters().endAngleRadians, 2.75 * juce::MathConstants<double>::pi, 1e-5);
        // The slider has to take its limits from the parameter's own range. They are compared as
        // float because the parameter keeps its range in single precision while the slider uses
        // double.
        const auto range = processor.getValueTreeState().getParameter (k.id)->getNormalisableRange();
        EXPECT_FLOAT_EQ ((float) slider.getMinimum(), range.start) << k.id;
        EXPECT_FLOAT_EQ ((float) slider.getMaximum(), range.end) << k.id;
    }

    auto& hero = editor->getHeroSlider (1);
    EXPECT_EQ (editor->getHeroCaption (1), "DESTRUCT");
    // The look reads this property to choose the larger hero drawing; without it the knob would be
    // painted in the ordinary style.
    EXPECT_TRUE ((bool) hero.getProperties()["heroKnob"]);
    // Hero knobs sweep slightly further, from 1.22 pi to 2.78 pi, about 281 degrees.
    EXPECT_NEAR (hero.getRotaryParameters().startAngleRadians, 3.8327432, 1e-5);
    EXPECT_NEAR (hero.getRotaryParameters().endAngleRadians, 8.733627, 1e-5);

    // Box items: the prefix shown, then the entry, with ids from 1.
    const std::tuple<const char*, int, const char*> items[] = {
        { "oscWave", 4, "Grime Saw" }, { "subShape", 2, "Sub: Warm Tri" }, { "filterMode", 1, "SVF: Dirty LP" },
        { "lfoShape", 4, "LFO: Chaos S&H" }, { "arpMode", 6, "Arp: Chord Slam" }, { "arpRate", 4, "1/8T" },
        { "gatePattern", 8, "Gate: Broken Piston" },
    };
    // Item ids start at 1 because a combo box uses 0 for no selection, while getItemText takes an
    // index from 0. Id 4 of oscWave is therefore read at index 3.
    for (const auto& [id, itemId, text] : items)
        EXPECT_EQ (dynamic_cast<juce::ComboBox&> (control (id)).getItemText (itemId - 1), text) << id;
    EXPECT_EQ (dynamic_cast<juce::Button&> (control ("subBypass")).getButtonText(), "SUB BYPASS");
    EXPECT_EQ (dynamic_cast<juce::Button&> (control ("monoMode")).getButtonText(), "MONO");
}

TEST_F (KestrinEditor, ValuesReadAsTheTableSaysOnceOnTheirStep)
{
    // The formatting rules alone, for values between steps too.
    const std::tuple<const char*, double, const char*> rules[] = {
        { "filterCutoff", 999.9, "999 Hz" },  { "filterCutoff", 1000.0, "1.00 kHz" },
        { "filterCutoff", 12345.0, "12.35 kHz" }, { "lfoRateHz", 4.2, "4.20 Hz" },
        { "grimeTimeMs", 42.5, "43 ms" }, { "osc2Semi", -2.5, "-3" },     { "glideMs", 25.0, "25 ms" },
        { "ampAttack", 0.05, "50 ms" },       { "ampAttack", 0.1, "0.10 s" },
        { "modRelease", 2.345, "2.35 s" },    { "osc2Semi", -7.0, "-7" },
        { "subOctave", -2.0, "-2" },          { "arpOctaves", 3.0, "3" },
        { "internalBpm", 134.0, "134.0 BPM" }, { "ampSustain", 0.781, "78%" },
        { "filterEnvAmt", -0.5, "-50%" },     { "oscWave", 2.0, "200%" },
        { "noSuchParameter", 1.0, "" },
    };
    // Hertz below 1000 are cut, not rounded, so 999.9 never reads as 1000 Hz; from 1000 on the
    // text is kHz with two decimals. Other whole numbers round half away from zero: 42.5 gives 43
    // and -2.5 gives -3. Times in seconds switch from ms at 0.1. An id without a rule of its own
    // reads as a percentage, so 2.0 gives 200%, and an unknown id gives an empty text.
    for (const auto& [id, value, text] : rules)
        EXPECT_EQ (formatKestrinValue (id, value), text) << id << " " << value;

    // Values set through the knobs, stored in single precision.
    const std::tuple<const char*, double, const char*> turned[] = {
        { "ampAttack", 0.1, "0.10 s" }, { "ampAttack", 0.05, "50 ms" }, { "modDecay", 0.1, "0.10 s" },
        { "filterCutoff", 1000.0, "1.00 kHz" }, { "filterCutoff", 999.0, "999 Hz" }, { "ampRelease", 0.07, "70 ms" },
    };
    // A turned value passes through the parameter's float storage before it is formatted. The
    // cases sit on the thresholds, where a tiny loss would change the text: just under 0.1 s would
    // fall back to milliseconds, and just under 1000 Hz would be cut to 999 Hz.
    for (const auto& [id, value, text] : turned)
    {
        act ("turn:" + juce::String (id) + "=" + juce::String (value));
        EXPECT_EQ (editor->formatParameterValue (id), text) << id << " " << value;
    }
    EXPECT_EQ (editor->formatParameterValue ("bypass"), "");
}

TEST_F (KestrinEditor, TurningAControlReportsItInTheStatusAndTheHeroLabelsFollow)
{
    // The greeting stays until a control is turned or a command reports something, so later tests
    // use it to prove that a cancelled command said nothing.
    EXPECT_EQ (editor->getStatusText(), "KESTRIN // NONLINEAR INDUSTRIAL SYNTHESIS READY");
    act ("turn:ampAttack=0.1");
    EXPECT_EQ (editor->getStatusText(), "A.ATK: 0.10 s");
    act ("turn:masterGain=0.5");
    EXPECT_EQ (editor->getStatusText(), "MASTER OUTPUT: 50%");
    // The turned knob is on the reverse face, yet hero label 0 must follow it, since both stand
    // for the same parameter.
    act ("turn:filterCutoff=2500");
    EXPECT_EQ (editor->getStatusText(), "CUTOFF: 2.50 kHz");
    EXPECT_EQ (editor->getHeroValueText (0), "2.50 kHz");
    // For a box, the number in a turn action is the parameter value, counted from 0, and not the
    // item id. The raw parameter therefore reads 2, which is the third entry.
    act ("turn:gatePattern=2");
    EXPECT_EQ (processor.getValueTreeState().getRawParameterValue ("gatePattern")->load(), 2.0f);
    act ("turn:monoMode=0");
    EXPECT_EQ (processor.getValueTreeState().getRawParameterValue ("monoMode")->load(), 0.0f);
}

TEST_F (KestrinEditor, TheBoxesFollowTheProcessorAndRefillingThemNeverSelects)
{
    // At least two banks are needed, because the steps below move to the second one and back.
    ASSERT_GT (processor.getNumBanks(), 1);
    EXPECT_EQ (editor->getBankBox().getNumItems(), processor.getNumBanks());
    EXPECT_EQ (editor->getBankBox().getText(), processor.getBankName (0));

    // Choosing a bank item selects its first preset.
    editor->getBankBox().setSelectedId (2, juce::sendNotificationSync);
    // Box ids are one above the processor's indexes, so id 2 is bank 1. The synchronous
    // notification runs the editor's handler before setSelectedId returns, which is why the result
    // can be checked at once.
    EXPECT_EQ (processor.getCurrentBank(), 1);
    EXPECT_EQ (processor.getCurrentPreset(), 0);
    // The preset box has to be refilled for the new bank before a preset can be picked from it.
    EXPECT_EQ (editor->getPresetBox().getNumItems(), processor.getPresetNames (1).size());

    editor->getPresetBox().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (processor.getCurrentPreset(), 2);
    EXPECT_EQ (editor->getStatusText(), "PATCH: " + processor.getCurrentPresetName().toUpperCase());

    // A refill with the processor elsewhere moves the boxes, not the processor.
    const int counterBefore = processor.getPresetChangeCounter();
    // Choosing a bank selects its first preset, so a refill that sent notifications would throw
    // the user from preset 2 back to preset 0. The unchanged counter shows that no selection was
    // made at all, not even of the same preset.
    editor->refreshPresetDisplay();
    EXPECT_EQ (processor.getPresetChangeCounter(), counterBefore);
    EXPECT_EQ (processor.getCurrentPreset(), 2);

    // A program change from the host shows at the next tick.
    processor.setCurrentProgram (0);
    // The editor learns of outside changes by polling in its timer, so the box still shows the old
    // bank until a tick has run.
    EXPECT_EQ (editor->getBankBox().getSelectedId(), 2);
    tick();
    EXPECT_EQ (editor->getBankBox().getSelectedId(), 1);
    EXPECT_EQ (editor->getPresetBox().getSelectedId(), 1);

    act ("click:>");
    EXPECT_EQ (processor.getCurrentProgram(), 1);
    EXPECT_EQ (editor->getPresetBox().getText(), processor.getCurrentPresetName());
    // The first press goes from program 1 to 0; the second wraps round from 0 to the last program.
    act ("click:<");
    act ("click:<");
    EXPECT_EQ (processor.getCurrentProgram(), processor.getNumPrograms() - 1);
}

TEST_F (KestrinEditor, TheCardFlipsInEighteenTicksAndIgnoresClicksMeanwhile)
{
    EXPECT_TRUE (editor->getFrontFace().isVisible());
    EXPECT_FALSE (editor->getReverseFace().isVisible());
    act ("click:SETTINGS");
    // During the flip both real faces are hidden and snapshots of them are drawn instead. Their
    // controls therefore cannot be used while the card turns.
    EXPECT_TRUE (editor->isFlipActive());
    EXPECT_FALSE (editor->getFrontFace().isVisible());
    EXPECT_FALSE (editor->getReverseFace().isVisible());
    // The button takes its new text when the flip starts, not when it ends.
    EXPECT_NE (harness::findButton (*editor, "FRONT"), nullptr);

    // A second press while flipping changes nothing.
    act ("click:FRONT");
    EXPECT_TRUE (editor->isFlipActive());
    juce::Image mid;
    // Progress is checked at each tick to show that the ignored press neither restarted nor
    // reversed the flip. After 17 ticks it is 17 x 0.058 = 0.986.
    for (int i = 1; i <= 17; ++i)
    {
        tick();
        EXPECT_TRUE (editor->isFlipActive()) << i;
        EXPECT_NEAR (editor->getFlipProgress(), 0.058f * (float) i, 1e-4f) << i;
        // Halfway the card is nearly on its edge: a narrow strip in the dark face area.
        if (i == 9)
            mid = harness::paint (*editor);
    }
    tick();
    EXPECT_FALSE (editor->isFlipActive());
    // A plain 18th step would give 1.044, so progress has to be held at exactly 1.
    EXPECT_FLOAT_EQ (editor->getFlipProgress(), 1.0f);
    EXPECT_TRUE (editor->isReverseShown());
    EXPECT_TRUE (editor->getReverseFace().isVisible());
    EXPECT_FALSE (editor->getFrontFace().isVisible());
    // Tick 9 is progress 0.522, just past the middle. The card is then too narrow to reach x 100,
    // so the dark background shows there.
    EXPECT_EQ (mid.getPixelAt (100, 300).getARGB(), 0xff060506u);

    // The way back takes the same 18 ticks and restores the button's first text.
    act ("click:FRONT");
    tick (18);
    EXPECT_FALSE (editor->isReverseShown());
    EXPECT_TRUE (editor->getFrontFace().isVisible());
    EXPECT_NE (harness::findButton (*editor, "SETTINGS"), nullptr);
}

TEST_F (KestrinEditor, TheFlipEasesInAndOutAndDrawsTheSnapshotsOverTheFaces)
{
    const std::pair<float, float> eased[] = { { -1.0f, 0.0f }, { 0.0f, 0.0f }, { 0.25f, 0.0625f }, { 0.5f, 0.5f },
                                              { 0.75f, 0.9375f }, { 1.0f, 1.0f }, { 2.0f, 1.0f } };
    // Input outside 0 to 1 is clamped. The first half is 4c^3, so 0.25 gives 4 x 0.015625 =
    // 0.0625; the second half mirrors it, so 0.75 gives 1 - 0.0625 = 0.9375. The two meet at 0.5.
    for (const auto& [c, d] : eased)
        EXPECT_NEAR (easeFlip (c), d, 1e-6f) << c;

    act ("click:SETTINGS");
    tick (3); // d = 4 x 0.174^3, about 0.02: nearly the whole front snapshot
    const auto early = harness::paint (*editor);
    const auto front = harness::paint (editor->getFrontFace());
    // The front snapshot, slightly narrowed and darkened, shows the title area.
    EXPECT_NE (early.getPixelAt (480, 44 + 200).getARGB(), 0xff060506u);
    EXPECT_EQ (front.getWidth(), 960);
    // Eleven ticks in all make progress 0.638, which eases to 1 - 4 x 0.362^3, about 0.81. The
    // card is widening again but does not reach the left edge, so x 5 is background while the
    // centre is not.
    tick (8); // past the middle: the reverse snapshot, narrow, centred
    const auto late = harness::paint (*editor);
    EXPECT_EQ (late.getPixelAt (5, 300).getARGB(), 0xff060506u);
    EXPECT_NE (late.getPixelAt (480, 300).getARGB(), 0xff060506u);
}

TEST_F (KestrinEditor, BothFacesPaintWithTheirPanelsGateDotsAndMonitor)
{
    const auto out = scratch().getChildFile ("front.png");
    scratch().createDirectory();
    juce::String error;
    const auto front = harness::paint (*editor);
    ASSERT_TRUE (harness::writePng (front, out, error)) << error;
    // A size floor in bytes tells a detailed picture from a blank one, which would compress to far
    // less.
    EXPECT_GT (out.getSize(), 10000);

    // Header: the dot and the line under it.
    EXPECT_EQ (pixel (front, 19, 22).getARGB(), 0xff941e24u);
    // Row 43 is the last of the 44 header rows, directly above the face.
    EXPECT_EQ (pixel (front, 5, 43).getARGB(), 0xff241c1eu);
    // Gate "Off": no dots under the subtitle.
    const int dotsY = 44 + (int) (556 * 0.34f + 64);
    // Scans one row, y = 44 + 253 = 297, over the 240 pixels around the centre. The red limit of
    // 120 is stricter than the 90 in isReddish, so a dim red in the background picture does not
    // count as a dot.
    auto dotsShown = [&] (const juce::Image& image)
    {
        for (int x = 480 - 120; x < 480 + 120; ++x)
            if (isReddish (pixel (image, x, dotsY)) && pixel (image, x, dotsY).getRed() > 120)
                return true;
        return false;
    };
    EXPECT_FALSE (dotsShown (front));
    act ("turn:gatePattern=1");
    EXPECT_TRUE (dotsShown (harness::paint (*editor)));
    // Back to "Off", because the monitor's bars below are checked in their resting state.
    act ("turn:gatePattern=0");

    flipToReverse();
    const auto reverse = harness::paint (*editor);
    ASSERT_TRUE (harness::writePng (reverse, scratch().getChildFile ("reverse.png"), error)) << error;
    // Panel title bars are deep red, 18 below each panel's top.
    for (int i : { 0, 2, 3, 4, 5, 6 })
    {
        // Index 1, the monitor, is left out of this loop and gets its own check below. For panel 1
        // the sampled point is x 283, y 86 + 18 = 104, the same pixel the real-window test waits
        // for.
        const auto panel = editor->getPanelBounds (i);
        EXPECT_EQ (pixel (reverse, panel.getCentreX(), panel.getY() + 18).getARGB(), 0xff941e24u) << i;
    }
    // The monitor's gate strip: 16 equal dim bars at a quarter height while "Off".
    const auto monitor = editor->getPanelBounds (1);
    const int stripBottom = monitor.getBottom() - 6 - 1;
    // The monitor is 386 wide; without margins and the meter column 324 remain, so a step is 20.25
    // pixels. Sampling at 0.4 of a step lands inside a bar and not in the gap: bar 0 at x 578, bar
    // 15 at x 881.
    const float stepW = (float) (monitor.getWidth() - 16 - 40 - 6) / 16.0f;
    for (int i = 0; i < 16; ++i)
    {
        const int x = monitor.getX() + 8 + (int) (((float) i + 0.4f) * stepW);
        // One pixel above the strip's bottom lies in the bar, and six above it is already the
        // strip's background. Together they show that the bar is lit but low.
        EXPECT_EQ (pixel (reverse, x, stripBottom - 1).getARGB(), 0xff2d1b1eu) << i;
        EXPECT_EQ (pixel (reverse, x, stripBottom - 6).getARGB(), 0xff160d0fu) << i;
    }
}

TEST_F (KestrinEditor, TheTimerBringsTheSoundToTheScopeGlowMetersAndVoiceCount)
{
    // Two notes start in the first block and are held for twenty more, 21 x 512 = 10752 samples
    // per channel, so that the voices are well under way when the editor looks.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 127), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 47, (juce::uint8) 127), 0);
    processor.processBlock (buffer, midi);
    // Left in the buffer, the note-ons could start the notes again in each of the following
    // blocks.
    midi.clear();
    for (int i = 0; i < 20; ++i)
        processor.processBlock (buffer, midi);
    // The processor has already played, but the editor picks sound up in its timer. A picture
    // taken before the tick is therefore still the silent one and serves as the reference.
    const auto silent = harness::paint (editor->getFrontFace());
    tick();
    const auto sounding = harness::paint (editor->getFrontFace());
    // Optional: with the variable set to a folder, the picture is also written there to be looked
    // at. The test's result does not depend on it.
    if (const auto dump = juce::SystemStats::getEnvironmentVariable ("KESTRIN_EDITOR_PNG_DIR", {}); dump.isNotEmpty())
    {
        juce::String error;
        harness::writePng (sounding, juce::File (dump).getChildFile ("front-sounding.png"), error);
    }

    // The scope leaves the centre line somewhere in the middle third.
    const int midY = (int) (24 + 556 * 0.56f * 0.5f);
    // Counts pixels that both changed and are reddish, so red that belongs to the still picture
    // does not count. Columns are sampled every 4 pixels and rows within 3 of the centre line are
    // skipped, because a flat trace lies there too.
    int moved = 0;
    for (int x = 320; x < 640; x += 4)
        for (int y = midY - 120; y < midY + 120; ++y)
            if (y < midY - 3 || y > midY + 3)
                moved += sounding.getPixelAt (x, y) != silent.getPixelAt (x, y) && isReddish (sounding.getPixelAt (x, y));
    EXPECT_GT (moved, 20);

    // No block is processed during the flip, so the meter has to show the level left by the notes
    // above.
    flipToReverse();
    const auto monitor = harness::paint (*editor);
    // The meter is addressed from the panel's right and bottom edges: x = 948 - 8 - 40 + 2 + 7 =
    // 909 and y = 182 - 6 - 12 - 2 = 162, near the meter's foot, where even a low level fills it.
    const auto meter = editor->getPanelBounds (1);
    // The DRT meter fills from the bottom in accent red.
    const int meterX = meter.getRight() - 8 - 40 + 2 + 7;
    EXPECT_EQ (monitor.getPixelAt (meterX, meter.getBottom() - 6 - 12 - 2).getARGB(), 0xffc7323au);
}

TEST_F (KestrinEditor, TheLookDrawsKnobsButtonsAndBoxesInItsColours)
{
    KestrinLookAndFeel look;
    const std::pair<int, juce::uint32> colours[] = {
        { juce::ComboBox::backgroundColourId, 0xff110e10 }, { juce::ComboBox::arrowColourId, 0xff941e24 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff6b161b }, { juce::TextButton::buttonColourId, 0xff201b1d },
        { juce::TextButton::textColourOnId, 0xfff7ecec },
    };
    for (const auto& [id, argb] : colours)
        EXPECT_EQ (look.findColour (id).getARGB(), argb) << id;

    // Paints one knob on its own. With coloured false no fill colour is set on the slider, which
    // shows what the look falls back to; hero sets the same property the editor sets. The default
    // size of 100 puts the centre at 50, which arcPixel relies on.
    auto knobImage = [&] (double proportion, bool hero, bool coloured, int size = 100)
    {
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&look);
        slider.setRange (0.0, 1.0);
        slider.setValue (proportion, juce::dontSendNotification);
        slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
        if (coloured)
            slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xffc7323a));
        slider.getProperties().set ("heroKnob", hero);
        slider.setSize (size, size);
        auto image = harness::paint (slider);
        slider.setLookAndFeel (nullptr);
        return image;
    };
    // On the track, a little clockwise from the start angle (lower left).
    auto arcPixel = [] (const juce::Image& image, float radius)
    {
        // 1.3 pi is 0.05 pi into a sweep of 1.5 pi, about 3% of the way, so a half-turned knob
        // covers it and one at 0 or 0.001 does not. Angles run clockwise from the top, hence plus
        // sine for x and minus cosine for y: radius 46 gives pixel (13, 77).
        const float a = 1.3f * juce::MathConstants<float>::pi;
        return image.getPixelAt ((int) std::round (50.0f + radius * std::sin (a)),
                                 (int) std::round (50.0f - radius * std::cos (a)));
    };
    // The knob's outer radius is 47.5, and the ordinary track runs 1.5 inside it.
    const float trackRadius = 47.5f - 1.5f;
    EXPECT_FALSE (isReddish (arcPixel (knobImage (0.0, false, true), trackRadius)));
    EXPECT_FALSE (isReddish (arcPixel (knobImage (0.001, false, true), trackRadius)));
    EXPECT_TRUE (isReddish (arcPixel (knobImage (0.5, false, true), trackRadius)));
    // Never coloured: deep red.
    EXPECT_EQ (arcPixel (knobImage (0.5, false, false), trackRadius).getARGB(), 0xff941e24u);
    // The hero style: its thicker arc at R - 3, in the fill colour.
    EXPECT_TRUE (isReddish (arcPixel (knobImage (0.5, true, true), 47.5f - 3.0f)));
    // With the value at its minimum even the hero's thicker arc must draw nothing in the fill
    // colour.
    EXPECT_FALSE (isReddish (arcPixel (knobImage (0.0, true, true), 47.5f - 3.0f)));
    // A tiny knob keeps a body: its centre is the dark cap, not the background.
    EXPECT_FALSE (knobImage (0.0, false, true, 8).getPixelAt (4, 4).isTransparent());

    // The toggle has the size of MONO in the editor. The same pixel is read in both states, so the
    // difference comes from the lamp alone.
    juce::ToggleButton toggle ("MONO");
    toggle.setLookAndFeel (&look);
    toggle.setSize (98, 24);
    toggle.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (harness::paint (toggle).getPixelAt (10, 12).getARGB(), 0xffe8464eu); // the lit lamp
    toggle.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (harness::paint (toggle).getPixelAt (10, 12).getARGB(), 0xff2d2426u);
    toggle.setLookAndFeel (nullptr);
}

TEST_F (KestrinEditor, TheFrontPictureIsA1024By576JpegTheSystemDecoderReads)
{
    // The picture is read from the source tree, two folders above the test data, rather than from
    // the built plug-in.
    const auto jpeg = juce::File (VELMORA_TEST_DATA_DIR).getParentDirectory().getParentDirectory().getChildFile (
        "plugins/kestrin/KestrinBackground.jpg");
    juce::FileInputStream in (jpeg);
    ASSERT_TRUE (in.openedOk());
    juce::JPEGImageFormat format;
    ASSERT_TRUE (format.canUnderstand (in));
    // Recognising the format has already consumed the first bytes, so the stream is rewound before
    // decoding.
    in.setPosition (0);
    const auto image = format.decodeImage (in);
    EXPECT_EQ (image.getWidth(), 1024);
    EXPECT_EQ (image.getHeight(), 576);
    // Painted, it is the picture rather than the fallback gradient's plain rows.
    const auto front = harness::paint (editor->getFrontFace());
    // Takes 120 samples along one row. A gradient that changes from top to bottom has a single
    // colour in a row, so more than four different ones mean the picture was drawn.
    std::set<juce::uint32> row;
    for (int x = 0; x < 960; x += 8)
        row.insert (front.getPixelAt (x, 100).getARGB());
    EXPECT_GT (row.size(), 4u);
}

TEST_F (KestrinEditor, DisplayFontsTakeThePreferredInstalledTypefaceElseTheBoldDefault)
{
    // The first argument lists the installed typefaces. With none of them usable the default sans
    // serif is taken in bold, and height, kerning and horizontal scale still have to be applied.
    const auto fallback = chooseDisplayFonts ({}, 78.0f, 0.2f, 0.94f);
    EXPECT_EQ (fallback.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_TRUE (fallback.isBold());
    EXPECT_FLOAT_EQ (fallback.getHeight(), 78.0f);
    EXPECT_FLOAT_EQ (fallback.getExtraKerningFactor(), 0.2f);
    EXPECT_FLOAT_EQ (fallback.getHorizontalScale(), 0.94f);

    // The second name wins, so the choice follows the editor's order of preference and not the
    // order of the list. The typeface name is returned spelled as it was in the list.
    const auto first = chooseDisplayFonts ({ "liberation sans", "ARIAL BLACK" }, 11.0f, 0.16f, 0.96f);
    EXPECT_EQ (first.getTypefaceName(), "ARIAL BLACK");
    // This family is asked for in its Bold style.
    EXPECT_EQ (chooseDisplayFonts ({ "Liberation Sans" }, 11.0f, 0.1f, 1.0f).getTypefaceStyle(), "Bold");
}

//==============================================================================
TEST_F (KestrinEditor, AStoreThatCannotBeWrittenSaysWhatFailedAndWhy)
{
    expectAFailedStoreSaysWhy ("kestrin", ".kstbank");
}

TEST_F (KestrinEditor, StoreOpensItsDialogAndStoresIntoAUserBank)
{
    flipToReverse();
    // Prompts are recorded instead of shown, so the test can read what the dialog would have said
    // and answer it later with an action.
    act ("click:STORE");
    ASSERT_TRUE (prompts.dialogOpen());
    EXPECT_EQ (prompts.lastDialog()->title, "Store Kestrin Patch");
    EXPECT_EQ (prompts.lastDialog()->message, "Save current industrial patch into a persistent User Bank:");
    // The two fields come in the order bank, patch, which is also the order of the names in a
    // store action.
    EXPECT_EQ (prompts.lastDialog()->initialTexts, juce::StringArray (juce::String ("User Kestrin"), processor.getCurrentPresetName()));

    const int banksBefore = processor.getNumBanks();
    act ("store-cancel");
    EXPECT_EQ (processor.getNumBanks(), banksBefore);
    EXPECT_EQ (editor->getStatusText(), "KESTRIN // NONLINEAR INDUSTRIAL SYNTHESIS READY");

    // No click comes before this one: the action opens the dialog itself and then answers it.
    act ("store:Live Set:Big Hit");
    EXPECT_EQ (processor.getNumBanks(), banksBefore + 1);
    EXPECT_EQ (editor->getStatusText(), "STORED TO USER KESTRIN BANK");
    EXPECT_EQ (editor->getBankBox().getText(), "Live Set");
    EXPECT_EQ (editor->getPresetBox().getText(), "Big Hit");
    // The bank is written to disk at once, under its own name, so it outlives the session.
    EXPECT_TRUE (bankFolder().getChildFile ("Live Set.kstbank").existsAsFile());

    // Empty names take the defaults.
    act ("store: : ");
    EXPECT_EQ (editor->getBankBox().getText(), "User Kestrin");
    EXPECT_EQ (editor->getPresetBox().getText(), "My Kestrin");
}

TEST_F (KestrinEditor, AFileCommandThatFailsSaysWhatFailedAndWhy)
{
    flipToReverse();
    expectFailedFileCommandsSayWhy ("kestrin", ".kstpatch", ".kstbank", true);
}

TEST_F (KestrinEditor, SavingAPatchAddsTheExtensionAndNamesThePatchAfterTheFile)
{
    flipToReverse();
    act ("click:SAVE PATCH");
    ASSERT_TRUE (prompts.chooserOpen());
    const auto& chooser = *prompts.lastChooser();
    EXPECT_EQ (chooser.title, "Save Kestrin Patch");
    EXPECT_TRUE (chooser.saving);
    EXPECT_EQ (chooser.pattern, "*.kstpatch");
    // The suggestion is the current preset's name, made legal as a file name, in the folder above
    // the banks.
    EXPECT_EQ (chooser.start, bankFolder().getParentDirectory().getChildFile (
                                  juce::File::createLegalFileName (processor.getCurrentPresetName()) + ".kstpatch"));

    act ("cancel:SAVE PATCH");
    EXPECT_EQ (editor->getStatusText(), "KESTRIN // NONLINEAR INDUSTRIAL SYNTHESIS READY");

    scratch().createDirectory();
    act ("turn:filterCutoff=1234");
    // The chosen name has no extension, to show that the editor adds it before writing.
    act ("choose:SAVE PATCH=" + scratch().getChildFile ("night drive").getFullPathName());
    const auto written = scratch().getChildFile ("night drive.kstpatch");
    ASSERT_TRUE (written.existsAsFile());
    EXPECT_EQ (editor->getStatusText(), "SAVED PATCH: NIGHT DRIVE.KSTPATCH");
    KestrinPreset preset;
    ASSERT_TRUE (KestrinPresetLibrary::readPatchFile (written, preset));
    // The name inside the file comes from the file the user chose, without the extension, and not
    // from the preset that was current.
    EXPECT_EQ (preset.name, "night drive");
    // The tolerance allows for the way through the knob and the parameter's single precision.
    EXPECT_NEAR (preset.params.filterCutoff, 1234.0f, 0.5f);
}

TEST_F (KestrinEditor, StartFilesUseLegalNames)
{
    // Storing also makes the new bank and patch current, so the save commands below suggest these
    // names. They hold characters that are not allowed in file names.
    ASSERT_TRUE (processor.storePatchToUserBank ("Odd: Bank?", "A/B*C"));
    flipToReverse();
    act ("click:SAVE PATCH");
    EXPECT_EQ (prompts.lastChooser()->start.getFileName(), juce::File::createLegalFileName ("A/B*C") + ".kstpatch");
    EXPECT_EQ (prompts.lastChooser()->start.getParentDirectory(), bankFolder().getParentDirectory());
    // A second chooser replaces the first.
    act ("click:SAVE BANK");
    EXPECT_EQ (prompts.lastChooser()->title, "Export Kestrin Bank");
    EXPECT_EQ (prompts.lastChooser()->start, bankFolder().getChildFile (juce::File::createLegalFileName ("Odd: Bank?") + ".kstbank"));
    EXPECT_FALSE (prompts.lastChooser()->start.getFileName().containsAnyOf (":?/*"));
}

TEST_F (KestrinEditor, ExportingABankKeepsANameThatHasTheExtension)
{
    flipToReverse();
    scratch().createDirectory();
    // A name that already ends in the extension must not get it twice.
    act ("choose:SAVE BANK=" + scratch().getChildFile ("mine.kstbank").getFullPathName());
    EXPECT_EQ (editor->getStatusText(), "EXPORTED BANK: MINE.KSTBANK");
    EXPECT_TRUE (scratch().getChildFile ("mine.kstbank").existsAsFile());
    EXPECT_FALSE (scratch().getChildFile ("mine.kstbank.kstbank").exists());
    act ("choose:SAVE BANK=" + scratch().getChildFile ("plain").getFullPathName());
    EXPECT_EQ (editor->getStatusText(), "EXPORTED BANK: PLAIN.KSTBANK");
    KestrinBank bank;
    ASSERT_TRUE (KestrinPresetLibrary::readBankFile (scratch().getChildFile ("plain.kstbank"), bank));
    // Unlike a patch, an exported bank keeps its own name whatever the file is called.
    EXPECT_EQ (bank.name, processor.getCurrentBankName());
}

TEST_F (KestrinEditor, LoadingAPatchKeepsTheBoxesAndNamesTheSound)
{
    scratch().createDirectory();
    // The name inside the patch differs from the file's name on purpose: the status line below
    // shows the file's, TAR, while the processor takes Tar Pit from the contents.
    KestrinPreset preset { "Tar Pit", "User", {} };
    preset.params.filterCutoff = 4321.0f;
    const auto file = scratch().getChildFile ("tar.kstpatch");
    ASSERT_TRUE (KestrinPresetLibrary::writePatchFile (preset, file));

    flipToReverse();
    act ("click:LOAD PATCH");
    EXPECT_EQ (prompts.lastChooser()->title, "Load Kestrin Patch");
    EXPECT_FALSE (prompts.lastChooser()->saving);
    EXPECT_EQ (prompts.lastChooser()->start, bankFolder().getParentDirectory());
    // Both texts are noted before loading. A loaded patch belongs to no bank, so the boxes must go
    // on showing the last selection.
    const auto bankText = editor->getBankBox().getText(), presetText = editor->getPresetBox().getText();
    act ("choose:LOAD PATCH=" + file.getFullPathName());
    EXPECT_EQ (editor->getStatusText(), "LOADED: TAR");
    EXPECT_EQ (editor->getBankBox().getText(), bankText);
    EXPECT_EQ (editor->getPresetBox().getText(), presetText);
    EXPECT_EQ (processor.getCurrentPresetName(), "Tar Pit");
    EXPECT_NEAR (processor.getValueTreeState().getRawParameterValue ("filterCutoff")->load(), 4321.0f, 0.5f);
}

TEST_F (KestrinEditor, BadOrMissingFilesChangeNothing)
{
    scratch().createDirectory();
    const auto broken = scratch().getChildFile ("broken.kstpatch");
    // JSON cut off in the middle: the start looks right, but the text cannot be parsed.
    ASSERT_TRUE (broken.replaceWithText ("{\"format\": \"VelmoraKestrinPatch\", \"params\": [1, 2"));
    const auto brokenBank = scratch().getChildFile ("broken.kstbank");
    ASSERT_TRUE (brokenBank.replaceWithText ("[[[[not json"));

    flipToReverse();
    // Moves the sound away from the selected preset. A failed load that reset to that preset would
    // then show up in the comparison.
    act ("turn:filterCutoff=777");
    const auto before = processor.captureCurrentPatch();
    const int banks = processor.getNumBanks();
    const auto bankText = editor->getBankBox().getText(), presetText = editor->getPresetBox().getText();
    const juce::String attempts[] = {
        "choose:LOAD PATCH=" + broken.getFullPathName(),
        "choose:LOAD PATCH=" + scratch().getChildFile ("missing.kstpatch").getFullPathName(),
        "choose:LOAD PATCH=" + scratch().getFullPathName(), // a folder
        "choose:LOAD BANK=" + brokenBank.getFullPathName(),
        "choose:LOAD BANK=" + scratch().getChildFile ("missing.kstbank").getFullPathName(),
        "cancel:LOAD BANK",
    };
    for (const auto& attempt : attempts)
    {
        const auto shown = editor->getStatusText();
        act (attempt);
        // A failed load says why; a cancelled one says nothing.
        if (attempt.startsWith ("cancel:"))
            EXPECT_EQ (editor->getStatusText(), shown);
        else
            EXPECT_TRUE (editor->getStatusText().startsWith ("LOAD FAILED: Could not read \"")) << attempt;
        // Compares the complete sound, so even a load that applied a few values before failing
        // would be caught.
        EXPECT_EQ (processor.captureCurrentPatch(), before) << attempt;
        EXPECT_EQ (processor.getNumBanks(), banks) << attempt;
        EXPECT_EQ (editor->getBankBox().getText(), bankText) << attempt;
        EXPECT_EQ (editor->getPresetBox().getText(), presetText) << attempt;
    }
    // The unreadable file has to be left as it was, not repaired or overwritten.
    EXPECT_EQ (broken.loadFileAsString(), "{\"format\": \"VelmoraKestrinPatch\", \"params\": [1, 2");
}

TEST_F (KestrinEditor, LoadingABankSelectsItAndSaysSo)
{
    KestrinBank bank { "Foundry Floor", false, { { "Anvil", "User", {} }, { "Press", "User", {} } }, {} };
    scratch().createDirectory();
    const auto file = scratch().getChildFile ("foundry.kstbank");
    ASSERT_TRUE (KestrinPresetLibrary::writeBankFile (bank, file));

    flipToReverse();
    act ("click:LOAD BANK");
    EXPECT_EQ (prompts.lastChooser()->title, "Load Kestrin Bank");
    EXPECT_EQ (prompts.lastChooser()->start, bankFolder());
    act ("choose:LOAD BANK=" + file.getFullPathName());
    EXPECT_EQ (editor->getStatusText(), "LOADED BANK: FOUNDRY FLOOR");
    EXPECT_EQ (editor->getBankBox().getText(), "Foundry Floor");
    // Loading a bank selects its first preset, just as choosing it in the box does.
    EXPECT_EQ (editor->getPresetBox().getText(), "Anvil");
    EXPECT_EQ (editor->getPresetBox().getNumItems(), 2);
}

TEST_F (KestrinEditor, ClosingTheEditorWithACommandOpenIsSafe)
{
    flipToReverse();
    act ("click:LOAD PATCH");
    // Destroys the editor while the chooser is still waiting. The second pointer is cleared as
    // well, so nothing in the fixture reaches the destroyed object.
    created.reset();
    editor = nullptr;
    juce::String error;
    // The chooser answers after its editor is gone: nothing happens.
    EXPECT_TRUE (prompts.finishChooser (juce::File ("/nonexistent.kstpatch"), error));
}

TEST_F (KestrinEditor, TheHarnessRefusesWhatIsNoAction)
{
    harness::Action action;
    juce::String error;
    // One example for each way a text can fail to parse: an unknown verb, no button name, no file,
    // a value that is not a number, and a store without its names.
    for (const auto* text : { "press:SETTINGS", "click:", "choose:SAVE PATCH", "turn:filterCutoff=loud", "store" })
        EXPECT_FALSE (harness::parseAction (text, action, error)) << text;
    // The error still holds the refusal of the last text, "store", and it lists the accepted
    // forms.
    EXPECT_TRUE (error.contains ("click:TEXT"));
    ASSERT_TRUE (harness::parseAction ("store:A:B", action, error));
    EXPECT_EQ (action.texts, juce::StringArray ({ "A", "B" }));

    ASSERT_TRUE (harness::parseAction ("click:STORE PATCH", action, error));
    // Parsing checks the form alone; whether the button exists shows when the action runs. The
    // text has to match in full, as STORE exists and STORE PATCH does not.
    EXPECT_FALSE (driver->perform (action, error));
    EXPECT_TRUE (error.contains ("no button \"STORE PATCH\""));
    // A command on the face not shown still runs, so one run can use it.
    act ("click:STORE");
    EXPECT_TRUE (prompts.dialogOpen());
    ASSERT_TRUE (harness::parseAction ("turn:noSuchId=1", action, error));
    // In the same way an unknown parameter id parses and is refused when the turn is performed.
    EXPECT_FALSE (driver->perform (action, error));
}
} // namespace
} // namespace kestrin::test

namespace kestrin::test
{
namespace
{
// The built bundle's editor in our host's plug-in window, on an X server of
// its own: xdotool finds and clicks it, ImageMagick takes its pixels.
// Bare (no window manager, as in containers) and under twm.
class KestrinWindow : public KestrinTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P (KestrinWindow, ShowsInOurHostsEditorWindowFlipsAndStoresThroughItsDialog)
{
    const bool underWindowManager = GetParam();
    // A machine without what this needs skips the test and gives the reason, so that it does not
    // count as a failure of the editor.
    if (const auto why = velmora::test::whyNoHostWindow (underWindowManager); why.isNotEmpty())
        GTEST_SKIP() << why;
    const auto out = scratch();
    // Each step waits for what the next relies on: the face painted (its
    // header dot), the reverse shown (panel 1's title bar), the dialog
    // painted, the bank written.
    const auto bank = bankFolder().getChildFile ("User Kestrin.kstbank");
    // Clicks go to the centres of the laid-out buttons: SETTINGS at 850 + 48, 8 + 14 and STORE at
    // 538 + 31, 52 + 13. Exit code 3 means the editor's window never appeared, 4 that the dialog
    // did not. $3 is the output folder, from which the pictures are read back below. The bank's
    // path is quoted because its file name contains a space.
    const auto run = velmora::test::runInHostWindow (KESTRIN_BUNDLE_PATH, out, R"(
id=$(wait_for '^Kestrin$') || { kill $host; exit 3; }
shot_once_pixel "$id" "$3/front.png" 19 22 941E24
xdotool mousemove --window "$id" 898 22 click 1
shot_once_pixel "$id" "$3/reverse.png" 283 104 941E24
xdotool mousemove --window "$id" 569 65 click 1
dialog=$(wait_for '^Store Kestrin Patch$') || { kill $host; exit 4; }
shot_once_painted "$dialog" "$3/dialog.png"
xdotool key --window "$dialog" Return
wait_until test -f )" + bank.getFullPathName().quoted ('\'') + "\n", underWindowManager);
    const auto& log = run.log;
    // Stops here if the script failed, since the files read below would be missing; the log tells
    // which step it reached.
    ASSERT_EQ (run.exitCode, 0) << log;

    const auto shown = juce::JSON::parse (out.getChildFile ("window.json"));
    EXPECT_EQ (shown["title"].toString(), "Kestrin");
    EXPECT_EQ ((int) shown["width"], 960);
    EXPECT_EQ ((int) shown["height"], 600);

    const auto front = juce::ImageFileFormat::loadFrom (out.getChildFile ("front.png"));
    const auto reverse = juce::ImageFileFormat::loadFrom (out.getChildFile ("reverse.png"));
    ASSERT_EQ (front.getWidth(), 960);
    ASSERT_EQ (front.getHeight(), 600);
    ASSERT_EQ (reverse.getWidth(), 960);
    EXPECT_EQ (front.getPixelAt (19, 22).getARGB(), 0xff941e24u); // the header dot
    // Without this the check after it would prove nothing: the pixel has to change through the
    // flip and not be red from the start.
    EXPECT_NE (front.getPixelAt (283, 104).getARGB(), 0xff941e24u); // no panel bar on the front
    EXPECT_EQ (reverse.getPixelAt (283, 104).getARGB(), 0xff941e24u); // panel 1's title bar after the flip

    // Return in the real dialog stored the sound into the default user bank.
    EXPECT_TRUE (bankFolder().getChildFile ("User Kestrin.kstbank").existsAsFile()) << log;
}

// Runs the whole sequence twice, and the parameter becomes a readable suffix of the test's name.
INSTANTIATE_TEST_SUITE_P (Servers, KestrinWindow, ::testing::Values (false, true),
                          [] (const auto& info) { return info.param ? "UnderAWindowManager" : "OnABareServer"; });
} // namespace
} // namespace kestrin::test

namespace kestrin::test
{
namespace
{
// Tests of the command-line tool that opens the editor, performs actions, and writes a picture and
// a JSON report.
class KestrinEditorCommand : public KestrinTest
{
};

TEST_F (KestrinEditorCommand, RunsTheActionsThenTheTicksAndReportsWhatAUserWouldSee)
{
    scratch().createDirectory();
    const auto png = scratch().getChildFile ("editor.png");
    juce::String out, err;
    // The actions run in the order given, before the ticks, so SAVE PATCH and STORE are reached
    // while the card has only begun to turn. The 18 ticks then finish the flip. The turn comes
    // last, which is why the status shows the output level and not the stored patch.
    ASSERT_EQ (velmora::test::runVtool ({ "kestrin", "editor", png.getFullPathName(), "--program", "3", "--set",
                                          "filterCutoff=2500", "--do", "click:SETTINGS", "--do",
                                          "choose:SAVE PATCH=" + scratch().getChildFile ("cli").getFullPathName(), "--do",
                                          "store:Live:Take", "--do", "turn:masterGain=0.5", "--ticks", "18" },
                                        &out, &err),
               0)
        << err;
    const auto report = juce::JSON::parse (out);
    EXPECT_EQ ((int) report["width"], 960);
    EXPECT_EQ ((int) report["height"], 600);
    EXPECT_FALSE ((bool) report["resizable"]);
    EXPECT_EQ (report["face"].toString(), "reverse");
    EXPECT_EQ (report["settingsText"].toString(), "FRONT");
    EXPECT_EQ (report["status"].toString(), "MASTER OUTPUT: 50%");
    EXPECT_EQ (report["bank"].toString(), "Live");
    EXPECT_EQ (report["preset"].toString(), "Take");
    // Chooser and dialog are reported although both were answered long before, so the report keeps
    // the last one of each.
    EXPECT_EQ (report["chooser"]["title"].toString(), "Save Kestrin Patch");
    EXPECT_EQ (report["dialog"]["title"].toString(), "Store Kestrin Patch");
    // The cutoff given with --set survives the store, because storing takes the current sound and
    // then selects it.
    EXPECT_EQ (report["labels"]["CUTOFF"].toString(), "2.50 kHz");
    EXPECT_EQ ((int) report["controls"]["knobs"], 44);
    EXPECT_EQ ((int) report["controls"]["boxes"], 7);
    EXPECT_EQ ((int) report["controls"]["toggles"], 2);
    EXPECT_EQ ((int) report["controls"]["sliders"], 1);
    // Bounds come as an array of x, y, width and height in editor coordinates. Panel 7 is
    // therefore at y 332 here, 288 within the face plus the header's 44.
    auto rect = [&] (const char* key)
    {
        const auto v = report["bounds"][key];
        return juce::Rectangle<int> ((int) v[0], (int) v[1], (int) v[2], (int) v[3]);
    };
    EXPECT_EQ (rect ("STORE"), juce::Rectangle<int> (538, 52, 62, 26));
    EXPECT_EQ (rect ("FRONT"), juce::Rectangle<int> (850, 8, 96, 28));
    EXPECT_EQ (rect ("presetBox"), juce::Rectangle<int> (465, 8, 215, 28));
    EXPECT_EQ (rect ("CLEAN SUB"), juce::Rectangle<int> (719, 418, 128, 128));
    EXPECT_EQ (rect ("panel7"), juce::Rectangle<int> (698, 332, 250, 260));

    EXPECT_TRUE (scratch().getChildFile ("cli.kstpatch").existsAsFile());
    EXPECT_TRUE (bankFolder().getChildFile ("Live.kstbank").existsAsFile());
    const auto image = juce::ImageFileFormat::loadFrom (png);
    EXPECT_EQ (image.getWidth(), 960);
    EXPECT_EQ (image.getHeight(), 600);

    // Fewer ticks than the flip takes: caught in the middle.
    ASSERT_EQ (velmora::test::runVtool ({ "kestrin", "editor", png.getFullPathName(), "--do", "click:SETTINGS", "--ticks", "5" },
                                        &out, &err),
               0);
    // Five ticks make progress 0.29, so the report names neither face.
    EXPECT_EQ (juce::JSON::parse (out)["face"].toString(), "flip");
}

TEST_F (KestrinEditorCommand, RefusesBadActionsAndOptionsWithAReason)
{
    const auto png = scratch().getChildFile ("x.png").getFullPathName();
    // Pairs a command line with a part of the message it must give. The action "choose:<=/tmp/x"
    // parses and presses the "<" button, but that button steps through the presets and opens no
    // chooser, so there is nothing to hand the file to.
    velmora::test::expectEditorCommandsRefused ({
        { { "kestrin", "editor", png, "--do", "press:SETTINGS" }, "not an editor action" },
        { { "kestrin", "editor", png, "--do", "click:NOWHERE" }, "no button \"NOWHERE\"" },
        { { "kestrin", "editor", png, "--do", "turn:nothing=1" }, "no control bound to \"nothing\"" },
        { { "kestrin", "editor", png, "--do", "choose:<=/tmp/x" }, "opened no chooser" },
        { { "kestrin", "editor", png, "--ticks", "many" }, "--ticks takes a whole number" },
        { { "kestrin", "editor", png, "--set", "nothing=1" }, "--set takes ID=VALUE" },
        { { "kestrin", "editor", png, "--colour", "red" }, "unknown option --colour" },
        { { "kestrin", "editor" }, "usage: kestrin" },
    }, png);
}
} // namespace
} // namespace kestrin::test
