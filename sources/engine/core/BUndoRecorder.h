#pragma once
// The instruments' undo histories and the update event every edit raises.
// Recording, walking and resetting run on the interface, remote and link
// threads, one call at a time under the undo mutex; on the audio thread an
// edit only marks its instrument and queues the update event, which the audio
// thread posts at the end of its block.

#include "engine/face/BUndoSteps.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class BBank;
class BEngineOperations;
class BEventList;
class BEventStage;
class BProcessingLocks;
class BProgram;

class BUndoRecorder final : public BUndoSteps {
public:
    // The engine's operations give the programs and the state files, its
    // locks the slot guards.
    BUndoRecorder(BEngineOperations& engine, BProcessingLocks& locks) : engine_(engine), locks_(locks) {}
    BUndoRecorder(const BUndoRecorder&) = delete;
    BUndoRecorder& operator=(const BUndoRecorder&) = delete;

    void RecordUndoStep(int32_t programIndex, int32_t action, int32_t parameter1, int32_t parameter2);
    // One event of a drag whatever its action: the step takes the place of a
    // newest step with the same action and parameters.
    void RecordDragUndoStep(int32_t programIndex, int32_t action, int32_t parameter1, int32_t parameter2);
    // The last event of a gesture (a knob or fader let go): recorded as
    // RecordUndoStep does, then closed, so the next gesture on the same
    // control is a step of its own.
    void RecordGestureEndUndoStep(int32_t programIndex, int32_t action, int32_t parameter1, int32_t parameter2);
    void EndUndoGesture(int32_t programIndex) final;
    void BeginCompoundUndoStep(int32_t programIndex) final;
    void EndCompoundUndoStep(int32_t programIndex, int32_t action, int32_t parameter1, int32_t parameter2,
                             bool gestureEnd) final;
    bool UndoRedo(int32_t programIndex, int32_t steps) final;
    // Any thread: a step of the instrument's present state is owed, once
    // however often it is asked for until RecordOpenUndoSteps records it.
    void OpenUndoStep(int32_t programIndex);
    // Interface thread, once per tick: records each owed step (unspecified action).
    void RecordOpenUndoSteps();
    void ResetUndoHistory(int32_t programIndex) final;
    void DropUndoHistory(int32_t programIndex) final;
    int32_t QueueUiUpdateEvent(int32_t programIndex);
    // Audio thread, at the end of a block: posts the pending update event to
    // the scripts' next event stage and to the block's posted events.
    void ServeUiUpdateEvent(BEventStage& stage, BEventList& posted);

    // The slot's MIDI channel less one; omni, no rack and indexes outside the
    // rack give 0.
    static int32_t SlotChannelOf(const BBank* rack, int32_t programIndex);

    // One pending update event from any thread to the audio thread. A
    // pending event absorbs further requests: it keeps the first one's
    // channel and index.
    class UpdateHandOver {
    public:
        // False when an event was pending already; `channelOf` runs only
        // when this request is the one kept.
        template <typename ChannelOf>
        bool Offer(int32_t programIndex, ChannelOf channelOf)
        {
            int32_t expected = kFree;
            if (!state_.compare_exchange_strong(expected, kWriting, std::memory_order_acquire))
                return false;
            channel_.store(channelOf(), std::memory_order_relaxed);
            program_.store(programIndex, std::memory_order_relaxed);
            // Published only now: the audio thread never reads half-written values.
            state_.store(kPublished, std::memory_order_release);
            return true;
        }
        // Audio thread: the published event, which frees the hand-over.
        bool Take(int32_t& channel, int32_t& programIndex)
        {
            if (state_.load(std::memory_order_acquire) != kPublished)
                return false;
            channel = channel_.load(std::memory_order_relaxed);
            programIndex = program_.load(std::memory_order_relaxed);
            state_.store(kFree, std::memory_order_release);
            return true;
        }

    private:
        static constexpr int32_t kFree = 0;
        static constexpr int32_t kWriting = 1;
        static constexpr int32_t kPublished = 2;
        std::atomic<int32_t> state_{kFree};
        std::atomic<int32_t> channel_{0};
        std::atomic<int32_t> program_{0};
    };

    static constexpr int32_t kOpenStepPrograms = 8192;

private:
    void RecordUndoStepMerging(int32_t programIndex, int32_t action, int32_t parameter1, int32_t parameter2,
                               bool merge, bool close = false);
    // The program's present state becomes the base of its new history.
    void StartUndoHistory(int32_t programIndex);

    BEngineOperations& engine_;
    BProcessingLocks& locks_;
    UpdateHandOver update_;
    std::atomic<uint8_t> openSteps_[kOpenStepPrograms] = {};
    std::atomic<bool> anyOpenStep_{false};
    // Open compound steps per program and whether an edit recorded into
    // one, under the undo mutex.
    uint8_t compoundDepth_[kOpenStepPrograms] = {};
    bool compoundHeld_[kOpenStepPrograms] = {};
    // Serialises the undo protocol (all slots share the temporary file);
    // recursive, as a restore's load may record. Taken after a slot's guard.
    std::recursive_mutex undoMutex_;
};
