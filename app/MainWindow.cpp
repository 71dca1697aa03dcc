#include "app/MainWindow.h"

#include "app/updates/InstrumentInstaller.h"
#include "app/MainComponent.h"
#include "document/DemoProject.h"
#include "document/FolderSettings.h"
#include "document/RecentProjects.h"

namespace velmora::ui
{
void prepareUserFilesAtStartup()
{
    installPendingInstruments();
    const auto projects = FolderSettings::instance().getFolder (FolderSettings::projects);
    juce::String demoPath;
    writeDemoProjectFile (projects, &demoPath);
    // The demo joins only a list that does not exist yet: once the user has
    // a list, its order is theirs.
    if (const juce::File demo (demoPath); demo.existsAsFile())
        RecentProjects::instance().addOnFirstRun (demo.getFullPathName());
}

MainWindow::MainWindow (const juce::String& name, MainComponent* content)
    : juce::DocumentWindow (name, juce::Colour (0xff101216), juce::DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    setContentOwned (content != nullptr ? content : new MainComponent(), true);
    setResizable (true, true);
    setResizeLimits (1024, 640, 8192, 4320);
    centreWithSize (MainComponent::kDefaultWidth, MainComponent::kDefaultHeight);
    setVisible (true);
    // Keys reach the main component (Space, the note keys) even before any
    // panel was clicked: the window hands the focus on instead of keeping it.
    setWantsKeyboardFocus (false);
    getMainComponent().grabKeyboardFocus();

    // The first song loads once the window is on screen.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MainComponent> (&getMainComponent())] {
        if (safe != nullptr)
            safe->postShowInit();
    });
}

void MainWindow::closeButtonPressed()
{
    // The application asks about unsaved changes before it quits.
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

MainComponent& MainWindow::getMainComponent() const
{
    return *static_cast<MainComponent*> (getContentComponent());
}
} // namespace velmora::ui
