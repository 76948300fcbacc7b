#include "AllocationCounter.h"
#include "CountingAudioEngine.h"
#include "FakeEndpointSystem.h"

#include "abframework/AudioEngine.h"
#include "abframework/WASAPIDevice.h"
#include "abframework/WASAPIDriver.h"
#include "abframework/WASAPIEndpoint.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace OV::HAF {
namespace {

using namespace testsupport;

bool WaitForBuffers(const CountingAudioEngine& engine, int64_t count)
{
    // Bounded only against a hang.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (engine.buffers.load() < count)
        if (std::chrono::steady_clock::now() > end)
            return false;
    return true;
}

// Packets kept for the next wake-up and 16-bit conversion included.
TEST(WASAPIThreadRealTime, WakeUpsAllocateNothing)
{
    auto system = std::make_shared<FakeEndpointSystem>();
    FakeEndpoint render = Endpoint("out", "Card", "Speakers", EndpointFlow::Render);
    render.mix = Format(48000, 2, 16, 16, false);
    FakeEndpoint capture = Endpoint("in", "Card", "Line In", EndpointFlow::Capture);
    capture.mix = Format(48000, 2, 16, 16, false);
    system->add(render);
    system->add(capture);
    CountingAudioEngine engine;
    // Made without a scan: the notification catcher, whose device-change
    // watcher lists MIDI ports on a thread of its own, stays out of the count.
    WASAPIDriver driver(&engine, false, system);
    WASAPIDriver::Endpoints endpoints;
    for (const char* id : {"out", "in"}) {
        EndpointInfo info;
        ASSERT_TRUE(system->findEndpoint(id, &info));
        ASSERT_TRUE(driver.createEndpoint(info, info.state, endpoints, endpoints, false));
    }
    auto device = std::make_unique<WASAPIDevice>(&driver, std::move(endpoints));
    ASSERT_TRUE(device->open());
    for (int32_t c = 0; c < 2; ++c) {
        ASSERT_TRUE(device->setOutputChannelEnabled(c, true));
        ASSERT_TRUE(device->setInputChannelEnabled(c, true));
    }
    ASSERT_TRUE(device->start());
    FakeStream* out = system->stream("out");
    FakeStream* in = system->stream("in");
    ASSERT_NE(out, nullptr);
    ASSERT_NE(in, nullptr);
    ASSERT_TRUE(WaitForBuffers(engine, 1));
    {
        testing_support::AllocationScope scope;
        // The card keeps what it plays: its own allocations do not count.
        testing_support::UncountedThread card;
        for (int64_t cycle = 2; cycle <= 41; ++cycle) {
            in->deliverPacket(480, 0.5f, cycle % 5 != 0);
            if (cycle % 5 == 0)
                in->deliverPacket(480, -0.5f);
            out->playPeriod();
            ASSERT_TRUE(WaitForBuffers(engine, cycle));
        }
        EXPECT_EQ(scope.count(), 0u);
    }
    device->stop();
}

} // namespace
} // namespace OV::HAF
