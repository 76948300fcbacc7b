/*
 * Answers questions about a program's groups, zones and modulators, and copies one modulation
 * row's shape between groups. Group lookups that only read mostly go through GroupAt, which turns
 * a null program into a null group. The two IsEligible overloads decide which modulators take
 * part, so name search, id search and shape copying agree on the same set. PropagateTargetShaper
 * is the one function that writes to the program; it finds counterparts by modulation id, not by
 * slot.
 */
#include "engine/patch/ProgramQueries.h"

#include "engine/parblocks/BModCurve.h"
#include "engine/parblocks/BModTable.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace ProgramQueries {

namespace {

const BGroup* GroupAt(const BProgram* program, int32_t group)
{
    return program != nullptr ? program->GetGroup(group) : nullptr;
}

// Locale-independent: the script engine's names are ASCII.
char UpperC(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperC(a[i]) != UpperC(b[i]))
            return false;
    return true;
}

// Null is accepted, so a slot lookup can be passed in directly. A block counts only with a
// modulator kind set and at least one assigned target.
bool IsEligible(const BParInternalMod* block)
{
    return block != nullptr && block->modulatorKind != BParInternalMod::kNone && block->HasAssignedTarget();
}

bool IsEligible(const BParExternalMod* entry)
{
    if (entry == nullptr || !entry->HasAssignedTarget())
        return false;
    // A source of class kOtherClass needs no source kind; one of class kSource takes part only
    // once its kind is something other than kNoSource.
    return entry->sourceClass == BParExternalMod::kOtherClass ||
           (entry->sourceClass == BParExternalMod::kSource && entry->sourceKind != BParExternalMod::kNoSource);
}

// The bound is kMaxAssignments, not the block's assignmentCount. The result points into the block
// itself, so it lives no longer than the block. Null covers a missing block, a row out of range
// and a row without a source, which lets callers test all three at once.
const BModAssignment* ShapedRow(const BParModBase* block, int32_t row)
{
    if (block == nullptr || row < 0 || row >= BParModBase::kMaxAssignments)
        return nullptr;
    const BModAssignment& entry = block->assignments[row];
    return entry.HasSource() ? &entry : nullptr;
}

// The modulation of `group` that carries `id`, of the same side (internal
// or external) as the source.
BParModBase* ModulationWithId(BGroup& group, bool internal, int32_t id)
{
    // The two sides are searched apart, so an internal and an external modulation with equal ids
    // are never taken for each other. On a duplicate id within one side the lowest slot wins.
    if (internal) {
        for (int32_t i = 0; i < BGroup::kInternalModulators; ++i)
            if (BParInternalMod* block = group.internalModulators.Get(i); IsEligible(block) && block->modulationId == id)
                return block;
        return nullptr;
    }
    for (int32_t i = 0; i < BGroup::kExternalModulators; ++i)
        if (BParExternalMod* entry = group.externalModulators.Get(i); IsEligible(entry) && entry->modulationId == id)
            return entry;
    return nullptr;
}

// The target's objects stay; a shape of the kind it lacks is made for it.
void CopyShape(const BModAssignment& from, BModAssignment& to)
{
    if (from.usesTable) {
        const auto* source = dynamic_cast<const BModTable*>(from.table.get());
        // This must come before the cast below: until then the target may have no table to cast.
        to.UseTable();
        auto* target = dynamic_cast<BModTable*>(to.table.get());
        if (source == nullptr || target == nullptr)
            return;
        target->active = source->active;
        std::copy(std::begin(source->values), std::end(source->values), std::begin(target->values));
    } else {
        const auto* source = dynamic_cast<const BModCurve*>(from.curve.get());
        to.UseCurve();
        auto* target = dynamic_cast<BModCurve*>(to.curve.get());
        if (source == nullptr || target == nullptr)
            return;
        target->active = source->active;
        // The count is limited to what the array may hold, while all points are copied whatever
        // the count is, so points beyond it travel too.
        target->pointCount = std::clamp(source->pointCount, 0, BModCurve::kMaxPoints);
        std::copy(std::begin(source->points), std::end(source->points), std::begin(target->points));
    }
    // Marked last, after the new values are in place, and only when a copy took place.
    to.shapeChanged = 1;
}

} // namespace

int32_t FindGroupByName(const BProgram* program, const char* name)
{
    if (program == nullptr || name == nullptr)
        return -1;
    // Empty slots are skipped but still counted, so the result is a valid index for GetGroup. With
    // duplicate names the lowest index wins.
    for (int32_t g = 0; g < program->GetGroupCount(); ++g)
        if (const BGroup* group = program->GetGroup(g); group != nullptr && group->name == name)
            return g;
    return -1;
}

// At namespace scope, so its destructor is registered before main: a local
// static would register it on first use, which may be the audio thread's,
// and that registration can allocate.
const std::string kNoGroupName;

// Returns a reference to the group's own string, without a copy; it must not be kept past the life
// of that group.
const std::string& GetGroupName(const BProgram* program, int32_t group)
{
    const BGroup* found = GroupAt(program, group);
    return found != nullptr ? found->name : kNoGroupName;
}

int32_t FindZoneOfGroup(const BProgram* program, int32_t group)
{
    // A negative group is refused up front, because it would otherwise match zones whose
    // groupIndex holds the same negative value.
    if (program == nullptr || group < 0)
        return -1;
    // Remembers the fallback, so one pass is enough. If zones 2, 5 and 7 belong to the group and
    // only 5 is selected, first becomes 2 and the loop returns 5; with none selected the result is
    // 2.
    int32_t first = -1;
    for (int32_t z = 0; z < program->GetZoneCount(); ++z) {
        const BZone* zone = program->GetZone(z);
        if (zone == nullptr || zone->groupIndex != group)
            continue;
        if (zone->selected != 0)
            return z;
        if (first < 0)
            first = z;
    }
    return first;
}

int32_t FindModulation(const BProgram* program, int32_t group, int32_t modulator, const char* name)
{
    const BGroup* found = GroupAt(program, group);
    if (found == nullptr || name == nullptr)
        return -1;
    const std::string_view wanted(name);
    // Internal modulators are searched first, so they win when an external source has the same
    // name.
    if (modulator < 0) {
        for (int32_t i = 0; i < BGroup::kInternalModulators; ++i)
            if (const BParInternalMod* block = found->internalModulators.Get(i);
                IsEligible(block) && SameIgnoringCase(block->name, wanted))
                return i;
        // External results are shifted past the internal ones: slot 3 gives 16 + 3 = 19.
        // PropagateTargetShaper expects the same numbering.
        for (int32_t i = 0; i < BGroup::kExternalModulators; ++i)
            if (const BParExternalMod* entry = found->externalModulators.Get(i);
                IsEligible(entry) && SameIgnoringCase(entry->name, wanted))
                return BGroup::kInternalModulators + i;
        return -1;
    }
    if (modulator >= BGroup::kInternalModulators)
        return -1;
    const BParInternalMod* block = found->internalModulators.Get(modulator);
    if (!IsEligible(block))
        return -1;
    // Limits the stored count so that t stays below kMaxAssignments even if the count is out of
    // range.
    const int32_t targets = std::clamp(block->assignmentCount, 0, BParModBase::kMaxAssignments);
    for (int32_t t = 0; t < targets; ++t)
        if (SameIgnoringCase(block->assignmentNames[t], wanted))
            return t;
    return -1;
}

int32_t GetZoneSliceIndexLimit(const BProgram* program, int32_t group, int32_t zoneId)
{
    if (program == nullptr)
        return 0;
    const BZone* zone = nullptr;
    // A zone id of 0 or more decides alone; the group is then not looked at.
    if (zoneId < 0) {
        if (group < 0 || group >= program->GetGroupCount())
            return 0;
        zone = program->GetZone(FindZoneOfGroup(program, group));
    } else {
        for (int32_t z = 0; z < program->GetZoneCount() && zone == nullptr; ++z)
            if (const BZone* candidate = program->GetZone(z); candidate != nullptr && candidate->uniqueID == zoneId)
                zone = candidate;
    }
    // The empty test keeps the subtraction below from giving -1. Eight slices give 7; a single
    // slice gives 0, the same answer as no slices.
    if (zone == nullptr || zone->slices.empty())
        return 0;
    return zone->slices.GetCount() - 1;
}

void PropagateTargetShaper(BProgram* program, int32_t group, int32_t modulator, int32_t row)
{
    BGroup* source = program != nullptr ? program->GetGroup(group) : nullptr;
    if (source == nullptr || modulator < 0 || modulator >= BGroup::kInternalModulators + BGroup::kExternalModulators)
        return;
    const bool internal = modulator < BGroup::kInternalModulators;
    const BParModBase* from = nullptr;
    if (internal) {
        // An ineligible source leaves from null, which ShapedRow below turns into an early return.
        if (const BParInternalMod* block = source->internalModulators.Get(modulator); IsEligible(block))
            from = block;
    } else if (const BParExternalMod* entry =
                   source->externalModulators.Get(modulator - BGroup::kInternalModulators);
               IsEligible(entry)) {
        from = entry;
    }
    const BModAssignment* shaped = ShapedRow(from, row);
    if (shaped == nullptr)
        return;
    for (int32_t g = 0; g < program->GetGroupCount(); ++g) {
        BGroup* other = program->GetGroup(g);
        // The source group is skipped so that a row is not copied onto itself. Whether the source
        // group is selected makes no difference.
        if (g == group || other == nullptr || other->selectedForEdit == 0)
            continue;
        BParModBase* to = ModulationWithId(*other, internal, from->modulationId);
        // Also catches a group without a matching modulation, since ShapedRow takes null. The row
        // number must be the same in both groups; a row without a source there stays as it is.
        if (ShapedRow(to, row) == nullptr)
            continue;
        CopyShape(*shaped, to->assignments[row]);
    }
}

// Starts from -1 so that a group without eligible modulators does not raise the maximum in
// GetNextModulationId.
int32_t GetHighestModulationId(const BProgram* program, int32_t group)
{
    const BGroup* found = GroupAt(program, group);
    int32_t highest = -1;
    if (found == nullptr)
        return highest;
    for (int32_t i = 0; i < BGroup::kInternalModulators; ++i)
        if (const BParInternalMod* block = found->internalModulators.Get(i); IsEligible(block))
            highest = std::max(highest, block->modulationId);
    for (int32_t i = 0; i < BGroup::kExternalModulators; ++i)
        if (const BParExternalMod* entry = found->externalModulators.Get(i); IsEligible(entry))
            highest = std::max(highest, entry->modulationId);
    return highest;
}

int32_t GetNextModulationId(const BProgram* program)
{
    if (program == nullptr)
        return 0;
    int32_t highest = -1;
    for (int32_t g = 0; g < program->GetGroupCount(); ++g)
        highest = std::max(highest, GetHighestModulationId(program, g));
    // With highest ids of 3, -1 and 7 in three groups the result is 8; with -1 everywhere it is 0.
    return highest + 1;
}

} // namespace ProgramQueries
