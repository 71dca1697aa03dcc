#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/ProgramLoop.h"
#include "ui/HeldXEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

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
    }

    void shutdown() override { mainWindow.reset(); }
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
