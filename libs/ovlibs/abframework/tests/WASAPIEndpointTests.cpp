// The negotiation of one endpoint's stream: the formats it offers in each
// mode, the buffer sizes the rules give, what a refusal shows in its status,
// and when enabling or disabling a channel builds or closes the stream.

#include "FakeEndpointSystem.h"

#include "abframework/WASAPIEndpoint.h"

#include <gtest/gtest.h>

namespace OV::HAF {
namespace {

using namespace testsupport;
using platform::audio::kEndpointActive;
using platform::audio::kEndpointUnplugged;

// Fixture for negotiating streams against a fake audio system. Each test describes an endpoint,
// wraps it in a record through Record() or Queried(), then checks the record's own fields and,
// through the shared system, the stream the fake holds under the endpoint's id.
class WASAPIEndpointTest : public testing::Test {
protected:
    std::unique_ptr<WASAPIEndpoint> Record(const FakeEndpoint& endpoint, bool exclusive)
    {
        // The endpoint must be in the system before the record is activated, since the record
        // carries only its names, id, state, direction and mode.
        system->add(endpoint);
        auto record = std::make_unique<WASAPIEndpoint>(system, endpoint.info.adapterName, endpoint.info.description,
                                                       exclusive, endpoint.info.flow == EndpointFlow::Capture,
                                                       endpoint.info.id, endpoint.info.state);
        // Starts unset, so a later isSet() shows that the record signalled it.
        record->event = std::make_unique<platform::WaitableEvent>(platform::WaitableEvent::Reset::Auto, false);
        return record;
    }
    // Activated and its formats known.
    std::unique_ptr<WASAPIEndpoint> Queried(const FakeEndpoint& endpoint, bool exclusive)
    {
        auto record = Record(endpoint, exclusive);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_TRUE(record->activateIfActive());
        // The result is left unchecked on purpose: the device format that is not extensible comes
        // through here too, and its test expects no formats.
        record->queryFormats();
        return record;
    }
    static std::vector<uint32_t> Rates(const WASAPIEndpoint& record)
    {
        // Keeps the order of supportedFormats, so comparing the result also checks the order in
        // which the rates are offered.
        std::vector<uint32_t> rates;
        for (const WaveFormatExtensible& format : record.supportedFormats)
            rates.push_back(format.samplesPerSec);
        return rates;
    }

    std::shared_ptr<FakeEndpointSystem> system = std::make_shared<FakeEndpointSystem>();
};

TEST_F(WASAPIEndpointTest, AnExclusiveEndpointOffersTheCandidateRatesItsDeviceSampleTypeTakes)
{
    FakeEndpoint endpoint = Endpoint("out", "Card", "Speakers", EndpointFlow::Render);
    endpoint.device = Format(48000, 2, 32, 24, false);
    // The device would take 50000 as well, but it is missing from the expected list: acceptance by
    // the device is not enough, the rate must also be one of the record's candidates.
    endpoint.exclusiveRates = {44100, 48000, 96000, 50000};
    auto record = Queried(endpoint, true);
    EXPECT_EQ(Rates(*record), (std::vector<uint32_t>{44100, 48000, 96000}));
    EXPECT_EQ(record->status.load(), WASAPIEndpoint::kStatusOk);
    for (const WaveFormatExtensible& format : record->supportedFormats) {
        EXPECT_EQ(format.bitsPerSample, 32);
        EXPECT_EQ(format.validBitsPerSample, 24);
        // Two channels of 32-bit containers give 2 * 4 = 8 bytes a frame. The container size
        // counts here, not the 24 valid bits.
        EXPECT_EQ(format.blockAlign, 8);
        EXPECT_EQ(format.avgBytesPerSec, 8u * format.samplesPerSec);
        EXPECT_EQ(getDeviceSampleFormat(format), DeviceSampleFormat::Int24In32);
    }
}

TEST_F(WASAPIEndpointTest, ADeviceFormatThatIsNotExtensibleOffersNothingAndShowsDisabled)
{
    FakeEndpoint endpoint = Endpoint("out", "Card", "Speakers", EndpointFlow::Render);
    endpoint.device = Format(48000, 2, 16, 16, false);
    endpoint.device.extensible = false;
    auto record = Queried(endpoint, true);
    EXPECT_TRUE(record->supportedFormats.empty());
    // The refused format is not kept: valid bits and channel mask read zero although the device
    // reported 16 bits.
    EXPECT_EQ(record->format.validBitsPerSample, 0);
    EXPECT_EQ(record->format.channelMask, 0u);
    EXPECT_EQ(record->status.load(), WASAPIEndpoint::kStatusFailed);
    EXPECT_TRUE(record->event->isSet());
    EXPECT_EQ(record->label(), "Disabled: Speakers");
}

TEST_F(WASAPIEndpointTest, ASharedEndpointStreamsInItsMixFormatWhateverRateIsAsked)
{
    FakeEndpoint endpoint = Endpoint("out", "Card", "Speakers", EndpointFlow::Render);
    endpoint.mix = Format(44100, 2, 32, 32, true);
    auto record = Queried(endpoint, false);
    ASSERT_EQ(Rates(*record), std::vector<uint32_t>{44100});
    // Rate and frames go both ways: they carry the request in and the negotiated values out. Here
    // 48000 and 512 come back as 44100 and 441, which is 10 ms at 44.1 kHz.
    uint32_t rate = 48000;
    uint32_t frames = 512;
    ASSERT_TRUE(record->initStream(rate, frames));
    EXPECT_EQ(rate, 44100u) << "the caller sees the other rate";
    EXPECT_EQ(frames, 441u) << "a plain client runs the default period of 10 ms";
    EXPECT_EQ(record->bufferFrames.load(), 441u);
}

TEST_F(WASAPIEndpointTest, ASharedPeriodIsTheWishInTheEngineRangeRoundedToItsFundamental)
{
    struct Case {
        uint32_t wish;
        // 200 lies between 6 and 7 steps of 32 and goes up to 7 * 32 = 224; 479 goes up to 15 * 32
        // = 480. A wish below the range takes 128, and so does one at or above its top: 480 itself
        // gives 128, not 480.
        uint32_t period;
    };
    // Engine periods of 128 to 480 frames at 48 kHz in steps of 32.
    for (const Case c : {Case{200, 224}, Case{100, 128}, Case{1024, 128}, Case{480, 128}, Case{479, 480}}) {
        SCOPED_TRACE(c.wish);
        // The cases share one fake system, so each needs an id of its own for stream() to find the
        // right stream.
        FakeEndpoint endpoint = Endpoint("out" + std::to_string(c.wish), "Card", "Speakers", EndpointFlow::Render);
        endpoint.sharedPeriods = true;
        auto record = Record(endpoint, false);
        ASSERT_TRUE(record->activateIfActive());
        EXPECT_TRUE(record->usesClient3);
        ASSERT_TRUE(record->queryFormats());
        record->wantedFrames = c.wish;
        uint32_t rate = 48000;
        uint32_t frames = c.wish;
        ASSERT_TRUE(record->initStream(rate, frames));
        EXPECT_EQ(frames, c.period);
        // Checks the period the stream was really initialised with, not just the number reported
        // to the caller.
        EXPECT_EQ(system->stream(endpoint.info.id)->period(), c.period);
    }
}

TEST_F(WASAPIEndpointTest, AnExclusivePeriodBelowTheMinimumOrNotAlignedTakesWhatTheEndpointRuns)
{
    FakeEndpoint endpoint = Endpoint("out", "Card", "Speakers", EndpointFlow::Render);
    endpoint.device = Format(48000, 2, 32, 32, true);
    auto record = Queried(endpoint, true);
    uint32_t rate = 48000;
    // 64 frames are about 1.3 ms, under the 3 ms minimum, so the period is raised and the call
    // still succeeds.
    uint32_t frames = 64;
    ASSERT_TRUE(record->initStream(rate, frames));
    EXPECT_EQ(frames, 144u) << "3 ms at 48 kHz";

    FakeEndpoint aligned = Endpoint("aligned", "Card", "Speakers", EndpointFlow::Render);
    aligned.device = Format(48000, 2, 32, 32, true);
    aligned.alignedFrames = 448;
    auto alignedRecord = Queried(aligned, true);
    // 441 frames are about 9.2 ms, well above the minimum, so only the alignment can change the
    // period. The rate carries over from the first call, which left it at 48000.
    frames = 441;
    ASSERT_TRUE(alignedRecord->initStream(rate, frames));
    EXPECT_EQ(frames, 448u);
    EXPECT_EQ(alignedRecord->bufferFrames.load(), 448u);
    EXPECT_EQ(system->stream("aligned")->period(), 448u) << "initialised again with the aligned period";
}

TEST_F(WASAPIEndpointTest, ARefusedStreamShowsWhyInItsStatus)
{
    struct Case {
        EndpointResult answer;
        uint32_t status;
        const char* label;
    };
    // The three refusals lead to different statuses, and the label is the status prefix followed
    // by the endpoint's description. Only the rate status names a number, the rate that was asked
    // for.
    const Case cases[] = {
        {EndpointResult::DeviceInUse, WASAPIEndpoint::kStatusInUse, "In Use: Speakers"},
        {EndpointResult::UnsupportedFormat, WASAPIEndpoint::kStatusRate, "Stopped 48kHz: Speakers"},
        {EndpointResult::Failed, WASAPIEndpoint::kStatusFailed, "Disabled: Speakers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FakeEndpoint endpoint = Endpoint("out" + std::to_string(c.status), "Card", "Speakers", EndpointFlow::Render);
        endpoint.device = Format(48000, 2, 16, 16, false);
        // Only initialising the stream is refused; activation and the format query in Queried()
        // still succeed.
        endpoint.initializeAnswer = c.answer;
        auto record = Queried(endpoint, true);
        // Clears any signal from the earlier steps, so that a set event below can only come from
        // the refused initStream().
        record->event->reset();
        uint32_t rate = 48000;
        uint32_t frames = 480;
        EXPECT_FALSE(record->initStream(rate, frames));
        EXPECT_EQ(record->status.load(), c.status);
        EXPECT_TRUE(record->event->isSet()) << "a thread waiting for the endpoint goes on";
        EXPECT_EQ(record->client, nullptr) << "the stream is released";
        EXPECT_EQ(record->label(), c.label);
    }
}

TEST_F(WASAPIEndpointTest, StatusPrefixesNameTheRateTheBitsOrTheUnpluggedJack)
{
    // Never activated: status, rate, format and state are set by hand, since the prefix is worked
    // out from these fields alone.
    auto record = Record(Endpoint("out", "Card", "Speakers", EndpointFlow::Render), true);
    record->status.store(WASAPIEndpoint::kStatusRate);
    record->streamRate = 44100;
    EXPECT_EQ(record->statusPrefix(), "Stopped 44.1kHz: ");
    record->streamRate = 48000;
    EXPECT_EQ(record->statusPrefix(), "Stopped 48kHz: ");
    // One decimal at most: 22.05 is rounded to 22.1, while 48000 above shows no decimal at all.
    record->streamRate = 22050;
    EXPECT_EQ(record->statusPrefix(), "Stopped 22.1kHz: ");
    record->status.store(WASAPIEndpoint::kStatusBufferSize);
    WaveFormatExtensible format;
    format.validBitsPerSample = 24;
    record->setFormat(format);
    EXPECT_EQ(record->statusPrefix(), "Stopped 24bit: ");
    record->status.store(WASAPIEndpoint::kStatusOk);
    EXPECT_EQ(record->label(), "Speakers");
    // The status is still Ok, so the prefix comes from the endpoint's state here.
    record->state.store(kEndpointUnplugged);
    EXPECT_EQ(record->label(), "Unplugged: Speakers");
    EXPECT_EQ(record->channelCount(), 2u) << "unplugged without a format counts as stereo";
    record->state.store(kEndpointActive);
    EXPECT_EQ(record->channelCount(), 0u);
}

TEST_F(WASAPIEndpointTest, TheSmallestExclusiveBlockFollowsTheMinimumPeriodButNotBelow64)
{
    struct Case {
        int64_t minimumPeriod;
        uint32_t smallest;
    };
    // Periods are in units of 100 ns: 30000 is 3 ms, or 144 frames at 48 kHz, and 100000 is 10 ms,
    // or 480. 13333 comes to just under 64 frames and gives the floor of 64. The maximum stays
    // 2048 in all three cases.
    for (const Case c : {Case{30000, 144}, Case{13333, 64}, Case{100000, 480}}) {
        SCOPED_TRACE(c.minimumPeriod);
        FakeEndpoint endpoint = Endpoint("out" + std::to_string(c.minimumPeriod), "Card", "Speakers", EndpointFlow::Render);
        endpoint.device = Format(48000, 2, 32, 32, true);
        endpoint.minimumPeriod = c.minimumPeriod;
        auto record = Queried(endpoint, true);
        uint32_t minimum = 0;
        uint32_t maximum = 0;
        EXPECT_TRUE(record->getBufferSizeRange(&minimum, &maximum));
        EXPECT_EQ(minimum, c.smallest);
        EXPECT_EQ(maximum, 2048u);
    }
}

TEST_F(WASAPIEndpointTest, TheLastDisabledChannelClosesTheStreamAndAnotherEnabledOneChangesNone)
{
    FakeEndpoint endpoint = Endpoint("out", "Card", "Speakers", EndpointFlow::Render);
    endpoint.device = Format(48000, 2, 32, 32, true);
    auto record = Queried(endpoint, true);
    // Released first, so that enabling a channel has to build the stream itself.
    record->releaseStream();
    record->wantedFrames = 480;
    ASSERT_TRUE(record->setChannelActive(0, true));
    ASSERT_TRUE(record->started.load());
    FakeStream* stream = system->stream("out");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->starts.load(), 1);
    ASSERT_TRUE(record->setChannelActive(1, true));
    EXPECT_EQ(system->stream("out"), stream) << "the same stream";
    // The start count backs up the pointer comparison: a stream stopped and started again would
    // show 2.
    EXPECT_EQ(stream->starts.load(), 1);
    EXPECT_FALSE(record->setChannelActive(2, true)) << "beyond the endpoint's channels";

    // Channel 1 is still enabled, so the stream must keep running; only disabling that one too
    // closes it.
    ASSERT_TRUE(record->setChannelActive(0, false));
    EXPECT_TRUE(record->started.load());
    ASSERT_TRUE(record->setChannelActive(1, false));
    EXPECT_FALSE(record->started.load());
    EXPECT_EQ(record->client, nullptr);
    EXPECT_TRUE(record->event->isSet());
}

TEST_F(WASAPIEndpointTest, AnExclusiveStreamThatDoesNotRunTheWantedBlockIsNotStarted)
{
    FakeEndpoint endpoint = Endpoint("out", "Card", "Speakers", EndpointFlow::Render);
    endpoint.device = Format(48000, 2, 32, 32, true);
    auto record = Queried(endpoint, true);
    record->releaseStream();
    // The endpoint would run its 3 ms minimum of 144 frames instead. initStream() accepts such a
    // change and reports it, but setChannelActive() needs exactly the wanted block in exclusive
    // mode, so it fails and leaves the stream unstarted.
    record->wantedFrames = 100; // below the minimum period
    EXPECT_FALSE(record->setChannelActive(0, true));
    EXPECT_EQ(record->status.load(), WASAPIEndpoint::kStatusFailed);
    EXPECT_FALSE(record->started.load());
}

} // namespace
} // namespace OV::HAF
