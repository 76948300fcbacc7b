// Tempo-synced note values: the menu index of a note length, the synced
// length, and conversions at a missing tempo or with a damaged note length.

#include "engine/parblocks/BNoteValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

BNoteValue Synced(float length)
{
    BNoteValue value;
    value.synced = true;
    value.unit = length;
    return value;
}

TEST(BNoteValueSync, MenuIndexOfANoteLength)
{
    const struct {
        float length;
        int32_t want;
    } cases[] = {
        {64.0f, 1}, {8.0f / 3.0f, 6}, {1.0f, 9}, {1.5f, 11}, {1.0f / 24.0f, 20}, {0.015625f, 21},
        // Lengths the menu lacks show as the quarter note.
        {0.03125f, 9}, {3.0f, 9}, {0.0f, 9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetTempoSyncNoteIndex(Synced(c.length)), c.want) << c.length;
    BNoteValue free = Synced(0.5f);
    free.synced = false;
    EXPECT_EQ(GetTempoSyncNoteIndex(free), 0);
    EXPECT_EQ(free.GetSyncedLength(), 1.0f);
    EXPECT_EQ(Synced(0.5f).GetSyncedLength(), 0.5f);
}

TEST(BNoteValueSync, ConversionsAtAMissingTempo)
{
    BNoteValueFreq freq(0.0f, 100.0f);
    freq.synced = true;
    // A quarter note a cycle at 120 BPM, the stand-in for no tempo.
    for (float tempo : {0.0f, 0.05f, -3.0f, std::numeric_limits<float>::quiet_NaN(), 120.0f})
        EXPECT_FLOAT_EQ(freq.ToValue(1.0f, tempo), 2.0f) << tempo;

    BNoteValueTime time(0.0f, 100000.0f);
    time.synced = true;
    // Half a quarter note rounds up to one, and one is the least.
    EXPECT_EQ(time.FromValue(250.0f, 120.0f), 1.0f);
    EXPECT_EQ(time.FromValue(10.0f, 120.0f), 1.0f);
    EXPECT_EQ(time.FromValue(1250.0f, 120.0f), 3.0f);
    EXPECT_FLOAT_EQ(time.ToValue(3.0f, 0.0f), 1500.0f);
}

TEST(BNoteValueSync, DamagedLengthsAndRatesStayFinite)
{
    for (float length : {0.0f, -1.0f, std::numeric_limits<float>::infinity()}) {
        BNoteValueFreq freq(0.01f, 100.0f);
        freq.synced = true;
        freq.unit = length;
        BNoteValueTime time(0.0f, 100000.0f);
        time.synced = true;
        time.unit = length;
        for (float x : {0.0f, 1.0f, -2.0f}) {
            EXPECT_TRUE(std::isfinite(freq.FromValue(x, 120.0f))) << length << " " << x;
            EXPECT_TRUE(std::isfinite(freq.ToValue(x, 120.0f))) << length << " " << x;
            EXPECT_TRUE(std::isfinite(time.FromValue(x, 0.0f))) << length << " " << x;
            EXPECT_TRUE(std::isfinite(time.ToValue(x, 0.0f))) << length << " " << x;
        }
    }
}

} // namespace
