#pragma once
// The shaper's fixed curves, built from the models below by the first shaper
// made (on the thread that makes effects), so no audio-thread caller ever
// fills them and a process without a shaper holds none.
//
// Transfer curves (mode 1), row r = 0..50, input level x = c / 127:
//   y = min(1, (1 + a) u / (1 + a u)), a = 0.06437 r, u = x / k,
//   k = 1 for r <= 10, then falling in a straight line to 0.48 at row 50.
// Row 0 is the identity; every row starts at 0 and ends at 1; a higher row
// saturates sooner and row 50 reaches 1 at c = 61.
// The makeup gains and the mode-2 gains G are the points in ShaperTables.cpp
// joined by straight lines; the mode-2 drive is D = 1.03692125^r and its mix
// rises about 40/127 a row from 0 to 1 at row 4.

#include <array>
#include <cstdint>

namespace shaper_tables {

inline constexpr int32_t kColumns = 128;
inline constexpr int32_t kCurveRows = 51;
inline constexpr int32_t kRows = 128;

struct ShaperTables {
    std::array<std::array<float, kColumns>, kCurveRows> transfer{};
    std::array<float, kRows> makeup{};
    std::array<float, kRows> drive{};
    std::array<float, kRows> mix{};
    std::array<float, kRows> gain{};
};

// Any thread once a shaper exists; the first call builds them.
const ShaperTables& Tables();

} // namespace shaper_tables
