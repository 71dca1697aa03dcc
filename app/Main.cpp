#include "app/MainWindow.h"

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
    }

    void shutdown() override { mainWindow.reset(); }
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override { quit(); }

private:
    std::unique_ptr<MainWindow> mainWindow;
};
} // namespace velmora::ui

START_JUCE_APPLICATION (velmora::ui::VelmoraApplication)
