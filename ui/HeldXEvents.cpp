// Xlib's declarations, which JUCE keeps out of its headers unless asked; this
// file is compiled without the shared precompiled header so that the ask
// comes before the first JUCE header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/HeldXEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>
// JUCE's reading of a connection's events, reached by its descriptor.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace velmora::ui
{
namespace
{
// The display's queue, read without asking the server anything.
int heldEvents (::Display* display)
{
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return QLength (display);
}

// The connection JUCE opened, if it opened one.
::Display* juceDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

// JUCE's own reading of the connection: every queued event, each to its window.
void handOnHeldEvents()
{
    if (auto* display = juceDisplay(); display != nullptr && heldEvents (display) > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (ConnectionNumber (display));
}

class HeldXEvents final : public juce::DeletedAtShutdown,
                          private juce::ComponentPeer::VBlankListener,
                          private juce::FocusChangeListener,
                          private juce::Timer
{
public:
    HeldXEvents()
    {
        instance = this;
        juce::Desktop::getInstance().addFocusChangeListener (this);
        timerCallback();
    }

    ~HeldXEvents() override
    {
        instance = nullptr;
        juce::Desktop::getInstance().removeFocusChangeListener (this);
        if (juce::ComponentPeer::isValidPeer (peer))
            peer->removeVBlankListener (this);
    }

    static inline HeldXEvents* instance = nullptr;

    bool ticksOnItsOwn() const { return isTimerRunning(); }

private:
    // Once a second while no window is up: hands on what waits and looks for
    // a window to ride on.
    void timerCallback() override
    {
        followAWindow();
        handOnHeldEvents();
    }

    // Every window that goes asks the desktop for a focus callback, so this
    // hears when the window ridden on has gone.
    void globalFocusChanged (juce::Component*) override { followAWindow(); }

    // Rides on a window's frame clock while there is one; the clock of its
    // own runs only while there is none.
    void followAWindow()
    {
        if (! juce::ComponentPeer::isValidPeer (peer))
            peer = pickWindow();
        if (peer == nullptr)
        {
            if (! isTimerRunning())
                startTimer (1000);
            return;
        }
        // A peer made where a gone one was is new to this listener; adding
        // one already there does nothing.
        peer->addVBlankListener (this);
        stopTimer();
    }

    // Inside a window's frame; what is handed on may close that window, so
    // it is handed on from a message of its own.
    void onVBlank() override
    {
        if (posted)
            return;
        if (auto* display = juceDisplay(); display == nullptr || heldEvents (display) == 0)
            return;
        posted = true;
        juce::MessageManager::callAsync ([] {
            if (instance == nullptr)
                return;
            instance->posted = false;
            handOnHeldEvents();
        });
    }

    // A top-level window, which lives longer than a menu or a tip.
    static juce::ComponentPeer* pickWindow()
    {
        juce::ComponentPeer* any = nullptr;
        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
            if (auto* candidate = juce::ComponentPeer::getPeer (i))
            {
                if (dynamic_cast<juce::TopLevelWindow*> (&candidate->getComponent()) != nullptr)
                    return candidate;
                if (any == nullptr)
                    any = candidate;
            }
        return any;
    }

    juce::ComponentPeer* peer = nullptr;
    bool posted = false;
};
} // namespace

void watchHeldXEvents()
{
    if (HeldXEvents::instance == nullptr)
        new HeldXEvents();
}

bool heldXEventsWatchTicksOnItsOwn() { return HeldXEvents::instance != nullptr && HeldXEvents::instance->ticksOnItsOwn(); }
} // namespace velmora::ui
