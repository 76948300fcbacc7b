// The Jack device over a stand-in of the client library, its cycle run on
// the test's thread: what the server fixes, how ports are named, and what a
// cycle plays when it cannot run the engine.

#include "abframework/BaseDriver.h"
#include "abframework/JackAudioDevice.h"
#include "abframework/JackClient.h"

#include "FakeJackLibrary.h"
#include "RecordingAudioEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using abframework_testing::fakeJack;
using abframework_testing::FakeJackPort;
using OV::HAF::JackAudioDevice;

// Four outputs (the third named as `thirdName` says) and one input.
class ChannelEngine : public OV::HAF::testsupport::RecordingAudioEngine {
public:
    // The comma operator stores the count first and then makes true the result of the return
    // expression.
    bool getOutputChannelCount(int32_t* count) override { return *count = 4, true; }
    bool getInputChannelCount(int32_t* count) override { return *count = 1, true; }
    // False with an empty name means the engine has no name for that channel; the device then
    // falls back to a numbered one such as "Output 1".
    bool getOutputChannelName(int32_t index, std::string* name) override
    {
        *name = index == 2 ? thirdName : "";
        return index == 2;
    }
    // Can be changed in mid-test to act as an engine that renames its channel.
    std::string thirdName = "Main L";
};

class JackDriverStandIn : public OV::HAF::BaseDriver {
public:
    using BaseDriver::BaseDriver;
    std::string getName() override { return "Jack"; }
};

// The members are declared in the order they depend on each other: the driver takes the engine,
// the device takes the driver and the client. They are destroyed in reverse, so no pointer
// outlives its target.
class JackAudioDeviceTest : public testing::Test {
protected:
    void SetUp() override
    {
        fakeJack().ports.clear();
        fakeJack().renames = 0;
        fakeJack().frames = 256;
        ASSERT_TRUE(client_.open(nullptr));
        ASSERT_TRUE(device_.open());
    }
    void TearDown() override
    {
        // The device goes before the client, because its ports belong to the client's connection.
        // Tests that have already stopped or closed the device pass through here as well.
        device_.stop();
        device_.close();
        client_.close();
        fakeJack().noPortBuffers = false;
    }

    // Looks a port up by its full name, which is the client's name, a colon and the port's own
    // name. The result is nullptr when no such port is registered, and the tests use that to see
    // that a port has gone.
    FakeJackPort* Port(const std::string& name) { return fakeJack().find("Orvelle:" + name); }

    ChannelEngine engine_;
    JackDriverStandIn driver_{&engine_};
    OV::HAF::JackClient client_{abframework_testing::fakeJackApi()};
    JackAudioDevice device_{&driver_, &client_};
};

// The server dictates rate and period, so the setters accept just the value already in force:
// 48000 and 256 here. The buffer size range accordingly has equal ends. Even the matching rate is
// refused while the device runs or after it was closed.
TEST_F(JackAudioDeviceTest, TheServersRateAndPeriodAreTheOnlyOnesItTakes)
{
    int32_t rate = 0;
    EXPECT_TRUE(device_.getSampleRate(&rate));
    EXPECT_EQ(rate, 48000);
    EXPECT_FALSE(device_.setSampleRate(44100));
    EXPECT_TRUE(device_.setSampleRate(48000));
    uint32_t frames = 512;
    EXPECT_FALSE(device_.setBufferSize(&frames));
    frames = 256;
    EXPECT_TRUE(device_.setBufferSize(&frames));
    EXPECT_FALSE(device_.canSetBufferSize());
    int32_t minimum = 0;
    int32_t maximum = 0;
    EXPECT_TRUE(device_.getBufferSizeRange(&minimum, &maximum));
    EXPECT_EQ(minimum, 256);
    EXPECT_EQ(maximum, 256);

    ASSERT_TRUE(device_.start());
    EXPECT_FALSE(device_.setSampleRate(48000)) << "not while running";
    device_.stop();
    device_.close();
    EXPECT_FALSE(device_.getSampleRate(&rate));
    // The failed query leaves the caller's earlier value in place.
    EXPECT_EQ(rate, 48000);
    EXPECT_FALSE(device_.setSampleRate(48000));
    std::vector<int32_t> rates;
    EXPECT_FALSE(device_.getSampleRates(rates));
    EXPECT_TRUE(rates.empty());
}

// Port names count from 1, so channel 2 becomes "Out 3 - Main L", while a channel the engine does
// not name becomes "Output 1". The names the device reports are a separate matter: they keep the
// plain number and add the connected ports in parentheses.
TEST_F(JackAudioDeviceTest, PortsAreNamedAfterTheEnginesChannelsAndShowTheirConnections)
{
    ASSERT_TRUE(device_.setOutputChannelEnabled(2, true));
    ASSERT_TRUE(device_.setOutputChannelEnabled(0, true));
    ASSERT_TRUE(device_.setInputChannelEnabled(0, true));
    ASSERT_NE(Port("Out 3 - Main L"), nullptr);
    ASSERT_NE(Port("Output 1"), nullptr);
    ASSERT_NE(Port("Input 1"), nullptr);
    Port("Out 3 - Main L")->connections = {"system:playback_1", "system:playback_2"};

    std::string name;
    EXPECT_TRUE(device_.getOutputChannelName(2, &name));
    EXPECT_EQ(name, "Output 3 (system:playback_1, system:playback_2)");
    EXPECT_TRUE(device_.getOutputChannelName(0, &name));
    EXPECT_EQ(name, "Output 1");
    EXPECT_TRUE(device_.getOutputChannelName(1, &name)) << "a channel without a port still has its name";
    EXPECT_EQ(name, "Output 2");
    EXPECT_TRUE(device_.getInputChannelName(0, &name));
    EXPECT_EQ(name, "Port 1");
    // The engine has four outputs, so the valid indexes are 0 to 3.
    EXPECT_FALSE(device_.getOutputChannelName(4, &name));

    // Enabled again (a routing change): the port and its connections stay,
    // renamed only when the engine names its channel anew.
    FakeJackPort* kept = Port("Out 3 - Main L");
    ASSERT_TRUE(device_.setOutputChannelEnabled(2, true));
    EXPECT_EQ(Port("Out 3 - Main L"), kept);
    EXPECT_EQ(fakeJack().renames, 0);
    engine_.thirdName = "Piano L";
    ASSERT_TRUE(device_.setOutputChannelEnabled(2, true));
    EXPECT_EQ(Port("Out 3 - Piano L"), kept);
    EXPECT_EQ(kept->connections.size(), 2u);
    ASSERT_TRUE(device_.setOutputChannelEnabled(2, false));
    EXPECT_EQ(Port("Out 3 - Piano L"), nullptr);
    // Channel 2 has just been disabled, so this is the one output port left and its 300 frames are
    // the device's output latency.
    Port("Output 1")->latency = 300;
    uint32_t input = 0;
    uint32_t output = 0;
    EXPECT_TRUE(device_.getLatencies(&input, &output));
    EXPECT_EQ(output, 300u);
    device_.close();
    EXPECT_TRUE(fakeJack().ports.empty()) << "closing unregisters every port";
}

// Describes one reason for silence: a device that is not running, another thread holding it during
// the cycle, or a cycle length above the supported maximum.
struct SilentCycleCase {
    const char* name;
    bool running;
    bool busy;
    uint32_t frames;
};

// Whatever keeps a cycle from running the engine, the ports get silence:
// never the last cycle's samples again.
TEST_F(JackAudioDeviceTest, ACycleThatCannotRunTheEnginePlaysSilenceNeverAStaleBuffer)
{
    const SilentCycleCase cases[] = {
        {"stopped", false, false, 256},
        {"busy: a channel change holds the device", true, true, 256},
        {"a period beyond the buffers", true, false, JackAudioDevice::kMaxPeriodFrames + 1},
    };
    ASSERT_TRUE(device_.setOutputChannelEnabled(0, true));
    ASSERT_TRUE(device_.start());
    for (const SilentCycleCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.running)
            device_.stop();
        FakeJackPort* port = Port("Output 1");
        // Fills the port with samples that stand for the previous cycle's sound, so a cycle that
        // leaves the buffer untouched is noticed.
        std::fill(port->buffer.begin(), port->buffer.end(), 0.75f);
        const size_t buffers = engine_.bufferCount();
        const uint32_t silent = device_.getSilentCycleCount();
        std::thread change;
        if (c.busy) {
            fakeJack().holdRegistration = true;
            change = std::thread([&] { device_.setOutputChannelEnabled(1, true); });
            while (!fakeJack().registering.load())
                std::this_thread::yield();
        }
        // Has to return while the change is still blocked, as the registration is released further
        // down on this same thread. A cycle that waited for the device would hang the test.
        EXPECT_EQ(device_.processCycle(c.frames, 1000), 0);
        if (c.busy) {
            {
                // The flag is changed under the mutex so that the waiting thread cannot miss the
                // notification between testing the flag and going to sleep.
                std::lock_guard lock(fakeJack().mutex);
                fakeJack().holdRegistration = false;
            }
            fakeJack().released.notify_all();
            change.join();
        }
        EXPECT_EQ(engine_.bufferCount(), buffers) << "the engine did not run";
        EXPECT_EQ(device_.getSilentCycleCount(), silent + 1);
        const uint32_t written = std::min<uint32_t>(c.frames, uint32_t(port->buffer.size()));
        EXPECT_TRUE(std::all_of(port->buffer.begin(), port->buffer.begin() + written, [](float x) { return x == 0.0f; }));
        if (!c.running) {
            // Restores the running state that the following cases expect.
            ASSERT_TRUE(device_.start());
        }
    }
}

// Cycle lengths need not equal the server's period of 256: shorter, longer and odd ones each reach
// the engine as a single buffer of that length. The cycle's time is passed on as both input and
// output time.
TEST_F(JackAudioDeviceTest, EachCycleRunsTheEngineForItsOwnLengthAndAMissingPortBufferEndsIt)
{
    ASSERT_TRUE(device_.setOutputChannelEnabled(0, true));
    ASSERT_TRUE(device_.start());
    engine_.outputValue = 0.25f;
    for (const uint32_t frames : {256u, 100u, 441u, 1u, 17u}) {
        SCOPED_TRACE(frames);
        FakeJackPort* port = Port("Output 1");
        // The value -1 differs from the engine's 0.25, so it marks samples the cycle did not
        // write, including the one just past its end.
        std::fill(port->buffer.begin(), port->buffer.end(), -1.0f);
        EXPECT_EQ(device_.processCycle(frames, 5000), 0);
        const auto buffers = engine_.buffers();
        ASSERT_FALSE(buffers.empty());
        EXPECT_EQ(buffers.back().frames, frames);
        EXPECT_EQ(buffers.back().inputTime, 5000u);
        EXPECT_EQ(buffers.back().outputTime, 5000u);
        EXPECT_TRUE(std::all_of(port->buffer.begin(), port->buffer.begin() + frames, [](float x) { return x == 0.25f; }));
        EXPECT_EQ(port->buffer[frames], -1.0f) << "nothing written past the cycle";
    }
    // The output port stays registered but the library no longer supplies its buffer. The cycle
    // then reports an error code instead of the 0 it returns for both played and silent cycles.
    fakeJack().noPortBuffers = true;
    EXPECT_EQ(device_.processCycle(256, 6000), JackAudioDevice::kMissingPortBuffer);
}

} // namespace
