// Loops stored with an instrument are fitted into the sample the load finds:
// none plays past the sample's end, none shrinks below four frames.

#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace zone_loop_fit_file_tests {

class ZoneLoopFitFileTest : public PatchFileTest {};

TEST_F(ZoneLoopFitFileTest, StoredLoopsFitTheLoadedSample)
{
    struct Case {
        const char* what;
        int frames;
        int32_t start, length;
        int32_t wantMode, wantStart, wantLength;
    };
    const Case cases[] = {
        {"near the end moves back", 1000, 998, 10, BLoop::kModeUntilEnd, 996, 4},
        {"too long is cut", 1000, 500, 800, BLoop::kModeUntilEnd, 500, 500},
        {"too short grows", 1000, 100, 2, BLoop::kModeUntilEnd, 100, 4},
        {"inside stays", 1000, 100, 200, BLoop::kModeUntilEnd, 100, 200},
        // Switched off by the finish before the save: stored without frames.
        {"a 3-frame sample holds none", 3, 0, 3, BLoop::kModeNone, 0, 0},
    };
    int32_t file = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A file of its own: the sample pool keeps what a path was read as.
        const std::string sample = std::to_string(++file) + "-" + std::to_string(c.frames) + ".wav";
        folder_.write(sample, Pcm16WavBytes(c.frames, 1, 44100, [](int i, int) { return (i % 50) * 300; }));
        {
            BInstrument scratch(nullptr);
            BProgram* program = AddOneZoneInstrument(scratch, 0, sample);
            ASSERT_NE(program, nullptr);
            BLoop& loop = *program->GetZone(0)->loops.GetLoop(0);
            loop.mode = BLoop::kModeUntilEnd;
            loop.start = loop.liveStart = c.start;
            loop.length = loop.liveLength = c.length;
            scratch.FinishLoad(-1, false, -1, false);
            Save(scratch, "looped.qzi", 0, 0);
        }
        ASSERT_EQ(LoadPatch(engine_.get(), 0, -1, PathOf("looped.qzi"), true, false, false, false, false, nullptr),
                  kLoadOk);
        const BZone* zone = engine_->GetProgram(0)->GetZone(0);
        const BLoop& loop = *zone->loops.GetLoop(0);
        EXPECT_EQ(loop.mode, c.wantMode);
        EXPECT_EQ(loop.start, c.wantStart);
        EXPECT_EQ(loop.length, c.wantLength);
        // The voices play what is stored.
        EXPECT_EQ(loop.liveStart, loop.start);
        EXPECT_EQ(loop.liveLength, loop.length);
    }
}

} // namespace zone_loop_fit_file_tests
