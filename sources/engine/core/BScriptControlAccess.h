#pragma once
// How the engine's script-control operations reach a shown script: under the
// slot's guard (for the multi its script guard) and script-control lock, or
// through the readers' copies, which are refreshed only when the script
// changed its controls, so that reads never hold the lock the audio thread
// runs the script under. Included only where the operations are defined.

#include "engine/core/BMultiScriptGuard.h"
#include "engine/core/BScriptControlReaders.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/processing/BEventStage.h"
#include "engine/processing/BProcessingLocks.h"
#include "script/BScriptParser.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

class BScriptControlAccess {
public:
    // Script slots the panels address; the others are kept but never shown.
    static constexpr int32_t kShownScriptSlots = 5;
    static_assert(BScriptControlReaders::kSlots == BEventStage::kMultiScripts + 1);

    // The rack and the event stage are read through their owner's pointers;
    // `multiScripts` is what a multi script's readers hold instead of a slot's guard.
    BScriptControlAccess(const std::unique_ptr<BBank>& rack, BProcessingLocks& locks,
                         const std::unique_ptr<BEventStage>& stage, BMultiScriptGuard& multiScripts)
        : rack_(rack), locks_(locks), stage_(stage), multiScripts_(multiScripts)
    {
    }
    BScriptControlAccess(const BScriptControlAccess&) = delete;
    BScriptControlAccess& operator=(const BScriptControlAccess&) = delete;

    // Runs `use` with the script of the slot (null when none) under the
    // slot's guard (for the multi its script guard) and script-control lock.
    template <typename Use>
    auto WithScriptControls(int32_t programIndex, int32_t scriptSlot, Use&& use);
    // As WithScriptControls, but on the audio thread it waits for nothing:
    // a slot being edited, or its control lock held, answers as no script.
    template <typename Use>
    auto WithScriptControlsNoWait(bool onAudioThread, int32_t programIndex, int32_t scriptSlot, Use&& use);
    // Runs `use` with a view of the script's controls for a reader: for an
    // instrument's script its copy.
    template <typename Use>
    auto ReadScriptControls(int32_t programIndex, int32_t scriptSlot, Use&& use);
    // As WithScriptControls without the control lock: for the flags a script
    // raises atomically.
    template <typename Use>
    auto WithScript(int32_t programIndex, int32_t scriptSlot, Use&& use);
    // ReadScriptControls, or on the audio thread a read of the script when
    // its control lock is free (see WithScriptControlsNoWait).
    template <typename Use>
    auto ReadScriptControlsNoWait(bool onAudioThread, int32_t programIndex, int32_t scriptSlot, Use&& use);
    // The script of a shown slot of the instrument (the multi for a negative
    // index); null when none. The caller holds the slot's guard (the
    // multi's script guard).
    BScriptParser* ShownScript(int32_t programIndex, int32_t scriptSlot) const;

private:
    const std::unique_ptr<BBank>& rack_;
    BProcessingLocks& locks_;
    const std::unique_ptr<BEventStage>& stage_;
    BScriptControlReaders readers_;
    BMultiScriptGuard& multiScripts_;
};

inline BScriptParser* BScriptControlAccess::ShownScript(int32_t programIndex, int32_t scriptSlot) const
{
    BBank* rack = rack_.get();
    if (rack == nullptr || scriptSlot < 0 || scriptSlot >= kShownScriptSlots)
        return nullptr;
    if (programIndex < 0)
        return rack->GetScriptEngine(scriptSlot);
    const BProgram* program = rack->GetProgram(programIndex);
    return program != nullptr ? program->GetScriptEngine(scriptSlot) : nullptr;
}

template <typename Use>
auto BScriptControlAccess::WithScript(int32_t programIndex, int32_t scriptSlot, Use&& use)
{
    if (programIndex < 0) {
        const auto guard = multiScripts_.Use();
        return use(ShownScript(programIndex, scriptSlot));
    }
    const int32_t slot = BProcessingLocks::GuardedSlotOf(programIndex);
    if (slot >= BEventStage::kSlots)
        return use(static_cast<BScriptParser*>(nullptr));
    BProcessingLocks::SlotGuard guard(locks_, slot);
    return use(ShownScript(programIndex, scriptSlot));
}

template <typename Use>
auto BScriptControlAccess::WithScriptControls(int32_t programIndex, int32_t scriptSlot, Use&& use)
{
    return WithScript(programIndex, scriptSlot, [&](BScriptParser* script) {
        const int32_t slot =
            programIndex < 0 ? BEventStage::kMultiScripts : BProcessingLocks::GuardedSlotOf(programIndex);
        std::lock_guard<std::mutex> controls(stage_->GetScriptControlLock(slot));
        // Whatever the caller did, the readers' copies take the controls again.
        struct Edited {
            BScriptParser* script;
            ~Edited()
            {
                if (script != nullptr)
                    script->MarkControlsEdited();
            }
        } edited{script};
        return use(script);
    });
}

template <typename Use>
auto BScriptControlAccess::ReadScriptControls(int32_t programIndex, int32_t scriptSlot, Use&& use)
{
    return WithScript(programIndex, scriptSlot, [&](BScriptParser* script) {
        const int32_t slot =
            programIndex < 0 ? BEventStage::kMultiScripts : BProcessingLocks::GuardedSlotOf(programIndex);
        std::lock_guard<std::mutex> reader(readers_.GetLock(slot));
        if (script == nullptr) {
            readers_.Forget(slot, programIndex, scriptSlot);
            return use(BScriptControlView(static_cast<const BScriptParser*>(nullptr)));
        }
        ScriptControlSnapshot& copy = readers_.GetCopy(slot, programIndex, scriptSlot);
        if (!copy.IsCurrent(script)) {
            std::lock_guard<std::mutex> controls(stage_->GetScriptControlLock(slot));
            copy.Take(script);
        }
        return use(BScriptControlView(&copy));
    });
}

template <typename Use>
auto BScriptControlAccess::WithScriptControlsNoWait(bool onAudioThread, int32_t programIndex, int32_t scriptSlot,
                                                    Use&& use)
{
    if (!onAudioThread)
        return WithScriptControls(programIndex, scriptSlot, std::forward<Use>(use));
    const bool multi = programIndex < 0;
    const bool shown = scriptSlot >= 0 && scriptSlot < kShownScriptSlots;
    const int32_t slot = multi ? BEventStage::kMultiScripts : BProcessingLocks::GuardedSlotOf(programIndex);
    const auto editing = [&]() -> bool {
        // The slot's processing lock, or a loader at work on the slot.
        BProgramContainer* container = rack_ != nullptr ? rack_->GetSlot(slot) : nullptr;
        return locks_.IsSlotLocked(slot) ||
               (container != nullptr && container->GetBusyCounter().load(std::memory_order_acquire) > 0);
    };
    if (!shown || (!multi && (slot >= BEventStage::kSlots || editing())))
        return use(static_cast<BScriptParser*>(nullptr));
    BScriptParser* script = ShownScript(programIndex, scriptSlot);
    // Asked holding the control lock: a refresh that began before has
    // waited for it, one that began after is seen.
    const auto usable = [&] { return multi && multiScripts_.IsRefreshing() ? nullptr : script; };
    if (stage_->HoldsScriptControls(slot))
        return use(usable());
    std::unique_lock<std::mutex> controls(stage_->GetScriptControlLock(slot), std::try_to_lock);
    return use(controls.owns_lock() ? usable() : static_cast<BScriptParser*>(nullptr));
}

template <typename Use>
auto BScriptControlAccess::ReadScriptControlsNoWait(bool onAudioThread, int32_t programIndex, int32_t scriptSlot,
                                                    Use&& use)
{
    if (!onAudioThread)
        return ReadScriptControls(programIndex, scriptSlot, std::forward<Use>(use));
    return WithScriptControlsNoWait(true, programIndex, scriptSlot, [&](BScriptParser* script) {
        return use(BScriptControlView(static_cast<const BScriptParser*>(script)));
    });
}
