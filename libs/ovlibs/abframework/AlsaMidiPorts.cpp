/*
 * Connects MIDI input from the ALSA sequencer to a sink. The port list answers what exists, and
 * each opened input is a connection object that owns its port and feeds the sink until it is
 * destroyed. The caller owns the connection and must keep the sink alive for as long as it holds
 * it.
 */
#include "abframework/AlsaMidiPorts.h"

#include "ab/HostTime.h"

namespace OV::HAF {

namespace {

class AlsaInputConnection : public MidiInputConnection {
public:
    explicit AlsaInputConnection(MidiInputSink& sink) : sink_(sink) {}
    // The port's thread is gone once close returns.
    ~AlsaInputConnection() override { port_.close(); }

    platform::midi::InputPort::Receiver receiver()
    {
        // The callback holds this object's address, so the connection must not move while the port
        // is open. It lives on the heap, and handing the unique_ptr on leaves it in place.
        return [this](const uint8_t* bytes, size_t count) { sink_.receiveStamped(bytes, count, AB::currentTimeUs()); };
    }
    platform::midi::InputPort& port() { return port_; }

private:
    MidiInputSink& sink_;
    platform::midi::InputPort port_;
};

} // namespace

AlsaMidiPorts::AlsaMidiPorts() : list_(std::make_unique<platform::midi::PortList>()) {}

AlsaMidiPorts::~AlsaMidiPorts() = default;

bool AlsaMidiPorts::isAvailable() { return list_->isAvailable(); }

const std::string& AlsaMidiPorts::unavailableReason() const { return list_->error(); }

std::vector<MidiPortInfo> AlsaMidiPorts::inputPorts() { return list_->inputPorts(); }

// No outputs are listed; this class opens inputs alone.
std::vector<MidiPortInfo> AlsaMidiPorts::outputPorts() { return {}; }

std::unique_ptr<MidiInputConnection> AlsaMidiPorts::openInput(unsigned index, const MidiPortInfo& port,
                                                              const std::string&, MidiInputSink& sink,
                                                              std::string& error)
{
    auto connection = std::make_unique<AlsaInputConnection>(sink);
    if (!connection->port().open(index, port.systemName, connection->receiver())) {
        // The text is copied out before the return destroys the connection and its port.
        error = connection->port().error();
        return nullptr;
    }
    return connection;
}

std::unique_ptr<MidiInputConnection> AlsaMidiPorts::openOwnInput(const std::string& portName, MidiInputSink& sink,
                                                                 std::string& error)
{
    auto connection = std::make_unique<AlsaInputConnection>(sink);
    if (!connection->port().openVirtual(portName, connection->receiver())) {
        error = connection->port().error();
        return nullptr;
    }
    return connection;
}

} // namespace OV::HAF
