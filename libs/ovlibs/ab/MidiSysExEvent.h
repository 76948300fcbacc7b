#pragma once
// A system-exclusive message: the event header followed, in the same
// allocation, by the bytes between the manufacturer id and the closing 0xF7.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace OV::AB {

struct MidiSysExEvent {
    static constexpr uint32_t kKind = 2;
    static constexpr uint32_t kDataOffset = 44;
    // The smallest allocation holds four data bytes.
    static constexpr uint32_t kMinimumSize = 48;

    struct Deleter {
        void operator()(MidiSysExEvent* record) const noexcept;
    };
    using Owner = std::unique_ptr<MidiSysExEvent, Deleter>;

    uint32_t size;
    uint32_t kind;
    uint32_t frameOffset;
    int32_t port;
    uint8_t status;
    // A one-byte id followed by two zeros, or 0x00 and the two further bytes.
    uint8_t manufacturerId[3];
    uint32_t length;
    uint32_t reserved;
    uint32_t sourceId;
    uint64_t hostTime;
    uint32_t padding;
    // The first data bytes; data() reaches the whole capacity.
    uint8_t firstData[4];

    // Null when memory runs out. The capacity is rounded up to a multiple of 4.
    static Owner create(uint32_t capacity);
    // Replaces the record by one of the new capacity unless that rounds to the
    // current one; with keep, the header and the first length bytes go along.
    // False, with the record left as it was, when it is null or its
    // replacement cannot be made.
    static bool resize(Owner& record, uint32_t capacity, bool keep);

    uint32_t capacity() const { return size - kDataOffset; }
    // Ignored past the capacity.
    void setByte(uint32_t index, uint8_t byte);
    uint8_t* data() { return reinterpret_cast<uint8_t*>(this) + kDataOffset; }
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(this) + kDataOffset; }

private:
    MidiSysExEvent() = default;
};
static_assert(sizeof(MidiSysExEvent) == MidiSysExEvent::kMinimumSize);
static_assert(offsetof(MidiSysExEvent, status) == 16 && offsetof(MidiSysExEvent, length) == 20);
static_assert(offsetof(MidiSysExEvent, hostTime) == 32 && offsetof(MidiSysExEvent, firstData) == MidiSysExEvent::kDataOffset);

} // namespace OV::AB
