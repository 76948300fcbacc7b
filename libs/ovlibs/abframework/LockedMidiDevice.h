#pragma once
// One slot per MIDI device the interface has seen or the settings name. It
// remembers the device's name, id, type and port, holds the live device
// while it is present, and guards that pointer with the interface's MIDI
// lock: the audio thread only tries the reader lock and skips a device in
// transition for one buffer.

#include "platform/SharedTimedMutex.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace OV::AB {
class EventList;
}

namespace OV::HAF {

class MidiDevice;

class LockedMidiDevice {
public:
    virtual std::string getName() = 0;
    virtual std::string getUniqueId() = 0;
    virtual int32_t getType() = 0;
    virtual int32_t getPort() = 0;
    virtual void setPort(int32_t port) = 0;
    virtual void attach(MidiDevice* device) = 0;
    virtual ~LockedMidiDevice() = default;
};

} // namespace OV::HAF

namespace OV::AB {

class LockedMidiDevice : public HAF::LockedMidiDevice {
public:
    // From a present device (name, id, type and port read from it).
    LockedMidiDevice(platform::SharedTimedMutex* lock, HAF::MidiDevice* device);
    // A saved device that is absent: no device, waiting to open.
    LockedMidiDevice(platform::SharedTimedMutex* lock, std::string name, std::string uniqueId, int32_t type,
                     int32_t port);

    std::string getName() override { return name_; }
    std::string getUniqueId() override { return uniqueId_; }
    int32_t getType() override { return type_; }
    int32_t getPort() override { return port_.load(std::memory_order_relaxed); }
    void setPort(int32_t port) override;
    void attach(HAF::MidiDevice* device) override;

    // A slot of older settings found its device by the device's former id:
    // it takes the device's name and id from now on, and the device.
    void adopt(HAF::MidiDevice* device);
    // The id older versions saved the last attached device by, where it differs.
    const std::string& getFormerUniqueId() const { return formerUniqueId_; }

    void setDevice(HAF::MidiDevice* device);
    HAF::MidiDevice* getDevice() const { return device_; }
    bool open();
    void close();
    bool start();
    void stop();
    // These only try the reader lock: the audio thread calls them.
    bool isOpen();
    bool isRunning();
    bool send(const EventList& events);
    void applyPort(int32_t port);
    void tick(uint64_t outputTime);

    bool requiresUniqueIdMatch() const { return requiresUniqueIdMatch_; }
    bool isWaitingToOpen() const { return waitingToOpen_; }
    void setWaitingToOpen(bool waiting) { waitingToOpen_ = waiting; }
    // The list is appended at its tail by the UI thread while the audio
    // thread walks it.
    std::atomic<LockedMidiDevice*> next{nullptr};

private:
    platform::SharedTimedMutex* lock_;
    HAF::MidiDevice* device_ = nullptr;
    std::string name_;
    std::string uniqueId_;
    std::string formerUniqueId_;
    int32_t type_ = 0;
    std::atomic<int32_t> port_{-1};
    bool requiresUniqueIdMatch_ = false;
    bool waitingToOpen_ = false;
};

} // namespace OV::AB
