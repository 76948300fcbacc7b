#pragma once
// The Echora delay's musical grid: a synced delay time is a note index of one
// of three kinds (straight 1..8, dotted 21..28, triplet 11..18; the middle
// index of each is one beat), and the normalised value of a time parameter
// falls into one of eight bins, one per index. Durations are limited to
// 4000 ms; the longest notes at slow tempi are lowered to fit.

#include <cstdint>

namespace OV::DSP {

class EchoraTiming {
public:
    enum SyncType : int32_t { Straight = 0, Dotted = 1, Triplet = 2, Free = 3 };

    static constexpr double kLongestMs = 4000.0;
    // Free times through a time parameter: 0..1 → 0..2000 ms.
    static constexpr double kFreeRangeMs = 2000.0;

    // Sync type from its parameter value: four equal bins, free from 0.75 up.
    static SyncType syncTypeForValue(float x);

    static double noteDurationMs(int32_t index, SyncType kind, double bpm);
    // With fit the index is lowered until its note fits kLongestMs.
    static int32_t noteIndexForValue(float x, SyncType kind, bool fit, double bpm);
    // The value standing for index. With edges the first and last index give
    // 0 and 1; without, x is kept when it lies in the index's bin, and an index
    // lowered by fitting gives the top of its bin.
    static float valueForNoteIndex(int32_t index, SyncType kind, bool edges, float x, double bpm);
    static int32_t nearestNoteIndex(double ms, SyncType kind, double bpm);
    static int32_t convertNoteIndex(int32_t index, SyncType to, SyncType from, double bpm);

    static int32_t firstIndex(SyncType kind);
    static int32_t lastIndex(SyncType kind);

private:
    static double unclampedMs(int32_t index, SyncType kind, double bpm);
};

} // namespace OV::DSP
