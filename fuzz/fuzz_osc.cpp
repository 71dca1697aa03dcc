// Feeds arbitrary bytes to the OSC receive path as one datagram: the reader
// that checks it whole, then the command table each message goes to. What
// reaches a command must already be inside the limits the controller relies on.
#include "control/OscCommand.h"
#include "control/OscPacket.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using velmora::sync::OscCommand;
    std::vector<velmora::sync::OscReceivedMessage> messages;
    if (! velmora::sync::parseOscPacket (data, size, messages))
    {
        if (! messages.empty())
            __builtin_trap();
        return 0;
    }

    for (const auto& received : messages)
    {
        // The pattern JUCE keeps is the address less any trailing slashes.
        if (! received.address.startsWithChar ('/')
            || received.message.getAddressPattern().toString() != received.address.trimCharactersAtEnd ("/"))
            __builtin_trap();

        const auto command = velmora::sync::decodeOscCommand (received.address, received.message);
        if (! std::isfinite (command.value) || command.track < 0 || command.scene < 0)
            __builtin_trap();
        switch (command.kind)
        {
            case OscCommand::Kind::setBpm:
                if (command.value < 20.0 || command.value > 999.0)
                    __builtin_trap();
                break;
            case OscCommand::Kind::setBeat:
                if (command.value < 0.0 || command.value > velmora::sync::kMaxOscPositionBeats)
                    __builtin_trap();
                break;
            case OscCommand::Kind::track:
            case OscCommand::Kind::stopTrack:
                if (command.track < 1)
                    __builtin_trap();
                break;
            case OscCommand::Kind::liveScene:
            case OscCommand::Kind::liveCell:
                if (command.scene < 1 || (command.kind == OscCommand::Kind::liveCell && command.track < 1))
                    __builtin_trap();
                break;
            case OscCommand::Kind::note:
                if (command.track < 1 || command.key < 0 || command.key > 127 || command.value > 1.0)
                    __builtin_trap();
                break;
            default:
                break;
        }
        if (received.address.endsWithChar ('/') && command.kind != OscCommand::Kind::none)
            __builtin_trap();
    }
    return 0;
}
