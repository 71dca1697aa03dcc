#include "control/OscController.h"

#include "engine/AudioEngine.h"
#include "engine/LinkSession.h"

#include <cmath>
#include <vector>

namespace velmora::sync
{
namespace
{
const juce::String kPrefix ("/velmora");

// The limit the song's own position tools keep, so a peer cannot park the
// play head where no arrangement can reach.
constexpr double kMaxPositionBeats = 100000.0;

class UdpFeedbackPort final : public OscFeedbackPort
{
public:
    bool connect (const juce::String& host, int port) override { return sender.connect (host, port); }
    void disconnect() override { sender.disconnect(); }
    void send (const juce::OSCMessage& message) override { sender.send (message); }

private:
    juce::OSCSender sender;
};

// Any number of bundle levels fits into one datagram, so the walk keeps its
// own stack instead of recursing.
template <typename Fn>
void forEachMessage (const juce::OSCBundle& bundle, Fn&& fn)
{
    struct Level
    {
        const juce::OSCBundle* bundle;
        int next;
    };
    std::vector<Level> stack { { &bundle, 0 } };
    while (! stack.empty())
    {
        auto& level = stack.back();
        if (level.next >= level.bundle->size())
        {
            stack.pop_back();
            continue;
        }
        const auto& element = (*level.bundle)[level.next++];
        if (element.isMessage())
            fn (element.getMessage());
        else if (element.isBundle())
            stack.push_back ({ &element.getBundle(), 0 });
    }
}

int trackCountOf (const AudioEngine& engine)
{
    int count = 0;
    engine.readProject ([&] (const Project& p) { count = (int) p.tracks.size(); });
    return count;
}

// A decimal track number of the address ("01" is track 1); 0 when it is none.
int parseTrackNumber (const juce::String& text)
{
    if (text.isEmpty() || ! text.containsOnly ("0123456789"))
        return 0;
    int64_t n = 0;
    for (auto c : text)
    {
        n = n * 10 + (c - '0');
        if (n > 1000000)
            return 0; // far past any track count
    }
    return (int) n;
}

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

bool inWholeRange (double rounded, int low, int high)
{
    return rounded >= (double) low && rounded <= (double) high;
}
} // namespace

std::unique_ptr<OscFeedbackPort> createUdpFeedbackPort()
{
    return std::make_unique<UdpFeedbackPort>();
}

bool isLoopbackHost (const juce::String& host)
{
    const auto h = host.trim().toLowerCase();
    if (h == "localhost" || h == "::1")
        return true;
    juce::StringArray parts;
    parts.addTokens (h, ".", {});
    if (parts.size() != 4 || parts[0] != "127")
        return false;
    for (const auto& part : parts)
        if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789") || part.getIntValue() > 255)
            return false;
    return true;
}

juce::String receiveBindAddress (const juce::String& sendHost)
{
    return sendHost.trim().isEmpty() || isLoopbackHost (sendHost) ? juce::String ("127.0.0.1") : juce::String();
}

// ---------------------------------------------------------------------------
OscController::OscController (AudioEngine& e, std::unique_ptr<OscFeedbackPort> feedbackPort)
    : engine (e), sender (std::move (feedbackPort))
{
    receiver.addListener (this);
}

OscController::~OscController()
{
    stop();
    receiver.removeListener (this);
}

void OscController::disconnectAll()
{
    stopTimer();
    if (receiveSocket != nullptr)
    {
        // Closing the socket first wakes the receiver's thread at once.
        receiveSocket->shutdown();
        receiver.disconnect();
        receiveSocket.reset();
    }
    if (senderConnected)
        sender->disconnect();
    receiverConnected = false;
    senderConnected = false;
}

void OscController::stop()
{
    disconnectAll();
}

bool OscController::applySettings (const OscSettings& newSettings, juce::String& error)
{
    disconnectAll();

    if (newSettings.receivePort < 1 || newSettings.receivePort > 65535)
    {
        error = "The receive port must be 1-65535.";
        return false;
    }
    if (newSettings.sendPort < 1 || newSettings.sendPort > 65535)
    {
        error = "The send port must be 1-65535.";
        return false;
    }

    settings = newSettings;

    // JUCE turns address reuse on for every datagram socket; on Linux that
    // lets a second program share the port silently, so it goes off before
    // the bind and a port in use fails here.
    auto socket = std::make_unique<juce::DatagramSocket> (false);
    socket->setEnablePortReuse (false);
    if (! socket->bindToPort (settings.receivePort, receiveBindAddress (settings.sendHost))
        || ! receiver.connectToSocket (*socket))
    {
        error = "Could not listen for OSC on UDP port " + juce::String (settings.receivePort)
                + ". Is another app using it?";
        return false;
    }
    receiveSocket = std::move (socket);

    if (settings.feedback && settings.sendHost.isNotEmpty())
        senderConnected = sender->connect (settings.sendHost, settings.sendPort);

    receiverConnected = true;
    feedbackCache.clear();
    startTimerHz (30);
    return true;
}

// --- numbers ---------------------------------------------------------------
bool OscController::readNumber (const juce::OSCMessage& message, int index, double& value)
{
    if (index < 0 || index >= message.size())
        return false;

    const auto& arg = message[index];
    if (arg.isFloat32())
    {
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
        if (text.isEmpty() || ! text.containsOnly ("0123456789.-+eE"))
            return false;
        const auto parsed = text.getDoubleValue();
        // "1e400" is made of the right characters but is no number.
        if (! std::isfinite (parsed))
            return false;
        value = parsed;
        return true;
    }
    return false;
}

bool OscController::isTrigger (const juce::OSCMessage& message)
{
    double v = 0.0;
    if (message.isEmpty() || ! readNumber (message, 0, v))
        return true;
    return std::abs (v) > 1e-9;
}

// --- dispatch --------------------------------------------------------------
void OscController::oscMessageReceived (const juce::OSCMessage& message)
{
    handleMessage (message);
}

void OscController::oscBundleReceived (const juce::OSCBundle& bundle)
{
    forEachMessage (bundle, [this] (const juce::OSCMessage& m) { handleMessage (m); });
}

void OscController::handleMessage (const juce::OSCMessage& message)
{
    const auto address = message.getAddressPattern().toString();
    if (! address.startsWith (kPrefix + "/"))
        return;

    // Empty parts count, so "/velmora//ping" matches nothing. (JUCE's address
    // pattern has already dropped any trailing slash.)
    const auto parts = splitParts (address.substring (kPrefix.length() + 1));

    const auto& first = parts[0];
    const auto count = parts.size();

    if (first == "ping" && count == 1)
        sendPong();
    else if (first == "query" && count == 1)
        sendFeedback (true);
    else if (first == "transport" && count == 2)
        handleTransport (parts[1], message);
    else if (first == "track" && count == 3)
        handleTrack (parts[1], parts[2], message);
    else if (first == "live" && count == 2)
        handleLive (parts[1], message);
    else if (first == "note" && count == 1)
        handleNote (message);
    else if (first == "link" && count == 2)
        handleLink (parts[1], message);
}

void OscController::sendPong()
{
    if (senderConnected)
        sender->send (juce::OSCMessage (juce::OSCAddressPattern (kPrefix + "/pong")));
}

void OscController::handleTransport (const juce::String& command, const juce::OSCMessage& message)
{
    double v = 0.0;
    if (command == "play")
    {
        if (isTrigger (message))
            engine.play();
    }
    else if (command == "stop")
    {
        if (isTrigger (message))
            engine.stop();
    }
    else if (command == "rewind")
    {
        if (isTrigger (message))
            engine.stopAndRewind();
    }
    else if (command == "toggle")
    {
        if (isTrigger (message))
            engine.togglePlay();
    }
    else if (command == "bpm")
    {
        if (readNumber (message, 0, v) && v >= 20.0 && v <= 999.0)
            engine.setBpm (v);
    }
    else if (command == "beat")
    {
        if (readNumber (message, 0, v))
            engine.setPositionBeats (juce::jlimit (0.0, kMaxPositionBeats, v));
    }
}

void OscController::handleTrack (const juce::String& trackPart, const juce::String& parameter,
                                 const juce::OSCMessage& message)
{
    const int n = parseTrackNumber (trackPart);
    double v = 0.0;
    if (n < 1 || ! readNumber (message, 0, v))
        return;

    std::function<void (Track&)> edit;
    if (parameter == "volume")
        edit = [v] (Track& t) {
            const auto linear = juce::jlimit (0.0, 4.0, v);
            t.gainDb = linear <= 0.00001 ? -100.0f : (float) juce::jlimit (-100.0, 12.0, 20.0 * std::log10 (linear));
        };
    else if (parameter == "gain_db")
        edit = [v] (Track& t) { t.gainDb = (float) juce::jlimit (-100.0, 12.0, v); };
    else if (parameter == "pan")
        edit = [v] (Track& t) { t.pan = (float) juce::jlimit (-1.0, 1.0, v); };
    else if (parameter == "mute")
        edit = [v] (Track& t) { t.muted = v >= 0.5; };
    else if (parameter == "solo")
        edit = [v] (Track& t) { t.solo = v >= 0.5; };
    else
        return;

    if (n > trackCountOf (engine))
        return;

    bool edited = false;
    engine.mutateProject ([&] (Project& p) {
        // The count may have moved since it was read.
        if (n <= (int) p.tracks.size())
        {
            edit (p.tracks[(size_t) (n - 1)]);
            edited = true;
        }
    });
    if (edited)
        projectChanged = true;
}

void OscController::handleLive (const juce::String& command, const juce::OSCMessage& message)
{
    int scenes = 0, tracks = 0;
    engine.readProject ([&] (const Project& p) {
        scenes = (int) p.liveSceneSlots.size();
        tracks = (int) p.tracks.size();
    });

    double a = 0.0, b = 0.0;
    if (command == "scene")
    {
        if (readNumber (message, 0, a) && inWholeRange (std::round (a), 1, scenes))
            engine.launchScene ((int) std::round (a) - 1);
    }
    else if (command == "cell")
    {
        if (readNumber (message, 0, a) && readNumber (message, 1, b) && inWholeRange (std::round (a), 1, scenes)
            && inWholeRange (std::round (b), 1, tracks))
            engine.launchClip ((int) std::round (a) - 1, (int) std::round (b) - 1);
    }
    else if (command == "stop")
    {
        if (isTrigger (message))
            engine.stop();
    }
    else if (command == "stop_track")
    {
        if (readNumber (message, 0, a) && inWholeRange (std::round (a), 1, tracks))
            engine.stopTrackClip ((int) std::round (a) - 1);
    }
}

void OscController::handleNote (const juce::OSCMessage& message)
{
    double t = 0.0, k = 0.0, v = 0.0;
    if (! readNumber (message, 0, t) || ! readNumber (message, 1, k) || ! readNumber (message, 2, v))
        return;
    t = std::round (t);
    k = std::round (k);
    if (! inWholeRange (t, 1, trackCountOf (engine)) || ! inWholeRange (k, 0, 127))
        return;

    // MIDI velocities 1..127 and normalised ones 0..1 both work.
    if (v > 1.0)
        v /= 127.0;
    if (v <= 0.0)
        engine.noteOff ((int) t - 1, (int) k, -1, 0);
    else
        engine.noteOn ((int) t - 1, (int) k, -1, (float) juce::jmin (v, 1.0), 0, 0);
}

void OscController::handleLink (const juce::String& command, const juce::OSCMessage& message)
{
    double v = 0.0;
    if (! LinkSession::isAvailable() || ! readNumber (message, 0, v))
        return;
    const bool on = std::round (v) != 0.0;
    if (command == "enable")
        engine.setLinkEnabled (on);
    else if (command == "startstop")
        engine.setLinkStartStopSync (on);
}

// --- feedback --------------------------------------------------------------
void OscController::sendValue (const juce::String& suffix, float value, bool asInteger, bool forced)
{
    const auto address = kPrefix + suffix;
    const auto cached = feedbackCache.find (address);
    const bool changed = cached == feedbackCache.end() || std::isnan (value) || std::isnan (cached->second)
                         || std::abs (cached->second - value) >= 0.0001f;
    if (! forced && ! changed)
        return;

    feedbackCache[address] = value;
    if (! senderConnected)
        return;

    juce::OSCMessage message { juce::OSCAddressPattern (address) };
    if (asInteger)
        message.addInt32 ((juce::int32) std::round (value));
    else
        message.addFloat32 (value);
    sender->send (message);
}

void OscController::sendFeedback (bool forced)
{
    const bool playing = engine.isPlaying();
    sendValue ("/transport/playing", playing ? 1.0f : 0.0f, true, forced);
    sendValue ("/transport/bpm", (float) engine.getPublishedTempo(), false, forced);
    if (playing || forced)
        sendValue ("/transport/beat", (float) engine.songPositionBeats(), false, forced);

    if (LinkSession::isAvailable())
    {
        sendValue ("/link/enabled", engine.isLinkEnabled() ? 1.0f : 0.0f, true, forced);
        sendValue ("/link/peers", (float) engine.linkPeerCount(), true, forced);
    }

    if (! forced && ++tickCounter % 3 != 0)
        return;

    struct TrackState
    {
        float gainDb, pan;
        bool muted, solo;
    };
    std::vector<TrackState> tracks;
    engine.readProject ([&] (const Project& p) {
        tracks.reserve (p.tracks.size());
        for (const auto& t : p.tracks)
            tracks.push_back ({ t.gainDb, t.pan, t.muted, t.solo });
    });

    for (size_t i = 0; i < tracks.size(); ++i)
    {
        const auto& t = tracks[i];
        const auto base = "/track/" + juce::String ((int) i + 1);
        sendValue (base + "/gain_db", t.gainDb, false, forced);
        sendValue (base + "/volume", t.gainDb <= -99.9f ? 0.0f : std::pow (10.0f, t.gainDb / 20.0f), false, forced);
        sendValue (base + "/pan", t.pan, false, forced);
        sendValue (base + "/mute", t.muted ? 1.0f : 0.0f, true, forced);
        sendValue (base + "/solo", t.solo ? 1.0f : 0.0f, true, forced);
    }
}

void OscController::timerCallback()
{
    if (projectChanged)
    {
        projectChanged = false;
        if (onProjectChanged)
            onProjectChanged();
    }
    if (senderConnected)
        sendFeedback (false);
}
} // namespace velmora::sync
