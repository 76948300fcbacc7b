// The desktop sound server's endpoints, against a PulseAudio server of the
// test's own with a null sink: what it lists, which formats its streams take,
// a sine played into the sink and read back from its monitor by parec, the
// notifications of a sink that comes and goes, and a stream lost with its
// server. Without pulseaudio the tests skip and say why.

#include "platform/DesktopAudioEndpoints.h"

#include "HangingUpSocket.h"
#include "PulseTestServer.h"
#include "SineMeasure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

using namespace platform::audio;

namespace {

constexpr uint32_t kServerRate = 48000;
// Endpoint ids are the flow, a colon and the server's own name for the sink; the tests below build
// and compare ids in this form.
const std::string kSinkId = std::string("render:") + testing_support::PulseTestServer::kSinkName;

// Tests the condition before the clock, so it is tried at least once, and returns as soon as it
// holds. False means the limit passed, 20 seconds unless the caller gives another.
template <typename Done>
bool PollUntil(Done done, std::chrono::seconds limit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The mask is 4 for one channel and 3 for any other count, so the three-channel case further down
// also carries 3.
EndpointFormat Format(uint32_t rate, uint16_t channels, uint16_t container, uint16_t valid, bool isFloat)
{
    EndpointFormat format;
    format.rate = rate;
    format.channels = channels;
    format.containerBits = container;
    format.validBits = valid;
    format.isFloat = isFloat;
    format.channelMask = channels == 1 ? 4u : 3u;
    return format;
}

TEST(DesktopAudioEndpoints, ListsNothingWhereNoServerRuns)
{
    testing_support::TempFolder folder;
    // The path lies in the test's own folder and nothing listens there, so a sound server already
    // running on the machine cannot answer instead.
    setenv("PULSE_SERVER", ("unix:" + folder.file("no-server")).c_str(), 1);
    // Starts with one entry, so the check for an empty list shows that the call cleared it.
    std::vector<EndpointInfo> endpoints{EndpointInfo{}};
    // A missing server counts as a successful listing of nothing, not as a failure.
    EXPECT_TRUE(desktopEndpointSystem()->listEndpoints(kEndpointActive, endpoints));
    EXPECT_TRUE(endpoints.empty());
    EXPECT_EQ(desktopEndpointSystem()->activate(kSinkId), nullptr);
    EXPECT_EQ(desktopEndpointSystem()->defaultEndpoint(EndpointFlow::Render), "");
    // The variable belongs to the whole process and would otherwise steer the tests that run after
    // this one.
    unsetenv("PULSE_SERVER");
}

TEST(DesktopAudioEndpoints, OneListingAsksTheServerOnceWhateverItCalls)
{
    testing_support::TempFolder folder;
    const std::string path = folder.file("hanging-up");
    testing_support::HangingUpSocket socket(path);
    ASSERT_TRUE(socket.listening());
    setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);
    const std::shared_ptr<EndpointSystem> system = desktopEndpointSystem();
    std::vector<EndpointInfo> endpoints;
    {
        // While this object lives, the calls on the system share one look at the server. The block
        // ends it before the last listing, which has to be counted on its own.
        const EndpointListing listing(*system);
        for (uint32_t state : {kEndpointActive, kEndpointUnplugged, kEndpointNotPresent})
            EXPECT_TRUE(system->listEndpoints(state, endpoints));
        EXPECT_TRUE(endpoints.empty());
        EXPECT_TRUE(system->registeredEndpoints(EndpointFlow::Render).empty());
        EXPECT_TRUE(system->registeredEndpoints(EndpointFlow::Capture).empty());
        EXPECT_EQ(system->defaultEndpoint(EndpointFlow::Render), "");
        EXPECT_EQ(system->activate(kSinkId), nullptr);
    }
    // Seven calls were made inside the block, of three kinds of listing and lookup and one
    // activation, yet the socket saw a single connection.
    EXPECT_EQ(socket.connections(), 1);
    // Outside a listing every call asks afresh.
    EXPECT_TRUE(system->listEndpoints(kEndpointActive, endpoints));
    EXPECT_EQ(socket.connections(), 2);
    unsetenv("PULSE_SERVER");
}

// Gives each test a server of its own. The system object is taken when the fixture is built,
// before the server starts, and outlives it, because members are destroyed in reverse order.
class DesktopServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string reason;
        server_ = testing_support::PulseTestServer::start(kServerRate, reason);
        // A skip in SetUp keeps the test body from running, so the bodies use server_ without
        // checking it.
        if (!server_)
            GTEST_SKIP() << "no desktop sound server: " << reason;
    }

    // The expectation records a failure but cannot end the calling test, so callers that go on to
    // use the stream assert that it is not null.
    std::unique_ptr<EndpointStream> Activate(const std::string& id)
    {
        std::unique_ptr<EndpointStream> stream = system_->activate(id);
        EXPECT_NE(stream, nullptr) << id;
        return stream;
    }

    std::shared_ptr<EndpointSystem> system_ = desktopEndpointSystem();
    std::unique_ptr<testing_support::PulseTestServer> server_;
};

TEST_F(DesktopServerTest, ListsTheSinkAsItsOwnAdapterAndNotItsMonitor)
{
    std::vector<EndpointInfo> endpoints;
    ASSERT_TRUE(system_->listEndpoints(kEndpointActive, endpoints));
    // Exactly one entry: a monitor listed as a capture endpoint would make it two.
    ASSERT_EQ(endpoints.size(), 1u);
    EXPECT_EQ(endpoints[0].id, kSinkId);
    EXPECT_EQ(endpoints[0].adapterName, testing_support::PulseTestServer::kSinkDescription);
    EXPECT_EQ(endpoints[0].description, testing_support::PulseTestServer::kSinkDescription);
    EXPECT_EQ(endpoints[0].flow, EndpointFlow::Render);
    EXPECT_EQ(endpoints[0].state, uint32_t(kEndpointActive));
    EXPECT_EQ(system_->defaultEndpoint(EndpointFlow::Render), kSinkId);
    EXPECT_EQ(system_->defaultEndpoint(EndpointFlow::Capture), "");
    EXPECT_TRUE(system_->siblingEndpoints(kSinkId).empty()) << "a sink without a card";
    EXPECT_EQ(system_->registeredEndpoints(EndpointFlow::Render), std::vector<std::string>{kSinkId});
    EXPECT_TRUE(system_->registeredEndpoints(EndpointFlow::Capture).empty());
}

// The formats are asked about on a stream that was activated but not initialized. Shared mode
// takes the mix format and refuses another rate or sample type; exclusive mode takes several that
// the sink itself does not run.
TEST_F(DesktopServerTest, SharedStreamsTakeTheServerFormatAndExclusiveOnesWhatTheServerConverts)
{
    std::unique_ptr<EndpointStream> stream = Activate(kSinkId);
    ASSERT_NE(stream, nullptr);
    EndpointFormat mix;
    ASSERT_EQ(stream->getMixFormat(&mix), EndpointResult::Ok);
    EXPECT_EQ(mix, Format(kServerRate, 2, 32, 32, true));
    EndpointFormat device;
    ASSERT_EQ(stream->getDeviceFormat(&device), EndpointResult::Ok);
    EXPECT_EQ(device, Format(kServerRate, 2, 16, 16, false)) << "the null sink runs 16-bit";

    struct Case {
        bool exclusive;
        EndpointFormat format;
        EndpointResult expected;
    };
    // The refused exclusive rows each break one thing: the rate of 400000, 16 valid bits in a
    // 32-bit container, and three channels. The row with 24 valid bits in 32 is accepted, so the
    // container may be wider than the sample.
    const Case cases[] = {
        {false, mix, EndpointResult::Ok},
        {false, Format(44100, 2, 32, 32, true), EndpointResult::UnsupportedFormat},
        {false, Format(kServerRate, 2, 16, 16, false), EndpointResult::UnsupportedFormat},
        {true, Format(44100, 2, 24, 24, false), EndpointResult::Ok},
        {true, Format(88200, 1, 16, 16, false), EndpointResult::Ok},
        {true, Format(192000, 2, 32, 32, true), EndpointResult::Ok},
        {true, Format(11025, 2, 32, 24, false), EndpointResult::Ok},
        {true, Format(400000, 2, 16, 16, false), EndpointResult::UnsupportedFormat},
        {true, Format(48000, 2, 32, 16, false), EndpointResult::UnsupportedFormat},
        {true, Format(48000, 3, 16, 16, false), EndpointResult::UnsupportedFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.exclusive << " " << c.format.rate << " " << c.format.containerBits << "/"
                                        << c.format.validBits << " x" << c.format.channels);
        EXPECT_EQ(stream->isFormatSupported(c.exclusive, c.format), c.expected);
    }
}

// Goes through the hold in both directions: an exclusive stream shuts out a shared one, and later
// the shared one shuts out an exclusive one. A stream holds the endpoint from its successful
// initialize, not from activation, since both are activated at the start.
TEST_F(DesktopServerTest, AnExclusiveStreamHoldsItsEndpointInThisProcess)
{
    std::unique_ptr<EndpointStream> exclusive = Activate(kSinkId);
    std::unique_ptr<EndpointStream> shared = Activate(kSinkId);
    ASSERT_NE(exclusive, nullptr);
    ASSERT_NE(shared, nullptr);
    EndpointFormat mix;
    shared->getMixFormat(&mix);
    const EndpointFormat format = Format(44100, 2, 24, 24, false);
    EXPECT_EQ(exclusive->initialize(true, 0, 10000, format), EndpointResult::Failed) << "below the minimum period";
    // The same stream is initialized again after the refusal, so a failed attempt must leave it
    // usable. A period of 100000 is 10 ms, which at 44100 frames a second gives the 441 frames
    // checked below.
    ASSERT_EQ(exclusive->initialize(true, 100000, 100000, format), EndpointResult::Ok);
    uint32_t frames = 0;
    ASSERT_EQ(exclusive->getBufferSize(&frames), EndpointResult::Ok);
    EXPECT_EQ(frames, 441u);
    EXPECT_EQ(shared->initialize(false, 0, 0, mix), EndpointResult::DeviceInUse);
    // Destroying the stream is what releases the endpoint; the shared stream that was refused just
    // before can then be initialized without being activated again.
    exclusive.reset();
    EXPECT_EQ(shared->initialize(false, 0, 0, mix), EndpointResult::Ok);
    ASSERT_EQ(shared->getBufferSize(&frames), EndpointResult::Ok);
    // 2 * 48000 / 100 is 960 frames.
    EXPECT_EQ(frames, 2 * kServerRate / 100) << "two default periods of 10 ms";
    // The shared stream is still alive here and now holds the endpoint itself.
    std::unique_ptr<EndpointStream> second = Activate(kSinkId);
    EXPECT_EQ(second->initialize(true, 100000, 100000, format), EndpointResult::DeviceInUse);
}

// Fills every period the stream asks for with the next frames of a sine, on
// a thread of its own, as the host's audio thread does.
class SinePlayer {
public:
    // Keeps a reference to the stream, so the stream must outlive the player. The tests declare
    // the player after the stream, which destroys it first.
    SinePlayer(EndpointStream& stream, uint32_t rate, uint32_t frames, double frequency, float level)
        : stream_(stream), rate_(rate), frames_(frames), frequency_(frequency), level_(level)
    {
        thread_ = std::thread([this] { run(); });
    }
    ~SinePlayer()
    {
        // The flag is set before the event, so the thread that wakes finds it on its next look at
        // the loop condition and need not wait out the timeout.
        stop_.store(true);
        event_.set();
        thread_.join();
    }
    platform::WaitableEvent& event() { return event_; }
    int64_t periods() const { return periods_.load(); }
    EndpointResult lastResult() const { return result_.load(); }

private:
    // Each signal of the event leads to one period: get the buffer, fill it, release it. The last
    // result and the count are atomics, because the test thread polls them meanwhile.
    void run()
    {
        platform::WaitableEvent* events[] = {&event_};
        while (!stop_.load()) {
            // The wait has a limit, so the stop flag is looked at even when the stream no longer
            // signals.
            if (platform::waitForAll(events, 1, 200) != platform::WaitResult::AllSignalled)
                continue;
            uint8_t* data = nullptr;
            const EndpointResult got = stream_.getBuffer(frames_, &data);
            result_.store(got);
            // A failed call gives no buffer to fill or release. The result stays readable and the
            // loop goes on, so a stream that is lost shows up in lastResult() without ending the
            // thread.
            if (got != EndpointResult::Ok)
                continue;
            float* samples = reinterpret_cast<float*>(data);
            for (uint32_t i = 0; i < frames_; ++i) {
                const float value = level_ * float(std::sin(phase_));
                // The phase carries over between periods; 441 frames of 1000 Hz at 48000 are
                // 9.1875 cycles, so starting each period at zero would put a jump in the sine. The
                // remainder keeps it below one turn.
                phase_ = std::fmod(phase_ + 2.0 * std::numbers::pi * frequency_ / rate_, 2.0 * std::numbers::pi);
                // Writes left and right in turn as 32-bit floats, so the stream must run the
                // two-channel float format that the tests take from getMixFormat.
                samples[2 * i] = samples[2 * i + 1] = value;
            }
            result_.store(stream_.releaseBuffer(frames_, 0));
            // Counted after the release, so a count of n means that n periods have been handed
            // back to the stream.
            periods_.fetch_add(1);
        }
    }

    EndpointStream& stream_;
    const uint32_t rate_;
    const uint32_t frames_;
    const double frequency_;
    const float level_;
    double phase_ = 0.0;
    // Resets itself when a wait takes it, so one signal leads to one period and not to a loop that
    // keeps filling.
    platform::WaitableEvent event_{platform::WaitableEvent::Reset::Auto, false};
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> periods_{0};
    std::atomic<EndpointResult> result_{EndpointResult::Ok};
    std::thread thread_;
};

// The first frame at which the recording has sound.
size_t SoundStart(const std::vector<float>& frames)
{
    for (size_t i = 0; i < frames.size(); ++i)
        if (std::fabs(frames[i]) > 0.05f)
            return i;
    // The length stands for no sound at all, and fails the caller's check that the sound starts
    // before the measured stretch.
    return frames.size();
}

TEST_F(DesktopServerTest, ASharedStreamPlaysIntoTheSink)
{
    // Played again, up to five times in all, when the server reports that
    // the stream ran dry meanwhile, or the stream that a period came too late
    // to be played (a busy machine's, not the stream's).
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Recording begins before the stream exists, so it opens with silence and the sine's start
        // lies somewhere inside it.
        ASSERT_TRUE(server_->startRecording());
        std::unique_ptr<EndpointStream> stream = Activate(kSinkId);
        ASSERT_NE(stream, nullptr);
        EndpointFormat mix;
        stream->getMixFormat(&mix);
        constexpr uint32_t kPeriod = 441;
        ASSERT_EQ(stream->initializeSharedPeriod(kPeriod, mix), EndpointResult::Ok);
        SinePlayer player(*stream, mix.rate, kPeriod, 1000.0, 0.5f);
        // The event is attached before the start, as the player fills a period only when it is
        // signalled.
        ASSERT_EQ(stream->setEventHandle(&player.event()), EndpointResult::Ok);
        ASSERT_EQ(stream->openService(), EndpointResult::Ok);
        ASSERT_EQ(stream->start(), EndpointResult::Ok);
        // Well over half a second of sound in the recording after the sine started.
        ASSERT_TRUE(PollUntil([&] { return player.periods() > int64_t(kServerRate / kPeriod); }));
        // 48000 / 441 is 108 in whole numbers, so at least 109 periods, just over a second of
        // sound, have been released. The two trouble counts are read before the recorded position,
        // so trouble from that position on shows as a difference.
        const size_t underruns = server_->underrunsEnded();
        const uint64_t late = stream->latePeriods();
        const uint64_t recorded = server_->recordedFrames();
        // Waits for more than 36000 further frames; the measured stretch ends 24480 after the
        // position, so it lies inside the recording.
        ASSERT_TRUE(PollUntil([&] { return server_->recordedFrames() > recorded + kServerRate * 3 / 4; }));
        // Compared before the stream stops, so whatever stopping does to the counts is not taken
        // for trouble while playing.
        const bool ranDry = server_->underrunsEnded() != underruns || stream->latePeriods() != late;
        EXPECT_EQ(stream->stop(), EndpointResult::Ok);
        const std::vector<float> frames = server_->stopRecording(2);
        // The fifth attempt is not repeated even if it ran dry. It still has to show sound and a
        // good last result, but the frequency and level are left unchecked.
        if (ranDry && attempt < 4)
            continue;
        // Half a second from the moment the server's count was read.
        const size_t from = size_t(recorded) + 480;
        // The stretch starts 480 frames, 10 ms, after the position read and runs for 24000. This
        // check keeps the measurement inside the vector.
        ASSERT_LT(from + kServerRate / 2, frames.size());
        ASSERT_LT(SoundStart(frames), from);
        const testing_support::SineMeasure measure =
            testing_support::MeasureSine(frames, kServerRate, from, from + kServerRate / 2);
        if (!ranDry) {
            EXPECT_NEAR(measure.frequency, 1000.0, 1.0);
            EXPECT_NEAR(measure.rmsLevel, 0.5, 0.01);
        }
        EXPECT_EQ(player.lastResult(), EndpointResult::Ok);
        break;
    }
}

// Collects the notifications a client hears.
class HeardNotifications : public EndpointNotificationClient {
public:
    void onDeviceStateChanged(const std::string& id, uint32_t state) override
    {
        note(id + (state == kEndpointActive ? " active" : state == kEndpointNotPresent ? " not present" : " other"));
    }
    void onDeviceAdded(const std::string& id) override { note(id + " added"); }
    void onDeviceRemoved(const std::string& id) override { note(id + " removed"); }
    void onDefaultDeviceChanged(EndpointFlow flow, const std::string& id) override
    {
        note(std::string(flow == EndpointFlow::Render ? "default render " : "default capture ") + id);
    }
    void onDeviceListChanged(bool removed) override { note(removed ? "list lost" : "list grew"); }

    // Looks through everything noted since the last forget(), so a poll also finds a notification
    // that came before it began. The order of the notes is not compared.
    bool heard(const std::string& text)
    {
        std::lock_guard lock(mutex_);
        return std::find(heard_.begin(), heard_.end(), text) != heard_.end();
    }
    // Called before each new step, so a note left from an earlier one cannot satisfy the next
    // poll.
    void forget()
    {
        std::lock_guard lock(mutex_);
        heard_.clear();
    }

private:
    void note(const std::string& text)
    {
        // Notes can arrive on a thread of the system's while the test thread polls heard(), so
        // both sides take the lock.
        std::lock_guard lock(mutex_);
        heard_.push_back(text);
    }
    std::mutex mutex_;
    std::vector<std::string> heard_;
};

TEST_F(DesktopServerTest, ASinkThatComesAndGoesIsAddedThenAwayThenBack)
{
    HeardNotifications client;
    ASSERT_TRUE(system_->registerNotificationClient(&client));
    const std::string load = "load-module module-null-sink sink_name=second sink_properties=device.description=Second";
    ASSERT_TRUE(server_->control(load));
    EXPECT_TRUE(PollUntil([&] { return client.heard("render:second added"); }));
    EXPECT_TRUE(PollUntil([&] { return client.heard("list grew"); })) << "told after the endpoint";

    client.forget();
    ASSERT_TRUE(server_->control("set-default-sink second"));
    EXPECT_TRUE(PollUntil([&] { return client.heard("default render render:second"); }));

    client.forget();
    // Unloading needs the module's number, which the load did not keep. The shell looks it up:
    // pactl lists the modules and awk prints the first column of the line naming this sink.
    ASSERT_TRUE(server_->control("unload-module $(pactl --server='" + server_->address() +
                                 "' list short modules | awk '/sink_name=second/ {print $1}')"));
    EXPECT_TRUE(PollUntil([&] { return client.heard("render:second not present"); }));
    EXPECT_TRUE(PollUntil([&] { return client.heard("list lost"); })) << "told after the endpoint";
    EndpointInfo away;
    // A sink that has gone is still found under its id, with its name kept and only its state
    // changed.
    ASSERT_TRUE(system_->findEndpoint("render:second", &away));
    EXPECT_EQ(away.state, uint32_t(kEndpointNotPresent));
    EXPECT_EQ(away.adapterName, "Second");
    std::vector<EndpointInfo> absent;
    ASSERT_TRUE(system_->listEndpoints(kEndpointNotPresent, absent));
    ASSERT_EQ(absent.size(), 1u);
    EXPECT_EQ(absent[0].id, "render:second");

    client.forget();
    ASSERT_TRUE(server_->control(load));
    // The same load command gives the same id, and because the system still knows it, the note is
    // a change of state to active and not a second added.
    EXPECT_TRUE(PollUntil([&] { return client.heard("render:second active"); })) << "known, so it comes back";
    // The system was given a plain pointer to a local object, so it has to be withdrawn before the
    // test returns.
    system_->unregisterNotificationClient(&client);
}

// A sink that goes hands its streams to another one; a server that goes
// takes them along.
TEST_F(DesktopServerTest, AStreamIsLostWithItsServer)
{
    std::unique_ptr<EndpointStream> stream = Activate(kSinkId);
    ASSERT_NE(stream, nullptr);
    EndpointFormat mix;
    stream->getMixFormat(&mix);
    ASSERT_EQ(stream->initializeSharedPeriod(256, mix), EndpointResult::Ok);
    SinePlayer player(*stream, mix.rate, 256, 440.0, 0.1f);
    ASSERT_EQ(stream->setEventHandle(&player.event()), EndpointResult::Ok);
    ASSERT_EQ(stream->openService(), EndpointResult::Ok);
    ASSERT_EQ(stream->start(), EndpointResult::Ok);
    // More than four released periods show that the stream was really running before its server is
    // taken away.
    ASSERT_TRUE(PollUntil([&] { return player.periods() > 4; }));
    server_.reset();
    // The player stores a result only after its event fires, so this also needs the stream to
    // signal the event after the loss; a silent stream would leave the last result at Ok.
    EXPECT_TRUE(PollUntil([&] { return player.lastResult() == EndpointResult::DeviceInvalidated; }));
    // The loss is lasting: starting the same stream again reports it too.
    EXPECT_EQ(stream->start(), EndpointResult::DeviceInvalidated);
}

} // namespace
