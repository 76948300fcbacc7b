/*
 * Builds binary records by appending to a byte vector, and runs an object's load or save against
 * memory. The free functions chain the small writers of Bytes into whole records, and records nest
 * by appending one to another. loadFrom() and savedBytes() cover the two directions, so a test can
 * compare what an object writes with the bytes it was given.
 */
#pragma once
// Resource records spelled out byte by byte, little-endian, for the record
// tests; and loading or saving one object through a memory stream.

#include "gp/MemoryStorage.h"
#include "gp/Stream.h"
#include "vux/core/src/ControlFactory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace record_bytes {

// Each writer returns the object itself, so the order of the calls in a chain is the order of the
// bytes.
struct Bytes {
    std::vector<uint8_t> data;

    Bytes& u8(uint8_t value)
    {
        data.push_back(value);
        return *this;
    }
    Bytes& u32(uint32_t value)
    {
        // Shifting puts the lowest byte first on any host: 0x01020304 becomes 04 03 02 01.
        for (int shift = 0; shift < 32; shift += 8)
            data.push_back(static_cast<uint8_t>(value >> shift));
        return *this;
    }
    Bytes& i32(int32_t value) { return u32(static_cast<uint32_t>(value)); }
    Bytes& f32(float value)
    {
        uint32_t bits = 0;
        // Copies the bit pattern, where a cast would convert the value: 1.0f becomes 00 00 80 3F.
        std::memcpy(&bits, &value, sizeof bits);
        return u32(bits);
    }
    // A 32-bit byte count and then the text without a terminator: "ab" gives 02 00 00 00 61 62,
    // and an empty text four zero bytes.
    Bytes& str(std::string_view text)
    {
        u32(static_cast<uint32_t>(text.size()));
        data.insert(data.end(), text.begin(), text.end());
        return *this;
    }
    // Eight bytes: the number 1, then the id.
    Bytes& ref(uint32_t id) { return u32(1).u32(id); }
    Bytes& add(const Bytes& other)
    {
        data.insert(data.end(), other.data.begin(), other.data.end());
        return *this;
    }
};

// Control record, newest layout.
inline Bytes control7(int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t transparent,
                      uint32_t anchors, uint32_t layer, std::string_view hint)
{
    Bytes b;
    b.u32(7).i32(left).i32(top).i32(right).i32(bottom).u8(transparent).u32(anchors).u32(layer).str(hint);
    return b;
}

inline Bytes panel1(uint32_t mode, uint32_t colour, uint32_t pictureId)
{
    return Bytes().u32(1).u32(mode).u32(colour).ref(pictureId);
}

inline Bytes text2(uint32_t fontId, uint32_t horizontal, uint32_t vertical, std::string_view text)
{
    return Bytes().u32(2).ref(fontId).u32(horizontal).u32(vertical).str(text);
}

// Both nested records keep their own leading numbers. The last four values run left, right, top,
// bottom, unlike the left, top, right, bottom of control7().
inline Bytes textPanel2(const Bytes& panel, const Bytes& text, uint32_t left, uint32_t right, uint32_t top,
                        uint32_t bottom)
{
    return Bytes().u32(2).add(panel).add(text).u32(left).u32(right).u32(top).u32(bottom);
}

inline Bytes entry(uint32_t id, std::string_view type, std::string_view derived, const Bytes& record)
{
    return Bytes().u32(1).u32(id).str(type).str(derived).add(record);
}

// The separate size lets a test offer only the first part of a record.
template <typename Object> bool loadFrom(Object& object, const uint8_t* bytes, size_t size)
{
    OV::GP::MemoryStorage storage;
    storage.openConstBuffer(bytes, size);
    OV::GP::Stream stream(&storage);
    return object.load(stream);
}

template <typename Object> bool loadFrom(Object& object, const Bytes& bytes)
{
    return loadFrom(object, bytes.data.data(), bytes.data.size());
}

template <typename Object> std::vector<uint8_t> savedBytes(Object& object)
{
    OV::GP::MemoryStorage storage;
    storage.open(OV::GP::kModeUpdate, 256, 1.0f);
    OV::GP::Stream stream(&storage);
    EXPECT_TRUE(object.save(stream));
    // The position after saving, not the buffer's capacity, bounds the result. A failed save is
    // reported but does not stop the test, so the bytes written up to then are still returned.
    return std::vector<uint8_t>(storage.data(), storage.data() + storage.position());
}

// The factory as the toolkit fills it, for the span of one test.
class ToolkitFactory : public testing::Test {
protected:
    // When the start fails the test body is skipped, but TearDown() still runs.
    void SetUp() override { ASSERT_TRUE(OV::VUX::initToolkit()); }
    void TearDown() override { OV::VUX::exitToolkit(); }
};

} // namespace record_bytes
