#include "abframework/JackDriver.h"

#include "abframework/JackAudioDevice.h"
#include "abframework/JackTransportDevices.h"
#include "gp/DeviceNotification.h"
#include "uia/DynamicLibrary.h"

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <thread>

namespace OV::HAF {

namespace {

// Jack reports every failed look for a server on the terminal; the results
// say all the program needs.
void quietJackMessage(const char*) {}

} // namespace

JackDriver::JackDriver(AudioEngine* engine) : AudioDriver<int>(engine) {}

JackDriver::~JackDriver() { releaseDevices(); }

bool JackDriver::scanDevices()
{
    if (libraryMissing_)
        return false;
    startTimerOnce();
    if (!jackServerMayRun())
        return false;
    // A server that answers but does not take the client now (it holds as
    // many as it can, or the client was slower than the two seconds it gives
    // each answer to the news of the others) is asked again before the
    // program starts without it; the timer looks on after that.
    for (int32_t attempt = 1;; ++attempt) {
        if (connectToServer())
            return true;
        if (libraryMissing_ || !jackServerAnswers())
            return false;
        if (attempt == kStartOpenAttempts) {
            refused_ = true;
            return false;
        }
        waitBeforeNextOpen();
    }
}

void JackDriver::waitBeforeNextOpen() { std::this_thread::sleep_for(std::chrono::milliseconds(kStartOpenPauseMs)); }

bool JackDriver::loadLibrary()
{
    if (module_ != nullptr)
        return true;
    module_ = loadJackLibrary();
    if (module_ == nullptr || !bindJackApi(module_, api_)) {
        unloadLibrary();
        libraryMissing_ = true;
        return false;
    }
    api_.setErrorFunction(&quietJackMessage);
    api_.setInfoFunction(&quietJackMessage);
    return true;
}

void JackDriver::unloadLibrary()
{
    UIA::freeLibrary(module_);
    module_ = nullptr;
    api_ = JackApi{};
}

void JackDriver::startTimerOnce()
{
    if (timer_ == nullptr)
        timer_ = startTimer(kTimerIntervalMs);
    ticksToLook_ = kServerLookTicks;
}

bool JackDriver::connectToServer()
{
    if (client_ != nullptr)
        return true;
    if (!loadLibrary())
        return false;
    auto client = std::make_unique<JackClient>(api_);
    if (!client->open(this)) {
        // Loaded again on the next look: what the failed open made resident
        // goes with it.
        client.reset();
        unloadLibrary();
        return false;
    }
    client_ = std::move(client);
    refused_ = false;
    serverGone_.store(false, std::memory_order_release);
    client_->setMidiPorts(&midiPorts_);
    midiPorts_.setClient(client_.get());
    createDevices();
    // The MIDI driver lists the server's ports from now on.
    GP::notifyDeviceChange(false);
    return true;
}

bool JackDriver::createDevices()
{
    plain_ = new JackAudioDevice(this, client_.get());
    // The transport roles exchange the engine's clock: only an engine that
    // has one gets them.
    if (engine_->masterClock() != nullptr) {
        slave_ = new JackSlaveClockAudioDevice(this, client_.get());
        master_ = new JackMasterClockAudioDevice(this, client_.get());
    }
    for (JackAudioDevice* device : {plain_, slave_, master_})
        if (device != nullptr)
            addDevice(device);
    return true;
}

void JackDriver::removeDevices()
{
    std::lock_guard guard(mutex_);
    for (JackAudioDevice** slot : {&plain_, &slave_, &master_}) {
        JackAudioDevice* device = *slot;
        if (device == nullptr)
            continue;
        const auto item = std::find(items_.begin(), items_.end(), static_cast<Item*>(device));
        if (item != items_.end()) {
            engine_->audioDeviceRemoved(device);
            items_.erase(item);
        }
        delete device;
        *slot = nullptr;
    }
}

void JackDriver::closeClient()
{
    midiPorts_.setClient(nullptr);
    removeDevices();
    if (client_ != nullptr) {
        client_->setMidiPorts(nullptr);
        client_->close();
        client_.reset();
    }
}

void JackDriver::dropServer()
{
    closeClient();
    GP::notifyDeviceChange(true);
    ticksToLook_ = kServerLookTicks;
}

void JackDriver::releaseDevices()
{
    if (timer_ != nullptr) {
        killTimer(timer_);
        timer_ = nullptr;
    }
    closeClient();
    unloadLibrary();
    AudioDriver<int>::releaseDevices();
}

JackAudioDevice* JackDriver::openDevice() const
{
    for (JackAudioDevice* device : {plain_, slave_, master_})
        if (device != nullptr && device->isOpen())
            return device;
    return nullptr;
}

bool JackDriver::onEvent(int32_t event, void* /*record*/, intptr_t /*extra*/)
{
    if (event != kTimerEvent)
        return false;
    if (client_ != nullptr && serverGone_.exchange(false, std::memory_order_acq_rel))
        dropServer();
    if (client_ != nullptr) {
        JackAudioDevice* device = openDevice();
        if (bufferSizeChanged_.exchange(false, std::memory_order_acq_rel) && device != nullptr)
            engine_->bufferSizeChanged(device, client_->bufferSize.load(std::memory_order_relaxed));
        if (sampleRateChanged_.exchange(false, std::memory_order_acq_rel) && device != nullptr)
            engine_->sampleRateChanged(device, int32_t(client_->sampleRate()));
    } else if (!libraryMissing_ && --ticksToLook_ <= 0) {
        ticksToLook_ = kServerLookTicks;
        if (jackServerMayRun())
            connectToServer();
    }
    return false;
}

void JackDriver::jackServerGone() { serverGone_.store(true, std::memory_order_release); }

void JackDriver::jackPortsChanged() { GP::notifyDeviceChange(false); }

void JackDriver::jackBufferSizeChanged(uint32_t) { bufferSizeChanged_.store(true, std::memory_order_release); }

void JackDriver::jackSampleRateChanged(uint32_t) { sampleRateChanged_.store(true, std::memory_order_release); }

} // namespace OV::HAF
