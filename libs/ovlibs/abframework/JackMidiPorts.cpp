/*
 * Moves MIDI between the program and the Jack server through fixed tables of input and output
 * slots. Opening and closing a port happens under one mutex, while the process thread walks the
 * same slots without it and takes a slot as live once its atomic port pointer is set. Incoming
 * events go straight to the slot's sink with a time in microseconds; outgoing ones wait in a ring
 * per slot until the cycle they belong to. Each connection handed out carries its slot's
 * generation, so one that outlives its client or its slot's use closes nothing.
 */
#include "abframework/JackMidiPorts.h"

#include "abframework/JackClient.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <span>
#include <thread>

namespace OV::HAF {

namespace {

constexpr uint64_t kMicrosecondsPerSecond = 1000000;
// A queued message: its host time, its length, then its bytes.
constexpr size_t kQueuedHeaderBytes = sizeof(uint64_t) + sizeof(uint16_t);
// How long a new connection may take to reach the server's running graph.
constexpr auto kConnectionWait = std::chrono::seconds(2);
// Positions in the ring are masked with the size minus one, which wraps rightly only for a power
// of two: in a ring of 8, position 9 becomes 9 & 7 = 1.
static_assert((JackMidiPorts::kOutputQueueBytes & (JackMidiPorts::kOutputQueueBytes - 1)) == 0);

// The first microsecond that the per-buffer placement (which rounds down)
// puts on `frame`.
uint64_t frameTime(uint64_t cycleStartUs, uint32_t frame, uint32_t rate)
{
    // Rounded up, so that rounding down later finds the same frame. At 48000 frame 1 starts at
    // 20.83 us: 21 leads back to frame 1, while 20 would give frame 0.
    return cycleStartUs + (uint64_t(frame) * kMicrosecondsPerSecond + rate - 1) / rate;
}

// The frame of the cycle nearest to `hostTimeUs`; 0 for what is already due.
uint32_t nearestFrame(uint64_t hostTimeUs, uint64_t cycleStartUs, uint32_t rate)
{
    if (hostTimeUs <= cycleStartUs)
        return 0;
    const uint64_t elapsed = hostTimeUs - cycleStartUs;
    // Adding half a second's worth of microseconds rounds to the nearest frame: at 48000, 1010 us
    // gives 48 and 1011 us gives 49. The result may lie past the cycle's last frame, so the caller
    // clamps it.
    return uint32_t((elapsed * rate + kMicrosecondsPerSecond / 2) / kMicrosecondsPerSecond);
}

// A short message that came in on the own port this cycle, kept to recognise its copy on a
// device's port. twinSeen lets it cancel one copy only.
struct OwnEvent {
    uint32_t time;
    uint8_t size;
    uint8_t bytes[3];
    bool twinSeen;
};

} // namespace

// The process thread reads sink and own without a lock, so they are set before port is stored and
// change only after port is null again.
struct JackMidiPorts::InputSlot {
    std::atomic<platform::jack::PortHandle*> port{nullptr};
    MidiInputSink* sink = nullptr;
    bool own = false;
    // Under the mutex.
    bool used = false;
    // Raised when the slot is closed or the client changes. A connection acts on the slot only
    // while its own number still matches.
    uint64_t generation = 0;
};

// One output port and the byte ring that feeds it, with senders on one side and the process thread
// on the other.
struct JackMidiPorts::OutputSlot {
    std::atomic<platform::jack::PortHandle*> port{nullptr};
    bool used = false;
    uint64_t generation = 0;
    // One sender at a time; the process thread reads.
    std::atomic_flag sending = ATOMIC_FLAG_INIT;
    // Both counters only grow while the port is open and are masked just when a byte is touched.
    // Their difference is the number of bytes waiting, so full and empty never look alike.
    std::atomic<uint64_t> written{0};
    std::atomic<uint64_t> read{0};
    std::atomic<uint32_t> refused{0};
    // Left as it comes (fresh pages hold no memory): only bytes put are got.
    std::array<uint8_t, kOutputQueueBytes> queue;

    // Goes byte by byte because a message may run over the end of the ring and continue at its
    // start. The caller has already checked that there is room.
    void put(uint64_t at, const void* data, size_t count)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < count; ++i)
            queue[(at + i) & (kOutputQueueBytes - 1)] = bytes[i];
    }
    // Takes nothing out: the reader moves its own position on, so it can look at a message's
    // header and still leave the message queued.
    void get(uint64_t at, void* data, size_t count) const
    {
        auto* bytes = static_cast<uint8_t*>(data);
        for (size_t i = 0; i < count; ++i)
            bytes[i] = queue[(at + i) & (kOutputQueueBytes - 1)];
    }
};

// Owns the use of one input slot: destroying it closes the port. It refers to the ports object,
// which therefore has to live longer.
class JackMidiPorts::InputConnection : public MidiInputConnection {
public:
    InputConnection(JackMidiPorts& ports, size_t slot, uint64_t generation)
        : ports_(ports), slot_(slot), generation_(generation)
    {
    }
    ~InputConnection() override { ports_.closeInput(slot_, generation_); }

private:
    JackMidiPorts& ports_;
    size_t slot_;
    uint64_t generation_;
};

// The sender's end of an output slot. It remembers the name it is connected to, because moving the
// connection needs the old name to disconnect.
class JackMidiPorts::OutputConnection : public JackMidiPorts::Output {
public:
    OutputConnection(JackMidiPorts& ports, size_t slot, uint64_t generation, std::string target)
        : ports_(ports), slot_(slot), generation_(generation), target_(std::move(target))
    {
    }
    ~OutputConnection() override { ports_.closeOutput(slot_, generation_); }

    bool queue(const uint8_t* bytes, size_t count, uint64_t hostTimeUs) override
    {
        OutputSlot& slot = ports_.outputSlot(slot_);
        // The flag is tried, not waited for: a second sender arriving meanwhile is refused, so the
        // audio thread never blocks here. This path leaves the flag alone, as it either was not
        // taken or belongs to the other sender.
        if (count == 0 || count > kMaxMessageBytes || slot.sending.test_and_set(std::memory_order_acquire)) {
            slot.refused.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        const uint64_t written = slot.written.load(std::memory_order_relaxed);
        // The acquire pairs with the release in writeOutputs, so space counted as free has already
        // been copied out. A message takes 10 bytes of header plus its own: three bytes need 13.
        const uint64_t free = kOutputQueueBytes - (written - slot.read.load(std::memory_order_acquire));
        const bool fits = kQueuedHeaderBytes + count <= free;
        if (fits) {
            const auto size = uint16_t(count);
            slot.put(written, &hostTimeUs, sizeof hostTimeUs);
            slot.put(written + sizeof hostTimeUs, &size, sizeof size);
            slot.put(written + kQueuedHeaderBytes, bytes, count);
            // Published last and in one step, so the process thread sees a whole message or none
            // of it.
            slot.written.store(written + kQueuedHeaderBytes + count, std::memory_order_release);
        } else {
            slot.refused.fetch_add(1, std::memory_order_relaxed);
        }
        slot.sending.clear(std::memory_order_release);
        return fits;
    }

    uint32_t getRefusedCount() const override
    {
        return ports_.outputSlot(slot_).refused.load(std::memory_order_relaxed);
    }

    bool retarget(const std::string& systemName) override
    {
        if (!ports_.retargetOutput(slot_, generation_, target_, systemName))
            return false;
        // Changed only after the new connection stands.
        target_ = systemName;
        return true;
    }

private:
    JackMidiPorts& ports_;
    size_t slot_;
    uint64_t generation_;
    std::string target_;
};

JackMidiPorts::JackMidiPorts()
    : inputs_(std::make_unique<std::array<InputSlot, kMaxInputs>>())
{
}

JackMidiPorts::~JackMidiPorts()
{
    setClient(nullptr);
    // The output slots, once made, stay until here, which is why the process thread can use them
    // without a lock.
    delete outputs_.load();
}

// Needs the array to exist, so it is called only on behalf of an output that openOutput has handed
// out. The index is not checked.
JackMidiPorts::OutputSlot& JackMidiPorts::outputSlot(size_t index) const
{
    return (*outputs_.load(std::memory_order_acquire))[index];
}

// Closes every port on the old client before taking the new one. Connections still held elsewhere
// stay valid objects, but closing or moving them has no effect afterwards. Null just detaches.
void JackMidiPorts::setClient(JackClient* client)
{
    std::lock_guard guard(mutex_);
    if (client == client_)
        return;
    // Before the first output was opened there are no output slots.
    std::array<OutputSlot, kMaxOutputs>* slots = outputs_.load();
    const std::span<OutputSlot> opened = slots != nullptr ? std::span<OutputSlot>(*slots) : std::span<OutputSlot>();
    if (client_ != nullptr) {
        // With the server gone no port is unregistered, yet the activations are still given back.
        const bool alive = !client_->isGone();
        for (InputSlot& slot : *inputs_) {
            if (!slot.used)
                continue;
            // The order matters: the pointer goes first so that no new cycle picks the port up,
            // then a cycle that already has it may end, and only then are the port and its sink
            // dropped.
            platform::jack::PortHandle* port = slot.port.exchange(nullptr, std::memory_order_acq_rel);
            client_->waitForCycleEnd();
            if (alive && port != nullptr)
                client_->api().portUnregister(client_->handle(), port);
            client_->releaseActivation();
            slot.used = false;
            slot.sink = nullptr;
        }
        for (OutputSlot& slot : opened) {
            if (!slot.used)
                continue;
            platform::jack::PortHandle* port = slot.port.exchange(nullptr, std::memory_order_acq_rel);
            client_->waitForCycleEnd();
            if (alive && port != nullptr)
                client_->api().portUnregister(client_->handle(), port);
            client_->releaseActivation();
            slot.used = false;
        }
    }
    // Connections made on the old client find their generation gone.
    for (InputSlot& slot : *inputs_)
        ++slot.generation;
    for (OutputSlot& slot : opened)
        ++slot.generation;
    client_ = client;
}

bool JackMidiPorts::isAvailable()
{
    std::lock_guard guard(mutex_);
    return client_ != nullptr && client_->isOpen() && !client_->isGone();
}

// Jack names a direction from the port's side: a port that sends to us is an output there, hence
// the flag that looks reversed.
std::vector<MidiPortInfo> JackMidiPorts::listPorts(bool senders)
{
    std::vector<MidiPortInfo> ports;
    std::lock_guard guard(mutex_);
    if (client_ == nullptr || !client_->isOpen() || client_->isGone())
        return ports;
    const JackApi& api = client_->api();
    const char** names = api.getPorts(client_->handle(), nullptr, platform::jack::kMidiPortType,
                                      senders ? platform::jack::kPortIsOutput : platform::jack::kPortIsInput);
    if (names == nullptr)
        return ports;
    // The colon ends the client's name, so a client "ab" hides "ab:in" but not "abc:in".
    const std::string ours = client_->name() + ":";
    for (const char** name = names; *name != nullptr; ++name) {
        const std::string full = *name;
        if (full.rfind(ours, 0) == 0)
            continue;
        // Client names are the clients' own and stay from run to run; two
        // clients' ports of one name stay apart.
        ports.push_back({full, full});
    }
    // The list belongs to the Jack library and goes back through its own free.
    api.free(static_cast<void*>(names));
    return ports;
}

std::vector<MidiPortInfo> JackMidiPorts::inputPorts() { return listPorts(true); }

std::vector<MidiPortInfo> JackMidiPorts::outputPorts() { return listPorts(false); }

// Called with the mutex held. Each port returned holds one activation of the client, which whoever
// drops the port must release; on failure none is left held.
platform::jack::PortHandle* JackMidiPorts::registerPort(const std::string& name, bool input, std::string& error)
{
    if (client_ == nullptr || !client_->isOpen() || client_->isGone()) {
        error = "no Jack server";
        return nullptr;
    }
    if (!client_->acquireActivation()) {
        error = "the Jack client could not be activated";
        return nullptr;
    }
    platform::jack::PortHandle* port =
        client_->api().portRegister(client_->handle(), name.c_str(), platform::jack::kMidiPortType,
                                    input ? platform::jack::kPortIsInput : platform::jack::kPortIsOutput, 0);
    if (port == nullptr) {
        client_->releaseActivation();
        error = "Jack refused the port " + name;
    }
    return port;
}

std::unique_ptr<MidiInputConnection> JackMidiPorts::openInput(unsigned, const MidiPortInfo& port,
                                                              const std::string& label, MidiInputSink& sink,
                                                              std::string& error)
{
    return openInputSlot(kInputPrefix + label, &port.systemName, sink, error);
}

std::unique_ptr<MidiInputConnection> JackMidiPorts::openOwnInput(const std::string& portName, MidiInputSink& sink,
                                                                 std::string& error)
{
    return openInputSlot(portName, nullptr, sink, error);
}

// A null sender makes an own port, which others connect to and which is not connected here.
// Nothing is written to the slot until the port is registered and connected, so a failure leaves
// the slot free.
std::unique_ptr<MidiInputConnection> JackMidiPorts::openInputSlot(const std::string& portName,
                                                                  const std::string* sender, MidiInputSink& sink,
                                                                  std::string& error)
{
    std::lock_guard guard(mutex_);
    const auto free = std::find_if(inputs_->begin(), inputs_->end(), [](const InputSlot& slot) { return !slot.used; });
    if (free == inputs_->end()) {
        error = "too many MIDI ports open on Jack";
        return nullptr;
    }
    platform::jack::PortHandle* ours = registerPort(portName, true, error);
    if (ours == nullptr)
        return nullptr;
    const JackApi& api = client_->api();
    // Found by name, so a port that went since the list was read is refused.
    if (sender != nullptr && api.connect(client_->handle(), sender->c_str(), api.portName(ours)) != 0) {
        // Undoes registerPort: both the port and the activation it took.
        api.portUnregister(client_->handle(), ours);
        client_->releaseActivation();
        error = "cannot connect " + *sender;
        return nullptr;
    }
    if (sender != nullptr)
        awaitConnection(ours, *sender);
    free->used = true;
    free->own = sender == nullptr;
    free->sink = &sink;
    // Last, with release: from here on the process thread may deliver to the sink.
    free->port.store(ours, std::memory_order_release);
    return std::make_unique<InputConnection>(*this, size_t(free - inputs_->begin()), free->generation);
}

std::unique_ptr<JackMidiPorts::Output> JackMidiPorts::openOutput(const MidiPortInfo& port, const std::string& label,
                                                                 std::string& error)
{
    std::lock_guard guard(mutex_);
    // Made at the first output, so a program that opens none does not carry the queues.
    if (outputs_.load() == nullptr)
        outputs_.store(new std::array<OutputSlot, kMaxOutputs>, std::memory_order_release);
    std::array<OutputSlot, kMaxOutputs>& slots = *outputs_.load();
    const auto free = std::find_if(slots.begin(), slots.end(), [](const OutputSlot& slot) { return !slot.used; });
    if (free == slots.end()) {
        error = "too many MIDI ports open on Jack";
        return nullptr;
    }
    platform::jack::PortHandle* ours = registerPort(kOutputPrefix + label, false, error);
    if (ours == nullptr)
        return nullptr;
    const JackApi& api = client_->api();
    if (api.connect(client_->handle(), api.portName(ours), port.systemName.c_str()) != 0) {
        api.portUnregister(client_->handle(), ours);
        client_->releaseActivation();
        error = "cannot connect " + port.systemName;
        return nullptr;
    }
    awaitConnection(ours, port.systemName);
    free->used = true;
    // Drops what the slot's last user left unsent: with written at 500 and read at 474, two
    // messages of 13 bytes would otherwise go to the new port. The port is still null, so the
    // process thread is not reading here.
    free->read.store(free->written.load());
    free->refused.store(0);
    free->port.store(ours, std::memory_order_release);
    return std::make_unique<OutputConnection>(*this, size_t(free - slots.begin()), free->generation, port.systemName);
}

// Called with the mutex held, and in the same order as in setClient: pointer, wait, unregister.
void JackMidiPorts::unregisterPort(std::atomic<platform::jack::PortHandle*>& slotPort)
{
    platform::jack::PortHandle* port = slotPort.exchange(nullptr, std::memory_order_acq_rel);
    if (client_ != nullptr) {
        client_->waitForCycleEnd();
        if (port != nullptr && !client_->isGone())
            client_->api().portUnregister(client_->handle(), port);
        client_->releaseActivation();
    }
}

void JackMidiPorts::closeInput(size_t index, uint64_t generation)
{
    std::lock_guard guard(mutex_);
    InputSlot& slot = (*inputs_)[index];
    // Say a connection was opened at generation 4 and a client change raised it to 5. If the slot
    // is in use again, the old connection's 4 no longer matches and the new port stays open.
    if (!slot.used || slot.generation != generation)
        return;
    unregisterPort(slot.port);
    slot.used = false;
    slot.sink = nullptr;
    ++slot.generation;
}

void JackMidiPorts::closeOutput(size_t index, uint64_t generation)
{
    std::lock_guard guard(mutex_);
    OutputSlot& slot = outputSlot(index);
    if (!slot.used || slot.generation != generation)
        return;
    // Messages still queued are not sent; openOutput skips them when the slot is next used.
    unregisterPort(slot.port);
    slot.used = false;
    ++slot.generation;
}

// Moves the connection and keeps the port, so queued messages survive and a sender can go on
// meanwhile.
bool JackMidiPorts::retargetOutput(size_t index, uint64_t generation, const std::string& from, const std::string& to)
{
    std::lock_guard guard(mutex_);
    OutputSlot& slot = outputSlot(index);
    platform::jack::PortHandle* port = slot.port.load(std::memory_order_acquire);
    if (!slot.used || slot.generation != generation || port == nullptr || client_ == nullptr || client_->isGone())
        return false;
    const JackApi& api = client_->api();
    // The result is ignored because the old port may have gone already. If the connect below
    // fails, our port stays open with no connection.
    api.disconnect(client_->handle(), api.portName(port), from.c_str());
    if (api.connect(client_->handle(), api.portName(port), to.c_str()) != 0)
        return false;
    awaitConnection(port, to);
    return true;
}

// The server takes a connection into its running graph at a later cycle
// than it accepts it: a message written meanwhile would go nowhere, so a
// port counts as open once its connection list, which reads that graph,
// shows the other end.
void JackMidiPorts::awaitConnection(const platform::jack::PortHandle* ours, const std::string& other) const
{
    const JackApi& api = client_->api();
    const auto connected = [&] {
        const char** names = api.portGetConnections(ours);
        if (names == nullptr)
            return false;
        bool found = false;
        for (const char** name = names; *name != nullptr && !found; ++name)
            found = other == *name;
        api.free(static_cast<void*>(names));
        return found;
    };
    const auto end = std::chrono::steady_clock::now() + kConnectionWait;
    // Gives up without an error after the wait or when the server goes, and the callers carry on
    // either way. They hold the mutex, so other opens and closes can be held up as long.
    while (!connected() && !client_->isGone() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// Hands this cycle's events to the sinks. A message that reaches both the own port and a device
// port with the same sink port number is delivered once: if the own port has a three-byte message
// at frame 12, an equal one at frame 12 on the device port is dropped.
void JackMidiPorts::readInputs(const JackApi& api, uint32_t frames, uint64_t cycleStartUs, uint32_t rate)
{
    if (rate == 0)
        return;
    std::array<OwnEvent, kRememberedOwnEvents> own;
    size_t ownCount = 0;
    int32_t ownPort = -1;
    // The own port first, so its events are known when the devices' come.
    for (int pass = 0; pass < 2; ++pass) {
        for (InputSlot& slot : *inputs_) {
            // The port first: only a slot that has one has its other fields published.
            platform::jack::PortHandle* port = slot.port.load(std::memory_order_acquire);
            if (port == nullptr || slot.own != (pass == 0))
                continue;
            void* buffer = api.portGetBuffer(port, frames);
            if (buffer == nullptr)
                continue;
            MidiInputSink& sink = *slot.sink;
            const int32_t sinkPort = sink.getSinkPort();
            if (pass == 0)
                ownPort = sinkPort;
            const uint32_t count = api.midiGetEventCount(buffer);
            for (uint32_t i = 0; i < count; ++i) {
                platform::jack::MidiEvent event{};
                if (api.midiEventGet(&event, buffer, i) != 0 || event.size == 0 || event.buffer == nullptr)
                    continue;
                const bool shortMessage = event.size <= 3;
                // Once the memory is full, further own events are still delivered, but their
                // copies then are too. Messages over three bytes are not compared at all.
                if (pass == 0 && shortMessage && ownCount < own.size()) {
                    OwnEvent& seen = own[ownCount++];
                    seen = {event.time, uint8_t(event.size), {}, false};
                    std::memcpy(seen.bytes, event.buffer, event.size);
                } else if (pass == 1 && shortMessage && sinkPort == ownPort) {
                    const auto twin = std::find_if(own.begin(), own.begin() + long(ownCount), [&](const OwnEvent& e) {
                        // An event already matched is passed over, so two equal own messages on
                        // one frame cancel two copies, and a third copy gets through.
                        return !e.twinSeen && e.time == event.time && e.size == event.size &&
                               std::memcmp(e.bytes, event.buffer, event.size) == 0;
                    });
                    if (twin != own.begin() + long(ownCount)) {
                        twin->twinSeen = true;
                        droppedTwins_.fetch_add(1, std::memory_order_relaxed);
                        continue;
                    }
                }
                sink.receiveStamped(event.buffer, event.size, frameTime(cycleStartUs, event.time, rate));
            }
        }
    }
}

void JackMidiPorts::writeOutputs(const JackApi& api, uint32_t frames, uint64_t cycleStartUs, uint32_t rate)
{
    // No frames would make frames - 1 below wrap to a huge number.
    if (rate == 0 || frames == 0)
        return;
    // For example 256 frames at 48000 last 5333 us.
    const uint64_t cycleEndUs = cycleStartUs + uint64_t(frames) * kMicrosecondsPerSecond / rate;
    std::array<OutputSlot, kMaxOutputs>* slots = outputs_.load(std::memory_order_acquire);
    if (slots == nullptr)
        return;
    for (OutputSlot& slot : *slots) {
        platform::jack::PortHandle* port = slot.port.load(std::memory_order_acquire);
        if (port == nullptr)
            continue;
        void* buffer = api.portGetBuffer(port, frames);
        if (buffer == nullptr)
            continue;
        // Needed each cycle, even with nothing to send, as the buffer may still hold earlier
        // events.
        api.midiClearBuffer(buffer);
        uint64_t read = slot.read.load(std::memory_order_relaxed);
        const uint64_t written = slot.written.load(std::memory_order_acquire);
        uint32_t lastFrame = 0;
        std::array<uint8_t, kMaxMessageBytes> message;
        while (read < written) {
            uint64_t time = 0;
            uint16_t size = 0;
            slot.get(read, &time, sizeof time);
            slot.get(read + sizeof time, &size, sizeof size);
            // Messages leave strictly in the order queued: one meant for a later cycle stays, and
            // those behind it wait too.
            if (time >= cycleEndUs)
                break;
            // Jack takes events only in rising time order, hence the lower bound. The upper one
            // catches rounding: in 256 frames at 48000, a message 5330 us in rounds to frame 256
            // and goes out on 255.
            const uint32_t frame = std::clamp(nearestFrame(time, cycleStartUs, rate), lastFrame, frames - 1);
            slot.get(read + kQueuedHeaderBytes, message.data(), size);
            if (api.midiEventWrite(buffer, frame, message.data(), size) != 0)
                break; // the port's buffer is full: the rest waits for the next cycle
            lastFrame = frame;
            read += kQueuedHeaderBytes + size;
        }
        // Stored once the bytes are copied out, which gives their space back to the sender.
        slot.read.store(read, std::memory_order_release);
    }
}

} // namespace OV::HAF
