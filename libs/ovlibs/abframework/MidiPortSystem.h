#pragma once
// A MIDI system the MIDI driver lists ports of and opens them on: the ALSA
// sequencer, or the program's own Jack client. Ports are listed by stable
// names; an input opened on a port, or the program's own input port, hands
// every message to its sink with the time it was received at, in
// microseconds of the host clock.

#include "platform/MidiPorts.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace OV::HAF {

using MidiPortInfo = platform::midi::PortInfo;

class MidiInputSink {
public:
    virtual ~MidiInputSink() = default;
    // The system's thread (Jack's process thread: no allocation, no lock).
    // One message, or a piece of a byte stream.
    virtual void receiveStamped(const uint8_t* bytes, size_t count, uint64_t hostTimeUs) = 0;
    // The MIDI port the sink's events go to (read on the system's thread).
    virtual int32_t getSinkPort() const = 0;
};

// An open input; closed when destroyed, and its sink is not called once the
// destructor returned.
class MidiInputConnection {
public:
    virtual ~MidiInputConnection() = default;
};

class MidiPortSystem {
public:
    virtual ~MidiPortSystem() = default;

    // "ALSA" or "Jack".
    virtual std::string getName() const = 0;
    // False while the system cannot be reached (no sequencer, no server).
    virtual bool isAvailable() = 0;
    // Ports that send to us, and ports we can send to, by current index.
    virtual std::vector<MidiPortInfo> inputPorts() = 0;
    virtual std::vector<MidiPortInfo> outputPorts() = 0;
    // `label` names what the program shows for the port (unique in the
    // driver). Null, with the reason in `error`, when refused.
    virtual std::unique_ptr<MidiInputConnection> openInput(unsigned index, const MidiPortInfo& port,
                                                           const std::string& label, MidiInputSink& sink,
                                                           std::string& error) = 0;
    virtual std::unique_ptr<MidiInputConnection> openOwnInput(const std::string& portName, MidiInputSink& sink,
                                                              std::string& error) = 0;
};

} // namespace OV::HAF
