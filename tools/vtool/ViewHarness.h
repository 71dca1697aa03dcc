#pragma once

// What the view commands (arrangement, live, palette, tracker, the shell's
// windows) share in setting a view up and showing it: the device-less engine
// with the song and the skins, and the real window that runs until closed.
#include "tools/vtool/Vtool.h"

#include "document/Project.h"
#include "engine/AudioEngine.h"
#include "ui/SkinManager.h"
#include "ui/XErrorHandlers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace vtool
{
// A song on an engine without a device, and the skins a view paints with.
struct ViewSong
{
    juce::ScopedJuceInitialiser_GUI gui;
    velmora::SkinManager skins { juce::File() };
    velmora::AudioEngine engine { velmora::AudioEngine::Role::offline };

    // `--skin` applied, then the song of the path loaded; false with the error.
    bool openSong (const juce::String& songPath, const juce::StringArray& args, juce::String& error)
    {
        if (! applySkinOption (skins, args, error))
            return false;
        velmora::Project song;
        if (! readSongFile (songPath, song, error))
            return false;
        engine.loadProject (std::move (song));
        return true;
    }
};

// A view in a real top-level window of its own size; closing the window ends
// the message loop.
class ViewWindow : public juce::DocumentWindow
{
public:
    ViewWindow (const juce::String& name, juce::Component* content)
        : juce::DocumentWindow (name, juce::Colour (0xff101216), juce::DocumentWindow::allButtons, true)
    {
        setUsingNativeTitleBar (true);
        setContentNonOwned (content, true);
        setResizable (true, true);
        centreWithSize (content->getWidth(), content->getHeight());
        setVisible (true);
    }

    void closeButtonPressed() override { juce::MessageManager::getInstance()->stopDispatchLoop(); }
};

// False with the error where there is no display; otherwise the X error
// handlers are in place before the first window.
inline bool prepareForWindows (juce::String& error)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        error = "a window needs a display";
        return false;
    }
    velmora::ui::installXErrorHandlers();
    return true;
}

// Prints the window's line (the view, the title and the content's size), then
// runs the message loop until the window is closed and takes the content back.
inline void runWindowUntilClosed (ViewWindow& window, const juce::String& view, const juce::Component& content)
{
    printJson (object ({ { "view", view },
                         { "title", window.getName() },
                         { "width", content.getWidth() },
                         { "height", content.getHeight() } }));
    std::cout.flush();
    juce::MessageManager::getInstance()->runDispatchLoop();
    window.clearContentComponent();
}
} // namespace vtool
