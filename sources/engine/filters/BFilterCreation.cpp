#include "engine/filters/BFilterCreation.h"

#include "engine/filters/BFilterBase_IDSPCore.h"
#include "engine/memory/SampleMemory.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BModuleSlot.h"

#include <array>
#include <cstddef>

namespace filter_creation {
namespace {

constexpr int32_t kSubtypes = 256;

template <class Filter>
[[maybe_unused]] void createPooled(BModuleSlot& slot)
{
    slot.Create<Filter>(GetGlobalEnginePool());
}

struct Row {
    int32_t first;
    int32_t last;
    Creator create;
};

// The filter classes by subtype. A row without a creator waits for its
// class: fill in &createPooled<TheClass> when it joins. The core rows are
// tried in order, so a subtype between them (21, 34, 35, ...) stays empty.
const Row kRows[] = {
    {2, 2, nullptr},   // BFilter1PoleLP
    {3, 3, nullptr},   // BFilter1PoleHP
    {4, 4, nullptr},   // BFilter2PoleBP
    {6, 6, nullptr},   // BFilter2PoleLP
    {7, 7, nullptr},   // BFilter2PoleHP
    {8, 8, nullptr},   // BFilter4PoleLP
    {9, 9, nullptr},   // BFilter4PoleHP
    {10, 10, nullptr}, // BFilter4PoleBP
    {11, 11, nullptr}, // BFilter4PoleBR
    {12, 12, nullptr}, // BFilter6PoleLP
    {13, 13, nullptr}, // BFilterPhaser
    {14, 14, nullptr}, // BFilterVowelA
    {15, 15, nullptr}, // BFilterVowelB
    {16, 16, nullptr}, // BFilterDuvane4
    {17, 17, nullptr}, // BFilterLadder_legacy
    {19, 19, nullptr}, // BFilterVersatile
    {22, 33, nullptr}, // BFilterLadder
    {36, 37, nullptr}, // BFilterSV1
    {40, 42, nullptr}, // BFilterSV2
    {45, 48, nullptr}, // BFilterSV4
    {51, 54, nullptr}, // BFilterSV6
    {57, 59, nullptr}, // BFilterMultiSV
    {62, 63, nullptr}, // BFilterDaft
    {66, 67, nullptr}, // BFilterFormant
    {70, 78, nullptr}, // BFilterDJ
    {82, 82, nullptr}, // BFilterSimpleLPHP
    {86, 86, nullptr}, // BEQ1Band
    {87, 87, nullptr}, // BEQ2Band
    {88, 88, nullptr}, // BEQ3Band
};

std::array<Creator, kSubtypes>& testCreators()
{
    static std::array<Creator, kSubtypes> creators{};
    return creators;
}

} // namespace

bool IsCoreFilterSubtype(int32_t subtype)
{
    return subtype >= 21 && subtype <= 79;
}

Creator CreatorOf(int32_t subtype)
{
    if (subtype < 0 || subtype >= kSubtypes)
        return nullptr;
    if (Creator stand_in = testCreators()[static_cast<size_t>(subtype)])
        return stand_in;
    for (const Row& row : kRows)
        if (subtype >= row.first && subtype <= row.last)
            return row.create;
    return nullptr;
}

void CreateFilter(BModuleSlot& slot, int32_t subtype)
{
    Creator create = CreatorOf(subtype);
    if (create == nullptr)
        return;
    create(slot);
    if (!IsCoreFilterSubtype(subtype) || slot.object == nullptr)
        return;
    if (auto* core = dynamic_cast<BFilterBase_IDSPCore*>(slot.object))
        core->SetFilterType(subtype);
}

bool ConvertEqualiserBlock(BParFX& block)
{
    if (block.effectType != BParFX::kFilter || block.filter.filterType != kEqualiserSubtype)
        return false;
    block.filter.SetDefaults();
    block.divova.SetDefaults();
    block.effectType = BParFX::kDIVOVA;
    return true;
}

void CreateGroupEffect(BModuleSlot& slot, BParFX& block)
{
    ConvertEqualiserBlock(block);
    if (block.effectType == BParFX::kFilter)
        CreateFilter(slot, block.filter.filterType);
    // The console equaliser has no class yet: its slot stays empty.
}

Creator SetFilterCreatorForTesting(int32_t subtype, Creator creator)
{
    if (subtype < 0 || subtype >= kSubtypes)
        return nullptr;
    Creator& entry = testCreators()[static_cast<size_t>(subtype)];
    const Creator previous = entry;
    entry = creator;
    return previous;
}

} // namespace filter_creation
