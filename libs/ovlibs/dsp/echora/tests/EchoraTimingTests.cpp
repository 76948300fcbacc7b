// The musical grid of the Echora delay's synced times.
#include "dsp/echora/EchoraTiming.h"

#include <gtest/gtest.h>

using OV::DSP::EchoraTiming;

namespace {

// One expectation: a control value and tempo go in; the note index, its length in ms and the value
// to keep come out.
struct SyncedTimeRow {
    const char* name;
    EchoraTiming::SyncType kind;
    double bpm;
    float value;
    int32_t index;
    double ms;
    float stored;
};

// A value's note, its duration and the value kept for it.
TEST(EchoraTimingGrid, ValueGivesNoteDurationAndStoredValue)
{
    // At 120 bpm a beat is 500 ms and straight notes double from index 1 (31.25 ms) to 8 (4000
    // ms). Dotted at 20 bpm, index 25 would last 4500 ms, over the 4 s limit, so 24 with 2250 ms
    // is taken.
    const SyncedTimeRow rows[] = {
        {"one beat at 120", EchoraTiming::Straight, 120.0, 0.5f, 5, 500.0, 0.5f},
        {"dotted at 20 lowered to fit", EchoraTiming::Dotted, 20.0, 1.0f, 24, 2250.0, 0.49999875f},
        {"shortest straight", EchoraTiming::Straight, 120.0, 0.0f, 1, 31.25, 0.0f},
        {"longest triplet at 120", EchoraTiming::Triplet, 120.0, 1.0f, 18, 8000.0 / 3.0, 1.0f},
    };
    for (const SyncedTimeRow& row : rows) {
        SCOPED_TRACE(row.name);
        const int32_t index = EchoraTiming::noteIndexForValue(row.value, row.kind, true, row.bpm);
        EXPECT_EQ(index, row.index);
        EXPECT_NEAR(EchoraTiming::noteDurationMs(index, row.kind, row.bpm), row.ms, 1e-9);
        // With the flag false, a value already in the note's bin is kept, as 0.5 is. The dotted
        // row's 1.0 lies outside and moves just below 0.5, the upper end of the fourth of eight
        // bins.
        EXPECT_FLOAT_EQ(EchoraTiming::valueForNoteIndex(index, row.kind, false, row.value, row.bpm), row.stored);
    }
}

TEST(EchoraTimingGrid, FreeTimeSwitchedToStraightTakesTheNearestNoteAndItsBinCentre)
{
    const int32_t index = EchoraTiming::nearestNoteIndex(1200.0, EchoraTiming::Straight, 120.0);
    EXPECT_EQ(index, 6);
    EXPECT_DOUBLE_EQ(EchoraTiming::noteDurationMs(index, EchoraTiming::Straight, 120.0), 1000.0);
    // With the flag true the bin centre is returned: note 6 of 8 gives (5 + 0.5) / 8 = 0.6875,
    // whatever the old 0.6 was.
    EXPECT_FLOAT_EQ(EchoraTiming::valueForNoteIndex(index, EchoraTiming::Straight, true, 0.6f, 120.0), 0.6875f);
}

TEST(EchoraTimingGrid, ConvertedNoteKeepsItsPlaceAndFits)
{
    // Straight 8 (eight beats) is dotted 28: 36 s at 20 bpm, lowered to 24.
    EXPECT_EQ(EchoraTiming::convertNoteIndex(8, EchoraTiming::Dotted, EchoraTiming::Straight, 20.0), 24);
    // The target kind comes before the source kind. Triplets lie 10 above the straight notes, so
    // 13 becomes 3.
    EXPECT_EQ(EchoraTiming::convertNoteIndex(13, EchoraTiming::Straight, EchoraTiming::Triplet, 120.0), 3);
}

TEST(EchoraTimingGrid, OutOfRangeValuesAndTemposStayOnTheGrid)
{
    for (const float value : {-3.0f, 7.0f}) {
        const int32_t index = EchoraTiming::noteIndexForValue(value, EchoraTiming::Straight, true, 120.0);
        EXPECT_GE(index, EchoraTiming::firstIndex(EchoraTiming::Straight));
        EXPECT_LE(index, EchoraTiming::lastIndex(EchoraTiming::Straight));
    }
    // Tempo 0: every note too long, the shortest taken, limited to 4 s.
    const int32_t index = EchoraTiming::noteIndexForValue(0.9f, EchoraTiming::Dotted, true, 0.0);
    EXPECT_EQ(index, 21);
    EXPECT_DOUBLE_EQ(EchoraTiming::noteDurationMs(index, EchoraTiming::Dotted, 0.0), EchoraTiming::kLongestMs);
    EXPECT_EQ(EchoraTiming::syncTypeForValue(0.3f), EchoraTiming::Dotted);
    EXPECT_EQ(EchoraTiming::syncTypeForValue(1.0f), EchoraTiming::Free);
}

} // namespace
