#pragma once
// Writes objects as chunks into a byte vector and reads them back, the way a
// patch stream carries them.

#include "formats/serialization/BSerError.h"
#include "formats/serialization/BSerializable.h"
#include "formats/serialization/SerializeChunks.h"
#include "gp/IStorage.h"
#include "gp/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace chunk_test {

using Bytes = std::vector<uint8_t>;

// The bytes that `write` puts on a fresh stream.
inline Bytes Capture(const std::function<void(OV::GP::Stream&)>& write)
{
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.open(OV::GP::kModeUpdate, 64, 2.0f));
    write(stream);
    const auto* data = stream.memory().data();
    return Bytes(data, data + stream.memory().position());
}

inline Bytes WriteAsChunk(SER::BSerializable& object)
{
    return Capture([&](OV::GP::Stream& stream) { SER::WriteChunk(stream, object, nullptr); });
}

// Writing the object either succeeds or is refused as a wrong value.
inline void ExpectWrite(SER::BSerializable& object, bool accepted)
{
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.open(OV::GP::kModeUpdate, 64, 2.0f));
    if (accepted)
        EXPECT_NO_THROW(object.Write(stream, nullptr));
    else
        EXPECT_THROW(object.Write(stream, nullptr), SER::BWrongValue);
}

inline void ReadFrom(const Bytes& bytes, const std::function<void(OV::GP::Stream&)>& read)
{
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.openConstBuffer(bytes.data(), bytes.size()));
    read(stream);
}

inline void ReadAsChunk(const Bytes& bytes, SER::BSerializable& object)
{
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.openConstBuffer(bytes.data(), bytes.size()));
    SER::ReadChunk(stream, object, nullptr);
}

// A chunk of the given id around an object record (flag 0, version) with the
// body that `body` writes; for hand-built older versions.
inline Bytes PlainChunk(uint16_t id, uint16_t version, const std::function<void(OV::GP::Stream&)>& body)
{
    const Bytes inner = Capture([&](OV::GP::Stream& stream) {
        stream.writeUInt8(0);
        stream.writeUInt16(version);
        body(stream);
    });
    return Capture([&](OV::GP::Stream& stream) {
        stream.writeUInt16(id);
        stream.writeUInt32(static_cast<uint32_t>(inner.size()));
        stream.writeBytes(inner.data(), inner.size());
    });
}

// Bytes built field by field, little-endian as every stream here is written,
// without going through a stream: for golden bytes and hand-built older
// versions.
struct BodyBuilder
{
    Bytes bytes;
    BodyBuilder& B(uint8_t v) { bytes.push_back(v); return *this; }
    BodyBuilder& H(uint16_t v) { return Le(v, 2); }
    BodyBuilder& U(uint32_t v) { return Le(v, 4); }
    BodyBuilder& I(int32_t v) { return Le(static_cast<uint32_t>(v), 4); }
    BodyBuilder& F(float v)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        return Le(bits, 4);
    }
    BodyBuilder& Append(const Bytes& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    // A u32 byte count, then `content`: a structured object's section.
    BodyBuilder& Section(const Bytes& content) { return U(static_cast<uint32_t>(content.size())).Append(content); }
    // A chunk head (id, length), the object record head (structured flag,
    // version), then `body`.
    BodyBuilder& Chunk(uint16_t id, bool structured, uint16_t version, const Bytes& body)
    {
        return H(id).U(static_cast<uint32_t>(body.size() + 3)).B(structured ? 1 : 0).H(version).Append(body);
    }

private:
    BodyBuilder& Le(uint32_t v, int count)
    {
        for (int i = 0; i < count; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
};

} // namespace chunk_test
