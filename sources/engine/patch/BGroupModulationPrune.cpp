// The upkeep of a group's modulation after a text-format load or a reset:
// targets that no longer fit their module go, and the cross-sync modulators
// of older files become a target of the modulator they follow. Editing
// thread, on a group the audio thread does not render or before a rebuild.

#include "engine/patch/BGroup.h"
#include "engine/parameters/ModulationTargetIds.h"

#include <algorithm>

namespace modulation_prune {

// Decides entry by entry whether a modulation target still exists in the module it points at, and
// removes entries and modulators that no longer qualify. The free functions judge by parameter id
// and module kind. The BGroup methods apply them over one combined slot index, internal modulators
// first and external ones after, and free slots in place. Freeing a slot changes the verdict on
// entries that aim at it, so the order of the slots matters. The chain count and the two yes-or-no
// queries leave the group unchanged.
bool InRange(int32_t value, int32_t low, int32_t high)
{
    return value >= low && value <= high;
}

// The first matching id test decides, so an id claimed above never reaches the envelope switch.
// For example, id 179 passes on a kAHDSR envelope, while 178 fails there and 179 fails on kDBD.
bool ModulatorHasParameter(int32_t id, const BParInternalMod& m)
{
    using M = BParInternalMod;
    if (id == 21)
        return true;
    if (id == 22)
        return m.modulatorKind == M::kLFO || m.modulatorKind == M::kStepModulator;
    // The waveform alone proves nothing, because it is read whatever the modulator kind is; the
    // kLFO test in the result is what makes it count.
    if (id == 23) {
        const int32_t w = m.lfo.waveform;
        return m.modulatorKind == M::kLFO && (w == 1 || w == 5 || w == 6);
    }
    if (InRange(id, 131, 162))
        return m.modulatorKind == M::kStepModulator;
    if (m.modulatorKind != M::kEnvelope)
        return false;
    switch (m.env.envelopeType) {
    case BParEnv::kAHDSR:
        return InRange(id, 174, 177) || id == 179;
    case BParEnv::kDBD:
        return id == 181 || id == 182 || id == 184;
    case BParEnv::kZQ3:
        return InRange(id, 186, 193) || InRange(id, 196, 203);
    default:
        return false;
    }
}

// The filter type is read even when the effect is not a filter, so each test on it is paired with
// the filter flag.
bool EffectHasParameter(int32_t id, const BParFX& fx)
{
    using FX = BParFX;
    const int32_t kind = fx.filter.filterType;
    const bool filter = fx.effectType == FX::kFilter;
    if (InRange(id, 27, 28))
        return filter && InRange(kind, 2, 83);
    // The next three ranges nest: type 86 has only 34 to 36, type 87 adds 37 to 39, and type 88
    // adds 40 to 42 as well.
    if (InRange(id, 34, 36))
        return filter && InRange(kind, 86, 88);
    if (InRange(id, 37, 39))
        return filter && InRange(kind, 87, 88);
    if (InRange(id, 40, 42))
        return filter && kind == 88;
    if (InRange(id, 45, 47))
        return filter && kind == 19;
    if (InRange(id, 50, 51))
        return filter && kind == 82;
    struct Range {
        int32_t first, last, type;
    };
    // The rows do not overlap, so the first row containing the id settles the answer. An id in a
    // gap, such as 56, matches no row and is refused.
    static constexpr Range kByType[] = {
        {55, 55, FX::kHowlo},      {58, 58, FX::kDistortion},     {61, 62, FX::kDYX},
        {65, 66, FX::kGrindle},    {69, 78, FX::kDIVOVA},         {81, 83, FX::kTape},
        {86, 86, FX::kStereoSpread}, {89, 89, FX::kShaper},       {92, 94, FX::kLoFi},
        {97, 100, FX::kSurroundPanner}, {103, 127, FX::kSendLevels},
    };
    for (const Range& r : kByType)
        if (InRange(id, r.first, r.last))
            return fx.effectType == r.type;
    return false;
}

// Only targets on modulators and insert effects can be refused; an id of any other class is kept
// unchecked.
bool KeepsTarget(const BGroup& group, const BModAssignment& entry)
{
    const int32_t id = entry.targetKind;
    const int32_t slot = entry.qualifier;
    if (IsModulatorTargetId(id)) {
        const BParInternalMod* m = slot < BGroup::kInternalModulators ? group.internalModulators.Get(slot) : nullptr;
        // The modulator aimed at must itself still have an assigned target, so losing its last
        // target also invalidates entries that point to it.
        return m != nullptr && m->modulatorKind != BParInternalMod::kNone && m->HasAssignedTarget() &&
               ModulatorHasParameter(id, *m);
    }
    if (IsEffectTargetId(id)) {
        const BParFX* fx = slot < BGroup::kInsertEffectSlots ? group.insertEffects.Get(slot) : nullptr;
        return fx != nullptr && fx->effectType != BParFX::kNone && EffectHasParameter(id, *fx);
    }
    return true;
}

// The stored count is clamped before it bounds a loop: -1 gives 0, and a count above the array
// size gives the array size.
int32_t UsedCount(const BParModBase& block)
{
    return std::clamp(block.assignmentCount, 0, BParModBase::kMaxAssignments);
}

} // namespace modulation_prune

// Returns the sum of what DropEntries reports, not the number of modulators freed.
int32_t BGroup::PruneModulationTargets()
{
    int32_t dropped = 0;
    for (int32_t s = 0; s < kModulatorSlots; ++s) {
        const bool internal = s < kInternalModulators;
        BParModBase* block = nullptr;
        if (internal) {
            BParInternalMod* m = internalModulators.Get(s);
            if (m != nullptr && BParInternalMod::IsPresentInArray(*m))
                block = m;
        } else {
            BParExternalMod* x = externalModulators.Get(s - kInternalModulators);
            if (x != nullptr && BParExternalMod::IsPresentInArray(*x))
                block = x;
        }
        // A modulator that was already empty is passed over here; only one that loses its last
        // entry in this pass is freed below.
        if (block == nullptr || modulation_prune::UsedCount(*block) == 0)
            continue;
        // All entries are judged before any is removed, so each mark's index still matches its
        // entry when DropEntries receives the array.
        bool marked[BParModBase::kMaxAssignments] = {};
        bool any = false;
        for (int32_t a = 0; a < modulation_prune::UsedCount(*block); ++a) {
            marked[a] = !modulation_prune::KeepsTarget(*this, block->assignments[a]);
            any = any || marked[a];
        }
        if (!any)
            continue;
        dropped += block->DropEntries(marked);
        if (block->assignmentCount > 0)
            continue;
        // Later slots aiming at this one then find it gone and drop those targets too.
        if (internal)
            internalModulators.Free(s);
        else
            externalModulators.Free(s - kInternalModulators);
    }
    return dropped;
}

namespace modulation_prune {

// The counting modulator of combined slot s (internal 0..15, external 16..47), else null.
const BParModBase* CountingModulator(const BGroup& group, int32_t s)
{
    // The slot is not range-checked here, so callers must pass 0 to 47. Combined slot 20, for
    // instance, is external index 4.
    if (s < BGroup::kInternalModulators) {
        const BParInternalMod* m = group.internalModulators.Get(s);
        return m != nullptr && BParInternalMod::IsPresentInArray(*m) ? m : nullptr;
    }
    const BParExternalMod* x = group.externalModulators.Get(s - BGroup::kInternalModulators);
    return x != nullptr && BParExternalMod::IsPresentInArray(*x) ? x : nullptr;
}

} // namespace modulation_prune

// One free entry removes the whole modulator, including its entries with valid targets. The result
// counts modulators, unlike PruneModulationTargets.
int32_t BGroup::DropModulatorsWithFreeEntries()
{
    int32_t deleted = 0;
    for (int32_t s = 0; s < kModulatorSlots; ++s) {
        const BParModBase* block = modulation_prune::CountingModulator(*this, s);
        const int32_t count = block != nullptr ? modulation_prune::UsedCount(*block) : 0;
        if (count == 0)
            continue;
        // An entry whose stored target this build does not know keeps its name
        // for the save: it is not free.
        bool free = false;
        for (int32_t a = 0; a < count && !free; ++a)
            free = block->assignments[a].targetKind == 0 && block->unknownTargetNames[a].Get() == nullptr;
        if (!free)
            continue;
        if (s < kInternalModulators)
            internalModulators.Free(s);
        else
            externalModulators.Free(s - kInternalModulators);
        ++deleted;
    }
    return deleted;
}

// The bounds test must come first, since the lookup after it relies on a valid slot.
bool BGroup::IsModulatorSlotInUse(int32_t column) const
{
    return column >= 0 && column < kModulatorSlots && modulation_prune::CountingModulator(*this, column) != nullptr;
}

// Walks depth first and adds one to a slot's counter for each path that reaches it. With origin 5
// and column 0, if slot 0 drives 1 and 2 and both drive 3, counter 3 rises by 2 and the others by
// 1. Counters are added to, not cleared, and need kModulatorSlots elements.
void BGroup::CountModulatorChains(uint16_t* counters, int32_t column, int32_t origin) const
{
    // A loop of modulators that does not pass the origin would never end: the
    // walk carries the slots it went through and does not enter them again.
    struct Walk {
        const BGroup& group;
        uint16_t* counters;
        int32_t origin;
        bool onPath[kModulatorSlots] = {};
        void Visit(int32_t c)
        {
            if (c < 0 || c >= kModulatorSlots || onPath[c])
                return;
            const BParModBase* block = modulation_prune::CountingModulator(group, c);
            if (block == nullptr)
                return;
            ++counters[c];
            onPath[c] = true;
            for (int32_t a = 0; a < modulation_prune::UsedCount(*block); ++a) {
                const BModAssignment& entry = block->assignments[a];
                const int32_t next = entry.qualifier;
                if (!IsModulatorTargetId(entry.targetKind) || next >= 128 || next == c)
                    continue;
                // The origin is not entered from another slot, so its counter rises at most once,
                // when the walk starts there.
                if (next != origin)
                    Visit(next);
            }
            // Leaving the slot clears its mark, so another branch can still pass through and count
            // it again.
            onPath[c] = false;
        }
    };
    if (counters == nullptr || origin < 0 || origin >= kModulatorSlots)
        return;
    // Starting at the origin by its own number counts nothing; a negative column is the way to
    // start there.
    if (column == origin)
        return;
    Walk walk{*this, counters, origin};
    walk.Visit(column < 0 ? origin : column);
}

// Looks at the id alone, without checking that the slot aimed at still holds an effect with that
// parameter.
bool BGroup::ModulatesRange103To127() const
{
    for (int32_t s = 0; s < kModulatorSlots; ++s) {
        const BParModBase* block = modulation_prune::CountingModulator(*this, s);
        const int32_t count = block != nullptr ? modulation_prune::UsedCount(*block) : 0;
        for (int32_t a = 0; a < count; ++a)
            if (modulation_prune::InRange(block->assignments[a].targetKind, 103, 127))
                return true;
    }
    return false;
}

// Returns true when at least one target was moved. Only the first entry of a converted modulator
// is carried over.
bool BGroup::ConvertXSyncModulators(bool rebuild)
{
    bool converted = false;
    for (int32_t s = 0; s < kInternalModulators; ++s) {
        BParInternalMod* xsync = internalModulators.Get(s);
        if (xsync == nullptr || xsync->modulatorKind != BParInternalMod::kWithoutBlock || !xsync->HasAssignedTarget())
            continue;
        // Only a modulator that exists and has room takes the target over;
        // otherwise the cross-sync modulator stays, so that no target is lost.
        const int32_t d = xsync->sourceIndex;
        BParInternalMod* destination = d >= 0 && d < kInternalModulators && d != s ? internalModulators.Get(d) : nullptr;
        if (destination == nullptr)
            continue;
        const int32_t count = modulation_prune::UsedCount(*destination);
        if (count >= BParModBase::kMaxAssignments)
            continue;
        // The entry and its name are copied before the slot is freed, as they are read from that
        // slot. With 2 entries in use, the new one lands at index 2 and the count becomes 3.
        destination->assignments[count].CopyValuesFrom(xsync->assignments[0]);
        destination->assignmentNames[count] = xsync->assignmentNames[0];
        destination->assignmentCount = count + 1;
        internalModulators.Free(s);
        converted = true;
    }
    // One rebuild after the loop covers all conversions, and none runs when nothing moved.
    if (converted && rebuild)
        RebuildModulation(false, false, false, true);
    return converted;
}
