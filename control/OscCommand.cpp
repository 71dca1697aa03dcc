/*
 * Turns the address and arguments of one OSC message into an OscCommand, without keeping state or
 * touching the song. decodeOscCommand cuts off the prefix, splits the rest at its slashes and
 * chooses a helper by the first part together with the exact number of parts. The helpers read
 * arguments through readOscNumber and give back either a filled command or a default one, whose
 * kind is none. A number that passes here is finite, but whether the track or scene exists is left
 * to the caller.
 */
#include "control/OscCommand.h"

#include <charconv>
#include <cmath>
#include <string>

namespace velmora::sync
{
namespace
{
const juce::String kPrefix ("/velmora/");

// Far past any track or scene count, and well inside int.
constexpr double kMaxIndex = 1000000.0;

// A decimal track number of the address ("01" is track 1); 0 when it is none.
int parseTrackNumber (const juce::String& text)
{
    if (text.isEmpty() || ! text.containsOnly ("0123456789"))
        return 0;
    int64_t n = 0;
    for (auto c : text)
    {
        n = n * 10 + (c - '0');
        // Testing after each digit keeps n at 10000009 or less, so an address with any number of
        // digits cannot overflow it.
        if (n > (int64_t) kMaxIndex)
            return 0;
    }
    return (int) n;
}

// Gives at least one part, even for an empty string, which is why decodeOscCommand may read
// parts[0] unchecked. "track//pan" becomes "track", "" and "pan".
juce::StringArray splitParts (const juce::String& rest)
{
    juce::StringArray parts;
    int start = 0;
    for (;;)
    {
        const auto slash = rest.indexOfChar (start, '/');
        if (slash < 0)
        {
            parts.add (rest.substring (start));
            return parts;
        }
        parts.add (rest.substring (start, slash));
        start = slash + 1;
    }
}

// Argument `index` to the nearest whole number, halves away from zero, when
// it is one of 1..kMaxIndex; 0 otherwise.
int readIndex (const juce::OSCMessage& message, int index)
{
    double v = 0.0;
    if (! readOscNumber (message, index, v))
        return 0;
    const auto rounded = std::round (v);
    // The range is checked while the number is still a double, since casting one that an int
    // cannot hold is undefined. 0.5 rounds to 1 and passes, 0.4 rounds to 0 and is refused.
    return rounded >= 1.0 && rounded <= kMaxIndex ? (int) rounded : 0;
}

OscCommand make (OscCommand::Kind kind)
{
    OscCommand command;
    command.kind = kind;
    return command;
}

OscCommand trigger (OscCommand::Kind kind, const juce::OSCMessage& message)
{
    // A control that sends 1 when pressed and 0 when released therefore acts once, on the press.
    return isOscTrigger (message) ? make (kind) : OscCommand {};
}

OscCommand transport (const juce::String& command, const juce::OSCMessage& message)
{
    using Kind = OscCommand::Kind;
    if (command == "play")
        return trigger (Kind::play, message);
    if (command == "stop")
        return trigger (Kind::stop, message);
    if (command == "rewind")
        return trigger (Kind::rewind, message);
    if (command == "toggle")
        return trigger (Kind::toggle, message);

    double v = 0.0;
    auto result = make (command == "bpm" ? Kind::setBpm : command == "beat" ? Kind::setBeat : Kind::none);
    if (result.kind == Kind::none || ! readOscNumber (message, 0, v))
        return {};
    if (result.kind == Kind::setBpm)
    {
        // A tempo out of range is refused, while a beat is pulled to the nearest limit: 1000 bpm
        // does nothing, but beat -4 becomes 0.
        if (v < 20.0 || v > 999.0)
            return {};
        result.value = v;
    }
    else
    {
        result.value = juce::jlimit (0.0, kMaxOscPositionBeats, v);
    }
    return result;
}

OscCommand track (const juce::String& trackPart, const juce::String& parameter, const juce::OSCMessage& message)
{
    using Parameter = OscCommand::Parameter;
    auto result = make (OscCommand::Kind::track);
    // Both failures end in the same test: 0 from parseTrackNumber or a missing value. The value is
    // stored as sent, and OscController::handleTrack applies each parameter's limits.
    result.track = parseTrackNumber (trackPart);
    if (result.track < 1 || ! readOscNumber (message, 0, result.value))
        return {};

    if (parameter == "volume")
        result.parameter = Parameter::volume;
    else if (parameter == "gain_db")
        result.parameter = Parameter::gainDb;
    else if (parameter == "pan")
        result.parameter = Parameter::pan;
    else if (parameter == "mute")
        result.parameter = Parameter::mute;
    else if (parameter == "solo")
        result.parameter = Parameter::solo;
    else
        return {};
    return result;
}

OscCommand live (const juce::String& command, const juce::OSCMessage& message)
{
    using Kind = OscCommand::Kind;
    if (command == "stop")
        return trigger (Kind::liveStop, message);

    OscCommand result;
    if (command == "scene")
    {
        result.kind = Kind::liveScene;
        result.scene = readIndex (message, 0);
        return result.scene > 0 ? result : OscCommand {};
    }
    if (command == "cell")
    {
        result.kind = Kind::liveCell;
        result.scene = readIndex (message, 0);
        result.track = readIndex (message, 1);
        return result.scene > 0 && result.track > 0 ? result : OscCommand {};
    }
    if (command == "stop_track")
    {
        result.kind = Kind::stopTrack;
        result.track = readIndex (message, 0);
        return result.track > 0 ? result : OscCommand {};
    }
    return {};
}

OscCommand note (const juce::OSCMessage& message)
{
    double t = 0.0, k = 0.0, v = 0.0;
    if (! readOscNumber (message, 0, t) || ! readOscNumber (message, 1, k) || ! readOscNumber (message, 2, v))
        return {};
    t = std::round (t);
    k = std::round (k);
    if (t < 1.0 || t > kMaxIndex || k < 0.0 || k > 127.0)
        return {};

    auto result = make (OscCommand::Kind::note);
    result.track = (int) t;
    // The velocity below has no lower limit, as 0 or less means release: 64 gives about 0.504, 200
    // is cut to 1, and exactly 1 is taken as full normalised velocity.
    result.key = (int) k;
    // MIDI velocities 1..127 and normalised ones 0..1 both work.
    result.value = juce::jmin (v > 1.0 ? v / 127.0 : v, 1.0);
    return result;
}

OscCommand link (const juce::String& command, const juce::OSCMessage& message)
{
    double v = 0.0;
    auto result = make (command == "enable"      ? OscCommand::Kind::linkEnable
                        : command == "startstop" ? OscCommand::Kind::linkStartStop
                                                 : OscCommand::Kind::none);
    if (result.kind == OscCommand::Kind::none || ! readOscNumber (message, 0, v))
        return {};
    result.value = std::round (v) != 0.0 ? 1.0 : 0.0;
    return result;
}
} // namespace

bool readOscNumber (const juce::OSCMessage& message, int index, double& value)
{
    if (index < 0 || index >= message.size())
        return false;

    const auto& arg = message[index];
    if (arg.isFloat32())
    {
        // NaN has to stop here: both v < 20.0 and v > 999.0 are false for it, so the tempo check
        // would let it through.
        const auto f = arg.getFloat32();
        if (! std::isfinite (f))
            return false;
        value = f;
        return true;
    }
    if (arg.isInt32())
    {
        value = arg.getInt32();
        return true;
    }
    if (arg.isString())
    {
        const auto text = arg.getString().trim();
        // The character test also keeps out "inf" and "nan", which from_chars would read as
        // numbers.
        if (text.isEmpty() || ! text.containsOnly ("0123456789.-+eE"))
            return false;
        // JUCE's own reading overflows an int on a long exponent; this one
        // reads the leading number and says when it is out of range, as
        // "1e400" is: made of the right characters but no number.
        const auto ascii = text.toStdString();
        const auto* first = ascii.data();
        const auto* last = first + ascii.size();
        // from_chars takes no leading plus, so one is skipped, but not before a second sign: "+5"
        // reads as 5 and "+-5" fails.
        if (*first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+')
            ++first;
        double parsed = 0.0;
        const auto [end, error] = std::from_chars (first, last, parsed);
        // end may lie before last, so text after a valid number is ignored: "1.5-3" gives 1.5.
        // value is written on success only, and callers keep their own default otherwise.
        if (error != std::errc() || end == first || ! std::isfinite (parsed))
            return false;
        value = parsed;
        return true;
    }
    return false;
}

bool isOscTrigger (const juce::OSCMessage& message)
{
    double v = 0.0;
    if (message.isEmpty() || ! readOscNumber (message, 0, v))
        return true;
    return std::abs (v) > 1e-9;
}

OscCommand decodeOscCommand (const juce::String& address, const juce::OSCMessage& message)
{
    if (! address.startsWith (kPrefix))
        return {};

    // Empty parts count, so "/velmora//ping" and "/velmora/ping/" match nothing.
    const auto parts = splitParts (address.substring (kPrefix.length()));
    const auto& first = parts[0];
    const auto count = parts.size();

    // The part count guards each name, so "/velmora/ping/x" has two parts and falls through to the
    // empty command.
    if (first == "ping" && count == 1)
        return make (OscCommand::Kind::ping);
    if (first == "query" && count == 1)
        return make (OscCommand::Kind::query);
    if (first == "transport" && count == 2)
        return transport (parts[1], message);
    if (first == "track" && count == 3)
        return track (parts[1], parts[2], message);
    if (first == "live" && count == 2)
        return live (parts[1], message);
    if (first == "note" && count == 1)
        return note (message);
    if (first == "link" && count == 2)
        return link (parts[1], message);
    return {};
}
} // namespace velmora::sync
