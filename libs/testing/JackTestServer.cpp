#include "JackTestServer.h"

#include "JackClientInTurn.h"
#include "platform/FileLock.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testing_support {

namespace {

std::string& jackStartFailure()
{
    static std::string reason;
    return reason;
}

// The program's full path; empty when not found.
std::string findOnPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string candidate = folders.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

jack_client_t* openJackClient(const std::string& name) { return openClientInTurn(name.c_str()); }

// Quiet: a test that expects no server must not fill the log.
void ignoreJackMessage(const char*) {}

// jackd2 runs at most eight servers at once on a machine, whoever started
// them; test processes running side by side share seven of those places,
// each server holding one of these lock files while it runs. A process's
// first server waits for one of the first five places, a second server of
// the same process for one of the last two: no process holds a place while
// it waits for one that a process waiting the same way holds.
constexpr int kFirstPlaces = 5;
constexpr int kSecondPlaces = 2;

std::atomic<int>& placesHeld()
{
    static std::atomic<int> held{0};
    return held;
}

void removeRequestSockets(const std::string& name)
{
    const std::string user = std::to_string(getuid());
    const std::string stem = "/dev/shm/jack_" + name;
    for (const std::string& path : {stem + "_" + user + "_0", stem + "_0"}) {
        struct stat entry {};
        if (::lstat(path.c_str(), &entry) == 0 && S_ISSOCK(entry.st_mode))
            ::unlink(path.c_str());
    }
}

// Every jackd of this user started with `-n name`, which a test process that
// died left behind; its request sockets go with it.
void killServersNamed(const std::string& name)
{
    bool killed = false;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        struct stat owner {};
        if (::stat(entry.path().c_str(), &owner) != 0 || owner.st_uid != ::getuid())
            continue;
        std::ifstream file(entry.path() / "cmdline", std::ios::binary);
        std::vector<std::string> arguments;
        for (std::string argument; std::getline(file, argument, '\0');)
            arguments.push_back(argument);
        if (arguments.empty() || std::filesystem::path(arguments[0]).filename() != "jackd")
            continue;
        for (size_t i = 1; i + 1 < arguments.size(); ++i)
            if (arguments[i] == "-n" && arguments[i + 1] == name) {
                killed = ::kill(pid_t(std::stoi(pid)), SIGKILL) == 0 || killed;
                break;
            }
    }
    if (!killed)
        return;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    removeRequestSockets(name);
}

std::string placeStem() { return "/dev/shm/tessaro-jack-test-server-" + std::to_string(getuid()) + "-"; }

std::string (*&placeLabel())()
{
    static std::string (*label)() = nullptr;
    return label;
}

// The holder's process and what it runs, for a test that waits in vain to name them.
void signPlace(int file)
{
    std::string running;
    if (placeLabel() != nullptr)
        running = placeLabel()();
    else
        std::getline(std::ifstream("/proc/self/comm"), running);
    const std::string holder = std::to_string(getpid()) + " " + running + "\n";
    if (::ftruncate(file, 0) == 0)
        [[maybe_unused]] const ssize_t written = ::pwrite(file, holder.data(), holder.size(), 0);
}

std::string placeHolders()
{
    std::string holders;
    for (int place = 0; place < kFirstPlaces + kSecondPlaces; ++place) {
        char text[256] = {};
        const int file = ::open((placeStem() + std::to_string(place)).c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0)
            continue;
        const ssize_t read = ::pread(file, text, sizeof text - 1, 0);
        ::close(file);
        std::string line(text, read > 0 ? size_t(read) : 0);
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        holders += "\n  place " + std::to_string(place) + ": " + (line.empty() ? "free" : line);
    }
    return holders;
}

// The lock file of a free place, or -1 after two minutes without one; the
// place's number names the server, so that a server killed before it could
// sign off leaves a name the next server of that place takes over.
int takeServerPlace(int& index)
{
    const std::string stem = placeStem();
    const bool second = placesHeld().load() > 0;
    const int first = second ? kFirstPlaces : 0;
    const int end = second ? kFirstPlaces + kSecondPlaces : kFirstPlaces;
    // Other test processes give theirs back when their test ends.
    for (int round = 0; round < 2400; ++round) {
        for (int place = first; place < end; ++place) {
            const int file = ::open((stem + std::to_string(place)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (file >= 0 && platform::lockWholeFile(file, false)) {
                index = place;
                ++placesHeld();
                signPlace(file);
                return file;
            }
            if (file >= 0)
                ::close(file);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

void giveBackServerPlace(int& file)
{
    if (file < 0)
        return;
    [[maybe_unused]] const int emptied = ::ftruncate(file, 0);
    platform::unlockWholeFile(file);
    ::close(file);
    file = -1;
    --placesHeld();
}

std::unique_ptr<JackTestServer>& sharedServer()
{
    static std::unique_ptr<JackTestServer> server;
    return server;
}

} // namespace

JackTestServer* JackTestServer::shared()
{
    std::unique_ptr<JackTestServer>& server = sharedServer();
    if (server == nullptr) {
        auto started = std::make_unique<JackTestServer>();
        if (!started->start())
            return nullptr;
        setenv("JACK_DEFAULT_SERVER", started->name().c_str(), 1);
        server = std::move(started);
    }
    return server.get();
}

void JackTestServer::releaseShared()
{
    if (sharedServer() == nullptr)
        return;
    sharedServer().reset();
    unsetenv("JACK_DEFAULT_SERVER");
}

const std::string& JackTestServer::reason() { return jackStartFailure(); }

bool JackTestServer::installed() { return !findOnPath("jackd").empty(); }

void JackTestServer::setPlaceLabel(std::string (*label)()) { placeLabel() = label; }

JackTestServer::JackTestServer()
{
    int index = 0;
    place_ = takeServerPlace(index);
    if (place_ >= 0)
        name_ = "tessaro-test-" + std::to_string(index);
}

JackTestServer::~JackTestServer()
{
    stop();
    giveBackServerPlace(place_);
}

bool JackTestServer::start(uint32_t period, Mode mode)
{
    if (pid_ > 0)
        return true;
    const std::string jackd = findOnPath("jackd");
    if (jackd.empty()) {
        jackStartFailure() = "jackd is not installed";
        return false;
    }
    jack_set_error_function(&ignoreJackMessage);
    jack_set_info_function(&ignoreJackMessage);
    if (place_ < 0) {
        jackStartFailure() = "no place for another Jack server: the machine runs too many; the places' last holders:" +
                             placeHolders();
        return false;
    }
    // A server of this place whose test process died ends on its own signal:
    // its name is free once it has. One that still answers after a while hangs
    // in its shutdown; the place is ours, so it is ended.
    for (int wait = 0; wait < 200; ++wait) {
        jack_client_t* leftover = openClientInTurn("tessaro-probe", name_.c_str());
        if (leftover == nullptr)
            break;
        closeClientInTurn(leftover, name_.c_str());
        if (wait == 40)
            killServersNamed(name_);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Everything the child needs is made before the fork: it may only make
    // async-signal-safe calls.
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    const std::string periodText = std::to_string(period);
    const std::string rateText = std::to_string(kRate);
    const char* synchronous[] = {"jackd", "-S", "-t", "4000", "-n", name_.c_str(), "-d", "dummy",
                                 "-r", rateText.c_str(), "-p", periodText.c_str(), nullptr};
    const char* asynchronous[] = {"jackd", "-t", "4000", "-n", name_.c_str(), "-d", "dummy",
                                  "-r", rateText.c_str(), "-p", periodText.c_str(), nullptr};
    const char* const* arguments = mode == Mode::kSynchronous ? synchronous : asynchronous;
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        // The server goes with the test process, even when that crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        // Synchronous (-S): a client that is late makes the cycle
        // late, where otherwise its port would hand on last cycle's events.
        // A long client timeout (-t): on a loaded machine a client opening
        // under the sanitizers can take longer than the default 500 ms.
        execv(jackd.c_str(), const_cast<char* const*>(arguments));
        _exit(127);
    }
    if (child < 0) {
        jackStartFailure() = "fork failed";
        return false;
    }
    pid_ = child;
    for (int attempt = 0; attempt < 400; ++attempt) {
        if (jack_client_t* probe = openClientInTurn("tessaro-probe", name_.c_str())) {
            closeClientInTurn(probe, name_.c_str());
            return true;
        }
        int exitStatus = 0;
        if (waitpid(child, &exitStatus, WNOHANG) == child) {
            pid_ = -1;
            jackStartFailure() = "jackd exited at start";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stop(true);
    jackStartFailure() = "jackd did not come up";
    return false;
}

void JackTestServer::stop(bool kill)
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, kill ? SIGKILL : SIGTERM);
    int status = 0;
    // A server that hangs in its shutdown (a client stuck in its cycle) is
    // killed: waiting for ever would hang the test and leave the server.
    bool ended = false;
    for (int wait = 0; wait < 200 && !ended; ++wait) {
        ended = waitpid(pid_, &status, WNOHANG) == pid_;
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        kill = true;
    }
    pid_ = -1;
    // A killed server leaves its request socket, which says to the next
    // test of this place that a server of the name runs; the place is ours.
    if (kill)
        removeRequestSockets(name_);
}

JackServerScope::JackServerScope(const std::string& name)
{
    if (const char* value = std::getenv("JACK_DEFAULT_SERVER"))
        previous_ = value;
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
}

JackServerScope::~JackServerScope()
{
    if (previous_.empty())
        unsetenv("JACK_DEFAULT_SERVER");
    else
        setenv("JACK_DEFAULT_SERVER", previous_.c_str(), 1);
}

struct JackMidiSender::Impl {
    // The process callback never waits for the threads that queue: each
    // port's messages go through a ring of bytes with one writer (the
    // queueing threads, one at a time under `mutex`) and one reader (the
    // callback), and a port's state says which side may touch it.
    enum State : int { kFree, kOpen, kLeaving, kCutOff, kRetired };
    static constexpr size_t kPorts = 32;
    static constexpr size_t kRingBytes = size_t(1) << 20;
    static constexpr size_t kLengthBytes = sizeof(uint32_t);

    struct Port {
        std::string name; // under `mutex`
        jack_port_t* port = nullptr;
        // Open: cleared and written every cycle. Leaving: cleared, never
        // written, until a cycle's graph holds no connection of it (then cut
        // off, and the callback touches it no more).
        std::atomic<int> state{kFree};
        std::vector<uint8_t> ring; // sized before the port opens
        std::atomic<size_t> head{0}; // bytes read, moved by the callback
        std::atomic<size_t> tail{0}; // bytes written, moved by the queueing side
    };

    jack_client_t* client = nullptr;
    std::mutex mutex; // the queueing threads' own; the callback never takes it
    std::array<Port, kPorts> ports;
    std::atomic<uint64_t> cycles{0};
    // A cycle after each change of the graph the server walks every client's
    // port list on the client's notification thread (the latency pass) and
    // then tells each client of the new order. The library does not guard
    // that walk against a port of the same client removed on another thread,
    // so a removal waits for the pass its disconnection starts, has the
    // server run the passes at once (which returns when they are over, and
    // with them any pass another change started) before it takes the port
    // out of the list, and waits for the pass its removal starts before it
    // returns: neither this client's removal nor the program's next removal
    // of a port of its own meets one.
    std::atomic<jack_port_t*> removing{nullptr};
    std::atomic<uint64_t> cutsSeen{0};
    std::atomic<uint64_t> removalsSeen{0};
    std::atomic<uint64_t> graphOrders{0};

    // Once `notices` has moved from `before`, the next new order: the notice
    // of a change comes before the pass it starts, the order after the pass.
    void awaitPassAfter(const std::atomic<uint64_t>& notices, uint64_t before) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (notices.load(std::memory_order_acquire) == before && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const uint64_t orders = graphOrders.load(std::memory_order_acquire);
        while (graphOrders.load(std::memory_order_acquire) == orders && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::function<void()> afterWrite;
    std::atomic<bool> afterWriteSet{false};

    static void copyOut(const Port& port, size_t from, uint8_t* to, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            to[i] = port.ring[(from + i) % kRingBytes];
    }

    static void copyIn(Port& port, size_t at, const uint8_t* from, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            port.ring[(at + i) % kRingBytes] = from[i];
    }

    // The callback's own: a message that wraps around the ring is made
    // whole here before Jack copies it into the port's buffer.
    std::array<uint8_t, kBytesPerCycle> message{};

    void write(Port& port, void* buffer)
    {
        size_t head = port.head.load(std::memory_order_relaxed);
        const size_t tail = port.tail.load(std::memory_order_acquire);
        size_t budget = kBytesPerCycle;
        while (head != tail) {
            uint32_t size = 0;
            copyOut(port, head, reinterpret_cast<uint8_t*>(&size), kLengthBytes);
            if (size > budget)
                break;
            copyOut(port, head + kLengthBytes, message.data(), size);
            if (jack_midi_event_write(buffer, 0, message.data(), size) != 0)
                break;
            budget -= size;
            head += kLengthBytes + size;
        }
        port.head.store(head, std::memory_order_release);
    }

    static int process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<Impl*>(arg);
        for (Port& port : self->ports) {
            const int state = port.state.load(std::memory_order_acquire);
            if (state != kOpen && state != kLeaving)
                continue;
            void* buffer = jack_port_get_buffer(port.port, frames);
            jack_midi_clear_buffer(buffer);
            // A connection made or cut a moment ago may not be in this
            // cycle's graph yet (a busy server switches it a cycle or more
            // later): what is queued waits for a connection instead of going
            // nowhere, and a port that goes is cleared until it is cut off.
            const bool connected = jack_port_connected(port.port) > 0;
            if (state == kLeaving) {
                if (!connected) {
                    int leaving = kLeaving;
                    port.state.compare_exchange_strong(leaving, kCutOff, std::memory_order_acq_rel);
                }
                continue;
            }
            if (connected)
                self->write(port, buffer);
        }
        if (self->afterWriteSet.load(std::memory_order_acquire))
            self->afterWrite();
        self->cycles.fetch_add(1, std::memory_order_release);
        return 0;
    }

    static void portRegistered(jack_port_id_t id, int registered, void* arg)
    {
        auto* self = static_cast<Impl*>(arg);
        if (registered == 0 && jack_port_by_id(self->client, id) == self->removing.load(std::memory_order_acquire))
            self->removalsSeen.fetch_add(1, std::memory_order_release);
    }

    static void portConnected(jack_port_id_t a, jack_port_id_t b, int connected, void* arg)
    {
        auto* self = static_cast<Impl*>(arg);
        jack_port_t* removing = self->removing.load(std::memory_order_acquire);
        if (connected == 0 && (jack_port_by_id(self->client, a) == removing || jack_port_by_id(self->client, b) == removing))
            self->cutsSeen.fetch_add(1, std::memory_order_release);
    }

    static int graphOrdered(void* arg)
    {
        static_cast<Impl*>(arg)->graphOrders.fetch_add(1, std::memory_order_release);
        return 0;
    }

    // Under `mutex`.
    Port* find(const std::string& name)
    {
        for (Port& port : ports)
            if (port.state.load(std::memory_order_relaxed) == kOpen && port.name == name)
                return &port;
        return nullptr;
    }
};

JackMidiSender::JackMidiSender(const std::string& clientName) : impl_(std::make_unique<Impl>())
{
    jack_client_t* client = openJackClient(clientName);
    if (client == nullptr)
        return;
    impl_->client = client;
    jack_set_process_callback(client, &Impl::process, impl_.get());
    jack_set_port_registration_callback(client, &Impl::portRegistered, impl_.get());
    jack_set_port_connect_callback(client, &Impl::portConnected, impl_.get());
    jack_set_graph_order_callback(client, &Impl::graphOrdered, impl_.get());
    if (jack_activate(client) != 0) {
        closeClientInTurn(client);
        impl_->client = nullptr;
    }
}

JackMidiSender::~JackMidiSender()
{
    if (impl_->client != nullptr)
        closeClientInTurn(impl_->client);
}

bool JackMidiSender::isOpen() const { return impl_->client != nullptr; }

std::string JackMidiSender::addPort(const std::string& portName)
{
    if (impl_->client == nullptr)
        return {};
    // Registered outside the lock: the server may wait for the process cycle.
    jack_port_t* registered = jack_port_register(impl_->client, portName.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (registered == nullptr)
        return {};
    std::lock_guard lock(impl_->mutex);
    for (Impl::Port& port : impl_->ports) {
        if (port.state.load(std::memory_order_relaxed) != Impl::kFree)
            continue;
        port.name = portName;
        port.port = registered;
        port.ring.resize(Impl::kRingBytes);
        port.head.store(0, std::memory_order_relaxed);
        port.tail.store(0, std::memory_order_relaxed);
        port.state.store(Impl::kOpen, std::memory_order_release);
        return jack_port_name(registered);
    }
    jack_port_unregister(impl_->client, registered);
    return {};
}

void JackMidiSender::removePort(const std::string& portName)
{
    // Cut off first: once the process callback no longer clears the port,
    // its buffer would hand the last cycle's events on again to a reader
    // still connected in the graph of that cycle.
    Impl::Port* port = nullptr;
    {
        std::lock_guard lock(impl_->mutex);
        port = impl_->find(portName);
        if (port == nullptr)
            return;
        port->state.store(Impl::kLeaving, std::memory_order_release);
    }
    const bool connected = jack_port_connected(port->port) > 0;
    const uint64_t cuts = impl_->cutsSeen.load(std::memory_order_acquire);
    impl_->removing.store(port->port, std::memory_order_release);
    jack_port_disconnect(impl_->client, port->port);
    if (connected)
        impl_->awaitPassAfter(impl_->cutsSeen, cuts);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (port->state.load(std::memory_order_acquire) != Impl::kCutOff && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    int leaving = Impl::kLeaving;
    if (port->state.compare_exchange_strong(leaving, Impl::kRetired, std::memory_order_acq_rel)) {
        // Never cut off: a cycle that read the old state may still hold the
        // port until it ends.
        const uint64_t seen = impl_->cycles.load(std::memory_order_acquire);
        while (impl_->cycles.load(std::memory_order_acquire) < seen + 2 && std::chrono::steady_clock::now() < end + std::chrono::seconds(1))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const uint64_t removals = impl_->removalsSeen.load(std::memory_order_acquire);
    jack_recompute_total_latencies(impl_->client);
    jack_port_unregister(impl_->client, port->port);
    impl_->awaitPassAfter(impl_->removalsSeen, removals);
    impl_->removing.store(nullptr, std::memory_order_release);
    std::lock_guard lock(impl_->mutex);
    port->port = nullptr;
    port->name.clear();
    port->state.store(Impl::kFree, std::memory_order_release);
}

bool JackMidiSender::connect(const std::string& portName, const std::string& destination)
{
    jack_port_t* port = nullptr;
    {
        std::lock_guard lock(impl_->mutex);
        if (Impl::Port* found = impl_->find(portName))
            port = found->port;
    }
    return port != nullptr && jack_connect(impl_->client, jack_port_name(port), destination.c_str()) == 0;
}

void JackMidiSender::send(const std::string& portName, std::vector<uint8_t> bytes)
{
    std::lock_guard lock(impl_->mutex);
    Impl::Port* port = impl_->find(portName);
    const size_t record = Impl::kLengthBytes + bytes.size();
    if (port == nullptr || record > Impl::kRingBytes)
        return;
    const size_t tail = port->tail.load(std::memory_order_relaxed);
    while (Impl::kRingBytes - (tail - port->head.load(std::memory_order_acquire)) < record)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto size = uint32_t(bytes.size());
    Impl::copyIn(*port, tail, reinterpret_cast<const uint8_t*>(&size), Impl::kLengthBytes);
    Impl::copyIn(*port, tail + Impl::kLengthBytes, bytes.data(), bytes.size());
    port->tail.store(tail + record, std::memory_order_release);
}

bool JackMidiSender::waitSent(std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        {
            std::lock_guard lock(impl_->mutex);
            bool empty = true;
            for (Impl::Port& port : impl_->ports)
                empty = empty
                        && (port.state.load(std::memory_order_relaxed) != Impl::kOpen
                            || port.head.load(std::memory_order_acquire) == port.tail.load(std::memory_order_relaxed));
            if (empty)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

void JackMidiSender::setAfterWrite(std::function<void()> hook)
{
    impl_->afterWrite = std::move(hook);
    impl_->afterWriteSet.store(true, std::memory_order_release);
}

std::vector<std::string> JackMidiSender::findPorts(const std::string& pattern, bool inputs)
{
    std::vector<std::string> names;
    if (impl_->client == nullptr)
        return names;
    const char** found = jack_get_ports(impl_->client, pattern.c_str(), JACK_DEFAULT_MIDI_TYPE,
                                        inputs ? JackPortIsInput : JackPortIsOutput);
    if (found == nullptr)
        return names;
    for (const char** name = found; *name != nullptr; ++name)
        names.emplace_back(*name);
    jack_free(found);
    return names;
}

} // namespace testing_support
