/*
 * Receives MIDI from ALSA sequencer ports, lists those ports and watches the list for changes. A
 * listing gives each port a stable name for people and a system name for identity; opening takes
 * the index with the system name and refuses when they no longer belong together. Messages then go
 * from RtMidi's thread straight to the caller's receiver. The watcher keeps a listing client of
 * its own, polls it on its own thread and compares system names from one poll to the next.
 */
#include "platform/MidiPorts.h"

#include "platform/ThreadName.h"

#include <RtMidi.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace platform::midi {

namespace {

constexpr const char* kMidiClientName = "Tessaro";

// Without a callback RtMidi throws on errors or prints warnings; with it,
// failures are noted and read back through isPortOpen and the text.
void noteMidiError(RtMidiError::Type, const std::string& text, void* userData)
{
    *static_cast<std::string*>(userData) = text;
}

// Null, with the reason in `error`, when the API cannot be reached.
std::unique_ptr<RtMidiIn> makeMidiIn(std::string& error)
{
    // Without the sequencer device ALSA's library prints its own errors on
    // every attempt.
    if (access("/dev/snd/seq", F_OK) != 0) {
        error = "no ALSA sequencer on this machine (/dev/snd/seq)";
        return nullptr;
    }
    try {
        auto in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, kMidiClientName);
        // `error` is written to for as long as the client lives, so it must be a string that
        // outlives the client.
        in->setErrorCallback(&noteMidiError, &error);
        return in;
    } catch (const RtMidiError& failure) {
        error = failure.getMessage();
        return nullptr;
    }
}

bool isAlsaPortNumber(const std::string& text, size_t start)
{
    const size_t colon = text.find(':', start);
    // Both sides of the colon need at least one digit: "24:0" passes, ":0" and "24:" do not. The
    // check is needed because all_of is true for an empty range.
    if (colon == std::string::npos || colon == start || colon + 1 == text.size())
        return false;
    auto digits = [&](size_t from, size_t to) {
        return std::all_of(text.begin() + long(from), text.begin() + long(to), [](char c) { return c >= '0' && c <= '9'; });
    };
    return digits(start, colon) && digits(colon + 1, text.size());
}

std::vector<PortInfo> listMidiInPorts(RtMidiIn& in)
{
    std::vector<PortInfo> ports;
    const unsigned count = in.getPortCount();
    ports.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        std::string systemName = in.getPortName(i);
        // Braced values are evaluated left to right, so the stable name is made before systemName
        // is moved. No port is skipped, which makes an entry's position its system index.
        ports.push_back({stablePortName(systemName, Api::kAlsa), std::move(systemName)});
    }
    return ports;
}

} // namespace

std::string stablePortName(const std::string& systemName, Api api)
{
    std::string name = systemName;
    if (api == Api::kAlsa) {
        // The number is cut before the client prefix: "Synth:Synth MIDI 1 24:0" becomes
        // "Synth:Synth MIDI 1", then "Synth MIDI 1". In the other order, a name without a client
        // such as "Port 24:0" would shrink to "0". Jack names skip this step, since such an ending
        // there belongs to the name.
        const size_t space = name.rfind(' ');
        if (space != std::string::npos && isAlsaPortNumber(name, space + 1))
            name.erase(space);
    }
    // Only the first colon separates the client, so "A:B:C" gives "B:C". A name that ends at its
    // first colon is kept whole rather than emptied.
    const size_t colon = name.find(':');
    if (colon != std::string::npos && colon + 1 < name.size())
        name.erase(0, colon + 1);
    return name;
}

struct PortList::Impl {
    std::unique_ptr<RtMidiIn> in;
};

PortList::PortList() : impl_(std::make_unique<Impl>()) { impl_->in = makeMidiIn(error_); }

PortList::~PortList() = default;

bool PortList::isAvailable() const { return impl_->in != nullptr; }

std::vector<PortInfo> PortList::inputPorts()
{
    if (!impl_->in)
        return {};
    return listMidiInPorts(*impl_->in);
}

struct InputPort::Impl {
    std::unique_ptr<RtMidiIn> in;
    Receiver receiver;

    static void deliver(double, std::vector<unsigned char>* message, void* userData)
    {
        auto* self = static_cast<Impl*>(userData);
        // The receiver never sees an empty message. The bytes are RtMidi's own vector, so a
        // receiver that needs them after the call has to copy them.
        if (message != nullptr && !message->empty())
            self->receiver(message->data(), message->size());
    }

    // `openIt` answers whether the port is open: RtMidi's isPortOpen tells
    // only of connections, not of a port of our own.
    bool start(InputPort& owner, Receiver&& receive, const std::function<bool(RtMidiIn&)>& openIt)
    {
        owner.error_.clear();
        in = makeMidiIn(owner.error_);
        if (!in)
            return false;
        receiver = std::move(receive);
        // RtMidi drops SysEx, timing and active sensing unless told otherwise.
        in->ignoreTypes(false, false, false);
        // Receiver and callback are set before the port opens, so the first message already finds
        // its receiver. `this` stays valid because Impl sits on the heap and its owner cannot be
        // copied.
        in->setCallback(&Impl::deliver, this);
        if (openIt(*in))
            return true;
        if (owner.error_.empty())
            owner.error_ = "the port could not be opened";
        // The client goes before the receiver, as in close(), so that no delivery can find the
        // receiver already emptied.
        in.reset();
        receiver = nullptr;
        return false;
    }
};

InputPort::InputPort() : impl_(std::make_unique<Impl>()) {}

InputPort::~InputPort() { close(); }

bool InputPort::open(unsigned index, const std::string& systemName, Receiver receiver)
{
    // Checked before start(), which would replace the client and receiver of a port in use.
    if (isOpen())
        return false;
    return impl_->start(*this, std::move(receiver), [&](RtMidiIn& in) {
        // A port that moved meanwhile would connect us to another device.
        if (index >= in.getPortCount() || in.getPortName(index) != systemName) {
            error_ = "the port list changed";
            return false;
        }
        in.openPort(index, kMidiClientName);
        return in.isPortOpen();
    });
}

bool InputPort::openVirtual(const std::string& portName, Receiver receiver)
{
    if (isOpen())
        return false;
    return impl_->start(*this, std::move(receiver), [&](RtMidiIn& in) {
        in.openVirtualPort(portName);
        // start() cleared the text before making the client, so text found here means that this
        // opening failed.
        return error_.empty();
    });
}

void InputPort::close()
{
    // Deleting the client ends its thread (or leaves the server's graph), so
    // no delivery is under way once this returns.
    impl_->in.reset();
    impl_->receiver = nullptr;
}

bool InputPort::isOpen() const { return impl_->in != nullptr; }

struct PortWatcher::Impl {
    Changed changed;
    std::chrono::milliseconds interval;
    // Must stay declared before `last`: members are initialised in this order, and `last` is
    // filled from this list.
    PortList list;
    std::vector<PortInfo> last;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;

    Impl(Changed changedCall, std::chrono::milliseconds pollInterval)
        : changed(std::move(changedCall)), interval(pollInterval), last(list.inputPorts())
    {
    }

    void run()
    {
        setCurrentThreadName("MIDI ports");
        std::unique_lock lock(mutex);
        // The wait returns false when the interval runs out, which makes one poll, and true once
        // `stopping` is set. The flag is also tested before sleeping, so a stop set early ends the
        // loop without a poll.
        while (!wake.wait_for(lock, interval, [this] { return stopping; })) {
            // The mutex guards only `stopping`. Listing and callback run without it, and `last`
            // belongs to this thread once it has started.
            lock.unlock();
            std::vector<PortInfo> now = list.inputPorts();
            report(last, now);
            last = std::move(now);
            lock.lock();
        }
    }

    // Ports are matched by system name, so one that returns as 28:0 instead of 24:0 counts as
    // removed and added. From {A, B} to {B, C} it calls changed(true), then changed(false); from
    // {A, B} to {B, A} only changed(false).
    void report(const std::vector<PortInfo>& before, const std::vector<PortInfo>& after) const
    {
        auto listed = [](const std::vector<PortInfo>& ports, const PortInfo& port) {
            return std::any_of(ports.begin(), ports.end(), [&](const PortInfo& p) { return p.systemName == port.systemName; });
        };
        bool removed = false;
        for (const PortInfo& port : before)
            removed = removed || !listed(after, port);
        bool added = false;
        for (const PortInfo& port : after)
            added = added || !listed(before, port);
        // The lengths are compared too, so {A, A} becoming {A} counts as moved although no name
        // came or went.
        const bool moved = !removed && !added &&
                           !std::equal(before.begin(), before.end(), after.begin(), after.end(),
                                       [](const PortInfo& a, const PortInfo& b) { return a.systemName == b.systemName; });
        if (removed)
            changed(true);
        if (added || moved)
            changed(false);
    }
};

// The first list is read here, so that every change after the constructor
// returns is reported.
PortWatcher::PortWatcher(Changed changed, std::chrono::milliseconds interval)
    : impl_(std::make_unique<Impl>(std::move(changed), interval))
{
    // The thread holds a plain pointer to Impl, which is valid because the destructor joins before
    // Impl is freed.
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

PortWatcher::~PortWatcher()
{
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the thread's
        // test of the flag and its sleep.
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    // Waits for a poll or callback under way, so `changed` must not destroy the watcher: the
    // thread would be joining itself.
    impl_->thread.join();
}

} // namespace platform::midi
