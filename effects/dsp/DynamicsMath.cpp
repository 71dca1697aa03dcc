/*
 * Tracks a sliding minimum; allocate must run before push, which takes remainders by capacity.
 */
#include "effects/dsp/DynamicsMath.h"

namespace velmora::fx::dynamics
{
void WindowMinimum::allocate (int newCapacity)
{
    capacity = juce::jmax (2, newCapacity);
    values.assign ((size_t) capacity, 1.0f);
    stamps.assign ((size_t) capacity, 0);
    head = count = 0;
    sampleCounter = 0;
}

float WindowMinimum::push (float value, int window) noexcept
{
    // A window the ring cannot hold would overwrite its own front.
    window = juce::jlimit (0, capacity - 2, window);

    // Older values that are no smaller can go, since the new one outlasts them. The queue thus
    // rises from front to back, with the minimum at head.
    while (count > 0 && values[(size_t) ((head + count - 1) % capacity)] >= value)
        --count;

    const auto slot = (size_t) ((head + count) % capacity);
    values[slot] = value;
    stamps[slot] = sampleCounter;
    ++count;

    while (count > 1 && stamps[(size_t) head] < sampleCounter - window)
    {
        head = (head + 1) % capacity;
        --count;
    }

    ++sampleCounter;
    return values[(size_t) head];
}
} // namespace velmora::fx::dynamics
