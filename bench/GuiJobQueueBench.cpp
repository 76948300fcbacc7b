// Jobs handed to the UI thread: queuing a burst and draining it through
// InvokeInGuiThread against a std::deque under a mutex, same jobs and count.

#include "BaselineReporter.h"
#include "uia/InvokeInGuiThread.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <functional>
#include <mutex>

namespace {

constexpr int kJobsPerBurst = 1000; // within the nodes made ahead

// Pushes and drains on one thread, so the mutex is never contended: the cost is one uncontended
// lock per push and one per pop, plus a last one that finds the queue empty.
void dequeUnderMutex(benchmark::State& state)
{
    std::mutex mutex;
    std::deque<std::function<void()>> jobs;
    int64_t ran = 0;
    for (auto _ : state) {
        for (int i = 0; i < kJobsPerBurst; ++i) {
            std::lock_guard<std::mutex> lock(mutex);
            jobs.emplace_back([&ran] { ++ran; });
        }
        for (;;) {
            std::function<void()> job;
            {
                // The lock covers only the taking of a job. It is released before the job runs,
                // since a job that queued another under it would block on this non-recursive
                // mutex.
                std::lock_guard<std::mutex> lock(mutex);
                if (jobs.empty())
                    break;
                // Moved out before pop_front, which destroys the element.
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
    }
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(state.iterations() * kJobsPerBurst);
}

// The queue is created and destroyed outside the timed loop. The jobs refer to the local counter,
// so each burst is drained within its own iteration, on the thread that queued it.
void guiJobQueue(benchmark::State& state)
{
    using OV::UIA::InvokeInGuiThread;
    InvokeInGuiThread::create();
    int64_t ran = 0;
    for (auto _ : state) {
        for (int i = 0; i < kJobsPerBurst; ++i)
            InvokeInGuiThread::Invoke([&ran] { ++ran; }, false);
        InvokeInGuiThread::ProcessPending();
    }
    InvokeInGuiThread::destroy();
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(state.iterations() * kJobsPerBurst);
}

} // namespace

BENCHMARK(dequeUnderMutex)->Name("gui job push and drain/baseline");
BENCHMARK(guiJobQueue)->Name("gui job push and drain/ours");

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv);
}
