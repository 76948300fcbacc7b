// A push into the engine notification queue, as a note callback's request or
// a parameter follow-up makes it on the audio thread, against a plain copy of
// the same record into a preallocated array. Each iteration pushes a batch
// and drains it, so the ring never fills; the baseline copies the batch in
// and out again.

#include "BaselineReporter.h"
#include "engine/core/BEngineNotificationQueue.h"
#include "uia/MonotonicClock.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int32_t kBatch = 1000;

BEngineNotification AnalysisRecord()
{
    BEngineNotification record;
    record.kind = 513;
    record.about[0] = 3;
    BSampleAnalysisPayload payload;
    payload.asyncId = 7;
    record.SetPayload(payload);
    return record;
}

void plainCopy(benchmark::State& state)
{
    const BEngineNotification record = AnalysisRecord();
    std::vector<BEngineNotification> cells(kBatch);
    int64_t seen = 0;
    for (auto _ : state) {
        for (BEngineNotification& cell : cells) {
            cell = record;
            benchmark::ClobberMemory();
        }
        for (const BEngineNotification& cell : cells) {
            const BEngineNotification copy = cell;
            seen += copy.kind;
        }
    }
    benchmark::DoNotOptimize(seen);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void queuePush(benchmark::State& state)
{
    int64_t seen = 0;
    BEngineNotificationQueue queue([&seen](const BEngineNotification& r) { seen += r.kind; },
                                   OV::UIA::MonotonicClock::system());
    const BEngineNotification record = AnalysisRecord();
    for (auto _ : state) {
        for (int32_t i = 0; i < kBatch; ++i)
            benchmark::DoNotOptimize(queue.Push(record));
        queue.Drain();
    }
    benchmark::DoNotOptimize(seen);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

BENCHMARK(plainCopy)->Name("notification push/baseline");
BENCHMARK(queuePush)->Name("notification push/ours");

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv);
}
