// The classic delay on an instrument's main bus, heard through the host's
// render entry: an impulse's echo arrives at the time in milliseconds before
// and after the device changes to 96 kHz, a time that the new rate would put
// beyond the line is held within it, the render is bit-identical at every
// buffer length with note-on and note-off in one buffer, and after a loud
// chord the echoes ring out and the effect falls silent.

#include "engine/effects/delays/BEffectDelay.h"
#include "engine/parblocks/BNoteValue.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BInsertBus.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace classic_delay_heard {

using engine_test::HostedGroupTest;
using sample_signals::Signal;

constexpr float kLowRate = 44100.0f;
constexpr float kHighRate = 96000.0f;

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

class ClassicDelayHeard : public HostedGroupTest {
protected:
    void MakeDelay(const Signal& signal, float ms, float feedback, float dry,
                   const std::function<void(BParFXDelay&)>& configure = {})
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kLowRate));
        ASSERT_NO_FATAL_FAILURE(AddWavFileZone(signal));
        BParFX* block = program_->GetMainBus().effects.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->effectType = BParFX::kDelay;
        block->outputLevel = 1.0f;
        block->dryLevel = dry;
        block->delay.values[BParFXDelay::Time] = ms;
        block->delay.values[BParFXDelay::Feedback] = feedback;
        block->delay.values[BParFXDelay::Damping] = 0.0f;
        block->delay.values[BParFXDelay::Pan] = 0.0f;
        if (configure)
            configure(block->delay);
        program_->RecreateEffectInChain(false, false, true, -1, false);
        ASSERT_NE(dynamic_cast<BEffectDelay*>(program_->GetMainBus().effectInstances[0].object), nullptr);
    }
};

// Dry click and first echo: the time truncated to frames, plus one, at the
// feedback's level; the same milliseconds after the device goes to 96 kHz,
// except where 96 kHz would need more than the line holds.
TEST_F(ClassicDelayHeard, TheEchoArrivesAtItsTimeAtBothRatesAndWithinTheLine)
{
    struct Case {
        float ms;
        size_t lowFrames, highFrames;
    } cases[] = {{250.0f, 11026, 24001}, {5800.0f, 255781, 262144}};
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(MakeDelay(Click(40000), c.ms, 0.5f, 1.0f));
        for (const float rate : {kLowRate, kHighRate}) {
            if (rate != kLowRate) {
                ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(rate));
            }
            const size_t expected = rate == kLowRate ? c.lowFrames : c.highFrames;
            const Signal out = Render(expected + 2000, 441, [&](size_t done) {
                if (done == 0)
                    NoteOn(0);
            });
            const size_t dry = Loudest(out[0], 0, 2000);
            ASSERT_GT(std::fabs(out[0][dry]), 0.3f) << rate;
            const size_t echo = Loudest(out[0], dry + 1000, out[0].size());
            EXPECT_EQ(echo - dry, expected) << c.ms << " ms at " << rate;
            EXPECT_NEAR(out[0][echo] / out[0][dry], 0.98f * 0.5f, 0.01f) << c.ms << " ms at " << rate;
            Render(size_t(rate * 0.2f), 441);
        }
    }
}

// Synced to a quarter note, the echo comes 500 ms late at 120 bpm; once the
// host goes to 60 bpm a new click echoes 1000 ms late, with no edit between.
TEST_F(ClassicDelayHeard, ASyncedEchoFollowsTheHostTempo)
{
    ASSERT_NO_FATAL_FAILURE(MakeDelay(Click(4000), 1.0f, 0.5f, 1.0f, [](BParFXDelay& d) {
        d.timeSync.SetUnitCode(BNoteValue::kQuarterCode);
    }));
    host_->getMasterClock()->changeTempo(120.0f);
    const size_t second = 60000;
    const Signal out = Render(second + 50000, 100, [&](size_t done) {
        if (done == 0 || done == second)
            NoteOn(0);
        if (done == second - 5000)
            host_->getMasterClock()->changeTempo(60.0f);
    });
    for (const auto& [from, frames] : {std::pair{size_t(0), size_t(22051)}, {second, size_t(44101)}}) {
        const size_t dry = Loudest(out[0], from, from + 2000);
        ASSERT_GT(std::fabs(out[0][dry]), 0.3f);
        const size_t echo = Loudest(out[0], dry + 1000, dry + 50000);
        EXPECT_EQ(echo - dry, frames) << "click at " << from;
    }
}

TEST_F(ClassicDelayHeard, RendersBitIdenticalAtEveryBufferLength)
{
    const std::vector<Event> events = {{0, 0x90, 60, 100}, {11, 0x80, 60, 0}, {500, 0x90, 64, 100}, {9000, 0x80, 64, 0}};
    Signal reference;
    for (const int32_t length : {441, 1, 17, 33}) {
        ASSERT_NO_FATAL_FAILURE(MakeDelay(sample_signals::Sine(int64_t(kLowRate), kLowRate, 330.0, 0.5), 30.0f, 0.7f, 0.5f));
        const Signal out = Play(events, 14000, length);
        if (reference.empty()) {
            reference = out;
            EXPECT_GT(sample_signals::PeakDb(reference[0], 9000, 14000), -30.0);
            continue;
        }
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < 14000; ++i)
                ASSERT_EQ(out[c][i], reference[c][i]) << "length " << length << " channel " << c << " frame " << i;
    }
}

// A loud chord, released: the echoes ring on for as long as they stay above
// silence, then the effect stops counting as sounding and falls silent.
TEST_F(ClassicDelayHeard, AfterALoudChordTheEchoesRingOutAndFallSilent)
{
    const std::vector<Event> events = {{0, 0x90, 60, 127}, {0, 0x90, 64, 127}, {0, 0x90, 67, 127},
                                       {4410, 0x80, 60, 0}, {4410, 0x80, 64, 0}, {4410, 0x80, 67, 0}};
    ASSERT_NO_FATAL_FAILURE(MakeDelay(sample_signals::Sine(int64_t(kLowRate), kLowRate, 220.0, 0.3), 100.0f, 0.5f, 0.0f));
    const Signal out = Play(events, int32_t(kLowRate * 8.0f), 441);
    EXPECT_GT(sample_signals::PeakDb(out[0], 4410, 13230), -20.0);
    auto* sounding = dynamic_cast<BEffectDelay*>(SoundingMainBusEffect());
    ASSERT_NE(sounding, nullptr);
    EXPECT_FALSE(sounding->IsSounding());
    const size_t end = out[0].size();
    for (size_t i = end - 4410; i < end; ++i)
        ASSERT_EQ(out[0][i], 0.0f) << "frame " << i;
}

} // namespace classic_delay_heard
