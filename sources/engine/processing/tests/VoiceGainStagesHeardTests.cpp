// The voice's gain stages heard through the host's render entry: phase
// inversion, channel swap, group volume and the constant pan law, on mono and
// stereo samples, each side's level measured against the same note through
// a group at unity, and the same render at every host buffer length.

#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace voice_gain_stages_heard {

using sample_signals::Signal;

constexpr size_t kFrames = 3000;

class VoiceGainStagesHeard : public engine_test::HostedGroupTest {
protected:
    struct Stages {
        float volume = 1.0f;
        float pan = 0.0f;
        bool invert = false;
        bool swap = false;
    };

    // One note of `signal` through a fresh group set to `stages`.
    Signal Play(const Signal& signal, const Stages& stages, uint32_t length)
    {
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(44100.0f);
        AddZone(signal);
        Group().volume = stages.volume;
        Group().pan = stages.pan;
        Group().invertPhase = stages.invert ? 1 : 0;
        Group().swapChannels = stages.swap ? 1 : 0;
        NoteOn(0);
        return Render(kFrames, length);
    }
};

// Left and right constants apart, so a swap or a side's gain on the wrong
// channel is heard.
Signal TwoLevels(size_t frames, int32_t channels)
{
    Signal signal(size_t(channels), std::vector<float>(frames, 0.5f));
    if (channels == 2)
        std::fill(signal[1].begin(), signal[1].end(), 0.25f);
    return signal;
}

double LevelDb(float value) { return 20.0 * std::log10(std::fabs(double(value))); }

TEST_F(VoiceGainStagesHeard, EachSideCarriesTheProductOfItsStagesGains)
{
    struct Case {
        const char* what;
        int32_t channels;
        Stages stages;
        // Gain against the unity render and which of its sides each side hears.
        double left, right;
        size_t leftFrom, rightFrom;
    };
    const double half = 20.0 * std::log10(0.5);
    const Case cases[] = {
        {"group volume", 2, {0.5f, 0.0f, false, false}, half, half, 0, 1},
        {"pan right", 2, {1.0f, 0.25f, false, false}, 20.0 * std::log10(0.75), 0.0, 0, 1},
        {"pan left", 2, {1.0f, -0.5f, false, false}, 0.0, half, 0, 1},
        {"inverted", 2, {0.5f, 0.0f, true, false}, half, half, 0, 1},
        {"swapped", 2, {1.0f, 0.0f, false, true}, 0.0, 0.0, 1, 0},
        {"swapped, volume and pan", 2, {0.5f, 0.5f, false, true}, 2.0 * half, half, 1, 0},
        {"mono, every stage", 1, {0.5f, -0.25f, true, false}, half, half + 20.0 * std::log10(0.75), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Signal signal = TwoLevels(kFrames + 1000, c.channels);
        const Signal unity = Play(signal, {}, 100);
        const Signal heard = Play(signal, c.stages, 100);
        const double expected[2] = {c.left, c.right};
        const size_t from[2] = {c.leftFrom, c.rightFrom};
        for (size_t side = 0; side < 2; ++side) {
            const std::vector<float>& reference = unity[from[side]];
            // Past the onset, where the note holds its level.
            const size_t f = 1000;
            ASSERT_GT(std::fabs(reference[f]), 1e-3f) << "side " << side;
            EXPECT_NEAR(LevelDb(heard[side][f]) - LevelDb(reference[f]), expected[side], 1e-4) << "side " << side;
            EXPECT_EQ(std::signbit(heard[side][f]), std::signbit(reference[f]) != c.stages.invert) << "side " << side;
        }
    }
}

TEST_F(VoiceGainStagesHeard, EveryHostBufferLengthRendersTheSameBits)
{
    const Signal signal = sample_signals::MakeSignal(kFrames + 1000);
    const Stages stages{0.7f, 0.3f, true, true};
    const Signal reference = Play(signal, stages, 512);
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        SCOPED_TRACE(length);
        const Signal heard = Play(signal, stages, length);
        for (size_t c = 0; c < 2; ++c)
            for (size_t f = 0; f < kFrames; ++f)
                ASSERT_EQ(heard[c][f], reference[c][f]) << "channel " << c << " frame " << f;
    }
}

} // namespace voice_gain_stages_heard
