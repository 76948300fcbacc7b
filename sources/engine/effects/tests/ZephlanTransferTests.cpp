// The Zephlan flanger's tempo-sync setting as the effect hands it to its
// core: each menu length as the core's numerator, denominator and triplet
// ratio, the rate it sweeps at, and a tempo change heard from the next
// control block.

#include "engine/effects/BEffectZephlan.h"
#include "engine/effects/TempoSyncRateTransfer.h"
#include "engine/effects/tests/CoreTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using effect_transfer::SyncedLength;
using effect_transfer::SyncedLengthOf;

TEST(ZephlanTransferTests, MenuLengthsBecomeTheCoresNoteLengths)
{
    struct Case {
        int32_t code;
        float count;
        SyncedLength length;
    };
    // Beats per cycle: numerator x 4 / 2^unit, over 1.5 for a triplet.
    const Case cases[] = {
        {9, 1.0f, {1, 2, false}},   // a quarter note
        {9, 3.0f, {3, 2, false}},   // three of them
        {1, 2.0f, {32, 0, false}},  // 64 beats, twice
        {6, 1.0f, {1, 0, true}},    // 8/3 beats: a whole-note triplet
        {10, 1.0f, {1, 2, true}},   // 2/3 beat
        {11, 1.0f, {3, 3, false}},  // a dotted quarter: three eighths
        {14, 1.0f, {3, 4, false}},  // a dotted eighth
        {20, 1.0f, {1, 6, true}},   // 1/24 beat
        {21, 1.0f, {1, 6, false}},  // 1/64 beat: the shortest the core counts is 1/16
        {5, 100.0f, {64, 0, false}}, // beyond the core's 64 whole notes
        {9, -3.0f, {1, 2, false}},  // counts below one count one
    };
    for (const Case& c : cases) {
        const SyncedLength got = SyncedLengthOf(c.code, c.count);
        EXPECT_EQ(got.numerator, c.length.numerator) << c.code << " x " << c.count;
        EXPECT_EQ(got.unit, c.length.unit) << c.code << " x " << c.count;
        EXPECT_EQ(got.triplet, c.length.triplet) << c.code << " x " << c.count;
    }
}

TEST(ZephlanTransferTests, SyncedRateFollowsTheTempoFromTheNextControlBlock)
{
    auto effect = std::make_unique<BEffectZephlan>();
    auto context = core_test::MakeRenderContext();
    auto buffers = std::make_unique<core_test::BlockBuffers>();
    effect->SetValue(44100.0f);
    buffers->WireInPlace(*effect, 2, 32);
    effect->SetInputActive(true);
    struct Step {
        effect_transfer::TempoSyncRate rate;
        double hz;
    };
    const Step steps[] = {
        {{1.0f, 9, 120.0f}, 2.0},          // a quarter at 120 bpm
        {{1.0f, 9, 90.0f}, 1.5},           // the tempo drops
        {{1.0f, 10, 120.0f}, 3.0},         // a quarter triplet
        {{1.0f, 11, 120.0f}, 4.0 / 3.0},   // a dotted quarter
        {{2.0f, 7, 120.0f}, 0.5},          // two half notes: a whole note
        {{1.0f, 9, 0.0f}, 2.0},            // no tempo: 120
    };
    for (const Step& s : steps) {
        effect->ApplyTransfer(s.rate);
        effect->ProcessBlock(*context, true);
        EXPECT_NEAR(effect->core.lfoRateHz(), s.hz, 1e-9) << s.rate.noteIndex << " at " << s.rate.tempo;
    }
    // Free again: the rate control, 0.5 giving 440 x 2^(-126/12) Hz once its 15 ms glide is done.
    effect->ApplyTransfer({0.5f, 0, 120.0f});
    for (int32_t block = 0; block < 24; ++block)
        effect->ProcessBlock(*context, true);
    EXPECT_NEAR(effect->core.lfoRateHz(), 440.0 * std::exp2(-126.0 / 12.0), 1e-9);
}

} // namespace
