// Slice tables and settings that make no sense must neither hang the audio
// thread nor read outside the sample: duplicate, zero-length and negative
// slices, times that run backwards or are not numbers, markers outside the
// sample, speeds of 0 and NaN, empty tables and loops without material.
#include "engine/machines/tests/BeatMachineRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {


constexpr float kBeatNaN = std::numeric_limits<float>::quiet_NaN();

beat_rig::Signal BeatSteps(int32_t frames)
{
    beat_rig::Signal s(2, std::vector<float>(size_t(frames)));
    for (int32_t f = 0; f < frames; ++f)
        s[0][size_t(f)] = s[1][size_t(f)] = float(f % 1000 + 1) / 2048.0f;
    return s;
}

SliceTable BeatTable(std::vector<int32_t> positions, std::vector<float> times, uint32_t length)
{
    std::vector<SliceTable::Entry> entries;
    for (size_t i = 0; i < positions.size(); ++i)
        entries.push_back({positions[i], i < times.size() ? times[i] : float(positions[i]), 0});
    return SliceTable(std::move(entries), length);
}

TEST(BeatMachineBadInput, EveryTableAndSpeedEndsInBoundedWork)
{
    struct Case {
        std::string what;
        std::vector<int32_t> positions;
        std::vector<float> times;
        double speed;
        BSlice::SliceLoop loop;  // mode 0: none
    };
    const Case cases[] = {
        {"empty table", {}, {}, 1.0, {}},
        {"one entry", {0}, {}, 1.0, {}},
        {"duplicates", {0, 6000, 6000, 6000, 12000}, {}, 1.0, {}},
        {"negative slice", {0, 6000, 3000, 12000}, {}, 1.0, {}},
        {"times backwards", {0, 6000, 9000, 12000}, {0, 6000, 2000, 12000}, 1.0, {}},
        {"NaN time", {0, 6000, 12000}, {0, kBeatNaN, 12000}, 1.0, {}},
        {"outside the sample", {-5000, 200000, 400000}, {}, 1.0, {}},
        {"speed 0", {0, 6000, 12000}, {}, 0.0, {}},
        {"speed NaN", {0, 6000, 12000}, {}, double(kBeatNaN), {}},
        {"speed negative", {0, 6000, 12000}, {}, -2.0, {}},
        {"speed infinite", {0, 6000, 12000}, {}, double(std::numeric_limits<float>::infinity()), {}},
        {"endless empty loop", {0, 6000, 6000, 6000, 12000}, {}, 1.0, {1, 2, 0, 3}},
        {"endless loop of no slices", {0, 6000, 12000}, {}, 1.0, {1, 0, 0, 3}},
        {"loop past the table", {0, 6000, 12000}, {}, 1.0, {5, 4, 0, 3}},
        {"negative loop", {0, 6000, 12000}, {}, 1.0, {-3, 2, 0, 4}},
        {"endless loop at infinite speed", {0, 6000, 12000}, {}, double(std::numeric_limits<float>::infinity()),
         {0, 2, 0, 3}},
    };
    for (const Case& c : cases)
        for (beat_rig::Variant variant : {beat_rig::Variant::Direct, beat_rig::Variant::Resampled, beat_rig::Variant::Modulated}) {
            SCOPED_TRACE(c.what + " variant " + std::to_string(int(variant)));
            beat_rig::Rig rig(BeatSteps(12000), 48000);
            rig.zone.slices = BeatTable(c.positions, c.times, 12000);
            rig.machine.SetSpeed(c.speed);
            rig.Start();
            rig.machine.loops[0] = c.loop;
            rig.machine.StartNote(0.0);
            const beat_rig::Signal got = rig.Render(20000, 441, variant, 1.5f, kBeatNaN);
            for (const auto& channel : got)
                for (float v : channel)
                    ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 2.0f) << v;
        }
}

TEST(BeatMachineBadInput, FaultySlicesPlayWhatThereIsAndTheVoiceEnds)
{
    const beat_rig::Signal source = BeatSteps(12000);
    struct Case {
        std::string what;
        std::vector<int32_t> positions;
        std::vector<float> times;
        BSlice::SliceLoop loop;
        int32_t end;          // frame at which the last slot ends
        int32_t probe, from;  // an output frame and the sample frame it plays
    };
    const Case cases[] = {
        // A time running backwards gives an empty slot; the next slot
        // starts on its marker and lasts 10000 frames.
        {"times backwards", {0, 6000, 9000, 12000}, {0, 6000, 2000, 12000}, {}, 16000, 6000, 9000},
        // An endless loop over slices without material is left after a pass.
        {"endless empty loop", {0, 6000, 6000, 6000, 12000}, {}, {1, 2, 0, 3}, 12000, 11999, 11999},
        {"empty table", {}, {}, {}, 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        beat_rig::Rig rig(source, 48000);
        rig.zone.slices = BeatTable(c.positions, c.times, 12000);
        rig.machine.attackFrames = 0;
        rig.machine.releaseFrames = 0;
        rig.Start();
        rig.machine.loops[0] = c.loop;
        rig.machine.StartNote(0.0);
        const beat_rig::Signal got = rig.Render(c.end + 1000, 100);
        EXPECT_EQ(rig.machine.finished, 1);
        if (c.probe >= 0) {
            EXPECT_EQ(got[0][size_t(c.probe)], source[0][size_t(c.from)]);
        }
        for (int32_t f = c.end; f < c.end + 1000; ++f)
            ASSERT_EQ(got[0][size_t(f)], 0.0f) << f;
    }

    // Speed 0 plays as the slowest speed: the first slice's material, then
    // a long silence; the voice goes on.
    beat_rig::Rig rig(source, 48000);
    rig.zone.slices = BeatTable({0, 6000, 12000}, {}, 12000);
    rig.machine.SetSpeed(0.0);
    rig.Start();
    const beat_rig::Signal got = rig.Render(30000, 441);
    EXPECT_EQ(got[0][100], source[0][100]);
    for (int32_t f = 6000; f < 30000; ++f)
        ASSERT_EQ(got[0][size_t(f)], 0.0f) << f;
    EXPECT_EQ(rig.machine.finished, 0);
}

// A note of a slice sequence plays its one slice on one slot, whatever
// loop the zone has, and ends; a slice the table does not have is silent.
TEST(BeatMachineBadInput, ASliceNotePlaysItsSliceAloneOrNothing)
{
    const beat_rig::Signal source = BeatSteps(12000);
    const struct {
        int32_t slice;
        int32_t end;  // the slot's end; 0 for a slice that is not there
    } cases[] = {{1, 6000}, {0, 6000}, {2, 0}, {7, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("slice " + std::to_string(c.slice));
        beat_rig::Rig rig(source, 48000);
        rig.zone.slices = BeatTable({0, 6000, 12000}, {}, 12000);
        rig.machine.attackFrames = 0;
        rig.machine.releaseFrames = 0;
        rig.machine.BindSlices(&rig.zone.slices, rig.zone.loops.GetLoop(0));
        rig.machine.loops[0] = {0, 2, 0, BLoop::kModeUntilEnd};
        rig.machine.StartNote(0.0);
        rig.machine.PlayOnlySlice(c.slice);
        const beat_rig::Signal got = rig.Render(13000, 441);
        EXPECT_EQ(rig.machine.finished, 1);
        for (int32_t f = 0; f < c.end; ++f)
            ASSERT_EQ(got[0][size_t(f)], source[0][size_t(c.slice * 6000 + f)]) << f;
        for (int32_t f = c.end; f < 13000; ++f)
            ASSERT_EQ(got[0][size_t(f)], 0.0f) << f;
    }
}

TEST(BeatMachineBadInput, NoActiveLoopAndReleaseWithoutTable)
{
    beat_rig::Rig rig(BeatSteps(12000), 48000);
    rig.zone.slices = BeatTable({0, 6000, 12000}, {}, 12000);
    rig.Start();
    EXPECT_EQ(rig.machine.play.passesLeft, -1);
    EXPECT_EQ(rig.machine.play.loopIndex, BSlice::kLoops);
    rig.machine.ReleaseNote();
    EXPECT_EQ(rig.machine.play.passesLeft, -1);

    BSlice unbound;
    unbound.loops[0] = {0, 1, 0, BLoop::kModeUntilRelease};
    unbound.StartNote(0.0);
    EXPECT_EQ(unbound.play.passesLeft, BSlice::kEndless);
    unbound.ReleaseNote();
    EXPECT_EQ(unbound.play.passesLeft, BSlice::kEndless);
}

} // namespace
