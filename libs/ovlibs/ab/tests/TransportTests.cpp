/*
 * Checks how a musical position carries ticks into beats and how a synced clock records changes.
 * The clock collects its changes in flag bits that stay set until the test clears them, so each
 * check covers the calls since the last clearing.
 */
#include "ab/Transport.h"

#include <gtest/gtest.h>

namespace {

using OV::AB::MusicalPosition;
using OV::AB::SyncedClock;


TEST(MusicalPosition, TicksCarryAndBorrowWholeQuarters)
{
    struct Case {
        int32_t beat;
        uint32_t tick;
        bool add;
        uint32_t n;
        int32_t beatAfter;
        uint32_t tickAfter;
    };
    // A tick stays within 0 to 239999 and the beat alone carries the sign. Taking 7000 from 0:3000
    // leaves -4000, so one quarter is borrowed: beat -1, tick 240000 - 4000 = 236000. Taking
    // 480020 from 5:10 removes two quarters and 20 ticks, and the missing 10 ticks borrow a third:
    // 2:239990.
    const Case cases[] = {
        {0, 230000, true, 10000, 1, 0},
        {2, 5, true, 720000, 5, 5},
        {0, 3000, false, 7000, -1, 236000},
        {0, 0, false, 240000, -1, 0},
        {1, 100, false, 100, 1, 0},
        {5, 10, false, 480020, 2, 239990},
    };
    for (const Case& c : cases) {
        MusicalPosition p = MusicalPosition::at(c.beat, c.tick);
        c.add ? p.addTicks(c.n) : p.subtractTicks(c.n);
        EXPECT_EQ(p.beat, c.beatAfter) << c.beat << " " << c.tick << " " << c.n;
        EXPECT_EQ(p.tick, c.tickAfter) << c.beat << " " << c.tick << " " << c.n;
        EXPECT_DOUBLE_EQ(p.quarters, c.beatAfter + c.tickAfter / 240000.0);
    }
    EXPECT_TRUE(MusicalPosition::at(1, 5) < MusicalPosition::at(2, 0));
    EXPECT_TRUE(MusicalPosition::at(-1, 239999) < MusicalPosition::at(0, 0));
    EXPECT_FALSE(MusicalPosition::at(3, 7) < MusicalPosition::at(3, 7));
}

TEST(SyncedClock, ChangesFlagOnlyRealChanges)
{
    SyncedClock clock(nullptr, 120.0f);
    EXPECT_EQ(clock.numerator, 4u);
    // These five calls repeat what a new clock already holds, so no bit may be set.
    clock.changeTempo(120.0f);
    clock.changeTimeSignature(4, 4);
    clock.changeLoopActive(0);
    clock.changePosition(MusicalPosition::at(0, 0));
    clock.changeToStopped(false);
    EXPECT_EQ(clock.changeFlags, 0u);

    clock.changeTempo(96.0f);
    clock.changeTimeSignature(3, 4);
    clock.changeLoopActive(1);
    clock.changeToPlaying();
    clock.changePosition(MusicalPosition::at(4, 10));
    // 31 is the five lowest bits, one for each kind of change made above.
    EXPECT_EQ(clock.changeFlags, 31u);

    // Stopping in place, then stopping again returns to the start.
    clock.changeFlags = 0;
    clock.changeToStopped(false);
    EXPECT_EQ(clock.changeFlags, uint32_t(SyncedClock::kPlayState));
    EXPECT_EQ(clock.position.beat, 4);
    clock.changeToStopped(false);
    EXPECT_TRUE(clock.position.isZero());
    EXPECT_EQ(clock.changeFlags, uint32_t(SyncedClock::kPlayState | SyncedClock::kPosition));

    // A rewinding stop does both at once.
    clock.changeToPlaying();
    clock.changePosition(MusicalPosition::at(1, 0));
    clock.changeFlags = 0;
    clock.changeToStopped(true);
    EXPECT_EQ(clock.playing, 0);
    EXPECT_TRUE(clock.position.isZero());
    EXPECT_EQ(clock.changeFlags, uint32_t(SyncedClock::kPlayState | SyncedClock::kPosition));
}

} // namespace
