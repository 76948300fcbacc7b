// The processing lock of one rack slot, the slot guards and edit suspension.

#include "engine/processing/BProcessingLocks.h"

#include "engine/sync/BAudioTaskQueue.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/processing/BEngineRenderState.h"
#include "engine/processing/BEventStage.h"
#include "engine/processing/BProgramEffectReset.h"
#include "engine/renderdata/BVoice.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <thread>

namespace {

using RS = BEngineRenderState;

// How long a slot lock lets the blocks fade the slot's voices out.
constexpr std::chrono::milliseconds kSlotStopLimit{2000};

} // namespace

bool BProcessingLocks::IsSlotLocked(int32_t slot) const
{
    const BProgramContainer* container = rack_ != nullptr ? rack_->GetSlot(slot) : nullptr;
    return container != nullptr && container->lockCount.load(std::memory_order_acquire) > 0;
}

int32_t BProcessingLocks::GetProcessingLockDepth() const
{
    return render_.processingLockCount.load(std::memory_order_acquire);
}

void BProcessingLocks::StopSlotVoices(int32_t slot, bool clearEvents)
{
    BProgramContainer* container = rack_ != nullptr ? rack_->GetSlot(slot) : nullptr;
    if (container == nullptr)
        return;
    // What the slot had queued would reach whatever the slot holds after the
    // stop (a note delayed by the instrument, a note-off, a controller): it
    // goes with the voices, on the thread that owns the queues.
    BEventStage* const events = clearEvents ? eventStage_ : nullptr;
    auto retireSlotVoices = [this, slot] {
        for (BVoice* voice = voices_.FirstActiveVoice(); voice != nullptr;) {
            BVoice* following = voice->NextActive();
            if (voice->GetSlot() == slot)
                voices_.EndVoice(voice);
            voice = following;
        }
    };
    const bool onAudioThread = render_.audioThreadId.load() == std::this_thread::get_id();
    if (onAudioThread || !IsAudioRunning()) {
        // No block will come to do it: the slot stops here, through the task
        // queue, which hands the work to a render that starts meanwhile.
        BAudioTaskQueue::Task stopTask([container, slot, events, &retireSlotVoices] {
            container->lockCount.fetch_add(1, std::memory_order_acq_rel);
            retireSlotVoices();
            if (events != nullptr)
                events->ClearPendingEvents(slot, true);
        });
        tasks_.RunSync(stopTask);
        return;
    }
    // The audio thread raises the count and fades the slot's voices between
    // two blocks; later blocks retire them.
    BAudioTaskQueue::Task lockTask([this, container, slot, events] {
        container->lockCount.fetch_add(1, std::memory_order_acq_rel);
        for (BVoice* voice = voices_.FirstActiveVoice(); voice != nullptr; voice = voice->NextActive())
            if (voice->GetSlot() == slot)
                voices_.FadeOutVoice(voice);
        if (events != nullptr)
            events->ClearPendingEvents(slot, true);
    });
    tasks_.RunSync(lockTask);
    // Count the slot's voices where the list lives until none is left; when
    // the blocks stop coming, retire nothing (the engine is locked) or take
    // too long, the rest ends here.
    const auto giveUp = std::chrono::steady_clock::now() + kSlotStopLimit;
    // The slot is locked from here on: a count that fails because a block
    // hangs leaves the fading voices to the blocks rather than unwinding a
    // lock the caller holds.
    try {
        for (;;) {
            int32_t left = 0;
            BAudioTaskQueue::Task countTask([this, slot, &left] {
                for (BVoice* voice = voices_.FirstActiveVoice(); voice != nullptr; voice = voice->NextActive())
                    if (voice->GetSlot() == slot)
                        ++left;
            });
            tasks_.RunSync(countTask);
            if (left == 0)
                return;
            const bool blocksRetireVoices = render_.renderState.load(std::memory_order_acquire) != RS::kStopped;
            const bool tooLong = std::chrono::steady_clock::now() >= giveUp;
            if (tooLong)
                tasks_.CountTimeout();
            if (!blocksRetireVoices || tooLong || !IsAudioRunning()) {
                BAudioTaskQueue::Task retireTask([&retireSlotVoices] { retireSlotVoices(); });
                tasks_.RunSync(retireTask);
                return;
            }
        }
    } catch (const std::exception&) {
    }
}

void BProcessingLocks::LockProgram(int32_t slot)
{
    BProgramContainer* container = rack_ != nullptr ? rack_->GetSlot(slot) : nullptr;
    if (slot < 0 || slot >= RS::kSlots || container == nullptr)
        return;
    // The first-level test and the increment are one step.
    int32_t previous = container->lockCount.load(std::memory_order_acquire);
    while (previous >= 1) {
        if (container->lockCount.compare_exchange_weak(previous, previous + 1, std::memory_order_acq_rel))
            return;
    }
    StopSlotVoices(slot, true);
    for (int32_t entry = 0; entry < BProgramContainer::kProgramCount; ++entry)
        if (BProgram* program = container->GetProgram(entry))
            ResetInstrumentEffects(*program);
}

void BProcessingLocks::UnlockProgram(int32_t slot)
{
    BProgramContainer* container = rack_ != nullptr ? rack_->GetSlot(slot) : nullptr;
    if (container == nullptr)
        return;
    int32_t previous = container->lockCount.load(std::memory_order_acquire);
    while (previous > 0 &&
           !container->lockCount.compare_exchange_weak(previous, previous - 1, std::memory_order_acq_rel)) {
    }
}

BProcessingLocks::SlotGuard::SlotGuard(BProcessingLocks& locks, int32_t slot) : rack_(locks.rack_.get())
{
    if (rack_ == nullptr || slot >= RS::kSlots)
        return;
    first_ = slot < 0 ? 0 : slot;
    last_ = slot < 0 ? RS::kSlots - 1 : slot;
    // Always in slot order, so that two guards of every slot never cross.
    for (int32_t s = first_; s <= last_; ++s)
        rack_->GetSlot(s)->GetLock().lock();
}

BProcessingLocks::SlotGuard::~SlotGuard()
{
    for (int32_t s = last_; s >= first_; --s)
        rack_->GetSlot(s)->GetLock().unlock();
}

int32_t BProcessingLocks::GuardedSlotOf(int32_t programIndex)
{
    return programIndex >= 0 && programIndex < BBank::kProgramIndexCount ? BBank::SlotOfProgram(programIndex)
                                                                        : RS::kSlots;
}

void BProcessingLocks::SuspendProgram(int32_t slot)
{
    // A lock that fails leaves nothing held and throws, so that the guard
    // that asked is never built and resumes nothing.
    if (slot < 0)
        LockProcessing(false);
    else
        LockProgram(slot);
}

void BProcessingLocks::ResumeProgram(int32_t slot)
{
    if (slot < 0)
        UnlockProcessing();
    else
        UnlockProgram(slot);
}
