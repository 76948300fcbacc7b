/*
 * Packs short messages and parameter changes into the record's shared fields, leaving the rest at
 * their defaults.
 */
#include "ab/MidiEvent.h"

#include <bit>

namespace OV::AB {

MidiEvent MidiEvent::makeShort(uint32_t frameOffset, int32_t port, uint8_t status, uint8_t data1, uint8_t data2)
{
    MidiEvent event;
    event.frameOffset = frameOffset;
    event.port = port;
    // Note-on 0x90, 60, 100 becomes 0x20903C64; the clock 0xF8 with zero data becomes 0x10F80000.
    const uint32_t family = status < 0xF0 ? 0x20u : 0x10u;
    event.message = family << 24 | uint32_t(status) << 16 | uint32_t(data1 & 0x7F) << 8 | uint32_t(data2 & 0x7F);
    return event;
}

MidiEvent MidiEvent::makeParameterChange(uint32_t frameOffset, uint32_t index, float value)
{
    MidiEvent event;
    event.kind = kParameterChange;
    event.frameOffset = frameOffset;
    event.message = index;
    event.extra = std::bit_cast<uint32_t>(value);
    return event;
}

float MidiEvent::parameterValue() const { return std::bit_cast<float>(extra); }

} // namespace OV::AB
