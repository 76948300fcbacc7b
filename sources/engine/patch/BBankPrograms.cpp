// The programs of the rack's slots: creating, resetting, removing and
// clearing them, and the slots' solo and mute. Editing or loading thread.

#include "engine/patch/BBank.h"

#include "engine/sync/BAudioTaskQueue.h"
#include "engine/core/BEngine.h"
#include "engine/core/BUndoRecorder.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "memory/SampleMemory.h"

#include <new>
#include <optional>
#include <vector>

namespace bank_programs {

// The engine whose locks and task queue guard this rack; null for a rack
// outside an engine, whose slots no audio thread reads.
BEngine* GuardingEngine(const BBank& rack)
{
    BEngine* engine = rack.GetEngine();
    return engine != nullptr && engine->GetRack() == &rack ? engine : nullptr;
}

// Every instrument's latency moves the alignment of all the others.
void FollowLatency(BEngine* engine)
{
    if (engine == nullptr)
        return;
    engine->UpdateLatency();
    engine->UpdateAllSendLatencies();
}

} // namespace bank_programs

BProgram* BBank::CreateProgram(int32_t programIndex)
{
    if (programIndex < 0 || programIndex >= kProgramIndexCount)
        return nullptr;
    const int32_t slotIndex = SlotOfProgram(programIndex);
    const int32_t entry = programIndex % kProgramsPerSlot;
    BProgramContainer* slot = slots_[slotIndex];
    BEngine* engine = bank_programs::GuardingEngine(*this);

    if (BProgram* existing = slot->GetProgram(entry)) {
        programsChanged = 1;
        if (engine != nullptr) {
            engine->UndoRecorder().DropUndoHistory(programIndex);
            // The reset frees zones, groups and scripts: the slot stops first
            // so that no voice or block still reads them, and the freeing
            // stays off the audio thread.
            BEngine::EditLock lock(*engine, slotIndex);
            existing->Reset();
        } else {
            existing->Reset();
        }
        bank_programs::FollowLatency(engine);
        return existing;
    }

    BEngine* owner = GetEngine();
    BProgram* program = nullptr;
    try {
        program = BProgram::CreateInPool(GetGlobalEnginePool(), GetServices(),
                                         owner != nullptr ? &owner->GetHandOver() : nullptr);
    } catch (const std::bad_alloc&) {
        program = nullptr;
    }
    if (program == nullptr)
        return nullptr;
    program->SetInstrumentSlot(programIndex);
    slot->InstallProgram(entry, program);
    programsChanged = 1;
    bank_programs::FollowLatency(engine);
    return program;
}

bool BBank::RemoveProgram(int32_t programIndex)
{
    if (GetProgram(programIndex) == nullptr)
        return false;
    const int32_t slotIndex = SlotOfProgram(programIndex);
    BEngine* engine = bank_programs::GuardingEngine(*this);
    programsChanged = 1;
    if (engine != nullptr)
        engine->UndoRecorder().DropUndoHistory(programIndex);
    {
        std::optional<BEngine::EditLock> lock;
        if (engine != nullptr)
            lock.emplace(*engine, slotIndex);
        slots_[slotIndex]->RemoveProgram(programIndex % kProgramsPerSlot);
        if (engine != nullptr)
            engine->UpdateLatency();
    }
    if (engine != nullptr)
        engine->UpdateAllSendLatencies();
    return true;
}

void BBank::ClearSlot(int32_t slotIndex)
{
    BProgramContainer* slot = GetSlot(slotIndex);
    if (slot == nullptr || (slot->slotKind == BProgramContainer::kKindEmpty && slot->GetProgramCount() == 0))
        return;
    BEngine* engine = bank_programs::GuardingEngine(*this);
    programsChanged = 1;
    const std::vector<uint16_t> installed = slot->GetBankEntries();
    if (engine != nullptr)
        for (auto entry = installed.rbegin(); entry != installed.rend(); ++entry)
            engine->UndoRecorder().DropUndoHistory(slotIndex * kProgramsPerSlot + *entry);
    {
        std::optional<BEngine::EditLock> lock;
        if (engine != nullptr)
            lock.emplace(*engine, slotIndex);
        BAudioTaskQueue::Task emptyKind([slot] { slot->slotKind = BProgramContainer::kKindEmpty; });
        if (engine != nullptr)
            engine->GetAudioTaskQueue().RunSync(emptyKind);
        else
            emptyKind.work();
        for (auto entry = installed.rbegin(); entry != installed.rend(); ++entry)
            slot->RemoveProgram(*entry);
        // A program the list does not name still belongs to the slot.
        for (int32_t entry = kProgramsPerSlot - 1; entry >= 0; --entry) {
            if (slot->RemoveProgram(entry) && engine != nullptr)
                engine->UndoRecorder().DropUndoHistory(slotIndex * kProgramsPerSlot + entry);
        }
        slot->UpdateInUseSummary();
        // After the removal: the latency of programs that are gone counts no more.
        if (engine != nullptr)
            engine->UpdateLatency();
    }
    if (engine != nullptr)
        engine->UpdateAllSendLatencies();
}

void BBank::UpdateSlotSoloState()
{
    bool anySolo = false;
    for (int32_t s = 0; s < kSlotCount; ++s)
        anySolo = anySolo || (slotFlags[s][kSlotSolo] != 0 && slots_[s]->IsInUse());
    for (int32_t s = 0; s < kSlotCount; ++s) {
        if (!slots_[s]->IsInUse())
            continue;
        const bool soloed = slotFlags[s][kSlotSolo] != 0;
        const bool muted = slotFlags[s][kSlotMute] != 0;
        slotFlags[s][kSlotEffectiveMute] = !soloed && (muted || anySolo) ? 1 : 0;
    }
}
