#pragma once

// How a test waits: it looks again and again until what it waits for holds.
// The deadline only bounds a hang; a loaded machine makes a test slower,
// never wrong.
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>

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
} // namespace velmora::test
