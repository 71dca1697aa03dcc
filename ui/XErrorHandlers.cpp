#include "ui/XErrorHandlers.h"

#include <dlfcn.h>

namespace velmora::ui
{
namespace
{
    // Errors are answers to requests already sent (a window JUCE has just
    // destroyed, an atom the server does not know); JUCE carries on without
    // the answer, as it does inside an application.
    int ignoreXError (void*, void*)
    {
        return 0;
    }
} // namespace

void installXErrorHandlers()
{
    // JUCE loads Xlib at run time rather than linking it, so we reach the same
    // library the same way; without it there are no windows to guard.
    void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr)
        return;
    using Handler = int (*) (void*, void*);
    using SetErrorHandler = Handler (*) (Handler);
    if (auto set = (SetErrorHandler) dlsym (x11, "XSetErrorHandler"))
        set (ignoreXError);
}
} // namespace velmora::ui
