#pragma once

// The few Xlib calls a test makes as a client of its own, taken at run time
// so the test program links no more than the program does.
#include <X11/Xlib.h>
#include <dlfcn.h>

namespace velmora::test
{
struct XlibCalls
{
    XlibCalls()
    {
        handle = dlopen ("libX11.so.6", RTLD_LAZY);
        if (handle == nullptr)
            return;
        openDisplay = (decltype (openDisplay)) dlsym (handle, "XOpenDisplay");
        closeDisplay = (decltype (closeDisplay)) dlsym (handle, "XCloseDisplay");
        internAtom = (decltype (internAtom)) dlsym (handle, "XInternAtom");
        sendEvent = (decltype (sendEvent)) dlsym (handle, "XSendEvent");
        sync = (decltype (sync)) dlsym (handle, "XSync");
        setErrorHandler = (decltype (setErrorHandler)) dlsym (handle, "XSetErrorHandler");
    }
    bool ok() const { return openDisplay && closeDisplay && internAtom && sendEvent && sync && setErrorHandler; }

    void* handle = nullptr;
    Display* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (Display*) = nullptr;
    Atom (*internAtom) (Display*, const char*, Bool) = nullptr;
    Status (*sendEvent) (Display*, Window, Bool, long, XEvent*) = nullptr;
    int (*sync) (Display*, Bool) = nullptr;
    XErrorHandler (*setErrorHandler) (XErrorHandler) = nullptr;
};
} // namespace velmora::test
