#pragma once
// The system's MIDI input ports on the ALSA sequencer, through RtMidi (Jack
// MIDI runs on the program's own Jack client, above this layer). Ports are
// listed by their own name, without the client:port numbers that change
// from one plug-in to the next, so a device keeps its name across scans and
// restarts. Nothing is filtered: SysEx, clock and active sensing all reach
// the receiver.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::midi {

// Whose port names stablePortName reads.
enum class Api { kAlsa, kJack };

struct PortInfo {
    // Stable: the port's own name (hardware ports carry the product in it).
    std::string name;
    // The system's full name of this port, client and numbers included; it
    // tells whether two scans saw the very same port.
    std::string systemName;
};

// "Client:Port Name 24:0" (ALSA) or "client:Port Name" (Jack) → "Port Name".
std::string stablePortName(const std::string& systemName, Api api);

// A connection to the sequencer for listing its input ports. Keep one and
// list again: making one is a client of the sequencer.
class PortList {
public:
    PortList();
    ~PortList();
    PortList(const PortList&) = delete;
    PortList& operator=(const PortList&) = delete;

    // False when the API could not be reached (no sequencer device, say);
    // error() tells why. An unreachable list is empty.
    bool isAvailable() const;
    const std::string& error() const { return error_; }

    // The ports that send to us, by current index.
    std::vector<PortInfo> inputPorts();

private:
    struct Impl;
    std::string error_;
    std::unique_ptr<Impl> impl_;
};

// One open input: a system port by its index, or a port of our own that
// other programs send to. The receiver runs on the MIDI system's thread
// with each message as it came (a SysEx may come whole or in pieces).
class InputPort {
public:
    using Receiver = std::function<void(const uint8_t* bytes, size_t count)>;

    InputPort();
    ~InputPort();
    InputPort(const InputPort&) = delete;
    InputPort& operator=(const InputPort&) = delete;

    // False when already open, when the port at `index` is no longer
    // `systemName` (the list changed since it was read), or when the system
    // refuses.
    bool open(unsigned index, const std::string& systemName, Receiver receiver);
    // Our own port under `portName`, in a client named "Tessaro".
    bool openVirtual(const std::string& portName, Receiver receiver);
    // Once it returns the receiver is not running and will not be called.
    void close();
    bool isOpen() const;
    const std::string& error() const { return error_; }

private:
    struct Impl;
    std::string error_;
    std::unique_ptr<Impl> impl_;
};

// Lists the input ports every interval on a thread of its own and calls
// `changed` there when the list differs from the last one: with removed
// true when a port went (once per poll), with removed false when ports came
// or moved. Changes from the moment the constructor returns are reported.
class PortWatcher {
public:
    using Changed = std::function<void(bool removed)>;

    explicit PortWatcher(Changed changed, std::chrono::milliseconds interval = std::chrono::milliseconds(100));
    // Waits for the thread; no call follows.
    ~PortWatcher();
    PortWatcher(const PortWatcher&) = delete;
    PortWatcher& operator=(const PortWatcher&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform::midi
