// Pruning of a group's modulation assignments and the rebuild of its
// processing objects from the parameter blocks.

#include "engine/patch/BGroup.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace {

bool InRange(int32_t value, int32_t low, int32_t high)
{
    return value >= low && value <= high;
}

constexpr uint8_t kAnySlotLimit = 0x80; // target slot bytes from here on mean "any"

bool SlotMatches(const BModAssignment& entry, int32_t targetSlot)
{
    return entry.qualifier >= kAnySlotLimit || entry.qualifier == targetSlot;
}

// Drops the marked entries and closes the gap; names and shapes move with
// their entries. The number dropped.
int32_t Compact(BParModBase& block, const bool (&marked)[BParModBase::kMaxAssignments])
{
    const int32_t count = std::clamp(block.assignmentCount, 0, BParModBase::kMaxAssignments);
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (marked[i])
            continue;
        if (kept != i) {
            BModAssignment& to = block.assignments[kept];
            BModAssignment& from = block.assignments[i];
            to.CopyValuesFrom(from);
            std::swap(to.table, from.table);
            std::swap(to.curve, from.curve);
            to.usesTable = from.usesTable;
            to.shapeChanged = from.shapeChanged;
            block.assignmentNames[kept] = std::move(block.assignmentNames[i]);
        }
        ++kept;
    }
    for (int32_t i = kept; i < count; ++i) {
        block.assignments[i].Reset();
        block.assignmentNames[i] = BParModBase::kNoneName;
    }
    block.assignmentCount = kept;
    if (block.entrySelector != BParModBase::kNoEntrySelected && block.entrySelector >= kept)
        block.entrySelector = BParModBase::kNoEntrySelected;
    return count - kept;
}

bool UsesAnyEntry(const BParModBase& block)
{
    return block.HasAssignedTarget();
}

} // namespace

bool BGroup::IsTargetOfClass(int32_t targetKind, int32_t targetClass)
{
    switch (targetClass) {
    case kInternalModulatorTargets:
        return InRange(targetKind, 21, 23) || InRange(targetKind, 131, 162) || targetKind == 170 ||
               InRange(targetKind, 173, 204);
    case kEffectSlotTargets: return InRange(targetKind, 26, 128);
    case kSourceModeTargets: return InRange(targetKind, 10, 17);
    case kSourceModePartTargets: return InRange(targetKind, 11, 15);
    default: return false;
    }
}

bool BGroup::IsInternalModulatorActive(int32_t index) const
{
    const BParInternalMod* block = internalModulators.Get(index);
    if (block == nullptr || block->bypassed != 0 || block->modulatorKind == BParInternalMod::kNone)
        return false;
    const int32_t count = std::clamp(block->assignmentCount, 0, BParModBase::kMaxAssignments);
    for (int32_t a = 0; a < count; ++a)
        if (block->assignments[a].targetKind != 0 && block->assignments[a].intensity != 0.0f)
            return true;
    return false;
}

int32_t BGroup::RemoveModulationTargets(int32_t targetSlot, int32_t targetClass)
{
    const bool slotBound = targetClass == kInternalModulatorTargets || targetClass == kEffectSlotTargets;
    int32_t removed = 0;
    bool changed = false;
    std::vector<int32_t> deletedInternal;
    for (int32_t s = 0; s < kModulatorSlots; ++s) {
        const bool internal = s < kInternalModulators;
        BParModBase* block = internal ? static_cast<BParModBase*>(internalModulators.Get(s))
                                      : static_cast<BParModBase*>(externalModulators.Get(s - kInternalModulators));
        if (block == nullptr || !UsesAnyEntry(*block))
            continue;
        if (internal && static_cast<BParInternalMod*>(block)->bypassed != 0)
            continue;
        const int32_t count = std::clamp(block->assignmentCount, 0, BParModBase::kMaxAssignments);
        bool marked[BParModBase::kMaxAssignments] = {};
        int32_t hits = 0;
        for (int32_t a = 0; a < count; ++a) {
            const BModAssignment& entry = block->assignments[a];
            if (entry.targetKind != 0 && IsTargetOfClass(entry.targetKind, targetClass) &&
                (!slotBound || SlotMatches(entry, targetSlot))) {
                marked[a] = true;
                ++hits;
            }
        }
        if (hits == 0)
            continue;
        changed = true;
        if (hits == count) {
            removed += hits;
            if (internal) {
                internalModulators.Free(s);
                deletedInternal.push_back(s);
            } else {
                externalModulators.Free(s - kInternalModulators);
            }
            continue;
        }
        removed += Compact(*block, marked);
    }
    // Whatever aimed at a deleted modulator has nothing left to modulate.
    for (int32_t index : deletedInternal)
        removed += RemoveModulationTargets(index, kInternalModulatorTargets);
    if (changed)
        RebuildModulation(false, false, false, true);
    return removed;
}

int32_t BGroup::PurgeStaleModulatorTargets()
{
    int32_t removed = 0;
    for (int32_t m = 0; m < kInternalModulators; ++m)
        if (!IsInternalModulatorActive(m))
            removed += RemoveModulationTargets(m, kInternalModulatorTargets);
    const int32_t mode = sourceMode.sourceMode;
    if (mode == BParSrcMode::kSampler || mode == BParSrcMode::kDFD || mode >= 10)
        removed += RemoveModulationTargets(-1, kSourceModeTargets);
    return removed;
}

void BGroup::RebuildModulation(bool, bool, bool, bool useLock)
{
    std::unique_lock<std::recursive_mutex> guard(lock, std::defer_lock);
    if (useLock)
        guard.lock();
    for (int32_t m = 0; m < kInternalModulators; ++m)
        if (!IsInternalModulatorActive(m))
            modulatorInstances[m].Release();
    for (int32_t m = 0; m < kExternalModulators; ++m) {
        const BParExternalMod* block = externalModulators.Get(m);
        if (block == nullptr || !BParExternalMod::IsPresentInArray(*block))
            modulatorInstances[kInternalModulators + m].Release();
    }
    for (int32_t s = 0; s < kInsertEffectSlots; ++s)
        if (insertEffects.Get(s) == nullptr)
            effectInstances[s].Release();
}
