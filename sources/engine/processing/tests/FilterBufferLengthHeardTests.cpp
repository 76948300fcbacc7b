// A group filter whose cutoff a controller moves while notes play, heard
// through the host's render entry at several buffer lengths: the render must
// not depend on how the host cuts it.

#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParFX.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace filter_buffer_length {

using sample_signals::RmsDb;
using sample_signals::Signal;

constexpr float kRate = 44100.0f;
constexpr int32_t kFrames = 20000;

// The first frame where two renders differ, and the largest difference.
struct Difference {
    int64_t first = -1;
    float largest = 0.0f;
};

Difference Compare(const Signal& a, const Signal& b)
{
    Difference d;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t f = 0; f < size_t(kFrames); ++f) {
            const float delta = std::fabs(a[c][f] - b[c][f]);
            if (a[c][f] != b[c][f] && (d.first < 0 || int64_t(f) < d.first))
                d.first = int64_t(f);
            d.largest = std::max(d.largest, delta);
        }
    return d;
}

class FilterBufferLength : public engine_test::HostedGroupTest, public ::testing::WithParamInterface<int32_t> {
protected:
    // A held note, the controller on the filter's cutoff moved at 8011 and
    // again in a later buffer, and a second note that starts and stops
    // inside one buffer while the controller moves.
    Signal Play(int32_t filterType, uint32_t length)
    {
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(kRate, Open::kAtHostRate);
        EXPECT_NE(AddZone(sample_signals::Harmonics(kFrames + 4096, kRate)), nullptr);
        UseFilterOnController(filterType);
        return HostedGroupTest::Play({{0, 0x90, 60, 100},
                                      {8011, 0xB0, 1, 127},
                                      {12000, 0x90, 67, 100},
                                      {12005, 0xB0, 1, 30},
                                      {12020, 0x80, 67, 0},
                                      {16003, 0xB0, 1, 90}},
                                     kFrames, int32_t(length));
    }
};

TEST_P(FilterBufferLength, EveryBufferLengthRendersTheBitsOf512)
{
    const int32_t type = GetParam();
    const Signal reference = Play(type, 512);
    // The controller is heard: the filter moved after 8011.
    ASSERT_GT(std::fabs(RmsDb(reference[0], 9000, 11000) - RmsDb(reference[0], 3000, 8000)), 0.5)
        << "type " << type;
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        const Difference d = Compare(Play(type, length), reference);
        EXPECT_EQ(d.first, -1) << "type " << type << " at " << length << " frames differs from frame " << d.first
                               << " by up to " << d.largest;
    }
}

// The filter types of the group insert whose cutoff a controller moves:
// legacy one-, two-, four- and six-pole forms, the phaser, vowel, Duvane and
// legacy ladder filters, and the core-based families.
INSTANTIATE_TEST_SUITE_P(GroupInsertTypes, FilterBufferLength,
                         ::testing::Values(2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 22, 36, 40, 45, 51, 57,
                                           62, 70));

} // namespace filter_buffer_length
