/*
 * Keeps a list of slots, each standing for one MIDI device, and passes calls on to the live device
 * in a slot. Calls that change a device wait for the writer lock, while queries, sends and ticks
 * give up when the reader lock is busy. Devices that arrive or leave are attached to or detached
 * from their slots, and settings entries are matched to slots to set ports and to open or close
 * devices. Slots are only ever appended here, so the list can be walked without the lock.
 */
#include "abframework/LockedMidiDevice.h"

#include "abframework/InterfaceHAF.h"
#include "abframework/MidiDevice.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

namespace OV::AB {

// The device must not be null. setDevice has released the writer lock when it returns, so
// applyPort can then take the reader lock.
LockedMidiDevice::LockedMidiDevice(platform::SharedTimedMutex* lock, HAF::MidiDevice* device)
    : lock_(lock), name_(device->getName()), uniqueId_(device->getUniqueId()),
      formerUniqueId_(device->getFormerUniqueId()), type_(device->getType()), port_(device->getPort()),
      requiresUniqueIdMatch_(device->requiresUniqueIdMatch())
{
    setDevice(device);
    applyPort(port_.load(std::memory_order_relaxed));
}

LockedMidiDevice::LockedMidiDevice(platform::SharedTimedMutex* lock, std::string name, std::string uniqueId,
                                   int32_t type, int32_t port)
    : lock_(lock), name_(std::move(name)), uniqueId_(std::move(uniqueId)), type_(type), port_(port),
      waitingToOpen_(true)
{
}

// The port is stored first, so it survives when no device is attached or the lock is busy; attach
// hands the stored value to the next device.
void LockedMidiDevice::setPort(int32_t port)
{
    port_.store(port, std::memory_order_relaxed);
    applyPort(port);
}

// Null detaches the device and keeps the slot's name, ids and port. A new device gets the slot's
// port, whatever port it had before.
void LockedMidiDevice::attach(HAF::MidiDevice* device)
{
    if (device != nullptr) formerUniqueId_ = device->getFormerUniqueId();
    setDevice(device);
    applyPort(port_.load(std::memory_order_relaxed));
}

// Unlike attach, this needs a device that is not null. The slot's port and type stay as they were.
void LockedMidiDevice::adopt(HAF::MidiDevice* device)
{
    name_ = device->getName();
    uniqueId_ = device->getUniqueId();
    requiresUniqueIdMatch_ = device->requiresUniqueIdMatch();
    attach(device);
}

// The writer lock waits for calls in progress, so once this returns no call made through the
// slot's locked methods still uses the former device.
void LockedMidiDevice::setDevice(HAF::MidiDevice* device)
{
    std::unique_lock guard(*lock_);
    device_ = device;
}

// The writer lock is held for as long as the device takes to open, and sends and ticks are dropped
// during that time. False also means that the slot has no device.
bool LockedMidiDevice::open()
{
    std::unique_lock guard(*lock_);
    return device_ != nullptr && device_->open();
}

void LockedMidiDevice::close()
{
    std::unique_lock guard(*lock_);
    if (device_ != nullptr) device_->close();
}

bool LockedMidiDevice::start()
{
    std::unique_lock guard(*lock_);
    return device_ != nullptr && device_->start();
}

void LockedMidiDevice::stop()
{
    std::unique_lock guard(*lock_);
    if (device_ != nullptr) device_->stop();
}

// The queries below only try the reader lock: the audio thread skips a
// device in transition for one buffer.
bool LockedMidiDevice::isOpen()
{
    std::shared_lock guard(*lock_, std::try_to_lock);
    return guard.owns_lock() && device_ != nullptr && device_->isOpen();
}

bool LockedMidiDevice::isRunning()
{
    std::shared_lock guard(*lock_, std::try_to_lock);
    return guard.owns_lock() && device_ != nullptr && device_->isRunning();
}

// False covers a busy lock and an absent device as well as a refusal by the device; the events are
// not kept for a later try.
bool LockedMidiDevice::send(const EventList& events)
{
    std::shared_lock guard(*lock_, std::try_to_lock);
    return guard.owns_lock() && device_ != nullptr && device_->send(events);
}

void LockedMidiDevice::applyPort(int32_t port)
{
    std::shared_lock guard(*lock_, std::try_to_lock);
    if (guard.owns_lock() && device_ != nullptr) device_->setPort(port);
}

void LockedMidiDevice::tick(uint64_t outputTime)
{
    std::shared_lock guard(*lock_, std::try_to_lock);
    if (guard.owns_lock() && device_ != nullptr) device_->tick(outputTime);
}

// --- The interface's slots.

void InterfaceHAF::appendMidiSlot(LockedMidiDevice* slot)
{
    // The audio thread walks the list meanwhile: a slot becomes reachable
    // only once it is complete, and existing slots never move.
    LockedMidiDevice* tail = midiDevices_.load();
    // Finding the tail and linking to it are separate steps, so only one thread may append: two
    // could find the same tail, and one slot would be lost.
    if (tail == nullptr) {
        midiDevices_.exchange(slot);
        return;
    }
    while (LockedMidiDevice* next = tail->next.load()) tail = next;
    tail->next.exchange(slot);
}

void InterfaceHAF::getMidiDevices(std::list<LockedMidiDevice*>& devices)
{
    devices.clear();
    for (LockedMidiDevice* slot = midiDevices_.load(); slot != nullptr; slot = slot->next.load())
        devices.push_back(slot);
}

namespace {

// A slot saved as running opens once its device is there.
void openIfWaiting(LockedMidiDevice& slot)
{
    if (!slot.isWaitingToOpen())
        return;
    // The wait ends with this one attempt, even if the device fails to open or start.
    slot.setWaitingToOpen(false);
    slot.open();
    slot.start();
}

} // namespace

// Looks for a slot in three steps: one with the same id, then an empty one saved under the former
// id, then a new slot. The first match ends the search, so a known device keeps its slot and port.
void InterfaceHAF::midiDeviceAdded(HAF::MidiDevice* device)
{
    const std::string id = device->getUniqueId();
    for (LockedMidiDevice* slot = midiDevices_.load(); slot != nullptr; slot = slot->next.load()) {
        if (slot->getUniqueId() != id) continue;
        slot->attach(device);
        openIfWaiting(*slot);
        postInterfaceEvent(MidiDeviceAdded);
        return;
    }
    // Saved by an older version under the name it gave the device then.
    const std::string formerId = device->getFormerUniqueId();
    // An empty former id skips the loop, since it would match slots saved without an id. A slot
    // that already holds a device is not taken over.
    for (LockedMidiDevice* slot = midiDevices_.load(); slot != nullptr && !formerId.empty(); slot = slot->next.load()) {
        if (slot->getDevice() != nullptr || slot->getUniqueId() != formerId || slot->getType() != device->getType())
            continue;
        slot->adopt(device);
        openIfWaiting(*slot);
        postInterfaceEvent(MidiDeviceAdded);
        return;
    }

    // Set before the slot is built, because the slot's constructor reads its port from the device.
    device->setPort(defaultMidiPort_);
    auto* slot = new LockedMidiDevice(&midiDeviceLock_, device);
    appendMidiSlot(slot);
    bool seen = false;
    bool reopenByName = false;
    // The last entry with the name decides: with two entries "Keys", the first running and the
    // second not, reopenByName ends up false.
    for (const SeenMidiDevice& entry : seenMidiDevices_) {
        if (entry.uniqueId == id) seen = true;
        if (entry.name == slot->getName()) reopenByName = entry.wasRunning;
    }
    // Added after the loop, so the device's own new entry cannot count as an earlier sighting.
    if (!seen) seenMidiDevices_.push_back({slot->getName(), id, slot->isRunning()});
    // The same device under a new id (another USB socket, say) comes back
    // as it was when last seen.
    if (isStarted() && !seen && reopenByName && !slot->requiresUniqueIdMatch()) {
        slot->open();
        slot->start();
    }
    postInterfaceEvent(MidiDeviceAdded);
}

void InterfaceHAF::midiDeviceRemoved(HAF::MidiDevice* device)
{
    LockedMidiDevice* found = nullptr;
    for (LockedMidiDevice* slot = midiDevices_.load(); slot != nullptr; slot = slot->next.load()) {
        if (slot->getDevice() != device) continue;
        found = slot;
        break;
    }
    if (found != nullptr) {
        // Must come before attach(nullptr), because isRunning answers false for a slot without a
        // device.
        found->setWaitingToOpen(found->isRunning());
        found->attach(nullptr);
    }
    const std::string id = device->getUniqueId();
    for (SeenMidiDevice& entry : seenMidiDevices_) {
        if (entry.uniqueId != id) continue;
        // Read before the stop below, so that the entry keeps the state the device had when it
        // went.
        entry.wasRunning = device->isRunning();
        break;
    }
    if (device->isRunning()) device->stop();
    if (device->isOpen()) device->close();
    if (found != nullptr) postInterfaceEvent(MidiDeviceRemoved);
}

// The first pass finds or creates a slot for each entry, the second opens matched slots and closes
// the others. An entry that finds no slot keeps its matched flag as it was, unless keepMissing
// gives it a slot.
void InterfaceHAF::applyMidiConfiguration(std::vector<MidiDeviceEntry>& entries, bool openMatched, bool closeOthers,
                                          bool applyPorts, bool keepMissing)
{
    const auto findSlot = [&](auto&& matches) -> LockedMidiDevice* {
        for (LockedMidiDevice* slot = midiDevices_.load(); slot != nullptr; slot = slot->next.load())
            if (matches(*slot)) return slot;
        return nullptr;
    };
    std::vector<LockedMidiDevice*> matched;
    for (MidiDeviceEntry& entry : entries) {
        LockedMidiDevice* slot = nullptr;
        // Matches go from strict to loose. For id "A" and name "Keys", a slot with both wins over
        // an earlier slot with id "A" and another name. The type must agree in each try, so an
        // input is not taken for an output of the same name.
        if (!entry.uniqueId.empty() && !entry.name.empty())
            slot = findSlot([&](LockedMidiDevice& s) {
                return s.getUniqueId() == entry.uniqueId && s.getName() == entry.name && s.getType() == entry.type;
            });
        if (slot == nullptr && !entry.uniqueId.empty())
            slot = findSlot(
                [&](LockedMidiDevice& s) { return s.getUniqueId() == entry.uniqueId && s.getType() == entry.type; });
        if (slot == nullptr && !entry.name.empty())
            slot =
                findSlot([&](LockedMidiDevice& s) { return s.getName() == entry.name && s.getType() == entry.type; });
        // An entry of an older version, which saved the device by another id.
        if (slot == nullptr && !entry.uniqueId.empty())
            slot = findSlot([&](LockedMidiDevice& s) {
                return s.getFormerUniqueId() == entry.uniqueId && s.getType() == entry.type;
            });
        if (slot != nullptr) {
            if (applyPorts) slot->setPort(entry.port);
        } else if (keepMissing) {
            slot = new LockedMidiDevice(&midiDeviceLock_, entry.name, entry.uniqueId, entry.type, entry.port);
            // Later entries search this slot too, so a repeated entry finds it instead of adding a
            // second one.
            appendMidiSlot(slot);
        } else {
            continue;
        }
        entry.matched = true;
        matched.push_back(slot);
    }

    for (LockedMidiDevice* slot = midiDevices_.load(); slot != nullptr; slot = slot->next.load()) {
        if (std::find(matched.begin(), matched.end(), slot) != matched.end()) {
            // A waiting slot is left to midiDeviceAdded, which opens it when its device arrives.
            if (!openMatched || slot->isWaitingToOpen()) continue;
            if (!slot->isOpen() && !slot->open()) continue;
            // A half-opened device is not left behind.
            if (!slot->isRunning() && !slot->start()) slot->close();
        } else if (closeOthers) {
            if (applyPorts) slot->setPort(-1);
            if (slot->isRunning()) slot->stop();
            if (slot->isOpen()) slot->close();
        }
    }
}

} // namespace OV::AB
