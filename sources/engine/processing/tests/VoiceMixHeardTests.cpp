// A held note's gains and routing into the output and the master tune, heard
// through the host's render entry: a routing gain scales exactly what reaches
// each side, a routing or tune change during the note is heard from the
// buffer after it, and every host buffer length renders the same bits.

#include "engine/processing/tests/HostedGroupTest.h"
#include "formats/files/BAppSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace voice_mix_heard {

using sample_signals::Signal;

constexpr float kRate = 44100.0f;
constexpr double kToneHz = 441.0;
constexpr int32_t kFrames = 12000;
// Routing codes: 0 dB, -24 dB, +6 dB.
constexpr int32_t kUnity = 4;
constexpr int32_t kMinus24 = 2;
constexpr int32_t kPlus6 = 5;

// A sine at the root key on each channel, the right one at another
// frequency, so that a swap or a lost side shows; low enough that a side
// taking both at +6 dB stays below full scale.
Signal Tone(int32_t channels)
{
    Signal signal(size_t(channels), std::vector<float>(size_t(kFrames) * 3));
    for (size_t c = 0; c < signal.size(); ++c)
        for (size_t f = 0; f < signal[c].size(); ++f)
            signal[c][f] = float(0.25 * std::sin(2.0 * M_PI * kToneHz * double(c + 1) * double(f) / double(kRate)));
    return signal;
}

// The master tune as the settings hold it, put back when the test ends.
class MasterTune {
public:
    explicit MasterTune(int32_t value) : saved_(BAppSettings::Get().masterTune) { Set(value); }
    ~MasterTune() { Set(saved_); }
    MasterTune(const MasterTune&) = delete;
    MasterTune& operator=(const MasterTune&) = delete;
    static void Set(int32_t value) { BAppSettings::Get().masterTune = value; }

private:
    int32_t saved_;
};

struct RoutingCase {
    const char* what;
    int32_t channels;
    float pan;
    // codes[voice channel][output channel]
    int32_t codes[2][2];
};

constexpr RoutingCase kCases[] = {
    {"mono, straight", 1, 0.0f, {{kUnity, 0}, {0, kUnity}}},
    {"mono, -24 dB left and +6 dB right", 1, 0.0f, {{kMinus24, 0}, {0, kPlus6}}},
    {"mono, 0 dB left and +6 dB right", 1, 0.0f, {{kUnity, 0}, {0, kPlus6}}},
    {"mono, panned left", 1, -0.5f, {{kUnity, 0}, {0, kUnity}}},
    {"stereo, straight", 2, 0.0f, {{kUnity, 0}, {0, kUnity}}},
    {"stereo, panned right", 2, 0.5f, {{kUnity, 0}, {0, kUnity}}},
    {"stereo, sides swapped", 2, 0.0f, {{0, kUnity}, {kUnity, 0}}},
    {"stereo, both sides into the left", 2, 0.0f, {{kUnity, 0}, {kPlus6, 0}}},
};

class VoiceMixHeard : public engine_test::HostedGroupTest {
protected:
    // The held note of `c` in host buffers of `length`; `before` runs
    // before each buffer with the frames done.
    Signal Play(const RoutingCase& c, uint32_t length, const std::function<void(int32_t)>& before = {})
    {
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(kRate, Open::kAtHostRate);
        EXPECT_NE(AddZone(Tone(c.channels)), nullptr);
        Group().pan = c.pan;
        SetRouting(c.codes);
        return HostedGroupTest::Play({{0, 0x90, 60, 100}}, kFrames, int32_t(length), before);
    }

    void SetRouting(const int32_t (&codes)[2][2])
    {
        for (int32_t i = 0; i < 2; ++i)
            for (int32_t j = 0; j < 2; ++j)
                rack_->GetVoiceRenderer().SetRoutingCode(program_->GetProgramIndex(), 0, i, j, codes[i][j]);
    }
};

TEST_F(VoiceMixHeard, EveryHostBufferLengthRendersTheSameBits)
{
    for (const RoutingCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const Signal reference = Play(c, 512);
        for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
            SCOPED_TRACE(length);
            const Signal heard = Play(c, length);
            ASSERT_NO_FATAL_FAILURE(sample_signals::ExpectSameBits(heard, reference, kFrames));
        }
    }
}

TEST_F(VoiceMixHeard, ARoutingGainScalesExactlyWhatEachSideGets)
{
    // The gains are powers of two: each side is the straight render times
    // its routing gain, to the bit.
    const Signal mono = Play(kCases[0], 100);
    const Signal stereo = Play(kCases[4], 100);
    struct Expected {
        const RoutingCase& c;
        const Signal& straight;
    };
    for (const Expected& e : {Expected{kCases[1], mono}, Expected{kCases[2], mono}, Expected{kCases[6], stereo},
                              Expected{kCases[7], stereo}}) {
        SCOPED_TRACE(e.c.what);
        const Signal heard = Play(e.c, 100);
        for (size_t out = 0; out < 2; ++out) {
            for (size_t f = 0; f < size_t(kFrames); ++f) {
                float sum = 0.0f;
                bool any = false;
                for (size_t in = 0; in < 2; ++in) {
                    const float gain = BGroupOutputRoutingBase::CodeGain(e.c.codes[in][out]);
                    if (gain == 0.0f)
                        continue;
                    const float part = e.straight[in][f] * gain;
                    sum = any ? sum + part : part;
                    any = true;
                }
                ASSERT_EQ(heard[out][f], sum) << "side " << out << " frame " << f;
            }
        }
    }
    // Not silent, and the right side at twice the left's frequency.
    EXPECT_NEAR(sample_signals::PeakFrequency(stereo[1], 2000, 8192, double(kRate)), 2.0 * kToneHz, 1.0);
    EXPECT_NEAR(sample_signals::PeakFrequency(stereo[0], 2000, 8192, double(kRate)), kToneHz, 1.0);
}

// The first buffer boundary at or after `frame`.
int32_t BoundaryAfter(int32_t frame, uint32_t length)
{
    return (frame + int32_t(length) - 1) / int32_t(length) * int32_t(length);
}

TEST_F(VoiceMixHeard, ARoutingChangeDuringTheNoteIsHeardFromTheNextBuffer)
{
    constexpr int32_t kChangeAt = 3001;
    const Signal straight = Play(kCases[0], 512);
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u, 512u}) {
        SCOPED_TRACE(length);
        const int32_t boundary = BoundaryAfter(kChangeAt, length);
        const Signal heard = Play(kCases[0], length, [&](int32_t done) {
            if (done == boundary)
                SetRouting(kCases[1].codes);
        });
        for (size_t f = 0; f < size_t(kFrames); ++f) {
            const bool after = int32_t(f) >= boundary;
            ASSERT_EQ(heard[0][f], after ? straight[0][f] * 0.0625f : straight[0][f]) << "frame " << f;
            ASSERT_EQ(heard[1][f], after ? straight[1][f] * 2.0f : straight[1][f]) << "frame " << f;
        }
    }
}

TEST_F(VoiceMixHeard, AMasterTuneChangeDuringTheNoteIsHeardFromTheNextBuffer)
{
    // One semitone up: the setting is in cents x 10 around 2000.
    constexpr int32_t kChangeAt = 3001;
    const MasterTune tune(2000);
    const Signal untuned = Play(kCases[0], 512);
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u, 512u}) {
        SCOPED_TRACE(length);
        const int32_t boundary = BoundaryAfter(kChangeAt, length);
        MasterTune::Set(2000);
        const Signal heard = Play(kCases[0], length, [&](int32_t done) {
            if (done == boundary)
                MasterTune::Set(3000);
        });
        // The frame at the boundary is read where the old tune left the
        // voice; the next one on at the new rate.
        for (size_t f = 0; f <= size_t(boundary); ++f)
            ASSERT_EQ(heard[0][f], untuned[0][f]) << "frame " << f;
        EXPECT_NE(heard[0][size_t(boundary) + 1], untuned[0][size_t(boundary) + 1]);
        const double hz = sample_signals::PeakFrequency(heard[0], size_t(boundary) + 500, 8192, double(kRate));
        EXPECT_NEAR(hz / (kToneHz * std::exp2(1.0 / 12.0)), 1.0, 0.001) << hz;
    }
}

TEST_F(VoiceMixHeard, AMasterTuneChangeReachesTheVoicesOfEveryProcessingThreadInOneBuffer)
{
    // Sixteen held notes: enough voices for a block to share among four
    // threads, each playing at the tune its thread's area took when the
    // block began. The group's gain keeps the chord below full scale.
    constexpr int32_t kChangeAt = 3001;
    const MasterTune tune(2000);
    std::vector<Event> chord;
    for (uint8_t k = 0; k < 16; ++k)
        chord.push_back({0, 0x90, uint8_t(44 + 2 * k), 100});
    const auto play = [&](int32_t threads, uint32_t length, bool change) {
        SetThreads(threads);
        MasterTune::Set(2000);
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(kRate, Open::kAtHostRate, 32);
        EXPECT_NE(AddZone(Tone(1)), nullptr);
        Group().volume = 0.0625f;
        const int32_t boundary = BoundaryAfter(kChangeAt, length);
        return HostedGroupTest::Play(chord, kFrames, int32_t(length), [&](int32_t done) {
            if (change && done == boundary)
                MasterTune::Set(3000);
        });
    };
    for (const uint32_t length : {17u, 441u}) {
        SCOPED_TRACE(length);
        const size_t boundary = size_t(BoundaryAfter(kChangeAt, length));
        const Signal untuned = play(1, length, false);
        const Signal reference = play(1, length, true);
        for (size_t f = 0; f <= boundary; ++f)
            ASSERT_EQ(reference[0][f], untuned[0][f]) << "frame " << f;
        EXPECT_NE(reference[0][boundary + 1], untuned[0][boundary + 1]);
        // Measured, not clipped: well below full scale and above silence.
        const double peak = sample_signals::PeakDb(reference[0], 0, reference[0].size());
        EXPECT_LT(peak, -3.0);
        EXPECT_GT(peak, -40.0);
        for (const int32_t threads : {2, 4}) {
            SCOPED_TRACE(threads);
            const Signal heard = play(threads, length, true);
            ASSERT_NO_FATAL_FAILURE(sample_signals::ExpectSameBits(heard, reference, kFrames));
        }
    }
}

} // namespace voice_mix_heard
