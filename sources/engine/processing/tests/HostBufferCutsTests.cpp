#include "engine/processing/BHostBufferCuts.h"

#include <gtest/gtest.h>

#include <vector>

namespace host_buffer_cuts_test {

std::vector<int32_t> Starts(const BHostBufferCuts& cuts, int32_t frames, int32_t partFrames)
{
    std::vector<int32_t> starts;
    for (int32_t start = 0; start < frames; start = cuts.PartEnd(start, partFrames))
        starts.push_back(start);
    EXPECT_EQ(int32_t(starts.size()), cuts.CountParts(partFrames));
    return starts;
}

TEST(HostBufferCuts, ChangesCutTheEvenSplitOnTheTickAtOrAfterTheirFrame)
{
    struct Case {
        int64_t clock;
        std::vector<int32_t> frames;
        int32_t bufferFrames;
        int32_t partFrames;
        std::vector<int32_t> starts;
    };
    const Case cases[] = {
        {0, {}, 441, 441, {0}},
        {0, {100, 1500}, 2048, 1024, {0, 128, 1024, 1504}},
        // A frame on a tick cuts there; the buffer's own start is no cut.
        {0, {0, 64}, 441, 441, {0, 64}},
        // One tick for changes that share it, in any order.
        {0, {300, 100, 120, 290}, 441, 441, {0, 128, 320}},
        // The grid is the clock's: a buffer from 2046 has its ticks at
        // frames 2 and 34; one at or past its end is no cut here.
        {2046, {1, 24, 30}, 33, 33, {0, 2}},
        {2057, {13, 16}, 17, 17, {0}},
    };
    for (const Case& c : cases) {
        BHostBufferCuts cuts;
        cuts.BeginBuffer(c.clock, c.bufferFrames);
        for (int32_t frame : c.frames)
            cuts.AddCutAt(frame);
        EXPECT_EQ(Starts(cuts, c.bufferFrames, c.partFrames), c.starts) << "buffer from " << c.clock;
    }
}

TEST(HostBufferCuts, AParameterWaitsForItsTickAcrossBuffersAndArrivesOnce)
{
    BHostBufferCuts cuts;
    std::vector<int32_t> taken;
    auto take = [&taken](int32_t index, float) { taken.push_back(index); };
    // A buffer of 17 from 2057: a change stamped at 2070 waits for 2080.
    cuts.BeginBuffer(2057, 17);
    EXPECT_TRUE(cuts.DeferParameter(13, 1, 0.1f));
    EXPECT_FALSE(cuts.HasCuts());
    cuts.TakeParametersDue(0, take);
    EXPECT_TRUE(taken.empty());
    // The next buffer, 2074 to 2091, cuts at 2080 and hands it over there.
    cuts.BeginBuffer(2074, 17);
    EXPECT_TRUE(cuts.HasCuts());
    EXPECT_EQ(Starts(cuts, 17, 17), (std::vector<int32_t>{0, 6}));
    cuts.TakeParametersDue(0, take);
    EXPECT_TRUE(taken.empty());
    cuts.TakeParametersDue(6, take);
    cuts.TakeParametersDue(6, take);
    EXPECT_EQ(taken, std::vector<int32_t>{1});
    // On the grid at the buffer's start, or a frame past the buffer: at once.
    cuts.BeginBuffer(2112, 64);
    EXPECT_FALSE(cuts.DeferParameter(0, 2, 0.2f));
    EXPECT_FALSE(cuts.DeferParameter(64, 2, 0.2f));
    for (int32_t i = 0; i < BHostBufferCuts::kMaxDeferred; ++i)
        EXPECT_TRUE(cuts.DeferParameter(10, 3, 0.3f));
    EXPECT_FALSE(cuts.DeferParameter(10, 4, 0.4f)) << "no room: applied at once";
}

TEST(HostBufferCuts, TheTickIsTheFirstGridFrameAtOrAfterTheFrame)
{
    EXPECT_EQ(BHostBufferCuts::TickAtOrAfter(0), 0);
    EXPECT_EQ(BHostBufferCuts::TickAtOrAfter(1), 32);
    EXPECT_EQ(BHostBufferCuts::TickAtOrAfter(2048), 2048);
    EXPECT_EQ(BHostBufferCuts::TickAtOrAfter(2070), 2080);
    EXPECT_EQ(BHostBufferCuts::TickAtOrAfter(-5), 0);
}

} // namespace host_buffer_cuts_test
