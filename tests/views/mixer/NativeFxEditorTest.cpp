/*
 * Checks the generic editor of the built-in effects: its size, its controls, undo, the A/B states,
 * the presets and the value texts. Controls change the effect's parameters, settle copies those
 * into the state tree where the undo manager sees them, and only then do Undo and Redo have
 * something to act on. Tests that need exact numbers of controls use a made-up effect, while the
 * others open real effects from the registry. Clicks are made by direct calls, so no window or
 * message loop is needed.
 */
#include "views/mixer/NativeFxEditor.h"

#include "effects/FactoryPresets.h"
#include "effects/NativeFxRegistry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora::fx;

namespace
{
// A bare effect with chosen numbers of knobs, switches and choices, and one
// parameter of a kind the editor does not handle.
class MixFx : public NativeFxProcessor
{
public:
    // The unhandled parameter is added behind the others in the tree, so every editor built on
    // this effect must pass over it.
    MixFx (int knobs, int toggles, int combos)
        : NativeFxProcessor (makeStereoBuses(), layout (knobs, toggles, combos), "velmora.fx.mix", "Velmora Mix")
    {
        addHostedParameter (std::make_unique<Unhandled>());
    }

    // Static, because the base class needs the layout before this object exists. The ids are k0,
    // t0, c0 and so on, by which the tests find the controls.
    static juce::AudioProcessorValueTreeState::ParameterLayout layout (int knobs, int toggles, int combos)
    {
        juce::AudioProcessorValueTreeState::ParameterLayout parameters;
        for (int i = 0; i < knobs; ++i)
            parameters.add (makeFloatParameter ("k" + juce::String (i), "Knob " + juce::String (i), -1.0f, 1.0f, 0.0f, "", kLinearSkew));
        for (int i = 0; i < toggles; ++i)
            parameters.add (makeBoolParameter ("t" + juce::String (i), "Toggle " + juce::String (i), false));
        for (int i = 0; i < combos; ++i)
            parameters.add (makeChoiceParameter ("c" + juce::String (i), "Choice " + juce::String (i), { "One", "Two" }, 0));
        return parameters;
    }

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

private:
    // Derives from no ranged, bool or choice parameter type, so there is no kind of control to
    // make for it.
    struct Unhandled : juce::AudioPluginInstance::HostedParameter
    {
        juce::String getParameterID() const override { return "unhandled"; }
        float getValue() const override { return 0.0f; }
        void setValue (float) override {}
        float getDefaultValue() const override { return 0.0f; }
        juce::String getName (int) const override { return "Unhandled"; }
        juce::String getLabel() const override { return {}; }
        float getValueForText (const juce::String&) const override { return 0.0f; }
    };
};

// The press and the current position are the same, which makes this a plain single click without
// modifiers.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {},
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, position, now, 1,
                             false);
}

// Copies parameter changes into the tree's state, where the undo manager
// records them, as the tree's own timer does a moment later.
void settle (NativeFxProcessor& fx)
{
    // The tests run no message loop, so the tree's timer gets no chance to do this between two
    // steps.
    fx.apvts.copyState();
}

class NativeFxEditorTest : public velmora::test::TempHomeTest
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;

    // Looks at direct children only and returns null when none has the id.
    static juce::Component* child (juce::Component& editor, const juce::String& id)
    {
        for (auto* c : editor.getChildren())
            if (c->getComponentID() == id)
                return c;
        return nullptr;
    }

    // Runs the handler at once instead of posting a click. The assertion ends only this helper, so
    // the test itself goes on after a missing button.
    static void click (juce::Component& editor, const juce::String& id)
    {
        auto* button = dynamic_cast<juce::Button*> (child (editor, id));
        ASSERT_NE (button, nullptr) << id;
        button->onClick();
    }

    // The slider is the first child of the knob component, which carries the parameter's id.
    static juce::Slider& knobSlider (juce::Component& editor, const juce::String& parameterId)
    {
        auto* knob = child (editor, parameterId);
        EXPECT_NE (knob, nullptr) << parameterId;
        return *dynamic_cast<juce::Slider*> (knob->getChildComponent (0));
    }
};
} // namespace

TEST_F (NativeFxEditorTest, SizeFollowsTheCountsOfEachKindOfControl)
{
    struct Case
    {
        // The first three are the input; the columns and the outer size are what must come out.
        int knobs, toggles, combos;
        int columns, width, height;
    };
    // The numbers show the rule. Each row of knobs adds 106 to the height of 380 and each row of
    // other controls adds 44: 12 knobs in 6 columns and 4 switches at 3 a row give 380 + 2 x 106 +
    // 2 x 44 = 680. The width is 104 per column plus 40, but at least 640, so 6 columns give 664
    // and 4 columns stay at 640.
    const Case cases[] = {
        { 4, 0, 0, 4, 640, 486 },
        { 6, 0, 0, 3, 640, 592 },
        { 12, 0, 0, 6, 664, 592 },
        { 0, 0, 0, 1, 640, 380 },
        { 1, 1, 0, 1, 640, 530 },
        { 4, 3, 2, 4, 640, 574 },  // 956 px of other controls: ceil (5 / 3) rows
        { 12, 4, 0, 6, 664, 680 }, // wider than 640: 6 x 104 / 200 = 3 a row
    };
    for (const auto& c : cases)
    {
        const auto size = computeNativeFxEditorSize (c.knobs, c.toggles, c.combos);
        EXPECT_EQ (size.knobColumns, c.columns) << c.knobs << "/" << c.toggles << "/" << c.combos;
        EXPECT_EQ (size.width, c.width) << c.knobs << "/" << c.toggles << "/" << c.combos;
        EXPECT_EQ (size.height, c.height) << c.knobs << "/" << c.toggles << "/" << c.combos;

        // The real editor must agree with the computed size, and its lists must not contain the
        // unhandled parameter.
        MixFx fx (c.knobs, c.toggles, c.combos);
        std::unique_ptr<juce::AudioProcessorEditor> editor (fx.createEditor());
        const auto contents = describeNativeFxEditor (*editor);
        ASSERT_TRUE (contents.has_value());
        EXPECT_EQ (contents->knobs.size(), c.knobs);
        EXPECT_EQ (contents->toggles.size(), c.toggles);
        EXPECT_EQ (contents->combos.size(), c.combos);
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        EXPECT_FALSE (editor->isResizable());
    }
}

TEST_F (NativeFxEditorTest, EveryBuiltInEffectOpensWithAControlForEveryParameter)
{
    for (const auto& [id, name] : getNativeFxList())
    {
        auto fx = createNativeFx (id);
        ASSERT_TRUE (fx->hasEditor());
        std::unique_ptr<juce::AudioProcessorEditor> editor (fx->createEditor());
        const auto contents = describeNativeFxEditor (*editor);
        ASSERT_TRUE (contents.has_value()) << id;

        // Filled in parameter order and compared as whole lists, so the editor has to keep that
        // order within each kind.
        juce::StringArray knobs, toggles, combos;
        for (auto* parameter : fx->getParameters())
        {
            // Whatever is neither a switch nor a choice is expected as a knob, so a parameter
            // without a control makes the comparison fail.
            if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
                toggles.add (parameter->getName (32));
            else if (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr)
                combos.add (parameter->getName (32));
            else
                knobs.add (parameter->getName (32));
        }
        EXPECT_EQ (contents->knobs, knobs) << id;
        EXPECT_EQ (contents->toggles, toggles) << id;
        EXPECT_EQ (contents->combos, combos) << id;
        const auto size = computeNativeFxEditorSize (knobs.size(), toggles.size(), combos.size());
        EXPECT_EQ (editor->getWidth(), size.width) << id;
        EXPECT_EQ (editor->getHeight(), size.height) << id;
        EXPECT_EQ (contents->presets.size(), (int) getFactoryPresetsFor (*fx).size()) << id;

        // Every control sits inside the window, below the display.
        editor->setBounds (editor->getBounds());
        for (auto* c : editor->getChildren())
            EXPECT_TRUE (editor->getLocalBounds().contains (c->getBounds())) << id << " " << c->getComponentID();

        // Every knob edits through the undo manager: one step back restores it.
        for (auto* parameter : fx->getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            // Switches and choices have a test of their own; this step needs a parameter with a
            // knob.
            if (ranged == nullptr || dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr
                || dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr)
                continue;
            const auto before = ranged->getValue();
            auto& slider = knobSlider (*editor, ranged->getParameterID());
            // Jumps to the far side of the range, at least 0.4 away, so the change cannot be lost
            // in rounding. The slider works in real units, hence the conversion.
            slider.setValue (ranged->convertFrom0to1 (before > 0.5f ? 0.1f : 0.9f), juce::sendNotificationSync);
            // Must come before Undo: until the change is in the tree, the history does not hold
            // it.
            settle (*fx);
            EXPECT_NE (ranged->getValue(), before) << id << " " << ranged->getParameterID();
            click (*editor, "Undo");
            EXPECT_NEAR (ranged->getValue(), before, 1.0e-4) << id << " " << ranged->getParameterID() << " undone";
            click (*editor, "Redo");
            EXPECT_NE (ranged->getValue(), before) << id << " " << ranged->getParameterID() << " redone";
            // Stops after the first knob, which stands for the others of this effect.
            break;
        }
    }
}

TEST_F (NativeFxEditorTest, SwitchesAndChoicesAreUndoableToo)
{
    MixFx fx (1, 1, 1);
    std::unique_ptr<juce::AudioProcessorEditor> editor (fx.createEditor());
    auto* toggle = dynamic_cast<juce::ToggleButton*> (child (*editor, "t0"));
    auto* box = dynamic_cast<juce::ComboBox*> (child (*editor, "c0"));
    ASSERT_NE (toggle, nullptr);
    ASSERT_NE (box, nullptr);

    toggle->setToggleState (true, juce::sendNotificationSync);
    settle (fx);
    // Combo box ids start at 1, so id 2 is the second choice and its raw value is 1.
    box->setSelectedId (2, juce::sendNotificationSync);
    settle (fx);
    EXPECT_EQ (fx.apvts.getRawParameterValue ("t0")->load(), 1.0f);
    EXPECT_EQ (fx.apvts.getRawParameterValue ("c0")->load(), 1.0f);

    // The two changes must be separate steps, undone in reverse: first the choice alone, with the
    // switch still on, then the switch.
    click (*editor, "Undo");
    EXPECT_EQ (fx.apvts.getRawParameterValue ("c0")->load(), 0.0f);
    EXPECT_EQ (fx.apvts.getRawParameterValue ("t0")->load(), 1.0f);
    click (*editor, "Undo");
    EXPECT_EQ (fx.apvts.getRawParameterValue ("t0")->load(), 0.0f);
    settle (fx);
    EXPECT_FALSE (toggle->getToggleState()) << "the control follows the undone value";
}

TEST_F (NativeFxEditorTest, AbFirstCopiesThenSwapsAndClearsUndo)
{
    auto fx = createNativeFx ("velmora.fx.delay");
    std::unique_ptr<juce::AudioProcessorEditor> editor (fx->createEditor());
    // Stays valid through the swaps below, since they replace the tree's state and not the
    // parameter objects.
    auto& feedback = *fx->apvts.getParameter ("feedback");
    auto& slider = knobSlider (*editor, "feedback");
    const auto* a = dynamic_cast<juce::Button*> (child (*editor, "A"));
    const auto* b = dynamic_cast<juce::Button*> (child (*editor, "B"));
    EXPECT_TRUE (a->getToggleState());
    EXPECT_FALSE (b->getToggleState());

    slider.setValue (0.7, juce::sendNotificationSync);
    settle (*fx);
    EXPECT_TRUE (fx->undoManager.canUndo());

    click (*editor, "B"); // B starts as a copy of A
    EXPECT_NEAR (feedback.convertFrom0to1 (feedback.getValue()), 0.7f, 1.0e-3);
    EXPECT_FALSE (fx->undoManager.canUndo()) << "replacing the state clears the history";
    EXPECT_TRUE (b->getToggleState());
    EXPECT_FALSE (a->getToggleState());

    // Now the sides differ: A keeps 0.7 and B holds 0.2. Each click must store the side being left
    // before it loads the other.
    slider.setValue (0.2, juce::sendNotificationSync);
    settle (*fx);
    click (*editor, "A");
    EXPECT_NEAR (feedback.convertFrom0to1 (feedback.getValue()), 0.7f, 1.0e-3);
    EXPECT_NEAR (slider.getValue(), 0.7, 1.0e-3) << "the knob shows the swapped state";
    click (*editor, "B");
    EXPECT_NEAR (feedback.convertFrom0to1 (feedback.getValue()), 0.2f, 1.0e-3);

    fx->undoManager.beginNewTransaction();
    // An edit to lose: if the click on B swapped or reloaded anything, the 0.3 or its undo step
    // would be gone.
    slider.setValue (0.3, juce::sendNotificationSync);
    settle (*fx);
    click (*editor, "B"); // already B: nothing happens
    EXPECT_NEAR (feedback.convertFrom0to1 (feedback.getValue()), 0.3f, 1.0e-3);
    EXPECT_TRUE (fx->undoManager.canUndo());
    EXPECT_TRUE (b->getToggleState());
}

TEST_F (NativeFxEditorTest, PresetBarStepsAroundTheListAndOutOfCustom)
{
    auto fx = createNativeFx ("velmora.fx.compressor");
    const auto count = (int) getFactoryPresetsFor (*fx).size();
    // The first, second and last preset must be different ones, or the wrapping checks below would
    // prove nothing.
    ASSERT_GT (count, 2);
    std::unique_ptr<juce::AudioProcessorEditor> editor (fx->createEditor());
    auto* bar = child (*editor, "PresetBar");
    ASSERT_NE (bar, nullptr);
    ASSERT_GT (bar->getWidth(), 60);
    // The position lives in the state tree, and a tree without the property counts as the first
    // preset.
    const auto index = [&] { return (int) fx->apvts.state.getProperty ("presetIndex", 0); };
    // The bar is pressed ten pixels from its left or right end, where it steps back or forward.
    const auto back = [&] { bar->mouseDown (mouseAt (*bar, { 10.0f, 10.0f })); };
    const auto forward = [&] { bar->mouseDown (mouseAt (*bar, { (float) bar->getWidth() - 10.0f, 10.0f })); };

    back();
    EXPECT_EQ (index(), count - 1) << "back from the first wraps to the last";
    EXPECT_EQ (fx->undoManager.getUndoDescription(), "Preset");
    forward();
    EXPECT_EQ (index(), 0) << "forward from the last wraps to the first";
    forward();
    EXPECT_EQ (index(), 1);

    // Written without the undo manager, so this setup adds no step to the history.
    fx->apvts.state.setProperty ("presetIndex", -1, nullptr); // "Custom"
    back();
    EXPECT_EQ (index(), count - 1) << "back from Custom goes to the last preset";
    // Any index outside the list counts as Custom, not just -1.
    fx->apvts.state.setProperty ("presetIndex", count + 3, nullptr);
    forward();
    EXPECT_EQ (index(), 0) << "forward from Custom goes to the first";

    // A preset sets the knobs it names.
    const auto& second = getFactoryPresetsFor (*fx)[1];
    forward();
    for (const auto& [parameterId, value] : second.values)
    {
        auto* parameter = fx->apvts.getParameter (parameterId);
        ASSERT_NE (parameter, nullptr) << parameterId;
        // Presets name their values in real units, so the normalised value is converted before
        // comparing.
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), value, 1.0e-3) << parameterId;
    }

    EXPECT_EQ (presetIndexAfterStep (0, 1, 0), -1) << "no presets: nothing to step to";

    juce::StringArray names;
    for (const auto& preset : getFactoryPresetsFor (*fx))
        names.add (preset.name);
    // Index 2 is the current preset. Item ids are the index plus one, because a popup menu returns
    // 0 when it is dismissed, so the ticked item has id 3.
    const auto menu = buildPresetMenu (names, 2);
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.add (item.text);
        EXPECT_EQ (item.isTicked, item.itemID == 3) << item.text;
        // The name has just been added, so the size is the item's position counted from 1.
        EXPECT_EQ (item.itemID, items.size());
    }
    EXPECT_EQ (items, names);
    EXPECT_EQ (buildPresetMenu ({}, 0).getNumItems(), 0);
}

TEST_F (NativeFxEditorTest, ValueTextsScaleTheirDecimalsAndShowKilohertz)
{
    const auto hz = makeFloatParameter ("f", "Freq", 20.0f, 20000.0f, 1000.0f, " Hz", kLinearSkew);
    const auto plain = makeFloatParameter ("g", "Gain", -60.0f, 60.0f, 0.0f, "", kLinearSkew);
    const auto choice = makeChoiceParameter ("m", "Mode", { "LP12", "LP24", "HP12" }, 0);
    struct Case
    {
        const juce::RangedAudioParameter* parameter;
        float value;
        const char* text;
    };
    // The size without its sign sets the decimals: none from 100, one from 10, two below. Only the
    // Hz unit turns 1500 into "1.50 kHz"; the plain -1500 stays whole and is not limited to the
    // range. A choice rounds to the nearest index, so 1.4 is the second entry, and 7 and -3 are
    // held to the last and the first.
    const Case cases[] = {
        { hz.get(), 1500.0f, "1.50 kHz" }, { hz.get(), 999.4f, "999 Hz" },  { hz.get(), 100.0f, "100 Hz" },
        { hz.get(), 12.34f, "12.3 Hz" },   { hz.get(), 9.876f, "9.88 Hz" }, { plain.get(), -1500.0f, "-1500" },
        { plain.get(), -12.5f, "-12.5" },  { plain.get(), 0.5f, "0.50" },   { choice.get(), 1.4f, "LP24" },
        { choice.get(), 7.0f, "HP12" },    { choice.get(), -3.0f, "LP12" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatParameterValue (*c.parameter, c.value), juce::String (c.text)) << c.value;
}
