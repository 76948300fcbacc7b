#include "platform/RtAudioDriver.h"

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace platform::audio;

namespace {

TEST(RtAudioDriverAlsa, ListsEveryCard)
{
    if (!alsaSoundCardsPresent())
        GTEST_SKIP() << "no ALSA sound card on this machine";
    const auto entries = rtAudioDriverEntries();
    ASSERT_FALSE(entries.empty());
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.id.rfind("rtaudio:alsa:", 0), 0u) << entry.id;
        auto driver = openDriver(entry.id);
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->getDriverName(), entry.id.substr(std::string("rtaudio:alsa:").size()));
    }
}

// A Jack server with the dummy back end, one per test process, and the
// environment that points the RtAudio and Jack clients at it.
class JackDummyServer {
public:
    JackDummyServer()
    {
        if (std::system("command -v jackd >/dev/null 2>&1") != 0)
            return;
        name_ = "tessaro-paudio-" + std::to_string(getpid());
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        setenv("TESSARO_AUDIO_API", "jack", 1);
        const char* arguments[] = {"jackd", "-n", name_.c_str(), "-d", "dummy", "-r", "48000", "-p", "256", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "jackd", &actions, nullptr, const_cast<char**>(arguments), environ) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~JackDummyServer()
    {
        unsetenv("TESSARO_AUDIO_API");
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    bool started() const { return pid_ > 0; }
    // The device the dummy back end shows, once the server answers.
    std::optional<DriverEntry> waitForDevice() const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < end) {
            for (const auto& entry : listDrivers()) {
                if (entry.id == "rtaudio:jack:system")
                    return entry;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return std::nullopt;
    }

private:
    std::string name_;
    pid_t pid_ = 0;
};

// The host: writes a level per channel into each output half and counts.
struct JackHostState {
    std::vector<BufferInfo>* buffers = nullptr;
    int32_t frames = 0;
    std::atomic<int64_t> switches{0};
    std::atomic<int32_t> lastIndex{-1};
    std::atomic<bool> alternates{true};
    std::atomic<int64_t> lastPosition{-1};
    std::atomic<bool> positionsFollow{true};
};
JackHostState jackHost;

TimeInfo* jackHostSwitch(TimeInfo* info, int32_t index, int32_t)
{
    if (jackHost.lastIndex.exchange(index) == index)
        jackHost.alternates = false;
    const int64_t previous = jackHost.lastPosition.exchange(info->samplePosition);
    if (previous >= 0 && info->samplePosition != previous + jackHost.frames)
        jackHost.positionsFollow = false;
    for (const BufferInfo& buffer : *jackHost.buffers) {
        if (buffer.isInput != 0)
            continue;
        auto* samples = static_cast<float*>(buffer.buffers[index]);
        std::fill(samples, samples + jackHost.frames, buffer.channel == 0 ? 0.25f : -0.5f);
    }
    jackHost.switches.fetch_add(1);
    return nullptr;
}

void jackHostPlainSwitch(int32_t, int32_t) {}

// A client of the test that listens to one port.
struct JackListener {
    jack_port_t* port = nullptr;
    std::atomic<float> heard{0.0f};
    std::atomic<int64_t> frames{0};
};

int jackListen(jack_nframes_t frames, void* argument)
{
    auto& listener = *static_cast<JackListener*>(argument);
    const auto* samples = static_cast<const float*>(jack_port_get_buffer(listener.port, frames));
    listener.heard = samples[frames - 1];
    listener.frames.fetch_add(frames);
    return 0;
}

TEST(RtAudioDriverJack, PlaysThroughADummyServer)
{
    JackDummyServer server;
    if (!server.started())
        GTEST_SKIP() << "jackd is missing";
    const auto entry = server.waitForDevice();
    ASSERT_TRUE(entry.has_value()) << "the Jack server did not come up";
    EXPECT_EQ(entry->name, "system (JACK)");

    auto driver = openDriver(entry->id);
    ASSERT_NE(driver, nullptr);
    ASSERT_TRUE(driver->init(nullptr));
    int32_t inputs = 0, outputs = 0;
    ASSERT_EQ(driver->getChannels(&inputs, &outputs), kOk);
    EXPECT_EQ(inputs, 2);
    EXPECT_EQ(outputs, 2);
    double rate = 0.0;
    ASSERT_EQ(driver->getSampleRate(&rate), kOk);
    EXPECT_EQ(rate, 48000.0);
    EXPECT_EQ(driver->canSampleRate(44100.0), kNoClock) << "the server's rate only";
    int32_t minimum = 0, maximum = 0, preferred = 0, granularity = 0;
    ASSERT_EQ(driver->getBufferSize(&minimum, &maximum, &preferred, &granularity), kOk);
    EXPECT_EQ(std::vector<int32_t>({minimum, maximum, preferred, granularity}),
              std::vector<int32_t>({256, 256, 256, 0}));
    ChannelInfo info;
    info.channel = 1;
    ASSERT_EQ(driver->getChannelInfo(&info), kOk);
    EXPECT_EQ(info.type, kFloat32LSB);

    std::vector<BufferInfo> buffers{{0, 0, {}}, {0, 1, {}}, {1, 0, {}}};
    jackHost.buffers = &buffers;
    jackHost.frames = 256;
    Callbacks callbacks{jackHostPlainSwitch, nullptr, nullptr, jackHostSwitch};
    EXPECT_EQ(driver->createBuffers(buffers.data(), 3, 512, &callbacks), kInvalidParameter) << "not the server's size";
    ASSERT_EQ(driver->createBuffers(buffers.data(), 3, 256, &callbacks), kOk);
    for (const auto& buffer : buffers) {
        EXPECT_NE(buffer.buffers[0], nullptr);
        EXPECT_NE(buffer.buffers[1], nullptr);
    }

    // The test's own client hears output 1.
    jack_status_t status{};
    jack_client_t* client = jack_client_open("paudio-listener", JackNoStartServer, &status);
    ASSERT_NE(client, nullptr);
    JackListener listener;
    listener.port = jack_port_register(client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    ASSERT_NE(listener.port, nullptr);
    jack_set_process_callback(client, jackListen, &listener);
    ASSERT_EQ(jack_activate(client), 0);

    ASSERT_EQ(driver->start(), kOk);
    const char** ports = jack_get_ports(client, "^Tessaro:", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    ASSERT_NE(ports, nullptr);
    ASSERT_NE(ports[0], nullptr);
    ASSERT_NE(ports[1], nullptr);
    EXPECT_EQ(jack_connect(client, ports[1], jack_port_name(listener.port)), 0);
    jack_free(ports);

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((listener.heard.load() != -0.5f || jackHost.switches.load() < 20) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(listener.heard.load(), -0.5f);
    EXPECT_GE(jackHost.switches.load(), 20);
    EXPECT_TRUE(jackHost.alternates);
    EXPECT_TRUE(jackHost.positionsFollow);
    int64_t position = 0;
    uint64_t time = 0;
    ASSERT_EQ(driver->getSamplePosition(&position, &time), kOk);
    EXPECT_EQ(position % 256, 0);
    EXPECT_GE(position, 19 * 256);
    int32_t inputLatency = 0, outputLatency = 0;
    ASSERT_EQ(driver->getLatencies(&inputLatency, &outputLatency), kOk);
    EXPECT_GE(outputLatency, 256);

    ASSERT_EQ(driver->stop(), kOk);
    const int64_t stopped = jackHost.switches.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(jackHost.switches.load(), stopped) << "no switch after stop";
    EXPECT_EQ(driver->getSamplePosition(&position, &time), kNotPresent);
    EXPECT_EQ(driver->disposeBuffers(), kOk);
    jack_client_close(client);
}

} // namespace
