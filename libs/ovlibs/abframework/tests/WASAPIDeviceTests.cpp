// A WASAPI device over endpoints of a fake system: the rates and block
// sizes it offers, its channel names, and its audio thread, which the test
// runs period by period as the card: what each period plays, when capture
// data reaches the engine, shared-mode packets held for the next period,
// endpoints lost or unplugged while streaming.

#include "FakeEndpointSystem.h"
#include "RecordingAudioEngine.h"

#include "abframework/WASAPIDevice.h"
#include "abframework/WASAPIDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace OV::HAF {
namespace {

using namespace testsupport;
using platform::audio::kEndpointUnplugged;

// Bounded only against a hang; the waits end in frames the test counts.
template <typename Done>
bool PollUntil(Done done)
{
    // The steady clock does not follow changes to the system time, so the limit stays 20 seconds.
    // The condition is tested before the limit, so it is checked at least once.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Mix format, device format and the single exclusive rate all agree, so an endpoint runs at the
// same rate in both modes unless a test changes it. The samples are 32-bit floats, which
// PlayedChannel depends on.
FakeEndpoint Render(const std::string& id, const std::string& description, uint32_t rate = 48000,
                    uint16_t channels = 2)
{
    FakeEndpoint endpoint = Endpoint(id, "Card", description, EndpointFlow::Render);
    endpoint.mix = Format(rate, channels, 32, 32, true);
    endpoint.device = Format(rate, channels, 32, 32, true);
    endpoint.exclusiveRates = {rate};
    return endpoint;
}

FakeEndpoint Capture(const std::string& id, const std::string& description, uint32_t rate = 48000,
                     uint16_t channels = 2)
{
    // A capture endpoint differs from a render endpoint in its flow alone; the formats and rates
    // carry over.
    FakeEndpoint endpoint = Render(id, description, rate, channels);
    endpoint.info.flow = EndpointFlow::Capture;
    return endpoint;
}

// One value per frame of the played float samples of channel `channel`.
std::vector<float> PlayedChannel(FakeStream& stream, uint32_t channel)
{
    const std::vector<uint8_t> bytes = stream.played();
    const uint32_t channels = stream.format().channels;
    std::vector<float> frames;
    // Steps through interleaved frames of 4-byte samples: channel 1 of a stereo stream is read at
    // byte offsets 4, 12, 20 and so on. An incomplete sample at the end is left out.
    for (size_t offset = size_t(channel) * 4; offset + 4 <= bytes.size(); offset += size_t(channels) * 4) {
        float value = 0.0f;
        // Copied byte by byte, since the byte buffer may not be read through a float pointer.
        std::memcpy(&value, bytes.data() + offset, 4);
        frames.push_back(value);
    }
    return frames;
}

class WASAPIDeviceTest : public testing::Test {
protected:
    // The driver works with a pointer to the engine member, so it goes while the fixture is still
    // whole.
    void TearDown() override { driver.reset(); }

    WASAPIDevice* Scan(bool exclusive, const std::string& id)
    {
        // The new driver is built before the assignment destroys the old one. Treat device
        // pointers from an earlier Scan as gone after this line.
        driver = std::make_unique<WASAPIDriver>(&engine, exclusive, system);
        EXPECT_TRUE(driver->scanDevices());
        auto* device = static_cast<WASAPIDevice*>(driver->findDevice(id));
        EXPECT_NE(device, nullptr) << id;
        return device;
    }
    // Open, every channel enabled, started.
    WASAPIDevice* Run(bool exclusive, const std::string& id, uint32_t frames)
    {
        WASAPIDevice* device = Scan(exclusive, id);
        // Only a missing device or a failed open gives nullptr. Later failures are recorded as
        // expectations and the device is still returned.
        if (device == nullptr || !device->open())
            return nullptr;
        // Size and channels are set before start, because enabling a channel on a running device
        // can restart it and change its streams.
        EXPECT_TRUE(device->setBufferSize(&frames));
        int32_t inputs = 0;
        int32_t outputs = 0;
        device->getInputChannelCount(&inputs);
        device->getOutputChannelCount(&outputs);
        for (int32_t c = 0; c < outputs; ++c)
            EXPECT_TRUE(device->setOutputChannelEnabled(c, true));
        for (int32_t c = 0; c < inputs; ++c)
            EXPECT_TRUE(device->setInputChannelEnabled(c, true));
        EXPECT_TRUE(device->start());
        return device;
    }
    // Each buffer plays one step more than the last.
    void CountInOutputs(float step)
    {
        engine.outputValue.store(step);
        // The buffer being computed gets the current value and the step is added for the next one:
        // 0.125, 0.25, 0.375. Load and store are separate operations, so the audio thread has to
        // be the only writer once it runs.
        engine.duringBuffer = [this, step] { engine.outputValue.store(engine.outputValue.load() + step); };
    }

    std::shared_ptr<FakeEndpointSystem> system = std::make_shared<FakeEndpointSystem>();
    RecordingAudioEngine engine;
    std::unique_ptr<WASAPIDriver> driver;
};

TEST_F(WASAPIDeviceTest, ARenderEndpointPlaysEachBlockAtTheWakeUpAfterTheOneThatComputedIt)
{
    system->add(Render("out", "Speakers", 44100));
    // Multiples of 0.125 are exact in binary, so the played samples can be compared for equality.
    CountInOutputs(0.125f);
    // 441 frames at 44.1 kHz are a period of 10 ms.
    WASAPIDevice* device = Run(true, "out", 441);
    ASSERT_NE(device, nullptr);
    FakeStream* stream = system->stream("out");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->period(), 441u);
    // The first wake-up needs no period: the endpoint's event starts signalled.
    ASSERT_TRUE(engine.waitForBuffers(1));
    // Waiting for the engine after each period keeps the test in step with the audio thread.
    // Without it a period could be played before its block was ready and count as an underrun.
    for (size_t period = 1; period <= 4; ++period) {
        stream->playPeriod();
        ASSERT_TRUE(engine.waitForBuffers(period + 1));
    }
    for (uint32_t channel : {0u, 1u}) {
        const std::vector<float> played = PlayedChannel(*stream, channel);
        // Four periods of 441 frames make 1764 per channel. Five buffers have been computed by
        // now, but only the first two have been heard.
        ASSERT_EQ(played.size(), 4u * 441);
        // The stream's silent first period, the silent prepared block, then
        // the blocks of the first and second buffer.
        const float expected[] = {0.0f, 0.0f, 0.125f, 0.25f};
        // The division picks the period: frame 882 is the first of the third period and expects
        // 0.125.
        for (size_t frame = 0; frame < played.size(); ++frame)
            ASSERT_EQ(played[frame], expected[frame / 441]) << "frame " << frame;
    }
    for (const auto& buffer : engine.buffers())
        EXPECT_EQ(buffer.frames, 441u);
    EXPECT_EQ(stream->underruns.load(), 0);
    device->stop();
    EXPECT_FALSE(device->isRunning());
    // The stream is released by stop, so the pointer taken above must not be used from here on.
    EXPECT_EQ(system->stream("out"), nullptr) << "stop releases the stream";
}

TEST_F(WASAPIDeviceTest, ARenderAndACaptureEndpointWakeTheThreadOnlyTogether)
{
    system->add(Render("out", "Speakers", 44100));
    system->add(Capture("in", "Line In", 44100));
    // Both endpoints belong to the adapter "Card", so the scan puts them in one device and Run
    // enables the channels of both, although it is looked up by the output alone.
    WASAPIDevice* device = Run(true, "out", 441);
    ASSERT_NE(device, nullptr);
    FakeStream* render = system->stream("out");
    FakeStream* capture = system->stream("in");
    ASSERT_NE(render, nullptr);
    ASSERT_NE(capture, nullptr);
    ASSERT_TRUE(engine.waitForBuffers(1));
    // The packet comes before the render period, so it is already waiting when the second of the
    // two signals wakes the thread.
    capture->deliverPacket(441, 0.5f);
    render->playPeriod();
    ASSERT_TRUE(engine.waitForBuffers(2));
    capture->deliverPacket(441, -0.25f);
    // Only the capture side has signalled: no wake-up can have come.
    EXPECT_EQ(engine.bufferCount(), 2u);
    render->playPeriod();
    ASSERT_TRUE(engine.waitForBuffers(3));
    // Index 0 is the buffer of the first wake-up, computed before any packet came, so the checks
    // begin at index 1.
    const std::vector<RecordingAudioEngine::Buffer> buffers = engine.buffers();
    ASSERT_EQ(buffers[1].firstInputSamples, (std::vector<float>{0.5f, 0.5f})) << "processed at the same wake-up";
    ASSERT_EQ(buffers[2].firstInputSamples, (std::vector<float>{-0.25f, -0.25f}));
}

TEST_F(WASAPIDeviceTest, ASharedCaptureKeepsASecondPacketForTheNextWakeUpAndRestartsOnAThird)
{
    system->add(Capture("in", "Microphone", 48000));
    WASAPIDevice* device = Run(false, "in", 480);
    ASSERT_NE(device, nullptr);
    FakeStream* capture = system->stream("in");
    ASSERT_NE(capture, nullptr);
    ASSERT_EQ(capture->period(), 480u);
    ASSERT_TRUE(engine.waitForBuffers(1));
    // The last argument holds back the signal, so both packets are queued before the single
    // wake-up that the next call causes.
    capture->deliverPacket(480, 0.25f, false);
    capture->deliverPacket(480, 0.75f);
    ASSERT_TRUE(engine.waitForBuffers(2));
    EXPECT_EQ(engine.buffers()[1].firstInputSamples, (std::vector<float>{0.25f, 0.25f}));
    EXPECT_EQ(capture->resets.load(), 0);
    // The next wake-up delivers the kept packet first, and keeps the new one.
    capture->deliverPacket(480, -0.5f);
    ASSERT_TRUE(engine.waitForBuffers(3));
    EXPECT_EQ(engine.buffers()[2].firstInputSamples, (std::vector<float>{0.75f, 0.75f}));
    // The start made by Run is already counted, so the restart is measured as a difference.
    const int startsBefore = capture->starts.load();
    // Two more behind the kept one: the stream has fallen behind.
    capture->deliverPacket(480, 0.1f, false);
    capture->deliverPacket(480, 0.2f);
    ASSERT_TRUE(engine.waitForBuffers(4));
    EXPECT_EQ(engine.buffers()[3].firstInputSamples, (std::vector<float>{-0.5f, -0.5f}));
    // The kept packet of -0.5 was still delivered, while 0.1 and 0.2 went with the reset and never
    // reach the engine.
    EXPECT_EQ(capture->resets.load(), 1);
    EXPECT_EQ(capture->starts.load(), startsBefore + 1);
    // What the restart dropped is not replaced: the next packet is new data.
    capture->deliverPacket(480, 0.375f);
    ASSERT_TRUE(engine.waitForBuffers(5));
    EXPECT_EQ(engine.buffers()[4].firstInputSamples, (std::vector<float>{0.375f, 0.375f}));
}

TEST_F(WASAPIDeviceTest, ALostStreamStopsTheDeviceFromItsThreadAndALaterStartRunsAgain)
{
    system->add(Render("out", "Speakers"));
    WASAPIDevice* device = Run(true, "out", 480);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(engine.waitForBuffers(1));
    FakeStream* stream = system->stream("out");
    // Marking the stream lost wakes nobody. The period played next signals the thread, which then
    // meets the failure.
    stream->invalidated.store(true);
    stream->playPeriod();
    // The device stops itself on its own thread, at a moment the test cannot know, so the state is
    // polled.
    ASSERT_TRUE(PollUntil([&] { return !device->isRunning(); }));
    EXPECT_EQ(device->getOutputEndpoints()[0]->status.load(), WASAPIEndpoint::kStatusInUse);
    std::string name;
    EXPECT_TRUE(device->getOutputChannelName(0, &name));
    // The endpoint's status becomes a prefix of its channel names, which is how the reason for the
    // stop shows to a user.
    EXPECT_EQ(name, "In Use: Speakers L");

    ASSERT_TRUE(device->start());
    EXPECT_EQ(device->getOutputEndpoints()[0]->status.load(), WASAPIEndpoint::kStatusOk);
    FakeStream* again = system->stream("out");
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->invalidated.load()) << "a new stream";
    // A new thread: its first wake-up needs no period, each later one one.
    ASSERT_TRUE(engine.waitForBuffers(2));
    // The engine's count runs on across the restart: one buffer from the first run and one from
    // the new thread's first wake-up, so the two periods here bring it to 3 and 4.
    for (size_t buffers = 3; buffers <= 4; ++buffers) {
        again->playPeriod();
        EXPECT_TRUE(engine.waitForBuffers(buffers));
    }
}

TEST_F(WASAPIDeviceTest, AnUnpluggedEndpointIsSkippedWhileTheOthersGoOn)
{
    system->add(Render("a", "Speakers A"));
    system->add(Render("b", "Speakers B"));
    WASAPIDevice* device = Run(true, "a", 480);
    ASSERT_NE(device, nullptr);
    FakeStream* a = system->stream("a");
    FakeStream* b = system->stream("b");
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(engine.waitForBuffers(1));
    a->playPeriod();
    b->playPeriod();
    ASSERT_TRUE(engine.waitForBuffers(2));

    // The state change is reported by a direct call, and the stream is already gone when it
    // returns, so nothing is waited for. The pointer `b` is dead from here on.
    device->endpointStateChanged("b", kEndpointUnplugged);
    EXPECT_EQ(system->stream("b"), nullptr) << "its stream is closed";
    EXPECT_TRUE(device->isRunning());
    // Had the thread gone on waiting for B's event as well, playing A alone would never bring
    // another buffer.
    for (size_t period = 3; period <= 6; ++period) {
        a->playPeriod();
        ASSERT_TRUE(engine.waitForBuffers(period)) << "A alone wakes the thread";
    }
    std::string name;
    // Output channels are numbered across the endpoints: A has 0 and 1, B has 2 and 3, so 3 is B's
    // right channel.
    device->getOutputChannelName(3, &name);
    EXPECT_EQ(name, "Unplugged: Speakers B R");
}

TEST_F(WASAPIDeviceTest, TheOfferedRatesAreThoseBothDirectionsShareOrTheOutputsAlone)
{
    // `offered` is what getSampleRates must list and `opened` the rate right after open. An empty
    // set of render rates means that the device gets no output endpoint at all.
    struct Case {
        const char* what;
        bool exclusive;
        std::set<uint32_t> captureRates;
        std::set<uint32_t> renderRates;
        std::vector<int32_t> offered;
        int32_t opened;
    };
    // In each case the device opens at the highest rate offered. The second shows it best: nothing
    // is common to 44100 and {48000, 96000}, so the outputs' list stands and 96000 is chosen,
    // although the endpoints' own format is at 48000.
    const Case cases[] = {
        {"exclusive, shared rates", true, {44100, 48000}, {44100, 48000, 96000}, {44100, 48000}, 48000},
        {"exclusive, no common rate", true, {44100}, {48000, 96000}, {48000, 96000}, 96000},
        {"capture only", true, {44100, 48000, 96000}, {}, {44100, 48000, 96000}, 96000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new system for each case, so that no endpoint of the case before joins the device.
        system = std::make_shared<FakeEndpointSystem>();
        FakeEndpoint capture = Capture("in", "Line In");
        capture.exclusiveRates = c.captureRates;
        system->add(capture);
        if (!c.renderRates.empty()) {
            FakeEndpoint render = Render("out", "Speakers");
            render.exclusiveRates = c.renderRates;
            system->add(render);
        }
        // Looked up by the capture endpoint, because that is the one present in all the cases.
        WASAPIDevice* device = Scan(c.exclusive, "in");
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(device->open());
        std::vector<int32_t> rates;
        ASSERT_TRUE(device->getSampleRates(rates));
        EXPECT_EQ(rates, c.offered);
        int32_t rate = 0;
        ASSERT_TRUE(device->getSampleRate(&rate));
        EXPECT_EQ(rate, c.opened);
        device->close();
        driver.reset();
    }
}

TEST_F(WASAPIDeviceTest, ASharedCaptureAtAnotherRateThanTheOutputsShowsTheRateItRuns)
{
    system->add(Render("out", "Speakers", 48000));
    system->add(Capture("in", "Line In", 44100));
    WASAPIDevice* device = Scan(false, "out");
    ASSERT_TRUE(device->open());
    std::vector<int32_t> rates;
    device->getSampleRates(rates);
    EXPECT_EQ(rates, std::vector<int32_t>{48000});
    // Enabling the channel succeeds although the endpoint cannot run at 48000. The mismatch shows
    // in its status and in its name, not as an error.
    ASSERT_TRUE(device->setInputChannelEnabled(0, true));
    EXPECT_EQ(device->getInputEndpoints()[0]->status.load(), WASAPIEndpoint::kStatusRate);
    std::string name;
    ASSERT_TRUE(device->getInputChannelName(0, &name));
    EXPECT_EQ(name, "Stopped 44.1kHz: Line In L");
}

TEST_F(WASAPIDeviceTest, ChannelNamesComeFromTheEndpoints)
{
    system->add(Render("stereo", "Speakers"));
    FakeEndpoint surround = Render("surround", "Speakers", 48000, 6);
    // A different adapter name makes a second device; under "Card" the six channels would have
    // joined the stereo endpoint's device.
    surround.info.adapterName = "Surround Card";
    system->add(surround);
    WASAPIDevice* stereo = Scan(true, "stereo");
    auto* six = static_cast<WASAPIDevice*>(driver->findDevice("surround"));
    ASSERT_NE(six, nullptr);
    std::string name;
    EXPECT_FALSE(stereo->getOutputChannelName(0, &name)) << "closed";
    ASSERT_TRUE(stereo->open());
    ASSERT_TRUE(six->open());
    EXPECT_TRUE(stereo->getOutputChannelName(0, &name));
    EXPECT_EQ(name, "Speakers L");
    EXPECT_TRUE(stereo->getOutputChannelName(1, &name));
    EXPECT_EQ(name, "Speakers R");
    // A call that fails still writes a name, built from the device's name, the direction and the
    // index, so a caller that ignores the result has something to show.
    EXPECT_FALSE(stereo->getOutputChannelName(7, &name));
    EXPECT_EQ(name, "Card Out 7");
    EXPECT_FALSE(stereo->getInputChannelName(0, &name)) << "no inputs";
    EXPECT_EQ(name, "Card In 0");
    for (int32_t c = 0; c < 6; ++c) {
        EXPECT_TRUE(six->getOutputChannelName(c, &name));
        // L and R are used for the stereo endpoint; with six channels the name carries the index
        // instead.
        EXPECT_EQ(name, "Speakers Out " + std::to_string(c));
    }
}

TEST_F(WASAPIDeviceTest, BlockSizesAreTheEndpointsRangeInExclusiveModeAndAnyInSharedMode)
{
    FakeEndpoint render = Render("out", "Speakers");
    system->add(render);
    WASAPIDevice* exclusive = Scan(true, "out");
    int32_t rate = 0;
    // A closed device reports failure but fills in a rate all the same.
    EXPECT_FALSE(exclusive->getSampleRate(&rate));
    EXPECT_EQ(rate, 48000) << "closed";
    uint32_t frames = 0;
    EXPECT_FALSE(exclusive->getBufferSize(&frames));
    ASSERT_TRUE(exclusive->open());
    EXPECT_TRUE(exclusive->canSetBufferSize());
    int32_t minimum = 0;
    int32_t maximum = 0;
    ASSERT_TRUE(exclusive->getBufferSizeRange(&minimum, &maximum));
    EXPECT_EQ(minimum, 144) << "3 ms at 48 kHz";
    EXPECT_EQ(maximum, 2048);
    // The lower limit itself is allowed: 143 is refused and 144 taken. At the upper end 2049 is
    // one above the maximum of 2048.
    frames = 143;
    EXPECT_FALSE(exclusive->setBufferSize(&frames));
    frames = 144;
    EXPECT_TRUE(exclusive->setBufferSize(&frames));
    frames = 2049;
    EXPECT_FALSE(exclusive->setBufferSize(&frames));
    // Closed first, because the next Scan replaces the driver this device came from.
    exclusive->close();

    WASAPIDevice* shared = Scan(false, "out");
    ASSERT_TRUE(shared->open());
    // Shared mode does not offer a choice of size, yet setBufferSize takes any size but zero, even
    // an odd one such as 17.
    EXPECT_FALSE(shared->canSetBufferSize());
    frames = 17;
    EXPECT_TRUE(shared->setBufferSize(&frames));
    frames = 0;
    EXPECT_FALSE(shared->setBufferSize(&frames));
    uint32_t input = 0;
    uint32_t output = 0;
    ASSERT_TRUE(shared->getLatencies(&input, &output));
    EXPECT_EQ(input, 0u);
    // The output latency is one block. It is still 17, so the refused size of zero left the
    // earlier one in place.
    EXPECT_EQ(output, 17u);
}

TEST_F(WASAPIDeviceTest, EnablingASecondRenderEndpointWithAnotherPeriodRestartsASharedDevice)
{
    system->add(Render("a", "Speakers A"));
    FakeEndpoint b = Render("b", "Speakers B");
    b.sharedPeriods = true;
    b.periods = {480, 256, 256, 4096};
    system->add(b);
    WASAPIDevice* device = Scan(false, "a");
    ASSERT_TRUE(device->open());
    ASSERT_TRUE(device->setOutputChannelEnabled(0, true));
    ASSERT_TRUE(device->start());
    uint32_t frames = 0;
    device->getBufferSize(&frames);
    EXPECT_EQ(frames, 480u);
    // Streams are told apart by counting activations, since a new stream could turn up at the
    // address of the old one.
    const int aStreams = system->activations("a");
    // Channels 0 and 1 belong to A, so 2 is the first channel of B and brings the second endpoint
    // into use.
    ASSERT_TRUE(device->setOutputChannelEnabled(2, true));
    EXPECT_TRUE(device->isRunning());
    device->getBufferSize(&frames);
    EXPECT_EQ(frames, 512u) << "the larger period of the two";
    ASSERT_NE(system->stream("a"), nullptr);
    EXPECT_GT(system->activations("a"), aStreams) << "a new stream for A: the device was restarted";
    EXPECT_EQ(system->stream("b")->period(), 512u);
}

TEST_F(WASAPIDeviceTest, AnExclusiveDeviceRunsItsInputsInTheOutputsSampleTypeWhereTheyTakeIt)
{
    FakeEndpoint render = Render("out", "Speakers");
    render.device = Format(48000, 2, 24, 24, false);
    system->add(render);
    FakeEndpoint capture = Capture("in", "Line In");
    capture.device = Format(48000, 2, 16, 16, false);
    // The capture endpoint's own format has 16 bits, but it also takes the 24-bit format of the
    // outputs, and that is what lets the device choose it.
    capture.alsoTakes = {Format(48000, 2, 24, 24, false)};
    system->add(capture);
    WASAPIDevice* device = Scan(true, "out");
    ASSERT_TRUE(device->open());
    const WASAPIEndpoint& input = *device->getInputEndpoints()[0];
    EXPECT_EQ(input.format.bitsPerSample, 24);
    EXPECT_EQ(input.format.validBitsPerSample, 24);
    // The supported formats come down to the outputs' type, so the 16-bit format is not left as an
    // alternative.
    ASSERT_EQ(input.supportedFormats.size(), 1u);
    EXPECT_EQ(getDeviceSampleFormat(input.supportedFormats[0]), DeviceSampleFormat::Int24);
    EXPECT_EQ(device->getOutputEndpoints()[0]->format.bitsPerSample, 24) << "the outputs keep theirs";
}

} // namespace
} // namespace OV::HAF
