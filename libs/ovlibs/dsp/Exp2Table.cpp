/*
 * Builds the table once, values first and then slopes, because a slope needs the value after it.
 */
#include "dsp/Exp2Table.h"

#include <cmath>

namespace OV::DSP {

namespace {

std::array<Exp2Table::Entry, Exp2Table::kLastEntry + 1> build()
{
    std::array<Exp2Table::Entry, Exp2Table::kLastEntry + 1> entries{};
    // 60 entries make an octave: entry 1200 holds 1, entry 1260 holds 2.
    for (int32_t k = 0; k <= Exp2Table::kLastEntry; ++k)
        entries[static_cast<std::size_t>(k)].value = static_cast<float>(std::exp2(k / 60.0 - 20.0));
    for (int32_t k = 0; k < Exp2Table::kLastEntry; ++k)
        entries[static_cast<std::size_t>(k)].slope =
            entries[static_cast<std::size_t>(k) + 1].value - entries[static_cast<std::size_t>(k)].value;
    // No entry follows the last one, and lookup returns its value without the slope.
    entries[Exp2Table::kLastEntry].slope = 0.0f;
    return entries;
}

} // namespace

const std::array<Exp2Table::Entry, Exp2Table::kLastEntry + 1> Exp2Table::table = build();

} // namespace OV::DSP
