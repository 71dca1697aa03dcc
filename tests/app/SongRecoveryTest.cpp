// The song kept when the system ends the program, and what the next start
// does with it; the offer stays off screen and gets the user's answer.
#include "app/MainComponent.h"
#include "app/SongRecovery.h"
#include "document/RecentProjects.h"
#include "support/TestSupport.h"
#include "ui/XErrorHandlers.h"

using namespace velmora;
using namespace velmora::ui;

namespace
{
// One gui object outlives the programs a test makes, so several starts and ends can follow each
// other in a single process.
class SongRecovery : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        installXErrorHandlers();
        RecentProjects::instance().setShowAtStartup (false);
    }

    // The answer has to be set before postShowInit, so that an offer made while starting finds it
    // ready. By the time the caller gets the program, the offer is already settled.
    std::unique_ptr<MainComponent> startProgram (bool answer)
    {
        auto main = std::make_unique<MainComponent> (MainComponent::AudioDevice::none, juce::File());
        main->keepDialogsOffScreen (answer);
        main->postShowInit();
        return main;
    }

    // Matches the alert title exactly: if the program words it differently the count stays 0,
    // which a check for no offers would not notice.
    static size_t offers (const MainComponent& main)
    {
        size_t n = 0;
        for (const auto& alert : main.getAlerts())
            n += alert.title == "Recover Song?" ? 1 : 0;
        return n;
    }

    juce::ScopedJuceInitialiser_GUI gui;
};
} // namespace

TEST_F (SongRecovery, OnlyAChangedSongIsKeptAndTheNextStartOpensOrDropsIt)
{
    const auto savedAt = scratch().getChildFile ("Mine.velmora").getFullPathName();
    // The rounds share one home, so the round that opens the song must leave no kept file, or the
    // second round fails its first checks.
    for (const bool open : { true, false })
    {
        {
            // The inner scope destroys this program before the next start, so the changed song can
            // only come back through the kept file.
            auto main = startProgram (false);
            auto& engine = main->getEngine();
            EXPECT_FALSE (recovery::keepChangedSong (engine)) << "an unchanged song keeps nothing";
            EXPECT_FALSE (recovery::songFile().exists());
            engine.mutateProject ([&savedAt] (Project& song) {
                song.name = "Kept Song";
                song.bpm = 97.0;
                song.filePath = savedAt;
            });
            ASSERT_TRUE (recovery::keepChangedSong (engine));
            EXPECT_TRUE (engine.hasUnsavedChanges()) << "keeping is not saving";
        }

        auto main = startProgram (open);
        // Stops the test here on a wrong count, because back() below needs at least one alert.
        ASSERT_EQ (offers (*main), 1u) << open;
        EXPECT_TRUE (main->getAlerts().back().text.contains ("\"Kept Song\"")) << main->getAlerts().back().text;
        EXPECT_FALSE (recovery::songFile().exists()) << "an answered offer removes the kept song";
        const auto song = main->getEngine().copyProject();
        if (open)
        {
            EXPECT_EQ (song.name, "Kept Song");
            EXPECT_EQ (song.bpm, 97.0);
            EXPECT_EQ (song.filePath, savedAt) << "saving goes where the song was saved before";
            EXPECT_TRUE (main->getEngine().hasUnsavedChanges()) << "and the changes are still unsaved";
        }
        else
        {
            EXPECT_NE (song.name, "Kept Song");
            EXPECT_FALSE (main->getEngine().hasUnsavedChanges());
        }
        EXPECT_EQ (offers (*startProgram (true)), 0u) << "nothing is offered twice";
    }
}
