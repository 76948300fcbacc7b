/*
 * Plays the buffer switches of a simulated card through ASIODriver and ASIODevice for four pairs
 * of sample types, and expects each switch to reach the engine with no allocation on the way.
 * Every pair gets its own card, engine and driver. The card's switch count tells the test when to
 * begin and end the measured stretch, the engine's buffer count tells that audio was processed in
 * it.
 */
#include "AllocationCounter.h"
#include "CountingAudioEngine.h"

#include "abframework/ASIODevice.h"
#include "abframework/ASIODriver.h"
#include "abframework/AudioEngine.h"
#include "platform/SimulatedAudioDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace OV::HAF {
namespace {

using namespace platform::audio;

// Byte swaps, aligned containers and 64-bit floats convert in place or in
// scratch made at start.
TEST(ASIOBufferSwitchRealTime, SwitchesAllocateNothingInAnySampleType)
{
    const std::pair<SampleType, SampleType> types[] = {
        {kInt24MSB, kInt32MSB20}, {kFloat64MSB, kFloat64LSB}, {kInt16LSB, kInt32LSB24}, {kFloat32LSB, kFloat32LSB}};
    for (const auto& [input, output] : types) {
        SCOPED_TRACE(::testing::Message() << input << " -> " << output);
        SimulatedDriverConfig config;
        config.inputs = 4;
        config.outputs = 4;
        config.inputType = input;
        config.outputType = output;
        config.preferredFrames = 64;
        auto card = addSimulatedDevice("Real-time card", config);
        ASSERT_NE(card, nullptr);
        testsupport::CountingAudioEngine engine;
        {
            ASIODriver driver(&engine);
            driver.scanDevices();
            // The card added above is expected as the last entry of the registry, hence count - 1.
            auto* device = static_cast<ASIODevice*>(driver.findDevice(driver.getRegistry().getCount() - 1));
            ASSERT_TRUE(device->open());
            for (int32_t c = 0; c < 4; ++c) {
                ASSERT_TRUE(device->setInputChannelEnabled(c, true));
                ASSERT_TRUE(device->setOutputChannelEnabled(c, true));
            }
            ASSERT_TRUE(device->start());
            // Two switches pass first, so that what start and the first buffers allocate stays out
            // of the count.
            ASSERT_TRUE(card->waitForSwitches(2, std::chrono::seconds(2)));
            {
                testing_support::AllocationScope scope;
                const int64_t before = engine.buffers.load();
                ASSERT_TRUE(card->waitForSwitches(card->switchCount() + 40, std::chrono::seconds(2)));
                // The two counters are read at different moments, so one of the 40 switches may
                // fall outside the engine's difference; 39 is enough.
                EXPECT_GE(engine.buffers.load() - before, 39);
                EXPECT_EQ(scope.count(), 0u);
            }
            device->stop();
        }
        resetSimulatedDevices();
    }
}

} // namespace
} // namespace OV::HAF
