/*
 * Moves counted arrays, masked arrays, enumeration codes and strings between memory and a stream,
 * and turns stream failures and impossible values into exceptions. The counted readers share one
 * path through ReadStoredCount, which rejects a bad count before the caller allocates or loops on
 * it. Objects go through WriteSerializable and ReadSerializable one record at a time, while plain
 * values go through the two local templates. No state is kept here between calls, so each reader
 * must consume exactly the fields its writer produced, in the same order.
 */
#include "formats/serialization/SerializeFields.h"

#include "formats/serialization/BSerError.h"
#include "gp/IStorage.h"
#include "gp/Stream.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace SER {

namespace {

// Whether `count` elements of at least `bytes` each can still follow.
bool fitsRemaining(OV::GP::Stream& stream, uint64_t count, uint64_t bytes)
{
    // A negative result means the storage cannot tell its size, so the check passes and a short
    // stream shows up later as a failed read. Callers pass 32-bit values, whose product cannot
    // overflow 64 bits.
    const int64_t remaining = stream.storage()->remaining();
    return remaining < 0 || count * bytes <= static_cast<uint64_t>(remaining);
}

// Shared body of the plain value writers: writeOne picks the stream call, and so the stored width
// of each element.
template <class T, class WriteOne>
void writeValues(OV::GP::Stream& stream, const T* values, uint32_t count, WriteOne writeOne)
{
    WriteStoredCount(stream, count);
    for (uint32_t i = 0; i < count; ++i)
        writeOne(values[i]);
    CheckWrite(stream);
}

// Shared body of the plain value readers. With a stored count of 5 and a capacity of 3, three
// values are kept, two more are read and discarded, and 3 is returned.
template <class T, class ReadOne>
uint32_t readValues(OV::GP::Stream& stream, T* target, uint32_t capacity, ReadOne readOne)
{
    // The count has no fixed limit because only `stored` values are ever allocated, which the
    // capacity bounds.
    const uint32_t count = ReadStoredCount(stream, sizeof(T), UINT32_MAX);
    const uint32_t stored = std::min(count, capacity);
    // Read into a scratch copy first, so that a truncated array leaves the
    // target as it was.
    std::vector<T> values(stored);
    for (uint32_t i = 0; i < stored; ++i)
        values[i] = readOne();
    // Values beyond the capacity are dropped, but the stream moves past them.
    for (uint32_t i = stored; i < count && stream.isGood(); ++i)
        (void)readOne();
    // Must come before the copy: a failure in either loop throws here, while the target is still
    // untouched.
    CheckRead(stream);
    std::copy(values.begin(), values.end(), target);
    return stored;
}

} // namespace

void CheckRead(OV::GP::Stream& stream)
{
    if (!stream.isGood())
        throw BStreamBadRead();
}

void CheckWrite(OV::GP::Stream& stream)
{
    if (!stream.isGood())
        throw BStreamBadWrite();
}

uint32_t ReadStoredCount(OV::GP::Stream& stream, uint32_t minElementBytes, uint32_t limit)
{
    const uint32_t count = stream.readUInt32();
    // The count means nothing if the read failed, so the stream is checked before the value is
    // compared.
    CheckRead(stream);
    if (count > limit)
        throw BWrongValue();
    if (!fitsRemaining(stream, count, minElementBytes))
        throw BStreamBadRead();
    return count;
}

// Does not check the stream; the callers here follow it with their own CheckWrite.
void WriteStoredCount(OV::GP::Stream& stream, uint32_t count)
{
    stream.writeUInt32(count);
}

void WriteObjectArray(OV::GP::Stream& stream, uint32_t count,
                      const std::function<BSerializable&(uint32_t)>& elementAt, PatchStreamContext* context)
{
    WriteStoredCount(stream, count);
    CheckWrite(stream);
    for (uint32_t i = 0; i < count; ++i)
        WriteSerializable(stream, elementAt(i), context);
}

uint32_t ReadObjectArray(OV::GP::Stream& stream, PatchStreamContext* context, uint32_t limit,
                         const std::function<void(uint32_t)>& readElement)
{
    // The size check uses the smallest possible record, so a count that passes can still run out
    // of data; ReadSerializable has to report that. Elements handled before an exception stay with
    // the caller.
    const uint32_t count = ReadStoredCount(stream, kObjectRecordHeadBytes, limit);
    for (uint32_t i = 0; i < count; ++i)
        readElement(i);
    (void)context;
    return count;
}

// The number is stored twice when there are slots: two slots give u32 2, then u32 2 from
// WriteObjectArray, then two records. An empty pool is a single u32 0, and the reader relies on
// the second count being absent then.
void WritePoolObjectArray(OV::GP::Stream& stream, uint32_t slots,
                          const std::function<BSerializable&(uint32_t)>& elementAt, PatchStreamContext* context)
{
    WriteStoredCount(stream, slots);
    if (slots != 0)
        WriteObjectArray(stream, slots, elementAt, context);
    CheckWrite(stream);
}

uint32_t ReadPoolObjectArray(OV::GP::Stream& stream, PatchStreamContext* context, uint32_t limit,
                             const std::function<void(uint32_t)>& resize,
                             const std::function<BSerializable&(uint32_t)>& elementAt)
{
    const uint32_t slots = stream.readUInt32();
    CheckRead(stream);
    if (slots > limit)
        throw BWrongValue();
    if (slots == 0) {
        resize(0);
        return 0;
    }
    // The element count and one record per slot follow.
    const int64_t remaining = stream.storage()->remaining();
    // Both checks have to precede resize, which would otherwise grow the pool on the word of a
    // corrupt number. The 4 is the size of the element count that comes next.
    if (remaining >= 0 && (remaining < 4 || !fitsRemaining(stream, slots, kObjectRecordHeadBytes)))
        throw BStreamBadRead();
    resize(slots);
    // Passing `slots` as the limit keeps every index given to elementAt inside the resized pool. A
    // smaller count is accepted, and the remaining slots stay as resize left them.
    const uint32_t count = ReadStoredCount(stream, kObjectRecordHeadBytes, slots);
    for (uint32_t i = 0; i < count; ++i)
        ReadSerializable(stream, elementAt(i), context);
    return count;
}

void WriteMaskedArray(OV::GP::Stream& stream, uint32_t slots, const std::function<bool(uint32_t)>& inUse,
                      const std::function<BSerializable&(uint32_t)>& elementAt, PatchStreamContext* context)
{
    // Rounds up to whole bytes: 10 slots need (10 + 7) / 8 = 2 bytes, and slot 9 is bit 1 of byte
    // 1, value 0x02.
    std::vector<uint8_t> mask((slots + 7) / 8, 0);
    for (uint32_t i = 0; i < slots; ++i)
        if (inUse(i))
            mask[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    stream.writeBytes(mask.data(), mask.size());
    CheckWrite(stream);
    // Goes by the mask rather than asking inUse again, so the records always match the bits
    // already written.
    for (uint32_t i = 0; i < slots; ++i)
        if (mask[i / 8] & (1u << (i % 8)))
            WriteSerializable(stream, elementAt(i), context);
}

void ReadMaskedArray(OV::GP::Stream& stream, uint32_t slots,
                     const std::function<BSerializable&(uint32_t)>& slotForRead,
                     const std::function<void(uint32_t)>& resetEmpty, PatchStreamContext* context)
{
    std::vector<uint8_t> mask((slots + 7) / 8, 0);
    const int64_t remaining = stream.storage() != nullptr ? stream.storage()->remaining() : -1;
    if (remaining >= 0 && static_cast<uint64_t>(remaining) < mask.size())
        throw BStreamBadRead();
    if (stream.readBytes(mask.data(), mask.size()) != mask.size())
        throw BStreamBadRead();
    CheckRead(stream);

    // Each set bit promises one record, so the number of set bits gives the least amount of data
    // that must follow.
    uint32_t used = 0;
    for (uint8_t bits : mask)
        used += static_cast<uint32_t>(std::popcount(bits));
    // With 10 slots the last byte may use only bits 0 and 1, so shifting it right by 2 must give
    // 0. A multiple of 8 has no spare bits, and testing that first also keeps back() away from an
    // empty mask.
    if (slots % 8 != 0 && (mask.back() >> (slots % 8)) != 0)
        throw BWrongValue();
    if (!fitsRemaining(stream, used, kObjectRecordHeadBytes))
        throw BStreamBadRead();

    // Slots are visited in index order because records carry no slot number; the n-th record
    // belongs to the n-th set bit. All mask checks are done by now, so a bad mask changes no slot.
    for (uint32_t i = 0; i < slots; ++i) {
        if (mask[i / 8] & (1u << (i % 8)))
            ReadSerializable(stream, slotForRead(i), context);
        else
            resetEmpty(i);
    }
}

void WriteFloatArray(OV::GP::Stream& stream, const float* values, uint32_t count, PatchStreamContext*)
{
    writeValues(stream, values, count, [&](float v) { stream.writeFloat(v); });
}

void WriteIntArray(OV::GP::Stream& stream, const int32_t* values, uint32_t count, PatchStreamContext*)
{
    writeValues(stream, values, count, [&](int32_t v) { stream.writeInt32(v); });
}

void WriteUInt16Array(OV::GP::Stream& stream, const uint16_t* values, uint32_t count, PatchStreamContext*)
{
    writeValues(stream, values, count, [&](uint16_t v) { stream.writeUInt16(v); });
}

void WriteByteArray(OV::GP::Stream& stream, const uint8_t* values, uint32_t count, PatchStreamContext*)
{
    writeValues(stream, values, count, [&](uint8_t v) { stream.writeUInt8(v); });
}

uint32_t ReadFloatArray(OV::GP::Stream& stream, float* target, uint32_t capacity, PatchStreamContext*)
{
    return readValues(stream, target, capacity, [&] { return stream.readFloat(); });
}

uint32_t ReadIntArray(OV::GP::Stream& stream, int32_t* target, uint32_t capacity, PatchStreamContext*)
{
    return readValues(stream, target, capacity, [&] { return stream.readInt32(); });
}

uint32_t ReadUInt16Array(OV::GP::Stream& stream, uint16_t* target, uint32_t capacity, PatchStreamContext*)
{
    return readValues(stream, target, capacity, [&] { return stream.readUInt16(); });
}

uint32_t ReadByteArray(OV::GP::Stream& stream, uint8_t* target, uint32_t capacity, PatchStreamContext*)
{
    return readValues(stream, target, capacity, [&] { return stream.readUInt8(); });
}

void WritePoolString(OV::GP::Stream& stream, const BPoolString& text)
{
    // A null data pointer is stored as -1, which keeps "no string" distinct from an empty one,
    // stored as 0.
    if (text.GetData() == nullptr) {
        stream.writeInt32(-1);
        return;
    }
    const int64_t length = text.GetLength();
    // Checked before anything is written, so an oversized text leaves the stream as it was.
    if (length > int64_t{kMaxStoredTextBytes})
        throw BWrongValue();
    stream.writeInt32(static_cast<int32_t>(length));
    stream.writeBytes(text.GetData(), static_cast<uint64_t>(length));
}

void ReadPoolString(OV::GP::Stream& stream, BPoolString& target)
{
    const int32_t length = stream.readInt32();
    CheckRead(stream);
    if (length == -1) {
        target.Clear();
        return;
    }
    // The first comparison rules out negative lengths, so the cast sees only values from 0 up.
    if (length < -1 || static_cast<uint32_t>(length) > kMaxStoredTextBytes)
        throw BWrongValue();
    if (!fitsRemaining(stream, static_cast<uint32_t>(length), 1))
        throw BStreamBadRead();
    std::string text(static_cast<size_t>(length), '\0');
    if (length > 0 && stream.readBytes(text.data(), text.size()) != text.size())
        throw BStreamBadRead();
    CheckRead(stream);
    target = text.c_str();
}

int32_t ReadEnum(OV::GP::Stream& stream, std::span<const int32_t> valueOfCode)
{
    const uint32_t code = stream.readUInt32();
    CheckRead(stream);
    // The code is an index, not the value itself: in kProgramModeTable code 2 yields 3, and code 3
    // throws.
    if (code >= valueOfCode.size())
        throw BWrongValue();
    return valueOfCode[code];
}

void WriteEnum(OV::GP::Stream& stream, int32_t value, std::span<const int32_t> valueOfCode)
{
    // The reverse of ReadEnum by linear search: in kProgramModeTable value 3 is written as code 2,
    // while value 2 throws. If a table held a value twice, the first position would be written.
    const auto found = std::find(valueOfCode.begin(), valueOfCode.end(), value);
    if (found == valueOfCode.end())
        throw BWrongValue();
    stream.writeUInt32(static_cast<uint32_t>(found - valueOfCode.begin()));
}

void ReadStringInto(OV::GP::Stream& stream, std::string& target)
{
    // Read into a local first, so that a failed read throws before the target is replaced.
    std::string text = stream.readString();
    CheckRead(stream);
    target = std::move(text);
}

void ReadWStringInto(OV::GP::Stream& stream, std::string& target)
{
    std::string text = stream.readWString();
    CheckRead(stream);
    target = std::move(text);
}

} // namespace SER
