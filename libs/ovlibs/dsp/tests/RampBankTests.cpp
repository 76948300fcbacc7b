#include "dsp/RampBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using OV::FXPLUGIN::RampBank;

namespace {

constexpr int32_t kBankBlock = 32;

// One control block as an owner runs it: the step, then the per-sample advance.
void runBankBlock(RampBank& bank)
{
    bank.tick();
    for (int32_t i = 0; i < kBankBlock; ++i)
        bank.advance();
}

} // namespace

TEST(RampBankTest, RampTimeTable)
{
    struct Case {
        float seconds, sampleRate;
        int32_t blockSize, blocks;
    };
    const Case cases[] = {
        {0.1f, 44100.0f, 32, 138},  // 137.8 rounds up
        {0.05f, 48000.0f, 32, 75},
        {0.2f, 96000.0f, 32, 600},
        {0.001f, 44100.0f, 32, 1}, // 1.4 rounds down
        {0.0001f, 44100.0f, 32, 1}, // below half a block: still one
        {0.0f, 44100.0f, 32, 1},
    };
    for (const Case& c : cases) {
        RampBank bank(4, RampBank::SettleRule::FineZero);
        bank.setRampTime(c.seconds, c.sampleRate, c.blockSize);
        EXPECT_EQ(bank.rampBlocks(), c.blocks) << c.seconds << " s at " << c.sampleRate;
        EXPECT_FLOAT_EQ(bank.step(), 1.0f / float(c.blockSize * c.blocks)) << c.seconds << " s at " << c.sampleRate;
    }
    RampBank bank(4, RampBank::SettleRule::FineZero);
    bank.setRampTime(0.1f, 44100.0f, 32);
    EXPECT_EQ(bank.step(), 1.0f / 4416.0f);
    bank.clear();
    EXPECT_EQ(bank.rampBlocks(), 0);
    EXPECT_EQ(bank.step(), 0.0f);
}

TEST(RampBankTest, RampRunsOverWholeBlocksAndEndsExact)
{
    RampBank bank(12, RampBank::SettleRule::FineZero);
    EXPECT_EQ(bank.laneCount(), 12u);
    bank.setRampTime(0.1f, 44100.0f, kBankBlock); // 138 blocks
    bank.setImmediate(3, 0.25f);
    bank.setTarget(3, 0.75f);
    bank.setTarget(5, -2.0f);
    EXPECT_EQ(bank.state(), RampBank::Changed);

    runBankBlock(bank);
    EXPECT_EQ(bank.state(), RampBank::RampStarted);
    EXPECT_TRUE(bank.isRamping());
    EXPECT_GT(bank.current(3), 0.25f);
    // The invariant: current = start + delta * position * step.
    EXPECT_NEAR(bank.current(3), 0.25f + 0.5f * 32.0f / 4416.0f, 1e-6f);
    EXPECT_NEAR(bank.current(5), -2.0f * 32.0f / 4416.0f, 1e-6f);
    EXPECT_EQ(bank.current(0), 0.0f); // lanes without a change stay put

    for (int block = 1; block < 138; ++block) {
        runBankBlock(bank);
        EXPECT_EQ(bank.state(), RampBank::Ramping);
    }
    // After 138 blocks of samples the lanes are there up to rounding...
    EXPECT_NEAR(bank.current(3), 0.75f, 1e-5f);
    EXPECT_NEAR(bank.current(5), -2.0f, 1e-5f);
    // ...and exact from the next block on, which reports the rest once.
    runBankBlock(bank);
    EXPECT_EQ(bank.state(), RampBank::Settled);
    EXPECT_FALSE(bank.isRamping());
    EXPECT_EQ(bank.current(3), 0.75f);
    EXPECT_EQ(bank.current(5), -2.0f);
    runBankBlock(bank);
    EXPECT_EQ(bank.state(), RampBank::Steady);
    EXPECT_EQ(bank.current(3), 0.75f);
}

// The edge cases of the ramp's start: which writes ramp, which snap, and the
// state after the next one and two control blocks.
TEST(RampBankTest, StartCases)
{
    struct Case {
        const char* name;
        RampBank::SettleRule rule;
        float from;
        float first, second; // second write in the same block; NaN: none
        float afterOneBlock; // current after the first block's samples
        RampBank::State firstState, secondState;
    };
    const float none = std::numeric_limits<float>::quiet_NaN();
    const float subnormal = std::numeric_limits<float>::denorm_min() * 8.0f;
    const Case cases[] = {
        {"same value: no ramp", RampBank::SettleRule::FineZero, 0.5f, 0.5f, none, 0.5f, RampBank::Settled,
         RampBank::Steady},
        {"two writes ramp to the second", RampBank::SettleRule::FineZero, 0.0f, 9.0f, 1.0f, 1.0f / 4.0f,
         RampBank::RampStarted, RampBank::Ramping},
        {"1e-8 from 0 snaps under the coarse rule", RampBank::SettleRule::CoarseZero, 0.0f, 1e-8f, none, 1e-8f,
         RampBank::RampStarted, RampBank::Ramping},
        {"1e-8 from 0 ramps under the fine rule", RampBank::SettleRule::FineZero, 0.0f, 1e-8f, none, 0.25e-8f,
         RampBank::RampStarted, RampBank::Ramping},
        {"below one ulp of the start snaps", RampBank::SettleRule::FineZero, 1.0f, 1.0f - 0x1p-24f, none,
         1.0f - 0x1p-24f, RampBank::RampStarted, RampBank::Ramping},
        {"subnormal from 0 snaps under the coarse rule", RampBank::SettleRule::CoarseZero, 0.0f, subnormal, none,
         subnormal, RampBank::RampStarted, RampBank::Ramping},
        {"0 from a subnormal ramps under the coarse rule", RampBank::SettleRule::CoarseZero, subnormal, 0.0f, none,
         subnormal * 0.75f, RampBank::RampStarted, RampBank::Ramping},
        {"NaN current snaps to the target", RampBank::SettleRule::CoarseZero, none, 2.0f, none, 2.0f,
         RampBank::Settled, RampBank::Steady},
        {"NaN target snaps, nothing ramps", RampBank::SettleRule::FineZero, 1.0f, none, none, none,
         RampBank::Settled, RampBank::Steady},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RampBank bank(4, c.rule);
        bank.setRampTime(4.0f * kBankBlock, 1.0f, kBankBlock); // four blocks
        ASSERT_EQ(bank.rampBlocks(), 4);
        bank.setImmediate(1, c.from);
        bank.setTarget(1, c.first);
        if (!std::isnan(c.second))
            bank.setTarget(1, c.second);
        runBankBlock(bank);
        EXPECT_EQ(bank.state(), c.firstState);
        if (std::isnan(c.afterOneBlock))
            EXPECT_TRUE(std::isnan(bank.current(1)));
        else
            EXPECT_FLOAT_EQ(bank.current(1), c.afterOneBlock);
        runBankBlock(bank);
        EXPECT_EQ(bank.state(), c.secondState);
    }
}

TEST(RampBankTest, WriteDuringRampRestartsFullLengthFromWhereLanesAre)
{
    RampBank bank(4, RampBank::SettleRule::CoarseZero);
    bank.setRampTime(4.0f * kBankBlock, 1.0f, kBankBlock);
    bank.setTarget(0, 4.0f);
    bank.setTarget(1, 8.0f);
    runBankBlock(bank);
    runBankBlock(bank);
    ASSERT_FLOAT_EQ(bank.current(0), 2.0f);
    ASSERT_FLOAT_EQ(bank.current(1), 4.0f);

    bank.setTarget(0, 0.0f);
    for (int block = 0; block < 2; ++block)
        runBankBlock(bank);
    // Lane 1 was not written again: it covers its remaining 4 over four new blocks.
    EXPECT_FLOAT_EQ(bank.current(0), 1.0f);
    EXPECT_FLOAT_EQ(bank.current(1), 6.0f);
    for (int block = 0; block < 3; ++block)
        runBankBlock(bank);
    EXPECT_EQ(bank.state(), RampBank::Settled);
    EXPECT_EQ(bank.current(0), 0.0f);
    EXPECT_EQ(bank.current(1), 8.0f);
}

TEST(RampBankTest, RampBlocksOfOneCoversOneBlock)
{
    RampBank bank(4, RampBank::SettleRule::FineZero);
    bank.setRampTime(0.0f, 48000.0f, kBankBlock);
    bank.setTarget(2, 3.0f);
    runBankBlock(bank);
    EXPECT_EQ(bank.state(), RampBank::RampStarted);
    EXPECT_FLOAT_EQ(bank.current(2), 3.0f);
    runBankBlock(bank);
    EXPECT_EQ(bank.state(), RampBank::Settled);
    EXPECT_EQ(bank.current(2), 3.0f);
}

// Before setRampTime the bank has no ramp length; a write must still arrive.
TEST(RampBankTest, WriteBeforeRampTimeArrivesAtOnce)
{
    RampBank bank(8, RampBank::SettleRule::FineZero);
    bank.setTarget(6, 0.5f);
    runBankBlock(bank);
    EXPECT_EQ(bank.current(6), 0.5f);
    EXPECT_EQ(bank.state(), RampBank::Settled);
    EXPECT_FALSE(bank.isRamping());
    runBankBlock(bank);
    EXPECT_EQ(bank.state(), RampBank::Steady);
    EXPECT_EQ(bank.current(6), 0.5f);
}

TEST(RampBankTest, SnapToPendingAndRelease)
{
    RampBank bank(4, RampBank::SettleRule::FineZero);
    bank.setRampTime(0.1f, 44100.0f, kBankBlock);
    bank.setTarget(0, 1.0f);
    runBankBlock(bank);
    bank.setTarget(0, -1.0f);
    bank.setTarget(3, 7.0f);
    bank.snapToPending();
    EXPECT_EQ(bank.state(), RampBank::Settled);
    EXPECT_FALSE(bank.isRamping());
    EXPECT_TRUE(bank.isChanged()); // the pending write still counts for the next step
    EXPECT_EQ(bank.current(0), -1.0f);
    EXPECT_EQ(bank.current(3), 7.0f);
    runBankBlock(bank);
    EXPECT_EQ(bank.state(), RampBank::Settled); // nothing left to move
    EXPECT_EQ(bank.current(0), -1.0f);

    bank.release();
    EXPECT_EQ(bank.laneCount(), 0u);
    EXPECT_EQ(bank.currentValues(), nullptr);
    bank.release();
    runBankBlock(bank); // an emptied bank steps without touching lanes
}
