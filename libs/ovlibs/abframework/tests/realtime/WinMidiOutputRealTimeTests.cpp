#include "AllocationCounter.h"
#include "FakeMidiOutputs.h"
#include "LockCounter.h"
#include "MidiRecordingEngine.h"

#include "abframework/WinMidiDriver.h"
#include "abframework/WinMidiStreamOutputDevice.h"

#include "ab/HostTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Counts what reaches it, and nothing else: no heap, no lock.
class CountingConnection : public platform::midi::OutputConnection {
public:
    explicit CountingConnection(std::atomic<uint64_t>& sent) : sent_(sent) {}
    bool sendMessage(const uint8_t*, size_t) override
    {
        sent_.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    bool reconnect(unsigned, const std::string&) override { return true; }

private:
    std::atomic<uint64_t>& sent_;
};

// The real stream with its sender thread, over a counting connection.
class CountingOutputs : public abframework_testing::FakeMidiOutputs {
public:
    std::unique_ptr<platform::midi::OutputConnection> openPort(unsigned, const std::string&) override
    {
        return std::make_unique<CountingConnection>(sent);
    }
    std::unique_ptr<platform::midi::MidiStream> openStream(platform::midi::OutputConnection& port,
                                                           platform::midi::MidiStream::Done done, void* context) override
    {
        return std::make_unique<platform::midi::ThreadedMidiStream>(port, done, context);
    }

    std::atomic<uint64_t> sent{0};
};

// Full buffers and bursts past the pool, the sender thread playing and
// handing blocks back meanwhile: send neither allocates nor waits for a lock.
TEST(WinMidiOutputRealTime, StreamSendsOfFullBuffersAndBurstsAllocateNothingAndTakeNoLock)
{
    testing_support::MidiRecordingEngine engine;
    OV::HAF::WinMidiDriver driver(&engine);
    CountingOutputs outputs;
    OV::HAF::WinMidiStreamOutputDevice device(&driver, outputs, 0, "Synth", 0, "synth:Synth");
    ASSERT_TRUE(device.open());
    ASSERT_TRUE(device.start());
    abframework_testing::EventBuffer full, burst;
    const uint64_t now = OV::AB::currentTimeUs();
    full.notes(128, now);
    // The bursts play a minute ahead, so the stream holds their blocks and a
    // burst past the pool is refused however fast the sender thread runs.
    burst.notes(700, now + 60'000'000);

    uint64_t locks = 0;
    testing_support::AllocationScope scope;
    {
        testing_support::LockScope lockScope;
        for (int buffer = 0; buffer < 200; ++buffer) {
            device.send(buffer % 10 == 9 ? burst.list() : full.list());
            std::this_thread::yield();
        }
        locks = lockScope.count();
    }
    // The sending thread's own count: the stream's sender thread is not the
    // audio thread and may meanwhile take what it needs.
    EXPECT_EQ(scope.countOnThisThread(), 0u);
    EXPECT_EQ(locks, 0u);
    // A busy machine may not have run the sender thread yet.
    for (int wait = 0; wait < 10000 && outputs.sent.load() == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(outputs.sent.load(), 0u);
    EXPECT_GT(device.getRefusedCount(), 0u) << "the bursts outran the pool";
    EXPECT_EQ(device.stop(), 0);
}

} // namespace
