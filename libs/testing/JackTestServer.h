#pragma once
// Jack servers with the dummy driver for tests that reach MIDI or audio
// through Jack. The shared server is started on a test's first use (period
// 256 at 48 kHz) and stopped when that test ends, so that an idle test
// process holds no place; the program's Jack client and the test clients
// find it through JACK_DEFAULT_SERVER. A test that stops and starts a
// server makes one of its own. Each server holds one of the few places the
// test processes of the machine share, from construction to destruction, and
// is named after it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

class JackTestServer {
public:
    static constexpr uint32_t kRate = 48000;
    static constexpr uint32_t kPeriod = 256;

    // The running shared server, started on first use; null when jackd is
    // missing or does not come up (reason() tells why, for the skip message).
    static JackTestServer* shared();
    static const std::string& reason();
    // jackd is on the path.
    static bool installed();
    // What a place's lock file names beside the process: the running test, say.
    static void setPlaceLabel(std::string (*label)());
    // Stops the shared server and gives its place back (after each test).
    static void releaseShared();

    // A server of the test's own, not started yet; waits for a free place.
    JackTestServer();
    ~JackTestServer();
    JackTestServer(const JackTestServer&) = delete;
    JackTestServer& operator=(const JackTestServer&) = delete;

    // Synchronous: each cycle waits for every client (the tests' frames stay
    // exact under load); asynchronous: the server's default, where a late
    // client is left behind.
    enum class Mode { kSynchronous, kAsynchronous };

    // Starts jackd and waits until a client can connect; false (with
    // reason()) when it does not come up.
    bool start(uint32_t period = kPeriod, Mode mode = Mode::kSynchronous);
    // SIGKILL when `kill`, else SIGTERM; waits for the process.
    void stop(bool kill = false);
    bool isRunning() const { return pid_ > 0; }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    int pid_ = -1;
    int place_ = -1; // the lock file of the place the server holds
};

// Points the process's Jack clients at another server while it lives.
class JackServerScope {
public:
    explicit JackServerScope(const std::string& name);
    ~JackServerScope();

private:
    std::string previous_;
};

// Skips the calling test when no server could be started.
#define TESSARO_REQUIRE_JACK()                                                                   \
    do {                                                                                         \
        if (::testing_support::JackTestServer::shared() == nullptr)                              \
            GTEST_SKIP() << "no Jack server: " << ::testing_support::JackTestServer::reason();    \
    } while (false)

// Skips the calling test when jackd is not installed, for a test that starts
// servers of its own: the shared one would hold one of the machine's few
// places for nothing.
#define TESSARO_REQUIRE_JACKD()                                                                  \
    do {                                                                                         \
        if (!::testing_support::JackTestServer::installed())                                     \
            GTEST_SKIP() << "jackd is not installed";                                            \
    } while (false)

// A Jack client with MIDI output ports. Messages queued on a port are
// written by the process callback, each as one event, at most
// kBytesPerCycle bytes in one cycle, in the order they were queued. The
// callback never waits for a thread that queues: a message queued while a
// cycle runs goes out in a later one.
class JackMidiSender {
public:
    static constexpr size_t kBytesPerCycle = 16384;

    explicit JackMidiSender(const std::string& clientName);
    ~JackMidiSender();
    JackMidiSender(const JackMidiSender&) = delete;
    JackMidiSender& operator=(const JackMidiSender&) = delete;

    bool isOpen() const;
    // The port's full name ("client:port"); empty when refused.
    std::string addPort(const std::string& portName);
    void removePort(const std::string& portName);
    bool connect(const std::string& portName, const std::string& destination);
    // Written in the first cycle in which the port is connected. Waits for
    // room while a megabyte is queued on the port.
    void send(const std::string& portName, std::vector<uint8_t> bytes);
    // True once everything queued so far has been written.
    bool waitSent(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Full names of the server's MIDI ports whose names match `pattern`
    // (a regular expression); inputs or outputs.
    std::vector<std::string> findPorts(const std::string& pattern, bool inputs);
    // Called by the process callback at the end of every cycle, once the
    // ports are written; set at most once.
    void setAfterWrite(std::function<void()> hook);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace testing_support
