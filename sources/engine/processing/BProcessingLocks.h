#pragma once
// The processing lock of the whole engine and of each rack slot, their edit
// suspensions and the slot guards. Taken and released on the editing threads
// (interface, remote, loader, script recompiles); the audio thread only reads
// the lock counts and runs the stop tasks they queue.

#include "platform/Event.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

class BAudioTaskQueue;
class BBank;
class BEventStage;
struct BEngineRenderState;
struct BVoice;

class BProcessingLocks {
public:
    // What a stop needs of the voice list; the owner of the voices answers.
    class Voices {
    public:
        virtual BVoice* FirstActiveVoice() = 0;
        // Fades the voice out over the next blocks.
        virtual void FadeOutVoice(BVoice* voice) = 0;
        // Ends the voice at once and gives its record back.
        virtual void EndVoice(BVoice* voice) = 0;

    protected:
        ~Voices() = default;
    };

    // The time the heartbeat check waits by; tests put their own so that
    // they count the wait instead of sleeping through it.
    class HeartbeatClock {
    public:
        using TimePoint = std::chrono::steady_clock::time_point;
        virtual TimePoint Now() = 0;
        virtual void SleepUntil(TimePoint when) = 0;

    protected:
        ~HeartbeatClock() = default;
    };

    // `rack` is the owner's rack pointer, read at each call: it is built
    // after the locks and goes before them.
    BProcessingLocks(BEngineRenderState& render, BAudioTaskQueue& tasks, const std::unique_ptr<BBank>& rack,
                     Voices& voices)
        : render_(render), tasks_(tasks), rack_(rack), voices_(voices)
    {
    }
    BProcessingLocks(const BProcessingLocks&) = delete;
    BProcessingLocks& operator=(const BProcessingLocks&) = delete;

    // Stops the whole engine (nests); returns the previous depth. Throws,
    // holding nothing, when a block never ends.
    int32_t LockProcessing(bool flushStreaming);
    void UnlockProcessing();
    // Stops one rack slot (nests); slots outside 0..63 are ignored. The slot's
    // voices end and its instrument effects are reset.
    void LockProgram(int32_t slot);
    // Releases one level of a slot's lock; never below 0.
    void UnlockProgram(int32_t slot);
    // Edit suspension: a negative index stops the whole engine, 0..63 one
    // slot, anything above nothing. Nests; every suspend is paired with one
    // resume of the same index.
    void SuspendProgram(int32_t slot);
    void ResumeProgram(int32_t slot);
    // The first-level work of LockProgram: the slot's voices end (faded when
    // the audio thread runs) and its lock count rises.
    void StopSlotVoices(int32_t slot, bool clearEvents);
    bool IsSlotLocked(int32_t slot) const;
    // How deep the whole engine's processing lock is held now; 0 free.
    int32_t GetProcessingLockDepth() const;
    // Whether render blocks still arrive: waits up to 2 s for the next one.
    // Once none came, or the host said it stopped, it answers false at once
    // until the render runs again.
    bool IsAudioRunning();
    // Null: the steady clock.
    void SetHeartbeatClock(HeartbeatClock* clock) { heartbeatClock_ = clock; }
    // The stage whose queued events a slot's stop drops; it registers itself
    // for its life (null: none is dropped).
    void SetEventStage(BEventStage* stage) { eventStage_ = stage; }
    // Any thread but the audio thread, once the host stopped or holds
    // processing: no block comes until it resumes, so every wait for one
    // ends now (the task queue hands its tasks back, the stop handshake
    // goes on without the blocks). Returns whether the task queue counted the
    // audio thread as running.
    bool HostStoppedProcessing();

    // The slot a program index lies in; 64 (no slot) outside 0..8191.
    static int32_t GuardedSlotOf(int32_t programIndex);

    // One editing thread at a time on a rack slot: every edit, undo, redo,
    // load, clear and removal of a slot holds its guard while it reads or
    // changes the slot's programs, so that none of them sees a program
    // another one frees. A negative index holds every slot (in slot order),
    // an index above 63 none. It nests on one thread. The audio thread never
    // waits on it: it only tries the slot's lock and plays through the swap
    // and task paths. No thread may wait for every slot while it holds one.
    class SlotGuard {
    public:
        SlotGuard(BProcessingLocks& locks, int32_t slot);
        ~SlotGuard();
        SlotGuard(const SlotGuard&) = delete;
        SlotGuard& operator=(const SlotGuard&) = delete;

    private:
        BBank* rack_;
        int32_t first_ = 0;
        int32_t last_ = -1;
    };
    // One edit suspension for the scope's life, resumed also when an
    // exception passes. Alone it is for a job that runs on a worker while
    // its caller holds the slot's guard (and most often its suspension
    // already): the job makes sure of its precondition without waiting for
    // the guard its caller holds.
    class Suspension {
    public:
        Suspension(BProcessingLocks& locks, int32_t slot) : locks_(locks), slot_(slot) { locks_.SuspendProgram(slot_); }
        ~Suspension() { locks_.ResumeProgram(slot_); }
        Suspension(const Suspension&) = delete;
        Suspension& operator=(const Suspension&) = delete;

    private:
        BProcessingLocks& locks_;
        int32_t slot_;
    };
    // A slot's guard with its suspension, taken in that order and released
    // in reverse, also when an exception passes. A negative index suspends
    // the whole engine but guards no slot: work on the whole rack takes
    // SlotGuard(-1) first.
    class EditLock {
    public:
        EditLock(BProcessingLocks& locks, int32_t slot) : guard_(locks, slot < 0 ? kNoSlot : slot), suspension_(locks, slot)
        {
        }
        EditLock(const EditLock&) = delete;
        EditLock& operator=(const EditLock&) = delete;

    private:
        static constexpr int32_t kNoSlot = 64;
        SlotGuard guard_;
        Suspension suspension_;
    };

    // The engine's stop and resume signals; the stop one is set from construction.
    platform::Event& GetProcessingStopEvent() { return processingStopEvent_; }
    platform::Event& GetProcessingResumeEvent() { return processingResumeEvent_; }

private:
    // The stop of the first processing-lock level; throws when the audio
    // thread never lets go of a block.
    void StopProcessingFirstLevel();

    BEngineRenderState& render_;
    BAudioTaskQueue& tasks_;
    const std::unique_ptr<BBank>& rack_;
    Voices& voices_;
    HeartbeatClock* heartbeatClock_ = nullptr;
    BEventStage* eventStage_ = nullptr;
    // Raised when a first level fails, so that the levels waiting on it fail too.
    std::atomic<uint32_t> lockFirstLevelFailures_{0};
    platform::Event processingStopEvent_;
    platform::Event processingResumeEvent_;
};
