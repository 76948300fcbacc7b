#pragma once
// Turns a raw MIDI byte stream, which may split messages across buffers, into
// short messages and assembled system-exclusive records.

#include "ab/MidiSysExEvent.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace OV::AB {

class MidiParser {
public:
    // Bit n ignores system status 0xF0 + n. Input devices ignore 0xF4, 0xF5,
    // tune request, 0xFD, active sensing and system reset.
    static constexpr uint32_t kInputSystemFilter = 0xE070;
    // Longer SysEx messages are dropped up to their end, so that a stream
    // without an end cannot grow the record without bound.
    static constexpr uint32_t kMaxSysExLength = 1u << 20;
    static constexpr uint32_t kInitialSysExCapacity = 128;

    explicit MidiParser(uint32_t systemFilter);
    MidiParser(const MidiParser&) = delete;
    MidiParser& operator=(const MidiParser&) = delete;

    // With deliver false the state follows the bytes but nothing is reported.
    void parse(const uint8_t* bytes, size_t count, uint64_t hostTime, bool deliver);

    // For one-byte messages data2 means nothing.
    std::function<void(uint8_t status, uint8_t data1, uint8_t data2, uint64_t hostTime)> onShortMessage;
    std::function<void(std::shared_ptr<MidiSysExEvent>)> onSysEx;
    uint32_t systemFilter;
    // 0 accepts every SysEx message; else only the one-byte id << 16, or the
    // last two bytes of a three-byte id as (second << 8 | third).
    uint32_t manufacturerFilter = 0;

private:
    void parseRealTime(uint8_t byte, uint64_t hostTime, bool deliver) const;
    void parseSysExData(uint8_t byte);
    void endSysEx(uint8_t byte, uint64_t hostTime, bool deliver);
    void startMessage(uint8_t byte);
    void parseData(uint8_t byte, uint64_t hostTime, bool deliver);
    bool filtered(uint8_t systemStatus) const { return (systemFilter >> (systemStatus - 0xF0)) & 1u; }

    uint8_t status_ = 0;
    // Data bytes of a short message; inside SysEx the manufacturer id.
    uint8_t data_[3] = {};
    // Bytes seen of the current message, status included; inside SysEx 0
    // marks a rejected message whose bytes are ignored up to its end.
    uint32_t count_ = 0;
    uint32_t remaining_ = 0;
    uint32_t sysExPosition_ = 0;
    MidiSysExEvent::Owner record_;
};

} // namespace OV::AB
