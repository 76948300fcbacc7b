// One finite spike of any size into the feedback compressor and the
// transparent limiter, as a chain rebuild leaves them with a new block's
// settings: the gain comes back within the release time the settings give,
// and the limiter's output never passes its ceiling.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/effects/ampmodels/tests/PedalRig.h"
#include "engine/effects/tests/EffectBlockValues.h"
#include "engine/effects/tests/PreparedEffect.h"
#include "engine/parblocks/BParFX.h"
#include "engine/units/BEffectBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace dynamics_spike {

using pedal_rig::PedalRig;
using pedal_rig::Signal;

constexpr float kRate = 44100.0f;
constexpr int32_t kSpikeAt = 44100;
constexpr int32_t kFrames = 4 * 44100;
constexpr int32_t kWindow = 441;

// Noise at -20 dBFS on both channels, the spike on the left alone.
Signal NoiseWithSpike(float spike)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-0.1f, 0.1f);
    Signal signal(2, std::vector<float>(size_t(kFrames)));
    for (auto& channel : signal)
        for (float& x : channel)
            x = value(random);
    signal[0][size_t(kSpikeAt)] = spike;
    return signal;
}

double RmsDb(const std::vector<float>& x, int32_t from)
{
    double sum = 0.0;
    for (int32_t i = from; i < from + kWindow; ++i)
        sum += double(x[size_t(i)]) * x[size_t(i)];
    return 10.0 * std::log10(sum / kWindow);
}

struct Heard {
    Signal out;
    // The effect's release in frames, and its look-ahead.
    int32_t release = 0;
    int32_t latency = 0;
};

Heard Render(int32_t type, float spike)
{
    PreparedEffect made(effect_block_values::BlockOf(type, false), kRate);
    EXPECT_NE(made.effect, nullptr);
    if (made.effect == nullptr)
        return {};
    // Release: the compressor's 1.15 x + 0.05 s, the limiter's x s (at least 1 ms).
    const float x = made.effect->GetCoreParameter(type == BParFX::kFBComp ? 3 : 1);
    const double seconds = type == BParFX::kFBComp ? 1.15 * x + 0.05 : std::max(double(x), 0.001);
    made.effect->SetInputActive(true);
    PedalRig rig;
    return {rig.Run(*made.effect, NoiseWithSpike(spike), kWindow), int32_t(std::ceil(seconds * kRate)),
            made.effect->GetLatency()};
}

using DynamicsSpike = EngineTest;

// The two share one detector between the sides, so the right channel,
// where no spike went, shows the gain: within 1 dB of the render without
// the spike in every 10 ms from the release time after the spike. Before,
// 1e10 held the compressor below -100 dB for 16 s and the limiter for 0.4 s,
// 1e30 the compressor for more than 44 s, the limiter for 1.5 s and past its
// ceiling at 1.4e14.
TEST_F(DynamicsSpike, AFiniteSpikeHoldsNoGainPastTheReleaseAndNoLimiterPastItsCeiling)
{
    for (const int32_t type : {int32_t(BParFX::kFBComp), int32_t(BParFX::kHilbertLimiter)}) {
        const Heard plain = Render(type, 0.0f);
        ASSERT_FALSE(plain.out.empty());
        for (const float spike : {10.0f, 1e3f, 1e10f, 1e19f, 1e30f, 3e38f}) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", a spike of " << spike);
            const Heard spiked = Render(type, spike);
            ASSERT_FALSE(spiked.out.empty());
            const int32_t back = kSpikeAt + spiked.latency + spiked.release;
            const int32_t first = (back + kWindow - 1) / kWindow * kWindow;
            for (int32_t at = first; at + kWindow <= kFrames; at += kWindow)
                ASSERT_NEAR(RmsDb(spiked.out[1], at), RmsDb(plain.out[1], at), 1.0)
                    << (at - kSpikeAt) * 1000 / int32_t(kRate) << " ms after the spike";
            if (type == BParFX::kHilbertLimiter) {
                // The block's ceiling, -0.35 dB.
                const float ceiling = std::pow(10.0f, -0.35f * 0.05f);
                for (const auto& channel : spiked.out)
                    for (const float y : channel)
                        ASSERT_LE(std::fabs(y), ceiling);
            }
        }
    }
}

} // namespace dynamics_spike
