/*
 * Subscribes to every parameter of one processor and turns each value change into a ParamTouch for
 * the sink. The constructor keeps the pointers in the processor's own order, so a callback's index
 * finds its parameter; detach removes the registrations, and the destructor runs it too.
 */
#include "engine/VstParamTouchWatcher.h"

namespace velmora
{
VstParamTouchWatcher::VstParamTouchWatcher (Sink s, juce::AudioProcessor& processor, int kind, int index, int t)
    : sink (std::move (s)), ownerKind (kind), ownerIndex (index), track (t)
{
    for (auto* p : processor.getParameters())
    {
        p->addListener (this);
        parameters.add (p);
    }
}

VstParamTouchWatcher::~VstParamTouchWatcher()
{
    detach();
}

void VstParamTouchWatcher::detach()
{
    // The parameters must still exist here, so detach before the processor is destroyed. Clearing
    // the list makes a second call do nothing.
    for (auto* p : parameters)
        p->removeListener (this);
    parameters.clear();
}

void VstParamTouchWatcher::parameterValueChanged (int parameterIndex, float newValue)
{
    if (sink == nullptr || ! juce::isPositiveAndBelow (parameterIndex, parameters.size()))
        return;

    auto* p = parameters[parameterIndex];
    ParamTouch touch;
    touch.track = juce::jmax (0, track.load());
    touch.ownerKind = ownerKind;
    touch.ownerIndex = ownerIndex.load();
    touch.paramIndex = parameterIndex;
    touch.name = p->getName (48);
    if (touch.name.isEmpty())
        touch.name = "Param " + juce::String (parameterIndex);
    // A continuous parameter reports the host default step count; lanes treat it as 0.
    const auto steps = p->getNumSteps();
    // A two-step switch keeps 2 and counts as discrete below; a continuous parameter gets 0.
    touch.stepCount = steps >= juce::AudioProcessor::getDefaultNumParameterSteps() ? 0 : steps;
    touch.discrete = p->isDiscrete() || (touch.stepCount >= 1 && touch.stepCount <= 9);
    touch.value = juce::jlimit (0.0f, 1.0f, newValue);
    sink (touch);
}
} // namespace velmora
