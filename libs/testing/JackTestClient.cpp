/*
 * Drives a Jack client for tests: callers queue MIDI events, and the process callback writes them
 * to the output ports, copies incoming MIDI and records the audio inputs cycle by cycle. The
 * queue, the log of sent events and the list of client changes are shared under one mutex.
 * Received events, samples and breaks are filled by the callback alone and published through
 * atomic counts, which readers load first. Ports are to be added before activate(), since the
 * callback walks the port vectors without a lock against their growth. The waiting methods poll
 * this state from the caller's thread until a deadline.
 */
#include "JackTestClient.h"

#include "JackClientInTurn.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/transport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

namespace testing_support {

// Jack's callbacks hold a raw pointer to this object, so it must stay at one address and outlive
// the open client.
struct JackTestClient::Impl {
    struct Queued {
        size_t port;
        uint32_t offset;
        std::vector<uint8_t> bytes;
        // When set, `frame` decides the moment and `offset` is not used; otherwise the event goes
        // at `offset` in the first cycle that takes it.
        bool atFrame = false;
        uint32_t frame = 0;
        // `frame` counts from the first frame of the cycle after the one
        // that takes the event off the queue.
        bool fromNextCycle = false;
    };

    jack_client_t* client = nullptr;
    std::vector<jack_port_t*> midiOuts;
    std::vector<jack_port_t*> midiIns;
    std::vector<jack_port_t*> audioIns;
    // The queue is guarded by a mutex the callback waits for: the server runs
    // its clients in step, so a cycle that waits runs late, while one that
    // skipped the queue would send an event meant for its frames a cycle late.
    // No thread holds it across a call to Jack.
    mutable std::mutex mutex;
    std::deque<Queued> queue;
    std::vector<SentEvent> sentEvents;
    // Written by the process callback alone, read up to the published count:
    // nothing received is lost to a reader holding the mutex.
    struct Arrived {
        uint32_t frame;
        uint32_t offset;
        uint8_t size;
        uint8_t bytes[16];
    };
    // Sized once and never grown, so readers can walk the published part while the callback writes
    // beyond it. It holds 65536 events; further ones are dropped.
    std::vector<Arrived> arrived = std::vector<Arrived>(1 << 16);
    std::atomic<size_t> arrivedCount{0};
    std::atomic<bool> recording{false};
    std::atomic<bool> recordingStarted{false};
    // The server's frame at which the recording's frame 0 was taken, set before the first samples
    // are published through `recorded`.
    uint32_t recordStart = 0;
    std::atomic<uint32_t> recorded{0};
    std::vector<std::vector<float>> samples;
    size_t capacity = 0;
    std::atomic<uint32_t> xrunCount{0};
    // Frames of the recording where a cycle began after an xrun report or
    // after a jump of the server's frames; written by the process callback
    // alone, read up to the published count.
    std::atomic<bool> xrunUnmarked{false};
    // Where the next cycle starts if the server's frames run on without a jump.
    jack_nframes_t nextCycle = 0;
    std::vector<uint32_t> breaks = std::vector<uint32_t>(1 << 12);
    std::atomic<size_t> breakCount{0};
    std::vector<std::string> clients;
    // Set before the timebase callback is, on another thread than Jack's.
    std::atomic<double> masterTempo{120.0};

    // Holds the mutex for the whole cycle, so the events of one sendFromNextCycle call are taken
    // together and share one base frame.
    static int process(jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<Impl*>(arg);
        const jack_nframes_t cycle = jack_last_frame_time(self.client);
        std::lock_guard lock(self.mutex);
        for (Queued& q : self.queue) {
            if (q.fromNextCycle) {
                // From here on it is an ordinary frame event. With a cycle at 1000 of 256 frames,
                // frame 10 becomes 1266: 266 ahead now, so it waits, and offset 10 in the cycle at
                // 1256.
                q.frame += cycle + frames;
                q.fromNextCycle = false;
            }
        }
        for (size_t p = 0; p < self.midiOuts.size(); ++p) {
            void* buffer = jack_port_get_buffer(self.midiOuts[p], frames);
            jack_midi_clear_buffer(buffer);
            // Events for a frame: every one this cycle holds (or that is past).
            for (auto q = self.queue.begin(); q != self.queue.end();) {
                // The signed difference survives the wrap of the 32-bit frame counter: frame 5
                // seen from cycle 4294967290 is 11 ahead, not far in the past.
                const int32_t ahead = int32_t(q->frame - cycle);
                if (q->port != p || !q->atFrame || ahead >= int32_t(frames)) {
                    ++q;
                    continue;
                }
                const uint32_t offset = ahead < 0 ? 0 : uint32_t(ahead);
                // Jack refuses an event when the buffer is full or when its offset lies before one
                // already written. The event then stays queued and, its frame being past by the
                // next cycle, is tried there at offset 0.
                if (jack_midi_event_write(buffer, offset, q->bytes.data(), q->bytes.size()) != 0)
                    break;
                self.sentEvents.push_back({cycle + offset, offset, q->bytes});
                q = self.queue.erase(q);
            }
            // At most one event without a frame leaves per port and cycle, the oldest first, so
            // several queued by sendAt spread over successive cycles. It follows the frame events
            // in the buffer; if its offset lies before theirs it is refused and waits for the next
            // cycle.
            const auto next = std::find_if(self.queue.begin(), self.queue.end(),
                                           [&](const Queued& q) { return q.port == p && !q.atFrame; });
            if (next == self.queue.end())
                continue;
            // Keeps the offset inside the cycle: 500 in a cycle of 256 frames becomes 255.
            const uint32_t offset = std::min<uint32_t>(next->offset, frames - 1);
            if (jack_midi_event_write(buffer, offset, next->bytes.data(), next->bytes.size()) == 0) {
                self.sentEvents.push_back({cycle + offset, offset, next->bytes});
                self.queue.erase(next);
            }
        }
        for (jack_port_t* port : self.midiIns) {
            void* buffer = jack_port_get_buffer(port, frames);
            const uint32_t count = jack_midi_get_event_count(buffer);
            for (uint32_t i = 0; i < count; ++i) {
                jack_midi_event_t event;
                // Relaxed is enough here because only this callback advances the count; the
                // release store below is what hands the filled slot to received().
                const size_t at = self.arrivedCount.load(std::memory_order_relaxed);
                if (jack_midi_event_get(&event, buffer, i) != 0 || at == self.arrived.size())
                    continue;
                Arrived& slot = self.arrived[at];
                slot.frame = cycle + event.time;
                slot.offset = event.time;
                // Longer messages, such as a large sysex, keep their first 16 bytes only.
                slot.size = uint8_t(std::min<size_t>(event.size, sizeof slot.bytes));
                std::copy(event.buffer, event.buffer + slot.size, slot.bytes);
                self.arrivedCount.store(at + 1, std::memory_order_release);
            }
        }
        // Taken in every cycle, recording or not, so that an xrun from before the recording is not
        // marked as a break in it.
        const bool afterXrun = self.xrunUnmarked.exchange(false);
        if (self.recording.load()) {
            const bool started = self.recordingStarted.exchange(true);
            if (!started)
                self.recordStart = cycle;
            const uint32_t at = self.recorded.load();
            const size_t marked = self.breakCount.load(std::memory_order_relaxed);
            // The first cycle has no predecessor to compare with. If a recording starts at 1000
            // with 256-frame cycles and the second cycle comes at 1512 instead of 1256, a break is
            // marked at recording frame 256. Nothing is filled in for the gap, so past a break an
            // index no longer maps to recordingStart() plus itself.
            if (started && (afterXrun || cycle != self.nextCycle) && marked < self.breaks.size()) {
                self.breaks[marked] = at;
                self.breakCount.store(marked + 1, std::memory_order_release);
            }
            self.nextCycle = cycle + frames;
            // Falls to 0 once the buffers are full; the recording then stops growing.
            const uint32_t room = uint32_t(std::min<size_t>(frames, self.capacity - at));
            for (size_t p = 0; p < self.audioIns.size(); ++p) {
                const auto* input = static_cast<const float*>(jack_port_get_buffer(self.audioIns[p], frames));
                std::copy(input, input + room, self.samples[p].begin() + at);
            }
            // Stored after every input is copied, so a reader of this count finds that many
            // samples in each of them.
            self.recorded.store(at + room);
        }
        return 0;
    }

    static int xrun(void* arg)
    {
        auto& self = *static_cast<Impl*>(arg);
        self.xrunCount.fetch_add(1);
        self.xrunUnmarked.store(true);
        return 0;
    }

    static void clientRegistered(const char* name, int registered, void* arg)
    {
        auto& self = *static_cast<Impl*>(arg);
        std::lock_guard lock(self.mutex);
        self.clients.push_back((registered != 0 ? "+" : "-") + std::string(name));
    }

    static void timebase(jack_transport_state_t, jack_nframes_t, jack_position_t* position, int, void* arg)
    {
        auto& self = *static_cast<Impl*>(arg);
        const double tempo = self.masterTempo.load(std::memory_order_relaxed);
        // At 48000 frames a second and tempo 120, frame 108000 is 2.25 seconds or 4.5 beats: whole
        // is 4, which gives bar 2, beat 1, tick 960.
        const double beats = double(position->frame) / double(position->frame_rate) * tempo / 60.0;
        const auto whole = int64_t(beats);
        position->valid = JackPositionBBT;
        position->beats_per_bar = 4.0f;
        position->beat_type = 4.0f;
        position->ticks_per_beat = 1920.0;
        position->beats_per_minute = tempo;
        position->bar = int32_t(whole / 4) + 1;
        position->beat = int32_t(whole % 4) + 1;
        position->tick = int32_t((beats - double(whole)) * 1920.0);
    }
};

JackTestClient::JackTestClient(const std::string& name, double recordSeconds) : impl_(std::make_unique<Impl>())
{
    impl_->client = openClientInTurn(name.c_str());
    if (impl_->client == nullptr)
        return;
    // Set before any port is added, because addAudioIn sizes its sample buffer from it. Two
    // seconds at 48000 make 96000 frames per input.
    impl_->capacity = size_t(recordSeconds * jack_get_sample_rate(impl_->client));
    jack_set_process_callback(impl_->client, &Impl::process, impl_.get());
    jack_set_xrun_callback(impl_->client, &Impl::xrun, impl_.get());
    jack_set_client_registration_callback(impl_->client, &Impl::clientRegistered, impl_.get());
}

JackTestClient::~JackTestClient()
{
    // Closing ends the callbacks, and only afterwards is the Impl they point to destroyed.
    if (impl_->client != nullptr)
        closeClientInTurn(impl_->client);
}

bool JackTestClient::isOpen() const { return impl_->client != nullptr; }

namespace {

// Returns the full name, client and port, as connect() takes it, or an empty string when there is
// no client or Jack refuses the port.
std::string registerPort(jack_client_t* client, std::vector<jack_port_t*>& ports, const std::string& name,
                         const char* type, unsigned long flags)
{
    jack_port_t* port = client != nullptr ? jack_port_register(client, name.c_str(), type, flags, 0) : nullptr;
    if (port == nullptr)
        return {};
    ports.push_back(port);
    return jack_port_name(port);
}

} // namespace

std::string JackTestClient::addMidiOut(const std::string& name)
{
    return registerPort(impl_->client, impl_->midiOuts, name, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
}

std::string JackTestClient::addMidiIn(const std::string& name)
{
    return registerPort(impl_->client, impl_->midiIns, name, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
}

std::string JackTestClient::addAudioIn(const std::string& name)
{
    const std::string full = registerPort(impl_->client, impl_->audioIns, name, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
    // Keeps samples[i] paired with audioIns[i]; a port that was refused adds to neither.
    if (!full.empty())
        impl_->samples.emplace_back(impl_->capacity, 0.0f);
    return full;
}

bool JackTestClient::activate() { return impl_->client != nullptr && jack_activate(impl_->client) == 0; }

// Returns once the server's running graph carries the connection, which it
// takes in at a later cycle than it accepts it: what is sent from then on
// arrives.
bool JackTestClient::connect(const std::string& source, const std::string& destination)
{
    // Jack also answers non-zero for a connection that already exists, so connecting the same pair
    // twice returns false.
    if (impl_->client == nullptr || jack_connect(impl_->client, source.c_str(), destination.c_str()) != 0)
        return false;
    jack_port_t* port = jack_port_by_name(impl_->client, source.c_str());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (port != nullptr && !jack_port_connected_to(port, destination.c_str())) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// `port` counts the MIDI outputs in the order they were added. An event for an index without a
// port is never taken off the queue, and waitSent() then runs to its timeout.
void JackTestClient::sendAt(size_t port, uint32_t offset, std::vector<uint8_t> bytes)
{
    std::lock_guard lock(impl_->mutex);
    impl_->queue.push_back({port, offset, std::move(bytes)});
}

// `frame` is on the server's clock, as frameTime() gives it. One already past goes out at the
// start of the next cycle processed.
void JackTestClient::sendAtFrame(size_t port, uint32_t frame, std::vector<uint8_t> bytes)
{
    std::lock_guard lock(impl_->mutex);
    impl_->queue.push_back({port, 0, std::move(bytes), true, frame});
}

// Frames count from a cycle start the caller need not know, which fixes the events' distance from
// each other and from that start. All are queued under one lock, so no cycle can take only part of
// them.
void JackTestClient::sendFromNextCycle(size_t port, std::vector<std::pair<uint32_t, std::vector<uint8_t>>> events)
{
    std::lock_guard lock(impl_->mutex);
    for (auto& [frame, bytes] : events)
        impl_->queue.push_back({port, 0, std::move(bytes), true, frame, true});
}

uint32_t JackTestClient::frameTime() const { return impl_->client != nullptr ? jack_frame_time(impl_->client) : 0; }

// True means the process callback has written every event to a port buffer, not that a receiver
// has handled it.
bool JackTestClient::waitSent(std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        {
            std::lock_guard lock(impl_->mutex);
            if (impl_->queue.empty())
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

std::vector<JackTestClient::SentEvent> JackTestClient::sent() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->sentEvents;
}

std::vector<JackTestClient::ReceivedEvent> JackTestClient::received() const
{
    std::vector<ReceivedEvent> events;
    // Pairs with the callback's release store: the slots below this count are complete and are not
    // written again, so no lock is needed.
    const size_t count = impl_->arrivedCount.load(std::memory_order_acquire);
    for (size_t i = 0; i < count; ++i) {
        const Impl::Arrived& slot = impl_->arrived[i];
        events.push_back({slot.frame, slot.offset, {slot.bytes, slot.bytes + slot.size}});
    }
    return events;
}

void JackTestClient::startRecording()
{
    impl_->recorded.store(0);
    impl_->breakCount.store(0);
    impl_->recordingStarted.store(false);
    // Raised last, so the first cycle that records finds the counts at zero and takes its own
    // start frame.
    impl_->recording.store(true);
}

bool JackTestClient::waitRecorded(uint32_t frames, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    // Asking for more than the buffers hold waits only until they are full, since the count cannot
    // pass the capacity.
    while (impl_->recorded.load() < std::min<size_t>(frames, impl_->capacity)) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Meaningful once waitRecorded() has seen at least one frame.
uint32_t JackTestClient::recordingStart() const { return impl_->recordStart; }

// `input` counts the audio inputs in the order they were added and must name one of them. The copy
// ends at the published count, so it can be taken while recording goes on.
std::vector<float> JackTestClient::recording(size_t input) const
{
    const uint32_t count = impl_->recorded.load();
    return {impl_->samples[input].begin(), impl_->samples[input].begin() + count};
}

uint32_t JackTestClient::xruns() const { return impl_->xrunCount.load(); }

std::vector<uint32_t> JackTestClient::recordingBreaks() const
{
    const size_t count = impl_->breakCount.load(std::memory_order_acquire);
    return {impl_->breaks.begin(), impl_->breaks.begin() + long(count)};
}


uint32_t JackTestClient::bufferSize() const { return impl_->client != nullptr ? jack_get_buffer_size(impl_->client) : 0; }

uint32_t JackTestClient::sampleRate() const { return impl_->client != nullptr ? jack_get_sample_rate(impl_->client) : 0; }

// Changes the cycle length of the whole server, for every client on it.
bool JackTestClient::setBufferSize(uint32_t frames)
{
    return impl_->client != nullptr && jack_set_buffer_size(impl_->client, frames) == 0;
}

std::vector<std::string> JackTestClient::clientChanges() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->clients;
}

std::vector<std::string> JackTestClient::ports(const std::string& pattern, const char* type, unsigned long flags) const
{
    std::vector<std::string> names;
    if (impl_->client == nullptr)
        return names;
    if (const char** found = jack_get_ports(impl_->client, pattern.c_str(), type, flags)) {
        for (const char** name = found; *name != nullptr; ++name)
            names.emplace_back(*name);
        // The list belongs to the caller and must go back through Jack's own free; the names were
        // copied out before.
        jack_free(found);
    }
    return names;
}

bool JackTestClient::connected(const std::string& source, const std::string& destination) const
{
    jack_port_t* port = impl_->client != nullptr ? jack_port_by_name(impl_->client, source.c_str()) : nullptr;
    return port != nullptr && jack_port_connected_to(port, destination.c_str()) != 0;
}

// Like the other transport calls, needs an open client.
void JackTestClient::transportStart() { jack_transport_start(impl_->client); }

void JackTestClient::transportStop() { jack_transport_stop(impl_->client); }

void JackTestClient::transportLocate(uint32_t frame) { jack_transport_locate(impl_->client, frame); }

JackTestClient::Transport JackTestClient::transport() const
{
    jack_position_t position{};
    const jack_transport_state_t state = jack_transport_query(impl_->client, &position);
    Transport t;
    t.rolling = state == JackTransportRolling;
    t.frame = position.frame;
    // The bar, beat, tick and tempo values below mean something only when this is true, that is
    // when a timebase master supplies them.
    t.barBeatTick = (position.valid & JackPositionBBT) != 0;
    t.bar = position.bar;
    t.beat = position.beat;
    t.tick = position.tick;
    t.ticksPerBeat = position.ticks_per_beat;
    t.beatsPerBar = position.beats_per_bar;
    t.beatsPerMinute = position.beats_per_minute;
    return t;
}

bool JackTestClient::becomeTimebaseMaster(double beatsPerMinute)
{
    impl_->masterTempo.store(beatsPerMinute, std::memory_order_relaxed);
    // The 0 asks unconditionally, so this client takes over from a master already in place. The
    // tempo is stored first because Jack may call timebase() as soon as it is set.
    return jack_set_timebase_callback(impl_->client, 0, &Impl::timebase, impl_.get()) == 0;
}

} // namespace testing_support
