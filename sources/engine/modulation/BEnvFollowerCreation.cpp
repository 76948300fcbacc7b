#include "engine/modulation/BEnvFollowerCreation.h"

#include "engine/modulation/BEnvFollowA.h"
#include "engine/modulation/BGlide.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BModuleSlot.h"

#include <array>
#include <cmath>
#include <utility>

namespace env_follower_creation {

using FollowerFactory = void (*)(BModuleSlot&);
constexpr int32_t kMaxFollowerTargets = 16;

template <class T>
void CreateFollowerIn(BModuleSlot& slot)
{
    slot.Create<T>();
}

// Index n - 1 makes the follower with n targets.
template <int... I>
constexpr std::array<FollowerFactory, sizeof...(I)> FollowerFactories(std::integer_sequence<int, I...>)
{
    return {&CreateFollowerIn<BEnvFollowAWithTargets<I + 1>>...};
}

constexpr auto kFollowerFactories = FollowerFactories(std::make_integer_sequence<int, kMaxFollowerTargets>{});

// Frames of a time in ms, at least one so that a time of 0 is a single step.
// A value that is not finite or beyond the range of int counts as one step.
double StepsOf(float ms, float sampleRate)
{
    const double frames = std::trunc(double(ms) * double(sampleRate) / 1000.0);
    return frames >= 1.0 && frames < 2147483647.0 ? frames : 1.0;
}

float FiniteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

} // namespace env_follower_creation

void CreateEnvFollowerModulator(BModuleSlot& slot, int32_t targetCount)
{
    using namespace env_follower_creation;
    if (targetCount >= 1 && targetCount <= kMaxFollowerTargets)
        kFollowerFactories[targetCount - 1](slot);
}

void ApplyEnvFollowerParameters(const BParInternalMod& block, BContMod& module, float sampleRate)
{
    using namespace env_follower_creation;
    module.disabled = block.bypassed;
    auto* follower = dynamic_cast<BEnvFollowA*>(&module);
    if (follower == nullptr)
        return;
    const float* v = block.envFollower.values;
    // 2^(dB / 6): the level ratio the follower falls (and rises) by over
    // the attack and release times.
    const double base = std::exp2(double(FiniteOr(v[BParEnvF::Adapt], 0.0f)) / 6.0);
    const float rate = FiniteOr(sampleRate, 0.0f);
    follower->adaptionBase = static_cast<float>(base);
    follower->attackCoefficient = static_cast<float>(std::pow(base, 1.0 / StepsOf(v[BParEnvF::Attack], rate)));
    follower->decayCoefficient = static_cast<float>(std::pow(base, 1.0 / StepsOf(v[BParEnvF::Decay], rate)));
    follower->inputGain = static_cast<float>(std::exp2(double(FiniteOr(v[BParEnvF::Gain], 0.0f)) / 6.0));
}

void ApplyGlideParameters(const BParInternalMod& block, BContMod& module, float tempo)
{
    module.disabled = block.bypassed;
    auto* glide = dynamic_cast<BGlide*>(&module);
    if (glide == nullptr)
        return;
    const BParGlide& p = block.glide;
    glide->glideTime = p.speedSync.ToValue(p.values[BParGlide::Speed], tempo);
    glide->constantTime = p.mode == BParGlide::kTime;
}
