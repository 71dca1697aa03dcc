#pragma once

#include <juce_osc/juce_osc.h>

namespace velmora::sync
{
// What one OSC message asks for, read from its address and arguments alone,
// so the whole road from a datagram to a command runs without an engine. The
// checks that need the song (track and scene counts) are the controller's.
struct OscCommand
{
    enum class Kind
    {
        none, // outside the command table, or its conditions are not met
        ping,
        query,
        play,
        stop,
        rewind,
        toggle,
        setBpm,     // value: 20..999
        setBeat,    // value: 0..the position limit
        track,      // track, parameter, value
        liveScene,  // scene
        liveCell,   // scene, track
        liveStop,
        stopTrack,  // track
        note,       // track, key, value: velocity 0..1, 0 or less releases
        linkEnable, // value: 1 or 0
        linkStartStop
    };
    enum class Parameter
    {
        volume,
        gainDb,
        pan,
        mute,
        solo
    };

    Kind kind = Kind::none;
    Parameter parameter = Parameter::volume;
    int track = 0; // 1-based, as on the wire
    int scene = 0; // 1-based
    int key = 0;
    double value = 0.0;
};

// The command for an address as it arrived (a trailing or doubled "/" makes
// an empty part, so the address then matches nothing) and its arguments.
OscCommand decodeOscCommand (const juce::String& address, const juce::OSCMessage& message);

// Argument `index` as a finite number: float32, int32 or a numeric string.
bool readOscNumber (const juce::OSCMessage& message, int index, double& value);
// No arguments, a first argument that is no number, or one that is not 0.
bool isOscTrigger (const juce::OSCMessage& message);

// The limit the song's own position tools keep, so a peer cannot park the
// play head where no arrangement can reach.
inline constexpr double kMaxOscPositionBeats = 100000.0;
} // namespace velmora::sync
