// Older files name an effect parameter by the effect's kind alone: after such
// a load, assignments and modulation targets are pointed at the first slot of
// the chain that holds an effect of that kind.

#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"

#include <algorithm>

namespace effect_kind_relinking {

// Both ends are inclusive, and an id that lies between two ranges belongs to no effect type.
struct KindRange {
    int32_t first;
    int32_t last;
    int32_t effectType;
};

// No two ranges overlap, so their order does not affect the result: id 75 gives type 13, while 64
// falls in a gap and gives -1. A new range must keep clear of the others, since TypeOf stops at
// the first match.
constexpr KindRange kParameterRanges[] = {
    {25, 63, 8},    {70, 71, 11},   {74, 78, 13},   {81, 86, 14},   {89, 92, 15},   {95, 100, 16},
    {103, 110, 17}, {113, 119, 18}, {122, 129, 19}, {132, 138, 20}, {141, 146, 21}, {149, 149, 22},
    {152, 155, 23}, {158, 161, 9},  {164, 165, 10}, {168, 168, 7},  {171, 174, 2},  {177, 179, 24},
    {182, 184, 25}, {187, 193, 26}, {196, 205, 27}};
// The instrument's chain alone holds this kind.
constexpr KindRange kInstrumentOnlyRange = {208, 213, 28};

// Target kinds are numbered apart from parameter ids, so the two tables cannot stand in for each
// other: 55 is type 22 here but type 8 among the parameters.
constexpr KindRange kTargetRanges[] = {{27, 52, 8},  {55, 55, 22}, {58, 58, 11}, {65, 66, 13}, {69, 78, 27},
                                       {86, 86, 10}, {89, 89, 7},  {92, 94, 9},  {97, 100, 6}};

// The effect type the id belongs to, or -1.
template <size_t N>
int32_t TypeOf(const KindRange (&ranges)[N], int32_t id, bool instrument = false)
{
    for (const KindRange& r : ranges)
        if (id >= r.first && id <= r.last)
            return r.effectType;
    // With `instrument` set, id 210 gives type 28; for a group it falls through to -1 and the
    // record stays as it is.
    if (instrument && id >= kInstrumentOnlyRange.first && id <= kInstrumentOnlyRange.last)
        return kInstrumentOnlyRange.effectType;
    return -1;
}

// The first slot holding an effect of `type`, or -1.
int32_t FirstSlotOf(const BParameterArraySer<BParFX, 8>& chain, int32_t type)
{
    // An id without a type ends here, so that -1 is never compared with the type of an effect in
    // the chain.
    if (type < 0)
        return -1;
    // Ascending order decides between duplicates: with the same type in slots 2 and 5, the result
    // is 2. Empty slots are passed over.
    for (int32_t s = 0; s < 8; ++s)
        if (const BParFX* fx = chain.Get(s); fx != nullptr && fx->effectType == type)
            return s;
    return -1;
}

int32_t RelinkRecords(BHeapArray<BAutomationObject>& records, const BParameterArraySer<BParFX, 8>& chain,
                      bool instrument)
{
    int32_t moved = 0;
    for (int32_t i = 0; i < records.GetCount(); ++i) {
        BAutomationObject& record = records[i];
        const int32_t slot = FirstSlotOf(chain, TypeOf(kParameterRanges, record.parameterId, instrument));
        // A record whose effect is not in the chain keeps its old slot. One that already points at
        // the right slot is not counted, so a second run over an unchanged chain returns 0.
        if (slot < 0 || record.slot == slot)
            continue;
        record.slot = slot;
        ++moved;
    }
    return moved;
}

// Floats differ only when one is ordered below or above the other: a NaN matches.
bool SameBound(float a, float b) { return !(a < b || a > b); }

} // namespace effect_kind_relinking

bool BAutomationObject::IsSameAssignment(const BAutomationObject& a, const BAutomationObject& b)
{
    // A NaN bound matches every number, so this is no true equivalence: NaN matches both 0 and 1,
    // which differ from each other. Sorting or hashing must not rely on it.
    return a.kind == b.kind && a.softTakeOver == b.softTakeOver && a.genericIndex == b.genericIndex &&
           a.number == b.number && a.parameterId == b.parameterId && a.slot == b.slot &&
           effect_kind_relinking::SameBound(a.rangeMin, b.rangeMin) &&
           effect_kind_relinking::SameBound(a.rangeMax, b.rangeMax);
}

int32_t BGroup::RelinkAssignmentsToEffects()
{
    return effect_kind_relinking::RelinkRecords(automation, insertEffects, false);
}

int32_t BProgram::RelinkAssignmentsToEffects()
{
    // The instrument's records are looked up in the main bus's chain, and `true` admits the ids
    // 208 to 213 as well.
    return effect_kind_relinking::RelinkRecords(GetAutomation(), GetMainBus().effects, true);
}

void BProgram::RelinkLegacyEffectReferences()
{
    RelinkAssignmentsToEffects();
    for (int32_t g = 0; g < GetGroupCount(); ++g) {
        GetGroup(g)->RelinkAssignmentsToEffects();
        GetGroup(g)->RelinkModTargetsToEffects();
    }
}

int32_t BGroup::RelinkModTargetsToEffects()
{
    int32_t moved = 0;
    for (int32_t column = 0; column < kModulatorSlots; ++column) {
        // This test comes before the block is fetched, because the code below dereferences the
        // block without a null test.
        if (!IsModulatorSlotInUse(column))
            continue;
        // Columns number the internal modulators first and the external ones after them, so an
        // external index is the column less kInternalModulators.
        BParModBase* block = column < kInternalModulators
                                 ? static_cast<BParModBase*>(internalModulators.Get(column))
                                 : static_cast<BParModBase*>(externalModulators.Get(column - kInternalModulators));
        // The stored count is limited to the array's size before it bounds the loop.
        const int32_t count = std::clamp(block->assignmentCount, 0, BParModBase::kMaxAssignments);
        for (int32_t a = 0; a < count; ++a) {
            BModAssignment& entry = block->assignments[a];
            const int32_t slot = effect_kind_relinking::FirstSlotOf(
                insertEffects, effect_kind_relinking::TypeOf(effect_kind_relinking::kTargetRanges, entry.targetKind));
            if (slot < 0 || entry.qualifier == slot)
                continue;
            // FirstSlotOf gives 0 to 7 at this point, so the narrowing loses nothing.
            entry.qualifier = static_cast<uint8_t>(slot);
            ++moved;
        }
    }
    return moved;
}

