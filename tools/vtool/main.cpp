/*
 * Runs one named command of a command-line tool. Registrar constructors fill a shared map with
 * each command's function and usage text, and main looks up the first argument there, checks the
 * rest against the usage, starts JUCE and returns the command's result as the exit code. The other
 * functions are helpers for commands: they print JSON or errors, read options, write WAV files, or
 * keep the message loop running until a signal. Registration has to happen before main does its
 * lookup.
 */
#include "tools/vtool/Vtool.h"

#include "tools/vtool/Arguments.h"

#include "document/AtomicFile.h"
#include "document/JsonText.h"
#include "ui/XErrorHandlers.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <csignal>
#include <iostream>
#include <map>

namespace vtool
{
namespace
{
struct Command
{
    juce::String usage;
    CommandFn fn;
    UsageFn usageFor;
};

// A function-local static is built on first call, so a Registrar constructed during static
// initialisation finds a ready map whatever the order of the source files.
std::map<juce::String, Command>& registry()
{
    static std::map<juce::String, Command> commands;
    return commands;
}

// The defaults suit a mistake, with the list on stderr and exit code 2; a request for help passes
// stdout and 0 instead.
int printUsage (std::ostream& stream = std::cerr, int exitCode = 2)
{
    stream << "usage: vtool COMMAND [ARGS...]\ncommands:\n";
    for (const auto& [name, command] : registry())
        stream << "  " << name << " " << command.usage << "\n";
    return exitCode;
}
} // namespace

Registrar::Registrar (const char* name, const char* usage, CommandFn fn, UsageFn usageFor)
{
    // Assigning through the index means that a second registration under the same name replaces
    // the first.
    registry()[name] = Command { usage, std::move (fn), std::move (usageFor) };
}

int printJson (const juce::var& value)
{
    velmora::json::WriteOptions options;
    options.multiLine = true;
    options.newLine = "\n";
    std::cout << velmora::json::toString (value, options) << std::endl;
    return 0;
}

int fail (const juce::String& message)
{
    // One line per failure, ending in exactly one newline, whatever the
    // message brought with it, so callers can read errors line by line.
    std::cerr << "vtool: " << message.trimEnd() << std::endl;
    return 1;
}

namespace
{
// This is the type the standard lets a signal handler write to.
volatile std::sig_atomic_t stopRequested = 0;

void requestStop (int)
{
    stopRequested = 1;
}

// Signal handlers may only set a flag; the message thread looks at it.
struct StopWatcher : juce::Timer
{
    void timerCallback() override
    {
        if (stopRequested != 0)
        {
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    }
};
} // namespace

void runUntilStopSignal (const std::function<void()>& announce)
{
    // The handlers go in before the announcement, so a caller that signals as soon as it reads it
    // still gets an orderly stop. The flag then waits for the watcher's first tick, 50 ms into the
    // loop.
    std::signal (SIGINT, requestStop);
    std::signal (SIGTERM, requestStop);
    announce();
    StopWatcher watcher;
    watcher.startTimer (50);
    juce::MessageManager::getInstance()->runDispatchLoop();
    watcher.stopTimer();
}

juce::File fileArg (const juce::String& path)
{
    // An absolute path comes back unchanged, since getChildFile ignores the parent for those.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    // The var below takes a counted reference, which frees the object with its last holder.
    auto* obj = new juce::DynamicObject();
    for (const auto& [name, value] : members)
        obj->setProperty (name, value);
    return juce::var (obj);
}

juce::String optionValue (const juce::StringArray& args, const juce::String& name, const juce::String& fallback)
{
    const int at = args.indexOf (name);
    // An option that comes last has no value after it and yields the fallback: with one argument
    // in all, at is 0 and at + 1 is not below the size of 1.
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
}

double optionNumber (const juce::StringArray& args, const juce::String& name, double fallback)
{
    const auto text = optionValue (args, name);
    // Text that does not start with a number reads as 0, not as the fallback.
    return text.isEmpty() ? fallback : text.getDoubleValue();
}

bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, juce::String& error, int bits)
{
    velmora::AtomicFileWriter temp (file);
    bool written = false;
    // The writer and stream end with this block, before the commit below, because the WAV writer
    // completes its header when it is destroyed.
    if (auto stream = temp.openStream())
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
        if (writer != nullptr)
        {
            // Only a successful createWriterFor takes the stream over; after a failure the
            // unique_ptr still has to delete it.
            stream.release(); // the writer owns it now
            written = writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }
    }
    juce::String reason;
    if (! written)
        reason = temp.writeError();
    if (! written || ! temp.commit (&reason))
    {
        temp.abandon();
        error = reason.isNotEmpty() ? reason : "could not write " + file.getFullPathName();
        return false;
    }
    return true;
}

namespace
{
std::vector<NoteInstrumentOption>& noteOptions()
{
    static std::vector<NoteInstrumentOption> options;
    return options;
}
} // namespace

NoteOptionRegistrar::NoteOptionRegistrar (NoteInstrumentOption option)
{
    noteOptions().push_back (std::move (option));
}

const std::vector<NoteInstrumentOption>& noteInstrumentOptions()
{
    return noteOptions();
}
} // namespace vtool

int main (int argc, char* argv[])
{
    if (argc < 2)
        return vtool::printUsage();

    const juce::String name (argv[1]);
    if (name == "--help" || name == "help")
        return vtool::printUsage (std::cout, 0);

    const auto it = vtool::registry().find (name);
    if (it == vtool::registry().end())
    {
        std::cerr << "vtool: unknown command \"" << name << "\"\n";
        return vtool::printUsage();
    }

    juce::StringArray args;
    for (int i = 2; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto& command = it->second;
    // A command whose usage depends on its arguments works it out here, and the check and the
    // error text share the result.
    const auto usage = command.usageFor != nullptr ? command.usageFor (args) : command.usage;
    if (juce::String problem; ! vtool::checkArguments (usage, args, problem))
    {
        std::cerr << "vtool " << name << ": " << problem << "\nusage: vtool " << name << " " << usage << std::endl;
        return 1;
    }

    // Outside a JUCE application nothing else keeps an X error from ending
    // the process before a view's window is up.
    velmora::ui::installXErrorHandlers();
    // Engine code relies on a message manager for timers and async posts.
    juce::ScopedJuceInitialiser_GUI juceInit;
    // The JUCE initialiser sits outside the try, so it outlives both the command and the reporting
    // of its exception.
    try
    {
        return it->second.fn (args);
    }
    catch (const std::exception& e)
    {
        return vtool::fail (juce::String ("unexpected failure: ") + e.what());
    }
}
