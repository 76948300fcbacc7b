// The loop end search on a tone held in memory: its next whole period past
// the old end, and the room the search needs.

#include "engine/editing/ZoneLoopCommands.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/processing/tests/SampleSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace zone_loop_commands_test {
namespace {

constexpr int64_t kFrames = 20000;

// A 441 Hz tone at 44.1 kHz: a period of 100 frames.
class LoopEndSearch : public testing::Test {
protected:
    void SetUp() override { sample_signals::FillPlain(sample, sample_signals::Sine(kFrames, 44100.0, 441.0, 0.5)); }
    BSamplePoolItem sample{BPath(), BSample::kFileWav};
};

TEST_F(LoopEndSearch, ATonesLoopEndsAtTheNextWholePeriodPastTheOldEnd)
{
    const struct {
        int64_t start, length, search, expected;
    } cases[] = {
        {1000, 2050, 3200, 3100},   // 2100 frames: 21 periods of 100
        {1000, 2000, 3200, 3100},   // a whole period already: the next one past it
        {1000, 2050, 100, 3050},    // less than 256 frames of room: the end stays
        {15000, 4800, 3200, 19800}, // no room left before the sample's end
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindLoopEnd(sample, c.start, c.length, c.search), c.expected) << c.start << "+" << c.length;
}

TEST_F(LoopEndSearch, ALoopThatReachesPastTheSampleOrHasNoLengthKeepsItsEnd)
{
    EXPECT_EQ(FindLoopEnd(sample, 19000, 2000, 3200), 21000);
    EXPECT_EQ(FindLoopEnd(sample, 1000, 0, 3200), 1000);
    EXPECT_EQ(FindLoopEnd(sample, -5, 100, 3200), 95);
}

} // namespace
} // namespace zone_loop_commands_test
