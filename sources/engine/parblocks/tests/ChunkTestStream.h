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
#include <memory>
#include <string>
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

// Damaged copies of a good stream: cut at every byte, and every byte in turn
// set to 0xFF (floats that are not numbers, codes and counts out of range).
struct Damaged {
    std::string what;
    Bytes bytes;
};

inline std::vector<Damaged> DamagedCopies(const Bytes& good)
{
    std::vector<Damaged> copies;
    for (size_t length = 0; length < good.size(); ++length)
        copies.push_back({"cut to " + std::to_string(length), Bytes(good.begin(), good.begin() + long(length))});
    for (size_t at = 0; at < good.size(); ++at) {
        if (good[at] == 0xFF)
            continue;
        Bytes bad = good;
        bad[at] = 0xFF;
        copies.push_back({"0xFF at " + std::to_string(at), std::move(bad)});
    }
    return copies;
}

// Reads every damaged copy of `good` into a fresh target; wherever the read
// fails, the target's state must be what it was before. Returns how many
// reads failed.
template <class Target>
size_t ExpectFailedReadsChangeNothing(const Bytes& good, const std::function<std::unique_ptr<Target>()>& make,
                                      const std::function<Bytes(Target&)>& state,
                                      const std::function<void(OV::GP::Stream&, Target&)>& read)
{
    size_t failures = 0;
    for (const Damaged& damaged : DamagedCopies(good)) {
        std::unique_ptr<Target> target = make();
        const Bytes before = state(*target);
        OV::GP::MemoryStream stream;
        EXPECT_TRUE(stream.openConstBuffer(damaged.bytes.data(), damaged.bytes.size()));
        try {
            read(stream, *target);
            continue;
        } catch (const std::exception&) {
            ++failures;
        }
        EXPECT_EQ(state(*target), before) << damaged.what;
        if (state(*target) != before)
            break;  // one report is enough
    }
    return failures;
}

} // namespace chunk_test
