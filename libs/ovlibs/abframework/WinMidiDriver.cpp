/*
 * Keeps the driver's device lists in step with the ports by comparing each scan with the previous
 * one. enumerateDevices moves matched inputs into a new list, creates devices for unknown ports
 * and removes what is left over, then updates the virtual inputs and the outputs. Notifications
 * only set an atomic countdown; the timer events in onEvent count it down and run the scan. items_
 * is changed under mutex_, while the input lists here hold plain pointers.
 */
#include "abframework/WinMidiDriver.h"

#include "abframework/AlsaMidiPorts.h"
#include "abframework/JackMidiPorts.h"
#include "abframework/WinMidiInputDevice.h"
#include "platform/MidiOutputPorts.h"
#include "platform/MidiPorts.h"

#include <algorithm>
#include <map>

namespace OV::HAF {

WinMidiDriver::WinMidiDriver(AudioEngine* engine, JackMidiPorts* jackPorts, std::string virtualPortName)
    : MidiDriver<unsigned>(engine), virtualPortName_(std::move(virtualPortName)), jack_(jackPorts)
{
}

// Devices were built with pointers or references to alsa_ and midiOutputs_, so they are released
// while those members still exist.
WinMidiDriver::~WinMidiDriver() { releaseDevices(); }

std::vector<MidiPortSystem*> WinMidiDriver::getSystems() const
{
    std::vector<MidiPortSystem*> systems;
    if (alsa_)
        systems.push_back(alsa_.get());
    if (jack_ != nullptr)
        systems.push_back(jack_);
    return systems;
}

WinMidiInputDevice* WinMidiDriver::getVirtualInput() const
{
    return virtualInputs_.empty() ? nullptr : virtualInputs_.front();
}

bool WinMidiDriver::scanDevices()
{
    // A full scan follows, so a pending rescan is dropped. The old timer is killed before it is
    // replaced, which lets this be called again without a second timer running.
    rescanCountdown_.store(-1);
    if (timer_ != nullptr)
        killTimer(timer_);
    timer_ = startTimer(kTimerIntervalMs);
    if (!alsa_)
        alsa_ = std::make_unique<AlsaMidiPorts>();
    enumerateDevices();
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
    if (timer_ != nullptr) {
        killTimer(timer_);
        timer_ = nullptr;
    }
    MidiDriver<unsigned>::releaseDevices();
    // Clearing these lists deletes nothing; it keeps the next scan from matching ports against
    // devices of the released set.
    inputs_.clear();
    outputs_.clear();
    virtualInputs_.clear();
}

bool WinMidiDriver::enumerateDevices()
{
    // A scan started from within a scan would change inputs_ under the outer loop. The guard
    // lowers the depth again on every way out, exceptions included.
    if (scanDepth_ > 0)
        return false;
    ++scanDepth_;
    struct ScanDepthGuard {
        int32_t& depth;
        ~ScanDepthGuard() { --depth; }
    } guard{scanDepth_};

    std::vector<WinMidiInputDevice*> found;
    // One count of names over every system: a port keeps "Keys #2" when the
    // first "Keys" is on the other system.
    std::map<std::string, int32_t> seen;
    std::map<std::string, int32_t> seenFormer;
    for (MidiPortSystem* system : getSystems()) {
        // A system that cannot be reached counts as having no ports, so its devices stay in
        // inputs_ and are removed below.
        const std::vector<MidiPortInfo> ports = system->isAvailable() ? system->inputPorts() : std::vector<MidiPortInfo>();
        for (unsigned index = 0; index < ports.size(); ++index) {
            const MidiPortInfo& port = ports[index];
            const int32_t duplicate = seen[port.name]++;
            std::string former = formerName(port.name, port.systemName, system == jack_, seenFormer);
            // The index is left out of the match because it shifts when other ports go; moveTo
            // updates it. The duplicate index is part of it: if the first of two "Keys" goes, the
            // survivor now counts as duplicate 0.
            auto known = std::find_if(inputs_.begin(), inputs_.end(), [&](WinMidiInputDevice* device) {
                return device->getSystem() == system && device->getPortName() == port.name &&
                       device->getDuplicateIndex() == duplicate;
            });
            if (known != inputs_.end()) {
                (*known)->setFormerName(std::move(former));
                (*known)->moveTo(index, port.systemName);
                found.push_back(*known);
                inputs_.erase(known);
                continue;
            }
            auto* device = new WinMidiInputDevice(this, system, index, port.name, duplicate, port.systemName);
            device->setFormerName(std::move(former));
            found.push_back(device);
            addDevice(device);
        }
    }
    // Each match was taken out of inputs_, so only devices without a port remain. The engine hears
    // of new devices before it hears of these.
    for (WinMidiInputDevice* gone : inputs_)
        removeDevice(gone);
    inputs_ = std::move(found);
    updateVirtualInputs();
    enumerateOutputs();
    return true;
}

std::string WinMidiDriver::formerName(const std::string& name, const std::string& systemName, bool jack,
                                      std::map<std::string, int32_t>& seen)
{
    const std::string shortName = jack ? platform::midi::stablePortName(systemName, platform::midi::Api::kJack) : name;
    // Ports of both kinds are counted, though only Jack ports get a name back. After an ALSA port
    // "Keys", a Jack port with the short name "Keys" gets "Keys #2".
    const int32_t duplicate = seen[shortName]++;
    if (!jack)
        return {};
    return duplicate == 0 ? shortName : shortName + " #" + std::to_string(duplicate + 1);
}

void WinMidiDriver::updateVirtualInputs()
{
    for (MidiPortSystem* system : getSystems()) {
        const auto own = std::find_if(virtualInputs_.begin(), virtualInputs_.end(),
                                      [&](WinMidiInputDevice* device) { return device->getSystem() == system; });
        const bool reachable = system->isAvailable();
        if (reachable && own == virtualInputs_.end()) {
            const char* name = system == jack_ ? kJackVirtualInputName : kVirtualInputName;
            auto* device = new WinMidiInputDevice(this, system, name, virtualPortName_);
            virtualInputs_.push_back(device);
            addDevice(device);
        } else if (!reachable && own != virtualInputs_.end()) {
            // The pointer is copied first, since erase invalidates the iterator, and the list lets
            // go of the device before it is deleted.
            WinMidiInputDevice* gone = *own;
            virtualInputs_.erase(own);
            removeDevice(gone);
        }
    }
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
        // The engine is told while the device is still listed and alive; the delete comes last,
        // still under the lock.
        engine_->midiDeviceRemoved(device);
        items_.erase(item);
    }
    delete device;
}

void WinMidiDriver::onDeviceChange(bool) { rescanCountdown_.store(kRescanTicks); }

bool WinMidiDriver::onEvent(int32_t event, void* /*record*/, intptr_t /*extra*/)
{
    if (event != kTimerEvent)
        return false;
    // A notification may set the countdown again between the read and the
    // write; then it wins and the scan waits for its ticks.
    int32_t countdown = rescanCountdown_.load();
    while (countdown >= 0 && !rescanCountdown_.compare_exchange_weak(countdown, countdown - 1)) {
    }
    // countdown holds the value before this tick's decrement. After a notification the ticks read
    // 3, 2, 1 and 0, and the fourth one scans; idle stays at -1. A refused scan starts the count
    // again.
    if (countdown == 0 && !enumerateDevices())
        rescanCountdown_.store(kRescanTicks);
    return false;
}

} // namespace OV::HAF
