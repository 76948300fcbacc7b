/*
 * Lists the ALSA sequencer ports that can be sent to, and sends MIDI messages to one of them,
 * through RtMidi clients. A caller takes an index and a system name from a listing and hands both
 * to an opening, which makes a new client and checks that the pair still matches before it
 * connects. RtMidi reports failures into a string that belongs to the list or the port, so
 * outcomes are read from that string or from the client's state. An open port works under its own
 * mutex; the listing takes no lock.
 */
#include "platform/MidiOutputPorts.h"

#include <RtMidi.h>

#include <mutex>

#include <unistd.h>

namespace platform::midi {

namespace {

// The client name our inputs use too.
constexpr const char* kOutputClientName = "Tessaro";

// Failures are noted here instead of thrown or printed, and read back
// after each call.
void noteOutputError(RtMidiError::Type, const std::string& text, void* userData)
{
    *static_cast<std::string*>(userData) = text;
}

// Null, with the reason in `error`, when the API cannot be reached.
std::unique_ptr<RtMidiOut> makeMidiOut(std::string& error)
{
    // Without the sequencer device ALSA's library prints its own errors on
    // every attempt.
    if (access("/dev/snd/seq", F_OK) != 0) {
        error = "no ALSA sequencer on this machine (/dev/snd/seq)";
        return nullptr;
    }
    try {
        auto out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, kOutputClientName);
        // The callback keeps the address of `error`, so the string has to outlive the client made
        // here. Both users pass a member of the object that owns the client.
        out->setErrorCallback(&noteOutputError, &error);
        return out;
    } catch (const RtMidiError& failure) {
        error = failure.getMessage();
        return nullptr;
    }
}

} // namespace

bool isOwnPort(const std::string& systemName)
{
    // The whole client part must match: "Tessaro:in 128:0" has its colon at 7 and matches, while
    // "TessaroX:in 129:0" compares eight characters and does not.
    const size_t colon = systemName.find(':');
    if (colon == std::string::npos)
        return false;
    return systemName.compare(0, colon, kOutputClientName) == 0;
}

struct OutputPortList::Impl {
    std::unique_ptr<RtMidiOut> out;
};

OutputPortList::OutputPortList() : impl_(std::make_unique<Impl>()) { impl_->out = makeMidiOut(error_); }

OutputPortList::~OutputPortList() = default;

bool OutputPortList::isAvailable() const { return impl_->out != nullptr; }

std::vector<OutputPortInfo> OutputPortList::outputPorts()
{
    std::vector<OutputPortInfo> ports;
    if (!impl_->out)
        return ports;
    const unsigned count = impl_->out->getPortCount();
    for (unsigned index = 0; index < count; ++index) {
        std::string systemName = impl_->out->getPortName(index);
        // Empty when the port went between the count and the name.
        if (systemName.empty() || isOwnPort(systemName))
            continue;
        OutputPortInfo port;
        // The short name is derived before systemName is moved from.
        port.name = stablePortName(systemName, Api::kAlsa);
        port.systemName = std::move(systemName);
        // Own ports are skipped, so an entry's place in the result can differ from its system
        // index. If port 0 is ours, the first entry carries index 1.
        port.index = index;
        ports.push_back(std::move(port));
    }
    return ports;
}

struct OutputPort::Impl {
    mutable std::mutex mutex;
    std::unique_ptr<RtMidiOut> out;
    std::string error;

    // Under the mutex.
    bool connect(unsigned index, const std::string& systemName)
    {
        error.clear();
        out = makeMidiOut(error);
        if (!out)
            return false;
        // A port that moved meanwhile would connect us to another device.
        if (index >= out->getPortCount() || out->getPortName(index) != systemName) {
            error = "the port list changed";
        } else {
            // With the error callback set, a refusal does not throw; isPortOpen shows whether the
            // connection was made.
            out->openPort(index, kOutputClientName);
            if (out->isPortOpen())
                return true;
        }
        if (error.empty())
            error = "the port could not be opened";
        // A client that did not connect is dropped, so a non-null `out` means an open port.
        // isOpen() and sendMessage() rely on that.
        out.reset();
        return false;
    }
};

OutputPort::OutputPort() : impl_(std::make_unique<Impl>()) {}

// Impl's `error` would be destroyed before `out`. Closing first drops the client while the string
// its callback writes to still exists.
OutputPort::~OutputPort() { close(); }

bool OutputPort::open(unsigned index, const std::string& systemName)
{
    std::lock_guard lock(impl_->mutex);
    if (impl_->out)
        return false;
    return impl_->connect(index, systemName);
}

void OutputPort::close()
{
    std::lock_guard lock(impl_->mutex);
    impl_->out.reset();
}

bool OutputPort::isOpen() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->out != nullptr;
}

std::string OutputPort::error() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->error;
}

bool OutputPort::sendMessage(const uint8_t* bytes, size_t count)
{
    if (count == 0 || count > kMaxMessageBytes)
        return false;
    std::lock_guard lock(impl_->mutex);
    if (!impl_->out)
        return false;
    // Cleared so that any text found after the call comes from this message and not an earlier
    // one.
    impl_->error.clear();
    impl_->out->sendMessage(bytes, count);
    return impl_->error.empty();
}

bool OutputPort::reconnect(unsigned index, const std::string& systemName)
{
    std::lock_guard lock(impl_->mutex);
    // Unlike open(), this gives up the old connection first, so a failure leaves the port closed.
    // The lock covers both steps, and no message can slip in between.
    impl_->out.reset();
    return impl_->connect(index, systemName);
}

std::vector<OutputPortInfo> SystemMidiOutputs::outputPorts()
{
    if (!list_)
        list_ = std::make_unique<OutputPortList>();
    return list_->outputPorts();
}

std::unique_ptr<OutputConnection> SystemMidiOutputs::openPort(unsigned index, const std::string& systemName)
{
    auto port = std::make_unique<OutputPort>();
    if (!port->open(index, systemName))
        return nullptr;
    return port;
}

std::unique_ptr<MidiStream> SystemMidiOutputs::openStream(OutputConnection& port, MidiStream::Done done, void* context)
{
    return std::make_unique<ThreadedMidiStream>(port, done, context);
}

} // namespace platform::midi
