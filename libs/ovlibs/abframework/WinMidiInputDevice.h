#pragma once
// A MIDI input port of one MIDI system (the ALSA sequencer or the program's
// Jack client), or the program's own input port there that other programs
// send to. Messages arrive stamped with their host time and go to the
// engine on the system's thread; byte streams (SysEx, and whatever comes in
// longer pieces) go through the device's parser.

#include "abframework/MidiDevice.h"
#include "abframework/MidiPortSystem.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace OV::HAF {

class WinMidiDriver;

class WinMidiInputDevice : public MidiDeviceOS<unsigned>, public MidiInputSink {
public:
    // The index our own port answers to; no system port has it.
    static constexpr unsigned kVirtualIndex = ~0u;

    // The system's port `systemName` at `index`: the `duplicateIndex`-th port
    // named `name` in the scan.
    WinMidiInputDevice(WinMidiDriver* driver, MidiPortSystem* system, unsigned index, std::string name,
                       int32_t duplicateIndex, std::string systemName);
    // Our own port: shown as `name`, offered to others as `portName`.
    WinMidiInputDevice(WinMidiDriver* driver, MidiPortSystem* system, std::string name, std::string portName);
    ~WinMidiInputDevice() override;

    // "Keys", then "Keys #2", "Keys #3" for further ports of that name.
    std::string getName() override;
    std::string getUniqueId() override;
    std::string getFormerUniqueId() override;
    bool open() override;
    // 1 while running (nothing changes); else 0.
    int32_t close() override;
    bool start() override;
    // 0 when not running.
    int32_t stop() override;
    bool isOpen() override { return connection_ != nullptr; }
    bool isRunning() override { return running_.load(std::memory_order_acquire); }
    bool send(const AB::EventList&) override { return false; }
    bool sendSysEx(std::shared_ptr<AB::MidiSysExEvent>) override { return false; }
    bool matchesId(const unsigned& id) override { return id == index_; }

    unsigned getIndex() const { return index_; }
    const std::string& getPortName() const { return name_; }
    int32_t getDuplicateIndex() const { return duplicateIndex_; }
    bool isVirtual() const { return virtual_; }
    MidiPortSystem* getSystem() const { return system_; }
    // The name older versions gave the port ("Keys #2"), where it differs.
    void setFormerName(std::string name) { formerName_ = std::move(name); }
    // Why the last open failed.
    const std::string& getOpenError() const { return openError_; }

    // A later scan found the device's name at `index`. When that is another
    // port of the system than the one the device is open on, the device
    // reopens there and keeps running if it ran; false when that failed and
    // left it closed.
    bool moveTo(unsigned index, const std::string& systemName);

    // The system's thread: one message, or a piece of a byte stream.
    void receiveStamped(const uint8_t* bytes, size_t count, uint64_t hostTimeUs) override;
    int32_t getSinkPort() const override { return getPort(); }

private:
    MidiPortSystem* system_;
    bool virtual_;
    std::atomic<bool> running_{false};
    unsigned index_;
    std::string name_;
    int32_t duplicateIndex_;
    // The full system name of the port (our own port's name for the virtual one).
    std::string systemName_;
    std::string openError_;
    std::string formerName_;
    std::unique_ptr<MidiInputConnection> connection_;
};

} // namespace OV::HAF
