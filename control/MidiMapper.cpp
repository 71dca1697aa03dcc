#include "control/MidiMapper.h"

namespace velmora
{
bool MidiMapper::handleIncoming (const juce::String&, const juce::MidiMessage&)
{
    return false;
}
} // namespace velmora
