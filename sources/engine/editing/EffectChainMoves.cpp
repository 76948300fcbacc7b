/*
 * Turns a drag into a permutation of the eight slots and applies that one plan to the effect
 * blocks, to the pending order handed to the running effects, and to the records and modulation
 * targets that name a slot. Blocks move by the old order (which slot did this come from),
 * references by its inverse (where did this slot go). The two public functions choose the groups
 * or buses, hold the edit lock while changing them, then rebuild the automation lists and record
 * one undo step.
 */
#include "engine/editing/EffectChainMoves.h"

#include "engine/core/BEngine.h"
#include "engine/editing/EffectSlotFill.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BProgram.h"

#include <algorithm>
#include <vector>

namespace effect_chain_moves {

constexpr int32_t kSlots = 8;

// Where each slot's effect goes: the old order of the chain after the move
// (order[k] = the slot the effect now at k came from) and its inverse.
struct SlotMove {
    int16_t order[kSlots] = {0, 1, 2, 3, 4, 5, 6, 7};
    int16_t landing[kSlots] = {0, 1, 2, 3, 4, 5, 6, 7};
    bool moves = false;
};

// A plan with `moves` false keeps the identity order and tells the callers to do nothing. That
// covers bad indexes and drops that leave the effect where it is.
SlotMove PlanMove(int32_t from, int32_t to)
{
    SlotMove plan;
    if (from < 0 || from >= kSlots || to < 0 || to > kSlots)
        return plan;
    // Taking the effect out shifts the later slots down by one. From slot 2, the insertion points
    // 2 and 3 both give target 2, which is no move.
    const int32_t target = from < to ? to - 1 : to;
    if (target == from)
        return plan;
    // Rotating only the span between the two places leaves the other slots alone. From 1 to
    // insertion point 4 the target is 3 and the order becomes 0, 2, 3, 1, 4, 5, 6, 7; from 3 to 1
    // it becomes 0, 3, 1, 2, 4, 5, 6, 7.
    if (from < target)
        std::rotate(plan.order + from, plan.order + from + 1, plan.order + target + 1);
    else
        std::rotate(plan.order + target, plan.order + from, plan.order + from + 1);
    // Inverts the order. For 0, 2, 3, 1 the landing is 0, 3, 1, 2: what named slot 1 must now name
    // slot 3.
    for (int32_t k = 0; k < kSlots; ++k)
        plan.landing[plan.order[k]] = static_cast<int16_t>(k);
    plan.moves = true;
    return plan;
}

void MoveBlocks(BParameterArraySer<BParFX, kSlots>& chain, const SlotMove& plan)
{
    // Only pointers are permuted, so each block keeps its address. The snapshot is needed because
    // writing in place would overwrite entries that are still to be read.
    BParFX* before[kSlots];
    std::copy(chain.Data(), chain.Data() + kSlots, before);
    for (int32_t k = 0; k < kSlots; ++k)
        chain.Data()[k] = before[plan.order[k]];
}

bool IsEffectParameter(int32_t id)
{
    return IsInsertTypeId(id) || IsSendTypeId(id);
}

void RenumberRecord(BAutomationObject& record, const SlotMove& plan)
{
    // The range test guards the index into `landing`; for other parameter ids the slot number is
    // not an effect position and stays.
    if (IsEffectParameter(record.parameterId) && record.slot >= 0 && record.slot < kSlots)
        record.slot = plan.landing[record.slot];
}

// Targets that name an effect slot by its position (slots 128 and above mean
// any slot and stay).
void RenumberTargets(BParModBase& block, const SlotMove& plan)
{
    // Clamped so that a count outside the array's range cannot lead the loop past its end.
    const int32_t count = std::clamp(block.assignmentCount, 0, BParModBase::kMaxAssignments);
    for (int32_t a = 0; a < count; ++a) {
        BModAssignment& entry = block.assignments[a];
        if (entry.targetKind != 0 && BGroup::IsTargetOfClass(entry.targetKind, BGroup::kEffectSlotTargets) &&
            entry.qualifier < kSlots)
            entry.qualifier = static_cast<uint8_t>(plan.landing[entry.qualifier]);
    }
}

void MoveInGroup(BProgram& program, int32_t groupIndex, BGroup& group, const SlotMove& plan)
{
    MoveBlocks(group.insertEffects, plan);
    // The order must be stored and flagged before RebuildModulation at the end, which hands it to
    // the running effects.
    std::copy(plan.order, plan.order + kSlots, group.pendingEffectOrder);
    group.effectOrderPending = 1;
    for (int32_t s = 0; s < BGroup::kInternalModulators; ++s)
        if (BParModBase* block = group.internalModulators.Get(s))
            RenumberTargets(*block, plan);
    for (int32_t s = 0; s < BGroup::kExternalModulators; ++s)
        if (BParModBase* block = group.externalModulators.Get(s))
            RenumberTargets(*block, plan);
    for (int32_t i = 0; i < group.automation.GetCount(); ++i)
        RenumberRecord(group.automation[i], plan);
    BHeapArray<BAutomationObject>& records = program.GetAutomation();
    // The instrument's own records can aim at any group, so they are filtered by group index; the
    // group's records above need no such test.
    for (int32_t i = 0; i < records.GetCount(); ++i)
        if (records[i].groupIndex == groupIndex)
            RenumberRecord(records[i], plan);
    // Applies the order to the running instances, which keep their state.
    group.RebuildModulation(true, false, false, true);
}

// Whether a record addresses a slot of `bus` among the instrument's chains.
bool AddressesBus(BProgram& program, const BAutomationObject& record, const BInsertBus& bus)
{
    // Records with a group index aim at that group's chain, which MoveInGroup handles.
    if (record.groupIndex >= 0)
        return false;
    const BChainSelection selection = DecodeChainSelector(record.genericIndex);
    // A send id counts here only when its selection uses the chain slot; otherwise its slot number
    // does not follow this chain.
    if (IsSendTypeId(record.parameterId) && !SendIdsUseChainSlot(selection))
        return false;
    switch (selection.chain) {
    case BChainKind::kMain: return &bus == &program.GetMainBus();
    case BChainKind::kAux: return &bus == &program.GetAuxBus();
    case BChainKind::kBus: return &bus == &program.buses[selection.bus];
    default: return false;
    }
}

void MoveInBus(BProgram& program, BInsertBus& bus, const SlotMove& plan)
{
    MoveBlocks(bus.effects, plan);
    // As with groups, order and flag are set before RecreateEffects runs.
    std::copy(plan.order, plan.order + kSlots, bus.effectOrder);
    bus.orderPending = 1;
    BHeapArray<BAutomationObject>& records = program.GetAutomation();
    for (int32_t i = 0; i < records.GetCount(); ++i)
        if (AddressesBus(program, records[i], bus))
            RenumberRecord(records[i], plan);
    bus.RecreateEffects(false, false, true, -1, true);
}

bool SameLayout(const BGroup& a, const BGroup& b)
{
    // Compares the requested type of all eight effect slots, not the settings of the effects.
    for (int32_t s = 0; s < kSlots; ++s)
        if (a.GetRequestedTypeCode(BGroup::kFirstEffectSlot + s) != b.GetRequestedTypeCode(BGroup::kFirstEffectSlot + s))
            return false;
    return true;
}

} // namespace effect_chain_moves

namespace chain_moves = effect_chain_moves;

void MoveGroupEffect(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t from, int32_t to)
{
    BProgram* program = engine.GetProgram(programIndex);
    BGroup* edited = program != nullptr ? program->GetGroup(groupIndex) : nullptr;
    const chain_moves::SlotMove plan = chain_moves::PlanMove(from, to);
    if (edited == nullptr || !plan.moves)
        return;
    // One selected group with a different layout is enough to confine the move to the edited
    // group. This is settled before the loop, since groups already moved would no longer match the
    // rest.
    bool shared = true;
    for (BGroup* group : program->GetGroups())
        shared = shared && (group == edited || group->selectedForEdit == 0 || chain_moves::SameLayout(*group, *edited));
    BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
    bool moved = false;
    for (int32_t g = 0; g < program->GetGroupCount(); ++g) {
        BGroup& group = *program->GetGroup(g);
        // The edited group takes part even when it is not selected.
        const bool edits = &group == edited || (shared && group.selectedForEdit != 0);
        if (!edits || !IsEffectSlotFilled(group.insertEffects, from))
            continue;
        chain_moves::MoveInGroup(*program, g, group, plan);
        moved = true;
    }
    // With no effect at `from` nothing has changed, so there is no list to rebuild and no undo
    // step to record.
    if (!moved)
        return;
    engine.RebuildAutomationLists(BBank::SlotOfProgram(programIndex));
    engine.RecordUndoStep(programIndex, BEngineTypes::kUndoUnspecified, from, to);
}

void MoveInstrumentEffect(BEngine& engine, int32_t programIndex, int32_t chainKind, int32_t from, int32_t to)
{
    BProgram* program = engine.GetProgram(programIndex);
    const chain_moves::SlotMove plan = chain_moves::PlanMove(from, to);
    if (program == nullptr || !plan.moves)
        return;
    // The buses are gathered first so that a move over several of them still ends in one rebuild
    // and one undo step.
    std::vector<BInsertBus*> buses;
    if (chainKind >= 3 && chainKind <= 18) {
        program->ForEachTargetBus([&buses](BInsertBus& bus) { buses.push_back(&bus); });
    } else {
        buses.push_back(chainKind == 20 ? &program->GetAuxBus() : &program->GetMainBus());
    }
    BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
    for (BInsertBus* bus : buses)
        chain_moves::MoveInBus(*program, *bus, plan);
    engine.RebuildAutomationLists(BBank::SlotOfProgram(programIndex));
    engine.RecordUndoStep(programIndex, BEngineTypes::kUndoUnspecified, from, to);
}
