/*
 * Short helpers that run a record or item through a memory stream and return its bytes or its
 * status. The writing helpers check success themselves, while the reading ones hand the status
 * back so that tests can also expect failures.
 */
#pragma once
// Sound-information records and items written to and read from memory in the
// native byte order, and the record's two forms, for the tests.

#include "tslibs/ovsound/LibraryItems.h"
#include "tslibs/ovsound/PatchInfo.h"
#include "tslibs/ovsound/SoundInfo.h"

#include "gp/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace OV::SOUND::test {

// Copies only up to the write position, since the stream's memory may be larger than its contents.
inline std::vector<uint8_t> writtenBytes(GP::MemoryStream& stream)
{
    return std::vector<uint8_t>(stream.memory().data(), stream.memory().data() + stream.memory().tell());
}

// Reading and writing must set the same byte order, or the counts in a record would come back
// reversed.
inline void openForWriting(GP::MemoryStream& stream)
{
    EXPECT_TRUE(stream.open(GP::kModeUpdate, 512, 1.0f));
    stream.setByteOrder(GP::Stream::kNativeOrder);
}

inline void openForReading(GP::MemoryStream& stream, const std::vector<uint8_t>& bytes)
{
    stream.openConstBuffer(bytes.data(), bytes.size());
    stream.setByteOrder(GP::Stream::kNativeOrder);
}

inline std::vector<uint8_t> written(const SoundInfo& info)
{
    GP::MemoryStream stream;
    openForWriting(stream);
    EXPECT_EQ(info.write(stream), kStatusOk);
    return writtenBytes(stream);
}

inline uint32_t readInto(SoundInfo& info, const std::vector<uint8_t>& bytes)
{
    GP::MemoryStream stream;
    openForReading(stream, bytes);
    return info.read(stream);
}

inline std::vector<uint8_t> writtenItem(const SoundInfoItem& item)
{
    GP::MemoryStream stream;
    openForWriting(stream);
    WriteContext context;
    EXPECT_EQ(item.write(stream, context), kStatusOk);
    return writtenBytes(stream);
}

inline Status readItemFrom(SoundInfoItem& item, const std::vector<uint8_t>& bytes)
{
    GP::MemoryStream stream;
    openForReading(stream, bytes);
    ReadContext context;
    return item.read(stream, context);
}

// With typedOf this forms the round trip the conversion tests use: typedOf(flatOf(p)) should give
// p again.
inline SoundInfo flatOf(const PatchInfo& patch)
{
    SoundInfo info;
    info.fromPatchInfo(patch);
    return info;
}

// Starts from a default PatchInfo, so fields the flat record does not supply keep their defaults.
inline PatchInfo typedOf(const SoundInfo& info)
{
    PatchInfo patch;
    info.toPatchInfo(patch);
    return patch;
}

} // namespace OV::SOUND::test
