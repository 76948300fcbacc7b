/*
 * Writes a Leaf as a chunk, optionally under a changed id, and checks that ReadChunkedObject
 * accepts the object's own id and refuses another.
 */
#include "SerializeTestObjects.h"

#include "formats/serialization/ReadChunkedObject.h"

#include <gtest/gtest.h>

namespace {

using namespace sertest;

// Overwrites the first two bytes, the id with its low byte first, so the rest of the chunk stays
// valid and the id alone decides.
Bytes LeafChunk(int32_t value, uint16_t id)
{
    Leaf leaf;
    leaf.value = value;
    leaf.gain = 0.25f;
    Bytes bytes = WriteBytes([&](auto& s) { SER::WriteChunk(s, leaf, nullptr); });
    bytes[0] = static_cast<uint8_t>(id & 0xff);
    bytes[1] = static_cast<uint8_t>(id >> 8);
    return bytes;
}

TEST(ReadChunkedObject, ReadsTheObjectOfItsOwnChunk)
{
    ReadStream stream(LeafChunk(42, Leaf::kChunkId));
    Leaf copy;
    SER::ReadChunkedObject(*stream, copy, nullptr);
    EXPECT_EQ(copy.value, 42);
    EXPECT_EQ(copy.gain, 0.25f);
    EXPECT_EQ(copy.afterReadVersion, 2);
}

TEST(ReadChunkedObject, AnotherIdThrowsBeforeAnyBodyIsRead)
{
    ReadStream stream(LeafChunk(42, Leaf::kChunkId + 1));
    Leaf copy;
    copy.value = 5;
    try {
        SER::ReadChunkedObject(*stream, copy, nullptr);
        FAIL() << "no exception";
    } catch (const SER::BWrongChunk& error) {
        EXPECT_STREQ(error.what(), "unexpected data chunk (file corrupt)");
    }
    // Not even the before-read hook has run, so the id is checked ahead of everything done to the
    // object.
    EXPECT_EQ(copy.beforeRead, 0);
    EXPECT_EQ(copy.value, 5);
}

} // namespace
