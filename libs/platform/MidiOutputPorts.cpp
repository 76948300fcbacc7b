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
std::unique_ptr<RtMidiOut> makeMidiOut(Api api, std::string& error)
{
    // Without the sequencer device ALSA's library prints its own errors on
    // every attempt.
    if (api == Api::kAlsa && access("/dev/snd/seq", F_OK) != 0) {
        error = "no ALSA sequencer on this machine (/dev/snd/seq)";
        return nullptr;
    }
    try {
        auto out = std::make_unique<RtMidiOut>(api == Api::kJack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA,
                                               kOutputClientName);
        out->setErrorCallback(&noteOutputError, &error);
        return out;
    } catch (const RtMidiError& failure) {
        error = failure.getMessage();
        return nullptr;
    }
}

bool isNumberedClientName(const std::string& client)
{
    // Jack makes a second client of one name unique as "name-01".
    const std::string base = kOutputClientName;
    if (client.size() <= base.size() + 1 || client.compare(0, base.size(), base) != 0 || client[base.size()] != '-')
        return false;
    return client.find_first_not_of("0123456789", base.size() + 1) == std::string::npos;
}

} // namespace

bool isOwnPort(const std::string& systemName, Api api)
{
    const size_t colon = systemName.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string client = systemName.substr(0, colon);
    return client == kOutputClientName || (api == Api::kJack && isNumberedClientName(client));
}

struct OutputPortList::Impl {
    std::unique_ptr<RtMidiOut> out;
};

OutputPortList::OutputPortList(Api api) : api_(api), impl_(std::make_unique<Impl>())
{
    impl_->out = makeMidiOut(api, error_);
}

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
        if (systemName.empty() || isOwnPort(systemName, api_))
            continue;
        OutputPortInfo port;
        port.name = stablePortName(systemName, api_);
        port.systemName = std::move(systemName);
        port.index = index;
        ports.push_back(std::move(port));
    }
    return ports;
}

struct OutputPort::Impl {
    Api api;
    mutable std::mutex mutex;
    std::unique_ptr<RtMidiOut> out;
    std::string error;

    // Under the mutex.
    bool connect(unsigned index, const std::string& systemName)
    {
        error.clear();
        out = makeMidiOut(api, error);
        if (!out)
            return false;
        // A port that moved meanwhile would connect us to another device.
        if (index >= out->getPortCount() || out->getPortName(index) != systemName) {
            error = "the port list changed";
        } else {
            out->openPort(index, kOutputClientName);
            if (out->isPortOpen())
                return true;
        }
        if (error.empty())
            error = "the port could not be opened";
        out.reset();
        return false;
    }
};

OutputPort::OutputPort(Api api) : impl_(std::make_unique<Impl>()) { impl_->api = api; }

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
    impl_->error.clear();
    impl_->out->sendMessage(bytes, count);
    return impl_->error.empty();
}

bool OutputPort::reconnect(unsigned index, const std::string& systemName)
{
    std::lock_guard lock(impl_->mutex);
    impl_->out.reset();
    return impl_->connect(index, systemName);
}

SystemMidiOutputs::SystemMidiOutputs(Api api) : api_(api) {}

std::vector<OutputPortInfo> SystemMidiOutputs::outputPorts()
{
    if (!list_)
        list_ = std::make_unique<OutputPortList>(api_);
    return list_->outputPorts();
}

std::unique_ptr<OutputConnection> SystemMidiOutputs::openPort(unsigned index, const std::string& systemName)
{
    auto port = std::make_unique<OutputPort>(api_);
    if (!port->open(index, systemName))
        return nullptr;
    return port;
}

std::unique_ptr<MidiStream> SystemMidiOutputs::openStream(OutputConnection& port, MidiStream::Done done, void* context)
{
    return std::make_unique<ThreadedMidiStream>(port, done, context);
}

} // namespace platform::midi
