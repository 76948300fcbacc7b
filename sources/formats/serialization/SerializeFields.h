#pragma once
// Typed fields of object bodies: counted and presence-masked object arrays,
// counted value arrays, pool strings and their lists, enumeration codes and
// strings. Every count read from a stream is checked against the data that
// remains (where the storage can tell) and against a limit before anything
// is allocated or resized.

#include "formats/serialization/BSerializable.h"
#include "formats/serialization/SerializeChunks.h"
#include "memory/BPoolString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace SER {

// Upper bound for any count read from a stream when the caller has no
// tighter one.
inline constexpr uint32_t kMaxStoredCount = 1u << 20;
// Upper bound for one stored text.
inline constexpr uint32_t kMaxStoredTextBytes = 16u << 20;

// Reads a u32 count. A failed stream throws BStreamBadRead; a count above
// `limit` BWrongValue; a count whose elements (at least `minElementBytes`
// each) cannot fit in what remains BStreamBadRead.
uint32_t ReadStoredCount(OV::GP::Stream& stream, uint32_t minElementBytes, uint32_t limit);
void WriteStoredCount(OV::GP::Stream& stream, uint32_t count);

// ---- Counted object arrays: u32 count, then one object record per element.

void WriteObjectArray(OV::GP::Stream& stream, uint32_t count,
                      const std::function<BSerializable&(uint32_t)>& elementAt, PatchStreamContext* context);
// Reads the count, then calls readElement once per element; readElement
// builds a fresh element, reads it with ReadSerializable and appends it.
uint32_t ReadObjectArray(OV::GP::Stream& stream, PatchStreamContext* context, uint32_t limit,
                         const std::function<void(uint32_t)>& readElement);

namespace detail {
template <class E>
BSerializable& AsSerializable(E& element)
{
    if constexpr (requires { *element; })
        return *element;
    else
        return element;
}
} // namespace detail

// Elements may be objects or (smart) pointers to objects.
template <class Container>
void WriteObjectArray(OV::GP::Stream& stream, Container& elements, PatchStreamContext* context)
{
    std::vector<BSerializable*> objects;
    for (auto& element : elements)
        objects.push_back(&detail::AsSerializable(element));
    WriteObjectArray(
        stream, static_cast<uint32_t>(objects.size()),
        [&](uint32_t index) -> BSerializable& { return *objects[index]; }, context);
}

// Appends default-constructed T objects read from the stream.
template <class T, class List>
void ReadObjectArray(OV::GP::Stream& stream, List& target, PatchStreamContext* context,
                     uint32_t limit = kMaxStoredCount)
{
    ReadObjectArray(stream, context, limit, [&](uint32_t) {
        if constexpr (requires { target.push_back(std::make_unique<T>()); }) {
            auto element = std::make_unique<T>();
            ReadSerializable(stream, *element, context);
            target.push_back(std::move(element));
        } else {
            T element;
            ReadSerializable(stream, element, context);
            target.push_back(std::move(element));
        }
    });
}

// Engine object pools: u32 number of slots, then (when not 0) the counted
// array of the slots. The reader checks the slot count before the pool is
// resized: every slot costs at least one object record, so it cannot exceed
// what remains, and not `limit`. A stored element count above the slot count
// throws BWrongValue. Returns the number of elements read.
void WritePoolObjectArray(OV::GP::Stream& stream, uint32_t slots,
                          const std::function<BSerializable&(uint32_t)>& elementAt, PatchStreamContext* context);
uint32_t ReadPoolObjectArray(OV::GP::Stream& stream, PatchStreamContext* context, uint32_t limit,
                             const std::function<void(uint32_t)>& resize,
                             const std::function<BSerializable&(uint32_t)>& elementAt);

// ---- Presence-masked object arrays: ceil(n/8) mask bytes (bit i of byte i/8,
// least significant first, set for a used slot), then the record of every
// used slot in order.

void WriteMaskedArray(OV::GP::Stream& stream, uint32_t slots, const std::function<bool(uint32_t)>& inUse,
                      const std::function<BSerializable&(uint32_t)>& elementAt, PatchStreamContext* context);
// slotForRead gives the object a used slot is read into (made and reset by
// the caller); resetEmpty resets a slot the mask marks unused. A mask bit
// beyond the last slot throws BWrongValue.
void ReadMaskedArray(OV::GP::Stream& stream, uint32_t slots,
                     const std::function<BSerializable&(uint32_t)>& slotForRead,
                     const std::function<void(uint32_t)>& resetEmpty, PatchStreamContext* context);

// ---- Counted value arrays: u32 count, then the values. Readers store at
// most `capacity` values and return how many they stored; stored values
// beyond the capacity are consumed and dropped, so that what follows is read
// from the right place.

void WriteFloatArray(OV::GP::Stream& stream, const float* values, uint32_t count, PatchStreamContext* context);
void WriteIntArray(OV::GP::Stream& stream, const int32_t* values, uint32_t count, PatchStreamContext* context);
void WriteUInt16Array(OV::GP::Stream& stream, const uint16_t* values, uint32_t count, PatchStreamContext* context);
void WriteByteArray(OV::GP::Stream& stream, const uint8_t* values, uint32_t count, PatchStreamContext* context);

uint32_t ReadFloatArray(OV::GP::Stream& stream, float* target, uint32_t capacity, PatchStreamContext* context);
uint32_t ReadIntArray(OV::GP::Stream& stream, int32_t* target, uint32_t capacity, PatchStreamContext* context);
uint32_t ReadUInt16Array(OV::GP::Stream& stream, uint16_t* target, uint32_t capacity, PatchStreamContext* context);
uint32_t ReadByteArray(OV::GP::Stream& stream, uint8_t* target, uint32_t capacity, PatchStreamContext* context);

// ---- Pool strings: i32 length (-1 no string, 0 empty), then the bytes.

void WritePoolString(OV::GP::Stream& stream, const BPoolString& text);
// The text replaces the target's only when it was read whole; a length below
// -1 throws BWrongValue.
void ReadPoolString(OV::GP::Stream& stream, BPoolString& target);

// u32 count, then each string.
template <class List>
void WritePoolStringList(OV::GP::Stream& stream, const List& list, PatchStreamContext*);
// Appends every entry to the list.
template <class List>
void ReadPoolStringList(OV::GP::Stream& stream, List& list, PatchStreamContext*, uint32_t limit = kMaxStoredCount);

// ---- Enumerations: a u32 code, the index into a table of in-memory values.

// A code outside the table throws BWrongValue.
int32_t ReadEnum(OV::GP::Stream& stream, std::span<const int32_t> valueOfCode);
// A value the table does not hold throws BWrongValue.
void WriteEnum(OV::GP::Stream& stream, int32_t value, std::span<const int32_t> valueOfCode);

inline constexpr int32_t kThreeStateTable[] = {0, 1, 2};
inline constexpr int32_t kProgramModeTable[] = {0, 1, 3};

inline int32_t ReadThreeState(OV::GP::Stream& stream) { return ReadEnum(stream, kThreeStateTable); }
inline void WriteThreeState(OV::GP::Stream& stream, int32_t value) { WriteEnum(stream, value, kThreeStateTable); }
inline int32_t ReadProgramMode(OV::GP::Stream& stream) { return ReadEnum(stream, kProgramModeTable); }
inline void WriteProgramMode(OV::GP::Stream& stream, int32_t value) { WriteEnum(stream, value, kProgramModeTable); }

// ---- Strings: u32 count and bytes (wide: UTF-16 units, UTF-8 in memory).
// The target changes only when the string was read whole.

void ReadStringInto(OV::GP::Stream& stream, std::string& target);
void ReadWStringInto(OV::GP::Stream& stream, std::string& target);

// Throws BStreamBadRead when the stream has failed.
void CheckRead(OV::GP::Stream& stream);
// Throws BStreamBadWrite when the stream has failed.
void CheckWrite(OV::GP::Stream& stream);

// ---- Templates.

template <class List>
void WritePoolStringList(OV::GP::Stream& stream, const List& list, PatchStreamContext*)
{
    uint32_t count = 0;
    for (const auto& entry : list) {
        (void)entry;
        ++count;
    }
    WriteStoredCount(stream, count);
    for (const auto& entry : list)
        WritePoolString(stream, entry);
    CheckWrite(stream);
}

template <class List>
void ReadPoolStringList(OV::GP::Stream& stream, List& list, PatchStreamContext*, uint32_t limit)
{
    // Each entry has at least its length field.
    const uint32_t count = ReadStoredCount(stream, 4, limit);
    for (uint32_t i = 0; i < count; ++i) {
        BPoolString entry;
        ReadPoolString(stream, entry);
        list.push_back(std::move(entry));
    }
}

} // namespace SER
