#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/ProgramLoop.h"
#include "app/SongRecovery.h"
#include "ui/HeldXEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace velmora::ui
{
// The program: prepares the user's files, then lives as long as its one
// window. It ignores its command line, and any number may run at once.
class VelmoraApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return kProgramName; }
    const juce::String getApplicationVersion() override { return kProgramVersion; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        prepareUserFilesAtStartup();
        mainWindow.reset();
        mainWindow = std::make_unique<MainWindow> (MainWindow::title);
        watchHeldXEvents();
        watchForTermination();
    }

    void shutdown() override
    {
        stopWatchingForTermination();
        mainWindow.reset();
    }
    void anotherInstanceStarted (const juce::String&) override {}
    // Whatever asks to quit (the window's close button, the updater), the
    // song's unsaved changes are asked about first.
    void systemRequestedQuit() override
    {
        if (mainWindow == nullptr)
            quit();
        else
            mainWindow->getMainComponent().quitRequested ([] { quit(); });
    }

    void showEditRefused (const juce::String& reason)
    {
        if (mainWindow != nullptr)
            mainWindow->getMainComponent().showEditRefused (reason);
    }

private:
    // A logout or shutdown ends the program with SIGTERM, where no question
    // can be asked: a changed song is kept for the next start instead. The
    // handler only wakes the message thread, which keeps the song and quits.
    static inline int terminationPipe[2] = { -1, -1 };

    static void terminationRequested (int)
    {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (terminationPipe[1], &byte, 1);
    }

    void watchForTermination()
    {
        if (::pipe (terminationPipe) != 0)
            return;
        juce::LinuxEventLoop::registerFdCallback (terminationPipe[0], [this] (int) {
            char byte;
            [[maybe_unused]] const auto read = ::read (terminationPipe[0], &byte, 1);
            if (mainWindow != nullptr)
                recovery::keepChangedSong (mainWindow->getMainComponent().getEngine());
            quit();
        });
        struct sigaction action {};
        action.sa_handler = terminationRequested;
        sigemptyset (&action.sa_mask);
        sigaction (SIGTERM, &action, nullptr);
    }

    void stopWatchingForTermination()
    {
        if (terminationPipe[0] < 0)
            return;
        std::signal (SIGTERM, SIG_DFL);
        juce::LinuxEventLoop::unregisterFdCallback (terminationPipe[0]);
        for (auto& end : terminationPipe)
        {
            ::close (end);
            end = -1;
        }
    }

    std::unique_ptr<MainWindow> mainWindow;
};
} // namespace velmora::ui

namespace juce
{
extern int juce_argc;
extern const char* const* juce_argv;
} // namespace juce

// JUCE's own start, with a message loop that outlives an edit refused for
// want of ids: whichever menu, drop or key asked for it, the user is told
// and the program goes on.
int main (int argc, char* argv[])
{
    juce::juce_argc = argc;
    juce::juce_argv = argv;
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* {
        return new velmora::ui::VelmoraApplication();
    };

    juce::ScopedJuceInitialiser_GUI libraryInitialiser;
    const std::unique_ptr<juce::JUCEApplicationBase> app (juce::JUCEApplicationBase::createInstance());
    if (! app->initialiseApp())
        return app->shutdownApp();

    auto& velmora = static_cast<velmora::ui::VelmoraApplication&> (*app);
    velmora::ui::runRefusingEdits ([] { juce::MessageManager::getInstance()->runDispatchLoop(); },
                                   [&velmora] (const juce::String& reason) { velmora.showEditRefused (reason); });
    return app->shutdownApp();
}
