// How the main window connects the pattern palette with the other panels.
#include "app/MainComponent.h"
#include "document/DemoProject.h"
#include "engine/AudioEngine.h"
#include "support/TestSupport.h"
#include "ui/XErrorHandlers.h"
#include "views/arrangement/ArrangementView.h"
#include "views/arrangement/BlockPalettePanel.h"
#include "views/tracker/TrackerView.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::ui;

namespace
{
class PaletteWiringTest : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        // Everything happens on a real MainComponent without an audio device. The song goes into
        // the engine first, and refreshAfterProjectChange then brings the views up to date with
        // it.
        installXErrorHandlers();
        main = std::make_unique<MainComponent> (MainComponent::AudioDevice::none, juce::File());
        main->getEngine().loadProject (createDemoProject());
        main->refreshAfterProjectChange();
        // Owned by the main window, so the pointer must not be used once main has been reset.
        palette = main->getPalettePanel();
        ASSERT_NE (palette, nullptr);
        // The tests use rows 0 to 2.
        ASSERT_GE (palette->getNumRows(), 3);
    }

    // Takes the window down while gui is still alive. Resetting again is harmless when a test has
    // already done so.
    void TearDown() override { main.reset(); }

    // Does by hand the two things a list box does on a click: it updates the selection, then tells
    // its model.
    void clickRow (int row)
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {},
                                      juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                      juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, palette, palette, now,
                                      {}, now, 1, false);
        // The last argument stands for mouse-up. JUCE's list box selects an unselected row on
        // mouse-down but handles an already selected one on release, so the row's present state
        // decides it.
        palette->getList().selectRowsBasedOnModifierKeys (row, event.mods, palette->getList().isRowSelected (row));
        palette->listBoxItemClicked (row, event);
    }

    int patternAt (int row) const { return palette->getPatterns()[(size_t) row].id; }

    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<MainComponent> main;
    BlockPalettePanel* palette = nullptr;
};
} // namespace

TEST_F (PaletteWiringTest, APaletteRowAndAnArrangementClipTakeTheSelectionFromEachOther)
{
    auto* arrangement = main->getArrangementView();
    auto* tracker = main->getTrackerView();
    const auto clip = main->getEngine().copyProject().clips.front();

    // Chosen before the click, because a pattern picked in the palette is edited on the selected
    // track; the check below expects track 2.
    arrangement->setSelectedTrack (2);
    arrangement->setSelectedClip (clip.id);
    clickRow (2);
    EXPECT_EQ (arrangement->getSelectedClip(), -1);
    EXPECT_EQ (tracker->getEditedPattern(), patternAt (2));
    EXPECT_EQ (tracker->getEditedTrack(), 2);

    // Two rows: the tracker takes both, the first in row order leading.
    palette->getList().selectRow (0, false, false);
    clickRow (0);
    EXPECT_EQ (tracker->getEditedPattern(), patternAt (0));

    // Calls the arrangement's callbacks directly, as they are what the main window has connected.
    arrangement->onClipSelected (clip.id, clip.trackIndex);
    EXPECT_TRUE (palette->getSelectedPatternIds().empty());
    // Selects a row again so that the second callback has something to clear.
    palette->selectPattern (patternAt (1));
    arrangement->onClipsSelected ({ clip.id });
    EXPECT_TRUE (palette->getSelectedPatternIds().empty());
}

TEST_F (PaletteWiringTest, APatternTheDrumMachineAddsIsSelectedInThePalette)
{
    int added = -1;
    // Adds the pattern behind the views' backs, so nothing but the hook call below can tell the
    // palette about it.
    main->getEngine().mutateProject ([&] (Project& p) { added = p.addPattern ("Drum Loop", 4, 4, 1, 0)->id; });
    auto& hooks = EngineHooks::instance();
    ASSERT_TRUE (static_cast<bool> (hooks.patternAdded));
    hooks.patternAdded (added);
    EXPECT_EQ (palette->getSelectedPatternIds(), std::vector<int> { added });
    EXPECT_EQ (palette->getPatterns().back().name, "Drum Loop");

    // The hooks object is shared by the whole process and outlives the window, so a callback left
    // in it would refer to a destroyed one.
    main.reset();
    EXPECT_FALSE (static_cast<bool> (hooks.patternAdded)) << "the main window takes its hook with it";
}

TEST_F (PaletteWiringTest, TheViewsShowTheSongAsItNowIs)
{
    // A new track's pattern is in the palette at once.
    main->getArrangementView()->addNewTrack();
    const auto song = main->getEngine().copyProject();
    const auto newPattern = song.patterns.back().name;
    ASSERT_TRUE (newPattern.endsWith (" Pat")) << newPattern;
    bool listed = false;
    for (const auto& pattern : palette->getPatterns())
        listed = listed || pattern.name == newPattern;
    EXPECT_TRUE (listed) << newPattern << " is in the palette";

    // A new empty song: the tracker names nothing of the demo song before it.
    main->keepDialogsOffScreen();
    // The added track has changed the song, so a new project first asks about unsaved changes. The
    // question is kept off screen and answered by the next call.
    main->newProject();
    main->answerUnsavedChanges (MainComponent::UnsavedChoice::discard);
    ASSERT_TRUE (main->getEngine().copyProject().patterns.empty());
    EXPECT_EQ (main->getTrackerView()->getEditedPattern(), -1);
    EXPECT_EQ (main->getTrackerView()->getHeaderText(), "No Clip Selected");
}
