#pragma once

#include <juce_events/juce_events.h>
#include <juce_osc/juce_osc.h>

#include "control/OscCommand.h"
#include "control/OscPacket.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace velmora
{
class AudioEngine;
}

namespace velmora::sync
{
// What the shell keeps in sync.json for OSC.
struct OscSettings
{
    int receivePort = 9000;
    juce::String sendHost { "127.0.0.1" };
    int sendPort = 9001;
    bool feedback = true;
};

// Where feedback goes: UDP datagrams in the program, a recorder in tests.
class OscFeedbackPort
{
public:
    virtual ~OscFeedbackPort() = default;
    virtual bool connect (const juce::String& host, int port) = 0;
    virtual void disconnect() = 0;
    virtual void send (const juce::OSCMessage& message) = 0;
};

std::unique_ptr<OscFeedbackPort> createUdpFeedbackPort();

// True for names that can only reach this machine ("localhost", 127.x.x.x, "::1").
bool isLoopbackHost (const juce::String& host);

// The local address the receive socket binds to. Anyone who can reach the
// port can drive the song, so it listens beyond this machine only when the
// user has named a peer elsewhere; empty means every interface.
juce::String receiveBindAddress (const juce::String& sendHost);

// Lets OSC peers drive the transport, track faders, live launching and
// audition notes under "/velmora", and streams transport and mixer state back
// to one peer. Datagrams are read on a thread of its own and checked whole by
// parseOscPacket there (JUCE's receiver is never given raw bytes: a single
// malformed datagram corrupts its heap); what passes is queued for the message
// thread, where every command runs and the feedback timer runs too.
class OscController : public juce::OSCReceiver::Listener<juce::OSCReceiver::MessageLoopCallback>,
                      public juce::Timer,
                      private juce::AsyncUpdater
{
public:
    explicit OscController (AudioEngine& engine, std::unique_ptr<OscFeedbackPort> feedbackPort = createUdpFeedbackPort());
    ~OscController() override;

    // Run by the timer, once for any number of track edits since the last tick.
    std::function<void()> onProjectChanged;

    // (Re)starts OSC with these settings. On failure OSC is left stopped and
    // `error` says why.
    bool applySettings (const OscSettings& settings, juce::String& error);
    void stop();

    bool isReceiverConnected() const noexcept { return receiverConnected; }
    bool isSenderConnected() const noexcept { return senderConnected; }
    const OscSettings& getSettings() const noexcept { return settings; }

    // Carries out one command; anything outside the command table is ignored.
    // The address is the message's pattern, which JUCE has trimmed of a
    // trailing "/"; received datagrams keep theirs (they are decoded as they
    // arrive, in enqueue).
    void handleMessage (const juce::OSCMessage& message);

    void oscMessageReceived (const juce::OSCMessage& message) override;
    void oscBundleReceived (const juce::OSCBundle& bundle) override;

    // The 30 Hz tick.
    void timerCallback() override;

    // One feedback pass; a forced pass sends every value, changed or not.
    void sendFeedback (bool forced);
    void sendValue (const juce::String& suffix, float value, bool asInteger, bool forced);

    // Queries and pings left unanswered because their datagram already held
    // one: whatever a datagram carries, it is answered with at most one
    // feedback pass and one pong, so no peer can use it as an amplifier.
    uint64_t getDroppedFeedbackRequests() const noexcept { return droppedFeedbackRequests.count.load(); }
    // Messages dropped because the queue towards the message thread was full.
    uint64_t getDroppedMessages() const noexcept { return droppedMessages.count.load(); }
    // Feedback messages (pongs included) not sent because the second's budget was spent.
    uint64_t getUnsentFeedback() const noexcept { return unsentFeedback.count.load(); }

    // Argument `index` as a finite number: float32, int32 or a numeric string.
    static bool readNumber (const juce::OSCMessage& message, int index, double& value);
    // No arguments, a first argument that is no number, or one that is not 0.
    static bool isTrigger (const juce::OSCMessage& message);

private:
    class ReceiveThread;

    void carryOut (const OscCommand& command);
    void handleTrack (const OscCommand& command);
    void handleLive (const OscCommand& command);
    void handleNote (const OscCommand& command);
    void sendPong();
    void disconnectAll();

    // Called by the receive thread with a datagram's messages.
    void enqueue (std::vector<OscReceivedMessage>&& messages);
    void handleAsyncUpdate() override;
    // Each kind of drop is counted, and logged by the timer.
    void logDrops();
    // Whether one more feedback message fits this second's budget; one that does not is counted.
    bool takeFeedbackBudget();

    AudioEngine& engine;
    OscSettings settings;
    std::unique_ptr<juce::DatagramSocket> receiveSocket;
    std::unique_ptr<ReceiveThread> receiveThread;
    std::mutex queueLock;
    std::vector<OscCommand> queue; // decoded, waiting for the message thread
    std::unique_ptr<OscFeedbackPort> sender;
    bool receiverConnected = false;
    bool senderConnected = false;
    bool projectChanged = false;
    std::map<juce::String, float> feedbackCache;
    int tickCounter = 0;
    struct DropTally
    {
        std::atomic<uint64_t> count { 0 };
        uint64_t logged = 0;
    };
    DropTally droppedFeedbackRequests, droppedMessages, unsentFeedback;
    juce::uint32 lastDropLog = 0;
    juce::uint32 budgetStart = 0;
    uint64_t sentThisSecond = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscController)
};
} // namespace velmora::sync
