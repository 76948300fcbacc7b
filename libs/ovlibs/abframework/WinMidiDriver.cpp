#include "abframework/WinMidiDriver.h"

#include "abframework/WinMidiInputDevice.h"
#include "platform/MidiOutputPorts.h"
#include "platform/MidiPorts.h"

#include <algorithm>
#include <map>

namespace OV::HAF {

WinMidiDriver::WinMidiDriver(AudioEngine* engine, std::string virtualPortName)
    : MidiDriver<unsigned>(engine), virtualPortName_(std::move(virtualPortName))
{
}

WinMidiDriver::~WinMidiDriver() { releaseDevices(); }

bool WinMidiDriver::scanDevices()
{
    rescanCountdown_.store(-1);
    if (timer_ != 0)
        killTimer(timer_);
    timer_ = startTimer(kTimerIntervalMs);
    if (!ports_)
        ports_ = std::make_unique<platform::midi::PortList>();
    enumerateDevices();
    // Without the MIDI system there is nothing our own port could receive.
    if (virtualInput_ == nullptr && ports_->isAvailable()) {
        virtualInput_ = new WinMidiInputDevice(this, kVirtualInputName, virtualPortName_);
        addDevice(virtualInput_);
    }
    if (!listening_) {
        GP::addDeviceNotificationListener(this);
        listening_ = true;
    }
    return true;
}

void WinMidiDriver::releaseDevices()
{
    if (listening_) {
        GP::removeDeviceNotificationListener(this);
        listening_ = false;
    }
    if (timer_ != 0) {
        killTimer(timer_);
        timer_ = 0;
    }
    MidiDriver<unsigned>::releaseDevices();
    inputs_.clear();
    outputs_.clear();
    virtualInput_ = nullptr;
}

bool WinMidiDriver::enumerateDevices()
{
    if (scanDepth_ > 0)
        return false;
    ++scanDepth_;
    struct ScanDepthGuard {
        int32_t& depth;
        ~ScanDepthGuard() { --depth; }
    } guard{scanDepth_};

    std::vector<platform::midi::PortInfo> ports;
    if (ports_)
        ports = ports_->inputPorts();
    std::vector<WinMidiInputDevice*> found;
    std::map<std::string, int32_t> seen;
    for (unsigned index = 0; index < ports.size(); ++index) {
        const platform::midi::PortInfo& port = ports[index];
        const int32_t duplicate = seen[port.name]++;
        auto known = std::find_if(inputs_.begin(), inputs_.end(), [&](WinMidiInputDevice* device) {
            return device->getPortName() == port.name && device->getDuplicateIndex() == duplicate;
        });
        if (known != inputs_.end()) {
            (*known)->moveTo(index, port.systemName);
            found.push_back(*known);
            inputs_.erase(known);
            continue;
        }
        auto* device = new WinMidiInputDevice(this, index, port.name, duplicate, port.systemName);
        found.push_back(device);
        addDevice(device);
    }
    for (WinMidiInputDevice* gone : inputs_)
        removeDevice(gone);
    inputs_ = std::move(found);
    enumerateOutputs();
    return true;
}

void WinMidiDriver::addDevice(WinMidiInputDevice* device)
{
    std::lock_guard lock(mutex_);
    items_.push_back(device);
    engine_->midiDeviceAdded(device);
}

void WinMidiDriver::removeDevice(WinMidiInputDevice* device)
{
    std::lock_guard lock(mutex_);
    auto item = std::find(items_.begin(), items_.end(), static_cast<Item*>(device));
    if (item != items_.end()) {
        engine_->midiDeviceRemoved(device);
        items_.erase(item);
    }
    delete device;
}

void WinMidiDriver::onDeviceChange(bool) { rescanCountdown_.store(kRescanTicks); }

bool WinMidiDriver::onEvent(int32_t event)
{
    if (event != kTimerEvent)
        return false;
    // A notification may set the countdown again between the read and the
    // write; then it wins and the scan waits for its ticks.
    int32_t countdown = rescanCountdown_.load();
    while (countdown >= 0 && !rescanCountdown_.compare_exchange_weak(countdown, countdown - 1)) {
    }
    if (countdown == 0 && !enumerateDevices())
        rescanCountdown_.store(kRescanTicks);
    return false;
}

} // namespace OV::HAF
