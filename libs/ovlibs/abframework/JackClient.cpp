#include "abframework/JackClient.h"

#include "ab/HostTime.h"
#include "ab/MasterClock.h"
#include "abframework/JackAudioDevice.h"
#include "abframework/JackMidiPorts.h"
#include "abframework/JackSyncedClocks.h"
#include "platform/CallbackThreadCancellation.h"
#include "platform/FloatingPointMode.h"
#include "platform/JackClientTurn.h"

#include <chrono>
#include <thread>

namespace OV::HAF {

namespace {

// The library stops its threads by cancelling them, asynchronously: on a
// deactivation the process thread, on a close the notification thread. Each
// callback holds cancellation off while it runs (platform/CallbackThreadCancellation.h):
// cut off half-way, the process callback would leave the cycle count odd and
// every later wait for the cycle's end would spin for ever.
using platform::holdCancellation;
using platform::releaseCancellation;

// Registered by the close only, for the news of it to reach the client's own
// notification thread.
constexpr const char* kClosingPortName = "closing";
// Far beyond a server's client timeout, which a loaded server's news may wait out.
constexpr std::chrono::seconds kNotificationsEndPatience{10};

} // namespace

JackClient::JackClient(const JackApi& api) : api_(api), timebaseScratch_(std::make_unique<TimebaseScratch>()) {}

JackClient::~JackClient() { close(); }

bool JackClient::open(Listener* listener)
{
    if (handle_ != nullptr)
        return true;
    {
        const platform::jack::ClientTurn turn(kClientName);
        handle_ = api_.clientOpen(kClientName, platform::jack::kNoStartServer, nullptr);
    }
    if (handle_ == nullptr)
        return false;
    listener_.store(listener, std::memory_order_release);
    gone_.store(false, std::memory_order_release);
    closing_.store(false, std::memory_order_release);
    notificationsEnded_.store(false, std::memory_order_release);
    if (char* given = api_.getClientName(handle_))
        name_ = given;
    sampleRate_.store(api_.getSampleRate(handle_), std::memory_order_relaxed);
    bufferSize.store(api_.getBufferSize(handle_), std::memory_order_relaxed);
    // Every callback is set before the client is first activated; the process
    // callback finds what it runs through the atomic parts.
    api_.setProcessCallback(handle_, &JackClient::process, this);
    api_.setBufferSizeCallback(handle_, &JackClient::bufferSizeChanged, this);
    api_.setSampleRateCallback(handle_, &JackClient::sampleRateChanged, this);
    api_.setPortRegistrationCallback(handle_, &JackClient::portRegistered, this);
    api_.setXrunCallback(handle_, &JackClient::xrun, this);
    api_.onShutdown(handle_, &JackClient::shutdown, this);
    return true;
}

void JackClient::close()
{
    if (handle_ == nullptr)
        return;
    // The cycles of the close run no part.
    audioDevice_.store(nullptr, std::memory_order_release);
    midiPorts_.store(nullptr, std::memory_order_release);
    waitForCycleEnd();
    {
        // Under the name the server gave, which the library's socket bears.
        // The whole close: while the client is in the server's graph without
        // its notification thread, each change of the graph waits out the
        // server's timeout for the client's answer, and the closes of the
        // server's other clients change it.
        const platform::jack::ClientTurn turn(name_.empty() ? kClientName : name_.c_str());
        endNotifications();
        {
            std::lock_guard guard(activationMutex_);
            if (activations_ > 0 && !isGone())
                api_.deactivate(handle_);
            activations_ = 0;
        }
        // Also after a shutdown: closing frees what the library keeps for it.
        api_.clientClose(handle_);
    }
    handle_ = nullptr;
    listener_.store(nullptr, std::memory_order_release);
    name_.clear();
    std::atomic_store(&innerClock, std::shared_ptr<AB::MasterClock>());
}

// The library's close cancels the notification thread asynchronously, wherever
// it is. Taking in the news of another client's arrival or departure, which
// any client of the server may cause at any moment, that thread holds the
// library's own lock, and the close, which takes that lock after the cancel,
// then waits for ever. So the thread ends first, in the port registration
// callback, where the library holds none of its locks: the client, active,
// registers a port, whose news reaches that callback on that thread. The
// cancel then finds the thread ended. After a shutdown the thread has ended
// with the server's news. UI thread; when the client cannot be activated or
// take the port, the close goes on as the library does it.
void JackClient::endNotifications()
{
    if (isGone())
        return;
    std::lock_guard guard(activationMutex_);
    if (activations_ == 0) {
        if (api_.activate(handle_) != 0)
            return;
        // The close deactivates it again.
        activations_ = 1;
    }
    closing_.store(true, std::memory_order_release);
    if (api_.portRegister(handle_, kClosingPortName, platform::jack::kAudioPortType, platform::jack::kPortIsInput, 0) ==
        nullptr)
        return;
    // The news comes within a few of the server's cycles; a server that sends
    // it nowhere (wedged, or the thread already gone without a shutdown) must
    // not keep the close, and the turn it holds, waiting for ever.
    const auto giveUp = std::chrono::steady_clock::now() + kNotificationsEndPatience;
    while (!notificationsEnded_.load(std::memory_order_acquire) && !isGone() &&
           std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

bool JackClient::acquireActivation()
{
    std::lock_guard guard(activationMutex_);
    if (handle_ == nullptr || isGone())
        return false;
    if (activations_ == 0 && api_.activate(handle_) != 0)
        return false;
    ++activations_;
    return true;
}

void JackClient::releaseActivation()
{
    std::lock_guard guard(activationMutex_);
    if (activations_ == 0)
        return;
    if (--activations_ == 0 && handle_ != nullptr && !isGone())
        api_.deactivate(handle_);
}

void JackClient::setAudioDevice(JackAudioDevice* device)
{
    audioDevice_.store(device, std::memory_order_release);
    waitForCycleEnd();
}

void JackClient::setMidiPorts(JackMidiPorts* ports)
{
    midiPorts_.store(ports, std::memory_order_release);
    waitForCycleEnd();
}

void JackClient::waitForCycleEnd() const
{
    const uint64_t seen = cycleSequence_.load(std::memory_order_acquire);
    if ((seen & 1) == 0)
        return;
    // A cycle lasts one period at most unless the server is gone, and then no
    // cycle runs any more.
    while (cycleSequence_.load(std::memory_order_acquire) == seen && !isGone())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

int JackClient::process(platform::jack::Frames frames, void* arg)
{
    const int cancellation = holdCancellation();
    auto* self = static_cast<JackClient*>(arg);
    // The server's thread runs nothing of ours but cycles.
    platform::enterAudioThreadMode();
    self->cycleSequence_.fetch_add(1, std::memory_order_acq_rel);
    self->bufferSize.store(frames, std::memory_order_relaxed);
    platform::jack::Frames cycleFrames = 0;
    platform::jack::TimeUs start = 0;
    platform::jack::TimeUs next = 0;
    float period = 0.0f;
    // The same time stamps the MIDI and the audio of the cycle. The server
    // keeps its own clock (CLOCK_MONOTONIC_RAW on Linux, which drifts from
    // the host clock and stands apart from it): its times are moved onto the
    // host clock, which MIDI from elsewhere and the other clocks use.
    const uint32_t rate = self->sampleRate();
    if (self->api_.getCycleTimes(self->handle_, &cycleFrames, &start, &next, &period) != 0 || start == 0) {
        start = AB::currentTimeUs();
    } else {
        const int64_t toHostClock = int64_t(AB::currentTimeUs()) - int64_t(self->api_.getTime());
        start = self->cycleClock_.cycleStart(cycleFrames, uint64_t(int64_t(start) + toHostClock), rate);
    }
    JackMidiPorts* midi = self->midiPorts_.load(std::memory_order_acquire);
    if (midi != nullptr)
        midi->readInputs(self->api_, frames, start, rate);
    if (JackAudioDevice* device = self->audioDevice_.load(std::memory_order_acquire))
        device->processCycle(frames, start);
    if (midi != nullptr)
        midi->writeOutputs(self->api_, frames, start, rate);
    self->cycleSequence_.fetch_add(1, std::memory_order_release);
    // A non-zero result would make the server drop the client, and with it
    // every port of the program: a cycle that could not run stays silent.
    releaseCancellation(cancellation);
    return 0;
}

void JackClient::shutdown(void* arg)
{
    const int cancellation = holdCancellation();
    auto* self = static_cast<JackClient*>(arg);
    self->gone_.store(true, std::memory_order_release);
    if (Listener* listener = self->listener_.load(std::memory_order_acquire))
        listener->jackServerGone();
    releaseCancellation(cancellation);
}

int JackClient::bufferSizeChanged(platform::jack::Frames frames, void* arg)
{
    const int cancellation = holdCancellation();
    auto* self = static_cast<JackClient*>(arg);
    self->bufferSize.store(frames, std::memory_order_relaxed);
    if (Listener* listener = self->listener_.load(std::memory_order_acquire))
        listener->jackBufferSizeChanged(frames);
    releaseCancellation(cancellation);
    return 0;
}

int JackClient::sampleRateChanged(platform::jack::Frames rate, void* arg)
{
    const int cancellation = holdCancellation();
    auto* self = static_cast<JackClient*>(arg);
    const uint32_t before = self->sampleRate_.exchange(rate, std::memory_order_relaxed);
    Listener* listener = self->listener_.load(std::memory_order_acquire);
    if (before != rate && listener != nullptr)
        listener->jackSampleRateChanged(rate);
    releaseCancellation(cancellation);
    return 0;
}

void JackClient::portRegistered(platform::jack::PortId, int, void* arg)
{
    const int cancellation = holdCancellation();
    auto* self = static_cast<JackClient*>(arg);
    if (self->closing_.load(std::memory_order_acquire)) {
        self->notificationsEnded_.store(true, std::memory_order_release);
        platform::endCallingThread();
    }
    if (Listener* listener = self->listener_.load(std::memory_order_acquire))
        listener->jackPortsChanged();
    releaseCancellation(cancellation);
}

int JackClient::xrun(void* arg)
{
    const int cancellation = holdCancellation();
    static_cast<JackClient*>(arg)->xruns_.fetch_add(1, std::memory_order_relaxed);
    releaseCancellation(cancellation);
    return 0;
}

} // namespace OV::HAF
