// Four MIDI threads push events while the audio thread drains them, through
// the lock-free event queue against a mutex-guarded deque of the same 500
// events' capacity: the ratio is what the hand-over costs over the plain lock.

#include "BaselineReporter.h"
#include "ab/MidiEventQueue.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kProducers = 4;
constexpr uint32_t kEventsPerProducer = 20000;
constexpr size_t kCapacity = 500;

class LockedDeque {
public:
    bool push(const OV::AB::MidiEvent& event)
    {
        std::lock_guard guard(mutex_);
        if (events_.size() >= kCapacity) return false;
        events_.push_back(event);
        return true;
    }
    template <class Callback>
    uint32_t drain(Callback&& callback)
    {
        {
            std::lock_guard guard(mutex_);
            taken_.swap(events_);
        }
        for (const auto& event : taken_) callback(event);
        const auto count = uint32_t(taken_.size());
        taken_.clear();
        return count;
    }

private:
    std::mutex mutex_;
    std::deque<OV::AB::MidiEvent> events_;
    std::deque<OV::AB::MidiEvent> taken_;
};

// Every producer's events, pushed as fast as the queue takes them, until the
// consumer on this thread has seen them all.
template <class Queue>
void handOver(benchmark::State& state)
{
    Queue queue;
    for (auto _ : state) {
        std::vector<std::thread> producers;
        for (uint32_t p = 0; p < kProducers; ++p)
            producers.emplace_back([&queue, p] {
                auto event = OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100);
                event.sourceId = p;
                for (uint32_t i = 0; i < kEventsPerProducer; ++i) {
                    event.hostTime = i;
                    while (!queue.push(event)) std::this_thread::yield();
                }
            });
        uint64_t received = 0, sum = 0;
        while (received < uint64_t(kProducers) * kEventsPerProducer)
            received += queue.drain([&sum](const OV::AB::MidiEvent& event) { sum += event.hostTime; });
        for (auto& producer : producers) producer.join();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kProducers * kEventsPerProducer);
}

BENCHMARK(handOver<LockedDeque>)->Name("four producers/baseline")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(handOver<OV::AB::MidiEventQueue>)->Name("four producers/ours")->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv);
}
