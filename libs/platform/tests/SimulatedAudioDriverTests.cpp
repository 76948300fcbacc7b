/*
 * Drives the simulated audio driver as a host would and checks listing, configuration, error
 * codes, timing, notifications and failures. The host callbacks write into one global record,
 * simulatedHost, which the fixture resets before each test and the test thread reads.
 * openWithOutputs takes a driver from the list to created buffers and then points the record at
 * both; it has to run before start(), because the switch callbacks use them. Each switch passes
 * through noteSwitch, which fills the outputs with values that the timing test later finds again
 * in the device's capture.
 */
#include "platform/SimulatedAudioDriver.h"

#include "platform/FloatingPointMode.h"
#include "platform/HostClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::audio;

namespace {

// What the host callbacks saw; plain functions reach it through this one record.
struct SimulatedHostLog {
    // Counts plain and timed switches alike, since both callbacks end in noteSwitch; timedSwitches
    // counts the timed ones alone. Equal counts therefore show that the plain callback was not
    // used.
    std::atomic<int64_t> switches{0};
    std::atomic<int64_t> timedSwitches{0};
    // -1 stands for no switch yet, so the first index has nothing to be compared with.
    std::atomic<int32_t> lastIndex{-1};
    // The callbacks only ever clear this flag, so a single bad switch anywhere in a run still
    // shows at the end. timesOnSchedule and switchesOnAudioThread work the same way.
    std::atomic<bool> indexAlternates{true};
    std::atomic<bool> timesOnSchedule{true};
    // Written by the first timed switch of a test, which is why SetUp resets the count and not
    // this value.
    std::atomic<int64_t> firstTime{0};
    std::atomic<int64_t> lastPosition{-1};
    std::atomic<double> lastRate{0.0};
    std::atomic<int32_t> lastSelector{0};
    std::atomic<int32_t> lastValue{0};
    std::atomic<double> reportedRate{0.0};
    std::atomic<bool> notifiedOnOtherThread{false};
    std::atomic<bool> switchesOnAudioThread{true};
    // The SSE register without its status flags, in the last switch.
    std::atomic<uint32_t> switchControlRegister{0};
    std::thread::id testThread;
    // This and the fields below are not atomic. They are set before start() and must stay
    // unchanged while the card runs, because its thread reads them.
    Driver* driver = nullptr;
    std::vector<BufferInfo>* outputs = nullptr;
    int32_t frames = 0;
    double rate = 0.0;
};

SimulatedHostLog simulatedHost;

void noteSwitch(int32_t index)
{
    // The exchange stores the new index and hands back the former one in one step. The two halves
    // have to take turns, 0, 1, 0, 1, so an equal pair means a half was repeated.
    const int32_t previous = simulatedHost.lastIndex.exchange(index);
    if (previous != -1 && previous == index)
        simulatedHost.indexAlternates = false;
    // Each output half gets the switch number, so the capture shows order.
    const auto number = simulatedHost.switches.fetch_add(1);
    if (!platform::isAudioThread())
        simulatedHost.switchesOnAudioThread = false;
    // The low six bits are exception flags that ordinary arithmetic sets and leaves set. They are
    // masked off so that the rest can be compared with a constant.
    simulatedHost.switchControlRegister = platform::FloatingPointMode::controlRegister() & ~0x3Fu;
    if (simulatedHost.outputs != nullptr) {
        // Every frame of a half gets the same value, for example 1003 for switch 3 on channel 1,
        // so the capture tells both the switch and the channel.
        for (const BufferInfo& info : *simulatedHost.outputs) {
            auto* samples = static_cast<float*>(info.buffers[index]);
            for (int32_t i = 0; i < simulatedHost.frames; ++i)
                samples[i] = float(number) + float(info.channel) * 1000.0f;
        }
    }
    // Comes after the fill and once per switch; the timing test compares the device's count of
    // these calls with its switch count.
    if (simulatedHost.driver != nullptr)
        simulatedHost.driver->outputReady();
}

// A plain switch carries no time information, so the position is asked of the driver, which must
// be set before the card starts. If the driver refuses, lastPosition keeps its former value.
void simulatedBufferSwitch(int32_t index, int32_t)
{
    int64_t position = 0;
    uint64_t time = 0;
    if (simulatedHost.driver->getSamplePosition(&position, &time) == kOk)
        simulatedHost.lastPosition = position;
    noteSwitch(index);
}

TimeInfo* simulatedTimedSwitch(TimeInfo* info, int32_t index, int32_t)
{
    const auto number = simulatedHost.timedSwitches.fetch_add(1);
    constexpr uint32_t kAllValid =
        TimeInfo::kSystemTimeValid | TimeInfo::kSamplePositionValid | TimeInfo::kSampleRateValid;
    // The first stamp is the origin of the schedule, with the first switch taken to be at position
    // 0. At 48000 Hz a switch at position 512 is then expected 10666666 ns later.
    if (number == 0)
        simulatedHost.firstTime = int64_t(info->systemTime);
    // Stamps lie on the card's grid: the time of a position is the first
    // stamp plus the position's frames at the rate, whatever the wake-ups
    // did (a drifting card would stamp its wake-up times).
    const auto expected = simulatedHost.firstTime + int64_t(double(info->samplePosition) * 1e9 / simulatedHost.rate);
    const int64_t previous = simulatedHost.lastPosition.exchange(info->samplePosition);
    // The 1000 ns leave room for rounding. Positions must be whole buffers and must rise, but they
    // may jump by several buffers, because late switches are skipped. The start value of -1 lets
    // position 0 pass.
    if (info->flags != kAllValid || std::llabs(int64_t(info->systemTime) - expected) > 1000 ||
        info->samplePosition % simulatedHost.frames != 0 || info->samplePosition <= previous)
        simulatedHost.timesOnSchedule = false;
    simulatedHost.lastRate = info->sampleRate;
    noteSwitch(index);
    return nullptr;
}

void simulatedRateDidChange(double rate)
{
    simulatedHost.reportedRate = rate;
    if (std::this_thread::get_id() != simulatedHost.testThread)
        simulatedHost.notifiedOnOtherThread = true;
}

int32_t simulatedMessage(int32_t selector, int32_t value, void*, double*)
{
    simulatedHost.lastSelector = selector;
    simulatedHost.lastValue = value;
    if (std::this_thread::get_id() != simulatedHost.testThread)
        simulatedHost.notifiedOnOtherThread = true;
    // Two different answers let the trigger test see that the host's return value travels back
    // through sendMessage.
    return selector == kEngineVersion ? 2 : 1;
}

class SimulatedAudioDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests add devices and change the null device's configuration, and the listing test
        // counts on fixed places in the list, so each test starts from a reset.
        resetSimulatedDevices();
        simulatedHost.switches = 0;
        simulatedHost.timedSwitches = 0;
        simulatedHost.lastIndex = -1;
        simulatedHost.indexAlternates = true;
        simulatedHost.timesOnSchedule = true;
        simulatedHost.lastPosition = -1;
        simulatedHost.notifiedOnOtherThread = false;
        simulatedHost.switchesOnAudioThread = true;
        simulatedHost.switchControlRegister = 0;
        simulatedHost.testThread = std::this_thread::get_id();
        simulatedHost.driver = nullptr;
        simulatedHost.outputs = nullptr;
    }
    void TearDown() override
    {
        // The driver is destroyed while the record still points at live buffers; only then are the
        // pointers cleared, so that they do not outlast what they point to.
        driver.reset();
        simulatedHost.driver = nullptr;
        simulatedHost.outputs = nullptr;
        resetSimulatedDevices();
    }

    // Opens `name`, creates buffers for every output channel and remembers them.
    void openWithOutputs(const std::string& name, int32_t frames, bool timed)
    {
        const auto entries = listDrivers();
        const auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; });
        ASSERT_NE(entry, entries.end());
        // On a second call within one test the new driver is opened first, and the assignment then
        // destroys the old one. The caller has stopped it and disposed of its buffers by then.
        driver = openDriver(entry->id);
        ASSERT_NE(driver, nullptr);
        ASSERT_TRUE(driver->init(nullptr));
        int32_t inputs = 0;
        int32_t outputCount = 0;
        ASSERT_EQ(driver->getChannels(&inputs, &outputCount), kOk);
        // simulatedHost.outputs points at this vector itself, and createBuffers fills in the two
        // half pointers of its elements. The vector must not be changed while the card runs.
        buffers.clear();
        for (int32_t i = 0; i < outputCount; ++i)
            buffers.push_back(BufferInfo{0, i, {nullptr, nullptr}});
        // The timed callback is optional: with a null pointer in its place the card makes plain
        // switches. The struct is a member, so its address stays valid after this function
        // returns.
        callbacks = Callbacks{simulatedBufferSwitch, simulatedRateDidChange, simulatedMessage,
                              timed ? simulatedTimedSwitch : nullptr};
        ASSERT_EQ(driver->createBuffers(buffers.data(), int32_t(buffers.size()), frames, &callbacks), kOk);
        double rate = 0.0;
        ASSERT_EQ(driver->getSampleRate(&rate), kOk);
        simulatedHost.driver = driver.get();
        simulatedHost.outputs = &buffers;
        simulatedHost.frames = frames;
        simulatedHost.rate = rate;
    }

    // TearDown resets this by hand, because members are destroyed in reverse order and the
    // callbacks and buffers would otherwise go before the driver.
    std::unique_ptr<Driver> driver;
    std::vector<BufferInfo> buffers;
    Callbacks callbacks{};
};

TEST_F(SimulatedAudioDriverTest, ListsNullThenWavFileThenAddedDevices)
{
    ASSERT_NE(addSimulatedDevice("Sim One", {}), nullptr);
    ASSERT_NE(addSimulatedDevice("Sim Two", {}), nullptr);
    EXPECT_EQ(addSimulatedDevice("Sim One", {}), nullptr) << "a taken name";
    EXPECT_EQ(addSimulatedDevice(kNullDeviceName, {}), nullptr);

    const auto entries = listDrivers();
    // Only the first four places are fixed; the list may go on with further drivers.
    ASSERT_GE(entries.size(), 4u);
    EXPECT_EQ(entries[0].name, "Null Audio Device");
    EXPECT_EQ(entries[1].name, kWavFileDeviceName);
    EXPECT_EQ(entries[2].name, "Sim One");
    EXPECT_EQ(entries[3].name, "Sim Two");
    for (const auto& entry : entries)
        EXPECT_NE(openDriver(entry.id), nullptr) << entry.id;
    EXPECT_EQ(openDriver("simulated:Nobody"), nullptr);
    EXPECT_EQ(openDriver(""), nullptr);

    EXPECT_TRUE(removeSimulatedDevice("Sim One"));
    EXPECT_FALSE(removeSimulatedDevice(kNullDeviceName));
    // Removing a device closes the gap, so the second added device moves from place 3 to place 2.
    EXPECT_EQ(listDrivers()[2].name, "Sim Two");
}

TEST_F(SimulatedAudioDriverTest, ReportsItsConfiguration)
{
    SimulatedDriverConfig config;
    config.inputs = 3;
    config.outputs = 5;
    config.inputType = kInt24MSB;
    config.outputType = kInt32LSB20;
    config.inputNames = {"Mic \xC3\xA9", "A name longer than thirty-one bytes in all"};
    config.rates = {44100.0, 96000.0};
    config.rate = 96000.0;
    config.minimumFrames = 64;
    config.maximumFrames = 1024;
    config.preferredFrames = 192;
    config.granularity = 64;
    config.inputLatency = 300;
    config.clockSources = {"Internal", "Word clock", "S/PDIF"};
    config.clockSource = 1;
    addSimulatedDevice("Configured", config);

    auto configured = openDriver("simulated:Configured");
    EXPECT_EQ(configured->getChannels(nullptr, nullptr), kNotPresent) << "before init";
    ASSERT_TRUE(configured->init(nullptr));
    EXPECT_EQ(configured->getDriverName(), "Configured");

    int32_t inputs = 0, outputs = 0;
    ASSERT_EQ(configured->getChannels(&inputs, &outputs), kOk);
    EXPECT_EQ(inputs, 3);
    EXPECT_EQ(outputs, 5);

    struct ChannelCase {
        int32_t isInput, channel;
        Error result;
        SampleType type;
        const char* name;
    };
    // Names pass through as bytes and are cut after 31 of them. The third input has no configured
    // name and gets one counted from 1, as does output channel 4 with "Output 5". The last two
    // rows ask for a channel one past the three inputs and for a negative one; their type and name
    // are not compared.
    const ChannelCase channelCases[] = {
        {1, 0, kOk, kInt24MSB, "Mic \xC3\xA9"},
        {1, 1, kOk, kInt24MSB, "A name longer than thirty-one b"},
        {1, 2, kOk, kInt24MSB, "Input 3"},
        {0, 4, kOk, kInt32LSB20, "Output 5"},
        {1, 3, kInvalidParameter, kFloat32LSB, ""},
        {0, -1, kInvalidParameter, kFloat32LSB, ""},
    };
    for (const auto& c : channelCases) {
        ChannelInfo info;
        info.isInput = c.isInput;
        info.channel = c.channel;
        EXPECT_EQ(configured->getChannelInfo(&info), c.result) << c.isInput << "/" << c.channel;
        if (c.result == kOk) {
            EXPECT_EQ(info.type, c.type);
            EXPECT_STREQ(info.name, c.name);
            EXPECT_EQ(info.isActive, 0) << "no buffers yet";
        }
    }

    int32_t minimum = 0, maximum = 0, preferred = 0, granularity = 0;
    ASSERT_EQ(configured->getBufferSize(&minimum, &maximum, &preferred, &granularity), kOk);
    EXPECT_EQ(std::vector<int32_t>({minimum, maximum, preferred, granularity}),
              std::vector<int32_t>({64, 1024, 192, 64}));
    // The output latency is left unset in the configuration, so it follows the buffer size: the
    // preferred 192 here, and 128 once buffers of that size exist further down.
    int32_t inputLatency = 0, outputLatency = 0;
    ASSERT_EQ(configured->getLatencies(&inputLatency, &outputLatency), kOk);
    EXPECT_EQ(inputLatency, 300);
    EXPECT_EQ(outputLatency, 192) << "the buffer size when not set";

    EXPECT_EQ(configured->canSampleRate(44100.0), kOk);
    EXPECT_EQ(configured->canSampleRate(48000.0), kNoClock);
    // A refused rate must leave the current one alone, which is why 96000 is still expected below.
    EXPECT_EQ(configured->setSampleRate(48000.0), kNoClock);
    double rate = 0.0;
    ASSERT_EQ(configured->getSampleRate(&rate), kOk);
    EXPECT_EQ(rate, 96000.0);
    ASSERT_EQ(configured->setSampleRate(44100.0), kOk);

    ClockSource sources[4];
    // The count goes both ways: the room in the array on the way in, the number of entries filled
    // on the way out. It is therefore set again before each later call.
    int32_t count = 2;
    ASSERT_EQ(configured->getClockSources(sources, &count), kOk);
    EXPECT_EQ(count, 2) << "only the room given";
    count = 4;
    ASSERT_EQ(configured->getClockSources(sources, &count), kOk);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(sources[2].name, "S/PDIF");
    // The weights 1, 2 and 4 put three flags into one number: with flags of 0 or 1, a sum of 2
    // means that the second source alone is current.
    EXPECT_EQ(sources[0].isCurrentSource + 2 * sources[1].isCurrentSource + 4 * sources[2].isCurrentSource, 2);
    EXPECT_EQ(configured->setClockSource(3), kInvalidParameter);
    ASSERT_EQ(configured->setClockSource(2), kOk);

    // The card keeps rate and clock source when the driver is reopened.
    configured.reset();
    auto reopened = openDriver("simulated:Configured");
    ASSERT_TRUE(reopened->init(nullptr));
    ASSERT_EQ(reopened->getSampleRate(&rate), kOk);
    EXPECT_EQ(rate, 44100.0);
    count = 4;
    ASSERT_EQ(reopened->getClockSources(sources, &count), kOk);
    EXPECT_EQ(sources[2].isCurrentSource, 1);

    // Buffer sizes outside the range or off the granularity are refused.
    BufferInfo one{0, 0, {nullptr, nullptr}};
    Callbacks callbacks{simulatedBufferSwitch, simulatedRateDidChange, simulatedMessage, nullptr};
    // 32 lies below the minimum of 64 and 2048 above the maximum of 1024, while 100 is in range
    // but 36 frames past a multiple of 64.
    for (const int32_t frames : {32, 100, 2048})
        EXPECT_EQ(reopened->createBuffers(&one, 1, frames, &callbacks), kInvalidParameter) << frames;
    // Input 3 is one past the last of three. The refusal must leave no buffers behind, or the
    // valid call after it would fail with kInvalidMode.
    BufferInfo wrongChannel{1, 3, {nullptr, nullptr}};
    EXPECT_EQ(reopened->createBuffers(&wrongChannel, 1, 128, &callbacks), kInvalidParameter);
    ASSERT_EQ(reopened->createBuffers(&one, 1, 128, &callbacks), kOk);
    EXPECT_EQ(reopened->createBuffers(&one, 1, 128, &callbacks), kInvalidMode) << "buffers exist";
    ChannelInfo active;
    active.channel = 0;
    ASSERT_EQ(reopened->getChannelInfo(&active), kOk);
    EXPECT_EQ(active.isActive, 1);
    ASSERT_EQ(reopened->getLatencies(&inputLatency, &outputLatency), kOk);
    EXPECT_EQ(outputLatency, 128) << "the created buffers' size";
    EXPECT_EQ(reopened->disposeBuffers(), kOk);
    EXPECT_EQ(reopened->disposeBuffers(), kInvalidMode);
}

// The bounds are uneven because skipped switches lower the count, while running ahead is not
// allowed for beyond a small margin. For an expected 46.875 they accept about 30.5 to 54.6; the
// added 3 matters most when few switches are expected.
void expectSwitchesNear(double switches, double expected)
{
    EXPECT_LE(switches, expected * 1.1 + 3.0);
    EXPECT_GE(switches, expected * 0.65);
}

TEST_F(SimulatedAudioDriverTest, KeepsCardTimeWithoutDrift)
{
    SimulatedDriverConfig config;
    config.rate = 48000.0;
    // This is 192000 frames, four seconds at 48000 Hz. The size check below needs the capture to
    // hold the whole run of about half a second.
    config.captureFrames = 480 * 400;
    // The configuration has to be in place before opening, because openWithOutputs reads the rate
    // that the schedule check then uses.
    findSimulatedDevice(kNullDeviceName)->setConfig(config);
    openWithOutputs(kNullDeviceName, 512, true);

    // The real time between start and stop is measured, since a sleep may last longer than asked.
    const int64_t begin = platform::performanceCounter();
    ASSERT_EQ(driver->start(), kOk);
    EXPECT_TRUE(findSimulatedDevice(kNullDeviceName)->isRunning());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int64_t elapsed = platform::performanceCounter() - begin;
    ASSERT_EQ(driver->stop(), kOk);

    // 93.75 switches a second. The card never runs ahead of its grid; a busy
    // machine may hold it back (late switches are skipped), so only a period
    // off by a large factor fails. The time stamps prove the grid itself.
    const double expected = double(elapsed) / 1e9 * 48000.0 / 512.0;
    expectSwitchesNear(double(simulatedHost.timedSwitches.load()), expected);
    EXPECT_GT(simulatedHost.timedSwitches.load(), 30);
    EXPECT_EQ(simulatedHost.switches.load(), simulatedHost.timedSwitches.load()) << "the timed callback is preferred";
    EXPECT_TRUE(simulatedHost.indexAlternates);
    EXPECT_TRUE(simulatedHost.timesOnSchedule);
    EXPECT_EQ(simulatedHost.lastRate.load(), 48000.0);

    // The capture shows each switch's halves in order.
    auto device = findSimulatedDevice(kNullDeviceName);
    EXPECT_EQ(device->outputReadyCount(), device->switchCount());
    for (int32_t channel : {0, 1}) {
        const auto bytes = device->capturedOutput(channel);
        ASSERT_EQ(bytes.size(), size_t(device->switchCount()) * 512 * sizeof(float));
        // The n-th stretch of the capture belongs to switch n, as both counts begin at 0. Its
        // first and last samples are looked at: for switch 2 they lie at bytes 4096 and 6140.
        // memcpy reads them from raw bytes without needing float alignment.
        for (int64_t n = 0; n < device->switchCount(); ++n) {
            float first = 0.0f, last = 0.0f;
            std::memcpy(&first, bytes.data() + n * 512 * 4, 4);
            std::memcpy(&last, bytes.data() + (n * 512 + 511) * 4, 4);
            ASSERT_EQ(first, float(n) + 1000.0f * float(channel)) << n;
            ASSERT_EQ(last, first);
        }
    }
    const int64_t stoppedAt = device->switchCount();
    // 30 ms is nearly three periods of 10.7 ms, so a card that kept running would show up in the
    // count.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(device->switchCount(), stoppedAt) << "no switch after stop";
    EXPECT_FALSE(device->isRunning());
}

// A card that reports a rate of 0 still runs, at the rate a host assumes.
TEST_F(SimulatedAudioDriverTest, ACardWithoutAUsableRateStillKeepsTime)
{
    SimulatedDriverConfig config;
    config.rate = 0.0;
    findSimulatedDevice(kNullDeviceName)->setConfig(config);
    // Plain switches are used here because their callback does not calculate with the rate,
    // whereas the timed one divides by it.
    openWithOutputs(kNullDeviceName, 256, false);
    auto device = findSimulatedDevice(kNullDeviceName);
    ASSERT_EQ(driver->start(), kOk);
    // The time limit turns a card that stands still into a failed check instead of a hang.
    EXPECT_TRUE(device->waitForSwitches(4, std::chrono::seconds(5)));
    ASSERT_EQ(driver->stop(), kOk);
}

TEST_F(SimulatedAudioDriverTest, PlainSwitchReadsSamplePositionAndFollowsRateChanges)
{
    openWithOutputs(kNullDeviceName, 256, false);
    int64_t position = 0;
    uint64_t time = 0;
    EXPECT_EQ(driver->getSamplePosition(&position, &time), kNotPresent) << "not running";
    auto device = findSimulatedDevice(kNullDeviceName);
    ASSERT_EQ(driver->start(), kOk);
    ASSERT_TRUE(device->waitForSwitches(5, std::chrono::seconds(5)));
    EXPECT_EQ(simulatedHost.lastPosition.load() % 256, 0);
    // Positions start at 0 and rise by at least one buffer a switch, so the fifth is at 1024 or
    // later; skipped switches only raise it.
    EXPECT_GE(simulatedHost.lastPosition.load(), 4 * 256);

    // The card turns to 96 kHz: the host hears it from another thread and
    // the switches come twice as often.
    EXPECT_TRUE(device->reportSampleRate(96000.0));
    // The record is read without waiting, so this relies on reportSampleRate returning after the
    // host callback has run.
    EXPECT_EQ(simulatedHost.reportedRate.load(), 96000.0);
    EXPECT_TRUE(simulatedHost.notifiedOnOtherThread);
    double rate = 0.0;
    ASSERT_EQ(driver->getSampleRate(&rate), kOk);
    EXPECT_EQ(rate, 96000.0);
    // Two more switches let the new period take hold before the counting begins.
    ASSERT_TRUE(device->waitForSwitches(device->switchCount() + 2, std::chrono::seconds(5)));
    const int64_t begin = platform::performanceCounter();
    const int64_t first = device->switchCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int64_t switches = device->switchCount() - first;
    // 96000 / 256 is 375 switches a second, or 112.5 in 300 ms; at the old rate of 48000 the count
    // would be half that and fall below the lower bound.
    const double expected = double(platform::performanceCounter() - begin) / 1e9 * 96000.0 / 256.0;
    expectSwitchesNear(double(switches), expected);
    ASSERT_EQ(driver->stop(), kOk);
    EXPECT_TRUE(simulatedHost.indexAlternates);
}

// The card's thread is an audio thread: its switches come in the audio
// floating-point mode without a scope setting it, and the thread that
// started the card stays as it was.
TEST_F(SimulatedAudioDriverTest, SwitchesComeOnAnAudioThreadInTheAudioMode)
{
    for (const bool timed : {false, true}) {
        SCOPED_TRACE(timed ? "timed switches" : "plain switches");
        openWithOutputs(kNullDeviceName, 64, timed);
        auto device = findSimulatedDevice(kNullDeviceName);
        ASSERT_EQ(driver->start(), kOk);
        // The target is relative to the current count, so the second pass waits for new switches
        // whether or not reopening the device restarts the count.
        ASSERT_TRUE(device->waitForSwitches(device->switchCount() + 3, std::chrono::seconds(5)));
        ASSERT_EQ(driver->stop(), kOk);
        // The next pass opens the same device again and creates its own buffers, so these have to
        // go first.
        ASSERT_EQ(driver->disposeBuffers(), kOk);
        EXPECT_TRUE(simulatedHost.switchesOnAudioThread);
#if defined(__x86_64__) || defined(__i386__)
        // The register exists only on x86 processors; elsewhere just the thread checks apply.
        EXPECT_EQ(simulatedHost.switchControlRegister.load(), platform::FloatingPointMode::kAudioControlRegister);
#endif
        EXPECT_FALSE(platform::isAudioThread());
    }
}

TEST_F(SimulatedAudioDriverTest, TriggersReachTheHostFromADriverThread)
{
    auto device = findSimulatedDevice(kNullDeviceName);
    EXPECT_FALSE(device->sendMessage(kResetRequest).has_value()) << "no buffers, no callbacks";
    EXPECT_FALSE(device->reportSampleRate(44100.0));
    // Puts the defaults back, so the rest of the test does not depend on what the refused rate
    // report did to the device.
    device->setConfig(SimulatedDriverConfig{});

    openWithOutputs(kNullDeviceName, 256, true);
    for (const int32_t selector : {kResetRequest, kBufferSizeChange, kResyncRequest, kLatenciesChanged, kOverload,
                                   kSupportsTimeInfo, kEngineVersion}) {
        // Cleared for each message, so that every selector has to arrive on another thread by
        // itself and not lean on an earlier one.
        simulatedHost.notifiedOnOtherThread = false;
        const auto answer = device->sendMessage(selector, selector * 10);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, selector == kEngineVersion ? 2 : 1);
        EXPECT_EQ(simulatedHost.lastSelector.load(), selector);
        EXPECT_EQ(simulatedHost.lastValue.load(), selector * 10);
        EXPECT_TRUE(simulatedHost.notifiedOnOtherThread);
    }
    // A changed buffer size is what the driver then reports.
    auto config = device->config();
    config.preferredFrames = 1024;
    device->setConfig(config);
    EXPECT_TRUE(device->sendMessage(kBufferSizeChange).has_value());
    int32_t preferred = 0;
    // Sizes that are not wanted may be passed as null. The driver was opened before the change and
    // must report the new size without being reopened.
    ASSERT_EQ(driver->getBufferSize(nullptr, nullptr, &preferred, nullptr), kOk);
    EXPECT_EQ(preferred, 1024);

    // A panel that changes the rate and asks for a reset while open.
    device->setControlPanelAction([&] {
        device->reportSampleRate(88200.0);
        device->sendMessage(kResetRequest);
    });
    // Cleared so that the reset request found below can only come from the panel action. The
    // checks follow controlPanel() directly, so the action has to be finished when it returns.
    simulatedHost.lastSelector = 0;
    ASSERT_EQ(driver->controlPanel(), kOk);
    EXPECT_EQ(simulatedHost.reportedRate.load(), 88200.0);
    EXPECT_EQ(simulatedHost.lastSelector.load(), kResetRequest);

    ASSERT_EQ(driver->disposeBuffers(), kOk);
    EXPECT_FALSE(device->sendMessage(kResetRequest).has_value()) << "no callbacks after disposeBuffers";
}

TEST_F(SimulatedAudioDriverTest, FailureSwitches)
{
    SimulatedDriverConfig fails;
    fails.initFails = true;
    addSimulatedDevice("Fails", fails);
    auto failing = openDriver("simulated:Fails");
    // A failed init leaves the driver as if init had not been called: getChannels answers
    // kNotPresent, as in the configuration test before init.
    EXPECT_FALSE(failing->init(nullptr));
    EXPECT_EQ(failing->getChannels(nullptr, nullptr), kNotPresent);

    SimulatedDriverConfig nullBuffer;
    nullBuffer.leavesNullBuffer = true;
    addSimulatedDevice("Null buffer", nullBuffer);
    auto leaving = openDriver("simulated:Null buffer");
    ASSERT_TRUE(leaving->init(nullptr));
    // Two channels show how narrow the fault is: only the second half of the second channel stays
    // null, and createBuffers still reports kOk, so a host learns of it only from the pointers.
    BufferInfo infos[2] = {{0, 0, {nullptr, nullptr}}, {0, 1, {nullptr, nullptr}}};
    Callbacks callbacks{simulatedBufferSwitch, simulatedRateDidChange, simulatedMessage, nullptr};
    ASSERT_EQ(leaving->createBuffers(infos, 2, 256, &callbacks), kOk);
    EXPECT_NE(infos[0].buffers[0], nullptr);
    EXPECT_NE(infos[0].buffers[1], nullptr);
    EXPECT_NE(infos[1].buffers[0], nullptr);
    EXPECT_EQ(infos[1].buffers[1], nullptr);

    // A device that aborts the process in init, as a broken driver would.
    SimulatedDriverConfig aborts;
    aborts.initAborts = true;
    addSimulatedDevice("Aborts", aborts);
    auto aborting = openDriver("simulated:Aborts");
    // The abort ends the whole process, so it happens in a child; fork gives the child its own
    // copy of the opened driver, and the test run goes on in the parent.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        aborting->init(nullptr);
        // Reached only if init returns. A normal exit makes the WIFSIGNALED check fail, and _exit
        // skips the exit handlers and stream buffers that the child inherited from the test run.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
}

TEST(SampleTypeBytes, FollowsTheTable)
{
    // Plain integers are used so that numbers without a sample type can be listed too; for those
    // the size is 0. The 32-bit types with a second number in their name still take 4 bytes.
    const std::pair<int32_t, int32_t> cases[] = {
        {kInt16MSB, 2},   {kInt24MSB, 3},   {kInt32MSB, 4},   {kFloat32MSB, 4}, {kFloat64MSB, 8},
        {kInt32MSB16, 4}, {kInt32MSB24, 4}, {kInt16LSB, 2},   {kInt24LSB, 3},   {kInt32LSB, 4},
        {kFloat32LSB, 4}, {kFloat64LSB, 8}, {kInt32LSB16, 4}, {kInt32LSB24, 4}, {5, 0},
        {7, 0},           {12, 0},          {21, 0},          {28, 0},          {-1, 0},
    };
    for (const auto& [type, bytes] : cases)
        EXPECT_EQ(sampleTypeBytes(SampleType(type)), bytes) << type;
}

} // namespace
