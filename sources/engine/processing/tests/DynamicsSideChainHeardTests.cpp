// The "Transparent Limiter" and the "Feedback Compressor" on an instrument's
// bus, heard through the host's render entry with instruments on WAV
// samples: inserted at its defaults the limiter passes a quiet pad, its
// delay is the latency it reports and its ceiling holds, blocks of any length
// sound the same, a kick on the side-chain source ducks a pad from the kick's
// own frame on, and switching the side chain off under a playing note does
// not click.

#include "dsp/FBComp.h"
#include "engine/effects/BEffectFBCompSC.h"
#include "engine/effects/BEffectHilbertLimiterSC.h"
#include "engine/editing/EffectSlotEdits.h"
#include "engine/effects/BEffectSends.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BInsertBus.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

namespace dynamics_side_chain_heard {

using sample_signals::Signal;

constexpr int32_t kBus = 2;
constexpr int32_t kPadKey = 60;
constexpr int32_t kKickKey = 36;
// After the amplifier, so that what is keyed is what the group plays.
constexpr int32_t kSendSlot = 7;

// A stereo signal through a WAV file, as a sample file gives it; the file is
// the test's own (the suite's shards run side by side).
Signal ThroughWav(const Signal& signal, int32_t rate)
{
    const std::filesystem::path path = sample_signals::TestWavPath();
    sample_signals::WriteWav(path, signal, rate);
    Signal read;
    int32_t readRate = 0;
    sample_signals::ReadWav(path, read, readRate);
    std::filesystem::remove(path);
    EXPECT_EQ(readRate, rate);
    return read;
}

Signal Stereo(const Signal& mono) { return Signal{mono[0], mono[0]}; }

// A steady low sine.
Signal Pad(double rate, int64_t frames, double level) { return Stereo(sample_signals::Sine(frames, rate, 100.0, level)); }

// A 60 Hz thump at full level from its first frame, decaying over 80 ms.
Signal Kick(double rate, int64_t frames)
{
    Signal kick(2, std::vector<float>(size_t(frames)));
    for (size_t f = 0; f < kick[0].size(); ++f) {
        const double t = double(f) / rate;
        kick[0][f] = kick[1][f] = float(0.9 * std::exp(-t / 0.08) * std::cos(2.0 * std::numbers::pi * 60.0 * t));
    }
    return kick;
}

BEffectBase* SoundingEffect(BInsertBus& bus, int32_t slot)
{
    auto* second = dynamic_cast<BEffectBase*>(bus.pendingEffectInstances[slot].object);
    return second != nullptr ? second : dynamic_cast<BEffectBase*>(bus.effectInstances[slot].object);
}

class FeedbackLimiterHeard : public engine_test::HostedGroupTest {
protected:
    BInsertBus& Bus() { return *program_->GetBus(kBus); }

    // The bus's slot 0 holds an effect of `type` set by `set`.
    template <class Set>
    BEffectBase* UseOnBus(int32_t type, Set&& set)
    {
        BParFX* block = Bus().effects.ResetSlot(0);
        EXPECT_NE(block, nullptr);
        block->effectType = type;
        block->outputLevel = 1.0f;
        block->dryLevel = 0.0f;
        set(*block);
        Bus().RecreateEffects(true, false, false, -1, true);
        EXPECT_TRUE(Bus().effectInstances[0].IsLive());
        return SoundingEffect(Bus(), 0);
    }

    // Group 0 plays `signal` into the bus.
    void PlayIntoBus(const Signal& signal)
    {
        AddZone(ThroughWav(signal, int32_t(rate_)));
        Group().output = BVoice::kDestinationBusBase + kBus;
    }
};

// The look-ahead limiter at threshold 0.7 (12 dB of drive) and ceiling 1
// (-0.35 dB).
void LimiterValues(BParFX& block)
{
    block.hilbertLimiter.values[BParFXHilbertLimiter::Threshold] = 0.7f;
    block.hilbertLimiter.values[BParFXHilbertLimiter::Ceiling] = 1.0f;
}

// A click 12 dB over the threshold comes out at the ceiling exactly its
// latency late, and nothing else ever goes above the ceiling.
TEST_F(FeedbackLimiterHeard, TheLimitersDelayIsItsReportedLatencyAndItsCeilingHolds)
{
    struct Case {
        float rate;
        int32_t latency;
    };
    for (const Case& c : {Case{44100.0f, 127}, Case{96000.0f, 255}}) {
        SCOPED_TRACE(c.rate);
        Signal click(2, std::vector<float>(4000, 0.0f));
        for (size_t f = 0; f < click[0].size(); ++f)
            click[0][f] = click[1][f] = 0.02f * std::sin(0.03f * float(f));
        click[0][500] = click[1][500] = 0.99f;
        size_t loudest[2] = {};
        for (int32_t limited = 0; limited < 2; ++limited) {
            ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(c.rate, Open::kAtHostRate));
            PlayIntoBus(click);
            if (limited == 1) {
                BEffectBase* limiter = UseOnBus(BParFX::kHilbertLimiter, LimiterValues);
                ASSERT_NE(dynamic_cast<BEffectHilbertLimiterSC*>(limiter), nullptr);
                EXPECT_EQ(limiter->GetLatency(), c.latency);
            }
            NoteOn(100);
            const Signal out = Render(4000, 441);
            const double ceiling = std::pow(10.0, -0.35 / 20.0);
            for (size_t f = 0; f < out[0].size(); ++f) {
                if (limited == 1) {
                    ASSERT_LE(std::fabs(out[0][f]), ceiling * 1.00001) << f;
                }
                if (std::fabs(out[0][f]) > std::fabs(out[0][loudest[limited]]))
                    loudest[limited] = f;
            }
            if (limited == 1) {
                EXPECT_NEAR(std::fabs(out[0][loudest[1]]), ceiling, 0.02);
            }
        }
        // The click, wherever the voice plays it, sounds the latency later.
        EXPECT_EQ(loudest[1], loudest[0] + size_t(c.latency));
    }
}

// Inserted into the instrument's chain as the user does, the limiter starts
// at a 0 dB threshold and a -0.35 dB ceiling: a pad well below both passes
// with only the ceiling's trim off it, whatever the host buffers and after
// the device's rate changes under it.
TEST_F(FeedbackLimiterHeard, InsertedAtItsDefaultsTheLimiterPassesAQuietPadAtTheCeilingsTrim)
{
    struct Case {
        int32_t length;
        Open open;
        float laterRate;
    };
    for (const Case& c : {Case{17, Open::kNow, 0.0f}, Case{441, Open::kNow, 0.0f}, Case{17, Open::kAtHostRate, 0.0f},
                          Case{441, Open::kAtHostRate, 48000.0f}}) {
        SCOPED_TRACE(testing::Message() << c.length << " frames, later rate " << c.laterRate);
        double rms[2] = {};
        for (int32_t limited = 0; limited < 2; ++limited) {
            ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f, c.open));
            AddZone(ThroughWav(Pad(44100.0, 20000, 0.25), 44100));
            if (limited == 1) {
                InsertInstrumentEffect(*rack_, 0, 0, BParFX::kHilbertLimiter, 0);
                ASSERT_NE(dynamic_cast<BEffectHilbertLimiterSC*>(program_->GetMainBus().effectInstances[0].object),
                          nullptr);
            }
            if (c.laterRate > 0.0f) {
                ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(c.laterRate));
            }
            const Signal out = Play({{50, 0x90, kPadKey, 100}}, 9000, c.length);
            rms[limited] = sample_signals::RmsDb(out[0], 4000, 9000);
        }
        EXPECT_GT(rms[0], -30.0);
        EXPECT_NEAR(rms[1] - rms[0], -0.35, 0.1);
    }
}

// The same note rendered in host buffers of 1, 17, 33, 100 and 441 frames,
// its note-on and note-off in one buffer, sounds the same bit for bit; after
// the note the limiter falls silent.
TEST_F(FeedbackLimiterHeard, BothEffectsSoundTheSameWhateverTheHostBuffers)
{
    struct Effect {
        int32_t type;
        void (*set)(BParFX&);
    };
    const Effect effects[] = {
        {BParFX::kHilbertLimiter, &LimiterValues},
        {BParFX::kFBComp,
         [](BParFX& block) {
             block.fbComp.values[BParFXFBComp::Input] = 0.5f;
             block.fbComp.values[BParFXFBComp::Ratio] = 0.5f;
         }},
    };
    for (const Effect& effect : effects) {
        SCOPED_TRACE(effect.type);
        Signal first;
        for (int32_t length : {441, 1, 17, 33, 100}) {
            SCOPED_TRACE(length);
            ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
            PlayIntoBus(Pad(44100.0, 20000, 0.8));
            BEffectBase* sounding = UseOnBus(effect.type, effect.set);
            ASSERT_NE(sounding, nullptr);
            const Signal out = Play({{50, 0x90, kPadKey, 100}, {60, 0x80, kPadKey, 0}}, 9000, length);
            if (first.empty()) {
                first = out;
                EXPECT_GT(sample_signals::PeakDb(out[0], 0, 9000), -20.0);
                continue;
            }
            for (size_t c = 0; c < 2; ++c)
                for (size_t f = 0; f < 9000; ++f)
                    ASSERT_EQ(out[c][f], first[c][f]) << "frame " << f;
            // Two seconds after the note the effect has rung out and is silent.
            if (length == 100) {
                const Signal after = Render(88200, 441);
                EXPECT_EQ(*std::max_element(after[0].begin() + 44100, after[0].end()), 0.0f);
                EXPECT_EQ(*std::min_element(after[0].begin() + 44100, after[0].end()), 0.0f);
                EXPECT_FALSE(sounding->IsSounding());
            }
        }
    }
}

// A rate change from 44.1 to 96 kHz while the instrument is loaded: the
// limiter's window follows the rate (255 frames), its ceiling still holds.
TEST_F(FeedbackLimiterHeard, AfterARateChangeTheLimitersWindowAndCeilingHold)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f, Open::kAtHostRate));
    Signal click(2, std::vector<float>(4000, 0.0f));
    click[0][500] = click[1][500] = 0.99f;
    PlayIntoBus(click);
    BEffectBase* limiter = UseOnBus(BParFX::kHilbertLimiter, LimiterValues);
    ASSERT_NE(limiter, nullptr);
    EXPECT_EQ(limiter->GetLatency(), 127);
    ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(96000.0f));
    limiter = SoundingEffect(Bus(), 0);
    EXPECT_EQ(limiter->GetLatency(), 255);
    NoteOn(0);
    const Signal out = Render(6000, 441);
    const double ceiling = std::pow(10.0, -0.35 / 20.0);
    EXPECT_LE(sample_signals::PeakDb(out[0], 0, out[0].size()), 20.0 * std::log10(ceiling) + 1e-4);
    EXPECT_GT(sample_signals::PeakDb(out[0], 0, out[0].size()), 20.0 * std::log10(ceiling) - 0.5);
}

// Group 0 plays the kick into bus 2's side chain only; group 1 plays the pad
// into the bus, where the feedback compressor's side chain is switched on.
class SideChainHeard : public FeedbackLimiterHeard {
protected:
    void MakeKeyedBus(bool keyOn, float attack = 0.0f)
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        AddUnityGroups(2);
        BZone* kick = engine_test::AddSampleZone(*program_, NewSample(ThroughWav(Kick(44100.0, 8000), 44100)), kKickKey,
                                    kKickKey, 0);
        ASSERT_NE(kick, nullptr);
        kick->rootKey = kKickKey;
        ASSERT_NE(engine_test::AddSampleZone(*program_, NewSample(ThroughWav(Pad(44100.0, 40000, 0.05), 44100)), kPadKey,
                                kPadKey, 1),
                  nullptr);
        program_->GetGroup(1)->output = BVoice::kDestinationBusBase + kBus;
        for (int32_t i = 0; i < 2; ++i)
            rack_->GetVoiceRenderer().SetRoutingCode(0, 0, i, i, 0);
        BParFX* send = Group().insertEffects.ResetSlot(kSendSlot);
        ASSERT_NE(send, nullptr);
        send->effectType = BParFX::kSendLevels;
        std::fill(std::begin(send->sendLevels.values), std::end(send->sendLevels.values), 0.0f);
        send->sendLevels.values[BEffectSends::SideChainLevel(kBus)] = 1.0f;
        Group().RebuildModulation(true, true, false, true);
        compressor_ = UseOnBus(BParFX::kFBComp, [keyOn, attack](BParFX& block) {
            block.fbComp.values[BParFXFBComp::Input] = 0.6f;
            block.fbComp.values[BParFXFBComp::Makeup] = 0.8f;
            block.fbComp.values[BParFXFBComp::Attack] = attack;
            block.fbComp.values[BParFXFBComp::Release] = 0.0f;
            block.fbComp.values[BParFXFBComp::Ratio] = 1.0f;
            block.fbComp.values[BParFXFBComp::Mix] = 1.0f;
            block.fbComp.option568 = keyOn;
        });
        ASSERT_NE(dynamic_cast<BEffectFBCompSC*>(compressor_), nullptr);
        ASSERT_EQ(compressor_->IsSideChainEnabled(), keyOn);
    }

    // The pad from frame 0, the kick at kKickFrame; `before` runs before each buffer.
    template <class Before>
    Signal PlayPadAndKick(uint32_t length, Before&& before)
    {
        return Render(kFrames, length, [&](size_t done) {
            if (done == 0)
                NoteOn(0, kPadKey);
            if (done <= kKickFrame && kKickFrame < done + length)
                NoteOn(uint32_t(kKickFrame - done), kKickKey);
            before(done);
        });
    }

    // The first frame the kick changes when the core alone is given the pad
    // and, from kKickFrame on, the kick as its key: where the engine's
    // delay lines must put it.
    static size_t CoreAloneFirstDucked()
    {
        const Signal pad = Pad(44100.0, kFrames, 0.05);
        const Signal kick = Kick(44100.0, kFrames);
        std::vector<float> out[2];
        for (int32_t keyed = 0; keyed < 2; ++keyed) {
            OV::DSP::FBComp core;
            core.setNumInputs(4);
            core.setNumOutputs(2);
            core.init();
            core.setSampleRate(44100.0f, 32);
            const float values[] = {0.6f, 0.8f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, keyed == 1 ? 1.0f : 0.0f, 1.0f};
            for (uint32_t i = 0; i < 9; ++i)
                core.setParameter(i, values[i]);
            core.reset();
            core.resume();
            out[keyed].resize(kFrames);
            std::vector<float> key(kFrames, 0.0f);
            for (size_t f = kKickFrame; f < kFrames; ++f)
                key[f] = kick[0][f - kKickFrame];
            std::vector<float> right(kFrames);
            for (size_t f = 0; f < kFrames; f += 32) {
                const float* in[4] = {pad[0].data() + f, pad[1].data() + f, key.data() + f, key.data() + f};
                float* o[2] = {out[keyed].data() + f, right.data() + f};
                core.updateParameters();
                core.process(in, o, uint32_t(std::min<size_t>(32, kFrames - f)), nullptr, 0);
            }
        }
        size_t first = 0;
        while (first < kFrames && out[1][first] == out[0][first])
            ++first;
        return first;
    }

    static constexpr size_t kKickFrame = 8820;
    static constexpr size_t kFrames = 22050;
    BEffectBase* compressor_ = nullptr;
};

TEST_F(SideChainHeard, AKickOnTheSideChainDucksThePadFromItsOwnFrameOn)
{
    for (uint32_t length : {17u, 441u}) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(MakeKeyedBus(false));
        const Signal plain = PlayPadAndKick(length, [](size_t) {});
        ASSERT_NO_FATAL_FAILURE(MakeKeyedBus(true));
        const Signal keyed = PlayPadAndKick(length, [](size_t) {});

        size_t first = 0;
        while (first < kFrames && std::fabs(keyed[0][first] - plain[0][first]) <= 1e-6f * std::fabs(plain[0][first]))
            ++first;
        EXPECT_EQ(first, CoreAloneFirstDucked());
        // The pad is as before until the kick, and 8 dB or more quieter in the
        // kick's first 20 ms.
        EXPECT_NEAR(sample_signals::RmsDb(keyed[0], 4410, 8820), sample_signals::RmsDb(plain[0], 4410, 8820), 0.01);
        EXPECT_LT(sample_signals::RmsDb(keyed[0], kKickFrame, kKickFrame + 882),
                  sample_signals::RmsDb(plain[0], kKickFrame, kKickFrame + 882) - 8.0);
        // The kick itself is never heard: the pad at +20 dB of input gain is -6 dBFS.
        EXPECT_LT(sample_signals::PeakDb(keyed[0], 0, kFrames), -5.0);
    }
}

// The side chain goes off 10 ms into the kick: at the knob's 20 ms attack
// the gain then moves at the compressor's own pace, with no step above -60 dBFS in the output's difference to
// the keyed rendering.
TEST_F(SideChainHeard, SwitchingTheSideChainOffUnderAPlayingNoteDoesNotClick)
{
    for (uint32_t length : {33u, 100u}) {
        SCOPED_TRACE(length);
        constexpr float kAttack20ms = 0.39875662f;
        ASSERT_NO_FATAL_FAILURE(MakeKeyedBus(true, kAttack20ms));
        const Signal keyed = PlayPadAndKick(length, [](size_t) {});
        ASSERT_NO_FATAL_FAILURE(MakeKeyedBus(true, kAttack20ms));
        size_t switchedAt = 0;
        const Signal switched = PlayPadAndKick(length, [&](size_t done) {
            if (switchedAt == 0 && done >= kKickFrame + 441) {
                static_cast<BEffectFBCompSC*>(compressor_)->SetParameter(BEffectFBComp::kSideChainSwitch, 0.0f);
                switchedAt = done;
            }
        });
        ASSERT_GT(switchedAt, 0u);
        EXPECT_FALSE(compressor_->IsSideChainEnabled());
        // A step in the difference is a spike in its second difference; the
        // pad and the gliding gain alone stay far below -60 dB there.
        double largestStep = 0.0;
        double largestDifference = 0.0;
        for (size_t f = switchedAt - 100; f < switchedAt + 4410; ++f) {
            const auto d = [&](size_t i) { return double(switched[0][i]) - keyed[0][i]; };
            largestStep = std::max(largestStep, std::fabs(d(f) - 2.0 * d(f - 1) + d(f - 2)));
            largestDifference = std::max(largestDifference, std::fabs(d(f)));
        }
        EXPECT_LT(20.0 * std::log10(largestStep + 1e-30), -60.0);
        // It did change what is heard.
        EXPECT_GT(largestDifference, 1e-3);
    }
}

} // namespace dynamics_side_chain_heard
