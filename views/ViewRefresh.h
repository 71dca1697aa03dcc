#pragma once

#include "ui/SkinManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace velmora::ui
{
// Whether the component and every parent are visible and it sits in a
// window: what a polling timer asks before it looks for changes. Unlike
// Component::isShowing it never asks the X server whether the window is
// minimised, a round trip per call that costs more than a quiet timer tick.
inline bool isOnScreen (const juce::Component& component)
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        if (! c->isVisible())
            return false;
        if (c->getParentComponent() == nullptr)
            return c->isOnDesktop();
    }
    return false;
}

// A hash of every colour a skin holds: an image drawn with one skin is stale
// once this differs, even when a reloaded skin file kept its place and id.
inline uint64_t skinFingerprint (const Skin& skin)
{
    auto hash = (uint64_t) 1469598103934665603ull;
    const auto mix = [&hash] (uint32_t v) { hash = (hash ^ v) * 1099511628211ull; };
    for (const auto& key : kSkinColourKeys)
        mix ((skin.*key.member).getARGB());
    for (const auto& colour : skin.trackPalette)
        mix (colour.getARGB());
    mix ((uint32_t) skin.trackPalette.size());
    return hash;
}
} // namespace velmora::ui
