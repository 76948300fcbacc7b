// Undo steps and edit notifications.

#include "engine/core/BEngine.h"
#include "engine/core/BEngineStateIO.h"
#include "engine/core/BUndoRecorder.h"

#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "formats/files/BPath.h"

#include <atomic>

namespace {

// Tests the range only, not whether a program is loaded there; -1, which the calls below use for
// no single program, fails it.
bool IsInstrumentIndex(int32_t programIndex)
{
    return programIndex >= 0 && programIndex < BBank::kProgramIndexCount;
}

} // namespace

// Saving needs a program that exists, so an in-range index with nothing loaded gives -1.
int32_t BEngine::SaveUndoState(int32_t programIndex, const BPath& path)
{
    // The save and restore functions are reached through a table of pointers; the table and its
    // entry are both tested before the call, and -1 reports that either is null.
    const UndoStateIO* io = BEngineStateIO::GetUndoStateIO();
    if (io == nullptr || io->save == nullptr || GetProgram(programIndex) == nullptr || path.IsEmpty())
        return -1;
    return io->save(*this, programIndex, path);
}

// Needs only an index in range, not a loaded program: an index for which SaveUndoState returns -1
// because GetProgram is null still reaches the restore function here.
int32_t BEngine::RestoreUndoState(int32_t programIndex, const BPath& path)
{
    const UndoStateIO* io = BEngineStateIO::GetUndoStateIO();
    if (io == nullptr || io->restore == nullptr || !IsInstrumentIndex(programIndex) || path.IsEmpty())
        return -1;
    return io->restore(*this, programIndex, path);
}

int32_t BEngine::QueueUiUpdateEvent(int32_t programIndex) { return undo_->QueueUiUpdateEvent(programIndex); }

void BEngine::RecordUndoStep(int32_t programIndex, int32_t action, int32_t parameter1, int32_t parameter2)
{
    undo_->RecordUndoStep(programIndex, action, parameter1, parameter2);
}

void BEngine::RecordGestureEndUndoStep(int32_t programIndex, int32_t action, int32_t parameter1, int32_t parameter2)
{
    undo_->RecordGestureEndUndoStep(programIndex, action, parameter1, parameter2);
}

bool BEngine::UndoRedo(int32_t programIndex, int32_t steps) { return undo_->UndoRedo(programIndex, steps); }

void BEngine::ResetUndoHistory(int32_t programIndex) { undo_->ResetUndoHistory(programIndex); }

void BEngine::OpenUndoStep(int32_t programIndex) { undo_->OpenUndoStep(programIndex); }

// An index of 0 or more marks that one program, and is ignored when none is there; a negative
// index marks one program per rack slot.
void BEngine::InvalidatePerformanceView(int32_t programIndex)
{
    if (programIndex >= 0) {
        if (BProgram* program = GetProgram(programIndex))
            program->perfViewRebuild.store(1, std::memory_order_release);
        return;
    }
    if (rack_ == nullptr)
        return;
    for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot) {
        const BProgramContainer* container = rack_->GetSlot(slot);
        if (container == nullptr || container->slotKind == BProgramContainer::kKindBank)
            continue;
        for (int32_t entry = 0; entry < BBank::kProgramsPerSlot; ++entry) {
            if (BProgram* program = container->GetProgram(entry)) {
                // Only the first program found in a container is marked: with entry 0 null and
                // entries 1 and 2 filled, entry 1 gets the flag and entry 2 does not. The release
                // store makes earlier writes visible to a thread that reads the flag with acquire.
                program->perfViewRebuild.store(1, std::memory_order_release);
                break;
            }
        }
    }
}

void BEngine::QueueUiMidiEvent(int32_t programIndex, int32_t code, int32_t value, bool thisInstrumentOnly,
                               int32_t channel)
{
    // A negative channel asks for the channel of the program's slot; the bound below then applies
    // to the looked-up value as well.
    if (channel < 0)
        channel = BUndoRecorder::SlotChannelOf(GetRack(), programIndex);
    if (channel >= BBank::kMidiPortCount * BBank::kMidiChannelCount)
        return;
    // The && binds before the ?:, so the index is used only when both tests hold: true with index
    // 3 targets 3, while false with 3, or true with -1, targets -1.
    const int32_t target = thisInstrumentOnly && IsInstrumentIndex(programIndex) ? programIndex : -1;
    render_.keyboardQueue.Post(channel, code, value, 0, target);
}

bool BEngine::InjectMidiEvent(int32_t status, int32_t channel, int32_t data1, int32_t data2)
{
    if (status < 0x80 || status > 0xEF || channel < 0 || channel > 15)
        return false;
    // The channel nibble is cleared because Post gets the channel separately. Status 0x93 with
    // data 60 and 100 packs to 0x643C90. Data bytes are masked to 7 bits, not refused, so 128
    // becomes 0.
    const int32_t packed = (status & 0xF0) | (data1 & 127) << 8 | (data2 & 127) << 16;
    return render_.keyboardQueue.Post(channel, BKeyboardEventQueue::kChannelMessage, packed);
}

BUndoSteps& BEngine::UndoSteps() { return *undo_; }
