/*
 * Drives timer jobs by hand, pass by pass, and compares the exact order of the calls they make.
 * The job and the progress indicator write into one shared log, so an expectation covers both, and
 * clearing the log separates the phases of a test. The log has to outlive the jobs, since their
 * destructors still write to it. The tests follow a job from start to finish, under a closed
 * indicator, through a restart, and as part of an aggregate that runs several jobs on one timer.
 */
#include "uia/TimerJob.h"

#include "uia/ProgressIndicator.h"

#include "SteppedTimers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace timer_job_test {

using OV::UIA::AggregatedTimerJob;
using OV::UIA::TimerJob;

class RecordingIndicator : public OV::UIA::ProgressIndicator {
public:
    explicit RecordingIndicator(std::vector<std::string>& log) : log_(log) {}
    void show() override { log_.push_back("show"); }
    void setText(const std::string& text) override { log_.push_back("text " + text); }
    void setProgress(double /*value*/) override { log_.push_back("progress"); }
    void finish() override { log_.push_back("finish"); }
    bool isOpen() const override { return open; }
    // Set by the tests to play a closed indicator; finish() leaves it as it is.
    bool open = true;

private:
    std::vector<std::string>& log_;
};

// Takes `steps` steps; logs what the job framework calls.
class StepJob : public TimerJob {
public:
    StepJob(std::string name, int32_t steps, std::vector<std::string>& log,
            OV::UIA::ProgressIndicator* indicator = nullptr, bool startable = true)
        : TimerJob(indicator), name_(std::move(name)), steps_(steps), log_(log), startable_(startable)
    {
    }
    ~StepJob() override { log_.push_back(name_ + " gone"); }
    // A job that is not startable never reaches the base class, so it gets no timer and logs
    // nothing.
    bool start() override { return startable_ && TimerJob::start(); }
    void update() override { log_.push_back(name_ + " update"); }
    bool step() override
    {
        log_.push_back(name_ + " step");
        // True while work is left. With 2 steps the first call leaves 1 and returns true, the
        // second leaves 0 and returns false.
        return --steps_ > 0;
    }
    void notifyFinished() override
    {
        // Logged before the base class runs, so "job finished" stands ahead of the indicator's
        // "finish".
        log_.push_back(name_ + " finished");
        TimerJob::notifyFinished();
    }

private:
    std::string name_;
    int32_t steps_;
    std::vector<std::string>& log_;
    bool startable_;
};

using Log = std::vector<std::string>;

TEST(TimerJob, StepsOnItsTimerUntilDoneThenFinishesTheIndicator)
{
    testing_support::SteppedTimers timers;
    Log log;
    RecordingIndicator indicator(log);
    {
        StepJob job("job", 2, log, &indicator);
        ASSERT_TRUE(job.start());
        EXPECT_TRUE(job.running());
        // Starting updates the job once and then shows the indicator; the first step waits for the
        // timer.
        EXPECT_EQ(log, (Log{"job update", "show"}));
        EXPECT_EQ(timers.manager().timerCount(), 1u);
        log.clear();
        timers.passes(3);
        // Three passes but two steps: the second step returns false, which ends the job and its
        // timer, so the last pass finds nothing to do. No update follows the final step.
        EXPECT_EQ(log, (Log{"job step", "job update", "job step", "job finished", "finish"}));
        EXPECT_FALSE(job.running());
        EXPECT_EQ(timers.manager().timerCount(), 0u);
        EXPECT_EQ(job.indicator(), nullptr);

        log.clear();
        job.complete();
        job.complete();
        // Completing a finished job updates it once more, and the second call adds nothing.
        EXPECT_EQ(log, Log{"job update"});
        EXPECT_TRUE(job.done());
        log.clear();
    }
    // Finished before: the destructor reports to nobody.
    EXPECT_EQ(log, Log{"job gone"});
}

TEST(TimerJob, AClosedIndicatorSkipsStepsWhileTheTimerRuns)
{
    testing_support::SteppedTimers timers;
    Log log;
    RecordingIndicator indicator(log);
    StepJob job("job", 5, log, &indicator);
    job.start();
    indicator.open = false;
    log.clear();
    timers.passes(3);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(job.running());
    indicator.open = true;
    timers.passes(1);
    EXPECT_EQ(log, (Log{"job step", "job update"}));
}

TEST(TimerJob, ARestartDropsTheIndicator)
{
    testing_support::SteppedTimers timers;
    Log log;
    RecordingIndicator indicator(log);
    StepJob job("job", 1, log, &indicator);
    job.start();
    log.clear();
    job.start();
    // Starting a running job first finishes the old run together with its indicator. The new run
    // has none, so no "show" follows its update.
    EXPECT_EQ(log, (Log{"job finished", "finish", "job update"}));
    EXPECT_EQ(job.indicator(), nullptr);
    EXPECT_EQ(timers.manager().timerCount(), 1u);
    log.clear();
    timers.passes(1);
    // The first run never took its step, so the one step is still there for the second.
    EXPECT_EQ(log, (Log{"job step", "job finished"}));
}

TEST(AggregatedTimerJob, RunsItsJobsInTurnSkippingOnesThatDoNotStart)
{
    testing_support::SteppedTimers timers;
    Log log;
    RecordingIndicator indicator(log);
    {
        AggregatedTimerJob all(&indicator);
        EXPECT_FALSE(all.start()); // nothing to run
        // Passed with true below, so the aggregate deletes it. The two locals are passed with
        // false and stay with this scope.
        auto* first = new StepJob("first", 2, log);
        StepJob refused("refused", 1, log, nullptr, false);
        StepJob third("third", 1, log);
        all.addJob(first, true);
        all.addJob(nullptr, true);
        all.addJob(&refused, false);
        all.addJob(&third, false);
        EXPECT_TRUE(third.isSubJob());
        // The third job was made without an indicator and takes over the aggregate's when it is
        // added.
        EXPECT_EQ(third.indicator(), &indicator);

        ASSERT_TRUE(all.start());
        EXPECT_EQ(all.currentJob(), first);
        EXPECT_EQ(timers.manager().timerCount(), 1u); // the aggregate's timer alone
        EXPECT_EQ(log, (Log{"first update", "show"}));
        log.clear();
        // The second pass both ends the first job and starts the next one that will start, so
        // "third update" needs no pass of its own. The indicator stays open between jobs, without
        // a "finish" or a second "show".
        timers.passes(2);
        // The refused job is passed over; the third becomes current.
        EXPECT_EQ(log, (Log{"first step", "first update", "first step", "first finished", "third update"}));
        EXPECT_EQ(all.currentJob(), &third);
        log.clear();
        timers.passes(2);
        EXPECT_EQ(log, (Log{"third step", "third finished", "finish"}));
        EXPECT_EQ(timers.manager().timerCount(), 0u);

        log.clear();
        all.complete();
        EXPECT_TRUE(all.done());
        log.clear();
    }
    // The locals went first; the owned sub-job goes with the aggregate.
    EXPECT_EQ(log, (Log{"third gone", "refused gone", "first gone"}));
}

} // namespace timer_job_test
