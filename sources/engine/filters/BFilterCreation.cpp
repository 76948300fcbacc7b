/*
 * Turns a stored filter subtype into a filter object in a module slot. CreateGroupEffect first
 * converts an equaliser block, then sends filter blocks to CreateFilter and the others to
 * CreateGroupInsertEffect. CreateFilter asks CreatorOf for a creator, runs it and passes core
 * filters their subtype. CreatorOf prefers a test creator over the fixed table; that test table is
 * the only mutable state here and has no lock.
 */
#include "engine/filters/BFilterCreation.h"
#include "engine/effects/BEffectCreation.h"

#include "engine/filters/BEQBands.h"
#include "engine/filters/BFilter1Pole.h"
#include "engine/filters/BFilter2Pole.h"
#include "engine/filters/BFilter4Pole.h"
#include "engine/filters/BFilter6Pole.h"
#include "engine/filters/BFilterBase_IDSPCore.h"
#include "engine/filters/BFilterDJ.h"
#include "engine/filters/BFilterDaft.h"
#include "engine/filters/BFilterDuvane4.h"
#include "engine/filters/BFilterFormant.h"
#include "engine/filters/BFilterLadder.h"
#include "engine/filters/BFilterLadder_legacy.h"
#include "engine/filters/BFilterMultiSV.h"
#include "engine/filters/BFilterPhaser.h"
#include "engine/filters/BFilterSV.h"
#include "engine/filters/BFilterSimpleLPHP.h"
#include "engine/filters/BFilterVersatile.h"
#include "engine/filters/BFilterVowel.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BModuleSlot.h"
#include "memory/SampleMemory.h"

#include <array>
#include <cstddef>

namespace filter_creation {
namespace {

constexpr int32_t kSubtypes = 256;

// Each instantiation is a plain function with the Creator signature, so the table can hold its
// address.
template <class Filter>
void createPooled(BModuleSlot& slot)
{
    slot.Create<Filter>(GetGlobalEnginePool());
}

// Both ends are inclusive; 22 to 33 covers twelve subtypes served by one class.
struct Row {
    int32_t first;
    int32_t last;
    Creator create;
};

// The filter classes by subtype. The core rows are tried in order, so a
// subtype between them (21, 34, 35, ...) stays empty.
const Row kRows[] = {
    {2, 2, &createPooled<BFilter1PoleLP>},
    {3, 3, &createPooled<BFilter1PoleHP>},
    {4, 4, &createPooled<BFilter2PoleBP>},
    {6, 6, &createPooled<BFilter2PoleLP>},
    {7, 7, &createPooled<BFilter2PoleHP>},
    {8, 8, &createPooled<BFilter4PoleLP>},
    {9, 9, &createPooled<BFilter4PoleHP>},
    {10, 10, &createPooled<BFilter4PoleBP>},
    {11, 11, &createPooled<BFilter4PoleBR>},
    {12, 12, &createPooled<BFilter6PoleLP>},
    {13, 13, &createPooled<BFilterPhaser>},
    {14, 14, &createPooled<BFilterVowelA>},
    {15, 15, &createPooled<BFilterVowelB>},
    {16, 16, &createPooled<BFilterDuvane4>},
    {17, 17, &createPooled<BFilterLadder_legacy>},
    {19, 19, &createPooled<BFilterVersatile>},
    {22, 33, &createPooled<BFilterLadder>},
    {36, 37, &createPooled<BFilterSV1>},
    {40, 42, &createPooled<BFilterSV2>},
    {45, 48, &createPooled<BFilterSV4>},
    {51, 54, &createPooled<BFilterSV6>},
    {57, 59, &createPooled<BFilterMultiSV>},
    {62, 63, &createPooled<BFilterDaft>},
    {66, 67, &createPooled<BFilterFormant>},
    {70, 78, &createPooled<BFilterDJ>},
    {82, 82, &createPooled<BFilterSimpleLPHP>},
    {86, 86, &createPooled<BEQ1Band>},
    {87, 87, &createPooled<BEQ2Band>},
    {88, 88, &createPooled<BEQ3Band>},
};

std::array<Creator, kSubtypes>& testCreators()
{
    // Built on first use with null entries, and null means no test creator is installed.
    static std::array<Creator, kSubtypes> creators{};
    return creators;
}

} // namespace

bool IsCoreFilterSubtype(int32_t subtype)
{
    // The range also covers gaps such as 21 and 79. That does no harm in CreateFilter, which
    // returns earlier when a subtype has no creator.
    return subtype >= 21 && subtype <= 79;
}

Creator CreatorOf(int32_t subtype)
{
    // The test array is indexed directly, so the bounds check has to come first.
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
    // Returns before touching the slot, which stays as the caller passed it.
    if (create == nullptr)
        return;
    create(slot);
    // The object is null when the creator could not place one.
    if (!IsCoreFilterSubtype(subtype) || slot.object == nullptr)
        return;
    // A test creator may put a class without a DSP core on a core subtype; the cast then gives
    // null and the subtype is not sent.
    if (auto* core = dynamic_cast<BFilterBase_IDSPCore*>(slot.object))
        core->SetFilterType(subtype);
}

bool ConvertEqualiserBlock(BParFX& block)
{
    // Both conditions count, since a block of another effect type may still carry 91 in its filter
    // values.
    if (block.effectType != BParFX::kFilter || block.filter.filterType != kEqualiserSubtype)
        return false;
    block.filter.SetDefaults();
    block.divova.SetDefaults();
    block.effectType = BParFX::kDIVOVA;
    return true;
}

void CreateGroupEffect(BModuleSlot& slot, BParFX& block)
{
    // Has to run before the type is tested: subtype 91 has no row in the table, and only a
    // converted block takes the insert effect branch. The caller's block itself is changed.
    ConvertEqualiserBlock(block);
    if (block.effectType == BParFX::kFilter)
        CreateFilter(slot, block.filter.filterType);
    else
        CreateGroupInsertEffect(slot, block);
}

Creator SetFilterCreatorForTesting(int32_t subtype, Creator creator)
{
    if (subtype < 0 || subtype >= kSubtypes)
        return nullptr;
    Creator& entry = testCreators()[static_cast<size_t>(subtype)];
    // This is the earlier test creator, or null when the table row was serving; installing that
    // null brings the row back into use.
    const Creator previous = entry;
    entry = creator;
    return previous;
}

} // namespace filter_creation
