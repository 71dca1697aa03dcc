/*
 * Moves OSC commands from a UDP socket into the audio engine and sends transport and mixer values
 * back to one peer. The receive thread parses each datagram and enqueue decodes it into a queue;
 * handleAsyncUpdate then empties that queue on the message thread and passes each command to
 * carryOut. A 30 Hz timer reports track edits, logs drops and sends values that differ from
 * feedbackCache. The queue is guarded by queueLock and the drop counts are atomic, while the
 * cache, the send budget and the flags have no guard and must stay on the message thread.
 */
#include "control/OscController.h"

#include "engine/AudioEngine.h"
#include "engine/LinkSession.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

namespace velmora::sync
{
namespace
{
// No trailing slash here, unlike the decoder's prefix, because the feedback suffixes begin with
// one.
const juce::String kPrefix ("/velmora");

// Messages waiting for the message thread; a flood beyond this is dropped,
// as the network itself would drop it, so memory stays flat.
constexpr size_t kMaxQueuedMessages = 4096;

// Feedback messages sent in one second, pongs included: a whole forced pass
// of 32 tracks is 163, so a dozen of them a second still go out, while a
// flood of queries cannot turn into a flood towards the feedback host.
constexpr uint64_t kMaxFeedbackPerSecond = 2048;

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
        // next moves on before push_back below, which may reallocate the stack and leave level
        // dangling. Elements are visited in order, depth first: a bundle of a, [b, c], d gives a,
        // b, c, d.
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
    // The length limit comes before getIntValue, so it converts three digits at most; the full
    // check also refuses a host name that merely begins with "127.".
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
// Reads one datagram at a time and hands what parses to the controller.
class OscController::ReceiveThread final : public juce::Thread
{
public:
    // The controller and the socket are held by reference and must outlive the thread. The buffer
    // is allocated once and serves each datagram in turn.
    ReceiveThread (OscController& c, juce::DatagramSocket& s)
        : juce::Thread ("Velmora OSC"), controller (c), socket (s), buffer (kMaxOscDatagramBytes)
    {
    }

    void run() override
    {
        // enqueue clears this vector before it returns, which makes it usable again after the
        // std::move below.
        std::vector<OscReceivedMessage> messages;
        while (! threadShouldExit())
        {
            // The 100 ms limit lets the loop look at threadShouldExit even when no datagram
            // arrives, so stopThread need not wait long.
            const auto ready = socket.waitUntilReady (true, 100);
            if (ready < 0)
                return; // the socket was closed
            if (ready == 0)
                continue;
            const auto count = socket.read (buffer.data(), (int) buffer.size(), false);
            if (count < 0)
                return;
            if (count > 0 && parseOscPacket (buffer.data(), (size_t) count, messages) && ! messages.empty())
                controller.enqueue (std::move (messages));
        }
    }

private:
    OscController& controller;
    juce::DatagramSocket& socket;
    std::vector<uint8_t> buffer;
};

OscController::OscController (AudioEngine& e, std::unique_ptr<OscFeedbackPort> feedbackPort)
    : engine (e), sender (std::move (feedbackPort))
{
}

OscController::~OscController()
{
    // The order matters: stop ends the receive thread, which could otherwise trigger a new update
    // after the pending one was cancelled.
    stop();
    cancelPendingUpdate();
}

void OscController::disconnectAll()
{
    stopTimer();
    // Each step tests what exists, so this may run when nothing was started or a start failed
    // halfway.
    if (receiveSocket != nullptr)
    {
        // Closing the socket first wakes the receive thread at once.
        receiveSocket->shutdown();
        if (receiveThread != nullptr)
            receiveThread->stopThread (2000);
        receiveThread.reset();
        receiveSocket.reset();
    }
    {
        // What a stopped controller had not carried out yet is dropped with it.
        const std::lock_guard<std::mutex> guard (queueLock);
        // With the thread gone nothing can refill the queue, so an update still pending finds it
        // empty.
        queue.clear();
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
    // Everything is stopped before the checks, so a refused port also ends a session that was
    // running.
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
    if (! socket->bindToPort (settings.receivePort, receiveBindAddress (settings.sendHost)))
    {
        error = "Could not listen for OSC on UDP port " + juce::String (settings.receivePort)
                + ". Is another app using it?";
        return false;
    }
    // The socket becomes a member only once bound, and before the thread is made, because the
    // thread keeps a reference to it.
    receiveSocket = std::move (socket);
    receiveThread = std::make_unique<ReceiveThread> (*this, *receiveSocket);
    receiveThread->startThread();

    // A failed sender is no error for the caller: commands are still received, and
    // isSenderConnected tells the difference.
    if (settings.feedback && settings.sendHost.isNotEmpty())
        senderConnected = sender->connect (settings.sendHost, settings.sendPort);

    receiverConnected = true;
    // With an empty cache each value counts as changed, so a new peer gets the mixer values
    // without asking.
    feedbackCache.clear();
    startTimerHz (30);
    return true;
}

// --- numbers ---------------------------------------------------------------
bool OscController::readNumber (const juce::OSCMessage& message, int index, double& value)
{
    return readOscNumber (message, index, value);
}

bool OscController::isTrigger (const juce::OSCMessage& message)
{
    return isOscTrigger (message);
}

// --- receiving -------------------------------------------------------------
void OscController::enqueue (std::vector<OscReceivedMessage>&& messages)
{
    // Decoded here once; the message thread only carries the commands out.
    std::vector<OscCommand> commands;
    commands.reserve (messages.size());
    for (const auto& m : messages)
        commands.push_back (decodeOscCommand (m.address, m.message));
    messages.clear();

    // One query and one ping answered per datagram; a bundle can hold
    // thousands, and each query alone sends back every track's values.
    bool queryKept = false, pingKept = false;
    // exchange returns the flag's old value: false for the first query, which stays, and true for
    // later ones, which go. The flags are captured by reference, so copies of the predicate made
    // by remove_if share them. Two queries and three pings leave one of each, with three counted
    // as dropped.
    const auto unanswered = std::remove_if (commands.begin(), commands.end(), [&] (const OscCommand& command) {
        switch (command.kind)
        {
            case OscCommand::Kind::query: return std::exchange (queryKept, true);
            case OscCommand::Kind::ping: return std::exchange (pingKept, true);
            default: return false;
        }
    });
    if (const auto dropped = (uint64_t) std::distance (unanswered, commands.end()); dropped > 0)
    {
        droppedFeedbackRequests.count.fetch_add (dropped);
        commands.erase (unanswered, commands.end());
    }

    // Addresses outside the command table do nothing, so they take no room.
    std::erase_if (commands, [] (const OscCommand& command) { return command.kind == OscCommand::Kind::none; });

    // What fits is carried out, in order; the rest is counted and logged.
    size_t kept = 0;
    {
        const std::lock_guard<std::mutex> guard (queueLock);
        // The inner min keeps the unsigned subtraction from wrapping. With 4000 commands waiting
        // and 200 arriving there is room for 96, so the first 96 go in and 104 are counted as
        // dropped.
        kept = std::min (commands.size(), kMaxQueuedMessages - std::min (queue.size(), kMaxQueuedMessages));
        queue.insert (queue.end(), commands.begin(), commands.begin() + (std::ptrdiff_t) kept);
    }
    if (kept < commands.size())
        droppedMessages.count.fetch_add (commands.size() - kept);
    // Triggers that come before the message thread gets round to the update merge into one, which
    // is enough since handleAsyncUpdate takes the whole queue.
    if (kept > 0)
        triggerAsyncUpdate();
}

void OscController::handleAsyncUpdate()
{
    std::vector<OscCommand> ready;
    {
        const std::lock_guard<std::mutex> guard (queueLock);
        // Swapping keeps the lock short, so the receive thread does not wait while the engine
        // carries the commands out.
        ready.swap (queue);
    }
    for (const auto& command : ready)
        carryOut (command);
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
    carryOut (decodeOscCommand (message.getAddressPattern().toString(), message));
}

void OscController::carryOut (const OscCommand& command)
{
    using Kind = OscCommand::Kind;
    switch (command.kind)
    {
        case Kind::none: break;
        case Kind::ping: sendPong(); break;
        case Kind::query: sendFeedback (true); break;
        case Kind::play: engine.play(); break;
        case Kind::stop: engine.stop(); break;
        case Kind::rewind: engine.stopAndRewind(); break;
        case Kind::toggle: engine.togglePlay(); break;
        case Kind::setBpm: engine.setBpm (command.value); break;
        case Kind::setBeat: engine.setPositionBeats (command.value); break;
        case Kind::track: handleTrack (command); break;
        case Kind::liveScene:
        case Kind::liveCell:
        case Kind::liveStop:
        case Kind::stopTrack: handleLive (command); break;
        case Kind::note: handleNote (command); break;
        case Kind::linkEnable:
            if (LinkSession::isAvailable())
                engine.setLinkEnabled (command.value != 0.0);
            break;
        case Kind::linkStartStop:
            if (LinkSession::isAvailable())
                engine.setLinkStartStopSync (command.value != 0.0);
            break;
    }
}

void OscController::sendPong()
{
    // The connection is tested first, so a pong with nowhere to go neither uses up budget nor
    // counts as unsent.
    if (senderConnected && takeFeedbackBudget())
        sender->send (juce::OSCMessage (juce::OSCAddressPattern (kPrefix + "/pong")));
}

bool OscController::takeFeedbackBudget()
{
    const auto now = juce::Time::getMillisecondCounter();
    // The window opens with the first message after the last one ran out. Unsigned subtraction
    // stays right when the millisecond counter wraps: from 4294967000 to 500 is 796 ms, so the
    // window goes on.
    if (now - budgetStart >= 1000)
    {
        budgetStart = now;
        sentThisSecond = 0;
    }
    if (sentThisSecond >= kMaxFeedbackPerSecond)
    {
        unsentFeedback.count.fetch_add (1);
        return false;
    }
    ++sentThisSecond;
    return true;
}

void OscController::handleTrack (const OscCommand& command)
{
    using Parameter = OscCommand::Parameter;
    const int n = command.track;
    const double v = command.value;
    if (n > trackCountOf (engine))
        return;

    std::function<void (Track&)> edit;
    switch (command.parameter)
    {
        case Parameter::volume:
            edit = [v] (Track& t) {
                // 1 gives 0 dB and 0.5 about -6 dB; 4 would be 12.04 dB and is cut to 12. Silence
                // is set apart because log10 of 0 is minus infinity.
                const auto linear = juce::jlimit (0.0, 4.0, v);
                t.gainDb = linear <= 0.00001 ? -100.0f : (float) juce::jlimit (-100.0, 12.0, 20.0 * std::log10 (linear));
            };
            break;
        case Parameter::gainDb: edit = [v] (Track& t) { t.gainDb = (float) juce::jlimit (-100.0, 12.0, v); }; break;
        case Parameter::pan: edit = [v] (Track& t) { t.pan = (float) juce::jlimit (-1.0, 1.0, v); }; break;
        case Parameter::mute: edit = [v] (Track& t) { t.muted = v >= 0.5; }; break;
        case Parameter::solo: edit = [v] (Track& t) { t.solo = v >= 0.5; }; break;
    }

    bool edited = false;
    engine.mutateProject ([&] (Project& p) {
        // The count may have moved since it was read.
        if (n <= (int) p.tracks.size())
        {
            edit (p.tracks[(size_t) (n - 1)]);
            edited = true;
        }
    });
    // Only a flag is raised, so a fader sweep of many messages between two ticks leads to one
    // onProjectChanged call.
    if (edited)
        projectChanged = true;
}

void OscController::handleLive (const OscCommand& command)
{
    int scenes = 0, tracks = 0;
    // Both counts are read in one go. Commands are 1-based and the engine calls 0-based, hence the
    // - 1 below, which cannot go negative since the decoder refuses 0.
    engine.readProject ([&] (const Project& p) {
        scenes = (int) p.liveSceneSlots.size();
        tracks = (int) p.tracks.size();
    });

    using Kind = OscCommand::Kind;
    if (command.kind == Kind::liveScene)
    {
        if (command.scene <= scenes)
            engine.launchScene (command.scene - 1);
    }
    else if (command.kind == Kind::liveCell)
    {
        if (command.scene <= scenes && command.track <= tracks)
            engine.launchClip (command.scene - 1, command.track - 1);
    }
    else if (command.kind == Kind::liveStop)
    {
        engine.stop();
    }
    else if (command.kind == Kind::stopTrack)
    {
        if (command.track <= tracks)
            engine.stopTrackClip (command.track - 1);
    }
}

void OscController::handleNote (const OscCommand& command)
{
    if (command.track > trackCountOf (engine))
        return;
    if (command.value <= 0.0)
        engine.noteOff (command.track - 1, command.key, -1, 0);
    else
        engine.noteOn (command.track - 1, command.key, -1, (float) command.value, 0, 0);
}

// --- feedback --------------------------------------------------------------
void OscController::sendValue (const juce::String& suffix, float value, bool asInteger, bool forced)
{
    const auto address = kPrefix + suffix;
    const auto cached = feedbackCache.find (address);
    // The comparison is with the last value stored, not the last one seen, so slow drift adds up:
    // steps of 0.00004 go out at the third, 0.00012 away. NaN is tested apart because any
    // difference with it compares false and would pass for unchanged.
    const bool changed = cached == feedbackCache.end() || std::isnan (value) || std::isnan (cached->second)
                         || std::abs (cached->second - value) >= 0.0001f;
    if (! forced && ! changed)
        return;
    // Left out of the cache, a value over the budget goes out on a later pass.
    if (senderConnected && ! takeFeedbackBudget())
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

    // Tracks go out on every third timer pass, about ten times a second. forced is tested first,
    // so a query gets the tracks at once and does not advance the counter.
    if (! forced && ++tickCounter % 3 != 0)
        return;

    struct TrackState
    {
        float gainDb, pan;
        bool muted, solo;
    };
    // Values are copied out first, so that no sending happens inside readProject.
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
        // The inverse of the volume edit in handleTrack: -6 dB gives about 0.501. Near -100 dB it
        // reports a plain 0 instead of a tiny remainder such as 0.00001.
        sendValue (base + "/volume", t.gainDb <= -99.9f ? 0.0f : std::pow (10.0f, t.gainDb / 20.0f), false, forced);
        sendValue (base + "/pan", t.pan, false, forced);
        sendValue (base + "/mute", t.muted ? 1.0f : 0.0f, true, forced);
        sendValue (base + "/solo", t.solo ? 1.0f : 0.0f, true, forced);
    }
}

void OscController::logDrops()
{
    // At most one line a second for each kind of drop, however hard a peer floods.
    const auto now = juce::Time::getMillisecondCounter();
    if (now - lastDropLog < 1000)
        return;
    const auto log = [] (DropTally& tally, const char* what, const juce::String& why) {
        // One load serves both the text and the new mark, as the receive thread may add to the
        // count in between. With 10 logged and 25 counted, the line says 15, and 25 in all.
        const auto count = tally.count.load();
        if (count == tally.logged)
            return false;
        juce::Logger::writeToLog ("OSC: " + juce::String ((juce::int64) (count - tally.logged)) + " " + what + " ("
                                  + juce::String ((juce::int64) count) + " in all): " + why);
        tally.logged = count;
        return true;
    };
    // Three separate results, because an || chain of the calls would stop at the first that logs.
    const bool requests = log (droppedFeedbackRequests, "queries and pings left unanswered",
                               "one of each is answered per datagram");
    const bool messages = log (droppedMessages, "messages dropped",
                               "at most " + juce::String ((juce::int64) kMaxQueuedMessages) + " wait to be carried out");
    const bool feedback = log (unsentFeedback, "feedback messages not sent",
                               "at most " + juce::String ((juce::int64) kMaxFeedbackPerSecond) + " go out a second");
    // The time moves only when something was logged, so the first drop after a quiet spell shows
    // up at the next tick.
    if (requests || messages || feedback)
        lastDropLog = now;
}

void OscController::timerCallback()
{
    logDrops();
    if (projectChanged)
    {
        // Cleared before the call, so an edit made by the callback itself is kept for the next
        // tick.
        projectChanged = false;
        if (onProjectChanged)
            onProjectChanged();
    }
    if (senderConnected)
        sendFeedback (false);
}
} // namespace velmora::sync
