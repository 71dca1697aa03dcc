#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::ui
{
class MainComponent;

inline constexpr const char* kProgramName = "Velmora";
inline constexpr const char* kProgramVersion = "0.1.0";

// What the program does with the user's files before its window opens:
// completes staged instrument installs, writes the demo song into the
// projects folder when it is missing and lists it among the recent projects
// when there is no recent list yet.
// Nothing here is reported and nothing stops the start.
void prepareUserFilesAtStartup();

// The one main window; it owns the main component and, once it is on
// screen, posts the main component's first-song step.
class MainWindow : public juce::DocumentWindow
{
public:
    static constexpr const char* title = "Velmora Studio - Hybrid Tracker DAW";

    // `content` null builds the program's own main component.
    explicit MainWindow (const juce::String& name, MainComponent* content = nullptr);

    void closeButtonPressed() override;

    MainComponent& getMainComponent() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
} // namespace velmora::ui
