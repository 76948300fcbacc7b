#pragma once
// A MIDI port of the MIDI driver. Inputs stamp each message on arrival and
// hand it to the engine; bytes that come as a stream go through the
// device's parser first. Output ports send the events of a buffer.

#include "ab/MidiParser.h"
#include "abframework/BaseDriver.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace OV::AB {
class EventList;
struct MidiSysExEvent;
} // namespace OV::AB

namespace OV::HAF {

class MidiDevice {
public:
    static constexpr int32_t kInput = 0;
    static constexpr int32_t kOutput = 1;

    MidiDevice(BaseDriver* driver, int32_t type);
    MidiDevice(const MidiDevice&) = delete;
    MidiDevice& operator=(const MidiDevice&) = delete;
    virtual ~MidiDevice();

    virtual std::string getName() = 0;
    // The name saved settings recognise the device by.
    virtual std::string getUniqueId() = 0;
    virtual bool open() = 0;
    // 0 when closed or not open; non-zero: refused or a system error.
    virtual int32_t close() = 0;
    virtual bool start() = 0;
    virtual int32_t stop() = 0;
    virtual bool isOpen() = 0;
    virtual bool isRunning() = 0;
    // The id older versions saved the device by, where it differs.
    virtual std::string getFormerUniqueId() { return {}; }
    virtual bool requiresUniqueIdMatch() { return false; }
    virtual bool send(const AB::EventList& events) = 0;
    virtual bool sendSysEx(std::shared_ptr<AB::MidiSysExEvent> event) = 0;
    // Once per audio buffer while running.
    virtual void tick(uint64_t) {}

    BaseDriver* getDriver() const { return driver_; }
    int32_t getType() const { return type_; }
    // Read on the MIDI thread for every event; written by the engine.
    int32_t getPort() const { return port_.load(std::memory_order_relaxed); }
    void setPort(int32_t port) { port_.store(port, std::memory_order_relaxed); }

protected:
    // Hand an input's message to the engine, stamped with the device's port.
    void forwardShortMessage(uint8_t status, uint8_t data1, uint8_t data2, uint64_t hostTime);
    void forwardSysEx(std::shared_ptr<AB::MidiSysExEvent> event);

    BaseDriver* driver_;
    int32_t type_;
    std::atomic<int32_t> port_{-1};
    std::unique_ptr<AB::MidiParser> parser_;
};

// A MIDI device with the list item its driver finds it by.
template <class Id>
class MidiDeviceOS : public MidiDevice, public DeviceListItem<MidiDevice, Id> {
public:
    using MidiDevice::MidiDevice;
    MidiDevice* getDevice() override { return this; }
};

} // namespace OV::HAF
