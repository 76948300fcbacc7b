/*
 * Allocates, grows and fills variable-length records whose header and data share one block. The
 * size field is the sole source of the capacity, so changing the capacity means building a new
 * record and swapping it in.
 */
#include "ab/MidiSysExEvent.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace OV::AB {

namespace {

uint32_t sysExAllocationSize(uint32_t capacity)
{
    return std::max(uint32_t(capacity + MidiSysExEvent::kDataOffset), MidiSysExEvent::kMinimumSize);
}

// Rounds up to a multiple of 4: 5 becomes 8, for an allocation of 52 bytes. The sum wraps near
// UINT32_MAX, so callers check the range first.
uint32_t roundedSysExCapacity(uint32_t capacity) { return (capacity + 3u) & ~3u; }

} // namespace

void MidiSysExEvent::Deleter::operator()(MidiSysExEvent* record) const noexcept
{
    ::operator delete(static_cast<void*>(record));
}

MidiSysExEvent::Owner MidiSysExEvent::create(uint32_t capacity)
{
    // Past this the size field would wrap.
    if (capacity > UINT32_MAX - kDataOffset - 3)
        return nullptr;
    const uint32_t size = sysExAllocationSize(roundedSysExCapacity(capacity));
    void* memory = ::operator new(size, std::nothrow);
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, size);
    Owner record(new (memory) MidiSysExEvent);
    record->size = size;
    record->kind = kKind;
    record->status = 0xF0;
    return record;
}

bool MidiSysExEvent::resize(Owner& record, uint32_t capacity, bool keep)
{
    if (!record)
        return false;
    // Sizes are compared after rounding, so capacities 0 to 4 all match a 48-byte record. The
    // contents then stay, whatever keep says.
    if (capacity <= UINT32_MAX - kDataOffset - 3
        && sysExAllocationSize(roundedSysExCapacity(capacity)) == record->size)
        return true;
    Owner replacement = create(capacity);
    if (!replacement)
        return false;
    if (keep) {
        replacement->frameOffset = record->frameOffset;
        replacement->port = record->port;
        replacement->status = record->status;
        std::memcpy(replacement->manufacturerId, record->manufacturerId, sizeof manufacturerId);
        // Clamping to both capacities keeps the copy below inside both blocks, also when the
        // record shrinks.
        replacement->length = std::min({record->length, record->capacity(), replacement->capacity()});
        replacement->hostTime = record->hostTime;
        std::memcpy(replacement->data(), record->data(), replacement->length);
    }
    record = std::move(replacement);
    return true;
}

void MidiSysExEvent::setByte(uint32_t index, uint8_t byte)
{
    if (index >= capacity())
        return;
    data()[index] = byte;
    // Rewriting an earlier byte does not shorten the message.
    length = std::max(length, index + 1);
}

} // namespace OV::AB
