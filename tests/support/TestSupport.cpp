/*
 * Gives tests a private home folder and ways to run outside programs and check what they print.
 * ScopedTempHome changes the environment of the whole process, so programs started while it lives
 * inherit the private folders. runVtoolForJson builds on runVtool for the run and on isStrictJson
 * for the check before JUCE parses the text.
 */
#include "support/TestSupport.h"

#include <cstdlib>
#include <stdexcept>

namespace velmora::test
{
namespace
{
const char* kHomeVariables[] = { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                 "XDG_DOCUMENTS_DIR", "XDG_MUSIC_DIR", "XDG_DESKTOP_DIR" };
}

ScopedTempHome::ScopedTempHome()
{
    // mkdtemp creates the folder atomically: test programs run in parallel
    // and must never share a home.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("velmora-test-home-XXXXXX")
                       .getFullPathName()
                       .toStdString();
    // mkdtemp writes the final name over the X characters in place, so the pattern is the real
    // path only after this call. A throw here leaves the environment untouched.
    if (::mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot create a temporary home");
    root = juce::File (pattern);
    root.getChildFile ("scratch").createDirectory();

    // The old values must be copied before the first setenv below, as the destructor has nothing
    // else to restore from.
    for (auto* name : kHomeVariables)
    {
        const char* old = std::getenv (name);
        saved.emplace_back (name, old ? std::optional<std::string> (old) : std::nullopt);
    }

    setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", root.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", root.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CACHE_HOME", root.getChildFile (".cache").getFullPathName().toRawUTF8(), 1);
    // Unset rather than redirected, so that an inherited value cannot lead to a real user folder.
    unsetenv ("XDG_DOCUMENTS_DIR");
    unsetenv ("XDG_MUSIC_DIR");
    unsetenv ("XDG_DESKTOP_DIR");
}

ScopedTempHome::~ScopedTempHome()
{
    for (const auto& [name, value] : saved)
    {
        // No stored value means the variable did not exist, which differs from one that was set
        // but empty.
        if (value)
            setenv (name.c_str(), value->c_str(), 1);
        else
            unsetenv (name.c_str());
    }
    root.deleteRecursively();
}

int runVtool (const juce::StringArray& args, juce::String* standardOut, juce::String* standardError)
{
    const auto errFile = juce::File::createTempFile ("vtool-stderr");
    juce::StringArray command;
    command.add ("/bin/sh");
    command.add ("-c");
    juce::String line = juce::String (VELMORA_VTOOL_PATH).quoted ('\'');
    // Each argument becomes one shell word. A quote inside it closes the word, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    for (const auto& a : args)
        line << " '" << a.replace ("'", "'\\''") << "'";
    line << " 2>" << errFile.getFullPathName().quoted ('\'');
    command.add (line);

    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return -1;

    // Reading comes before waiting: a child that fills the pipe would otherwise block and never
    // finish.
    const auto out = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    if (standardOut != nullptr)
        *standardOut = out;
    if (standardError != nullptr)
        *standardError = errFile.loadFileAsString();
    errFile.deleteFile();
    return (int) process.getExitCode();
}

juce::var runVtoolForJson (const juce::StringArray& args)
{
    juce::String out, err;
    const auto code = runVtool (args, &out, &err);
    // EXPECT does not stop the function, so the output is still checked and parsed after a bad
    // exit code.
    EXPECT_EQ (code, 0) << args.joinIntoString (" ") << ": " << err;
    juce::String reason;
    EXPECT_TRUE (isStrictJson (out, &reason)) << reason;
    return juce::JSON::parse (out);
}

bool isStrictJson (const juce::String& text, juce::String* reason)
{
    const auto input = juce::File::createTempFile ("strict-json");
    input.replaceWithText (text, false, false, nullptr);
    juce::ChildProcess process;
    // Python accepts NaN and Infinity by default; parse_constant is called for them, and raising
    // there turns them into a failed exit code.
    juce::StringArray command { "python3", "-c",
                                "import json,sys\n"
                                "def bad(c): raise ValueError('non-standard constant ' + c)\n"
                                "json.loads(open(sys.argv[1], encoding='utf-8').read(), parse_constant=bad)\n",
                                input.getFullPathName() };
    bool ok = false;
    if (process.start (command, juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut))
    {
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (30000);
        ok = process.getExitCode() == 0;
        if (! ok && reason != nullptr)
            *reason = output;
    }
    input.deleteFile();
    return ok;
}

juce::File testDataDir()
{
    return juce::File (VELMORA_TEST_DATA_DIR);
}
} // namespace velmora::test
