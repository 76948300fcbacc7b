// An effect switched into and out of bypass while a note plays: the slot
// crossfades between its effect and its input, so neither switch clicks, and
// the fade lies on the same frames at every host buffer length.

#include "engine/effects/BEffectDIVOVA.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/parblocks/BParFX.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/units/BEffectBypassFade.h"
#include "engine/units/BRenderThreadArea.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace bypass_fade_heard {

using engine_test::HostedGroupTest;

constexpr float kSampleRate = 44100.0f;
constexpr double kTone = 183.73; // the LF bell's middle frequency
constexpr size_t kOffAt = 7497;   // a boundary of 1-, 17- and 441-frame buffers
constexpr size_t kOnAt = 3 * 7497;

class EffectBypassFadeHeard : public HostedGroupTest {
protected:
    // The console equaliser on the main bus, its LF bell at full gain: the
    // effect lifts the tone about 18 dB, so a hard switch would step.
    void UseLoudEqualiser()
    {
        MakeHostedGroup(kSampleRate);
        AddZone(sample_signals::Sine(int64_t(kSampleRate * 3), kSampleRate, kTone, 0.05));
        block_ = program_->GetMainBus().effects.ResetSlot(0);
        ASSERT_NE(block_, nullptr);
        block_->effectType = BParFX::kDIVOVA;
        block_->outputLevel = 1.0f;
        block_->divova.SetDefaults();
        block_->divova.values[BParFXDIVOVA::LFGain] = 1.0f;
        block_->divova.option569 = true;
        program_->RecreateEffectInChain(false, false, true, -1, false);
        ASSERT_NE(dynamic_cast<BEffectDIVOVA*>(program_->GetMainBus().effectInstances[0].object), nullptr);
    }

    void SetBypass(bool on)
    {
        const BParameterCell value = BParameterCell::Int(on ? 1 : 0);
        EXPECT_EQ(rack_->SetEngineParameter(0, ParameterId::effect_bypass, kValuePlain, &value, 0, -1, 1, true, false,
                                            true, false),
                  kParameterWriteDone);
        EXPECT_EQ(block_->bypassed != 0, on);
    }

    std::vector<float> PlaySwitchingBypass(uint32_t bufferFrames)
    {
        sample_signals::Signal out = Render(size_t(kSampleRate * 0.8), bufferFrames, [&](size_t done) {
            if (done == 0)
                NoteOn(0);
            if (done == kOffAt)
                SetBypass(true);
            if (done == kOnAt)
                SetBypass(false);
        });
        out[0].resize(size_t(kSampleRate * 0.8));
        return out[0];
    }

    BParFX* block_ = nullptr;
};

double Amplitude(const std::vector<float>& x, size_t first, size_t count)
{
    double s = 0.0, c = 0.0;
    for (size_t i = first; i < first + count; ++i) {
        const double phase = 2.0 * std::numbers::pi * kTone * double(i) / kSampleRate;
        s += x[i] * std::sin(phase);
        c += x[i] * std::cos(phase);
    }
    return 2.0 * std::sqrt(s * s + c * c) / double(count);
}

TEST_F(EffectBypassFadeHeard, SwitchingBypassWhileANotePlaysFadesWithoutAClick)
{
    ASSERT_NO_FATAL_FAILURE(UseLoudEqualiser());
    const std::vector<float> y = PlaySwitchingBypass(441);
    const double window = 2400.0; // ten periods of the tone
    const double lifted = Amplitude(y, kOffAt - size_t(window), size_t(window));
    const double plain = Amplitude(y, kOffAt + 2000, size_t(window));
    const double again = Amplitude(y, kOnAt + 2000, size_t(window));
    EXPECT_GT(20.0 * std::log10(lifted / plain), 15.0);
    EXPECT_NEAR(again / lifted, 1.0, 0.01);
    // No step between two frames beyond the louder sine's own slope, plus
    // what the 10 ms fade between the two adds.
    const double fade = kSampleRate * 0.01;
    const double bound = lifted * 2.0 * std::sin(std::numbers::pi * kTone / kSampleRate) + (lifted - plain) / fade;
    for (const size_t at : {kOffAt, kOnAt}) {
        double largest = 0.0;
        for (size_t i = at - 64; i < at + size_t(2 * fade); ++i)
            largest = std::max(largest, double(std::fabs(y[i + 1] - y[i])));
        EXPECT_LT(largest, 1.05 * bound) << "switch at " << at;
    }
    // The fade takes its 10 ms: half way through it, half of the lift is left.
    const double middle = Amplitude(y, kOffAt + size_t(fade / 2) - 40, 80);
    EXPECT_GT(middle, plain * 1.5);
    EXPECT_LT(middle, lifted * 0.9);
}

TEST_F(EffectBypassFadeHeard, TheFadeLiesOnTheSameFramesAtEveryBufferLength)
{
    std::vector<float> reference;
    for (const uint32_t length : {441u, 17u, 1u}) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(UseLoudEqualiser());
        const std::vector<float> y = PlaySwitchingBypass(length);
        if (reference.empty())
            reference = y;
        else {
            size_t first = 0;
            while (first < y.size() && y[first] == reference[first])
                ++first;
            ASSERT_EQ(first, y.size()) << y[first] << " against " << reference[first];
        }
    }
}

class Unity : public BEffectBase {
public:
    void ProcessBlock(BRenderThreadArea&, bool) override {}
};

// The effect's share of the mix, block after block of 7 frames: a switch
// back midway turns the fade round where it stands, without a jump.
TEST(EffectBypassFade, ASwitchBackMidwayTurnsTheFadeWhereItStands)
{
    Unity effect;
    effect.rate = 1000.0f; // a 10-frame fade
    BEffectBypassFade fade;
    auto area = std::make_unique<BRenderThreadArea>();
    std::vector<float> shares;
    auto block = [&](int32_t frames) {
        std::vector<float> wet(size_t(frames), 1.0f);
        float* rows[1] = {wet.data()};
        if (!fade.Runs(effect)) {
            shares.insert(shares.end(), size_t(frames), 0.0f);
            return;
        }
        const int32_t running = fade.FramesToRun(frames);
        std::fill_n(area->sendChannels[0], frames, 0.0f);
        if (fade.Fading())
            fade.Mix(*area, rows, 1, running);
        shares.insert(shares.end(), wet.begin(), wet.end());
    };
    block(7);
    EXPECT_FALSE(fade.Fading());
    effect.disabled = 1;
    block(7); // 0.9 … 0.3
    effect.disabled = 0;
    block(7); // back up from 0.3
    block(7);
    const std::vector<float> expected = {1, 1, 1, 1, 1, 1, 1, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f,
                                         0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1, 1, 1, 1, 1, 1, 1, 1};
    ASSERT_EQ(shares.size(), expected.size());
    for (size_t i = 0; i < shares.size(); ++i)
        EXPECT_NEAR(shares[i], expected[i], 1e-6) << i;
    // Into bypass for good: the effect's last frame is the fade's last.
    effect.disabled = 1;
    ASSERT_TRUE(fade.Runs(effect));
    EXPECT_EQ(fade.FramesToRun(64), 10);
    EXPECT_EQ(fade.FramesToRun(4), 4);
}

} // namespace bypass_fade_heard
