/*
 * Exercises the framing that BSerializableStructured puts around three sections: a u32 length
 * before each, unread bytes skipped, overruns and truncation reported as different errors. A test
 * double supplies the section bodies and records which callbacks ran, in what order and with which
 * version. The fixture writes one sample body of 25 bytes, and most tests read it back whole, cut
 * short or altered.
 */
#include "formats/serialization/BSerError.h"
#include "formats/serialization/BSerializableStructured.h"
#include "gp/MemoryStream.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint16_t kVersion = 7;

// Writes given bytes per section and reads a given count per section back.
class ThreeSections : public SER::BSerializableStructured {
public:
    uint16_t GetChunkId() const override { return 77; }
    uint16_t GetVersion() const override { return kVersion; }

    void WriteMainSection(OV::GP::Stream& s, PatchStreamContext*) override { write(s, 0); }
    void WriteExtraSection(OV::GP::Stream& s, PatchStreamContext*) override { write(s, 1); }
    void WriteChildSection(OV::GP::Stream& s, PatchStreamContext*) override { write(s, 2); }
    void ReadMainSection(OV::GP::Stream& s, uint16_t v, PatchStreamContext*) override { read(s, v, 0); }
    void ReadExtraSection(OV::GP::Stream& s, uint16_t v, PatchStreamContext*) override { read(s, v, 1); }
    void ReadChildSection(OV::GP::Stream& s, uint16_t v, PatchStreamContext*) override { read(s, v, 2); }

    // Index 0 is the main section, 1 the extra and 2 the child, here and in the other arrays.
    std::array<Bytes, 3> out;
    // Set by each test to make the reader consume less than, exactly or more than the stored
    // length; the default 0 consumes nothing.
    std::array<size_t, 3> readCount{};
    std::array<Bytes, 3> in;
    // Shared by reads and writes, so an object used for both would hold both sequences.
    std::vector<int> calls;
    std::vector<uint16_t> versions;

private:
    void write(OV::GP::Stream& s, int section)
    {
        calls.push_back(section);
        s.writeBytes(out[section].data(), out[section].size());
    }
    void read(OV::GP::Stream& s, uint16_t version, int section)
    {
        calls.push_back(section);
        versions.push_back(version);
        in[section].resize(readCount[section]);
        // The result is ignored on purpose of the framing tests: an overrun or short read has to
        // be noticed by the base class, not by the section.
        s.readBytes(in[section].data(), in[section].size());
    }
};

Bytes sequence(size_t count, uint8_t first)
{
    Bytes b(count);
    for (size_t i = 0; i < count; ++i)
        b[i] = static_cast<uint8_t>(first + i);
    return b;
}

// Serializes the object into a growing memory stream and returns the bytes up to the final
// position. Write must therefore leave the position at the end of the body, even after going back
// to fill in a length.
Bytes written(ThreeSections& object)
{
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.open(OV::GP::kModeUpdate, 4, 1.5f));
    object.Write(stream, nullptr);
    const auto* data = stream.memory().data();
    return Bytes(data, data + stream.memory().position());
}

// Reads body with the given consumption per section; returns the end position.
int64_t readBack(const Bytes& body, ThreeSections& object)
{
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.openConstBuffer(body.data(), body.size()));
    // The version is handed in directly, since the body itself does not contain one.
    object.Read(stream, kVersion, nullptr);
    return stream.memory().tell();
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The sample body: sections of 10, 0 and 3 bytes.
class StructuredSections : public testing::Test {
protected:
    // Writes exactly once, so writer_.calls holds a single 0, 1, 2 pass when a test starts.
    StructuredSections()
    {
        writer_.out = {sequence(10, 1), Bytes{}, sequence(3, 0xA0)};
        body_ = written(writer_);
    }
    ThreeSections writer_;
    Bytes body_;
};

// The layout is 4 + 10, then 4 + 0, then 4 + 3 bytes, 25 in all, with lengths stored least
// significant byte first. An empty section still has its length field.
TEST_F(StructuredSections, LengthsArePatchedBeforeEachSection)
{
    const Bytes expected = concat({{10, 0, 0, 0}, sequence(10, 1), {0, 0, 0, 0}, {3, 0, 0, 0}, sequence(3, 0xA0)});
    EXPECT_EQ(body_, expected);
    EXPECT_EQ(body_.size(), 25u);
    EXPECT_EQ(writer_.calls, (std::vector<int>{0, 1, 2}));
}

TEST_F(StructuredSections, EmptySectionsAreThreeZeroLengths)
{
    ThreeSections empty;
    EXPECT_EQ(written(empty), Bytes(12, 0));
    ThreeSections reader;
    EXPECT_EQ(readBack(Bytes(12, 0), reader), 12);
}

TEST_F(StructuredSections, ExactReadersEndAtTheEndOfTheBody)
{
    ThreeSections reader;
    reader.readCount = {10, 0, 3};
    EXPECT_EQ(readBack(body_, reader), 25);
    EXPECT_EQ(reader.in, writer_.out);
    EXPECT_EQ(reader.calls, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(reader.versions, (std::vector<uint16_t>{kVersion, kVersion, kVersion}));
}

TEST_F(StructuredSections, BytesAReaderDoesNotKnowAreSkipped)
{
    // As an older reader would meet a newer writer's longer sections.
    ThreeSections reader;
    // Reads 4 of 10 bytes, so the next length is found at offset 14 only if the remaining 6 are
    // skipped.
    reader.readCount = {4, 0, 1};
    EXPECT_EQ(readBack(body_, reader), 25);
    EXPECT_EQ(reader.in[0], sequence(4, 1));
    EXPECT_EQ(reader.in[2], sequence(1, 0xA0));

    // Trailing data after the body is left for the next reader.
    Bytes longer = body_;
    longer.push_back(0xEE);
    ThreeSections second;
    EXPECT_EQ(readBack(longer, second), 25);
}

// Lets one section at a time read a single byte too many and expects BWrongChunk, not a read
// failure.
TEST_F(StructuredSections, AReaderRunningPastItsSectionIsCorruptData)
{
    for (int section : {0, 1, 2}) {
        ThreeSections reader;
        reader.readCount = {10, 0, 3};
        ++reader.readCount[section];
        try {
            // The four extra bytes give the last section something to overrun into; without them
            // its 14th-hour read would hit the end of the stream instead of merely crossing its
            // section.
            readBack(concat({body_, {0, 0, 0, 0}}), reader);
            ADD_FAILURE() << section;
        } catch (const SER::BWrongChunk& e) {
            EXPECT_EQ(e.GetCode(), 3);
        }
    }
}

TEST_F(StructuredSections, TruncatedBodyFailsBeforeAnySectionOverruns)
{
    // Cut anywhere: a length field is short or a length reaches past the end.
    for (size_t cut = 0; cut < body_.size(); ++cut) {
        // A fresh reader for each cut keeps the recorded state apart. A cut at 3 leaves the first
        // length incomplete, while a cut at 24 leaves a length of 3 with only 2 bytes behind it.
        ThreeSections reader;
        reader.readCount = {10, 0, 3};
        const Bytes truncated(body_.begin(), body_.begin() + cut);
        EXPECT_THROW(readBack(truncated, reader), SER::BStreamBadRead) << cut;
    }

    // A huge length is refused before the section reader runs.
    Bytes huge = body_;
    huge[0] = huge[1] = huge[2] = huge[3] = 0xFF;
    ThreeSections reader;
    EXPECT_THROW(readBack(huge, reader), SER::BStreamBadRead);
    // No recorded call proves that the length was compared with the remaining data before the
    // section got control.
    EXPECT_TRUE(reader.calls.empty());
}

// A stream with no storage gives no positions to compare, so all three sections must still run in
// order and nothing may throw.
TEST_F(StructuredSections, WithoutAStorageNothingIsChecked)
{
    OV::GP::Stream detached;
    ThreeSections reader;
    reader.readCount = {10, 0, 3};
    EXPECT_NO_THROW(reader.Read(detached, kVersion, nullptr));
    EXPECT_EQ(reader.calls, (std::vector<int>{0, 1, 2}));
}

TEST_F(StructuredSections, WriteFailuresThrow)
{
    OV::GP::Stream detached;
    EXPECT_THROW(writer_.Write(detached, nullptr), SER::BStreamBadWrite);

    // A fixed buffer too short for the body: the failure shows after the first section.
    for (size_t capacity : {0, 3, 10, 14, 20, 24}) {
        // The capacities stop at different places: 0 and 3 within the first length, 10 within the
        // first section, 14 right before the second length, 20 within the third length and 24 one
        // byte short of the end. The spare byte gives even capacity 0 a real buffer address.
        Bytes buffer(capacity + 1);
        OV::GP::MemoryStream stream;
        ASSERT_TRUE(stream.openBuffer(OV::GP::kModeWrite, buffer.data(), capacity));
        ThreeSections object;
        object.out = writer_.out;
        EXPECT_THROW(object.Write(stream, nullptr), SER::BStreamBadWrite) << capacity;
    }

    // Never opened, so the very first write has to fail.
    OV::GP::MemoryStream closed;
    EXPECT_THROW(writer_.Write(closed, nullptr), SER::BStreamBadWrite);

    // The counterpart to the short buffers: exactly 25 bytes is enough, so Write needs no room
    // beyond the body.
    Bytes exact(25);
    OV::GP::MemoryStream fits;
    ASSERT_TRUE(fits.openBuffer(OV::GP::kModeWrite, exact.data(), exact.size()));
    EXPECT_NO_THROW(writer_.Write(fits, nullptr));
    EXPECT_EQ(exact, body_);
}

// Queries go through the base reference, so the overrides must be reached by virtual dispatch.
TEST(BSerializable, PlainAndStructuredKinds)
{
    ThreeSections structured;
    const SER::BSerializable& base = structured;
    EXPECT_TRUE(base.IsStructured());
    EXPECT_EQ(base.GetChunkId(), 77);
    EXPECT_EQ(base.GetVersion(), kVersion);
}

} // namespace
