// vtool vst3: a headless VST3 host. Loads a bundle by path through JUCE's
// VST3 format, exactly as the program's plug-in host does, and reports what a
// host sees: identity, parameters, programs, renders and saved state.
#include "tools/vtool/Vtool.h"

#include "instruments/PluginHost.h"
#include "ui/HeldXEvents.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <iostream>

namespace
{
constexpr const char* kUsage =
    "info|programs|render|audition|save-state|load-state|window BUNDLE [ARGS] [--rate R] [--block N] [--program N] "
    "[--set KEY=VALUE]... [--values] [--notes LIST] [--seconds S] [--bpm B]  (programs [--values]; render OUT.wav [--notes N:ON:OFF[:VEL],...] [--seconds S] [--bpm B]; "
    "audition DIR [--notes ...] [--seconds S]; save-state OUT; load-state IN; window [--seconds S])";

// The defaults double as "not given" marks: program -1 leaves the program alone, bpm 0 means no
// transport, and negative seconds let render work out a length and window stay open until closed.
struct Options
{
    double rate = 48000.0;
    int block = 512;
    int program = -1;
    juce::StringArray sets;
    juce::String notes;
    double seconds = -1.0;
    double bpm = 0.0;
    bool values = false;
    juce::StringArray positional;
};

// Reads from index "from" on, stops at the first error, and checks the ranges once everything is
// read, so the order of the options does not matter.
bool parseOptions (const juce::StringArray& args, int from, Options& options, juce::String& error)
{
    for (int i = from; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // Moves the loop's own index on, so the value is not read again as an argument. At the end
        // of the list it sets the error and returns an empty text; whatever that text turns into
        // is dropped, because the error is tested right after the chain.
        auto next = [&] () -> juce::String
        {
            if (i + 1 >= args.size())
            {
                error = a + " needs a value";
                return {};
            }
            return args[++i];
        };
        if (a == "--rate") options.rate = next().getDoubleValue();
        else if (a == "--block") options.block = next().getIntValue();
        else if (a == "--program") options.program = next().getIntValue();
        else if (a == "--set") options.sets.add (next());
        else if (a == "--notes") options.notes = next();
        else if (a == "--seconds") options.seconds = next().getDoubleValue();
        else if (a == "--bpm") options.bpm = next().getDoubleValue();
        else if (a == "--values") options.values = true;
        else if (a.startsWith ("--")) error = "unknown option " + a;
        else options.positional.add (a);
        if (error.isNotEmpty())
            return false;
    }
    if (options.rate < 8000.0 || options.rate > 384000.0)
        error = "--rate must be between 8000 and 384000";
    else if (options.block < 16 || options.block > 8192)
        error = "--block must be between 16 and 8192";
    else if (options.bpm < 0.0 || options.bpm > 999.0)
        error = "--bpm must be between 0 and 999";
    return error.isEmpty();
}

// Times are in seconds from the start of the render.
struct Note
{
    int number;
    double on, off;
    int velocity;
};

// For example "60:0:1.5,64:0.5:1:80" gives note 60 from 0 to 1.5 s at the default velocity 100,
// and note 64 from 0.5 to 1 s at velocity 80. After a failure, notes may already hold the items
// before the bad one.
bool parseNotes (const juce::String& text, std::vector<Note>& notes, juce::String& error)
{
    for (const auto& item : juce::StringArray::fromTokens (text, ",", ""))
    {
        const auto fields = juce::StringArray::fromTokens (item.trim(), ":", "");
        if (fields.size() < 3 || fields.size() > 4)
        {
            error = "a note is N:ON:OFF[:VEL], not \"" + item + "\"";
            return false;
        }
        Note n { fields[0].getIntValue(), fields[1].getDoubleValue(), fields[2].getDoubleValue(),
                 fields.size() == 4 ? fields[3].getIntValue() : 100 };
        // Velocity 0 is refused because MIDI reads a note-on with velocity 0 as a note-off. ON and
        // OFF may be equal.
        if (n.number < 0 || n.number > 127 || n.on < 0.0 || n.off < n.on || n.velocity < 1 || n.velocity > 127)
        {
            error = "a note needs 0..127, 0 <= ON <= OFF and a velocity 1..127: \"" + item + "\"";
            return false;
        }
        notes.push_back (n);
    }
    return true;
}

// Gives the plug-in a playing transport at a fixed tempo.
class FixedTempoPlayHead : public juce::AudioPlayHead
{
public:
    FixedTempoPlayHead (double bpmToUse, double rateToUse) : bpm (bpmToUse), rate (rateToUse) {}

    // Everything is derived from the sample count, so the positions cannot drift apart. At 48000
    // Hz and 120 bpm, 48000 samples are 1 second and 2 quarter notes.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setTimeInSamples (samples);
        info.setTimeInSeconds ((double) samples / rate);
        info.setPpqPosition ((double) samples / rate * bpm / 60.0);
        info.setIsPlaying (true);
        return info;
    }

    // Start of the current block. render moves it on after each processBlock, so the plug-in sees
    // the position of the block's first sample.
    juce::int64 samples = 0;

private:
    double bpm, rate;
};

// Owns the loaded plug-in. load must succeed before the other non-static methods are called, since
// they use instance without testing it.
class Host
{
public:
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::PluginDescription description;

    bool load (const juce::String& bundlePath, const Options& options, juce::String& error)
    {
        const auto bundle = vtool::fileArg (bundlePath);
        if (! bundle.exists())
        {
            error = "no such bundle: " + bundle.getFullPathName();
            return false;
        }
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundle.getFullPathName());
        if (types.isEmpty())
        {
            error = "no VST3 plug-in found in " + bundle.getFullPathName();
            return false;
        }
        // The first plug-in in the bundle is taken. It is copied because types deletes its
        // descriptions when this method returns.
        description = *types[0];
        instance = format.createInstanceFromDescription (description, options.rate, options.block, error);
        if (instance == nullptr)
        {
            // Keeps the format's own message and fills one in only when it gave none.
            if (error.isEmpty())
                error = "could not create " + description.name;
            return false;
        }
        // Prepares for blocks of up to options.block samples; settle and render stay within that
        // size.
        instance->prepareToPlay (options.rate, options.block);
        return true;
    }

    // The program comes first and the --set values go on top of it, in the order given, so the
    // last of two sets for one parameter wins.
    bool applyProgramAndSets (const Options& options, juce::String& error)
    {
        if (options.program >= 0)
        {
            // Programs count from 0: with 8 programs, 7 is the last one accepted.
            if (options.program >= instance->getNumPrograms())
            {
                error = "--program " + juce::String (options.program) + " is past the last program ("
                        + juce::String (instance->getNumPrograms() - 1) + ")";
                return false;
            }
            instance->setCurrentProgram (options.program);
            // The change reaches the processor with the next block; settle it
            // first so it cannot overwrite the values set below.
            settle();
        }
        for (const auto& set : options.sets)
        {
            // Splits at the first "=", so "Mode=A=B" sets Mode to "A=B". Without any "=" the key
            // would be the whole text, which is why the test below looks for the sign as well as
            // for an empty key.
            const auto key = set.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto text = set.fromFirstOccurrenceOf ("=", false, false).trim();
            if (! set.contains ("=") || key.isEmpty())
            {
                error = "--set takes KEY=VALUE, not \"" + set + "\"";
                return false;
            }
            auto* parameter = find (key);
            if (parameter == nullptr)
            {
                error = "no parameter \"" + key + "\"";
                return false;
            }
            parameter->setValueNotifyingHost (valueFor (*parameter, text));
        }
        // One pass delivers all the sets together, so that what follows reads or renders the new
        // values.
        settle();
        return true;
    }

    // Lets the plug-in's queued messages and parameter changes arrive.
    void settle()
    {
        // The silent block carries waiting parameter changes to the processor, the 20 ms of
        // message loop let the plug-in's queued callbacks run, and the reset then clears voices
        // and tails so that the next render does not start with leftovers.
        juce::AudioBuffer<float> silence (channels(), instance->getBlockSize());
        juce::MidiBuffer none;
        silence.clear();
        instance->processBlock (silence, none);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        instance->reset();
    }

    // processBlock works in place, with inputs and outputs sharing one buffer, so the buffer needs
    // the larger of the two counts. An instrument with 0 inputs and 2 outputs gets 2 channels.
    int channels() const
    {
        return std::max (1, std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()));
    }

    // A string id (through the VST3 id JUCE derives from it), a VST3 id, or a display name.
    juce::AudioProcessorParameter* find (const juce::String& key) const
    {
        // The mask clears the top bit, so a hash of 0x80000005 becomes 5, written in decimal like
        // the ids it is compared with.
        const auto derived = juce::String ((juce::uint32) key.hashCode() & 0x7fffffffu);
        // The key is tried as an id, then its derived id, and only then as a display name, so an
        // id wins over another parameter's equal name. Among equal names the first one is
        // returned.
        for (const auto& id : { key, derived })
            for (auto* p : instance->getParameters())
                if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                    if (hosted->getParameterID() == id)
                        return p;
        for (auto* p : instance->getParameters())
            if (p->getName (1024) == key)
                return p;
        return nullptr;
    }

    // Returns 0 for a parameter to be treated as continuous. At least 2 steps are needed because
    // callers divide by steps - 1, and the upper limit keeps out the huge step count JUCE reports
    // by default, which would make valueTexts build an enormous list.
    static int stepsOf (const juce::AudioProcessorParameter& p)
    {
        const int steps = p.getNumSteps();
        return (p.isDiscrete() || p.isBoolean()) && steps >= 2 && steps <= 1024 ? steps : 0;
    }

    static juce::StringArray valueTexts (const juce::AudioProcessorParameter& p)
    {
        juce::StringArray texts;
        const int steps = stepsOf (p);
        // Steps are spread evenly over the normalised range: 5 steps are read at 0, 0.25, 0.5,
        // 0.75 and 1.
        for (int i = 0; i < steps; ++i)
            texts.add (p.getText ((float) i / (float) (steps - 1), 1024));
        return texts;
    }

    // The parameter's own text, else for a stepped parameter the step index.
    static float valueFor (juce::AudioProcessorParameter& p, const juce::String& text)
    {
        // Names come before indexes. With the texts "1", "2", "4", the text "2" picks the second
        // step and not index 2. The name must match exactly, including case.
        if (const int steps = stepsOf (p))
        {
            const int named = valueTexts (p).indexOf (text);
            if (named >= 0)
                return (float) named / (float) (steps - 1);
            // containsOnly is also true for an empty text, hence the second test. Allowing digits
            // alone rules out negative indexes. With 5 unnamed matches failing, "3" gives 3 / 4 =
            // 0.75.
            if (text.containsOnly ("0123456789") && text.isNotEmpty() && text.getIntValue() < steps)
                return (float) text.getIntValue() / (float) (steps - 1);
        }
        return p.getValueForText (text);
    }

    // What a host shows: the automatable parameters (JUCE's plug-ins also
    // expose thousands of hidden MIDI controller parameters).
    juce::Array<juce::AudioProcessorParameter*> shownParameters() const
    {
        juce::Array<juce::AudioProcessorParameter*> shown;
        for (auto* p : instance->getParameters())
            if (p->isAutomatable())
                shown.add (p);
        return shown;
    }

    // Keyed by display name, so parameters that share a name share one entry and the last one's
    // value stays. The var takes ownership of the object.
    juce::var currentValues() const
    {
        auto* values = new juce::DynamicObject();
        for (auto* p : shownParameters())
            values->setProperty (p->getName (1024), p->getCurrentValueAsText());
        return juce::var (values);
    }

    // Works on a copy of the current layout with just the first output bus replaced, so asking
    // changes nothing in the plug-in. A plug-in without output buses supports none of the sets.
    // The processor must be inactive, see info.
    bool supports (const juce::AudioChannelSet& set) const
    {
        auto layout = instance->getBusesLayout();
        if (layout.outputBuses.isEmpty())
            return false;
        layout.outputBuses.getReference (0) = set;
        return instance->checkBusesLayoutSupported (layout);
    }

private:
    juce::VST3PluginFormat format;
};

struct Stats
{
    float peak = 0.0f;
    double rms = 0.0;
    int nonFinite = 0;
};

// Pools the samples of all channels. NaN and infinite samples are counted apart and left out,
// since a single one would spoil the sum: 1, 0 and NaN give peak 1, rms 0.707 and nonFinite 1.
// With no finite sample the rms is 0 rather than a division by zero.
Stats measure (const juce::AudioBuffer<float>& audio)
{
    Stats s;
    double sum = 0.0;
    juce::int64 count = 0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const float v = audio.getSample (c, i);
            if (! std::isfinite (v))
            {
                ++s.nonFinite;
                continue;
            }
            s.peak = std::max (s.peak, std::abs (v));
            sum += (double) v * v;
            ++count;
        }
    s.rms = count > 0 ? std::sqrt (sum / (double) count) : 0.0;
    return s;
}

// Runs the plug-in block by block, as fast as it can, and gathers its output in one buffer. It
// starts from whatever state the plug-in is in, so callers settle it first.
juce::AudioBuffer<float> render (Host& host, const Options& options, const std::vector<Note>& notes)
{
    auto& plugin = *host.instance;
    double seconds = options.seconds;
    // Without a length the render lasts 2 seconds, or until 1 second after the last note-off if
    // that is later: a note ending at 1.5 s gives 2.5 s.
    if (seconds <= 0.0)
    {
        seconds = 2.0;
        for (const auto& n : notes)
            seconds = std::max (seconds, n.off + 1.0);
    }
    const int total = (int) std::ceil (seconds * options.rate);
    const int outputs = std::max (1, plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> result (outputs, total);
    juce::AudioBuffer<float> block (host.channels(), options.block);
    juce::MidiBuffer midi;

    std::unique_ptr<FixedTempoPlayHead> playHead;
    if (options.bpm > 0.0)
    {
        playHead = std::make_unique<FixedTempoPlayHead> (options.bpm, options.rate);
        plugin.setPlayHead (playHead.get());
    }

    auto sampleOf = [&options] (double t) { return (juce::int64) std::llround (t * options.rate); };
    for (int start = 0; start < total; start += options.block)
    {
        // The last block may be shorter. 2.5 s at 48000 Hz are 120000 samples: 234 blocks of 512
        // and one of 192.
        const int length = std::min (options.block, total - start);
        midi.clear();
        for (const auto& n : notes)
        {
            // The block's range includes its start and excludes its end, so an event on a boundary
            // is sent once: with blocks of 512, sample 512 goes to the second block at offset 0.
            // Events past the end of the render are not sent.
            const auto on = sampleOf (n.on), off = sampleOf (n.off);
            if (on >= start && on < start + length)
                midi.addEvent (juce::MidiMessage::noteOn (1, n.number, (juce::uint8) n.velocity), (int) (on - start));
            if (off >= start && off < start + length)
                midi.addEvent (juce::MidiMessage::noteOff (1, n.number), (int) (off - start));
        }
        // The final argument keeps the memory already allocated when the size shrinks. The clear
        // after it matters because the buffer still holds the previous output, which would
        // otherwise be fed back as input.
        block.setSize (host.channels(), length, false, false, true);
        block.clear();
        plugin.processBlock (block, midi);
        for (int c = 0; c < outputs; ++c)
            result.copyFrom (c, start, block, c, 0, length);
        if (playHead != nullptr)
            playHead->samples += length;
    }
    // The play head is destroyed when this function returns, so the plug-in must let go of its
    // pointer before that.
    plugin.setPlayHead (nullptr);
    return result;
}

juce::var statsVar (const Stats& s)
{
    return vtool::object ({ { "peak", s.peak }, { "rms", s.rms }, { "nonFinite", s.nonFinite } });
}

int info (Host& host)
{
    auto& plugin = *host.instance;
    juce::Array<juce::var> parameters;
    for (auto* p : host.shownParameters())
    {
        // Stays empty for a continuous parameter; minText and maxText then show its range.
        juce::Array<juce::var> texts;
        for (const auto& t : Host::valueTexts (*p))
            texts.add (t);
        parameters.add (vtool::object ({ { "name", p->getName (1024) },
                                         { "defaultText", p->getText (p->getDefaultValue(), 1024) },
                                         { "minText", p->getText (0.0f, 1024) },
                                         { "maxText", p->getText (1.0f, 1024) },
                                         { "valueTexts", texts } }));
    }
    // An active VST3 processor cannot be asked about other layouts.
    plugin.releaseResources();
    // The plug-in is not prepared again after this, so nothing that processes audio may follow;
    // run returns straight after info.
    const auto layouts = vtool::object ({ { "mono", host.supports (juce::AudioChannelSet::mono()) },
                                          { "stereo", host.supports (juce::AudioChannelSet::stereo()) },
                                          { "5.1", host.supports (juce::AudioChannelSet::create5point1()) } });
    return vtool::printJson (vtool::object ({ { "name", plugin.getName() },
                                              { "vendor", host.description.manufacturerName },
                                              { "version", host.description.version },
                                              { "category", host.description.category },
                                              { "inputs", plugin.getTotalNumInputChannels() },
                                              { "outputs", plugin.getTotalNumOutputChannels() },
                                              { "acceptsMidi", plugin.acceptsMidi() },
                                              { "tail", plugin.getTailLengthSeconds() },
                                              { "layouts", layouts },
                                              { "parameters", parameters } }));
}

int programs (Host& host, const Options& options)
{
    auto& plugin = *host.instance;
    juce::Array<juce::var> list;
    const int count = plugin.getNumPrograms();
    for (int i = 0; i < count; ++i)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("name", plugin.getProgramName (i));
        // Names can be read without switching programs, values cannot. With --values each program
        // is selected and settled before its values are read, which leaves the last one selected.
        if (options.values)
        {
            plugin.setCurrentProgram (i);
            host.settle();
            entry->setProperty ("values", host.currentValues());
        }
        list.add (juce::var (entry));
    }
    return vtool::printJson (vtool::object ({ { "count", count }, { "programs", list } }));
}

// The plug-in's editor in the host's editor window, titled with the plug-in's
// name, for S seconds (until closed without --seconds).
int window (Host& host, const Options& options)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return vtool::fail ("a window needs a display");
    auto& plugin = *host.instance;
    auto* editor = plugin.hasEditor() ? plugin.createEditorIfNeeded() : nullptr;
    if (editor == nullptr)
        return vtool::fail (plugin.getName() + " has no editor");

    velmora::ui::watchHeldXEvents();
    auto* messages = juce::MessageManager::getInstance();
    // Closing the window calls the function given here, which ends the message loop started below
    // and so lets this function return.
    velmora::PluginEditorWindow shown (plugin.getName(), editor, [messages] { messages->stopDispatchLoop(); });
    shown.centreWithSize (shown.getWidth(), shown.getHeight());
    shown.setVisible (true);
    vtool::printJson (vtool::object ({ { "title", shown.getName() },
                                       { "width", editor->getWidth() },
                                       { "height", editor->getHeight() } }));
    // The loop below may run for a long time; flushing lets a reader at the other end of a pipe
    // have the size while the window is still open.
    std::cout.flush();
    // Zero seconds counts as given and closes the window almost at once, while render treats zero
    // as no length.
    if (options.seconds >= 0.0)
        messages->runDispatchLoopUntil ((int) (options.seconds * 1000.0));
    else
        messages->runDispatchLoop();
    return 0;
}

// Shared by save-state and load-state, so the two reports have the same form and can be compared
// to see whether a state came back whole.
juce::var stateReport (Host& host)
{
    auto& plugin = *host.instance;
    const int program = plugin.getCurrentProgram();
    return vtool::object ({ { "program", program },
                            { "programName", plugin.getProgramName (program) },
                            { "values", host.currentValues() } });
}

// Expects the subcommand, the bundle, then options and paths. The arguments are checked before the
// plug-in is loaded, so a mistyped command does not run any of its code.
int run (const juce::StringArray& args)
{
    if (args.size() < 2)
        return vtool::fail (juce::String ("usage: vst3 ") + kUsage);
    const auto sub = args[0];
    Options options;
    juce::String error;
    if (! parseOptions (args, 2, options, error))
        return vtool::fail (error);
    std::vector<Note> notes;
    if (options.notes.isNotEmpty() && ! parseNotes (options.notes, notes, error))
        return vtool::fail (error);

    const bool takesPath = sub == "render" || sub == "audition" || sub == "save-state" || sub == "load-state";
    // load-state is the last branch below and has no test of its own, so an unknown subcommand has
    // to be turned away here.
    if (sub != "info" && sub != "programs" && sub != "window" && ! takesPath)
        return vtool::fail (juce::String ("usage: vst3 ") + kUsage);
    if (options.positional.size() != (takesPath ? 1 : 0))
        return vtool::fail ("vst3 " + sub + (takesPath ? " takes one path after the bundle" : " takes no path"));

    Host host;
    // The order matters: the program and sets need the instance, and they are skipped when loading
    // fails. They apply to every subcommand.
    if (! host.load (args[1], options, error) || ! host.applyProgramAndSets (options, error))
        return vtool::fail (error);

    if (sub == "info")
        return info (host);
    if (sub == "programs")
        return programs (host, options);
    if (sub == "window")
        return window (host, options);

    const auto path = vtool::fileArg (options.positional[0]);
    if (sub == "render")
    {
        const auto audio = render (host, options, notes);
        if (! vtool::writeWavFile (path, audio, options.rate, error))
            return vtool::fail (error);
        return vtool::printJson (statsVar (measure (audio)));
    }
    if (sub == "audition")
    {
        if (! path.createDirectory())
            return vtool::fail ("could not create " + path.getFullPathName());
        // Without --notes, middle C is played for 1 second at velocity 100, which with the default
        // length makes 2 seconds per program.
        if (notes.empty())
            notes.push_back ({ 60, 0.0, 1.0, 100 });
        juce::Array<juce::var> list;
        for (int i = 0; i < host.instance->getNumPrograms(); ++i)
        {
            host.instance->setCurrentProgram (i);
            // Without this the program change would arrive during the render, and the tail of the
            // previous program could run into this one's file.
            host.settle();
            const auto audio = render (host, options, notes);
            // Files are named by program index with at least three digits, such as 007.wav, so
            // they sort in program order up to 999.
            if (! vtool::writeWavFile (path.getChildFile (juce::String (i).paddedLeft ('0', 3) + ".wav"), audio,
                                       options.rate, error))
                return vtool::fail (error);
            auto entry = statsVar (measure (audio));
            entry.getDynamicObject()->setProperty ("name", host.instance->getProgramName (i));
            list.add (entry);
        }
        return vtool::printJson (vtool::object ({ { "programs", list } }));
    }
    if (sub == "save-state")
    {
        // The state is taken after --program and --set have been applied, so those options can be
        // used to compose the state that is saved.
        juce::MemoryBlock state;
        host.instance->getStateInformation (state);
        if (! path.replaceWithData (state.getData(), state.getSize()))
            return vtool::fail ("could not write " + path.getFullPathName());
        return vtool::printJson (stateReport (host));
    }
    // load-state: the state goes into the new instance just made.
    juce::MemoryBlock state;
    if (! path.loadFileAsData (state))
        return vtool::fail ("could not read " + path.getFullPathName());
    // Loaded after --program and --set, so the saved state goes on top of them. It is settled
    // before the report so that the values read are the restored ones.
    host.instance->setStateInformation (state.getData(), (int) state.getSize());
    host.settle();
    return vtool::printJson (stateReport (host));
}

vtool::Registrar vst3 ("vst3", kUsage, run);
} // namespace
