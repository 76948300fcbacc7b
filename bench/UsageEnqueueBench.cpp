// Queueing a usage event merges the client's properties and converts the
// event to its payload under the queue's lock; this compares that with the
// conversion of an event that already carries those properties.

#include "BaselineReporter.h"
#include "usagedata/TrackingClient.h"

#include <benchmark/benchmark.h>

namespace {

// About what a start-up leaves in the client: the system properties.
void fillProperties(ov::zelk::QueueState& queue)
{
    for (int i = 0; i < 36; ++i)
        queue.setProperty("Property " + std::to_string(i), ov::zelk::Value("value of property " + std::to_string(i)));
}

ov::zelk::Event makeEvent()
{
    ov::zelk::Event event("Instrument loaded", true);
    event.property("Library ID") = uint64_t(784);
    event.property("Resource container name hash") = "900150983cd24fb0d6963f7d28e17f72";
    return event;
}

void jsonAlone(benchmark::State& state)
{
    ov::zelk::Event event = makeEvent();
    for (int i = 0; i < 36; ++i)
        event.property("Property " + std::to_string(i)) = "value of property " + std::to_string(i);
    event.property("Was cached") = uint64_t(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(ov::zelk::toJson(event.body));
}

void enqueue(benchmark::State& state)
{
    ov::zelk::QueueState queue;
    fillProperties(queue);
    size_t queued = 0;
    for (auto _ : state) {
        queue.enqueue(makeEvent(), 0, {});
        // Emptied now and then, so the queue does not grow without end.
        if (++queued == 256) {
            queue.takeItems(queued);
            queued = 0;
        }
    }
}

BENCHMARK(jsonAlone)->Name("usage event payload/baseline");
BENCHMARK(enqueue)->Name("usage event payload/ours");

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv);
}
