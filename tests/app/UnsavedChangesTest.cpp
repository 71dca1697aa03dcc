// Closing, opening and starting a new song with and without unsaved changes:
// the question, each answer, and what is on disk afterwards. The question and
// the file choosers stay off screen and get the user's answer directly.
#include "app/MainComponent.h"
#include "document/ProjectSerializer.h"
#include "document/RecentProjects.h"
#include "support/Polling.h"
#include "support/TestSupport.h"
#include "ui/XErrorHandlers.h"

using namespace velmora;
using namespace velmora::ui;

namespace
{
using Choice = MainComponent::UnsavedChoice;

// run() turns a command into a call and finish() into a test of success, so a new value needs a
// branch in both. Without one in nameOf() too, it would be reported as "new".
enum class Command
{
    close,
    open,
    newSong
};

const char* nameOf (Command c)
{
    return c == Command::close ? "close" : c == Command::open ? "open" : "new";
}

const char* nameOf (Choice c)
{
    return c == Choice::save ? "save" : c == Choice::discard ? "discard" : "cancel";
}

// Drives one MainComponent without an audio device. A test starts a command, answers the question
// with answerUnsavedChanges() and, where a chooser follows, gives it a file with chooseFile(). For
// closing, the callback handed to quitRequested() is the sign that the program may go.
class UnsavedChanges : public test::TempHomeTest
{
protected:
    // Google Test builds the members before it calls this, so main already exists. Dialogs are
    // turned away from the screen before the first command, since from then on the tests read
    // getAlerts() and answer through chooseFile().
    void SetUp() override
    {
        installXErrorHandlers();
        RecentProjects::instance().setShowAtStartup (false);
        scratch().createDirectory();
        main->keepDialogsOffScreen();
        main->postShowInit();
    }

    // A song of one pattern played by one clip, on disk.
    juce::File writeSong (const juce::String& fileName, const juce::String& name)
    {
        auto song = Project();
        song.name = name;
        // The tests compare the tempo on disk with this value to see whether a save has touched
        // the file.
        song.bpm = 120.0;
        Track track;
        track.id = song.takeNextId();
        song.tracks.push_back (track);
        auto* pattern = song.addPattern ("Verse", 4, 4, 1, 0);
        pattern->rows[0].notes[0].note = 60;
        pattern->rows[0].notes[0].instrument = 0;
        // The clip refers to its pattern by id, so the pattern has to be added before it.
        song.clips.push_back ({ song.takeNextId(), 0, pattern->id, 0.0, 4.0, "Verse" });
        const auto file = scratch().getChildFile (fileName);
        // EXPECT and not ASSERT, because Google Test's fatal checks return without a value and
        // cannot be used in a function that returns a file.
        EXPECT_TRUE (ProjectSerializer::saveToFile (song, file));
        return file;
    }

    // A file that cannot be loaded gives -1, which equals none of the tempos the tests write (99,
    // 101 and 120), so a missing file fails the comparison.
    static double bpmIn (const juce::File& file)
    {
        Project back;
        return ProjectSerializer::loadFromFile (file, back) ? back.bpm : -1.0;
    }

    juce::String songName() const { return main->getEngine().copyProject().name; }

    // The alerts pile up over the whole test and other titles, such as "Save Failed", are among
    // them. Callers therefore take the count before a command and compare it with the count after.
    size_t questions() const
    {
        size_t n = 0;
        for (const auto& alert : main->getAlerts())
            n += alert.title == "Save Changes?" ? 1 : 0;
        return n;
    }

    // Starts the command; `wentOn` is set once the song was given up.
    void run (Command command, bool& wentOn)
    {
        // Only closing reports through wentOn; for the other two it stays false and finish() looks
        // at the song instead. The flag is captured by reference and may be set as late as the
        // answer, so it has to outlive the command.
        switch (command)
        {
            case Command::close: main->quitRequested ([&wentOn] { wentOn = true; }); break;
            case Command::newSong: main->newProject(); break;
            case Command::open: main->openProjectDialog(); break;
        }
    }

    // After the question: the chooser of Open gets the other song.
    bool finish (Command command, bool wentOn, const juce::File& other)
    {
        // Closing leaves the song in place, so its callback is the only evidence. Opening hands
        // the other song to the chooser even after a cancel: then "My Song" must still be there
        // and the result is false.
        if (command == Command::close)
            return wentOn;
        if (command == Command::open)
        {
            main->chooseFile (other);
            return songName() == "Other Song";
        }
        return songName() == "Untitled Velmora";
    }

    // Declared before main, so it is destroyed after it: JUCE has to be running for as long as the
    // component lives.
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<MainComponent> main = std::make_unique<MainComponent> (MainComponent::AudioDevice::none, juce::File());
};
} // namespace

TEST_F (UnsavedChanges, EachCommandAsksOnlyAboutAChangedSongAndDoesWhatTheAnswerSays)
{
    const auto other = writeSong ("other.velmora", "Other Song");
    // Makes 3 x 2 x 3 = 18 rounds on the same main. For an unchanged song the answer is never
    // given, so its three rounds must all end alike.
    for (const auto command : { Command::close, Command::open, Command::newSong })
        for (const bool changed : { false, true })
            for (const auto choice : { Choice::save, Choice::discard, Choice::cancel })
            {
                const auto at = juce::String (nameOf (command)) + (changed ? ", changed, " : ", unchanged, ") + nameOf (choice);
                // Written afresh in each round, because a round that saved has left 99 BPM in the
                // file.
                const auto file = writeSong ("song.velmora", "My Song");
                ASSERT_TRUE (main->openProjectFile (file)) << at;
                ASSERT_FALSE (main->getEngine().hasUnsavedChanges()) << at << ": a song just opened has nothing to lose";
                if (changed)
                    main->getEngine().mutateProject ([] (Project& song) { song.bpm = 99.0; });

                // Taken after the opening, so that only questions raised by the command itself are
                // counted.
                const auto asked = questions();
                bool wentOn = false;
                run (command, wentOn);
                if (changed)
                {
                    // Fatal, because back() below needs an alert in the list.
                    ASSERT_EQ (questions(), asked + 1) << at;
                    EXPECT_TRUE (main->getAlerts().back().text.contains ("\"My Song\" has changes that are not saved")) << at;
                    main->answerUnsavedChanges (choice);
                }
                // Counted again after the answer: answering must not bring up a second question.
                EXPECT_EQ (questions(), asked + (changed ? 1 : 0)) << at << ": an unchanged song asks nothing";

                const bool shouldGoOn = ! changed || choice != Choice::cancel;
                // Has to come before the checks of the files, since for Open this is where the
                // other song gets loaded.
                EXPECT_EQ (finish (command, wentOn, other), shouldGoOn) << at;
                // Changed and saved gives 99; changed and then discarded or cancelled leaves 120,
                // as does a song that was never changed.
                EXPECT_EQ (bpmIn (file), changed && choice == Choice::save ? 99.0 : 120.0) << at;
                // A save that went to the newly chosen file instead of the old one would show
                // here.
                EXPECT_EQ (bpmIn (other), 120.0) << at;
                if (! shouldGoOn)
                {
                    EXPECT_EQ (songName(), "My Song") << at << ": the song stays";
                    EXPECT_TRUE (main->getEngine().hasUnsavedChanges()) << at << ": and still has its changes";
                }
            }
}

TEST_F (UnsavedChanges, ANewSongIsSavedWhereTheUserSaysAndOnlyASaveThatWorkedGoesOn)
{
    // This song has never had a file, so answering Save leads to a chooser and not straight to a
    // write.
    main->getEngine().mutateProject ([] (Project& song) { song.bpm = 101.0; });
    bool quit = false;

    // Save, then the chooser is cancelled: nothing is saved and nothing goes.
    main->quitRequested ([&quit] { quit = true; });
    main->answerUnsavedChanges (Choice::save);
    // An empty file stands for a chooser that was cancelled.
    main->chooseFile ({});
    EXPECT_FALSE (quit);

    // A file the song cannot be written to: the failure is shown and the song stays.
    const auto blocked = scratch().getChildFile ("blocked.velmora");
    // A directory already has the name, so no file can be written there.
    ASSERT_TRUE (blocked.createDirectory());
    main->quitRequested ([&quit] { quit = true; });
    main->answerUnsavedChanges (Choice::save);
    main->chooseFile (blocked);
    EXPECT_EQ (main->getAlerts().back().title, "Save Failed");
    EXPECT_FALSE (quit);
    EXPECT_TRUE (main->getEngine().hasUnsavedChanges());

    // Chosen without an extension; the song is expected in Fresh.velmora. The flag was still false
    // after both earlier attempts, so only this request can have set it.
    const auto chosen = scratch().getChildFile ("Fresh");
    main->quitRequested ([&quit] { quit = true; });
    main->answerUnsavedChanges (Choice::save);
    main->chooseFile (chosen);
    EXPECT_TRUE (quit);
    EXPECT_EQ (bpmIn (chosen.withFileExtension (".velmora")), 101.0);
    EXPECT_FALSE (main->getEngine().hasUnsavedChanges()) << "a saved song has nothing to lose";
}

TEST_F (UnsavedChanges, ADiscardedSongTakesItsUnsavedFreezeFilesAlongAndASavedOneKeepsThem)
{
    for (const auto choice : { Choice::discard, Choice::save })
    {
        const auto file = writeSong (juce::String (nameOf (choice)) + ".velmora", "My Song");
        ASSERT_TRUE (main->openProjectFile (file));
        auto& engine = main->getEngine();
        // Freezing is itself the unsaved change here; nothing else edits the song before the
        // question.
        const auto patternId = engine.copyProject().patterns[0].id;
        const auto outcome = engine.freezePattern (patternId, 0);
        ASSERT_TRUE (outcome.ok) << outcome.error;
        // The path is noted before closing, because the discarded song's file is looked for
        // afterwards by this name.
        const juce::File wav (engine.copyProject().patterns[0].freezeFile);
        ASSERT_TRUE (wav.existsAsFile());

        bool quit = false;
        main->quitRequested ([&quit] { quit = true; });
        main->answerUnsavedChanges (choice);
        ASSERT_TRUE (quit) << nameOf (choice);
        Project saved;
        ASSERT_TRUE (ProjectSerializer::loadFromFile (file, saved));
        if (choice == Choice::discard)
        {
            EXPECT_FALSE (wav.exists()) << "no saved song refers to it";
            EXPECT_FALSE (saved.patterns[0].frozen);
        }
        else
        {
            EXPECT_TRUE (saved.patterns[0].frozen);
            // Looks up the path that the saved song names and not wav, so the check holds wherever
            // saving keeps the file.
            EXPECT_TRUE (juce::File (saved.patterns[0].freezeFile).existsAsFile()) << "the saved song refers to it";
        }
    }
}

TEST_F (UnsavedChanges, AKnobTurnedInAnEditorIsAChangeAndRestoringTheStoredStateIsNot)
{
    auto& engine = main->getEngine();
    juce::String error;
    ASSERT_EQ (engine.addInsert (0, "velmora.fx.utility", error), 0) << error;
#ifdef VELMORA_BUILT_VST3_DIR
    // One of the program's own instruments too, restored from its stored state on opening.
    const auto kestrin = juce::File (VELMORA_BUILT_VST3_DIR).getChildFile ("Kestrin.vst3");
    engine.getPluginHost()->rescanInstalledInstruments ({ kestrin });
    juce::String identifier;
    for (const auto& d : engine.getPluginHost()->getInstrumentDescriptions())
        if (d.name == "Kestrin")
            identifier = d.createIdentifierString();
    ASSERT_TRUE (identifier.isNotEmpty());
    ASSERT_GE (engine.addVstInstrument (identifier, error), 0) << error;
#endif
    const auto file = scratch().getChildFile ("knobs.velmora");
    main->saveProjectFile (file);
    ASSERT_FALSE (engine.hasUnsavedChanges());

    ASSERT_TRUE (main->openProjectFile (file));
    // Messages posted while opening are delivered first, so that a change reported late by a
    // restored plugin would be caught by the next check.
    ASSERT_TRUE (test::pumpPostedMessages());
    EXPECT_FALSE (engine.hasUnsavedChanges()) << "what a song brings back on opening is no change";

    // The pointer leaves the visit and belongs to the insert's processor; the insert must stay in
    // place until the value has been set.
    juce::AudioProcessorParameter* parameter = nullptr;
    engine.visitInsert (0, 0, [&] (const AudioEngine::InsertNode& node) { parameter = node.processor->getParameters()[0]; });
    ASSERT_NE (parameter, nullptr);
    // Moves to the far side of the middle, so the value changes by at least 0.4 wherever it stood:
    // 0.5 goes to 0.9, and 1.0 goes to 0.1.
    parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.1f : 0.9f);
    EXPECT_TRUE (engine.hasUnsavedChanges()) << "the effect's state is saved with the song";

    const auto asked = questions();
    bool quit = false;
    main->quitRequested ([&quit] { quit = true; });
    EXPECT_EQ (questions(), asked + 1);
    EXPECT_FALSE (quit);
}
