// MIDI controller commands: a script of ports plugged in and messages sent,
// played against the real engine (no audio device) on stand-in ports.
#include "tools/vtool/Vtool.h"

#include "document/ProjectSerializer.h"
#include "engine/AudioEngine.h"
#include "engine/StandInMidiPorts.h"

#include <juce_events/juce_events.h>

#include <thread>

namespace
{
constexpr const char* kUsage = "usage: vtool midi SONG SCRIPT [--save OUT_SONG]";

// Gives the bytes as two-digit lower-case hex parted by spaces, the form `send` reads. The padding
// keeps a small value at two digits, so 0x05 becomes "05".
juce::String hexOf (const juce::MidiMessage& m)
{
    juce::StringArray bytes;
    for (int i = 0; i < m.getRawDataSize(); ++i)
        bytes.add (juce::String::toHexString ((int) m.getRawData()[i]).paddedLeft ('0', 2));
    return bytes.joinIntoString (" ");
}

// `word "quoted name" rest...` into the word, the name and the rest.
bool splitStep (const juce::String& line, juce::String& word, juce::String& name, juce::String& rest)
{
    // Without a space the whole line is the word and the tail is empty, so a bare `wait` leaves
    // `name` empty and is refused later by the step's own check.
    word = line.upToFirstOccurrenceOf (" ", false, false);
    auto tail = line.fromFirstOccurrenceOf (" ", false, false).trim();
    if (tail.startsWithChar ('"'))
    {
        // The search starts at 1 to pass the opening quote. With `send "My Keys" 90 3c 64` the
        // closing quote is at 8 in the tail, which gives the name My Keys and the rest 90 3c 64.
        const auto close = tail.indexOfChar (1, '"');
        if (close < 0)
            return false;
        name = tail.substring (1, close);
        rest = tail.substring (close + 1).trim();
    }
    else
    {
        name = tail.upToFirstOccurrenceOf (" ", false, false);
        rest = tail.fromFirstOccurrenceOf (" ", false, false).trim();
    }
    return true;
}

// A whole number written in digits alone, from `lowest` to `highest`.
bool parseWholeNumber (const juce::String& text, int lowest, int highest, int& out)
{
    // Nine digits reach at most 999999999, which fits an int, so the conversion below cannot
    // overflow. A sign or a decimal point is refused here too.
    if (text.isEmpty() || text.length() > 9 || ! text.containsOnly ("0123456789"))
        return false;
    // `out` is written before the range check, so it may hold an out-of-range number when the
    // result is false.
    out = text.getIntValue();
    return out >= lowest && out <= highest;
}

// What a refused step was given, for its message.
juce::String given (const juce::String& text)
{
    // An empty text adds nothing, so the message does not end in a bare colon.
    return text.isEmpty() ? juce::String() : ": " + text;
}

// Accepts exactly one complete message written as hex bytes, such as `90 3c 64`. `out` is set only
// on success.
bool parseMessage (const juce::String& text, juce::MidiMessage& out)
{
    juce::StringArray tokens;
    tokens.addTokens (text, " ", "");
    tokens.removeEmptyStrings();
    std::vector<juce::uint8> bytes;
    for (const auto& t : tokens)
    {
        // One or two hex digits make a byte, so `5` and `05` are equal, while `903c64` without
        // spaces is refused.
        if (t.length() > 2 || ! t.containsOnly ("0123456789abcdefABCDEF"))
            return false;
        bytes.push_back ((juce::uint8) t.getHexValue32());
    }
    // The first byte must be a status byte, 0x80 or above, so running status is not accepted.
    if (bytes.empty() || bytes[0] < 0x80)
        return false;
    // -1 marks a system exclusive message, which has no fixed length and must instead end in f7.
    // Other messages must have the length their first byte calls for: 90 needs three bytes, so `90
    // 3c` is refused.
    const auto expected = bytes[0] == 0xf0 ? -1 : juce::MidiMessage::getMessageLengthFromFirstByte (bytes[0]);
    if ((expected > 0 && (int) bytes.size() != expected) || (expected < 0 && bytes.back() != 0xf7))
        return false;
    // Bytes after the status must be below 0x80. For system exclusive the last byte is left out of
    // the check, since it is the closing f7: in `f0 7e 01 f7` only 7e and 01 are tested.
    for (size_t i = 1; i + (expected < 0 ? 1 : 0) < bytes.size(); ++i)
        if (bytes[i] >= 0x80)
            return false;
    out = juce::MidiMessage (bytes.data(), (int) bytes.size());
    return true;
}

// Renders while `wait` runs the message loop, taking the live notes the
// MIDI input queued, as the audio thread would.
struct RenderTimer final : juce::Timer
{
    explicit RenderTimer (velmora::AudioEngine& e) : engine (e) {}
    void timerCallback() override
    {
        // This class never clears `notes`, and runScript builds its live_notes report from the
        // same vector at the end.
        engine.takeQueuedLiveNotes (notes);
        buffer.clear();
        engine.renderBlock (buffer);
    }

    // Held by reference, so the timer must be stopped before runScript destroys the engine.
    velmora::AudioEngine& engine;
    std::vector<velmora::LiveNoteEvent> notes;
    // Two channels of 441 frames, matching the block size runScript gives to prepare. At 44100 Hz
    // that is 10 ms of sound, the same as the timer's interval.
    juce::AudioBuffer<float> buffer { 2, 441 };
};

int runScript (const juce::StringArray& args)
{
    if (args.size() < 2)
        return vtool::fail (kUsage);

    velmora::Project project;
    juce::String error;
    if (! velmora::ProjectSerializer::loadFromFile (vtool::fileArg (args[0]), project, &error))
        return vtool::fail (error);
    const auto scriptFile = vtool::fileArg (args[1]);
    if (! scriptFile.existsAsFile())
        return vtool::fail ("Script not found: " + scriptFile.getFullPathName());
    juce::StringArray lines;
    lines.addLines (scriptFile.loadFileAsString());

    auto engine = std::make_unique<velmora::AudioEngine>();
    auto owned = std::make_unique<velmora::StandInMidiPorts>();
    // A plain pointer kept for editing the port lists, because ownership passes to the engine
    // below. It must not be used after engine.reset().
    auto* ports = owned.get();
    // Taken now because the sent messages are read after the engine, which owns the ports, has
    // gone.
    const auto sent = ports->sent;
    engine->setMidiPortSystem (std::move (owned));
    engine->loadProject (std::move (project));
    engine->prepare (44100.0, 441);

    auto& mapper = engine->getMidiMapper();
    juce::StringArray statuses;
    // Set before MIDI starts, so a status reported during the start is collected as well.
    mapper.onStatus = [&statuses] (const juce::String& s) { statuses.add (s); };
    engine->startMidiWithoutAudio();

    RenderTimer renderer (*engine);
    // Timer callbacks need the message loop, which runs here only inside a `wait` step. `wait 500`
    // therefore renders about 50 blocks, and the other steps render none.
    renderer.startTimer (10);
    juce::StringArray outputNames;

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto line = lines[i].trim();
        if (line.isEmpty() || line.startsWithChar ('#'))
            continue;
        // Blank and comment lines count too, so the number matches the one a text editor shows.
        const auto where = "line " + juce::String (i + 1) + ": ";
        juce::String word, name, rest;
        if (! splitStep (line, word, name, rest))
            return vtool::fail (where + "unclosed quote");

        // Steps take a port name, or one word, and nothing more unless they say so.
        const bool takesRest = word == "send" || word == "learn";
        if (rest.isNotEmpty() && ! takesRest)
            return vtool::fail (where + "unexpected text after the step: " + rest);
        const bool namesPort = word == "in" || word == "out" || word == "unplug" || word == "send";
        // Catches a missing name as well as an empty quoted one, as in `in ""`.
        if (namesPort && name.isEmpty())
            return vtool::fail (where + word + " needs a port name");

        const auto removeNamed = [&name] (juce::Array<velmora::MidiPortInfo>& list) {
            // Runs backwards, so removing an entry does not shift one that is still to be looked
            // at.
            for (int p = list.size(); --p >= 0;)
                if (list[p].name == name)
                    list.remove (p);
        };
        if (word == "in" || word == "out")
        {
            auto& list = word == "in" ? ports->ins : ports->outs;
            // An earlier port of the same name goes first, so plugging it in twice leaves one
            // entry. The name also serves as the identifier.
            removeNamed (list);
            list.add ({ name, name });
            // Names stay here after an unplug, so messages sent to an output that has since gone
            // are still reported.
            if (word == "out")
                outputNames.addIfNotAlreadyThere (name);
            engine->updateMidiInputs();
        }
        else if (word == "unplug")
        {
            // A name may be in both lists, and unplugging takes it out of both.
            removeNamed (ports->ins);
            removeNamed (ports->outs);
            engine->updateMidiInputs();
        }
        else if (word == "send")
        {
            juce::MidiMessage message;
            if (! parseMessage (rest, message))
                return vtool::fail (where + "not one MIDI message: " + rest);
            if (! ports->isEnabled (name))
                return vtool::fail (where + "no open input named \"" + name + "\"");
            // Delivered from a thread of its own, as the MIDI thread delivers it.
            std::thread midiThread ([&] { engine->handleIncomingMidiFrom ({ true, name, name }, message); });
            // Joining keeps the steps in order and keeps `message` and `name`, captured by
            // reference, alive until the thread is done.
            midiThread.join();
        }
        else if (word == "learn")
        {
            const auto action = velmora::mapperActionForKey (name);
            // 0 is also what an unknown key gives, so the word `none` is the one way to ask for
            // action 0 on purpose.
            if (action == 0 && name != "none")
                return vtool::fail (where + "unknown action " + name);
            // The index may be left out and is then 1. Scripts count from 1 and the mapper from 0,
            // so `learn ACTION 3` passes 2.
            int index = 1;
            if (rest.isNotEmpty() && ! parseWholeNumber (rest, 1, 9999, index))
                return vtool::fail (where + "learn needs an index from 1 to 9999" + given (rest));
            mapper.startLearn (action, index - 1);
        }
        else if (word == "live")
        {
            if (name != "on" && name != "off")
                return vtool::fail (where + "live on|off");
            engine->setPlayMode (name == "on" ? 1 : 0);
        }
        else if (word == "select")
        {
            int instrument = 0;
            if (! parseWholeNumber (name, 0, velmora::kMaxInstruments - 1, instrument))
                return vtool::fail (where + "select needs an instrument number from 0 to "
                                    + juce::String (velmora::kMaxInstruments - 1) + given (name));
            engine->setSelectedInstrument (instrument);
        }
        else if (word == "wait")
        {
            int milliseconds = 0;
            if (! parseWholeNumber (name, 0, 600000, milliseconds))
                return vtool::fail (where + "wait needs milliseconds from 0 to 600000" + given (name));
            // Lets timers and posted messages run for this long. Until a `wait`, work that depends
            // on the message loop stays pending.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
        }
        else
        {
            return vtool::fail (where + "unknown step " + word);
        }
    }
    renderer.stopTimer();
    // Sends after the last `wait` have had no timer tick, so their notes and queued actions are
    // taken here, before the state is read.
    engine->takeQueuedLiveNotes (renderer.notes);
    mapper.runQueuedActions();

    juce::Array<juce::var> liveNotes;
    // Velocity is scaled back to the MIDI range: 100/127, about 0.787, is reported as 100.
    for (const auto& n : renderer.notes)
        liveNotes.add (vtool::object ({ { "note", n.note }, { "velocity", juce::roundToInt (n.velocity * 127.0f) }, { "on", n.kind == 1 } }));
    juce::Array<juce::var> statusList;
    for (const auto& s : statuses)
        statusList.add (s);
    juce::Array<juce::var> tracks;
    float masterGain = 0.0f;
    engine->readProject ([&] (const velmora::Project& p) {
        for (const auto& t : p.tracks)
            tracks.add (vtool::object ({ { "gain_db", t.gainDb }, { "pan", t.pan }, { "muted", t.muted }, { "solo", t.solo } }));
        masterGain = p.masterGainDb;
    });
    juce::Array<juce::var> live;
    const auto state = engine->liveLaunchState();
    // Bounded by both lengths, so neither a track without a slot nor a slot without a track is
    // read.
    for (int t = 0; t < juce::jmin (tracks.size(), (int) state.slots.size()); ++t)
    {
        const auto& slot = state.slots[(size_t) t];
        live.add (vtool::object ({ { "track", t }, { "playing_pattern", slot.playingPatternId },
                                   { "queued_pattern", slot.pending ? slot.queuedPatternId : -1 } }));
    }
    // Built while the engine still exists, since `mapper` is a reference into it. "sent" holds an
    // empty place until the closing messages have been collected.
    const auto result = vtool::object ({ { "sent", juce::var() }, { "live_notes", liveNotes }, { "learn_status", mapper.getLearnStatus() },
                                         { "last_control", mapper.getLastControlText() }, { "status", statusList },
                                         { "playing", engine->isPlaying() }, { "tracks", tracks }, { "master_gain_db", masterGain },
                                         { "live", live } });

    const auto savePath = vtool::optionValue (args, "--save");
    // Must come before engine.reset(). A failed save returns without printing the result.
    if (savePath.isNotEmpty() && ! engine->saveProject (vtool::fileArg (savePath), &error))
        return vtool::fail (error);

    // The engine going sends the devices' closing messages.
    engine.reset();
    auto* sentObject = new juce::DynamicObject();
    for (const auto& name : outputNames)
    {
        // An output that received nothing is still listed, with an empty array.
        juce::Array<juce::var> messages;
        for (const auto& m : (*sent)[name])
            messages.add (hexOf (m));
        sentObject->setProperty (name, messages);
    }
    result.getDynamicObject()->setProperty ("sent", juce::var (sentObject));
    return vtool::printJson (result);
}

vtool::Registrar midi ("midi",
                       "SONG SCRIPT [--save OUT_SONG]  play a script of MIDI steps against the song on stand-in ports: "
                       "in|out|unplug \"NAME\", send \"NAME\" HEX..., learn ACTION INDEX (1-based), live on|off, "
                       "select INSTRUMENT (0-based), wait MS",
                       [] (const juce::StringArray& args) { return runScript (args); });
} // namespace
