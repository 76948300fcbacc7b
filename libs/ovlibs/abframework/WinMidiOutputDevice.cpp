/*
 * Gives output devices their shared parts: names and ids built from the port name and its
 * duplicate index, the move to another port after a scan, and the byte form of a SysEx record. A
 * caller sizes its buffer with sysExLength and then fills it with writeSysEx; both take the data
 * length from one helper, so the two agree.
 */
#include "abframework/WinMidiOutputDevice.h"

#include "ab/MidiSysExEvent.h"

#include <algorithm>
#include <cstring>

namespace OV::HAF {

namespace {

// A length beyond the record's capacity is cut to it, so the copy does not read past the stored
// data.
uint32_t storedDataBytes(const AB::MidiSysExEvent& record) { return std::min(record.length, record.capacity()); }

bool hasThreeByteId(const AB::MidiSysExEvent& record) { return (record.manufacturerId[0] & 0x7F) == 0; }

} // namespace

WinMidiOutputDevice::WinMidiOutputDevice(BaseDriver* driver, unsigned index, std::string name, int32_t duplicateIndex,
                                         std::string systemName)
    : MidiDeviceOS<unsigned>(driver, kOutput), index_(index), name_(std::move(name)), duplicateIndex_(duplicateIndex),
      systemName_(std::move(systemName))
{
}

std::string WinMidiOutputDevice::getName()
{
    return duplicateIndex_ == 0 ? name_ : name_ + " #" + std::to_string(duplicateIndex_ + 1);
}

std::string WinMidiOutputDevice::getUniqueId() { return driver_->getName() + " Output " + getName(); }

std::string WinMidiOutputDevice::getFormerUniqueId()
{
    return formerName_.empty() ? std::string() : driver_->getName() + " Output " + formerName_;
}

bool WinMidiOutputDevice::moveTo(unsigned index, const std::string& systemName)
{
    index_ = index;
    // The same port under a new number: only the index that matchesId compares has changed.
    if (systemName == systemName_)
        return true;
    systemName_ = systemName;
    // A closed device just remembers the new port for its next open.
    return !open_ || reconnect();
}

uint32_t WinMidiOutputDevice::sysExLength(const AB::MidiSysExEvent& record)
{
    // Ten data bytes give 15 with a three-byte id (0xF0, three id bytes, 0xF7 around them) and 13
    // with a one-byte id.
    return storedDataBytes(record) + (hasThreeByteId(record) ? 5 : 3);
}

void WinMidiOutputDevice::writeSysEx(const AB::MidiSysExEvent& record, uint8_t* bytes)
{
    *bytes++ = 0xF0;
    *bytes++ = record.manufacturerId[0] & 0x7F;
    if (hasThreeByteId(record)) {
        *bytes++ = record.manufacturerId[1] & 0x7F;
        *bytes++ = record.manufacturerId[2] & 0x7F;
    }
    const uint32_t length = storedDataBytes(record);
    std::memcpy(bytes, record.data(), length);
    bytes[length] = 0xF7;
}

} // namespace OV::HAF
