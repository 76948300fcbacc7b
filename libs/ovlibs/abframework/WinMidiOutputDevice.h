#pragma once
// A MIDI output port. The host sends each audio buffer's events to it on the
// audio thread; open, close, start and stop come from the UI thread while
// the host holds the device's slot exclusively, so they never overlap a
// send. Names follow the inputs' ("Keys", "Keys #2") and the unique id reads
// "<driver> Output <name>". The base of the system's stream and port
// devices, and of outputs that other drivers offer.

#include "abframework/MidiDevice.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace OV::HAF {

// The driver makes port devices in place of stream devices while this is
// on. Nothing in the program turns it on.
inline bool usePortOutput = false;

class WinMidiOutputDevice : public MidiDeviceOS<unsigned> {
public:
    // The `duplicateIndex`-th port named `name` in the scan, at the system's
    // `index`, under the system's full name `systemName`.
    WinMidiOutputDevice(BaseDriver* driver, unsigned index, std::string name, int32_t duplicateIndex,
                        std::string systemName);

    std::string getName() override;
    std::string getUniqueId() override;
    std::string getFormerUniqueId() override;
    bool isOpen() override { return open_; }
    bool isRunning() override { return running_.load(std::memory_order_acquire); }
    bool matchesId(const unsigned& id) override { return id == index_; }

    unsigned getIndex() const { return index_; }
    const std::string& getPortName() const { return name_; }
    int32_t getDuplicateIndex() const { return duplicateIndex_; }
    const std::string& getSystemName() const { return systemName_; }

    // The name older versions gave the port ("Keys #2"), where it differs.
    void setFormerName(std::string name) { formerName_ = std::move(name); }

    // UI thread: a later scan found the device's name at `index`. When that
    // is another port of the system, an open device sends there from now on;
    // false when it could not reach it.
    bool moveTo(unsigned index, const std::string& systemName);

    // Events and SysEx messages refused since the device was made: no free
    // block, the device busy, a message too long, or the system refused.
    uint64_t getRefusedCount() const { return refused_.load(std::memory_order_relaxed); }

    // A SysEx record as sent: 0xF0, the manufacturer id (one byte, or 0x00
    // and two more), the data bytes, 0xF7.
    static uint32_t sysExLength(const AB::MidiSysExEvent& record);
    // Writes sysExLength(record) bytes.
    static void writeSysEx(const AB::MidiSysExEvent& record, uint8_t* bytes);

protected:
    // An open device's connection must now reach systemName_ at index_.
    virtual bool reconnect() { return true; }
    void countRefused(uint64_t count) { refused_.fetch_add(count, std::memory_order_relaxed); }

    bool open_ = false;
    std::atomic<bool> running_{false};
    unsigned index_;
    std::string name_;
    int32_t duplicateIndex_;
    std::string systemName_;
    std::string formerName_;

private:
    std::atomic<uint64_t> refused_{0};
};

} // namespace OV::HAF
