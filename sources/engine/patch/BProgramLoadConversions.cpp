// What every load settles on a read instrument: its default key switch and
// the link ids that name one modulation across its groups.

#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"

#include <algorithm>

namespace {

constexpr uint8_t kAnySlot = 0x80;  // slot bytes from here on name no slot

bool InUse(const BParInternalMod* block)
{
    return block != nullptr && BParInternalMod::IsPresentInArray(*block);
}

bool InUse(const BParExternalMod* block)
{
    return block != nullptr && BParExternalMod::IsPresentInArray(*block);
}

bool SameTargets(const BParModBase& reference, const BParModBase& other)
{
    if (reference.assignmentCount != other.assignmentCount)
        return false;
    const int32_t count = std::clamp(reference.assignmentCount, 0, BParModBase::kMaxAssignments);
    for (int32_t a = 0; a < count; ++a) {
        const BModAssignment& r = reference.assignments[a];
        const BModAssignment& o = other.assignments[a];
        if (r.targetKind != o.targetKind || (r.qualifier < kAnySlot && r.qualifier != o.qualifier))
            return false;
    }
    return true;
}

bool SameSource(const BParExternalMod& a, const BParExternalMod& b)
{
    if (a.sourceClass != b.sourceClass || a.sourceKind != b.sourceKind)
        return false;
    if (a.sourceKind == BParExternalMod::kController)
        return a.controllerNumber == b.controllerNumber;
    if (a.sourceKind == BParExternalMod::kScriptValue)
        return a.scriptValueIndex == b.scriptValueIndex;
    return true;
}

// The first modulator of `group` in use that matches `reference`; null for none.
BParModBase* FindMatch(BGroup& group, bool internal, const BParModBase& reference)
{
    if (internal) {
        const auto& ref = static_cast<const BParInternalMod&>(reference);
        for (int32_t i = 0; i < BGroup::kInternalModulators; ++i)
            if (BParInternalMod* m = group.internalModulators.Get(i);
                InUse(m) && m->GetTypeCode() == ref.GetTypeCode() && SameTargets(ref, *m))
                return m;
        return nullptr;
    }
    const auto& ref = static_cast<const BParExternalMod&>(reference);
    for (int32_t i = 0; i < BGroup::kExternalModulators; ++i)
        if (BParExternalMod* m = group.externalModulators.Get(i); InUse(m) && SameSource(ref, *m) && SameTargets(ref, *m))
            return m;
    return nullptr;
}

// Modulator column 0..47 of `group` when in use, else null.
BParModBase* ModulatorInUse(BGroup& group, int32_t column)
{
    if (column < BGroup::kInternalModulators) {
        BParInternalMod* m = group.internalModulators.Get(column);
        return InUse(m) ? m : nullptr;
    }
    BParExternalMod* m = group.externalModulators.Get(column - BGroup::kInternalModulators);
    return InUse(m) ? m : nullptr;
}

} // namespace

void BProgram::InitDefaultKeySwitch()
{
    if (defaultKeyKeySwitch >= 0)
        return;
    int32_t lowest = 128;
    for (int32_t g = 0; g < GetGroupCount(); ++g)
        for (const BParStartCriteria& criterion : GetGroup(g)->startCriteria)
            if (criterion.kind == BParStartCriteria::kOnKey && criterion.keys[0] >= 0)
                lowest = std::min<int32_t>(lowest, criterion.keys[0]);
    if (lowest < 128)
        defaultKeyKeySwitch = static_cast<int16_t>(lowest);
}

void BProgram::AssignModulatorLinkIds()
{
    int32_t next = 0;
    for (int32_t g = 0; g < GetGroupCount(); ++g)
        for (int32_t column = 0; column < BGroup::kModulatorSlots; ++column)
            if (const BParModBase* m = ModulatorInUse(*GetGroup(g), column))
                next = std::max(next, m->modulationId + 1);
    for (int32_t g = 0; g < GetGroupCount(); ++g) {
        for (int32_t column = 0; column < BGroup::kModulatorSlots; ++column) {
            BParModBase* reference = ModulatorInUse(*GetGroup(g), column);
            if (reference == nullptr || reference->modulationId >= 0)
                continue;
            reference->modulationId = next;
            const bool internal = column < BGroup::kInternalModulators;
            for (int32_t other = 0; other < GetGroupCount(); ++other)
                if (other != g)
                    if (BParModBase* match = FindMatch(*GetGroup(other), internal, *reference))
                        match->modulationId = next;
            ++next;
        }
    }
}
