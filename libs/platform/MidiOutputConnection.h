#pragma once
// An open connection to a MIDI output port: whole messages, each sent at
// once. The stream device's sender thread and the port device both send
// through it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::midi {

// The longest message a port takes in one piece: what a hardware port's
// output buffer holds. A longer one would overrun it and arrive cut.
constexpr size_t kMaxMessageBytes = 4096;

// Bytes of the short message that starts with `status`; 0 for a byte that
// starts none (a data byte, 0xF0 and 0xF7, which frame a SysEx).
constexpr size_t shortMessageLength(uint8_t status)
{
    if (status < 0x80 || status == 0xF0 || status == 0xF7)
        return 0;
    if (status < 0xF0)
        return (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 2 : 3;
    if (status == 0xF1 || status == 0xF3)
        return 2;
    return status == 0xF2 ? 3 : 1;
}

class OutputConnection {
public:
    virtual ~OutputConnection() = default;
    // False when the message is refused: empty, longer than kMaxMessageBytes,
    // or the system failed. Callers on several threads must not overlap
    // (the connection serialises them with a lock of its own).
    virtual bool sendMessage(const uint8_t* bytes, size_t count) = 0;
    // Sends to the port now listed at `index` as `systemName` from now on;
    // false when that port cannot be reached (nothing is sent until a later
    // reconnect succeeds).
    virtual bool reconnect(unsigned index, const std::string& systemName) = 0;
};

} // namespace platform::midi
