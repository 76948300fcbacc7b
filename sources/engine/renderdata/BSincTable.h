#pragma once
// Kaiser-windowed sinc tables of the high-quality resamplers, built once at
// start-up: entry k holds the kernel's value at k/128 input frames and the
// slope to the next entry, so a tap is one multiply-add away.

#include <cstdint>

struct BSincTable {
    static constexpr int32_t kStepsPerFrame = 128;
    static constexpr int32_t kMaxEntriesPerSide = 1536;

    // Pairs (value, slope), entriesPerSide + 1 of them.
    const float* entries = nullptr;
    int32_t stepsPerFrame = kStepsPerFrame;
    int32_t taps = 0;
    int32_t entriesPerSide = 0;

    // The table of an interpolation quality (1 high, 2 perfect) for ratios
    // above 1 (anti-alias) or at most 1; null for any other quality.
    static const BSincTable* Get(int32_t quality, bool antiAlias);
    // Whether Get gives a table for the quality: the readers ask every block.
    static bool Exists(int32_t quality) { return quality == 1 || quality == 2; }
};
