#pragma once
// Scope guards of the edit operations: what the entry raised, the exit
// lowers, on every path and also when an exception passes. The suspension of
// a slot or of the whole engine is BEngine::EditLock.

#include "engine/face/BEngineOperations.h"
#include "engine/core/BFormManager.h"
#include "engine/core/EngineNotifyGuard.h"
#include "engine/core/FormUpdateGuard.h"
#include "engine/processing/BWorkerThread.h"

#include <atomic>
#include <cstdint>

// One load or save in progress for the process: the background loader starts
// no new work until the last one ends (the counter is atomic, as the loader
// reads it while editors change it).
class GlobalBusyScope {
public:
    GlobalBusyScope() { BLoadSaveActivity::Raise(); }
    ~GlobalBusyScope() { BLoadSaveActivity::Lower(); }
    GlobalBusyScope(const GlobalBusyScope&) = delete;
    GlobalBusyScope& operator=(const GlobalBusyScope&) = delete;
};

// The engine's busy flag, set for the guard's life.
class EngineBusyFlagGuard {
public:
    explicit EngineBusyFlagGuard(BEngineOperations& engine) : engine_(engine) { engine_.SetEngineBusy(true); }
    ~EngineBusyFlagGuard() { engine_.SetEngineBusy(false); }
    EngineBusyFlagGuard(const EngineBusyFlagGuard&) = delete;
    EngineBusyFlagGuard& operator=(const EngineBusyFlagGuard&) = delete;

private:
    BEngineOperations& engine_;
};

// The engine's job flag, raised for the guard's life by a load or save of an
// instrument file. A load waits on the UI thread in its progress or
// missing-samples window, whose loop still serves the timers (the automation
// server's among them): a second load or save asked for there, on the thread
// whose job is running, owns nothing and is refused, as it would otherwise run
// in the middle of the first. Another thread's job is not refused: the slot's
// locks take the two in turn, as before.
class EngineJobFlagGuard {
public:
    // The flag is the engine's (BUIHandOver::jobFlag): the count of its jobs running.
    explicit EngineJobFlagGuard(std::atomic<uint8_t>& jobFlag) : jobFlag_(jobFlag), owns_(heldHere_ != &jobFlag)
    {
        if (!owns_)
            return;
        outer_ = heldHere_;
        heldHere_ = &jobFlag_;
        jobFlag_.fetch_add(1, std::memory_order_acq_rel);
    }
    ~EngineJobFlagGuard()
    {
        if (!owns_)
            return;
        jobFlag_.fetch_sub(1, std::memory_order_acq_rel);
        heldHere_ = outer_;
    }
    EngineJobFlagGuard(const EngineJobFlagGuard&) = delete;
    EngineJobFlagGuard& operator=(const EngineJobFlagGuard&) = delete;

    // False: a load or save of this engine runs further out on this thread.
    bool Owns() const { return owns_; }

private:
    // The flag whose job this thread runs, if any.
    static inline thread_local const std::atomic<uint8_t>* heldHere_ = nullptr;
    std::atomic<uint8_t>& jobFlag_;
    const std::atomic<uint8_t>* outer_ = nullptr;
    bool owns_;
};

// Takes back one count the owner added; a null counter does nothing.
class ScopedCountGuard {
public:
    explicit ScopedCountGuard(std::atomic<int32_t>* counter) : counter_(counter) {}
    ~ScopedCountGuard()
    {
        if (counter_ != nullptr)
            counter_->fetch_sub(1, std::memory_order_acq_rel);
    }
    ScopedCountGuard(const ScopedCountGuard&) = delete;
    ScopedCountGuard& operator=(const ScopedCountGuard&) = delete;

private:
    std::atomic<int32_t>* counter_;
};
