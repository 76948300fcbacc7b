#pragma once
// The member table of one family's kernels: per form mode and quality a
// selector over its 16 input variants. Included by the two files that
// instantiate a family each.

#include "engine/machines/WavetableBlockKernel.h"
#include "engine/machines/WavetableKernels.h"

#include <array>
#include <utility>

namespace wavetable {

inline constexpr int32_t kQualityCount = 4;
inline constexpr uint32_t kKernelVariants = 16;

template <bool Inharmonic, int32_t Mode, int32_t Quality, uint32_t... Variants>
constexpr std::array<WavetableKernel, kKernelVariants> MakeVariantKernels(std::integer_sequence<uint32_t, Variants...>)
{
    return {&RenderWavetableBlock<Inharmonic, Mode, Quality, Variants>...};
}

// Kernels of one family by mode, quality and variant.
template <bool Inharmonic>
struct WavetableKernelSet {
    using Row = std::array<WavetableKernel, kKernelVariants>;

    template <int32_t Mode, int32_t... Qualities>
    static constexpr std::array<Row, kQualityCount> MakeModeRows(std::integer_sequence<int32_t, Qualities...>)
    {
        return {MakeVariantKernels<Inharmonic, Mode, Qualities>(std::make_integer_sequence<uint32_t, kKernelVariants>{})...};
    }

    template <int32_t... Modes>
    static constexpr std::array<std::array<Row, kQualityCount>, kFormModeCount> MakeTable(
        std::integer_sequence<int32_t, Modes...>)
    {
        return {MakeModeRows<Modes>(std::make_integer_sequence<int32_t, kQualityCount>{})...};
    }

    static constexpr std::array<std::array<Row, kQualityCount>, kFormModeCount> kTable =
        MakeTable(std::make_integer_sequence<int32_t, kFormModeCount>{});

    static WavetableKernel Find(int32_t mode, int32_t quality, uint32_t variant)
    {
        const int32_t m = std::clamp(mode, 0, int32_t(kFormModeCount) - 1);
        const int32_t q = quality == 0 || quality == 1 || quality == 2 ? quality : 3;
        return kTable[size_t(m)][size_t(q)][variant & (kKernelVariants - 1)];
    }
};

} // namespace wavetable
