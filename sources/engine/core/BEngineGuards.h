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

// The engine's job flag, raised for the guard's life by the first load or
// save of an instrument file. A load waits on the UI thread in its progress
// or missing-samples window, whose loop still serves the timers (the
// automation server's among them): a second load or save asked for there
// finds the flag up, owns nothing and is refused, as it would otherwise run
// in the middle of the first.
class EngineJobFlagGuard {
public:
    // The flag is the engine's (BUIHandOver::jobFlag).
    explicit EngineJobFlagGuard(std::atomic<uint8_t>& jobFlag)
        : jobFlag_(jobFlag), owns_(jobFlag.exchange(1, std::memory_order_acq_rel) == 0)
    {
    }
    ~EngineJobFlagGuard()
    {
        if (owns_)
            jobFlag_.store(0, std::memory_order_release);
    }
    EngineJobFlagGuard(const EngineJobFlagGuard&) = delete;
    EngineJobFlagGuard& operator=(const EngineJobFlagGuard&) = delete;

    // False: another load or save holds the flag.
    bool Owns() const { return owns_; }

private:
    std::atomic<uint8_t>& jobFlag_;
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
