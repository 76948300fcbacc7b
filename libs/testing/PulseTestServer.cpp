/*
 * Runs a PulseAudio process on a configuration written into the object's folder, and a parec
 * process that records its sink. Starting writes the files, spawns the server and asks it through
 * pactl until it answers; only then is the server published in PULSE_SERVER. The recorder and the
 * server leave their results in files of that folder, monitor.f32 and server.log, which the query
 * methods read afresh on each call.
 */
#include "PulseTestServer.h"

#include "ChildProcess.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testing_support {

namespace {

// 200 attempts 50 ms apart allow about ten seconds, plus the time the pactl calls take.
constexpr int kPulseStartAttempts = 200;
constexpr auto kPulseStartPoll = std::chrono::milliseconds(50);

} // namespace

std::unique_ptr<PulseTestServer> PulseTestServer::start(uint32_t rate, std::string& reason)
{
    if (!onPath("pulseaudio") || !onPath("pactl") || !onPath("parec")) {
        reason = "pulseaudio and pulseaudio-utils are not installed";
        return nullptr;
    }
    // Owned from here on, so each early return below runs the destructor, which cleans up whatever
    // was started.
    std::unique_ptr<PulseTestServer> server(new PulseTestServer);
    const std::filesystem::path home = server->folder_.path();
    const std::filesystem::path runtime = home / "runtime";
    std::filesystem::create_directories(runtime);
    // A runtime folder is expected to be open to its owner alone.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const std::string socket = (home / "native").string();
    server->address_ = "unix:" + socket;
    server->rate_ = rate;
    {
        // The block closes the file, and so flushes it, before the server is started on it.
        std::ofstream config(home / "server.pa");
        // With -n the server skips its default script, so these two modules are what it starts
        // with. The description holds a space and needs the inner quotes.
        config << "load-module module-null-sink sink_name=" << kSinkName << " rate=" << rate
               << " sink_properties=\"device.description='" << kSinkDescription << "'\"\n"
               << "load-module module-native-protocol-unix socket=" << socket << " auth-anonymous=1\n";
    }
    const std::vector<std::string> environment = {"HOME=" + home.string(), "XDG_RUNTIME_DIR=" + runtime.string(),
                                                  "XDG_CONFIG_HOME=" + (home / "config").string(),
                                                  "PATH=/usr/bin:/bin"};
    // Real-time, as a desktop's server is, so that a busy machine does not
    // starve its sink.
    server->serverPid_ = spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                "--realtime=yes", "--high-priority=yes",
                                "--log-level=debug", "--log-target=file:" + (home / "server.log").string(), "-F",
                                (home / "server.pa").string()},
                               environment, "");
    if (server->serverPid_ < 0) {
        reason = "fork failed";
        return nullptr;
    }
    for (int attempt = 0; attempt < kPulseStartAttempts; ++attempt) {
        // An answer to pactl shows that the socket exists and takes clients, which a running
        // process alone would not.
        if (server->control("info")) {
            setenv("PULSE_SERVER", server->address_.c_str(), 1);
            return server;
        }
        int status = 0;
        // Notices a server that has already ended, instead of polling on until the attempts run
        // out.
        if (waitpid(server->serverPid_, &status, WNOHANG) == server->serverPid_) {
            // waitpid has reaped the process, so its number may be reused and must not reach
            // stopChild.
            server->serverPid_ = -1;
            reason = "pulseaudio exited at start (see its log: " + server->folder_.read("server.log") + ")";
            return nullptr;
        }
        std::this_thread::sleep_for(kPulseStartPoll);
    }
    reason = "pulseaudio did not come up";
    return nullptr;
}

PulseTestServer::~PulseTestServer()
{
    // The recorder is a client of the server and goes first.
    stopChild(recorderPid_);
    unsetenv("PULSE_SERVER");
    stopChild(serverPid_);
}

bool PulseTestServer::control(const std::string& arguments) const
{
    // The line goes through the shell: the address is quoted, but arguments is not, so a caller
    // must quote any value with spaces itself.
    const std::string command = "pactl --server='" + address_ + "' " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

bool PulseTestServer::startRecording()
{
    // One recorder at a time, since both would write the same file.
    if (recorderPid_ > 0)
        return false;
    recorderPid_ = spawn({"parec", "--server=" + address_, "--device=" + std::string(kSinkName) + ".monitor", "--raw",
                          "--format=float32le", "--rate=" + std::to_string(rate_), "--channels=2",
                          "--latency-msec=20"},
                         {"HOME=" + folder_.path().string(), "PATH=/usr/bin:/bin"}, folder_.file("monitor.f32"));
    return recorderPid_ > 0;
}

uint64_t PulseTestServer::recordedFrames() const
{
    std::error_code error;
    const auto bytes = std::filesystem::file_size(folder_.path() / "monitor.f32", error);
    // A frame is two floats, 8 bytes, and a frame still being written is left out: 4100 bytes give
    // 512 frames. A file that does not exist yet counts as 0.
    return error ? 0 : uint64_t(bytes) / (2 * sizeof(float));
}

std::vector<float> PulseTestServer::stopRecording(int channel)
{
    // Stopped before the file is read, so that it no longer grows during the loop.
    stopChild(recorderPid_);
    std::ifstream in(folder_.path() / "monitor.f32", std::ios::binary);
    std::vector<float> frames;
    float sample[2] = {};
    // Reads whole stereo frames; a cut one at the end fails the read and is dropped. Without a
    // file the result is empty.
    while (in.read(reinterpret_cast<char*>(sample), sizeof sample))
        frames.push_back(sample[channel == 2 ? 1 : 0]);
    return frames;
}

size_t PulseTestServer::underrunsEnded() const
{
    const std::string log = folder_.read("server.log");
    size_t count = 0;
    // Each search resumes one character past the last match, so no line is counted twice. The
    // count covers the server's whole life; for one recording, compare the values before and after
    // it.
    for (size_t at = log.find("end of underrun"); at != std::string::npos; at = log.find("end of underrun", at + 1))
        ++count;
    return count;
}

} // namespace testing_support
