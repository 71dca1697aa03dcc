#pragma once

#include "effects/ChannelEq.h"
#include "effects/MeterLevels.h"
#include "engine/InsertNode.h"
#include "document/Project.h"

#include <array>
#include <memory>
#include <vector>

namespace velmora
{
struct AutomationSmoother
{
    int laneId = -1;
    float value = 0.5f;
    bool initialised = false;
    int lastSentValue = -1;
};

// The value a plug-in parameter has without automation, which offset and
// scale lanes blend with, and the value the lane last wrote into it. The
// parameter itself holds the automated value, so a value other than the one
// written means someone else set it, and it becomes the new base.
struct AutomationBase
{
    int laneId = -1;
    float base = 0.0f;
    float written = -1.0f;
};

// How one track (or the master) is playing right now: its chain, delay
// compensation, fader ramp, scope and the overrides tracker events set.
struct ChannelRuntime
{
    static constexpr int kDelayLength = 16384;
    static constexpr int kDelayMask = kDelayLength - 1;

    ChannelRuntime();

    // Copies the working chain into a new published vector the render walks
    // and gives back the vector it replaces, which the render may still be
    // walking until the writer section ends (the engine retires it).
    [[nodiscard]] std::shared_ptr<InsertChain> publishChain();

    // Detaches the processors (play heads cleared) and publishes an empty
    // chain; for an engine going away, where no render runs any more.
    void clearChain();

    // Recomputes the band filters when the settings moved (always when forced).
    void updateEq (const EqSettings& settings, bool force) noexcept { eq.update (ChannelEqSettings::from (settings), force); }

    void clearDelayLines();
    void resetOverrides();

    double sampleRate = 44100.0;
    ChannelEq eq;
    InsertChain chain;
    InsertChain* publishedChain = nullptr;
    std::shared_ptr<InsertChain> publishedChainOwner;
    std::vector<float> delayLineL, delayLineR;
    int delayWritePos = 0;
    float prevGainL = 0.0f, prevGainR = 0.0f;
    bool gainRampValid = false;
    MeterLevels meter;
    ScopeRing scope;
    bool quiet = true;
    float volumeScale = 1.0f;
    bool volumeScaleActive = false;
    float panOverride = 0.5f;
    bool panOverrideActive = false;
    float brightnessOverride = 0.5f;
    bool brightnessOverrideActive = false;
    std::array<AutomationSmoother, 32> smoothers {};
    std::array<AutomationBase, 32> automationBases {}; // kept across locates
    std::array<float, kNumGlobalFxSlots> sendOverride {};
};
} // namespace velmora
