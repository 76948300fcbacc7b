/*
 * Runs ASIODevice, ASIODriver and the driver registry against simulated cards and checks what
 * reaches the engine and the cards' output. A test adds its cards first, then calls scan, which
 * builds the driver from the cards present at that moment, and then opens devices by name. Buffers
 * arrive on the card's own thread, so tests wait for counts instead of sleeping, and set the
 * engine's duringBuffer hook only while no switch can run it. Work that a driver message posts to
 * the UI thread happens when the test calls deliverPostedUiMessages.
 */
#include "DriverSampleGoldens.h"
#include "RecordingAudioEngine.h"

#include "abframework/ASIODevice.h"
#include "abframework/ASIODriver.h"
#include "platform/SimulatedAudioDriver.h"
#include "platform/WavFileAudioDriver.h"
#include "testing/TempFolder.h"
#include "uia/Application.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <future>
#include <thread>

namespace OV::HAF {
namespace {

using namespace platform::audio;
using testsupport::RecordingAudioEngine;
using Clock = std::chrono::steady_clock;

// Devices over the platform's simulated cards, which keep card time on a
// thread of their own and record what the output halves held.
class ASIODeviceTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The driver and its devices go before the simulated cards they run on are reset.
        driver.reset();
        resetSimulatedDevices();
    }

    std::shared_ptr<SimulatedDevice> addCard(const std::string& name, const SimulatedDriverConfig& config = {})
    {
        // The card is returned so that a test can change its configuration or read its state
        // later, behind the device's back.
        auto card = addSimulatedDevice(name, config);
        EXPECT_NE(card, nullptr) << name;
        return card;
    }

    // The driver lists the cards installed now.
    void scan()
    {
        driver = std::make_unique<ASIODriver>(&engine);
        driver->scanDevices();
    }

    ASIODevice* device(const std::string& name)
    {
        // Looks through the registry's ids in order, so the first device of that name wins; ids
        // without a device are passed over.
        for (int32_t id = 0; id < driver->getRegistry().getCount(); ++id) {
            AudioDevice* found = driver->findDevice(id);
            if (found != nullptr && found->getName() == name) return static_cast<ASIODevice*>(found);
        }
        ADD_FAILURE() << "no device " << name;
        return nullptr;
    }

    // Opened with every channel enabled.
    ASIODevice* openAll(const std::string& name)
    {
        // Null when the device is missing or will not open, which callers check with ASSERT_NE.
        // The channels are enabled before any start, so the start makes buffers for all of them.
        ASIODevice* d = device(name);
        if (d == nullptr || !d->open()) return nullptr;
        int32_t inputs = 0;
        int32_t outputs = 0;
        d->getInputChannelCount(&inputs);
        d->getOutputChannelCount(&outputs);
        for (int32_t c = 0; c < outputs; ++c) EXPECT_TRUE(d->setOutputChannelEnabled(c, true));
        for (int32_t c = 0; c < inputs; ++c) EXPECT_TRUE(d->setInputChannelEnabled(c, true));
        return d;
    }

    // The engine records the card's buffers and those of switchHere in one list; the thread id
    // tells them apart.
    size_t buffersOnThisThread()
    {
        size_t count = 0;
        for (const auto& buffer : engine.buffers()) count += buffer.thread == std::this_thread::get_id() ? 1 : 0;
        return count;
    }

    // Runs the device's buffer switch on this thread through its callback
    // set, as its driver does; tried again while the card's own switch has
    // the device.
    void switchHere(ASIODevice* d, TimeInfo time, int32_t index = 0)
    {
        // A call that finds the device taken by the card's thread records nothing here, so an
        // unchanged count means try again, for two seconds at most.
        const size_t before = buffersOnThisThread();
        const auto end = Clock::now() + std::chrono::seconds(2);
        while (buffersOnThisThread() == before && Clock::now() < end) {
            // Each try gets a fresh copy because the callback takes a pointer it may write
            // through.
            TimeInfo copy = time;
            ASIODevice::callbackSets[size_t(d->getCallbackSlot())].bufferSwitchTimeInfo(&copy, index, 0);
        }
        ASSERT_GT(buffersOnThisThread(), before);
    }

    // Declared before the driver and so destroyed after it, since the driver keeps a pointer to
    // the engine.
    RecordingAudioEngine engine;
    std::unique_ptr<ASIODriver> driver;
};

// 64 frames make short buffers, so waiting for a few switches takes little time, and the expected
// byte counts and times below follow from 64.
SimulatedDriverConfig smallBufferCard(int32_t inputs, int32_t outputs)
{
    SimulatedDriverConfig config;
    config.inputs = inputs;
    config.outputs = outputs;
    config.preferredFrames = 64;
    return config;
}

// The position in the platform's list serves as the registry's id; -1 when no driver has the name.
int32_t asioRegistryIdOf(const std::string& name)
{
    const auto entries = listDrivers();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == name) return int32_t(i);
    return -1;
}

// The size includes the terminating zero, so a 20-letter name needs 21 bytes. In 20 bytes it
// becomes 16 letters and three dots, in 10 bytes six letters and three dots; below four bytes even
// the dots are cut.
TEST_F(ASIODeviceTest, DriverNamesFitEveryBufferSize)
{
    addCard("ABCDEFGHIJKLMNOPQRST");
    addCard("ABCDEFGHIJKLMNOPQRS");
    addCard(std::string(200, 'x'));
    addCard(std::string(126, 'a') + "\xC3\xA9"); // the 2-byte letter would end past the 127 kept bytes
    ASIODriverRegistry registry;
    const int32_t twenty = asioRegistryIdOf("ABCDEFGHIJKLMNOPQRST");
    // Nineteen letters and the zero fill 20 bytes exactly, the longest name that size takes
    // without dots.
    const int32_t nineteen = asioRegistryIdOf("ABCDEFGHIJKLMNOPQRS");

    struct Case {
        int32_t id;
        size_t size;
        int32_t result;
        const char* text;
    };
    const Case cases[] = {
        {twenty, 10, 0, "ABCDEF..."},
        {nineteen, 20, 0, "ABCDEFGHIJKLMNOPQRS"},
        {twenty, 20, 0, "ABCDEFGHIJKLMNOP..."},
        {twenty, 21, 0, "ABCDEFGHIJKLMNOPQRST"},
        {twenty, 4, 0, "..."},
        {twenty, 3, 0, ".."},
        {twenty, 2, 0, "."},
        {twenty, 1, 0, ""},
        {twenty, 0, ASIODriverRegistry::kInvalidArgument, nullptr},
        {-1, 20, ASIODriverRegistry::kNoSuchDriver, nullptr},
        {registry.getCount(), 20, ASIODriverRegistry::kNoSuchDriver, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "id " << c.id << " size " << c.size);
        char buffer[64];
        // The fill value makes a write past the given size visible.
        std::memset(buffer, 0x7F, sizeof buffer);
        EXPECT_EQ(registry.getDriverName(c.id, buffer, c.size), c.result);
        if (c.text != nullptr) {
            EXPECT_STREQ(buffer, c.text);
        }
        // Starts at the size passed in, so for size 0 the whole buffer must be untouched.
        for (size_t i = c.size; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0x7F) << "wrote byte " << i;
    }
    char buffer[256];
    EXPECT_EQ(registry.getDriverName(twenty, nullptr, 20), ASIODriverRegistry::kInvalidArgument);
    // Long names keep 127 bytes, and never half a letter.
    ASSERT_EQ(registry.getDriverName(asioRegistryIdOf(std::string(200, 'x')), buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(buffer), std::string(127, 'x'));
    ASSERT_EQ(registry.getDriverName(asioRegistryIdOf(std::string(126, 'a') + "\xC3\xA9"), buffer, sizeof buffer), 0);
    // The name has 128 bytes; cutting it at 127 would leave the first byte of the last letter
    // alone, so that letter goes entirely and 126 bytes remain.
    EXPECT_EQ(std::string(buffer), std::string(126, 'a'));
}

// While a driver is loaded, a second open of its id is refused and leaves the caller's pointer
// null; after closeDriver the same id opens again.
TEST_F(ASIODeviceTest, RegistryLoadsEachDriverOnce)
{
    addCard("Card");
    ASIODriverRegistry registry;
    const int32_t id = asioRegistryIdOf("Card");
    Driver* loaded = nullptr;
    EXPECT_EQ(registry.openDriver(id, nullptr), ASIODriverRegistry::kInvalidArgument);
    EXPECT_EQ(registry.openDriver(registry.getCount(), &loaded), ASIODriverRegistry::kNoSuchDriver);
    ASSERT_EQ(registry.openDriver(id, &loaded), 0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getDriverName(), "Card");
    Driver* again = nullptr;
    EXPECT_EQ(registry.openDriver(id, &again), ASIODriverRegistry::kAlreadyLoaded);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(registry.closeDriver(id), 0);
    EXPECT_EQ(registry.openDriver(id, &again), 0);
}

// Only the exact name is left out: a longer name that merely contains it is still listed. The null
// and WAV-file devices come first although the test never adds them.
TEST_F(ASIODeviceTest, ScanListsEveryDriverButTheDirectXWrapper)
{
    addCard("ASIO DirectX Full Duplex Driver");
    addCard("Old ASIO DirectX Full Duplex Driver");
    scan();
    EXPECT_EQ(engine.added, (std::vector<std::string>{kNullDeviceName, kWavFileDeviceName,
                                                      "Old ASIO DirectX Full Duplex Driver"}));
    EXPECT_EQ(driver->getName(), "ASIO");

    driver.reset();
    // Destroying the driver takes its devices out of the engine in the order they were added.
    EXPECT_EQ(engine.removed, engine.added);
}

// Uses an engine of its own and its startDrivers instead of the fixture's scan, to check which
// driver the engine itself puts first.
TEST_F(ASIODeviceTest, EngineMakesTheDriverFirstAmongAudioDrivers)
{
    RecordingAudioEngine started;
    ASSERT_TRUE(started.startDrivers());
    ASSERT_FALSE(started.getAudioDrivers().empty());
    EXPECT_EQ(started.getAudioDrivers().front()->getName(), "ASIO");
    EXPECT_EQ(started.added.front(), kNullDeviceName);
}

// The null device, the WAV-file device and 15 cards make 17 devices for 16 callback slots. The
// card that fails to start is tried first, so a slot it kept would shift the numbers expected
// below.
TEST_F(ASIODeviceTest, SixteenDevicesOpenAndASeventeenthWaitsForAFreeSlot)
{
    SimulatedDriverConfig failing;
    failing.initFails = true;
    addCard("Refuses", failing);
    for (int i = 0; i < 15; ++i) addCard("Card " + std::to_string(i));
    scan();

    // A driver that fails to start holds no slot.
    ASIODevice* refusing = device("Refuses");
    EXPECT_FALSE(refusing->open());
    EXPECT_FALSE(refusing->isOpen());
    EXPECT_EQ(refusing->getCallbackSlot(), -1);

    std::vector<ASIODevice*> devices{device(kNullDeviceName), device(kWavFileDeviceName)};
    for (int i = 0; i < 15; ++i) devices.push_back(device("Card " + std::to_string(i)));
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(devices[size_t(i)]->open()) << i;
        EXPECT_EQ(devices[size_t(i)]->getCallbackSlot(), i);
    }
    ASIODevice* seventeenth = devices[16];
    EXPECT_FALSE(seventeenth->open());
    EXPECT_FALSE(seventeenth->isOpen());
    EXPECT_FALSE(devices[3]->open()) << "already open";

    // Closing device 5 frees the only slot, so the device that was refused before must now get
    // exactly that one.
    devices[5]->close();
    EXPECT_EQ(devices[5]->getCallbackSlot(), -1);
    ASSERT_TRUE(seventeenth->open());
    EXPECT_EQ(seventeenth->getCallbackSlot(), 5);
}

// Each card has one peculiarity: no channels, an output type or a null buffer that must stop the
// start, no outputs, or an input type that costs only the inputs.
TEST_F(ASIODeviceTest, StartNeedsChannelsAndDriverBuffersItCanConvert)
{
    addCard("Silent", smallBufferCard(0, 0));
    SimulatedDriverConfig refused = smallBufferCard(2, 2);
    refused.outputType = SampleType(5);
    auto refusedCard = addCard("Refused type", refused);
    SimulatedDriverConfig holey = smallBufferCard(2, 2);
    holey.leavesNullBuffer = true;
    auto holeyCard = addCard("Null buffer", holey);
    SimulatedDriverConfig inputOnly = smallBufferCard(2, 0);
    inputOnly.inputType = kInt24MSB;
    addCard("Inputs only", inputOnly);
    SimulatedDriverConfig oddInput = smallBufferCard(2, 2);
    oddInput.inputType = SampleType(6);
    addCard("Odd input type", oddInput);
    scan();

    ASIODevice* silent = openAll("Silent");
    ASSERT_NE(silent, nullptr);
    EXPECT_FALSE(silent->start());

    // Refused sample types and missing buffers give the driver's buffers back,
    // so a start once the driver is right succeeds.
    for (const auto& [name, card] : {std::pair{"Refused type", refusedCard}, std::pair{"Null buffer", holeyCard}}) {
        SCOPED_TRACE(name);
        ASIODevice* d = openAll(name);
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->start());
        EXPECT_FALSE(d->isRunning());
        // Zero frames on the card show that its buffers were given back after the failed start.
        EXPECT_EQ(card->bufferFrames(), 0);
        uint32_t frames = 0;
        EXPECT_TRUE(d->getBufferSize(&frames));
        EXPECT_EQ(frames, 64u) << "the driver's preferred size again";
        // Only the card's configuration changes; the device stays open and keeps its enabled
        // channels, so the second start shows that the first left nothing behind.
        card->setConfig(smallBufferCard(2, 2));
        EXPECT_TRUE(d->start());
        d->stop();
    }

    // Without outputs the inputs still run; an input type without a
    // converter leaves the inputs silent but runs the outputs.
    for (const char* name : {"Inputs only", "Odd input type"}) {
        SCOPED_TRACE(name);
        ASIODevice* d = openAll(name);
        ASSERT_NE(d, nullptr);
        // The engine counts the buffers of all devices together, so each round waits for three
        // more than it found.
        const size_t before = engine.bufferCount();
        ASSERT_TRUE(d->start());
        EXPECT_TRUE(engine.waitForBuffers(before + 3));
        d->stop();
    }
}

// The engine plays a constant 0.5 and the captured bytes must match the expected pattern for each
// sample type. A wrong byte order, shift or sample stride shows in some frame.
TEST_F(ASIODeviceTest, EverySampleTypeReachesTheDriverHalves)
{
    for (const auto& c : testsupport::kHalfLevel) {
        SimulatedDriverConfig config = smallBufferCard(0, 1);
        config.outputType = c.type;
        // Room for exactly the four buffers waited for below; whatever the card plays after them
        // is not captured.
        config.captureFrames = 4 * 64;
        addCard("Type " + std::to_string(c.type), config);
    }
    scan();
    engine.outputValue = 0.5f;
    for (const auto& c : testsupport::kHalfLevel) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type);
        const std::string name = "Type " + std::to_string(c.type);
        auto card = findSimulatedDevice(name);
        ASIODevice* d = openAll(name);
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(d->start());
        ASSERT_TRUE(card->waitForSwitches(4, std::chrono::seconds(2)));
        d->stop();
        d->close();
        const std::vector<uint8_t> captured = card->capturedOutput(0);
        // The pattern's length is the sample size: a type with three bytes per sample gives 4 * 64
        // * 3 = 768 bytes.
        ASSERT_EQ(captured.size(), 4 * 64 * c.half.size());
        for (size_t frame = 0; frame < 4 * 64; ++frame)
            ASSERT_EQ(std::vector<uint8_t>(captured.begin() + frame * c.half.size(),
                                           captured.begin() + (frame + 1) * c.half.size()),
                      c.half)
                << "frame " << frame;
    }
}

// While this thread is inside a buffer, the card's own switches find the device taken. They must
// leave silence in the halves; otherwise the card would repeat what was played last.
TEST_F(ASIODeviceTest, SkippedBufferPlaysSilence)
{
    SimulatedDriverConfig config = smallBufferCard(0, 1);
    // Space for 4000 buffers, so the held ones still fall within the capture even when switchHere
    // needs several tries.
    config.captureFrames = 64 * 4000;
    auto card = addCard("Card", config);
    scan();
    ASIODevice* d = openAll("Card");
    ASSERT_NE(d, nullptr);
    engine.outputValue = 0.5f;
    ASSERT_TRUE(d->start());
    ASSERT_TRUE(card->waitForSwitches(4, std::chrono::seconds(2)));

    // A switch on this thread holds the device while the card switches on.
    const int64_t playedBefore = card->switchCount() - 1;
    int64_t firstHeld = -1;
    const auto here = std::this_thread::get_id();
    engine.duringBuffer = [&] {
        // The hook also runs for the card's own buffers, which must not wait here.
        if (std::this_thread::get_id() != here) return;
        // With n switches counted, buffer n may have begun before this thread took the device, so
        // n + 1 is the first one surely held. Waiting for two more makes sure that buffers n + 1
        // and n + 2 are both finished while the device is still held.
        firstHeld = card->switchCount() + 1;
        EXPECT_TRUE(card->waitForSwitches(firstHeld + 2, std::chrono::seconds(2)));
    };
    switchHere(d, TimeInfo{});
    engine.duringBuffer = nullptr;
    d->stop();

    const std::vector<uint8_t> captured = card->capturedOutput(0);
    const size_t bufferBytes = 64 * 4;
    ASSERT_GE(captured.size(), size_t(firstHeld + 2) * bufferBytes);
    auto buffer = [&](int64_t k) {
        return std::vector<uint8_t>(captured.begin() + k * bufferBytes, captured.begin() + (k + 1) * bufferBytes);
    };
    std::vector<uint8_t> half(bufferBytes);
    // The four bytes are 0.5 as a little-endian float.
    for (size_t i = 0; i < bufferBytes; i += 4) std::memcpy(&half[i], "\x00\x00\x00\x3F", 4);
    EXPECT_EQ(buffer(playedBefore), half);
    EXPECT_EQ(buffer(firstHeld), std::vector<uint8_t>(bufferBytes, 0));
    EXPECT_EQ(buffer(firstHeld + 1), std::vector<uint8_t>(bufferBytes, 0));
}

// The first switch reports that it has begun and then sleeps for 50 ms. stop is called within that
// time and may return only after the switch has ended.
TEST_F(ASIODeviceTest, StopWaitsForTheSwitchInProgress)
{
    auto card = addCard("Card", smallBufferCard(2, 2));
    scan();
    ASIODevice* d = openAll("Card");
    ASSERT_NE(d, nullptr);

    std::promise<std::thread::id> entered;
    std::atomic<bool> signalled{false};
    Clock::time_point switchEnded;
    // Set while no switch runs: the driver's thread only reads it.
    engine.duringBuffer = [&] {
        // Later switches pass straight through; setting the promise a second time would throw.
        if (signalled.exchange(true)) return;
        entered.set_value(std::this_thread::get_id());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        switchEnded = Clock::now();
    };
    ASSERT_TRUE(d->start());
    // Blocks until the switch is under way, so the stop cannot come before it.
    const std::thread::id switchThread = entered.get_future().get();
    d->stop();
    const Clock::time_point stopped = Clock::now();
    engine.duringBuffer = nullptr;

    EXPECT_NE(switchThread, std::this_thread::get_id());
    // switchEnded is written on the card's thread; it can be read here because stop has waited for
    // that switch.
    EXPECT_GE(stopped, switchEnded);
    EXPECT_FALSE(d->isRunning());
    EXPECT_FALSE(card->isRunning());
    EXPECT_EQ(card->bufferFrames(), 0) << "buffers disposed";
    EXPECT_TRUE(d->isOpen());
}

// The WAV-file device reads the halves on its own thread after each switch;
// a stop that cleared them while that thread still read would tear a buffer
// of the recording (and is a data race).
TEST_F(ASIODeviceTest, StopClearsTheHalvesOnlyAfterTheRecordingDeviceLeftThem)
{
    testing_support::TempFolder folder;
    // The path is set before the device opens and cleared after it closes, so later tests do not
    // write to this folder.
    setWavFilePath(folder.file("out.wav"));
    SimulatedDriverConfig config = smallBufferCard(0, 1);
    findSimulatedDevice(kWavFileDeviceName)->setConfig(config);
    scan();
    ASIODevice* d = openAll(kWavFileDeviceName);
    ASSERT_NE(d, nullptr);
    engine.outputValue = 0.5f;
    ASSERT_TRUE(d->start());
    // Waited for through the host's side of a switch, which the device's
    // reads of the halves come after.
    ASSERT_TRUE(engine.waitForBuffers(8));
    d->stop();
    d->close();
    setWavFilePath("");

    std::ifstream in(folder.file("out.wav"), std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    constexpr size_t kFloatHeaderBytes = 58;
    constexpr size_t kBufferBytes = 64 * sizeof(float);
    // Eight buffers were waited for, so at least that many must be in the file after its 58 header
    // bytes.
    ASSERT_GE(bytes.size(), kFloatHeaderBytes + 8 * kBufferBytes);
    // Only whole buffers may have been written.
    ASSERT_EQ((bytes.size() - kFloatHeaderBytes) % kBufferBytes, 0u);
    bool silent = false;
    for (size_t at = kFloatHeaderBytes, k = 0; at < bytes.size(); at += kBufferBytes, ++k) {
        std::vector<float> samples(64);
        std::memcpy(samples.data(), bytes.data() + at, kBufferBytes);
        const float first = samples[0];
        // The engine fills a buffer with a single value, so two values within one mean that the
        // halves changed while they were being read.
        for (float sample : samples) ASSERT_EQ(sample, first) << "buffer " << k << " torn";
        ASSERT_TRUE(first == 0.5f || first == 0.0f) << "buffer " << k;
        // Played, then silence once the stop began; never played again.
        if (first == 0.0f) silent = true;
        // Once a silent buffer has appeared, sound may not come back: the only order allowed is
        // 0.5, then 0.
        ASSERT_FALSE(silent && first != 0.0f) << "buffer " << k;
        if (k == 0) EXPECT_EQ(first, 0.5f);
    }
}

// A rate marked valid in the time info comes first, then the driver's rate, and 44100 stands in
// for 0. For 64 frames that gives 2000 us at 32000, 1333 us at 48000 and 1451 us at 44100.
TEST_F(ASIODeviceTest, TimeWindowFollowsTheRateAndCountsRateZeroAs44100)
{
    auto card = addCard("Card", smallBufferCard(0, 2));
    scan();
    ASIODevice* d = openAll("Card");
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->start());

    struct Case {
        double driverRate; // 0: the driver answers a rate of 0
        uint32_t flags;
        double reported;
        uint64_t windowUs; // 64 frames
    };
    const Case cases[] = {
        {48000, TimeInfo::kSampleRateValid, 32000, 2000},
        {48000, 0, 32000, 1333},
        {0, 0, 0, 1451},
        {0, TimeInfo::kSampleRateValid, 0, 1451},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.driverRate << " / " << c.reported);
        card->reportSampleRate(c.driverRate);
        TimeInfo time;
        time.flags = c.flags;
        time.sampleRate = c.reported;
        switchHere(d, time);
        const auto buffers = engine.buffers();
        // Searched from the back, so it finds the buffer this round's switchHere has just made and
        // not one from an earlier case.
        auto mine = std::find_if(buffers.rbegin(), buffers.rend(),
                                 [](const auto& b) { return b.thread == std::this_thread::get_id(); });
        ASSERT_NE(mine, buffers.rend());
        // Input and output time lie one window to either side of the switch's own time or
        // otherwise add up to two windows, hence the factor 2.
        EXPECT_EQ(mine->outputTime - mine->inputTime, 2 * c.windowUs);
    }
    d->stop();
}

// The driver's thread only gets its answer; the reload waits in the UI queue until the test
// delivers it. The card then has new buffers and runs on without a start from the test.
TEST_F(ASIODeviceTest, ResetReloadsTheDriverOnTheUIThreadAndKeepsItRunning)
{
    auto card = addCard("Card"); // 256 frames: 20 switches take 100 ms
    scan();
    ASIODevice* d = openAll("Card");
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->start());
    ASSERT_TRUE(card->waitForSwitches(20, std::chrono::seconds(2)));

    EXPECT_EQ(card->sendMessage(kResetRequest), 1);
    EXPECT_EQ(card->sendMessage(kBufferSizeChange), 1);
    EXPECT_EQ(card->sendMessage(kLatenciesChanged), 1);
    // Nothing happens on the driver's thread.
    ASSERT_TRUE(card->waitForSwitches(25, std::chrono::seconds(2)));
    // Five more switches have passed since the messages, enough for work done on the driver's
    // thread to have shown.
    EXPECT_TRUE(engine.sizeChanges().empty());

    EXPECT_EQ(UIA::deliverPostedUiMessages(), 3u);
    EXPECT_TRUE(d->isRunning());
    EXPECT_TRUE(card->isRunning());
    // The card had passed 25 switches, so a count below 20 means that it started counting again.
    EXPECT_LT(card->switchCount(), 20) << "buffers made anew";
    const size_t before = engine.bufferCount();
    EXPECT_TRUE(engine.waitForBuffers(before + 3));
    const auto sizes = engine.sizeChanges();
    // Three messages were delivered, but only two of them report a size to the engine.
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], std::make_pair(static_cast<AudioDevice*>(d), int32_t(256)));
    EXPECT_EQ(sizes[1], sizes[0]);

    // A device closed by the time its reset arrives stays closed.
    d->stop();
    // Sent while the device is still open, so the message is posted; the close comes before its
    // delivery.
    EXPECT_EQ(d->asioMessage(kResetRequest, 0), 1);
    d->close();
    EXPECT_EQ(UIA::deliverPostedUiMessages(), 1u);
    EXPECT_FALSE(d->isOpen());
}

TEST_F(ASIODeviceTest, ControlPanelReportsARateChangeOnceAndHoldsTheDriversMessages)
{
    auto card = addCard("Card", smallBufferCard(2, 2));
    scan();
    ASIODevice* d = openAll("Card");
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->start());
    EXPECT_FALSE(d->hasControlPanel()) << "a driver without a panel offers none";

    // The action plays the part of a user in the panel: while it is open, the driver asks for a
    // reset and changes its rate.
    card->setControlPanelAction([&] {
        EXPECT_EQ(card->sendMessage(kResetRequest), 1);
        EXPECT_TRUE(card->reportSampleRate(96000));
    });
    EXPECT_TRUE(d->hasControlPanel());
    EXPECT_TRUE(d->showControlPanel());
    const auto changes = engine.rateChanges();
    // The rate is reported once for the whole panel visit, with the value it ended on.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], std::make_pair(static_cast<AudioDevice*>(d), int32_t(96000)));
    // The reset request was answered with 1 but is not waiting in the queue, so the device is not
    // reloaded a second time.
    EXPECT_EQ(UIA::deliverPostedUiMessages(), 0u) << "the reload took the reset's place";
    EXPECT_TRUE(d->isRunning());

    card->setControlPanelAction({});
    EXPECT_FALSE(d->hasControlPanel());
    EXPECT_TRUE(d->showControlPanel());
    EXPECT_EQ(engine.rateChanges().size(), 1u) << "no change, no report";

    // Outside the panel the driver's report reaches the engine at once.
    EXPECT_TRUE(card->reportSampleRate(44100));
    ASSERT_EQ(engine.rateChanges().size(), 2u);
    EXPECT_EQ(engine.rateChanges()[1].second, 44100);
    d->stop();
}

// The reported output latency is the driver's value less one buffer of 64 frames, and not below 0:
// 100 gives 36, 40 gives 0. getOutputLatency gives the driver's full value.
TEST_F(ASIODeviceTest, LatenciesLeaveOutTheBufferBeingPlayed)
{
    auto card = addCard("Card", smallBufferCard(2, 2));
    scan();
    ASIODevice* d = device("Card");
    uint32_t input = 1;
    uint32_t output = 1;
    EXPECT_FALSE(d->getLatencies(&input, &output));
    // Both started at 1, so a sum of 0 shows that the failed call cleared them.
    EXPECT_EQ(input + output, 0u);
    ASSERT_TRUE(d->open());

    struct Case {
        int32_t driverInput; // -1: the card answers its buffer size
        int32_t driverOutput;
        uint32_t input;
        uint32_t output;
        int32_t outputLatency;
    };
    const Case cases[] = {{300, 40, 300, 0, 40}, {300, 100, 300, 36, 100}, {-1, -1, 64, 0, 64}, {0, 64, 0, 0, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.driverInput << " / " << c.driverOutput);
        SimulatedDriverConfig config = smallBufferCard(2, 2);
        config.inputLatency = c.driverInput;
        config.outputLatency = c.driverOutput;
        // The device stays open throughout; each case relies on the latencies being asked from the
        // card anew.
        card->setConfig(config);
        ASSERT_TRUE(d->getLatencies(&input, &output));
        EXPECT_EQ(input, c.input);
        EXPECT_EQ(output, c.output);
        int32_t latency = -1;
        ASSERT_TRUE(d->getOutputLatency(&latency));
        EXPECT_EQ(latency, c.outputLatency);
    }
}

// Calls the device directly with each selector, then repeats a few through the callback the card
// holds.
TEST_F(ASIODeviceTest, MessagesAreAnsweredByTheSelectorTable)
{
    auto card = addCard("Card", smallBufferCard(2, 2));
    scan();
    ASIODevice* d = openAll("Card");
    ASSERT_NE(d, nullptr);

    // The index is the selector. The -1 at index 1 is never compared, because that selector's
    // answer depends on its value and is checked on its own below.
    const int32_t answers[] = {0, -1, 2, 1, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0}; // selectors 0..17
    for (int32_t selector = 0; selector < 18; ++selector)
        if (selector != kSelectorSupported) {
            EXPECT_EQ(d->asioMessage(selector, 0), answers[selector]) << selector;
        }
    for (int32_t value = 0; value < 18; ++value) {
        // Being supported differs from answering nonzero: 8 is supported although its own answer
        // is 0.
        const bool supported = value == 2 || value == 3 || value == 4 || value == 5 || value == 6 || value == 7
                               || value == 8 || value == 10 || value == 15;
        EXPECT_EQ(d->asioMessage(kSelectorSupported, value), supported ? 1 : 0) << value;
    }
    d->close(); // the posted events find the device closed
    // Of all the calls above, three post work for the UI thread; asking whether a selector is
    // supported posts nothing.
    EXPECT_EQ(UIA::deliverPostedUiMessages(), 3u);
    EXPECT_FALSE(d->isOpen());

    // The same answers through the driver's own callback.
    d = openAll("Card");
    ASSERT_TRUE(d->start());
    EXPECT_EQ(card->sendMessage(kSelectorSupported, kSupportsTimeCode), 1);
    EXPECT_EQ(card->sendMessage(kSupportsTimeCode), 0);
    EXPECT_EQ(card->sendMessage(kEngineVersion), 2);
    d->stop();
}

// A card's xrun reaches the engine through the driver's overload message,
// once per xrun, on the card's thread before the buffer that follows it.
TEST_F(ASIODeviceTest, XrunsReachTheEngineBeforeTheirBuffer)
{
    auto card = addCard("Card", smallBufferCard(0, 2));
    scan();
    ASIODevice* d = openAll("Card");
    ASSERT_NE(d, nullptr);
    std::atomic<int> overloadsSeenInBuffers{0};
    // Keeps the number of overloads the engine already knew of inside each buffer, which shows
    // that the reports came first.
    engine.duringBuffer = [&] { overloadsSeenInBuffers.store(engine.overloads.load()); };
    ASSERT_TRUE(d->start());
    ASSERT_TRUE(engine.waitForBuffers(2));
    EXPECT_EQ(engine.overloads.load(), 0);
    card->reportOverloads(2);
    // Four further buffers leave time for an xrun reported twice to push the count past 2.
    const size_t after = engine.bufferCount() + 4;
    ASSERT_TRUE(engine.waitForBuffers(after));
    d->stop();
    EXPECT_EQ(engine.overloads.load(), 2);
    EXPECT_EQ(overloadsSeenInBuffers.load(), 2);
}

// The byte E9 alone is not valid UTF-8 and is taken as a Latin letter, becoming C3 A9; a name that
// already is valid UTF-8 must pass unchanged, not be converted twice.
TEST_F(ASIODeviceTest, ChannelNamesOfBothSidesComeAsUTF8)
{
    SimulatedDriverConfig config = smallBufferCard(2, 1);
    config.inputNames = {"Micro \xE9", "Mikrofon f\xC3\xBCr"};
    config.outputNames = {"Sortie \xE9"};
    addCard("Card", config);
    scan();
    ASIODevice* d = device("Card");
    std::string name = "stale";
    // On a closed device the call fails and also empties the string, so no stale name stays with
    // the caller.
    EXPECT_FALSE(d->getInputChannelName(0, &name));
    EXPECT_EQ(name, "");
    ASSERT_TRUE(d->open());
    ASSERT_TRUE(d->getInputChannelName(0, &name));
    EXPECT_EQ(name, "Micro \xC3\xA9");
    ASSERT_TRUE(d->getInputChannelName(1, &name));
    EXPECT_EQ(name, "Mikrofon f\xC3\xBCr") << "already UTF-8";
    ASSERT_TRUE(d->getOutputChannelName(0, &name));
    EXPECT_EQ(name, "Sortie \xC3\xA9");
    // The card has one output, so index 1 is out of range.
    EXPECT_FALSE(d->getOutputChannelName(1, &name));
}

// Walks one device through its states: closed, open, and running, when rate and clock are locked
// but a channel may still change.
TEST_F(ASIODeviceTest, RatesClocksAndChannelsOfAnOpenDevice)
{
    SimulatedDriverConfig config = smallBufferCard(2, 2);
    config.rates = {44100, 7000, 48000, 96000};
    config.clockSources = {"Internal", "Word Clock", "ADAT"};
    config.clockSource = 1;
    auto card = addCard("Card", config);
    scan();
    ASIODevice* d = device("Card");
    int32_t rate = 0;
    EXPECT_FALSE(d->getSampleRate(&rate));
    // The closed device reports failure but still fills in 48000.
    EXPECT_EQ(rate, 48000);
    std::vector<int32_t> rates{1};
    EXPECT_FALSE(d->getSampleRates(rates));
    EXPECT_TRUE(rates.empty());

    d = openAll("Card");
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->getSampleRates(rates));
    // The card also accepts 7000, which the device leaves out of its list.
    EXPECT_EQ(rates, (std::vector<int32_t>{44100, 48000, 96000}));
    // Neither 22050 nor 0 is among the card's rates.
    EXPECT_FALSE(d->setSampleRate(22050));
    EXPECT_FALSE(d->setSampleRate(0));
    ASSERT_TRUE(d->setSampleRate(96000));
    ASSERT_TRUE(d->getSampleRate(&rate));
    EXPECT_EQ(rate, 96000);

    std::vector<std::string> clocks;
    ASSERT_TRUE(d->getClockSources(clocks));
    EXPECT_EQ(clocks, (std::vector<std::string>{"Internal", "Word Clock", "ADAT"}));
    int32_t clock = -1;
    ASSERT_TRUE(d->getClockSource(&clock));
    EXPECT_EQ(clock, 1);
    EXPECT_TRUE(d->hasClockSources());
    ASSERT_TRUE(d->setClockSource(2));
    ASSERT_TRUE(d->getClockSource(&clock));
    EXPECT_EQ(clock, 2);

    ASSERT_TRUE(d->start());
    EXPECT_FALSE(d->setSampleRate(48000)) << "running";
    EXPECT_FALSE(d->setClockSource(0)) << "running";
    // Has no effect while the device runs, as the two checks after it show.
    d->close();
    EXPECT_TRUE(d->isOpen()) << "close waits for stop";
    EXPECT_TRUE(d->isRunning());

    // Changing a channel of a running device restarts it.
    ASSERT_TRUE(d->setOutputChannelEnabled(1, false));
    EXPECT_TRUE(d->isRunning());
    bool enabled = true;
    ASSERT_TRUE(d->isOutputChannelEnabled(1, &enabled));
    EXPECT_FALSE(enabled);
    // The running flag alone would not prove that the restart worked, so the test waits for two
    // more buffers.
    const size_t before = engine.bufferCount();
    EXPECT_TRUE(engine.waitForBuffers(before + 2));
    d->stop();
    d->close();
    EXPECT_FALSE(d->isOpen());
}

} // namespace
} // namespace OV::HAF
