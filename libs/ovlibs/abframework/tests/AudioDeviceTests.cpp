/*
 * Exercises the shared device and driver base classes through a fake device and an engine that
 * records what it is told. The fake answers from plain fields, so a test sets a rate or buffer
 * size, calls a base method such as prepareBuffers or processBuffer, and reads the result from the
 * audio blocks or the engine's lists. The fake reports channel counts and buffer size as valid
 * only while open, so tests call open() before they prepare buffers.
 */
#include "RecordingAudioEngine.h"

#include "ab/HostTime.h"
#include "abframework/AudioDriver.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace OV::HAF {
namespace {

using testsupport::RecordingAudioEngine;

// A device whose answers the test sets; it keeps no driver of its own.
class PlainTestDevice : public AudioDeviceOS<int> {
public:
    PlainTestDevice(BaseDriver* driver, std::string name, int32_t inputs, int32_t outputs, int id = 0)
        : AudioDeviceOS<int>(driver), name_(std::move(name)), inputs_(inputs), outputs_(outputs), id_(id)
    {
    }

    std::string getName() override { return name_; }
    bool open() override { return open_ = true; }
    void close() override { open_ = false; }
    // running_ is still false while prepareBuffers runs and then takes its result, so a failed
    // preparation leaves the device stopped.
    bool start() override { return running_ = prepareBuffers(); }
    void stop() override { running_ = false; }
    bool isOpen() override { return open_; }
    bool isRunning() override { return running_; }
    // The comma operator stores the count first and then returns open_, so a closed device still
    // writes the number but reports failure. The getters below use the same form.
    bool getOutputChannelCount(int32_t* count) override { return *count = outputs_, open_; }
    bool getInputChannelCount(int32_t* count) override { return *count = inputs_, open_; }
    bool getSampleRates(std::vector<int32_t>& rates) override { return rates = {rate}, true; }
    // With rateKnown false the rate is still written, so a caller that ignored the return value
    // would pick up a number it must not use.
    bool getSampleRate(int32_t* value) override { return *value = rate, rateKnown; }
    bool setSampleRate(int32_t) override { return false; }
    bool getClockSources(std::vector<std::string>& names) override { return names.clear(), false; }
    bool getClockSource(int32_t* index) override { return *index = 0, false; }
    bool setClockSource(int32_t) override { return false; }
    bool hasClockSources() override { return false; }
    bool getBufferSize(uint32_t* frames) override { return *frames = bufferSize, open_; }
    bool setBufferSize(uint32_t*) override { return false; }
    bool canSetBufferSize() override { return false; }
    bool getBufferSizeRange(int32_t* minimum, int32_t* maximum) override { return *minimum = *maximum = 0, false; }
    bool getLatencies(uint32_t* input, uint32_t* output) override { return *input = *output = 0, false; }
    bool getOutputLatency(int32_t* frames) override { return *frames = 0, false; }
    bool hasControlPanel() override { return false; }
    bool showControlPanel() override { return false; }
    bool matchesId(const int& id) override { return id == id_; }

    // Exposes the base class's pointer array so that a test can tell reused buffers from newly
    // allocated ones.
    float** inputBufferArray() const { return inputBuffers_; }

    int32_t rate = 48000;
    bool rateKnown = true;
    uint32_t bufferSize = 480;

private:
    std::string name_;
    int32_t inputs_;
    int32_t outputs_;
    int id_;
    bool open_ = false;
    bool running_ = false;
};

// Inherits the base constructors and brings addDevice into the public part, so tests can register
// devices directly.
class PlainTestDriver : public AudioDriver<int> {
public:
    using AudioDriver<int>::AudioDriver;
    std::string getName() override { return "Test"; }
    using AudioDriver<int>::addDevice;
};

class AudioDeviceTest : public ::testing::Test {
protected:
    // The engine is declared before the driver, which keeps its address: members are destroyed in
    // reverse order, so the engine outlives the driver. Each test gets a new fixture and thus
    // starts with new records.
    RecordingAudioEngine engine;
    PlainTestDriver driver{&engine};
};

TEST_F(AudioDeviceTest, DefaultChannelNamesFollowTheSidesChannelCount)
{
    struct Case {
        int32_t inputs;
        int32_t outputs;
        bool output;
        int32_t index;
        bool ok;
        const char* name;
    };
    // Two channels on a side give L and R, more give a zero-based number with In or Out, and one
    // or none gives the bare device name. Index 0 therefore succeeds even with 0 channels, while
    // index 1 of a single channel fails. The row with 2 inputs and 4 outputs shows that only the
    // asked side's count matters.
    const Case cases[] = {
        {2, 2, false, 0, true, "Card L"},  {2, 2, false, 1, true, "Card R"},    {2, 4, true, 3, true, "Card Out 3"},
        {4, 2, false, 0, true, "Card In 0"}, {1, 1, true, 0, true, "Card"},     {0, 0, true, 0, true, "Card"},
        {2, 2, false, 2, false, ""},       {2, 4, true, -1, false, ""},       {0, 1, true, 1, false, ""},
    };
    for (const Case& c : cases) {
        PlainTestDevice device(&driver, "Card", c.inputs, c.outputs);
        ASSERT_TRUE(device.open());
        // A failed call must clear the name, which would go unnoticed if the string began empty.
        std::string name = "stale";
        const bool ok =
            c.output ? device.getOutputChannelName(c.index, &name) : device.getInputChannelName(c.index, &name);
        EXPECT_EQ(ok, c.ok) << c.inputs << "/" << c.outputs << " index " << c.index;
        EXPECT_EQ(name, c.name) << c.inputs << "/" << c.outputs << " index " << c.index;
    }

    PlainTestDevice closed(&driver, "Card", 2, 2);
    std::string name = "stale";
    EXPECT_FALSE(closed.getInputChannelName(0, &name));
    EXPECT_EQ(name, "");
}

TEST_F(AudioDeviceTest, FreshDeviceDisablesTheFirst32ChannelsAndPreparesOnFirstChange)
{
    PlainTestDevice device(&driver, "Wide", 40, 40);
    // Starts as true so that the false expected after the failed call must have been written by
    // it.
    bool enabled = true;
    EXPECT_FALSE(device.isInputChannelEnabled(0, &enabled)) << "closed";
    EXPECT_FALSE(enabled);
    EXPECT_FALSE(device.setInputChannelEnabled(0, true)) << "closed";

    ASSERT_TRUE(device.open());
    // Setting a channel right after open prepares the buffers first.
    ASSERT_TRUE(device.setInputChannelEnabled(1, true));
    EXPECT_EQ(device.getInputBlock().getChannelCount(), 40u);
    EXPECT_EQ(device.getOutputBlock().getChannelCount(), 40u);

    struct Case {
        bool output;
        int32_t index;
        bool ok;
        bool enabled;
    };
    // Input 1 is on because it was set above; 31 is the last channel that starts disabled and 32
    // the first that starts enabled. With 40 channels the valid indexes are 0 to 39, so 40 and -1
    // fail and report false.
    const Case cases[] = {{false, 0, true, false}, {false, 1, true, true},   {false, 31, true, false},
                          {false, 32, true, true}, {true, 0, true, false},   {true, 32, true, true},
                          {true, 39, true, true},  {true, 40, false, false}, {false, -1, false, false}};
    for (const Case& c : cases) {
        // Preloading the opposite value exposes a call that returns the right status but never
        // writes its result.
        enabled = !c.enabled;
        const bool ok = c.output ? device.isOutputChannelEnabled(c.index, &enabled)
                                 : device.isInputChannelEnabled(c.index, &enabled);
        EXPECT_EQ(ok, c.ok) << (c.output ? "output " : "input ") << c.index;
        EXPECT_EQ(enabled, c.enabled) << (c.output ? "output " : "input ") << c.index;
    }
    EXPECT_FALSE(device.setOutputChannelEnabled(40, true));

    // Prepared buffers are silent, aligned and marked constant 0.
    const AB::AudioBlock& input = device.getInputBlock();
    EXPECT_EQ(input.getFrames(), 480u);
    for (uint32_t c = 0; c < input.getChannelCount(); ++c) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(input.getChannel(c)) % 32, 0u);
        // Index 479 is the last of the 480 frames, so the silence is checked at the far end of
        // each channel.
        EXPECT_EQ(input.getChannel(c)[479], 0.0f);
        EXPECT_TRUE(input.hint(c).valid);
        EXPECT_EQ(input.hint(c).value, 0.0f);
    }
}

TEST_F(AudioDeviceTest, PreparedBuffersAreReusedWhileLargeEnough)
{
    PlainTestDevice device(&driver, "Card", 4, 2);
    ASSERT_TRUE(device.open());
    ASSERT_TRUE(device.prepareBuffers());
    float** first = device.inputBufferArray();

    // 256 frames fit in the storage made for 480, so the pointer array stays the same and only the
    // block's frame count shrinks.
    device.bufferSize = 256;
    ASSERT_TRUE(device.prepareBuffers());
    EXPECT_EQ(device.inputBufferArray(), first);
    EXPECT_EQ(device.getInputBlock().getFrames(), 256u);

    device.bufferSize = 1024;
    ASSERT_TRUE(device.prepareBuffers());
    EXPECT_EQ(device.getInputBlock().getFrames(), 1024u);
    device.getInputBlock().getChannel(3)[1023] = 1.0f; // the new buffers hold the larger size
    // After growth the block must point at the new array; one left on the old array would lead
    // callers to stale buffers.
    EXPECT_EQ(device.getInputBlock().getChannels(), device.inputBufferArray());

    ASSERT_TRUE(device.start());
    EXPECT_FALSE(device.prepareBuffers()) << "running";
}

TEST_F(AudioDeviceTest, ProcessBufferStampsTheInputTimeFromTheDeviceRate)
{
    struct Case {
        int32_t rate;
        bool rateKnown;
        uint32_t frames;
        uint64_t windowUs;
    };
    // The window is the length of one buffer in microseconds, frames * 1000000 / rate: 480 frames
    // last 10000 at 48000 and 5000 at 96000. In the third row, using the unconfirmed 48000 would
    // give about 9187 instead of the 10000 that 44100 gives.
    const Case cases[] = {
        {48000, true, 480, 10000},
        {96000, true, 480, 5000},
        {48000, false, 441, 10000}, // an unknown rate counts as 44100
        {0, true, 441, 10000},      // and so does a rate of 0
    };
    for (const Case& c : cases) {
        PlainTestDevice device(&driver, "Card", 2, 2);
        device.rate = c.rate;
        device.rateKnown = c.rateKnown;
        device.bufferSize = c.frames;
        ASSERT_TRUE(device.open());
        ASSERT_TRUE(device.prepareBuffers());

        // The engine keeps its records across loop passes, so this pass's two entries are found by
        // offset.
        const size_t before = engine.bufferCount();
        // An input time of 0 asks for a stamp of the current time less one window. The clock is
        // read on both sides of the call, which bounds the stamp without needing an exact value.
        const uint64_t earliest = AB::currentTimeUs();
        device.processBuffer(0, 77);
        const uint64_t latest = AB::currentTimeUs();
        device.processBuffer(1234, 99);

        const auto buffers = engine.buffers();
        ASSERT_EQ(buffers.size(), before + 2);
        const auto& stamped = buffers[before];
        EXPECT_EQ(stamped.device, &device);
        EXPECT_GE(stamped.inputTime, earliest - c.windowUs) << c.rate;
        EXPECT_LE(stamped.inputTime, latest - c.windowUs) << c.rate;
        EXPECT_EQ(stamped.outputTime, 77u);
        EXPECT_EQ(stamped.frames, c.frames);
        EXPECT_EQ(buffers[before + 1].inputTime, 1234u) << "a given time is passed on";
        EXPECT_EQ(buffers[before + 1].outputTime, 99u);
    }
}

TEST_F(AudioDeviceTest, CheckSampleRateReportsOnlyARateItCanRead)
{
    PlainTestDevice device(&driver, "Card", 2, 2);
    device.rate = 88200;
    // The device is never opened here, since its rate getter depends on rateKnown and not on
    // open_. Of the two calls, only this one may reach the engine.
    device.checkSampleRate();
    device.rateKnown = false;
    device.checkSampleRate();
    const auto changes = engine.rateChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].first, &device);
    EXPECT_EQ(changes[0].second, 88200);
}

TEST_F(AudioDeviceTest, ReleaseDevicesAnnouncesEachRemovalAndEmptiesTheList)
{
    for (int id = 0; id < 3; ++id) {
        // The driver is handed the raw pointer and the test deletes nothing itself.
        auto* device = new PlainTestDevice(&driver, "Card " + std::to_string(id), 2, 2, id);
        driver.addDevice(device);
    }
    EXPECT_EQ(engine.added, (std::vector<std::string>{"Card 0", "Card 1", "Card 2"}));
    // Confirms that lookup by id works beforehand, so the null results after the release mean the
    // devices are gone.
    EXPECT_NE(driver.findDevice(1), nullptr);

    driver.releaseDevices();
    EXPECT_EQ(engine.removed, (std::vector<std::string>{"Card 0", "Card 1", "Card 2"}));
    for (int id = 0; id < 3; ++id)
        EXPECT_EQ(driver.findDevice(id), nullptr);
    // Releasing an already empty list must announce nothing more, so the count stays at 3.
    driver.releaseDevices();
    EXPECT_EQ(engine.removed.size(), 3u);
}

} // namespace
} // namespace OV::HAF
