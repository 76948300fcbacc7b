#include "AllocationCounter.h"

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

// Counts buffers and writes a level into the outputs; allocates nothing.
class SwitchCountingEngine : public AudioEngine {
public:
    ~SwitchCountingEngine() override { stopDrivers(); }
    void processAudio(AudioDevice*, AB::AudioBlock*, uint64_t, AB::AudioBlock* output, uint64_t) override
    {
        for (uint32_t c = 0; c < output->getChannelCount(); ++c)
            for (uint32_t f = 0; f < output->getFrames(); ++f) output->getChannel(c)[f] = 0.25f;
        buffers.fetch_add(1);
    }
    void midiSysExReceived(MidiDevice*, std::shared_ptr<AB::MidiSysExEvent>) override {}
    void midiEventReceived(MidiDevice*, const AB::MidiEvent*) override {}
    void sampleRateChanged(AudioDevice*, int32_t) override {}
    void bufferSizeChanged(AudioDevice*, uint32_t) override {}
    void audioDeviceAdded(AudioDevice*) override {}
    void audioDeviceRemoved(AudioDevice*) override {}
    void midiDeviceAdded(MidiDevice*) override {}
    void midiDeviceRemoved(MidiDevice*) override {}
    bool getOutputChannelCount(int32_t* count) override { return *count = 0, false; }
    bool getInputChannelCount(int32_t* count) override { return *count = 0, false; }
    bool getOutputChannelName(int32_t, std::string*) override { return false; }
    bool getInputChannelName(int32_t, std::string*) override { return false; }

    std::atomic<int64_t> buffers{0};
};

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
        SwitchCountingEngine engine;
        {
            ASIODriver driver(&engine);
            driver.scanDevices();
            auto* device = static_cast<ASIODevice*>(driver.findDevice(driver.getRegistry().getCount() - 1));
            ASSERT_TRUE(device->open());
            for (int32_t c = 0; c < 4; ++c) {
                ASSERT_TRUE(device->setInputChannelEnabled(c, true));
                ASSERT_TRUE(device->setOutputChannelEnabled(c, true));
            }
            ASSERT_TRUE(device->start());
            ASSERT_TRUE(card->waitForSwitches(2, std::chrono::seconds(2)));
            {
                testing_support::AllocationScope scope;
                const int64_t before = engine.buffers.load();
                ASSERT_TRUE(card->waitForSwitches(card->switchCount() + 40, std::chrono::seconds(2)));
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
