/*
 * Declares three child panels of the pad sampler component. The filter bar and velocity panel
 * reach back to the owning component and track a mouse drag that ends in mouseUp, while the
 * modulation panel just holds captioned areas and paints.
 */
#pragma once

#include "views/sampler/PadSamplerComponent.h"

namespace velmora
{
class SamplerPadComponent::ModPanel : public juce::Component
{
public:
    // The panel itself lets clicks pass through, but controls placed on it still receive them.
    ModPanel() { setInterceptsMouseClicks (false, true); }

    struct Section
    {
        juce::Rectangle<int> area;
        juce::String caption;
    };
    std::vector<Section> sections;

    void paint (juce::Graphics&) override;
};

class SamplerPadComponent::DualFilterBar : public juce::Component
{
public:
    explicit DualFilterBar (SamplerPadComponent& o) : owner (o) {}

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override { dragHandle = 0; }
    void paint (juce::Graphics&) override;

private:
    SamplerPadComponent& owner;
    // Zero while no drag is in progress.
    int dragHandle = 0;
};

class SamplerPadComponent::VelPanel : public juce::Component
{
public:
    explicit VelPanel (SamplerPadComponent&);

    void updateButtons();
    float barLeft() const;
    float barWidth() const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override { dragBoundary = -1; }
    void paint (juce::Graphics&) override;
    void resized() override;

    juce::TextButton split { "Split" }, remove { "Remove" };
    juce::ToggleButton morph { "Morph between zones" };

private:
    SamplerPadComponent& owner;
    // -1 means no drag; mouseUp puts it back.
    int dragBoundary = -1;
};
} // namespace velmora
