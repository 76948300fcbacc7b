// The up/down mix matrix's edits: what a click makes of a cell, which cells
// exist for a group on an instrument of a given width, the routing heard
// through the host's render entry following what was written, and the shown
// group's channel levels the render hands to the matrix's meters.

#include "engine/editing/GroupRoutingEdits.h"
#include "engine/editing/EffectSlotEdits.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BGroupOutputRouting.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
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

class GroupChannelLevels : public GroupRoutingEdits, public ::testing::WithParamInterface<uint32_t> {
protected:
    struct Levels {
        float inputs[16] = {};
        float outputs[16] = {};
        bool shown = false;
    };
    void SetUp() override
    {
        GroupRoutingEdits::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kRate, Open::kAtHostRate));
        ASSERT_NE(AddZone(Tone()), nullptr);
        program_->RebuildKeyZoneTable();
        // The editor shows group 0 of instrument 0.
        rack_->SetEditedProgram(0);
    }
    void TearDown() override
    {
        if (subscribed_)
            ReleaseGroupChannelLevels(Engine());
        GroupRoutingEdits::TearDown();
    }
    void Subscribe()
    {
        SubscribeGroupChannelLevels(Engine());
        subscribed_ = true;
    }
    Levels Read(int32_t group = 0)
    {
        Levels levels;
        levels.shown = ReadGroupChannelLevels(Engine(), 0, group, levels.inputs, levels.outputs);
        return levels;
    }
    // A note held past its attack, then about 0.1 s of it in buffers of the
    // test's length with what the meters read of just that stretch. (An
    // edit under the slot's lock stops its voices: each stretch has its note.)
    Signal Stretch(Levels& read)
    {
        NoteOn(0);
        Render(2000, GetParam());
        Read();
        const Signal heard = Render(4410, GetParam());
        read = Read();
        return heard;
    }
    static float PeakOf(const std::vector<float>& channel)
    {
        float peak = 0.0f;
        for (float v : channel)
            peak = std::max(peak, std::fabs(v));
        return peak;
    }
    static double Db(float level) { return 20.0 * std::log10(double(level)); }

    bool subscribed_ = false;
};

TEST_P(GroupChannelLevels, TheMetersReadTheMeasuredChannelLevelsBeforeAndAfterTheMatrix)
{
    Subscribe();
    Levels read;
    const Signal straight = Stretch(read);
    ASSERT_TRUE(read.shown);
    // Unity routing: each side's level into the matrix is what its output plays.
    for (size_t side : {0u, 1u}) {
        SCOPED_TRACE(side);
        const float heard = PeakOf(straight[side]);
        ASSERT_GT(heard, 0.01f);
        EXPECT_NEAR(Db(read.inputs[side]), Db(heard), 0.5);
        EXPECT_NEAR(Db(read.outputs[side]), Db(heard), 0.5);
    }
    EXPECT_EQ(read.inputs[2], 0.0f);
    EXPECT_EQ(read.outputs[2], 0.0f);

    // The left cell down to -12 dB: the left output's meter falls with what
    // is heard, the level into the matrix stays.
    ASSERT_TRUE(SetGroupRoutingCell(Engine(), 0, 0, 0, 0, 3));
    const Signal lowered = Stretch(read);
    EXPECT_NEAR(Db(read.outputs[0]), Db(PeakOf(lowered[0])), 0.5);
    EXPECT_NEAR(Db(read.outputs[0]) - Db(PeakOf(straight[0])), -12.04, 0.5);
    EXPECT_NEAR(Db(read.inputs[0]), Db(PeakOf(straight[0])), 0.5);

    // A cleared cell: the right output's meter is at its floor, its row's meter is not.
    ASSERT_TRUE(SetGroupRoutingCell(Engine(), 0, 0, 1, 1, 0));
    const Signal cleared = Stretch(read);
    EXPECT_EQ(PeakOf(cleared[1]), 0.0f);
    EXPECT_EQ(read.outputs[1], 0.0f);
    EXPECT_NEAR(Db(read.inputs[1]), Db(PeakOf(straight[1])), 0.5);
    std::printf("buffer %u: left in %.2f dB out %.2f dB heard %.2f dB; right in %.2f dB\n", GetParam(),
                Db(read.inputs[0]), Db(read.outputs[0]), Db(PeakOf(cleared[0])), Db(read.inputs[1]));
}

INSTANTIATE_TEST_SUITE_P(HostBuffers, GroupChannelLevels, ::testing::Values(1u, 17u, 33u, 100u, 441u));

TEST_F(GroupRoutingEdits, NoSubscriptionOrAnotherGroupReadsSilence)
{
    MakeHostedGroup(kRate, Open::kAtHostRate);
    ASSERT_NE(AddZone(Tone()), nullptr);
    program_->RebuildKeyZoneTable();
    rack_->SetEditedProgram(0);
    float inputs[16], outputs[16];
    NoteOn(0);
    Render(4410, 100);
    // Nothing is measured while no panel asks.
    EXPECT_TRUE(ReadGroupChannelLevels(Engine(), 0, 0, inputs, outputs));
    EXPECT_EQ(inputs[0], 0.0f);
    SubscribeGroupChannelLevels(Engine());
    Render(4410, 100);
    // A group the editor does not show has no levels, and its read takes nothing.
    EXPECT_FALSE(ReadGroupChannelLevels(Engine(), 0, 1, inputs, outputs));
    EXPECT_EQ(*std::max_element(inputs, inputs + 16), 0.0f);
    EXPECT_TRUE(ReadGroupChannelLevels(Engine(), 0, 0, inputs, outputs));
    EXPECT_GT(inputs[0], 0.01f);
    // A reading takes the peaks: the next one, with no block between, is 0.
    EXPECT_TRUE(ReadGroupChannelLevels(Engine(), 0, 0, inputs, outputs));
    EXPECT_EQ(inputs[0], 0.0f);
    // A second release does not take another panel's subscription away.
    SubscribeGroupChannelLevels(Engine());
    ReleaseGroupChannelLevels(Engine());
    ReleaseGroupChannelLevels(Engine());
    ReleaseGroupChannelLevels(Engine());
    SubscribeGroupChannelLevels(Engine());
    Render(4410, 100);
    EXPECT_TRUE(ReadGroupChannelLevels(Engine(), 0, 0, inputs, outputs));
    EXPECT_GT(inputs[0], 0.01f);
    ReleaseGroupChannelLevels(Engine());
}

// The panel's tick reads the levels on its own thread while the host renders:
// the meters see the note and what is heard is what is heard unread.
TEST_F(GroupRoutingEdits, LevelsReadWhileAnotherThreadRendersLeaveTheSoundAsItIs)
{
    MakeHostedGroup(kRate, Open::kAtHostRate);
    ASSERT_NE(AddZone(Tone()), nullptr);
    program_->RebuildKeyZoneTable();
    rack_->SetEditedProgram(0);
    SubscribeGroupChannelLevels(Engine());
    const Signal unread = Play({{0, 0x90, 60, 100}}, kFrames, 33);
    engine_test::ReleaseZoneSamples(program_);
    MakeHostedGroup(kRate, Open::kAtHostRate);
    ASSERT_NE(AddZone(Tone()), nullptr);
    program_->RebuildKeyZoneTable();
    rack_->SetEditedProgram(0);
    SubscribeGroupChannelLevels(Engine());
    std::atomic<bool> done{false};
    std::atomic<int32_t> readings{0};
    std::atomic<float> loudest{0.0f};
    std::thread panel([&] {
        float inputs[16], outputs[16];
        while (!done.load(std::memory_order_acquire)) {
            ReadGroupChannelLevels(Engine(), 0, 0, inputs, outputs);
            loudest.store(std::max(loudest.load(std::memory_order_relaxed), outputs[0]), std::memory_order_relaxed);
            readings.fetch_add(1, std::memory_order_relaxed);
        }
    });
    while (readings.load(std::memory_order_relaxed) == 0)
        std::this_thread::yield();
    const Signal read = Play({{0, 0x90, 60, 100}}, kFrames, 33);
    done.store(true, std::memory_order_release);
    panel.join();
    float inputs[16], outputs[16];
    ReadGroupChannelLevels(Engine(), 0, 0, inputs, outputs);
    const float last = std::max(loudest.load(), outputs[0]);
    EXPECT_NEAR(20.0 * std::log10(double(last)), sample_signals::PeakDb(read[0], 0, size_t(kFrames)), 0.5);
    ReleaseGroupChannelLevels(Engine());
    ASSERT_EQ(read.size(), unread.size());
    for (size_t c = 0; c < read.size(); ++c)
        EXPECT_EQ(read[c], unread[c]) << "channel " << c;
}

} // namespace group_routing_edits_tests
