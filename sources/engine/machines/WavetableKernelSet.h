/*
 * Builds, at compile time, a table of block kernels and a parallel table of their traits, both
 * indexed by form mode, quality and input variant. Index sequences expand into template arguments
 * from the innermost level outwards, so an entry's place is the key it was instantiated with. At
 * run time a lookup only brings the three numbers into range and indexes, which leaves the
 * per-frame loop free of these choices.
 */
#pragma once
// The member table of one family's kernels: per form mode and quality a
// selector over its 16 input variants. Included by the two files that
// instantiate a family each.

#include "engine/machines/WavetableBlockKernel.h"
#include "engine/machines/WavetableKernels.h"

#include <algorithm>
#include <array>
#include <utility>

namespace wavetable {

inline constexpr int32_t kQualityCount = 4;
// One bit for each of four inputs, 2 to the 4th. It must stay a power of two, since the lookups
// mask with this value less 1.
inline constexpr uint32_t kKernelVariants = 16;

template <bool Inharmonic, int32_t Mode, int32_t Quality, uint32_t... Variants>
constexpr std::array<WavetableKernel, kKernelVariants> MakeVariantKernels(std::integer_sequence<uint32_t, Variants...>)
{
    // The pack expands in order from 0, so element 9 is the kernel with Variant 9: position and
    // pitch.
    return {&RenderWavetableBlock<Inharmonic, Mode, Quality, Variants>...};
}

template <bool Inharmonic, int32_t Mode, int32_t Quality, uint32_t... Variants>
constexpr std::array<WavetableKernelTraits, kKernelVariants> MakeVariantTraits(
    std::integer_sequence<uint32_t, Variants...>)
{
    // Same order as the kernels, so equal indices describe the same instance.
    return {KernelTraits<Inharmonic, Mode, Quality, Variants>()...};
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

    // Taking each address instantiates the kernel: 14 modes × 4 qualities × 16 variants = 896 per
    // family.
    static constexpr std::array<std::array<Row, kQualityCount>, kFormModeCount> kTable =
        MakeTable(std::make_integer_sequence<int32_t, kFormModeCount>{});

    using TraitsRow = std::array<WavetableKernelTraits, kKernelVariants>;

    template <int32_t Mode, int32_t... Qualities>
    static constexpr std::array<TraitsRow, kQualityCount> MakeModeTraits(std::integer_sequence<int32_t, Qualities...>)
    {
        return {MakeVariantTraits<Inharmonic, Mode, Qualities>(std::make_integer_sequence<uint32_t, kKernelVariants>{})...};
    }

    template <int32_t... Modes>
    static constexpr std::array<std::array<TraitsRow, kQualityCount>, kFormModeCount> MakeTraits(
        std::integer_sequence<int32_t, Modes...>)
    {
        return {MakeModeTraits<Modes>(std::make_integer_sequence<int32_t, kQualityCount>{})...};
    }

    static constexpr std::array<std::array<TraitsRow, kQualityCount>, kFormModeCount> kTraits =
        MakeTraits(std::make_integer_sequence<int32_t, kFormModeCount>{});

    // A mode outside 0..13 is held at the nearer end, a quality other than
    // 0, 1 or 2 is "Best": no index reaches past the table.
    static constexpr size_t ModeIndex(int32_t mode) { return size_t(std::clamp(mode, 0, int32_t(kFormModeCount) - 1)); }
    // Unlike a mode, a negative value does not go to 0: quality -1 gives 3.
    static constexpr size_t QualityIndex(int32_t q) { return q == 0 || q == 1 || q == 2 ? size_t(q) : 3; }

    static WavetableKernel Find(int32_t mode, int32_t quality, uint32_t variant)
    {
        // Mode 20, quality 7 and variant 18 read entry [13][3][2], as 18 & 15 is 2.
        return kTable[ModeIndex(mode)][QualityIndex(quality)][variant & (kKernelVariants - 1)];
    }

    static WavetableKernelTraits Traits(int32_t mode, int32_t quality, uint32_t variant)
    {
        // Must bring its arguments into range just as Find does, or the traits would describe
        // another kernel.
        return kTraits[ModeIndex(mode)][QualityIndex(quality)][variant & (kKernelVariants - 1)];
    }
};

} // namespace wavetable
