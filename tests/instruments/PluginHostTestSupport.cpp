#include "PluginHostTestSupport.h"

#include "views/XErrorHandlers.h"

#include <cstdlib>
#include <dlfcn.h>

namespace
{
// JUCE only looks up the window-manager atoms that already exist, and a bare
// Xvfb server without a window manager has none, which makes JUCE's window
// calls fail. Creating them once on the server stands in for a window manager.
void internWindowManagerAtoms()
{
    const char* display = std::getenv ("DISPLAY");
    if (display == nullptr || *display == 0)
        return;

    void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr)
        return;
    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    auto open = (OpenDisplay) dlsym (x11, "XOpenDisplay");
    auto intern = (InternAtom) dlsym (x11, "XInternAtom");
    if (open == nullptr || intern == nullptr)
        return;
    if (void* connection = open (display))
    {
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_USER_TIME", "_NET_ACTIVE_WINDOW", "_NET_WM_PID", "_NET_WM_WINDOW_TYPE",
                                  "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_MOTIF_WM_HINTS", "_NET_WM_WINDOW_TYPE_NORMAL",
                                  "_NET_WM_NAME", "_NET_WM_ICON", "_NET_FRAME_EXTENTS", "_NET_WM_STATE_SKIP_TASKBAR" })
            intern (connection, name, 0);
        // Kept open: a server resets, dropping its atoms, when its last client leaves.
    }
}

class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Must come first: JUCE reads the atoms when it connects to the display.
        internWindowManagerAtoms();
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        velmora::ui::installXErrorHandlers();
    }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
} // namespace
