/*
 * Hosts an ordinary juce::AudioProcessor behind the plug-in instance interface. The constructor
 * copies the inner processor's buses and creates one listening parameter for each of its
 * parameters. From then on, layout, rate, precision, play head and audio blocks flow inward, while
 * parameter changes, gestures and latency flow back out. The parameters refer to objects owned by
 * the inner processor, so they must be detached before it is destroyed. An editor likewise wraps
 * the inner one and must go before the processor does.
 */
#include "instruments/ProcessorPluginInstance.h"

namespace velmora
{
// Answers every read from the inner parameter and passes host changes on to
// it. Changes made inside the processor reach the wrapper's listeners; changes
// the host made through the wrapper are not reported twice.
class ProcessorPluginInstance::ForwardingParameter : public juce::HostedAudioProcessorParameter,
                                                     private juce::AudioProcessorParameter::Listener
{
public:
    explicit ForwardingParameter (juce::AudioProcessorParameter& innerParameter)
        : target (innerParameter), parameterId (idOf (innerParameter))
    {
        target.addListener (this);
    }

    ~ForwardingParameter() override { detach(); }

    // Safe to repeat: the flag lets the destructor call it again after the owner already has,
    // without touching a target that may be gone by then.
    void detach()
    {
        if (listening)
        {
            target.removeListener (this);
            listening = false;
        }
    }

    juce::String getParameterID() const override { return parameterId; }

    float getValue() const override { return target.getValue(); }

    void setValue (float newValue) override
    {
        // The target notifies its listeners inside the next call, this object among them, and the
        // raised flag makes parameterValueChanged drop that echo. The earlier value is restored
        // rather than false, so a nested setValue leaves the outer call still marked as
        // forwarding.
        const bool wasForwarding = forwarding.exchange (true);
        target.setValueNotifyingHost (newValue);
        forwarding = wasForwarding;
    }

    float getDefaultValue() const override { return target.getDefaultValue(); }
    juce::String getName (int maximumLength) const override { return target.getName (maximumLength); }
    juce::String getLabel() const override { return target.getLabel(); }
    int getNumSteps() const override { return target.getNumSteps(); }
    bool isDiscrete() const override { return target.isDiscrete(); }
    bool isBoolean() const override { return target.isBoolean(); }
    juce::String getText (float value, int maximumLength) const override { return target.getText (value, maximumLength); }
    float getValueForText (const juce::String& text) const override { return target.getValueForText (text); }
    bool isOrientationInverted() const override { return target.isOrientationInverted(); }
    bool isAutomatable() const override { return target.isAutomatable(); }
    bool isMetaParameter() const override { return target.isMetaParameter(); }
    Category getCategory() const override { return target.getCategory(); }
    juce::StringArray getAllValueStrings() const override { return target.getAllValueStrings(); }

private:
    static juce::String idOf (juce::AudioProcessorParameter& p)
    {
        // A non-empty ID of the parameter's own wins. Otherwise its zero-based index serves, so
        // the fourth parameter without an ID becomes "3", and inserting another before it would
        // change that ID.
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (&p))
            if (withId->getParameterID().isNotEmpty())
                return withId->getParameterID();
        return juce::String (p.getParameterIndex());
    }

    void parameterValueChanged (int, float newValue) override
    {
        if (! forwarding)
            sendValueChangedMessageToListeners (newValue);
    }

    void parameterGestureChanged (int, bool starting) override
    {
        // Gestures pass on even while forwarding is set, because setValue itself starts none that
        // could echo.
        if (starting)
            beginChangeGesture();
        else
            endChangeGesture();
    }

    juce::AudioProcessorParameter& target;
    const juce::String parameterId;
    std::atomic<bool> forwarding { false };
    bool listening = true;
};

// Shows the inner processor's editor as its only child and follows its size.
class ProcessorPluginInstance::ForwardingEditor : public juce::AudioProcessorEditor
{
public:
    ForwardingEditor (ProcessorPluginInstance& owner, juce::AudioProcessorEditor* innerEditor)
        : AudioProcessorEditor (owner), innerProcessor (*owner.inner), content (innerEditor)
    {
        // The child is added before setSize, whose call to resized() lays it out. The lower bound
        // of 1 turns an inner editor that still measures 0 x 0 into a 1 x 1 window.
        addAndMakeVisible (content);
        setResizable (content->isResizable(), false);
        setSize (juce::jmax (1, content->getWidth()), juce::jmax (1, content->getHeight()));
    }

    ~ForwardingEditor() override
    {
        // The inner processor still records this editor as its active one, so it has to be told
        // before the delete or it would keep a dangling pointer.
        innerProcessor.editorBeingDeleted (content);
        delete content;
    }

    void resized() override { content->setBounds (getLocalBounds()); }

    void childBoundsChanged (juce::Component* child) override
    {
        // A fixed-size editor that resizes itself takes the wrapper along: if it grows to 600 x
        // 400, the wrapper does too, and resized() then sets bounds the child already has, which
        // ends the exchange. A resizable one is led by the wrapper instead.
        if (child == content && ! isResizable())
            setSize (juce::jmax (1, content->getWidth()), juce::jmax (1, content->getHeight()));
    }

private:
    juce::AudioProcessor& innerProcessor;
    juce::AudioProcessorEditor* content;
};

juce::AudioPluginInstance::BusesProperties ProcessorPluginInstance::busesOf (const juce::AudioProcessor& processor)
{
    // Collects default layouts only, inputs before outputs; the constructor applies the current
    // layout afterwards.
    BusesProperties props;
    for (const bool isInput : { true, false })
        for (int i = 0; i < processor.getBusCount (isInput); ++i)
            if (const auto* bus = processor.getBus (isInput, i))
                props.addBus (isInput, bus->getName(), bus->getDefaultLayout(), bus->isEnabledByDefault());
    return props;
}

ProcessorPluginInstance::ProcessorPluginInstance (std::unique_ptr<juce::AudioProcessor> processor,
                                                  const juce::PluginDescription& desc)
    : AudioPluginInstance (busesOf (*processor)), inner (std::move (processor)), description (desc)
{
    // Needs inner to be set already, as the layout check and processorLayoutsChanged both go
    // through it. The base was built earlier, from the processor before it was moved.
    setBusesLayout (inner->getBusesLayout());

    for (auto* parameter : inner->getParameters())
    {
        auto forwarding = std::make_unique<ForwardingParameter> (*parameter);
        // The raw pointer is noted before the move hands ownership to the base class. Adding in
        // the inner order keeps the indices of both parameter lists equal.
        forwardingParameters.add (forwarding.get());
        addHostedParameter (std::move (forwarding));
    }
}

ProcessorPluginInstance::~ProcessorPluginInstance()
{
    // Members die before the base class, so inner is gone when the base deletes these parameters.
    // Detaching now keeps their destructors from calling removeListener on a destroyed target.
    for (auto* p : forwardingParameters)
        p->detach();
}

void ProcessorPluginInstance::prepareToPlay (double sampleRate, int blockSize)
{
    // Layout, rate and precision must be in place before the inner prepareToPlay, which may size
    // its buffers from them. Latency is read after it, since a processor may only settle its
    // latency there.
    inner->setBusesLayout (getBusesLayout());
    inner->setRateAndBufferSizeDetails (sampleRate, blockSize);
    inner->setProcessingPrecision (getProcessingPrecision());
    inner->prepareToPlay (sampleRate, blockSize);

    if (inner->getLatencySamples() != getLatencySamples())
        setLatencySamples (inner->getLatencySamples());
}

void ProcessorPluginInstance::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Suspension is checked on the wrapper; while it lasts the output is silence and the inner
    // processor does not advance.
    if (isSuspended())
        buffer.clear();
    else
        inner->processBlock (buffer, midi);
}

void ProcessorPluginInstance::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    if (isSuspended())
        buffer.clear();
    else
        inner->processBlock (buffer, midi);
}

void ProcessorPluginInstance::setNonRealtime (bool isNonRealtime) noexcept
{
    // Both objects keep their own flag, so the base call keeps isNonRealtime() on the wrapper in
    // step with the inner one.
    AudioPluginInstance::setNonRealtime (isNonRealtime);
    inner->setNonRealtime (isNonRealtime);
}

void ProcessorPluginInstance::setPlayHead (juce::AudioPlayHead* playHead)
{
    AudioPluginInstance::setPlayHead (playHead);
    inner->setPlayHead (playHead);
}

juce::AudioProcessorEditor* ProcessorPluginInstance::createEditor()
{
    // Null means the inner processor offers no editor, and it is passed on. Otherwise
    // ForwardingEditor takes ownership and deletes the inner editor with itself.
    auto* innerEditor = inner->createEditorIfNeeded();
    if (innerEditor == nullptr)
        return nullptr;
    return new ForwardingEditor (*this, innerEditor);
}
} // namespace velmora
