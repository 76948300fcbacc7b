/*
 * Exchanges two entries of one bank by renumbering each instrument for its new place, swapping the
 * container entries, then rebuilding the slot's automation lists, all under one edit lock. The
 * undo histories are keyed by the same program indexes and change keys afterwards.
 */
#include "engine/editing/BankEntrySwap.h"

#include "engine/core/BEngine.h"
#include "engine/face/BRackOperations.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "formats/files/BUndoBufferStore.h"

namespace bank_entry_swap {

void RenumberRecords(BHeapArray<BAutomationObject>& records, int32_t from, int32_t to)
{
    // Records naming another program keep their index.
    for (int32_t i = 0; i < records.GetCount(); ++i)
        if (records[i].programIndex == from)
            records[i].programIndex = to;
}

// The program at `from` is to answer as `to`.
void Renumber(BProgram* program, int32_t from, int32_t to)
{
    // One of the two entries may be empty; there is nothing to renumber then.
    if (program == nullptr)
        return;
    RenumberRecords(program->GetAutomation(), from, to);
    for (BGroup* group : program->GetGroups())
        RenumberRecords(group->automation, from, to);
    program->SetInstrumentSlot(to);
}

} // namespace bank_entry_swap

void SwapBankEntries(BEngine& engine, int32_t slot, int32_t mode, int32_t x, int32_t y)
{
    BBank* rack = engine.GetRack();
    BProgramContainer* container = rack != nullptr ? rack->GetSlot(slot) : nullptr;
    if (container == nullptr || container->slotKind == BProgramContainer::kKindEmpty || mode != kSwapBankEntries ||
        x < 0 || x >= BProgramContainer::kProgramCount || y < 0 || y >= BProgramContainer::kProgramCount || x == y)
        return;
    // Two empty entries would swap to the same state, so the lock and rebuild are spared.
    if (container->GetProgram(x) == nullptr && container->GetProgram(y) == nullptr)
        return;
    const int32_t base = slot * BBank::kProgramsPerSlot;
    {
        BEngine::EditLock lock(engine, slot);
        BProgram* atX = container->GetProgram(x);
        BProgram* atY = container->GetProgram(y);
        // Both pointers were read before the swap, and each call touches only its own instrument's
        // records, so the first renumbering cannot be undone by the second. With x = 3 and y = 5,
        // the instrument at base + 3 answers as base + 5 and the other as base + 3.
        bank_entry_swap::Renumber(atX, base + x, base + y);
        bank_entry_swap::Renumber(atY, base + y, base + x);
        container->SwapEntries(x, y);
        engine.RebuildAutomationLists(slot);
    }
    BUndoBufferStore::Instance().SwapKeys(base + x, base + y);
}

void MoveBankEntry(BEngineOperations& engine, int32_t slot, int32_t mode, int32_t from, int32_t to)
{
    SwapBankEntries(*engine.GetOwnerEngine(), slot, mode, from, to);
}
