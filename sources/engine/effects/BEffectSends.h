#pragma once
// The Send Levels module: it renders nothing and holds the smoothed levels at
// which the send stage feeds its chain's signal to the instrument's send
// effects and to the side-chain inputs of its buses and first insert chain.
// A voice's copy also keeps the control-rate interpolation of the levels'
// modulation, so every voice glides on its own.

#include "engine/modulation/BVoiceModSmoother.h"
#include "engine/units/BEffectBase.h"

#include <cstdint>

class BParFX;

class BEffectSends final : public BEffectBase {
public:
    static constexpr int32_t kSendCount = 8;
    // The 16 buses in bus order, then the first insert chain.
    static constexpr int32_t kSideChainCount = 17;
    static constexpr int32_t kInsertChainDestination = kSideChainCount - 1;
    static constexpr int32_t kLevelCount = kSendCount + kSideChainCount;

    // Base reset, then every current level at its target.
    void Reset() override;
    void ResetSmoothing() override;
    // Takes the other's level targets; an idle copy jumps to them when they changed.
    void CopyState(const BSoundObj& other) override;
    void CopyParameters(const BEffectBase& other) override;
    // The send stage reads the levels; the module's own audio passes through.
    void ProcessBlock(BRenderThreadArea&, bool) override {}

    // Level index of send s, and of side-chain destination d.
    static constexpr int32_t SendLevel(int32_t s) { return s; }
    static constexpr int32_t SideChainLevel(int32_t d) { return kSendCount + d; }

    float target[kLevelCount] = {};
    float current[kLevelCount] = {};
    BVoiceModSmoother modulation[kLevelCount];
};

// The Send Levels row of the parameter transfer: bypass and the levels.
void ApplySendLevelsBlock(const BParFX& block, BEffectBase& effect);
