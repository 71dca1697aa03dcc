#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace velmora
{
class AudioEngine;
struct Project;
class SkinManager;
namespace ui
{
class MainComponent;
}
}

namespace juce
{
class Component;
}

// vtool: the headless harness over the library. Each area registers its
// subcommands from its own cmd_<area>.cpp with a file-scope Registrar.
namespace vtool
{
using CommandFn = std::function<int (const juce::StringArray& args)>;
// The usage line of a command whose options depend on its arguments (the
// view `snapshot` and `window` show).
using UsageFn = std::function<juce::String (const juce::StringArray& args)>;

// A command is only run once its arguments fit its usage line (see
// Arguments.cpp); otherwise vtool prints what does not fit and the usage.
struct Registrar
{
    Registrar (const char* name, const char* usage, CommandFn fn, UsageFn usageFor = nullptr);
};

// Prints a value as JSON on standard output; returns 0 for the caller's convenience.
int printJson (const juce::var& value);

// Prints the message on standard error; returns the failing exit code.
int fail (const juce::String& message);

// Resolves a command-line path against the current working directory.
juce::File fileArg (const juce::String& path);

// For the serving commands: catches SIGINT and SIGTERM, calls `announce`
// (which says the command is ready), then runs the message loop until one of
// the signals arrives.
void runUntilStopSignal (const std::function<void()>& announce);

// Builds a JSON object from name/value pairs in the given order.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members);

// The value after `name` in the arguments, or the fallback when it is absent.
juce::String optionValue (const juce::StringArray& args, const juce::String& name, const juce::String& fallback = {});

// The song file at `path`; false with the reader's error, or "could not read
// PATH" where it gave none.
bool readSongFile (const juce::String& path, velmora::Project& song, juce::String& error);
// readSongFile, then the engine loads the song.
bool loadSongFile (velmora::AudioEngine& engine, const juce::String& path, juce::String& error);
// `--skin ID` makes that skin the current one; false with "unknown skin id"
// when no skin has the id. Without the option the skin stays.
bool applySkinOption (velmora::SkinManager& skins, const juce::StringArray& args, juce::String& error);
double optionNumber (const juce::StringArray& args, const juce::String& name, double fallback);

// Writes float WAV (or integer PCM of `bits`) through a temporary file, so a
// failed write never leaves a half file at the target.
bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, juce::String& error,
                   int bits = 32);

// `vtool note` can add a new instrument to the song before it plays; each
// instrument family registers the option that does so from its own file.
// `add` consumes its values (the arguments after the flag), adds the
// instrument through the engine and returns its pool index, or -1 with `error`.
struct NoteInstrumentOption
{
    juce::String flag;
    juce::String usage;
    std::function<int (const juce::StringArray& args, int flagIndex, velmora::AudioEngine& engine, juce::String& error)> add;
};

struct NoteOptionRegistrar
{
    explicit NoteOptionRegistrar (NoteInstrumentOption option);
};

const std::vector<NoteInstrumentOption>& noteInstrumentOptions();

// The main component as the program builds it, without an audio device,
// with --skin applied and the song file opened; null with `error`.
std::unique_ptr<velmora::ui::MainComponent> openMainComponent (const juce::String& songPath, const juce::StringArray& args,
                                                               juce::String& error);

// A view that `vtool snapshot VIEW` and `vtool window VIEW` show besides
// "main": `make` builds it over the main component's engine and skins, at
// its default size (which --size then overrides), or returns null with `error`.
struct SnapshotView
{
    juce::String name;
    int defaultWidth = 0, defaultHeight = 0;
    std::function<std::unique_ptr<juce::Component> (velmora::ui::MainComponent&, const juce::StringArray& args,
                                                    juce::String& error)>
        make;
    // The options `make` reads, in the usage line's form ("[--track T]").
    const char* options = "";
};

struct SnapshotViewRegistrar
{
    explicit SnapshotViewRegistrar (SnapshotView view);
};

const SnapshotView* findSnapshotView (const juce::String& name);

// A view whose `snapshot` and `window` commands take options of their own,
// each given the whole argument list (view name first); `window` may be
// null. Its command file registers it with a ViewCommandsRegistrar.
struct ViewCommands
{
    juce::String name;
    int (*snapshot) (const juce::StringArray&) = nullptr;
    int (*window) (const juce::StringArray&) = nullptr;
    // What each takes after `snapshot` or `window`, view name first, in the
    // usage line's form: the arguments are checked against it.
    const char* snapshotUsage = "";
    const char* windowUsage = "";
};

struct ViewCommandsRegistrar
{
    explicit ViewCommandsRegistrar (ViewCommands view);
};

const ViewCommands* findViewCommands (const juce::String& name);

// `vtool snapshot library|loops ...`: the pattern library panel or the loop dialog (cmd_patternlib.cpp).
int patternViewSnapshot (const juce::StringArray& args);
} // namespace vtool
