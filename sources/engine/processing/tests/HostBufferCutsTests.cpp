#include "engine/processing/BHostBufferCuts.h"

#include <gtest/gtest.h>

#include <vector>

namespace host_buffer_cuts_test {

std::vector<int32_t> Starts(const BHostBufferCuts& cuts, int32_t frames, int32_t partFrames)
{
    std::vector<int32_t> starts;
    for (int32_t start = 0; start < frames; start = cuts.PartEnd(start, frames, partFrames))
        starts.push_back(start);
    EXPECT_EQ(int32_t(starts.size()), cuts.CountParts(frames, partFrames));
    return starts;
}

TEST(HostBufferCuts, ControllerFramesCutTheEvenSplitWithinOneControlStep)
{
    struct Case {
        std::vector<int32_t> cuts;
        int32_t frames;
        int32_t partFrames;
        std::vector<int32_t> starts;
    };
    const Case cases[] = {
        {{}, 441, 441, {0}},
        {{100, 1500}, 2048, 1024, {0, 100, 1024, 1500}},
        // Within one control step of the start or of an earlier cut: merged.
        {{10}, 441, 441, {0}},
        {{100, 120, 300}, 441, 441, {0, 100, 300}},
        // Out of order from two sources, and a cut at the buffer's end.
        {{300, 100, 441}, 441, 441, {0, 100, 300}},
    };
    for (const Case& c : cases) {
        BHostBufferCuts cuts;
        for (int32_t frame : c.cuts)
            cuts.AddCut(frame, c.frames);
        EXPECT_EQ(Starts(cuts, c.frames, c.partFrames), c.starts);
    }
}

TEST(HostBufferCuts, DeferredParametersArriveOnceWithTheirSubBlock)
{
    BHostBufferCuts cuts;
    EXPECT_FALSE(cuts.DeferParameter(0, 1, 0.1f, 441)) << "frame 0 applies at once";
    EXPECT_FALSE(cuts.DeferParameter(31, 1, 0.1f, 441)) << "within one control step: at once";
    EXPECT_FALSE(cuts.DeferParameter(441, 1, 0.1f, 441)) << "past the buffer: at once";
    EXPECT_TRUE(cuts.DeferParameter(200, 2, 0.2f, 441));
    EXPECT_TRUE(cuts.DeferParameter(210, 3, 0.3f, 441));
    std::vector<int32_t> taken;
    auto take = [&taken](int32_t index, float) { taken.push_back(index); };
    cuts.TakeParametersBefore(200, take);
    EXPECT_TRUE(taken.empty());
    // 210 joined the cut at 200: both come with the sub-block from 200.
    EXPECT_EQ(cuts.PartEnd(200, 441, 441), 441);
    cuts.TakeParametersBefore(441, take);
    cuts.TakeParametersBefore(441, take);
    EXPECT_EQ(taken, (std::vector<int32_t>{2, 3}));
    for (int32_t i = 0; i < BHostBufferCuts::kMaxDeferred; ++i)
        cuts.DeferParameter(300, 4, 0.4f, 441);
    EXPECT_FALSE(cuts.DeferParameter(300, 5, 0.5f, 441)) << "no room: applied at once";
}

} // namespace host_buffer_cuts_test
