#pragma once
// The instruments' undo histories and the update event every edit raises.
// Recording, walking and resetting run on the interface, remote and link
// threads, one call at a time under the undo mutex; on the audio thread an
// edit only marks its instrument and queues the update event, which the audio
// thread posts at the end of its block.

#include <atomic>
#include <cstdint>
#include <mutex>

class BBank;
class BEngineOperations;
class BEventList;
class BEventStage;
class BProcessingLocks;
class BProgram;

class BUndoRecorder {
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
    // A gesture whose events recorded their steps let go: the newest step
    // takes no more, so the next gesture is a step of its own.
    void EndUndoGesture(int32_t programIndex);
    // One user action made of several edits: the steps they record
    // meanwhile are held back, and the outermost end records one step of
    // the whole when any was, merged as RecordUndoStep merges (into an open newest step
    // of the same action and parameters) and closed at a gesture's end.
    // Calls nest; each begin needs its end.
    void BeginCompoundUndoStep(int32_t programIndex);
    void EndCompoundUndoStep(int32_t programIndex, int32_t action, int32_t parameter1, int32_t parameter2,
                             bool gestureEnd);
    // A compound step for the scope's life.
    class CompoundStep {
    public:
        CompoundStep(BUndoRecorder& recorder, int32_t programIndex, int32_t action, int32_t parameter1 = 0,
                     int32_t parameter2 = 0, bool gestureEnd = true)
            : recorder_(recorder), programIndex_(programIndex), action_(action), parameter1_(parameter1),
              parameter2_(parameter2), gestureEnd_(gestureEnd)
        {
            recorder_.BeginCompoundUndoStep(programIndex_);
        }
        ~CompoundStep()
        {
            recorder_.EndCompoundUndoStep(programIndex_, action_, parameter1_, parameter2_, gestureEnd_);
        }
        CompoundStep(const CompoundStep&) = delete;
        CompoundStep& operator=(const CompoundStep&) = delete;

    private:
        BUndoRecorder& recorder_;
        int32_t programIndex_;
        int32_t action_;
        int32_t parameter1_;
        int32_t parameter2_;
        bool gestureEnd_;
    };
    bool UndoRedo(int32_t programIndex, int32_t steps);
    // Any thread: a step of the instrument's present state is owed, once
    // however often it is asked for until RecordOpenUndoSteps records it.
    void OpenUndoStep(int32_t programIndex);
    // Interface thread, once per tick: records each owed step (unspecified action).
    void RecordOpenUndoSteps();
    void ResetUndoHistory(int32_t programIndex);
    // The instrument's history goes (it is removed or its slot cleared); a
    // negative index drops every history.
    void DropUndoHistory(int32_t programIndex);
    int32_t QueueUiUpdateEvent(int32_t programIndex);
    // Audio thread, at the end of a block: posts the pending update event to
    // the scripts' next event stage and to the block's posted events.
    void ServeUiUpdateEvent(BEventStage& stage, BEventList& posted);

    // The history dialog's text of an action code ("" for 10 and unknown
    // codes; code 0 holds a %s for the parameter's name).
    static const char* GetUndoActionText(int32_t action);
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
