// The link's two hot spots against plain copies of the same data: how long a
// read of the shared-memory endpoint table holds the table's lock (which
// keeps every other participant waiting), and what a script message costs
// the thread that pushes it.

#include "BaselineReporter.h"

#include "scrivo-common/ipc/ShmemAccess.h"
#include "scrivointegration/DebuggingMessageRing.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <vector>

namespace {

using namespace ov::scrivo::ipc;
using ov::scrivo::tessaro_debugging::DebuggingMessageRing;
using ov::scrivo::tessaro_debugging::MessageFixedSize;

// Measures reads of a shared-memory endpoint table and pushes into a message ring, each against a
// plain copy of the same data. This function makes the records for both sides of the table pair,
// so the two copy equal contents; its ports run from 40000 to 40999 in the largest table.
// BenchTable fills a real table through the same access object that the timed reads use. The
// message pair likewise shares one sample message.
ServiceEndpoint endpointNumber(int64_t i)
{
    ServiceEndpoint endpoint;
    endpoint.version = {11, 0};
    endpoint.name = "Quillo Tessaro Instrument Service";
    endpoint.computerId = {0x001A2B3C4D5E0000ull, 0x0000000A00000003ull};
    endpoint.port = static_cast<uint16_t>(40000 + i);
    // The literal is split because a hex escape takes in every hex digit that follows, and the E
    // of Evening is one.
    endpoint.instanceInfo = std::string("\x91\xa7") + "Evening";
    return endpoint;
}

// A table of `count` elements of a name of the bench's own, removed at the end.
class BenchTable {
public:
    explicit BenchTable(int64_t count)
    {
        // The process id in the name keeps this table apart from those of other runs.
        settings_.endpoint.name = "Tessaro Bench Table " + std::to_string(getpid());
        access_ = makeShmemAccess(settings_);
        // The elements' strings must lie in the shared segment too, so each element is given an
        // allocator from the segment's manager.
        access_->execute([&](ShmemEndpointTable& table) {
            for (int64_t i = 0; i < count; ++i)
                table.emplace_back(endpointNumber(i), ShmemAllocator<char>(access_->segmentManager()));
        });
    }
    ~BenchTable()
    {
        // The stem is worked out and our own access released before the objects are removed by
        // name. Shared memory can outlive the process that made it, so without the removals the
        // table would stay on the system.
        access_->execute([](ShmemEndpointTable& table) { table.clear(); });
        const std::string stem = shmemNameStem(settings_);
        access_.reset();
        boost::interprocess::shared_memory_object::remove((stem + "_shm").c_str());
        boost::interprocess::shared_memory_object::remove((stem + "_mtx").c_str());
    }
    ShmemTableAccess& access() { return *access_; }

private:
    ServiceDiscoverySettings settings_;
    std::unique_ptr<ShmemTableAccess> access_;
};

template <int64_t Count>
void copyRecords(benchmark::State& state)
{
    std::vector<ServiceEndpoint> records;
    for (int64_t i = 0; i < Count; ++i)
        records.push_back(endpointNumber(i));
    for (auto _ : state) {
        // The vector starts empty in every pass and grows without a reserve, as in readUnderLock,
        // so both sides pay for the same reallocations.
        std::vector<DiscoveredServiceEndpoint> copy;
        for (const ServiceEndpoint& record : records)
            copy.push_back({{}, record, "127.0.0.1", 0});
        benchmark::DoNotOptimize(copy.data());
    }
}

template <int64_t Count>
void readUnderLock(benchmark::State& state)
{
    BenchTable table(Count);
    for (auto _ : state) {
        std::vector<DiscoveredServiceEndpoint> copy;
        // Every field is copied into ordinary strings inside the callback, since the elements may
        // be used only while the lock is held. The growth of the vector therefore counts as time
        // under the lock, while its release at the end of the pass does not.
        table.access().execute([&](const ShmemEndpointTable& elements) {
            for (const ShmemEndpoint& e : elements) {
                DiscoveredServiceEndpoint found;
                found.endpoint.version = e.version;
                found.endpoint.name.assign(e.name.data(), e.name.size());
                found.endpoint.computerId = e.computerId;
                found.endpoint.port = e.port;
                found.endpoint.extraInfo.assign(e.extraInfo.data(), e.extraInfo.size());
                found.endpoint.instanceInfo.assign(e.instanceInfo.data(), e.instanceInfo.size());
                found.address = "127.0.0.1";
                copy.push_back(std::move(found));
            }
        });
        benchmark::DoNotOptimize(copy.data());
    }
}

MessageFixedSize scriptMessage()
{
    MessageFixedSize message;
    message.slot = 130;
    message.line = 12;
    message.kind = 1;
    message.setText("the value of $cutoff is 0.25 after the last note");
    return message;
}

void copyMessage(benchmark::State& state)
{
    const MessageFixedSize message = scriptMessage();
    static MessageFixedSize slots[64];
    size_t next = 0;
    for (auto _ : state) {
        // The mask wraps the index over the 64 slots: 63 is followed by 0. It works because 64 is
        // a power of two.
        MessageFixedSize& slot = slots[next++ & 63];
        slot = message;
        benchmark::DoNotOptimize(&slot);
        benchmark::ClobberMemory();
    }
}

void pushMessage(benchmark::State& state)
{
    const MessageFixedSize message = scriptMessage();
    DebuggingMessageRing ring;
    MessageFixedSize drained;
    for (auto _ : state) {
        // Each push is followed by a pop, so the ring holds at most one message and never fills.
        // The time reported covers both calls.
        ring.push(message);
        // The consumer keeps up, as the UI thread's tick does.
        ring.pop(drained);
        benchmark::ClobberMemory();
    }
}

BENCHMARK_TEMPLATE(copyRecords, 1)->Name("endpoint table read 1/baseline");
BENCHMARK_TEMPLATE(readUnderLock, 1)->Name("endpoint table read 1/ours");
BENCHMARK_TEMPLATE(copyRecords, 100)->Name("endpoint table read 100/baseline");
BENCHMARK_TEMPLATE(readUnderLock, 100)->Name("endpoint table read 100/ours");
BENCHMARK_TEMPLATE(copyRecords, 1000)->Name("endpoint table read 1000/baseline");
BENCHMARK_TEMPLATE(readUnderLock, 1000)->Name("endpoint table read 1000/ours");
BENCHMARK(copyMessage)->Name("script message push/baseline");
BENCHMARK(pushMessage)->Name("script message push/ours");

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv);
}
