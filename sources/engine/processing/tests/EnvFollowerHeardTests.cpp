// An envelope follower on the volume of its own voice, set up as a loaded
// instrument has it (the group's block and the rebuild) and played through
// the host's buffer entry: a quiet bed with loud bursts at known frames ducks
// itself from the burst's onset on, in the block that holds the onset, and
// recovers at the follower's release. The output is compared frame by frame
// with a double-precision model of the follower and the volume's tick
// interpolation, and its level is measured in dB.

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace env_follower_heard_test {

constexpr int32_t kLength = 20000;
constexpr float kBed = 0.05f;
constexpr float kBurst = 0.5f;
struct Burst {
    int32_t onset, end;
};
constexpr Burst kBursts[] = {{3000, 7000}, {12000, 15000}};

constexpr float kAttackMs = 5.0f;
constexpr float kReleaseMs = 50.0f;
constexpr float kGainDb = 6.0f;
constexpr float kAdaptDb = -12.0f;

float LevelAt(int32_t frame)
{
    for (const Burst& b : kBursts)
        if (frame >= b.onset && frame < b.end)
            return kBurst;
    return kBed;
}

double Db(double x) { return 20.0 * std::log10(std::max(x, 1e-12)); }

class EnvFollowerHeard : public engine_test::HostedGroupTest {
protected:
    void MakeRack(float rate) { MakeRack(rate, [](int32_t f) { return LevelAt(f); }, 2, 1.0f, 1); }

    // A rack at `rate` whose group plays `sampleAt` (both channels, kLength
    // frames) under a follower on `target`.
    template <class SampleAt>
    void MakeRack(float rate, SampleAt sampleAt, int32_t target, float intensity, uint8_t options)
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(rate));
        ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(rate == 44100.0f ? 48000.0f : 44100.0f));

        sample_signals::Signal bursts(2, std::vector<float>(size_t(kLength)));
        for (int32_t f = 0; f < kLength; ++f)
            bursts[0][size_t(f)] = bursts[1][size_t(f)] = sampleAt(f);
        BSamplePoolItem& sample = NewSample(bursts);
        // Recorded at the rate it plays at: the level steps reach the
        // follower unresampled, on the frames the model expects.
        sample.info.sampleRate = int32_t(rate);
        ASSERT_NE(engine_test::AddSampleZone(*program_, sample), nullptr);

        BGroup& group = *program_->GetGroup(0);
        BParInternalMod* block = group.internalModulators.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->modulatorKind = BParInternalMod::kEnvelopeFollower;
        float* values = block->envFollower.values;
        values[BParEnvF::Attack] = kAttackMs;
        values[BParEnvF::Decay] = kReleaseMs;
        values[BParEnvF::Gain] = kGainDb;
        values[BParEnvF::Adapt] = kAdaptDb;
        block->assignments[0].targetKind = target;
        block->assignments[0].intensity = intensity;
        block->assignments[0].flags = options;
        block->assignmentCount = 1;
        group.RebuildModulation(true, true, false, true);
        ASSERT_TRUE(group.modulatorInstances[0].IsLive());
        // The instrument was set up at the host's first rate; the follower
        // takes the new one's frames.
        ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(rate));
    }

    sample_signals::Signal Render(int32_t frames, uint32_t hostFrames)
    {
        return HostedGroupTest::Render(size_t(frames), hostFrames);
    }
};

// What the voice should play: the follower's output per frame, its ticks
// every 32 frames of the voice (a tick reaching past a buffer holds that
// buffer's last frame), the volume 1 - tick, interpolated across each tick
// from the one before.
std::vector<double> ExpectedOutput(double rate, int32_t hostFrames)
{
    const double k = std::pow(2.0, double(kAdaptDb) / 6.0);
    const auto steps = [&](double ms) { return std::max(1.0, std::floor(ms * rate / 1000.0)); };
    const double attack = std::pow(k, 1.0 / steps(kAttackMs));
    const double decay = std::pow(k, 1.0 / steps(kReleaseMs));
    const double gain = std::pow(2.0, double(kGainDb) / 6.0);
    std::vector<double> o(static_cast<size_t>(kLength));
    double peak = 0.0, output = 0.0;
    for (int32_t f = 0; f < kLength; ++f) {
        const double r = std::min(std::fabs(gain * double(LevelAt(f))), 1.0);
        peak = r >= peak ? r : std::max(r, peak * decay);
        output = output >= peak ? peak : std::min(1.0 - (1.0 - output) * attack, peak);
        o[size_t(f)] = output;
    }
    const auto volume = [&](int32_t tick) {
        const int32_t start = 32 * tick;
        const int32_t bufferLast = (start / hostFrames + 1) * hostFrames - 1;
        const int32_t last = std::min({start + 31, bufferLast, kLength - 1});
        return std::max(0.0, 1.0 - o[size_t(last)]);
    };
    std::vector<double> expected(static_cast<size_t>(kLength));
    for (int32_t f = 0; f < kLength; ++f) {
        const int32_t t = f / 32;
        const double previous = volume(std::max(t - 1, 0));
        expected[size_t(f)] = double(LevelAt(f)) * (previous + (volume(t) - previous) * (f % 32) / 32.0);
    }
    return expected;
}

// The follower ducks the volume: inverted, at full intensity.
TEST_F(EnvFollowerHeard, BurstsDuckTheirOwnVoiceFromTheOnsetBlockAndRecoverAtTheRelease)
{
    for (const float rate : {44100.0f, 48000.0f}) {
        for (const uint32_t hostFrames : {33u, 100u, 441u}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, buffers of " << hostFrames);
            ASSERT_NO_FATAL_FAILURE(MakeRack(rate));
            host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
            const sample_signals::Signal out = Render(kLength, hostFrames);
            const std::vector<double> expected = ExpectedOutput(rate, int32_t(hostFrames));

            for (size_t c = 0; c < 2; ++c)
                for (int32_t f = 0; f < kLength; ++f)
                    ASSERT_NEAR(out[c][size_t(f)], expected[size_t(f)], 3e-5) << "channel " << c << " frame " << f;

            const auto rmsDb = [&](int32_t from, int32_t to) {
                double sum = 0.0;
                for (int32_t f = from; f < to; ++f)
                    sum += double(out[0][size_t(f)]) * double(out[0][size_t(f)]);
                return Db(std::sqrt(sum / double(to - from)));
            };
            const int32_t ms = int32_t(rate / 1000.0f);
            for (const Burst& b : kBursts) {
                SCOPED_TRACE(b.onset);
                // The onset passes (the attack takes 5 ms), then the voice
                // is held more than 40 dB under the burst's own level.
                int32_t ducked = b.onset;
                while (ducked < b.end && out[0][size_t(ducked)] > 0.5f * kBurst)
                    ++ducked;
                EXPECT_GE(ducked, b.onset + 2 * ms);
                EXPECT_LE(ducked, b.onset + 3 * ms);
                EXPECT_LT(rmsDb(b.onset + 25 * ms, b.end), Db(kBurst) - 40.0);
                // The bed comes back: 50 ms after the burst the follower has
                // fallen by its 12 dB to a quarter, so the volume is 3/4.
                const int32_t back = b.end + 50 * ms;
                EXPECT_NEAR(rmsDb(back - 16, back + 16), Db(kBed * 0.75), 0.3);
            }
            // Before the first burst the bed plays at 1 - 0.1 once attacked.
            EXPECT_NEAR(rmsDb(1000, 2900), Db(kBed * 0.9), 0.05);
            TearDown();
            SetUp();
        }
    }
}

// The pitch is read before the source plays, so a follower on it takes the
// last block's level: still heard. A steady sine that drives the follower
// near 1 raises itself by the intensity (one semitone) times the follower's
// mean, which droops between the sine's peaks: the model runs on the raised
// tone to give it.
TEST_F(EnvFollowerHeard, AFollowerOnThePitchRaisesASteadyToneByItsIntensity)
{
    constexpr double kRate = 44100.0;
    constexpr double kHz = 441.0;
    const auto sine = [](int32_t f) { return float(0.5 * std::sin(2.0 * M_PI * kHz * double(f) / kRate)); };
    ASSERT_NO_FATAL_FAILURE(MakeRack(float(kRate), sine, 6, float(1.0 / 12.0), 0));
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
    const sample_signals::Signal out = Render(kLength - 2000, 100);
    // Rising zero crossings, placed between frames, after the attack.
    double first = -1.0, last = -1.0;
    int32_t crossings = 0;
    for (int32_t f = 2000; f + 1 < kLength - 2000; ++f) {
        const double a = out[0][size_t(f)], b = out[0][size_t(f + 1)];
        if (a < 0.0 && b >= 0.0) {
            const double at = double(f) + a / (a - b);
            first = first < 0.0 ? at : first;
            last = at;
            ++crossings;
        }
    }
    ASSERT_GT(crossings, 100);
    const double hz = double(crossings - 1) * kRate / (last - first);

    const double k = std::pow(2.0, double(kAdaptDb) / 6.0);
    const double attack = std::pow(k, 1.0 / std::floor(double(kAttackMs) * kRate / 1000.0));
    const double decay = std::pow(k, 1.0 / std::floor(double(kReleaseMs) * kRate / 1000.0));
    const double gain = std::pow(2.0, double(kGainDb) / 6.0);
    double peak = 0.0, output = 0.0, sum = 0.0;
    int32_t counted = 0;
    for (int32_t f = 0; f < kLength - 2000; ++f) {
        const double x = 0.5 * std::sin(2.0 * M_PI * kHz * std::exp2(1.0 / 12.0) * double(f) / kRate);
        const double r = std::min(std::fabs(gain * x), 1.0);
        peak = r >= peak ? r : std::max(r, peak * decay);
        output = output >= peak ? peak : std::min(1.0 - (1.0 - output) * attack, peak);
        if (f >= 2000) {
            sum += output;
            ++counted;
        }
    }
    const double meanFollower = sum / counted;
    ASSERT_GT(meanFollower, 0.9);
    EXPECT_NEAR(1200.0 * std::log2(hz / kHz), 100.0 * meanFollower, 0.5);
}

} // namespace env_follower_heard_test
