#pragma once
// The ALSA sequencer's MIDI output ports through RtMidi, listed by the same
// stable names as the inputs (Jack's ports are on the program's own Jack
// client, above this layer). The MIDI driver reaches them through
// MidiOutputs, so that its tests can stand in a list and connections of
// their own.

#include "platform/MidiOutputConnection.h"
#include "platform/MidiPorts.h"
#include "platform/MidiStream.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::midi {

// Ports of our own client: the connections our inputs make and our own
// input port. Sending there would loop back into the program.
bool isOwnPort(const std::string& systemName);

struct OutputPortInfo : PortInfo {
    // The system's index of the port, which opening it takes.
    unsigned index = 0;
};

// A connection to the sequencer for listing the ports we can send to.
class OutputPortList {
public:
    OutputPortList();
    ~OutputPortList();
    OutputPortList(const OutputPortList&) = delete;
    OutputPortList& operator=(const OutputPortList&) = delete;

    // False when the API could not be reached; error() tells why. An
    // unreachable list is empty.
    bool isAvailable() const;
    const std::string& error() const { return error_; }

    // In the system's order, our own ports left out.
    std::vector<OutputPortInfo> outputPorts();

private:
    struct Impl;
    std::string error_;
    std::unique_ptr<Impl> impl_;
};

// One open output: a system port by its index. Sends whole messages at once
// from any thread; a lock of its own keeps the system calls apart.
class OutputPort final : public OutputConnection {
public:
    OutputPort();
    ~OutputPort() override;
    OutputPort(const OutputPort&) = delete;
    OutputPort& operator=(const OutputPort&) = delete;

    // False when already open, when the port at `index` is no longer
    // `systemName` (the list changed since it was read), or when the system
    // refuses.
    bool open(unsigned index, const std::string& systemName);
    void close();
    bool isOpen() const;
    std::string error() const;

    bool sendMessage(const uint8_t* bytes, size_t count) override;
    bool reconnect(unsigned index, const std::string& systemName) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The output side of the MIDI system as the driver and its devices use it.
class MidiOutputs {
public:
    virtual ~MidiOutputs() = default;
    // The ports to send to, in the system's order.
    virtual std::vector<OutputPortInfo> outputPorts() = 0;
    // Null when the port cannot be opened.
    virtual std::unique_ptr<OutputConnection> openPort(unsigned index, const std::string& systemName) = 0;
    // A stream that plays to `port`, which must outlive it.
    virtual std::unique_ptr<MidiStream> openStream(OutputConnection& port, MidiStream::Done done, void* context) = 0;
};

// The system's outputs through RtMidi and streams with a sender thread.
class SystemMidiOutputs final : public MidiOutputs {
public:
    std::vector<OutputPortInfo> outputPorts() override;
    std::unique_ptr<OutputConnection> openPort(unsigned index, const std::string& systemName) override;
    std::unique_ptr<MidiStream> openStream(OutputConnection& port, MidiStream::Done done, void* context) override;

private:
    // Made at the first listing: it is a client of the sequencer.
    std::unique_ptr<OutputPortList> list_;
};

} // namespace platform::midi
