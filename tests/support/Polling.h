#pragma once

// How a test waits: it looks again and again until what it waits for holds.
// The deadline only bounds a hang; a loaded machine makes a test slower,
// never wrong.
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace velmora::test
{
// Long enough for a sanitizer build on a machine whose every core is busy.
constexpr int kPatientMs = 60000;

// True once `condition` holds, false when `timeoutMs` passed first.
inline bool waitUntil (const std::function<bool()>& condition, int timeoutMs = kPatientMs, int intervalMs = 20)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        juce::Thread::sleep (intervalMs);
    }
    return true;
}

// The same wait with this thread's message loop running between looks, for
// what the message thread of this process does (timers, async updates,
// window events).
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = kPatientMs, int intervalMs = 20)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (intervalMs);
    }
    return true;
}

// Runs this thread's message loop until every message posted to it before
// the call has been handled: the queue is first in, first out, so one posted
// now comes after them. False only when the loop is stuck.
inline bool pumpPostedMessages (int timeoutMs = kPatientMs)
{
    auto handled = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([handled] { handled->store (true); });
    return pumpUntil ([handled] { return handled->load(); }, timeoutMs, 5);
}
} // namespace velmora::test
