/*
 * Runs long work in small steps on timer ticks: each tick calls step, then update while there is
 * more, and stops the timer and finishes the indicator once step returns false. An aggregated job
 * is driven the same way, but its step forwards to one sub job at a time; sub jobs start no timer
 * and leave finishing the shared indicator to the aggregate.
 */
#include "uia/TimerJob.h"

#include "uia/EventTimer.h"
#include "uia/ProgressIndicator.h"

namespace OV::UIA {

TimerJob::TimerJob(ProgressIndicator* indicator, bool isSubJob) : indicator_(indicator), isSubJob_(isSubJob) {}

TimerJob::~TimerJob()
{
    if (isSubJob_)
        return;
    killTimer(timer_);
    timer_ = nullptr;
    underWay_.reset();
    TimerJob::notifyFinished();
}

void TimerJob::stopTimer()
{
    killTimer(timer_);
    timer_ = nullptr;
    underWay_.reset();
    notifyFinished();
}

bool TimerJob::start()
{
    done_ = false;
    if (isSubJob_)
        return true;
    if (timer_ != nullptr)
        stopTimer(); // a restart: the indicator is finished and forgotten
    update();
    timer_ = startTimer(kStepIntervalMs, kTimerPriority);
    underWay_.emplace();
    if (indicator_ != nullptr)
        indicator_->show();
    return true;
}

void TimerJob::complete()
{
    if (done_)
        return;
    done_ = true;
    update();
}

void TimerJob::notifyFinished()
{
    if (isSubJob_)
        return;
    if (indicator_ != nullptr)
        indicator_->finish();
    // Forgotten so that a later stop or the destructor cannot finish it twice.
    indicator_ = nullptr;
}

bool TimerJob::onEvent(int32_t event, void* /*record*/, intptr_t /*extra*/)
{
    if (event != kTimerTickEvent || busy_)
        return false;
    if (indicator_ != nullptr && !indicator_->isOpen())
        return false;
    // Keeps a tick that arrives while step or update is running from entering them again.
    busy_ = true;
    if (step())
        update();
    else if (!isSubJob_ && timer_ != nullptr)
        stopTimer();
    busy_ = false;
    // Not handled, so that the tick also reaches other handlers of a chain.
    return false;
}

AggregatedTimerJob::AggregatedTimerJob(ProgressIndicator* indicator) : TimerJob(indicator, false) {}

AggregatedTimerJob::~AggregatedTimerJob()
{
    for (const Entry& entry : jobs_)
        if (entry.owned)
            delete entry.job;
    jobs_.clear();
}

void AggregatedTimerJob::addJob(TimerJob* job, bool owned)
{
    if (job == nullptr)
        return;
    job->indicator_ = indicator();
    job->isSubJob_ = true;
    jobs_.push_back({job, owned});
}

size_t AggregatedTimerJob::firstStartedFrom(size_t from)
{
    while (from < jobs_.size() && !jobs_[from].job->start())
        ++from;
    return from;
}

bool AggregatedTimerJob::start()
{
    if (jobs_.empty())
        return false;
    // The first sub job starts before the base start, whose update call already reaches the
    // current one.
    current_ = firstStartedFrom(0);
    if (current_ == jobs_.size())
        return false;
    return TimerJob::start();
}

bool AggregatedTimerJob::step()
{
    TimerJob* job = currentJob();
    if (job == nullptr)
        return false;
    if (job->step())
        return true;
    job->notifyFinished();
    // Jobs that refuse to start are skipped: if job 0 ends and job 1 refuses, job 2 is next. The
    // result is true even after the last job, so the following tick finds none and ends the run.
    current_ = firstStartedFrom(current_ + 1);
    return true;
}

void AggregatedTimerJob::update()
{
    if (TimerJob* job = currentJob())
        job->update();
}

void AggregatedTimerJob::complete()
{
    TimerJob::complete();
    for (size_t i = current_; i < jobs_.size(); ++i)
        jobs_[i].job->complete();
}

} // namespace OV::UIA
