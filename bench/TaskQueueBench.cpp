// An edit that hands a task to the audio thread waits for one round trip. This
// compares RunSync against a plain mutex and condition-variable hand-over, each
// served by a thread that loops over empty blocks the way the render does.

#include "BaselineReporter.h"
#include "engine/sync/BAudioTaskQueue.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// A server thread that calls `block` until stopped.
class BlockLoop {
public:
    explicit BlockLoop(std::function<void()> block) : block_(std::move(block))
    {
        thread_ = std::thread([this] {
            while (!stop_.load(std::memory_order_relaxed)) {
                block_();
                std::this_thread::yield();
            }
        });
    }
    ~BlockLoop()
    {
        stop_.store(true);
        thread_.join();
    }

private:
    std::function<void()> block_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void conditionVariableHandOver(benchmark::State& state)
{
    std::mutex mutex;
    std::condition_variable done;
    std::function<void()>* job = nullptr;
    uint64_t served = 0;
    BlockLoop server([&] {
        std::lock_guard<std::mutex> lock(mutex);
        if (job != nullptr) {
            (*job)();
            job = nullptr;
            ++served;
            done.notify_all();
        }
    });
    int64_t counter = 0;
    std::function<void()> work = [&counter] { ++counter; };
    for (auto _ : state) {
        std::unique_lock<std::mutex> lock(mutex);
        const uint64_t target = served + 1;
        job = &work;
        done.wait(lock, [&] { return served >= target; });
    }
    benchmark::DoNotOptimize(counter);
}

void runSyncRoundTrip(benchmark::State& state)
{
    BAudioTaskQueue queue;
    BlockLoop audio([&] {
        if (queue.RegisterAudioThread())
            queue.ProcessPending();
    });
    while (!queue.IsAudioRunning())
        std::this_thread::yield();
    int64_t counter = 0;
    for (auto _ : state) {
        BAudioTaskQueue::Task task([&counter] { ++counter; });
        queue.RunSync(task);
    }
    benchmark::DoNotOptimize(counter);
}

BENCHMARK(conditionVariableHandOver)->Name("task round trip/baseline")->UseRealTime();
BENCHMARK(runSyncRoundTrip)->Name("task round trip/ours")->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv);
}
