// Loops of an older text patch that reach past their sample are fitted into
// it when the load finishes, so that the editor shows and a save keeps what
// the voices play.

#include "engine/patch/BLoop.h"
#include "engine/patch/BZone.h"
#include "formats/patch/tests/Ts2WholePatchTest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace legacy_loop_fit_file_tests {

using namespace ts2_whole_patch;

// Loaded through the program's load entry into a hosted rack.
class LegacyLoopFitFileTest : public Ts2LegacyEffectsHeard {};

TEST_F(LegacyLoopFitFileTest, ALoopPastTheSampleEndIsFittedIntoIt)
{
    struct Case {
        const char* what;
        int32_t start, length;
        int32_t wantStart, wantLength;
    };
    const Case cases[] = {
        {"too long is cut at the end", 4000, 8000, 4000, 4000},
        {"starting at the end moves back", 7998, 10, 7996, 4},
        {"inside stays", 2000, 3000, 2000, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FxPatch patch;
        patch.zoneLoops = FxLoop(0, c.start, c.length);
        WritePatch("old.qzi", patch);
        OpenWithPatch("old.qzi", 44100.0f);
        const BLoop& loop = *rack_->GetProgram(0)->GetZone(0)->loops.GetLoop(0);
        EXPECT_EQ(loop.mode, BLoop::kModeUntilRelease);
        EXPECT_EQ(loop.start, c.wantStart);
        EXPECT_EQ(loop.length, c.wantLength);
        EXPECT_EQ(loop.liveStart, loop.start);
        EXPECT_EQ(loop.liveLength, loop.length);
        host_.reset();
    }
}

} // namespace legacy_loop_fit_file_tests
