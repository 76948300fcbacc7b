// The up/down mix matrix's edits: what a click makes of a cell, which cells
// exist for a group on an instrument of a given width, and the routing heard
// through the host's render entry following what was written.

#include "engine/editing/GroupRoutingEdits.h"
#include "engine/editing/EffectSlotEdits.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BGroupOutputRouting.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace group_routing_edits_tests {

using sample_signals::Signal;

constexpr float kRate = 44100.0f;
constexpr double kLeftHz = 441.0;
constexpr int32_t kFrames = 12000;

TEST(GroupRoutingSteps, LeftClickTogglesAndRightClickLowers)
{
    struct Case {
        int32_t step, left, right;
    };
    // Right on an open cell leaves it open; -36 dB (1) wraps to +12 dB (6).
    constexpr Case kCases[] = {{0, 4, 0}, {1, 0, 6}, {2, 0, 1}, {3, 0, 2}, {4, 0, 3}, {5, 0, 4}, {6, 0, 5}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.step);
        EXPECT_EQ(ToggledRoutingStep(c.step), c.left);
        EXPECT_EQ(LoweredRoutingStep(c.step), c.right);
    }
    // A double click is two presses: set, then cleared.
    EXPECT_EQ(ToggledRoutingStep(ToggledRoutingStep(0)), 0);
}

class GroupRoutingEdits : public engine_test::HostedGroupTest {
protected:
    // A stereo tone, the right side an octave up so that a lost or swapped side
    // shows; quiet enough that +12 dB stays clear of the output's limit.
    static Signal Tone()
    {
        Signal signal(2, std::vector<float>(size_t(kFrames) * 3));
        for (size_t c = 0; c < signal.size(); ++c)
            for (size_t f = 0; f < signal[c].size(); ++f)
                signal[c][f] = float(0.05 * std::sin(2.0 * M_PI * kLeftHz * double(c + 1) * double(f) / double(kRate)));
        return signal;
    }
    BEngine& Engine() { return *rack_; }
};

TEST_F(GroupRoutingEdits, AStereoGroupOnSixOutputsHasTwoRowsAndSixColumns)
{
    MakeHostedGroup(kRate, Open::kAtHostRate);
    ASSERT_NE(AddZone(Tone()), nullptr);
    program_->outputChannelCount = 6;
    Group().sampleChannelCount = 2;
    EXPECT_EQ(GetGroupRoutingRows(Engine(), 0, 0), 2);
    EXPECT_EQ(GetGroupRoutingColumns(Engine(), 0), 6);
    EXPECT_TRUE(SetGroupRoutingCell(Engine(), 0, 0, 1, 5, 6));
    EXPECT_EQ(GetGroupRoutingCell(Engine(), 0, 0, 1, 5), 6);
    // Outside the matrix, a step above +12 dB and a missing group change nothing.
    EXPECT_FALSE(SetGroupRoutingCell(Engine(), 0, 0, 0, 6, 4));
    EXPECT_FALSE(SetGroupRoutingCell(Engine(), 0, 0, -1, 0, 4));
    EXPECT_FALSE(SetGroupRoutingCell(Engine(), 0, 0, 0, 0, 7));
    EXPECT_FALSE(SetGroupRoutingCell(Engine(), 0, 3, 0, 0, 4));
    EXPECT_EQ(GetGroupRoutingRows(Engine(), 0, 3), 0);
    // A width outside 1..16 has no matrix.
    program_->outputChannelCount = 17;
    EXPECT_FALSE(SetGroupRoutingCell(Engine(), 0, 0, 0, 0, 4));
    EXPECT_EQ(GetGroupRoutingCell(Engine(), 0, 0, 0, 0), 0);
}

TEST_F(GroupRoutingEdits, RowsAreNamedByTheGroupsChannelsOrItsSurroundPannersSpeakers)
{
    MakeHostedGroup(kRate, Open::kAtHostRate);
    ASSERT_NE(AddZone(Tone()), nullptr);
    struct Case {
        int32_t channels;
        std::vector<std::string> names;
    };
    const Case kCases[] = {{1, {"C", ""}}, {2, {"L", "R", ""}}, {4, {"", ""}}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.channels);
        Group().sampleChannelCount = c.channels;
        for (size_t row = 0; row < c.names.size(); ++row)
            EXPECT_EQ(GetGroupRoutingRowName(Engine(), 0, 0, int32_t(row)), c.names[row]) << row;
    }
    // A 5.1 panner in the chain names the rows after its layout's speakers.
    Group().sampleChannelCount = 2;
    ASSERT_EQ(InsertGroupEffect(Engine(), 0, 2, BParFX::kSurroundPanner, 0, 0), 1);
    Group().insertEffects.Get(2)->surroundPanner.layoutNumber = 16;
    EXPECT_EQ(GetGroupRoutingRows(Engine(), 0, 0), 6);
    const std::vector<std::string> speakers = {"L", "R", "LS", "RS", "C", "LF", ""};
    for (size_t row = 0; row < speakers.size(); ++row)
        EXPECT_EQ(GetGroupRoutingRowName(Engine(), 0, 0, int32_t(row)), speakers[row]) << row;
    EXPECT_EQ(GetGroupRoutingRowName(Engine(), 0, 0, -1), "");
    EXPECT_EQ(GetGroupRoutingRowName(Engine(), 0, 5, 0), "") << "no such group";
}

TEST_F(GroupRoutingEdits, TheHeardRoutingFollowsTheMatrix)
{
    struct Case {
        const char* what;
        int32_t step;       // left channel into the right output
        double rightDb;     // the left's tone heard on the right, against straight
    };
    constexpr Case kCases[] = {{"0 dB", 4, 0.0}, {"-12 dB", 3, -12.04}, {"+12 dB", 6, 12.04}};
    MakeHostedGroup(kRate, Open::kAtHostRate);
    ASSERT_NE(AddZone(Tone()), nullptr);
    const Signal straight = Play({{0, 0x90, 60, 100}}, kFrames, 100);
    const double leftDb = sample_signals::ToneLevelDb(straight[0], kLeftHz, 2000, 8192, double(kRate));
    ASSERT_GT(leftDb, -40.0);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(kRate, Open::kAtHostRate);
        ASSERT_NE(AddZone(Tone()), nullptr);
        // The left channel leaves the left output for the right one.
        ASSERT_TRUE(SetGroupRoutingCell(Engine(), 0, 0, 0, 0, 0));
        ASSERT_TRUE(SetGroupRoutingCell(Engine(), 0, 0, 0, 1, c.step));
        const Signal heard = Play({{0, 0x90, 60, 100}}, kFrames, 100);
        EXPECT_LT(sample_signals::PeakDb(heard[0], 2000, size_t(kFrames)), -120.0);
        const double rightDb = sample_signals::ToneLevelDb(heard[1], kLeftHz, 2000, 8192, double(kRate));
        EXPECT_NEAR(rightDb - leftDb, c.rightDb, 0.05);
        std::printf("left into right at %s: %+.2f dB against straight\n", c.what, rightDb - leftDb);
    }
}

} // namespace group_routing_edits_tests
