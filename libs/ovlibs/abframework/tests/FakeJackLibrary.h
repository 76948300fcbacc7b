/*
 * Implements the Jack calls as plain functions over one process-wide state, and fakeJackApi
 * gathers them into the function table a device is given. Handles are the addresses of the fake's
 * own records, so a test can reach the port behind a handle and fill or read its buffer.
 * Registering a port is the one call that can block and the one that calls back into the program;
 * calls for MIDI, transport and timing give fixed answers. The state lives as long as the process,
 * so what one test leaves in it the next one finds.
 */
#pragma once
// A stand-in for the Jack client library: a table of the program's Jack
// functions that work on records of the test's own, so a device's cycle can
// be run on the test's thread with its ports' buffers in view. One fake
// server per process; `fakeJack()` is its state.

#include "abframework/JackLibrary.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace abframework_testing {

struct FakeJackPort {
    std::string name;
    unsigned long flags = 0;
    // Of fixed size whatever the server's buffer size, so `frames` in the state must not exceed
    // 16384.
    std::vector<float> buffer = std::vector<float>(16384, 0.0f);
    // Full names of the ports at the other end.
    std::vector<std::string> connections;
    uint32_t latency = 0;
};

struct FakeJackState {
    uint32_t rate = 48000;
    uint32_t frames = 256;
    // Held by pointer so that a port's address, which is its handle, stays the same while the
    // vector grows.
    std::vector<std::unique_ptr<FakeJackPort>> ports;
    // Set: the port buffer calls answer null.
    std::atomic<bool> noPortBuffers{false};
    // Set: registering a port waits until it is cleared.
    std::atomic<bool> holdRegistration{false};
    // True while a registration has arrived and not yet passed the hold, so a test can wait for it
    // before acting. To let it go on, clear `holdRegistration` with `mutex` held and then notify
    // `released`; clearing the flag alone does not wake the waiting thread.
    std::atomic<bool> registering{false};
    // Activations less deactivations; above 0 the client counts as active and new ports are
    // announced.
    int activations = 0;
    int renames = 0;
    platform::jack::PortRegistrationCallback registration = nullptr;
    void* registrationArg = nullptr;
    std::mutex mutex;
    std::condition_variable released;

    // Takes no lock: connect and disconnect call it with `mutex` held, which cannot be locked
    // twice by one thread. Of ports with equal names the first registered is found.
    FakeJackPort* find(const std::string& name)
    {
        for (auto& port : ports)
            if (port->name == name)
                return port.get();
        return nullptr;
    }
};

inline FakeJackState& fakeJack()
{
    static FakeJackState state;
    return state;
}

namespace fake_jack {

using platform::jack::ClientHandle;
using platform::jack::Frames;
using platform::jack::PortHandle;

// Not null, so opening succeeds; the functions here ignore the handle and go to fakeJack()
// directly.
inline ClientHandle* client() { return reinterpret_cast<ClientHandle*>(&fakeJack()); }
inline FakeJackPort* port(const PortHandle* handle) { return reinterpret_cast<FakeJackPort*>(const_cast<PortHandle*>(handle)); }

inline ClientHandle* clientOpen(const char*, int, int*, ...) { return client(); }
inline int zero(ClientHandle*) { return 0; }
// Serves the process, sample rate and buffer size setters. The callbacks are dropped, so nothing
// here runs a cycle; the test does.
inline int setCallback(ClientHandle*, platform::jack::ProcessCallback, void*) { return 0; }
inline void onShutdown(ClientHandle*, platform::jack::ShutdownCallback, void*) {}
inline int activate(ClientHandle*) { return ++fakeJack().activations, 0; }
inline int deactivate(ClientHandle*) { return --fakeJack().activations, 0; }
// The news of a port reaches an active client on a thread of the library's
// own, as the real library's notification thread brings it; the callback may
// end that thread.
inline void announcePort(platform::jack::PortRegistrationCallback callback, void* arg)
{
    // Lives on this function's stack, which is enough because the thread is joined before the
    // function returns.
    struct News {
        platform::jack::PortRegistrationCallback callback;
        void* arg;
    } news{callback, arg};
    pthread_t thread{};
    const auto bring = [](void* record) -> void* {
        const auto* brought = static_cast<News*>(record);
        // Port id 0 for every port, and 1 for registered, so the callback cannot tell from the id
        // which port it was.
        brought->callback(0, 1, brought->arg);
        return nullptr;
    };
    // A plain pthread, as the join returns even if the callback ends the thread itself. The
    // registering thread waits here, so it must not hold a lock that the callback needs.
    if (pthread_create(&thread, nullptr, bring, &news) == 0)
        pthread_join(thread, nullptr);
}
inline PortHandle* portRegister(ClientHandle*, const char* name, const char*, unsigned long flags, unsigned long)
{
    FakeJackState& jack = fakeJack();
    std::unique_lock lock(jack.mutex);
    jack.registering = true;
    // The wait gives up the mutex, so other calls can still change the state while a registration
    // is held back.
    jack.released.wait(lock, [&] { return !jack.holdRegistration.load(); });
    jack.registering = false;
    jack.ports.push_back(std::make_unique<FakeJackPort>());
    // The prefix has to match clientName: registering "out" gives the full name "Orvelle:out".
    jack.ports.back()->name = std::string("Orvelle:") + name;
    jack.ports.back()->flags = flags;
    auto* handle = reinterpret_cast<PortHandle*>(jack.ports.back().get());
    // Read under the lock. A port registered before activation is not announced.
    const auto callback = jack.activations > 0 ? jack.registration : nullptr;
    // Released before the callback runs, because that happens on another thread which may call
    // functions that lock the same mutex.
    lock.unlock();
    if (callback != nullptr)
        announcePort(callback, jack.registrationArg);
    return handle;
}
inline int portUnregister(ClientHandle*, PortHandle* handle)
{
    FakeJackState& jack = fakeJack();
    std::lock_guard lock(jack.mutex);
    // Compares addresses only, so an unknown handle matches nothing and the answer is still 0.
    // Erasing destroys the port with its buffer, so pointers from portGetBuffer end here. No
    // callback is made for a removal.
    for (auto it = jack.ports.begin(); it != jack.ports.end(); ++it)
        if (it->get() == port(handle)) {
            jack.ports.erase(it);
            break;
        }
    return 0;
}
inline void* portGetBuffer(PortHandle* handle, Frames)
{
    // The same memory on each call, whatever frame count is asked for: a test can write an input
    // before the cycle and read an output after it.
    return fakeJack().noPortBuffers.load() ? nullptr : port(handle)->buffer.data();
}
inline const char** portGetConnections(const PortHandle* handle)
{
    const std::vector<std::string>& connections = port(handle)->connections;
    if (connections.empty())
        return nullptr;
    // Freed with the library's free, as the real list is.
    auto** list = static_cast<const char**>(std::malloc((connections.size() + 1) * sizeof(char*)));
    // Only the array is allocated; the strings belong to the port, so the list is good until its
    // connections change.
    for (size_t i = 0; i < connections.size(); ++i)
        list[i] = connections[i].c_str();
    // The end mark, for which the extra entry was allocated; readers have no other way to know the
    // length.
    list[connections.size()] = nullptr;
    return list;
}
inline Frames getSampleRate(ClientHandle*) { return fakeJack().rate; }
inline Frames getBufferSize(ClientHandle*) { return fakeJack().frames; }
inline Frames totalLatency(ClientHandle*, PortHandle* handle) { return port(handle)->latency; }
// A nonzero answer means failure, so callers have to manage without cycle times.
inline int cycleTimes(const ClientHandle*, Frames*, platform::jack::TimeUs*, platform::jack::TimeUs*, float*) { return -1; }
// 0 is Jack's stopped state; the position record is not filled in.
inline int transportQuery(const ClientHandle*, platform::jack::PositionRecord*) { return 0; }
inline void transport(ClientHandle*) {}
inline int setTimebase(ClientHandle*, int, platform::jack::TimebaseCallback, void*) { return 0; }
inline int setXrun(ClientHandle*, platform::jack::XrunCallback, void*) { return 0; }
// The one callback that is kept, as portRegister calls it with this argument.
inline int setRegistration(ClientHandle*, platform::jack::PortRegistrationCallback callback, void* arg)
{
    fakeJack().registration = callback;
    fakeJack().registrationArg = arg;
    return 0;
}
inline void messages(platform::jack::MessageFunction) {}
inline char* clientName(ClientHandle*)
{
    static char name[] = "Orvelle";
    return name;
}
inline const char** noPorts(ClientHandle*, const char*, const char*, unsigned long) { return nullptr; }
inline void freeList(void* list) { std::free(list); }
inline const char* portName(const PortHandle* handle) { return port(handle)->name.c_str(); }
inline const char* portShortName(const PortHandle* handle)
{
    const std::string& name = port(handle)->name;
    // "Orvelle:out" has its colon at 7, so the result starts at 8, "out". A name without a colon
    // gives npos + 1 = 0 and so the whole name. The pointer is valid until the port is renamed or
    // removed.
    return name.c_str() + name.find(':') + 1;
}
inline int portRename(ClientHandle*, PortHandle* handle, const char* name)
{
    FakeJackState& jack = fakeJack();
    std::lock_guard lock(jack.mutex);
    // The client's prefix is put back, since the caller passes a short name. The handle stays
    // valid.
    port(handle)->name = std::string("Orvelle:") + name;
    ++jack.renames;
    return 0;
}
inline int portFlags(const PortHandle* handle) { return int(port(handle)->flags); }
inline const char* portType(const PortHandle*) { return platform::jack::kAudioPortType; }
// No match gives a null handle.
inline PortHandle* portByName(ClientHandle*, const char* name) { return reinterpret_cast<PortHandle*>(fakeJack().find(name)); }
inline int portIsMine(const ClientHandle*, const PortHandle*) { return 1; }
// Either end may be the program's: its port lists the other.
inline int connect(ClientHandle*, const char* source, const char* destination)
{
    FakeJackState& jack = fakeJack();
    std::lock_guard lock(jack.mutex);
    // Full names are expected. A name the fake does not hold is taken as a foreign port: only the
    // end found here records the connection, and the answer is 0 in either case.
    if (FakeJackPort* ours = jack.find(source))
        ours->connections.push_back(destination);
    if (FakeJackPort* ours = jack.find(destination))
        ours->connections.push_back(source);
    return 0;
}
inline int disconnect(ClientHandle*, const char* source, const char* destination)
{
    FakeJackState& jack = fakeJack();
    std::lock_guard lock(jack.mutex);
    // Handles both directions in one loop, and erase removes each equal entry, so a connection
    // made twice is gone after one call.
    for (auto [ours, other] : {std::pair{source, destination}, std::pair{destination, source}})
        if (FakeJackPort* port = jack.find(ours))
            std::erase(port->connections, std::string(other));
    return 0;
}
// The MIDI calls report no incoming events, and writes are accepted but discarded.
inline uint32_t midiCount(void*) { return 0; }
inline int midiGet(platform::jack::MidiEvent*, void*, uint32_t) { return -1; }
inline void midiClear(void*) {}
inline int midiWrite(void*, Frames, const unsigned char*, size_t) { return 0; }
inline size_t midiMax(void*) { return 0; }
inline platform::jack::TimeUs serverTime() { return 0; }

} // namespace fake_jack

// Every entry bound to the stand-in.
inline OV::HAF::JackApi fakeJackApi()
{
    using namespace fake_jack;
    OV::HAF::JackApi api;
    api.clientOpen = &clientOpen;
    // Closing does nothing, so ports and counters can still be inspected afterwards.
    api.clientClose = &zero;
    api.setProcessCallback = &setCallback;
    api.setSampleRateCallback = &setCallback;
    api.onShutdown = &onShutdown;
    api.activate = &activate;
    api.deactivate = &deactivate;
    api.portRegister = &portRegister;
    api.portUnregister = &portUnregister;
    api.portGetBuffer = &portGetBuffer;
    api.portGetConnections = &portGetConnections;
    api.getSampleRate = &getSampleRate;
    api.getBufferSize = &getBufferSize;
    api.portGetTotalLatency = &totalLatency;
    api.getCycleTimes = &cycleTimes;
    api.transportQuery = &transportQuery;
    api.transportStart = &transport;
    api.transportStop = &transport;
    api.setTimebaseCallback = &setTimebase;
    api.releaseTimebase = &zero;
    api.setBufferSizeCallback = &setCallback;
    api.setXrunCallback = &setXrun;
    api.setPortRegistrationCallback = &setRegistration;
    api.setErrorFunction = &messages;
    api.setInfoFunction = &messages;
    api.getClientName = &clientName;
    api.getPorts = &noPorts;
    api.free = &freeList;
    api.portName = &portName;
    api.portShortName = &portShortName;
    api.portFlags = &portFlags;
    api.portType = &portType;
    api.portByName = &portByName;
    api.portIsMine = &portIsMine;
    api.connect = &connect;
    api.disconnect = &disconnect;
    api.midiGetEventCount = &midiCount;
    api.midiEventGet = &midiGet;
    api.midiClearBuffer = &midiClear;
    api.midiEventWrite = &midiWrite;
    api.midiMaxEventSize = &midiMax;
    api.getTime = &serverTime;
    api.portRename = &portRename;
    return api;
}

} // namespace abframework_testing
