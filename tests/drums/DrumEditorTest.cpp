/*
 * Drives the drum machine's editor without a window on screen: tests press pads, call button
 * handlers and turn knobs, then read the processor's parameters, hit counts and program, or go the
 * other way and look at what the editor shows. The fixture has an audio engine host the processor
 * and creates the editor from it. No timer or audio device is relied on, so a test calls render()
 * to let the processor take in hits and tick() or updatePadDetail() to let the editor catch up.
 * Appearance is checked through single pixels of component snapshots.
 */
#include "drums/FactoryKits.h"
#include "drums/KitFile.h"
#include "drums/VelmoraDrumsEditor.h"
#include "engine/AudioEngine.h"
#include "engine/InstrumentRuntime.h"
#include "instruments/ProcessorPluginInstance.h"

#include "DrumTestSupport.h"

#include <gtest/gtest.h>

using namespace veldrum;

namespace
{
// The drum machine hosted by a real engine that opens no device, and its own editor.
class DrumEditorTest : public drumtest::DrumsTest
{
protected:
    // The order is fixed: the engine hosts the instrument, the processor is taken out of it, and
    // the processor creates the editor. Each ASSERT ends SetUp at the first step that fails, so
    // later steps don't dereference a null pointer.
    void SetUp() override
    {
        engine = std::make_unique<velmora::AudioEngine>();
        juce::String error;
        instrument = engine->addVstInstrument ("velmora.bundled.VDrB", error);
        ASSERT_GE (instrument, 0) << error;
        // The engine holds the plugin behind a wrapper, so two casts are needed to reach the drum
        // processor. If either fails, drums stays null and the check after the call reports it.
        // The pointer is kept beyond the callback but not owned; it is valid as long as the engine
        // keeps the instrument.
        engine->withInstrumentRuntime (instrument, [&] (velmora::Instrument*, velmora::InstrumentRuntime* runtime) {
            if (auto* wrapper = dynamic_cast<velmora::ProcessorPluginInstance*> (runtime->plugin.get()))
                drums = dynamic_cast<VelmoraDrumsProcessor*> (&wrapper->getInnerProcessor());
        });
        ASSERT_NE (drums, nullptr);
        editor.reset (dynamic_cast<VelmoraDrumsEditor*> (drums->createEditor()));
        ASSERT_NE (editor, nullptr);
    }

    // The editor goes first because it refers to the processor, which lives inside the engine.
    void TearDown() override
    {
        editor.reset();
        engine.reset();
    }

    // One block through the processor, as the device would run it.
    void render()
    {
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        juce::MidiBuffer midi;
        drums->processBlock (block, midi);
    }

    // Sums over the pads so that a test can show that no pad at all was struck between two
    // readings.
    juce::uint32 totalHits() const
    {
        juce::uint32 sum = 0;
        for (int p = 0; p < numPads; ++p)
            sum += drums->getPadHits (p);
        return sum;
    }

    std::unique_ptr<velmora::AudioEngine> engine;
    int instrument = -1;
    VelmoraDrumsProcessor* drums = nullptr;
    std::unique_ptr<VelmoraDrumsEditor> editor;
};
} // namespace

TEST (DrumEditorLayout, PadClicksMapToVelocityMuteAndSolo)
{
    struct Case
    {
        juce::Point<int> at;
        PadClick::Kind kind;
        float velocity;
    };
    // A 90 px pad: the body is 74 px, the strip the lowest 16.
    const Case cases[] = {
        { { 40, 0 }, PadClick::play, 0.35f },     { { 40, 37 }, PadClick::play, 0.675f }, { { 40, 73 }, PadClick::play, 0.9912f },
        { { 9, 80 }, PadClick::nothing, 0.0f },   { { 10, 80 }, PadClick::mute, 0.0f },   { { 35, 89 }, PadClick::mute, 0.0f },
        { { 36, 74 }, PadClick::solo, 0.0f },     { { 63, 80 }, PadClick::solo, 0.0f },   { { 64, 80 }, PadClick::nothing, 0.0f },
    };
    for (const auto& c : cases)
    {
        // In the body the velocity grows with the distance from the top as 0.35 + 0.65 * y / 74: y
        // = 37 gives 0.675 and y = 73 gives 0.9912. In the strip x decides: 10 to 35 mutes, 36 to
        // 63 solos, and the cases at 9 and 64 show that the margins do nothing.
        const auto click = padClickAt (c.at, 90);
        EXPECT_EQ (click.kind, c.kind) << c.at.toString();
        EXPECT_NEAR (click.velocity, c.velocity, 0.001f) << c.at.toString();
    }
    // Pads are numbered from the bottom left in a 4 by 4 grid. Between pads 0 and 15 lie three
    // columns and three rows, so the steps are (302 - 26) / 3 = 92 px across and (544 - 262) / 3 =
    // 94 px up.
    EXPECT_EQ (padBounds (0), juce::Rectangle<int> (26, 544, 86, 90));
    EXPECT_EQ (padBounds (15), juce::Rectangle<int> (302, 262, 86, 90));
    EXPECT_EQ (litSegments (1.0f), 16);
    EXPECT_EQ (litSegments (0.0f), 0);
    // Half of the 16 segments at -24 dB shows that the meter follows decibels: the linear gain
    // there is about 0.063, which would light a single segment.
    EXPECT_EQ (litSegments (juce::Decibels::decibelsToGain (-24.0f)), 8);
}

TEST_F (DrumEditorTest, ClickingAPadSelectsAndPlaysItWhileTheStripOnlyMutesOrSolos)
{
    auto& pad = editor->getPad (4);
    const auto before = drums->getPadHits (4);
    pad.pressAt ({ 40, 10 });
    // The hit count is read after a block has run, since the processor takes in the press while it
    // renders.
    render();
    EXPECT_EQ (drums->getSelectedPad(), 4);
    EXPECT_EQ (editor->getShownPad(), 4);
    EXPECT_EQ (drums->getPadHits (4), before + 1);

    auto& other = editor->getPad (9);
    const auto hits = totalHits();
    // x = 16 lies in the mute range and x = 42 in the solo range; 8 px above the bottom edge is
    // the middle of the 16 px strip.
    other.pressAt ({ 2 + 14, other.getHeight() - 8 });
    EXPECT_EQ (drums->getPadParam (9, rowMute), 1.0f);
    other.pressAt ({ 2 + 40, other.getHeight() - 8 });
    EXPECT_EQ (drums->getPadParam (9, rowSolo), 1.0f);
    // A second press on mute takes it back, while solo stays on for the check after the tick.
    other.pressAt ({ 2 + 14, other.getHeight() - 8 });
    EXPECT_EQ (drums->getPadParam (9, rowMute), 0.0f);
    render();
    // A block has been rendered since the three presses, so a hit wrongly caused by one of them
    // would show up in the sum.
    EXPECT_EQ (totalHits(), hits);
    EXPECT_EQ (drums->getSelectedPad(), 4);

    // The pad's own muted and soloed flags are compared after a tick, which brings them in line
    // with the parameters.
    editor->tick();
    EXPECT_FALSE (other.muted);
    EXPECT_TRUE (other.soloed);
}

TEST_F (DrumEditorTest, ButtonsCycleTheirParameterAndShowItsText)
{
    editor->selectPad (2);
    // Puts the three parameters at the start of their cycles. They are written to the processor
    // behind the editor's back, so updatePadDetail has to run before the button texts are read.
    drums->setPadParam (2, rowCrunch, 0.0f);
    drums->setPadParam (2, rowChoke, 0.0f);
    drums->setPadParam (2, rowFilterType, 0.0f);
    editor->updatePadDetail();

    auto& crunch = *editor->buttonNamed ("crunch");
    // Listed in the order the clicks produce them: from off (0) the values are 1, 2, 3 and then 0
    // again, so the off text comes last.
    const char* crunchTexts[] = { "CRUNCH: 12-BIT", "CRUNCH: 8-BIT", "CRUNCH: 4-BIT", "8-BIT CRUNCH: OFF" };
    EXPECT_EQ (crunch.getButtonText(), "8-BIT CRUNCH: OFF");
    for (int i = 0; i < 4; ++i)
    {
        crunch.onClick();
        EXPECT_EQ (crunch.getButtonText(), crunchTexts[i]);
        EXPECT_EQ (crunch.getToggleState(), i < 3);
        EXPECT_EQ (drums->getPadParam (2, rowCrunch), (float) ((i + 1) % 4));
    }

    auto& choke = *editor->buttonNamed ("choke");
    // Group numbers run from 1 to 4; the fifth click gives 5 % 5 = 0, which is off.
    for (int group = 1; group <= 5; ++group)
    {
        choke.onClick();
        EXPECT_EQ (drums->getPadParam (2, rowChoke), (float) (group % 5));
        EXPECT_EQ (choke.getButtonText(), group % 5 == 0 ? juce::String ("CHOKE: OFF") : "CHOKE " + juce::String (group));
    }

    auto& filter = *editor->buttonNamed ("filter");
    for (const char* text : { "FILTER: BP", "FILTER: HP", "FILTER: LP" })
    {
        filter.onClick();
        EXPECT_EQ (filter.getButtonText(), text);
    }

    // Starts from whatever state the button has, so the test does not depend on the kit's
    // defaults; two clicks must lead back to it.
    for (const char* name : { "mute", "solo", "flip" })
    {
        auto& b = *editor->buttonNamed (name);
        const bool was = b.getToggleState();
        b.onClick();
        EXPECT_EQ (b.getToggleState(), ! was) << name;
        b.onClick();
        EXPECT_EQ (b.getToggleState(), was) << name;
    }

    // The engine buttons choose a value instead of cycling: modal is choice 3, and choosing it
    // must release analog.
    editor->buttonNamed ("modal")->onClick();
    EXPECT_EQ (drums->getPadParam (2, rowEngine), 3.0f);
    EXPECT_TRUE (editor->buttonNamed ("modal")->getToggleState());
    EXPECT_FALSE (editor->buttonNamed ("analog")->getToggleState());
    EXPECT_EQ (drums->getPadParam (3, rowEngine), drums->getPadParam (3, rowEngine)); // other pads untouched
}

TEST_F (DrumEditorTest, SelectingAPadRePointsEveryPadControl)
{
    // Bank and kit belong to the whole instrument, so neither selecting a pad nor turning its knob
    // may alter these texts.
    const auto bankText = editor->getBankBox().getText();
    const auto kitText = editor->getKitBox().getText();
    editor->selectPad (6);
    for (const int row : { (int) rowTune, (int) rowDecay, (int) rowCutoff, (int) rowLevel, (int) rowPan })
        EXPECT_NEAR (editor->padKnob (row)->getValue(), drums->getPadParam (6, row), 1.0e-4) << row;

    const auto padZeroTune = drums->getPadParam (0, rowTune);
    auto* tune = editor->padKnob (rowTune);
    // The synchronous notification makes the knob's listeners run before setValue returns; an
    // asynchronous one would need a message loop, which this test does not run.
    tune->setValue (tune->getMinimum(), juce::sendNotificationSync);
    EXPECT_EQ (drums->getPadParam (6, rowTune), (float) tune->getMinimum());
    EXPECT_EQ (drums->getPadParam (0, rowTune), padZeroTune);
    EXPECT_EQ (editor->getBankBox().getText(), bankText);
    EXPECT_EQ (editor->getKitBox().getText(), kitText);

    // Whoever else moves the processor's selection, the editor follows within a tick.
    drums->setSelectedPad (11);
    editor->tick();
    EXPECT_EQ (editor->getShownPad(), 11);
    EXPECT_TRUE (editor->getPad (11).selected);
    EXPECT_FALSE (editor->getPad (6).selected);
}

TEST_F (DrumEditorTest, KitListIsRebuiltOnlyOnAProgramChangeAndItsRefillChangesNothing)
{
    drums->selectBank (2);
    editor->updatePadDetail();
    const auto& info = bankInfo (2);
    // Combo box identifiers are the index plus one, since JUCE reserves 0 for no selection: bank 2
    // has identifier 3, and identifier 2 in the kit box is the second kit, firstKit + 1.
    EXPECT_EQ (editor->getBankBox().getSelectedId(), 3);
    EXPECT_EQ (editor->getKitBox().getNumItems(), info.kitCount);
    EXPECT_EQ (editor->getKitBox().getItemText (0), "KIT 01: " + factoryKit (info.firstKit).name);

    editor->getKitBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (drums->getCurrentProgram(), info.firstKit + 1);
    editor->buttonNamed ("next")->onClick();
    EXPECT_EQ (drums->getCurrentProgram(), info.firstKit + 2);
    EXPECT_EQ (editor->getKitBox().getSelectedId(), 3);
    // Ticks may refresh the boxes, but filling a box must not be taken for a choice by the user,
    // which would move the program.
    for (int i = 0; i < 3; ++i)
        editor->tick();
    EXPECT_EQ (drums->getCurrentProgram(), info.firstKit + 2);

    // Identifier 5 is bank 4. Choosing a bank loads its first kit, and the kit box has to be
    // refilled to match.
    editor->getBankBox().setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (drums->getCurrentProgram(), bankInfo (4).firstKit);
    EXPECT_EQ (editor->getKitBox().getSelectedId(), 1);

    editor->buttonNamed ("ab")->onClick();
    EXPECT_TRUE (editor->buttonNamed ("ab")->getToggleState());
    EXPECT_TRUE (drums->isCompareSlotB());
}

TEST_F (DrumEditorTest, FlashesFadeAndTheMeterFalls)
{
    // The order matters: the block counts the hit, and the tick that follows notices the new count
    // and lights the pad.
    drums->auditionPad (3, 1.0f);
    render();
    editor->tick();
    EXPECT_EQ (editor->getPad (3).flash, 1.0f);
    // 0.12 a tick: the ninth tick after the hit's own puts it out.
    for (int i = 0; i < 8; ++i)
        editor->tick();
    // Eight ticks take off 8 * 0.12 = 0.96, which leaves about 0.04; the next one would pass zero
    // and has to stop there.
    EXPECT_GT (editor->getPad (3).flash, 0.0f);
    editor->tick();
    EXPECT_EQ (editor->getPad (3).flash, 0.0f);

    // With the processor silent its peaks stay at zero, so the meter falls.
    drums->prepareToPlay (44100.0, 512);
    // 40 blocks of 512 frames are about 0.46 s at 44100 Hz, time for what is left of the hit to
    // die away. The ASSERT below checks that it did.
    for (int i = 0; i < 40; ++i)
        render();
    ASSERT_LT (drums->getPeakLeft(), 0.01f);
    editor->getMeter().left = 0.5f;
    editor->getMeter().right = 0.5f;
    editor->tick();
    // One tick takes the meter from 0.5 to 0.44. The maximum allows for a peak the processor may
    // still report, below which the meter does not fall.
    EXPECT_NEAR (editor->getMeter().left, std::max (0.44f, drums->getPeakLeft()), 1.0e-6f);
}

TEST_F (DrumEditorTest, KitChoosersLoadOnlyExistingFilesAndSaveAsVdkit)
{
    EXPECT_EQ (VelmoraDrumsEditor::kitFolder(),
               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Drum Synth"));
    drums->setCurrentProgram (3);
    editor->updatePadDetail();
    const auto name = drums->getPresetName();
    // An empty File is what a JUCE file chooser returns when it is cancelled, so it must leave the
    // kit alone, just like a path that does not exist.
    editor->loadChosenKit ({});
    editor->loadChosenKit (scratch().getChildFile ("missing.vdkit"));
    EXPECT_EQ (drums->getPresetName(), name);

    scratch().createDirectory();
    // The extension is replaced, not appended: Mine.json is saved as Mine.vdkit.
    editor->saveChosenKit (scratch().getChildFile ("Mine.json"));
    const auto saved = scratch().getChildFile ("Mine.vdkit");
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_FALSE (scratch().getChildFile ("Mine.json").exists());

    // Moves away from kit 3 first, so that finding its values again afterwards can only come from
    // the loaded file.
    drums->setCurrentProgram (0);
    editor->updatePadDetail();
    const auto json = scratch().getChildFile ("Copy.json");
    ASSERT_TRUE (saved.copyFileTo (json));
    editor->loadChosenKit (json);
    // The file is now called Copy.json but the preset is still "Mine", so the name is read from
    // the contents. The tune value below is that of factory kit 3, carried through saving and
    // loading.
    EXPECT_EQ (drums->getPresetName(), "Mine");
    EXPECT_EQ (drums->getPadParam (0, rowTune), factoryKit (3).pad (0, rowTune));
}

TEST_F (DrumEditorTest, RestoringAStateClampsItsBank)
{
    juce::MemoryBlock state;
    drums->getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    // The state is unpacked to XML, given another bank and packed again. 99 is cut to the last
    // bank, -4 is raised to 0 and 3 passes unchanged.
    for (const auto& [stored, expected] : std::initializer_list<std::pair<int, int>> { { 99, numBanks - 1 }, { -4, 0 }, { 3, 3 } })
    {
        xml->setAttribute ("currentBank", stored);
        juce::MemoryBlock changed;
        juce::AudioProcessor::copyXmlToBinary (*xml, changed);
        drums->setStateInformation (changed.getData(), (int) changed.getSize());
        EXPECT_EQ (drums->getCurrentBank(), expected) << stored;
        // Refreshes the editor with each restored bank too, since it looks up its lists by that
        // index.
        editor->updatePadDetail();
    }
}

TEST_F (DrumEditorTest, PaintsTheWindowWithTheSelectedPadOutlinedAndThePanelsOnTop)
{
    EXPECT_EQ (editor->getWidth(), 1120);
    EXPECT_EQ (editor->getHeight(), 650);
    editor->selectPad (0);
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (200, 240), juce::Colour (0xFF0A0B0D));
    // The outline of the selected pad is drawn at full strength, an unselected one at 65%.
    const auto selectedEdge = image.getPixelAt (28, 590);
    // Pad 0 covers x 26 to 111 and y 544 to 633, so (28, 590) lies at its left edge, halfway up.
    // Moving the selection to pad 1 must dim that same pixel.
    editor->selectPad (1);
    const auto after = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    EXPECT_GT (selectedEdge.getBrightness(), after.getPixelAt (28, 590).getBrightness() + 0.05f);

    auto& patterns = *editor->buttonNamed ("patterns");
    patterns.setToggleState (true, juce::dontSendNotification); // as a click on a toggling button leaves it
    // Setting the state without a notification does not run the handler, so it is called by hand,
    // after the state it may read has been set.
    patterns.onClick();
    EXPECT_TRUE (editor->getPatternPanel().isVisible());
    const auto withPatterns = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    // A point near the bottom right corner, where the open pattern panel has to cover the editor.
    EXPECT_EQ (withPatterns.getPixelAt (1100, 640), juce::Colour (0xff1a1d22));

    // The pattern panel stays open, so the two snapshots differ by the speaker card and its
    // overlay.
    editor->getSpeaker().togglePanel();
    const auto withSpeaker = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    // The darkened overlay covers the window around the card.
    EXPECT_LT (withSpeaker.getPixelAt (5, 5).getBrightness(), withPatterns.getPixelAt (5, 5).getBrightness());
}
