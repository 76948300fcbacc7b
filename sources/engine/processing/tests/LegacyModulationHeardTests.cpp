// The engine's chorus, flanger and phaser on an instrument's main bus, heard
// through the host's render entry: the taps of an impulse arrive at their
// delays in milliseconds before and after a rate change to 96 kHz, a sweep
// is heard at its speed in Hz on a note that rings across the change, the
// render is bit-identical at every buffer length with note-on and note-off in
// one buffer, and after a loud chord each effect falls silent.

#include "engine/effects/BEffectChorus.h"
#include "engine/effects/BEffectFlanger.h"
#include "engine/effects/BEffectMod.h"
#include "engine/effects/BEffectPhaser.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BNoteValue.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BInsertBus.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace legacy_modulation_heard {

using engine_test::HostedGroupTest;
using sample_signals::Signal;

constexpr float kLowRate = 44100.0f;
constexpr float kHighRate = 96000.0f;

Signal StereoSine(int64_t frames, double hz, double level)
{
    Signal mono = sample_signals::Sine(frames, kLowRate, hz, level);
    return Signal{mono[0], mono[0]};
}

// One loud frame, then silence.
Signal Click(int64_t frames)
{
    Signal signal(2, std::vector<float>(size_t(frames), 0.0f));
    signal[0][0] = signal[1][0] = 0.9f;
    return signal;
}

size_t Loudest(const std::vector<float>& channel, size_t first, size_t last)
{
    size_t at = first;
    for (size_t i = first; i < std::min(last, channel.size()); ++i)
        if (std::fabs(channel[i]) > std::fabs(channel[at]))
            at = i;
    return at;
}

class LegacyModulationHeard : public HostedGroupTest {
protected:
    // An instrument whose one zone plays `signal`, the effect of `type` in
    // slot 0 of its main bus at full output, `dry` of the dry path, set up by
    // `configure`.
    void MakeEffect(int32_t type, const Signal& signal, float dry, const std::function<void(BParFX&)>& configure)
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kLowRate));
        AddZone(signal);
        block_ = program_->GetMainBus().effects.ResetSlot(0);
        ASSERT_NE(block_, nullptr);
        block_->effectType = type;
        block_->outputLevel = 1.0f;
        block_->dryLevel = dry;
        if (configure)
            configure(*block_);
        program_->RecreateEffectInChain(false, false, true, -1, false);
        ASSERT_NE(dynamic_cast<BEffectBase*>(program_->GetMainBus().effectInstances[0].object), nullptr);
    }

    // The instance that sounds: the second one when the slot has it in service.
    BEffectBase& Sounding() const { return *SoundingMainBusEffect(); }

    BParFX* block_ = nullptr;
};

// The frames an impulse takes through the chorus taps (depth 0) and the
// flanger (depth 0, no feedback) beside the dry one: the delay + 1, the same
// in milliseconds at 44.1 kHz and after the device changes to 96 kHz.
TEST_F(LegacyModulationHeard, TapsArriveAtTheirDelaysInMillisecondsAtBothRates)
{
    struct Case {
        int32_t type;
        double tapsMs[2];  // the taps' delays; 0 where the effect has one tap
    } cases[] = {{BParFX::kChorus, {10.0, 20.0}}, {BParFX::kFlanger, {1.5, 0.0}}};
    for (const Case& c : cases)
        for (const float rate : {kLowRate, kHighRate}) {
            ASSERT_NO_FATAL_FAILURE(MakeEffect(c.type, Click(8000), 1.0f, [](BParFX& b) {
                b.chorus.values[BParFXChorus::Depth] = 0.0f;
                b.flanger.values[BParFXFlanger::Depth] = 0.0f;
                b.flanger.values[BParFXFlanger::Feedback] = 0.0f;
                b.flanger.values[BParFXFlanger::Color] = 1.5f;
            }));
            if (rate != kLowRate) {
                ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(rate));
            }
            const Signal out = Render(size_t(rate * 0.05f), 441, [&](size_t done) {
                if (done == 0)
                    NoteOn(0);
            });
            const size_t dry = Loudest(out[0], 0, size_t(rate * 0.001f));
            ASSERT_GT(std::fabs(out[0][dry]), 0.3f);
            for (const double ms : c.tapsMs) {
                if (ms == 0.0)
                    continue;
                // Each tap is the delay truncated to frames, plus the frame the read lies behind.
                const auto frames = size_t(std::trunc(ms * 0.001 * rate)) + 1;
                const size_t heard = Loudest(out[0], dry + frames * 3 / 4, dry + frames * 5 / 4);
                EXPECT_EQ(heard - dry, frames) << c.type << " at " << rate << " Hz, " << ms << " ms";
                EXPECT_NEAR(double(heard - dry - 1) * 1000.0 / rate, ms, 1000.0 / rate) << c.type;
                EXPECT_GT(std::fabs(out[0][heard]), 0.2f) << c.type << " at " << rate;
            }
        }
}

// The period of the level's swing, in seconds: the first lag past 0.1 s at
// which the 5 ms level envelope of [first, last) correlates with itself by
// more than 0.8 and most there.
double SwingPeriod(const std::vector<float>& channel, size_t first, size_t last, double rate)
{
    const auto window = size_t(rate * 0.005);
    std::vector<double> level;
    for (size_t at = first; at + window <= last; at += window) {
        double sum = 0.0;
        for (size_t i = at; i < at + window; ++i)
            sum += double(channel[i]) * channel[i];
        level.push_back(std::sqrt(sum / double(window)));
    }
    double mean = 0.0;
    for (const double l : level)
        mean += l;
    mean /= double(level.size());
    for (double& l : level)
        l -= mean;
    const auto correlation = [&](size_t lag) {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (size_t i = 0; i + lag < level.size(); ++i) {
            xy += level[i] * level[i + lag];
            xx += level[i] * level[i];
            yy += level[i + lag] * level[i + lag];
        }
        return xy / std::sqrt(xx * yy + 1e-30);
    };
    for (size_t lag = 20; lag + 2 < level.size() / 2; ++lag) {
        const double r = correlation(lag);
        if (r > 0.8 && r >= correlation(lag - 1) && r >= correlation(lag + 1)) {
            // The peak between windows, by a parabola.
            const double a = correlation(lag - 1), b = r, c = correlation(lag + 1);
            const double offset = 0.5 * (a - c) / (a - 2.0 * b + c);
            return (double(lag) + offset) * double(window) / rate;
        }
    }
    return 0.0;
}

// A tone with the dry path: the phaser's notches and the flanger's comb
// sweep across it and the chorus taps beat with it, and the level swings at
// the speed in Hz, before and after the device changes to 96 kHz while the
// note rings. The flanger's tone lies below its comb's first notch at both
// rates, so that its level falls and rises once a cycle.
TEST_F(LegacyModulationHeard, TheSweepIsHeardAtItsSpeedAcrossARateChange)
{
    struct Case {
        int32_t type;
        float speedHz;
        double toneHz;
    } cases[] = {{BParFX::kPhaser, 2.0f, 440.0}, {BParFX::kChorus, 2.5f, 440.0}, {BParFX::kFlanger, 1.5f, 200.0}};
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(MakeEffect(c.type, StereoSine(int64_t(kLowRate * 8.0f), c.toneHz, 0.4), 1.0f,
                                           [&](BParFX& b) {
                                               b.phaser.values[BParFXPhaser::Depth] = 1.0f;
                                               b.phaser.values[BParFXPhaser::Speed] = c.speedHz;
                                               b.phaser.values[BParFXPhaser::Feedback] = 0.0f;
                                               b.flanger.values[BParFXFlanger::Depth] = 1.0f;
                                               b.flanger.values[BParFXFlanger::Speed] = c.speedHz;
                                               b.flanger.values[BParFXFlanger::Color] = 1.0f;
                                               b.flanger.values[BParFXFlanger::Feedback] = 0.0f;
                                               b.chorus.values[BParFXChorus::Depth] = 1.0f;
                                               b.chorus.values[BParFXChorus::Speed] = c.speedHz;
                                           }));
        const Signal low = Render(size_t(kLowRate * 2.5f), 441, [&](size_t done) {
            if (done == 0)
                NoteOn(0);
        });
        ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(kHighRate));
        const Signal high = Render(size_t(kHighRate * 2.5f), 441);
        const double before = SwingPeriod(low[0], size_t(kLowRate * 0.3f), low[0].size(), kLowRate);
        const double after = SwingPeriod(high[0], size_t(kHighRate * 0.3f), high[0].size(), kHighRate);
        EXPECT_NEAR(before, 1.0 / c.speedHz, 0.003) << c.type;
        EXPECT_NEAR(after, 1.0 / c.speedHz, 0.003) << c.type;
        EXPECT_GT(sample_signals::RmsDb(high[0], size_t(kHighRate * 0.3f), high[0].size()), -30.0) << c.type;
    }
}

// Synced to a quarter note, each sweep runs at 2 Hz at 120 bpm; the host
// moving to 60 bpm halves it from the very next block, on the main bus and
// on an engine output, with no edit in between.
TEST_F(LegacyModulationHeard, ASyncedSweepFollowsTheHostTempoFromTheNextBlock)
{
    const auto oscillatorHz = [](const BEffectBase* effect) {
        if (auto* phaser = dynamic_cast<const BEffectPhaser*>(effect))
            return double(phaser->Oscillator(0).f);
        auto* mod = dynamic_cast<const BEffectMod*>(effect);
        return mod != nullptr ? double(mod->Oscillator(0).f) : -1.0;
    };
    const auto synced = [](BParFX& b, int32_t type) {
        b.effectType = type;
        b.outputLevel = 1.0f;
        b.dryLevel = 1.0f;
        b.phaser.values[BParFXPhaser::Depth] = 1.0f;
        b.phaser.values[BParFXPhaser::Speed] = 1.0f;
        b.phaser.speedSync.SetUnitCode(BNoteValue::kQuarterCode);
        b.flanger.values[BParFXFlanger::Depth] = 1.0f;
        b.flanger.values[BParFXFlanger::Speed] = 1.0f;
        b.flanger.values[BParFXFlanger::Color] = 1.0f;
        b.flanger.speedSync.SetUnitCode(BNoteValue::kQuarterCode);
        b.chorus.values[BParFXChorus::Depth] = 1.0f;
        b.chorus.values[BParFXChorus::Speed] = 1.0f;
        b.chorus.speedSync.SetUnitCode(BNoteValue::kQuarterCode);
    };
    const struct {
        int32_t type;
        double toneHz;
    } cases[] = {{BParFX::kPhaser, 440.0}, {BParFX::kChorus, 440.0}, {BParFX::kFlanger, 200.0}};
    for (const auto& c : cases) {
        for (const bool atOutput : {false, true}) {
            const char* where = atOutput ? " at the output" : " on the bus";
            ASSERT_NO_FATAL_FAILURE(MakeEffect(c.type, StereoSine(int64_t(kLowRate * 8.0f), c.toneHz, 0.4), 1.0f, {}));
            host_->getMasterClock()->changeTempo(120.0f);
            BOutputConfiguration::OutputPartition& output = rack_->GetRack()->GetOutputConfiguration().partitions[0];
            if (atOutput) {
                block_->effectType = BParFX::kNone;
                program_->RecreateEffectInChain(false, false, true, -1, false);
                output.effects[0].SetDefaults();
                synced(output.effects[0], c.type);
                rack_->GetRack()->UpdateOutputEffects(false, false, true, 0, 0, true);
            } else {
                synced(*block_, c.type);
                program_->RecreateEffectInChain(false, false, true, -1, false);
            }
            const auto sounding = [&]() -> const BEffectBase* {
                if (!atOutput)
                    return &Sounding();
                const BModuleSlot& slot = output.secondSlots[0].IsLive() ? output.secondSlots[0] : output.mainSlots[0];
                return static_cast<const BEffectBase*>(slot.object);
            };
            const auto change = size_t(kLowRate * 3.0f);
            const Signal out = Render(size_t(kLowRate * 7.0f), 100, [&](size_t done) {
                if (done == 0) {
                    NoteOn(0);
                } else if (done == 100) {
                    EXPECT_DOUBLE_EQ(oscillatorHz(sounding()), 2.0) << c.type << where;
                } else if (done == change) {
                    host_->getMasterClock()->changeTempo(60.0f);
                } else if (done == change + 100) {
                    EXPECT_DOUBLE_EQ(oscillatorHz(sounding()), 1.0) << c.type << where;
                }
            });
            EXPECT_NEAR(SwingPeriod(out[0], size_t(kLowRate * 0.3f), change, kLowRate), 0.5, 0.003) << c.type << where;
            EXPECT_NEAR(SwingPeriod(out[0], change + size_t(kLowRate * 0.3f), out[0].size(), kLowRate), 1.0, 0.006)
                << c.type << where;
            if (atOutput) {
                output.effects[0].effectType = BParFX::kNone;
                rack_->GetRack()->UpdateOutputEffects(false, false, true, 0, 0, true);
            }
            TearDown();
            SetUp();
        }
    }
}

TEST_F(LegacyModulationHeard, RendersBitIdenticalAtEveryBufferLength)
{
    // The sweep runs while the chain runs: the first note starts the chain at
    // frame 0 at every length.
    const std::vector<Event> events = {{0, 0x90, 60, 100}, {11, 0x80, 60, 0}, {500, 0x90, 64, 100}, {9000, 0x80, 64, 0}};
    for (const int32_t type : {BParFX::kChorus, BParFX::kFlanger, BParFX::kPhaser}) {
        Signal reference;
        for (const int32_t length : {441, 1, 17, 33}) {
            ASSERT_NO_FATAL_FAILURE(MakeEffect(type, StereoSine(int64_t(kLowRate), 330.0, 0.5), 0.5f, [](BParFX& b) {
                b.chorus.values[BParFXChorus::Speed] = 3.0f;
                b.flanger.values[BParFXFlanger::Speed] = 3.0f;
                b.phaser.values[BParFXPhaser::Speed] = 3.0f;
            }));
            const Signal out = Play(events, 12000, length);
            if (reference.empty()) {
                reference = out;
                EXPECT_GT(sample_signals::PeakDb(reference[0], 500, 9000), -20.0) << type;
                continue;
            }
            // Where the phaser's last stage rings out some 300 dB down, the
            // bus may fall idle at the end of a different host buffer.
            for (size_t c = 0; c < 2; ++c)
                for (size_t i = 0; i < 12000; ++i) {
                    if (std::fabs(reference[c][i]) < 1e-13f && std::fabs(out[c][i]) < 1e-13f)
                        continue;
                    ASSERT_EQ(out[c][i], reference[c][i]) << type << " length " << length << " channel " << c << " frame " << i;
                }
        }
    }
}

// A loud chord, released: the tail rings out, the effect stops counting as
// sounding and what comes out is silence.
TEST_F(LegacyModulationHeard, AfterALoudChordEachEffectFallsSilent)
{
    const std::vector<Event> events = {{0, 0x90, 60, 127}, {0, 0x90, 64, 127}, {0, 0x90, 67, 127},
                                       {22050, 0x80, 60, 0}, {22050, 0x80, 64, 0}, {22050, 0x80, 67, 0}};
    for (const int32_t type : {BParFX::kChorus, BParFX::kFlanger, BParFX::kPhaser}) {
        ASSERT_NO_FATAL_FAILURE(MakeEffect(type, StereoSine(int64_t(kLowRate * 2.0f), 220.0, 0.3), 0.0f, [](BParFX& b) {
            b.flanger.values[BParFXFlanger::Feedback] = 1.0f;
            b.phaser.values[BParFXPhaser::Feedback] = 1.0f;
        }));
        const Signal out = Play(events, int32_t(kLowRate * 3.0f), 441);
        EXPECT_GT(sample_signals::PeakDb(out[0], 0, 22050), -12.0) << type;
        EXPECT_FALSE(Sounding().IsSounding()) << type;
        const size_t end = out[0].size();
        for (size_t i = end - 4410; i < end; ++i)
            ASSERT_EQ(out[0][i], 0.0f) << type << " frame " << i;
    }
}

} // namespace legacy_modulation_heard
