/*
 * Checks host state that needs no rendering: the overload guard, the processing load, the master
 * clock and the suspend count, and also the count of live instruments. Each test makes its own
 * host, and none of them opens it.
 */
#include "ab/IInstrument.h"
#include "ab/InterfaceBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Does nothing, since its test only needs instruments that can be created and destroyed.
class SilentInstrument : public OV::AB::IInstrument {
public:
    using IInstrument::IInstrument;
    void process() override {}
    void channelConfigurationChanged() override {}
    void channelMaskChanged() override {}
    void setSampleRate(uint32_t) override {}
    void reset() override {}
};

// Exposes the guard's count of consecutive overloaded buffers.
struct GuardedHost : OV::AB::InterfaceBase {
    using InterfaceBase::overloadedBuffers_;
};

TEST(InterfaceBase, OverloadGuardRestartsItsCountOnlyWhenSwitched)
{
    GuardedHost host;
    host.setOverloadGuard(false, 85.0f);
    EXPECT_FLOAT_EQ(host.getOverloadThreshold(), 85.0f);
    EXPECT_FALSE(host.isOverloadGuardEnabled());
    // Planted by hand, so the calls below show whether they keep or clear the count.
    host.overloadedBuffers_ = 3;
    host.setOverloadGuard(false, 10.0f); // same switch: only the threshold
    EXPECT_EQ(host.overloadedBuffers_, 3);
    EXPECT_FLOAT_EQ(host.getOverloadThreshold(), 10.0f);
    host.setOverloadGuard(true, 20.0f);
    EXPECT_EQ(host.overloadedBuffers_, 0);
    EXPECT_TRUE(host.isOverloadGuardEnabled());

    // The load is capped at 100.
    host.setProcessingLoad(250.0f);
    EXPECT_FLOAT_EQ(host.getProcessingLoad(), 100.0f);
}

// The clock reference is replaced whole; a null clock is refused.
TEST(InterfaceBase, SetClockReplacesTheMasterClock)
{
    OV::AB::InterfaceBase host;
    auto clock = std::make_shared<OV::AB::SyncedClock>(&host, 90.0f);
    host.setClock(clock);
    EXPECT_EQ(host.getMasterClock(), clock.get());
    host.setClock(nullptr);
    EXPECT_EQ(host.getMasterClock(), clock.get());
}

// Raised and lowered from several threads, the hold ends where it began and
// never goes below zero; lowering at zero does nothing.
TEST(InterfaceBase, SuspendCountsFromSeveralThreads)
{
    OV::AB::InterfaceBase host;
    host.suspend(false);
    EXPECT_EQ(host.getSuspendCount(), 0);
    // The three threads lower the hold 1500 times in total against 1000 raises, so 500 calls
    // arrive at zero and must change nothing.
    for (int i = 0; i < 1000; ++i)
        host.suspend(true);
    std::vector<std::thread> threads;
    std::atomic<bool> negative{false};
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                host.suspend(false);
                negative = negative || host.getSuspendCount() < 0;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(host.getSuspendCount(), 0);
    EXPECT_FALSE(negative);
    // A hold of zero does not start processing by itself; this host was never opened.
    EXPECT_FALSE(host.isProcessing());
}

TEST(IInstrument, CountsLiveInstruments)
{
    OV::AB::InterfaceBase host;
    // The count is shared by all instruments of the process, so the test compares against its
    // starting value instead of zero.
    const int32_t before = OV::AB::IInstrument::liveCount();
    {
        // The inner scope destroys both instruments before the final count, and before the host
        // they point to.
        SilentInstrument a(&host, 512);
        SilentInstrument b(&host, 512);
        EXPECT_EQ(OV::AB::IInstrument::liveCount(), before + 2);
        EXPECT_EQ(a.getHostParameterCount(), 512);
        EXPECT_EQ(a.getInterface(), &host);
    }
    EXPECT_EQ(OV::AB::IInstrument::liveCount(), before);
}

} // namespace
