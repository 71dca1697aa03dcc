// Defaults the sanitizers read at start-up, so every test program reports
// the same way however it is started (ctest, by hand, under a debugger).
// Without a sanitizer nothing calls these.

extern "C"
{
// The plug-in and editor tests keep one X display open for the whole
// program on purpose (JUCE's window system closes it only at shutdown,
// after the leak check has run).
const char* __lsan_default_suppressions()
{
    return "leak:XOpenDisplay\n"
           "leak:libX11.so\n";
}

const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}
}
