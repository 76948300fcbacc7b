#pragma once
// A Jack server with the dummy driver for tests that reach MIDI or audio
// through Jack, and a small MIDI sender client on it. The server is started
// once per test process under a name of its own and stopped at exit; Jack
// clients of the process (and the MIDI layer, switched to Jack) find it
// through JACK_DEFAULT_SERVER.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

class JackTestServer {
public:
    // The running server, started on first use; null when jackd is missing or
    // does not come up (reason() tells why, for the test's skip message).
    static JackTestServer* shared();
    static const std::string& reason();

    const std::string& name() const { return name_; }
    ~JackTestServer();

private:
    JackTestServer() = default;
    std::string name_;
    int pid_ = -1;
};

// Skips the calling test when no server could be started.
#define TESSARO_REQUIRE_JACK()                                                                   \
    do {                                                                                         \
        if (::testing_support::JackTestServer::shared() == nullptr)                              \
            GTEST_SKIP() << "no Jack server: " << ::testing_support::JackTestServer::reason();    \
    } while (false)

// A Jack client with MIDI output ports. Messages queued on a port are
// written by the process callback, each as one event, at most
// kBytesPerCycle bytes in one cycle.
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
    void send(const std::string& portName, std::vector<uint8_t> bytes);
    // True once everything queued so far has been written.
    bool waitSent(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Full names of the server's MIDI ports whose names match `pattern`
    // (a regular expression); inputs or outputs.
    std::vector<std::string> findPorts(const std::string& pattern, bool inputs);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A Jack client with MIDI input ports that keeps every event it receives,
// with the frame it arrived at, for tests of what the program sends.
class JackMidiReceiver {
public:
    struct Received {
        std::string port;
        std::vector<uint8_t> bytes;
        // The cycle's first frame plus the event's offset.
        uint64_t frame;
    };

    explicit JackMidiReceiver(const std::string& clientName);
    ~JackMidiReceiver();
    JackMidiReceiver(const JackMidiReceiver&) = delete;
    JackMidiReceiver& operator=(const JackMidiReceiver&) = delete;

    bool isOpen() const;
    // The port's full name ("client:port"); empty when refused.
    std::string addPort(const std::string& portName);
    // The events once `count` have come, or what came before the timeout.
    std::vector<Received> waitFor(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace testing_support
