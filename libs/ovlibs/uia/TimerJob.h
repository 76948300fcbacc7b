#pragma once
// A long job of the UI thread run in small steps, one step per tick of its own
// timer, reporting to a progress indicator; an aggregated job runs several of
// them one after the other on one timer. UI thread only.

#include "gp/WorkUnderWay.h"
#include "uia/EventTarget.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace OV::UIA {

class ProgressIndicator;

class TimerJob : public EventTarget {
public:
    static constexpr uint32_t kStepIntervalMs = 40;
    static constexpr int32_t kTimerPriority = -10;

    // A sub-job never has a timer of its own and never reports itself.
    explicit TimerJob(ProgressIndicator* indicator = nullptr, bool isSubJob = false);
    ~TimerJob() override;

    // Starts, or restarts a running job (which then runs without an indicator).
    virtual bool start();
    // Marks the job done and reports once more.
    virtual void complete();
    virtual void update() = 0;
    // One step; true while work remains.
    virtual bool step() = 0;
    virtual void notifyFinished();

    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    bool busy() const { return busy_; }
    bool done() const { return done_; }
    bool isSubJob() const { return isSubJob_; }
    bool running() const { return timer_ != nullptr; }
    ProgressIndicator* indicator() const { return indicator_; }

private:
    friend class AggregatedTimerJob; // makes its jobs sub-jobs reporting through it
    void stopTimer();

    ProgressIndicator* indicator_;
    EventTimer* timer_ = nullptr;
    // While the timer steps the job.
    std::optional<GP::WorkUnderWay> underWay_;
    bool busy_ = false;
    bool isSubJob_;
    bool done_ = false;
};

class AggregatedTimerJob : public TimerJob {
public:
    explicit AggregatedTimerJob(ProgressIndicator* indicator = nullptr);
    ~AggregatedTimerJob() override;

    // A null job is ignored; the job becomes a sub-job reporting through this one.
    void addJob(TimerJob* job, bool owned);

    bool start() override;
    void complete() override;
    void update() override;
    bool step() override;

    // The sub-job that steps now; null before the start and past the end.
    TimerJob* currentJob() const { return current_ < jobs_.size() ? jobs_[current_].job : nullptr; }

private:
    struct Entry {
        TimerJob* job;
        bool owned;
    };
    // From `from` on, the first sub-job whose start answers true.
    size_t firstStartedFrom(size_t from);

    std::vector<Entry> jobs_;
    size_t current_ = 0;
};

} // namespace OV::UIA
