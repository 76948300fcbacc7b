// Two instruments in two rack slots play the same note of the same WAV file,
// one through the look-ahead limiter on its main bus, one through a plain
// bus: the engine holds the plain one's events back by the limiter's
// latency, so the two sound on the same frames at every host buffer length
// and after a change of the device's rate.

#include "engine/parblocks/BParFX.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bus_latency_line_up_heard {

using sample_signals::Signal;

constexpr int32_t kBurstFrames = 3000;
constexpr int32_t kPlainAt = 500;      // the plain instrument's note, MIDI channel 1
constexpr int32_t kLatentAt = 12500;   // the limited one's, channel 2
constexpr int32_t kSpan = 10000;       // what is compared of each note

// Noise under a smooth swell, well below the limiter's threshold: nothing
// in it repeats, so one lag alone lines the two notes up.
Signal Burst()
{
    Signal burst(2, std::vector<float>(size_t(kBurstFrames)));
    uint32_t state = 12345u;
    for (size_t f = 0; f < burst[0].size(); ++f) {
        state = state * 1664525u + 1013904223u;
        const double noise = double(state >> 8) / double(1u << 24) - 0.5;
        const double swell = std::sin(3.14159265358979 * double(f) / double(kBurstFrames));
        burst[0][f] = burst[1][f] = float(0.1 * swell * noise);
    }
    return burst;
}

// Through a WAV file and back, as a sample file gives it.
Signal ThroughWav(const Signal& signal)
{
    const std::filesystem::path path = sample_signals::TestWavPath();
    sample_signals::WriteWav(path, signal, 44100);
    Signal read;
    int32_t rate = 0;
    sample_signals::ReadWav(path, read, rate);
    std::filesystem::remove(path);
    EXPECT_EQ(rate, 44100);
    return read;
}

// The lag of `b` against `a` where their correlation peaks, within ±`range`.
int32_t PeakLag(const std::vector<float>& a, const std::vector<float>& b, int32_t range)
{
    int32_t best = 0;
    double bestSum = -1.0;
    for (int32_t lag = -range; lag <= range; ++lag) {
        double sum = 0.0;
        for (int32_t i = range; i < int32_t(a.size()) - range; ++i)
            sum += double(a[size_t(i)]) * double(b[size_t(i + lag)]);
        if (sum > bestSum) {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}

class BusLatencyLineUpHeard : public engine_test::HostedGroupTest {
protected:
    void TearDown() override
    {
        engine_test::ReleaseZoneSamples(latent_);
        HostedGroupTest::TearDown();
    }

    // Slot 0 plays the burst plainly; slot 1 plays it through the limiter
    // (or another latent effect) on its main bus, or on bus `bus` that its
    // group plays into.
    void MakeTwoInstruments(int32_t bus, int32_t type = BParFX::kHilbertLimiter, bool highQuality = false)
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        const Signal burst = ThroughWav(Burst());
        ASSERT_NE(AddZone(burst), nullptr);
        program_->RebuildKeyZoneTable();
        latent_ = rack_->GetRack()->CreateProgram(BBank::kProgramsPerSlot);
        ASSERT_NE(latent_, nullptr);
        ASSERT_EQ(latent_->AddGroup(), 0);
        latent_->outputChannelCount = 2;
        latent_->volume = 1.0f;
        latent_->GetGroup(0)->volume = 1.0f;
        for (int32_t c = 0; c < 2; ++c)
            rack_->GetVoiceRenderer().SetRoutingCode(latent_->GetProgramIndex(), 0, c, c, 4);
        ASSERT_NE(engine_test::AddSampleZone(*latent_, NewSample(burst)), nullptr);
        latent_->RebuildKeyZoneTable();
        if (bus >= 0)
            latent_->GetGroup(0)->output = BVoice::kDestinationBusBase + bus;
        BInsertBus& chain = LimiterBus(bus);
        BParFX* block = chain.effects.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->SetDefaults();
        block->effectType = type;
        block->outputLevel = 1.0f;
        if (type == BParFX::kEchoraDelay) {
            // One echo only, long after what is compared; the dry sound at unity beside it.
            block->dryLevel = 1.0f;
            block->echoraDelay.values[BParFXEchoraDelay::Time] = 600.0f;
            block->echoraDelay.values[BParFXEchoraDelay::Feedback] = 0.0f;
        }
        block->tape.option564 = highQuality;
        if (bus < 0)
            latent_->RecreateEffectInChain(false, false, true, -1, true);
        else
            chain.RecreateEffects(false, false, true, -1, true);
        ASSERT_NE(Latent(bus), nullptr);
    }

    BInsertBus& LimiterBus(int32_t bus) const { return bus < 0 ? latent_->mainBus : *latent_->GetBus(bus); }

    BEffectBase* Latent(int32_t bus) const
    {
        BInsertBus& chain = LimiterBus(bus);
        auto* second = dynamic_cast<BEffectBase*>(chain.pendingEffectInstances[0].object);
        return second != nullptr ? second : dynamic_cast<BEffectBase*>(chain.effectInstances[0].object);
    }

    // The two notes, each over its own span of the output's left channel.
    void PlayBoth(int32_t length, std::vector<float>& plain, std::vector<float>& limited)
    {
        const std::vector<Event> events = {{kPlainAt, 0x90, 60, 127}, {kPlainAt + kBurstFrames, 0x80, 60, 0},
                                           {kLatentAt, 0x91, 60, 127}, {kLatentAt + kBurstFrames, 0x81, 60, 0}};
        const Signal out = Play(events, kLatentAt + kSpan, length);
        plain.assign(out[0].begin() + kPlainAt, out[0].begin() + kPlainAt + kSpan);
        limited.assign(out[0].begin() + kLatentAt, out[0].begin() + kLatentAt + kSpan);
    }

    BProgram* latent_ = nullptr;
};

// Below its threshold the limiter scales by its ceiling: the limited note is
// the plain one times one factor, frame for frame.
TEST_F(BusLatencyLineUpHeard, APlainAndALimitedInstrumentSoundOnTheSameFrames)
{
    for (const int32_t bus : {-1, 2}) {
        ASSERT_NO_FATAL_FAILURE(MakeTwoInstruments(bus));
        struct Stage {
            float rate;
            int32_t latency;
        };
        for (const Stage stage : {Stage{44100.0f, 127}, Stage{96000.0f, 255}}) {
            if (stage.rate != rate_) {
                ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(stage.rate));
                rate_ = stage.rate;
            }
            ASSERT_EQ(Latent(bus)->GetLatency(), stage.latency);
            EXPECT_EQ(LimiterBus(bus).latency, stage.latency);
            for (const int32_t length : {441, 17, 1}) {
                SCOPED_TRACE(testing::Message() << (bus < 0 ? "main bus, " : "bus 2, ") << stage.rate
                                                << " Hz, buffers of " << length);
                std::vector<float> plain, limited;
                PlayBoth(length, plain, limited);
                double energy = 0.0, cross = 0.0;
                for (int32_t i = 0; i < kSpan; ++i) {
                    energy += double(plain[size_t(i)]) * plain[size_t(i)];
                    cross += double(plain[size_t(i)]) * limited[size_t(i)];
                }
                ASSERT_GT(energy, 1.0);
                EXPECT_EQ(PeakLag(plain, limited, 400), 0);
                const double scale = cross / energy;
                EXPECT_GT(scale, 0.5);
                double largest = 0.0, peak = 0.0;
                for (int32_t i = 0; i < kSpan; ++i) {
                    largest = std::max(largest, std::fabs(limited[size_t(i)] - scale * plain[size_t(i)]));
                    peak = std::max(peak, double(std::fabs(plain[size_t(i)])));
                }
                EXPECT_LT(largest, 1e-3 * peak) << "scale " << scale;
                std::printf("bus %d, %g Hz, buffers of %d: limited = %.6f x plain, largest difference %.3g of the peak\n",
                            bus, double(stage.rate), length, scale, largest / peak);
            }
        }
        engine_test::ReleaseZoneSamples(latent_);
        latent_ = nullptr;
    }
}

// The Echora runs its core at 48 kHz above that rate, through converters
// whose latency it reports; its dry sound takes the same way, so with the
// plain instrument held back by that latency both sound on the same frames.
TEST_F(BusLatencyLineUpHeard, AnEchoraReturnLinesUpWithAPlainBusAtEveryRate)
{
    ASSERT_NO_FATAL_FAILURE(MakeTwoInstruments(-1, BParFX::kEchoraDelay));
    for (const float rate : {44100.0f, 96000.0f}) {
        if (rate != rate_) {
            ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(rate));
            rate_ = rate;
        }
        const int32_t latency = Latent(-1)->GetLatency();
        EXPECT_EQ(latency > 0, rate > 48000.0f) << latency;
        EXPECT_EQ(LimiterBus(-1).latency, latency);
        for (const int32_t length : {441, 17}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, buffers of " << length << ", latency " << latency);
            std::vector<float> plain, delayed;
            PlayBoth(length, plain, delayed);
            // The echo sounds after what is compared; a second lets it out before the next play.
            Render(int32_t(rate), length);
            EXPECT_EQ(PeakLag(plain, delayed, 400), 0);
            double energy = 0.0, cross = 0.0, rest = 0.0;
            for (int32_t i = 0; i < kSpan; ++i) {
                energy += double(plain[size_t(i)]) * plain[size_t(i)];
                cross += double(plain[size_t(i)]) * delayed[size_t(i)];
            }
            ASSERT_GT(energy, 1.0);
            const double scale = cross / energy;
            for (int32_t i = 0; i < kSpan; ++i) {
                const double d = delayed[size_t(i)] - scale * plain[size_t(i)];
                rest += d * d;
            }
            // What is not the plain note lined up: the converters' band limit alone.
            const double restDb = 10.0 * std::log10(rest / energy);
            EXPECT_GT(scale, 0.5);
            EXPECT_LT(restDb, -30.0) << "scale " << scale;
            std::printf("Echora, %g Hz, buffers of %d, latency %d: delayed = %.4f x plain, the rest %.1f dB\n",
                double(rate), length, latency, scale, restDb);
        }
    }
}

// The tape runs its middle oversampled (not at 96 kHz unless asked for high
// quality), through converters and a chain of filters: the latency it
// reports is where its sound lies, so the plain instrument held back by it
// sounds on the same frames. It reported none and sounded 21 frames late.
TEST_F(BusLatencyLineUpHeard, ATapedInstrumentLinesUpWithAPlainOneAtEveryRateAndQuality)
{
    for (const bool highQuality : {false, true}) {
        ASSERT_NO_FATAL_FAILURE(MakeTwoInstruments(-1, BParFX::kTape, highQuality));
        for (const float rate : {44100.0f, 96000.0f}) {
            if (rate != rate_) {
                ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(rate));
                rate_ = rate;
            }
            const int32_t latency = Latent(-1)->GetLatency();
            EXPECT_EQ(LimiterBus(-1).latency, latency);
            for (const int32_t length : {441, 33, 1}) {
                SCOPED_TRACE(testing::Message() << rate << " Hz, high quality " << highQuality << ", buffers of "
                                                << length << ", latency " << latency);
                std::vector<float> plain, taped;
                PlayBoth(length, plain, taped);
                EXPECT_EQ(PeakLag(plain, taped, 400), 0);
            }
        }
        engine_test::ReleaseZoneSamples(latent_);
        latent_ = nullptr;
    }
}

} // namespace bus_latency_line_up_heard
