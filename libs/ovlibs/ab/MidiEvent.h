#pragma once
// The event record the host and the instrument exchange.

#include <cstdint>

namespace OV::AB {

struct MidiEvent {
    static constexpr uint32_t kShortMessage = 1;
    static constexpr uint32_t kParameterChange = 2;
    // Tempo in extra (float bits), numerator in bits 8-15, denominator in 16-23.
    static constexpr uint32_t kTempoEvent = 4;

    uint32_t size = 40;
    uint32_t kind = kShortMessage;
    uint32_t frameOffset = 0;
    int32_t port = -1;
    // Status in bits 16-23, data bytes in 8-15 and 0-7; top byte 0x20 for
    // channel messages, 0x10 for system messages.
    uint32_t message = 0;
    uint32_t extra = 0;
    uint32_t reserved = 0;
    uint32_t sourceId = 0;
    uint64_t hostTime = 0;

    // A short message from its three bytes, the data bytes cut to 7 bits.
    static MidiEvent makeShort(uint32_t frameOffset, int32_t port, uint8_t status, uint8_t data1, uint8_t data2);
    // A host parameter change: the index in message, the value's bits in extra.
    static MidiEvent makeParameterChange(uint32_t frameOffset, uint32_t index, float value);
    float parameterValue() const;
    uint8_t status() const { return uint8_t(message >> 16); }
    uint8_t data1() const { return uint8_t((message >> 8) & 0x7F); }
    uint8_t data2() const { return uint8_t(message & 0x7F); }
};
static_assert(sizeof(MidiEvent) == 40);

} // namespace OV::AB
