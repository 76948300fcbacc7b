// The Echora delay heard on an instrument's main bus through the host's
// render entry, playing a click read from a WAV file: the echo arrives at
// the delay time, alike at every host buffer length and after a device rate
// change, a synced time follows the host tempo, and in every mode the echoes
// die away as the feedback says.
#include "engine/effects/delays/BEffectEchoraDelay.h"
#include "engine/parblocks/BNoteValue.h"
#include "engine/parblocks/BParFX.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace echora_heard {

using engine_test::HostedGroupTest;
using sample_signals::Signal;

// A single full-scale frame, then silence.
Signal Click(int32_t frames)
{
    Signal signal(2, std::vector<float>(size_t(frames), 0.0f));
    signal[0][0] = signal[1][0] = 1.0f;
    return signal;
}

// A 20 ms burst of 1 kHz at -6 dB, then silence.
Signal Burst(int32_t frames)
{
    std::vector<float> tone = sample_signals::Sine(882, 44100.0, 1000.0, 0.5)[0];
    tone.resize(size_t(frames), 0.0f);
    return Signal(2, tone);
}

// The frame of x's largest magnitude in [from, to).
int32_t PeakAt(const std::vector<float>& x, int32_t from, int32_t to)
{
    int32_t at = from;
    for (int32_t i = from; i < to && i < int32_t(x.size()); ++i)
        if (std::fabs(x[size_t(i)]) > std::fabs(x[size_t(at)]))
            at = i;
    return at;
}

// Frames at which x rises above -60 dB after a quiet gap of at least `gap`.
std::vector<int32_t> Arrivals(const std::vector<float>& x, int32_t gap)
{
    std::vector<int32_t> result;
    int32_t lastLoud = -gap - 1;
    for (int32_t i = 0; i < int32_t(x.size()); ++i) {
        if (std::fabs(x[size_t(i)]) > 0.001f) {
            if (i - lastLoud > gap)
                result.push_back(i);
            lastLoud = i;
        }
    }
    return result;
}

// The settings a test changes besides the time and the feedback, at the
// block's defaults.
struct Colour {
    int32_t mode = 0;
    float tapeAge = 0.25f;
    float diffusion = 0.5f;
};

class EchoraDelayHeard : public HostedGroupTest {
protected:
    // The delay in the main bus's first slot: `ms` free (or a synced count
    // of quarter notes) with its feedback, the dry sound at unity beside it.
    void UseEchora(float ms, bool synced = false, float feedback = 0.5f, Colour colour = {})
    {
        BParFX* block = program_->GetMainBus().effects.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->effectType = BParFX::kEchoraDelay;
        block->outputLevel = 1.0f;
        block->dryLevel = 1.0f;
        block->echoraDelay.values[BParFXEchoraDelay::Time] = ms;
        block->echoraDelay.values[BParFXEchoraDelay::Feedback] = feedback;
        block->echoraDelay.values[BParFXEchoraDelay::LowCut] = 0.0f;
        block->echoraDelay.values[BParFXEchoraDelay::HighCut] = 1.0f;
        block->echoraDelay.mode = colour.mode;
        block->echoraDelay.values[BParFXEchoraDelay::TapeAge] = colour.tapeAge;
        block->echoraDelay.values[BParFXEchoraDelay::Amount] = colour.diffusion;
        if (synced)
            block->echoraDelay.timeSync.SetUnitCode(BNoteValue::kQuarterCode);
        program_->RecreateEffectInChain(false, false, true, -1, false);
        ASSERT_NE(dynamic_cast<BEffectEchoraDelay*>(SoundingMainBusEffect()), nullptr);
    }

    // The click's direct sound and its echoes, in frames from the note.
    std::vector<int32_t> Echoes(int32_t frames, uint32_t hostFrames, Signal* out = nullptr)
    {
        const std::vector<Event> events = {{0, 0x90, 60, 100}, {0, 0x80, 60, 0}};
        Signal rendered = Play(events, frames, int32_t(hostFrames));
        for (auto& channel : rendered)
            channel.resize(size_t(frames));
        const std::vector<int32_t> at = Arrivals(rendered[0], 1000);
        if (out != nullptr)
            *out = rendered;
        return at;
    }
};

// The engine's delay starts with a stereo offset of 0.3 (7.5 ms): the
// first segment 3.75 ms shorter on the left, the second 7.5 ms longer.
constexpr int32_t kStereoShift = 165;

// 300 ms after the direct sound, and again about 300 ms later.
TEST_F(EchoraDelayHeard, TheEchoArrivesAtTheDelayTimeAtEveryBufferLength)
{
    Signal reference;
    for (const uint32_t length : {441u, 1u, 17u, 33u}) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        ASSERT_NO_FATAL_FAILURE(AddWavFileZone(Click(4410)));
        ASSERT_NO_FATAL_FAILURE(UseEchora(300.0f));
        Signal out;
        const std::vector<int32_t> at = Echoes(30000, length, &out);
        ASSERT_GE(at.size(), 3u);
        // A line reads 2 frames behind its time.
        EXPECT_EQ(at[1] - at[0], 13230 - kStereoShift + 2);
        EXPECT_EQ(at[2] - at[1], 13230 + 331 + 2);
        if (length == 441u) {
            reference = out;
            continue;
        }
        EXPECT_EQ(out[0], reference[0]);
        EXPECT_EQ(out[1], reference[1]);
    }
}

// The time is in milliseconds at both rates: 96 kHz runs the core at
// 48 kHz, through converters whose latency the effect reports and by which
// it holds its dry sound back too.
TEST_F(EchoraDelayHeard, TheEchoTimeHoldsAcrossARateChange)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
    ASSERT_NO_FATAL_FAILURE(AddWavFileZone(Click(4410)));
    ASSERT_NO_FATAL_FAILURE(UseEchora(300.0f));
    Signal out;
    const std::vector<int32_t> before = Echoes(30000, 100, &out);
    ASSERT_GE(before.size(), 2u);
    const int32_t echoBefore = PeakAt(out[0], before[1] - 100, before[1] + 100);
    Render(88200, 441);
    ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(96000.0f));
    Render(9600, 441);
    const int32_t latency = SoundingMainBusEffect()->GetLatency();
    EXPECT_GT(latency, 0);
    const std::vector<int32_t> after = Echoes(60000, 100, &out);
    ASSERT_GE(after.size(), 2u);
    // The converters' filters ring ahead of the echo: its peak is the arrival.
    const int32_t echoAfter = PeakAt(out[0], after[1] - 200, after[1] + 200);
    EXPECT_NEAR((echoBefore - before[0]) / 44.1, 300.0 - 3.75, 0.1);
    EXPECT_NEAR((echoAfter - after[0]) / 96.0, 300.0 - 3.75, 0.1);
}

// A quarter note is 500 ms at 120 bpm; the host moving to 60 bpm doubles
// the echo time from the next block, with no edit.
TEST_F(EchoraDelayHeard, ASyncedTimeFollowsTheHostTempo)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
    ASSERT_NO_FATAL_FAILURE(AddWavFileZone(Click(4410)));
    host_->getMasterClock()->changeTempo(120.0f);
    ASSERT_NO_FATAL_FAILURE(UseEchora(1.0f, true, 0.0f));
    const std::vector<int32_t> at120 = Echoes(30000, 441);
    ASSERT_GE(at120.size(), 2u);
    EXPECT_NEAR(at120[1] - at120[0], 22050 - kStereoShift, 3);
    host_->getMasterClock()->changeTempo(60.0f);
    Render(88200, 441);
    const std::vector<int32_t> at60 = Echoes(50000, 441);
    ASSERT_GE(at60.size(), 2u);
    EXPECT_NEAR(at60[1] - at60[0], 44100 - kStereoShift, 3);
}

// Without feedback the delay rings 2 x (t + 25 ms) after its input stops and
// then falls silent; with a loop gain of 1.02 it goes on sounding.
TEST_F(EchoraDelayHeard, TheTailEndsAsReportedOrNever)
{
    for (const float feedback : {0.0f, 0.85f}) {
        SCOPED_TRACE(feedback);
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        ASSERT_NO_FATAL_FAILURE(AddWavFileZone(Click(4410)));
        ASSERT_NO_FATAL_FAILURE(UseEchora(100.0f, false, feedback));
        Echoes(8820, 441);
        Render(44100, 441);
        BEffectBase* effect = SoundingMainBusEffect();
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->IsSounding(), feedback > 0.0f);
        const Signal later = Render(4410, 441);
        EXPECT_EQ(sample_signals::PeakDb(later[0], 0, 4410) > -60.0, feedback > 0.0f);
    }
}

// In every mode the echoes of a burst die away as the feedback says: one
// pass of 100 ms at a loop gain of 1.2 x 0.46 takes 5.2 dB off, so after
// 19 passes they lie below -90 dBFS. And from the first note they come at
// the delay time: the gliding modes placed their lines at 0 ms until a time
// next moved, and there the heads' writes ran away to the output's clamp.
// The tape's age rumbles at -83 dBFS and the diffusion's all-passes ring
// for seconds by design, without the loop: both are off, so what is heard
// is the loop alone.
TEST_F(EchoraDelayHeard, EveryModeDiesAwayAsTheFeedbackSays)
{
    constexpr float kFeedback = 0.46f;
    constexpr int32_t kPass = 4410;
    const double passDb = -20.0 * std::log10(1.2 * kFeedback);
    const int32_t passes = int32_t(std::ceil(90.0 / passDb)) + 1;
    for (int32_t mode = 0; mode <= 4; ++mode) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        ASSERT_NO_FATAL_FAILURE(AddWavFileZone(Burst(4410)));
        ASSERT_NO_FATAL_FAILURE(UseEchora(100.0f, false, kFeedback, {mode, 0.0f, 0.0f}));
        const std::vector<Event> events = {{0, 0x90, 60, 100}, {2000, 0x80, 60, 0}};
        const Signal out = Play(events, (passes + 3) * kPass, 441);
        // The burst ends at frame 882; the first echo is due at 96 ms.
        EXPECT_LT(sample_signals::PeakDb(out[0], 1100, 4000), -60.0);
        EXPECT_GT(sample_signals::PeakDb(out[0], 4000, 5500), -40.0);
        for (const auto& channel : out)
            EXPECT_LT(sample_signals::PeakDb(channel, size_t(passes * kPass), channel.size()), -90.0);
    }
}

} // namespace echora_heard
