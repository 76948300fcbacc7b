/*
 * Pins down the byte layout of chunks and object records and the behaviour of their readers and
 * writers on good, damaged and cut data. A chunk is a two-byte id and a four-byte length followed
 * by a record: a tag byte, a two-byte version and the body. Small test objects are written to
 * memory, sometimes altered at a known offset, and read back. Their logged hook calls and the
 * final stream position show how far a call got before it returned or threw.
 */
#include "SerializeTestObjects.h"

#include "formats/serialization/ChunkWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace sertest;

// A plain object with no body, and a structured one with empty sections.
class Empty : public SER::BSerializable {
public:
    // The two bytes of the id differ, so a swapped byte order would show in the expected output.
    uint16_t GetChunkId() const override { return 0x0102; }
    uint16_t GetVersion() const override { return 7; }
    void Read(OV::GP::Stream&, uint16_t, PatchStreamContext*) override {}
    void Write(OV::GP::Stream&, PatchStreamContext*) override {}
};

class EmptyStructured : public SER::BSerializableStructured {
public:
    uint16_t GetChunkId() const override { return 9; }
    uint16_t GetVersion() const override { return 1; }
};

TEST(SerializeChunks, ChunkHeadRecordAndPatchedLengths)
{
    Empty empty;
    // 02 01 is the id 0x0102, low byte first; 3 is the length, covering the tag 0 and the two
    // version bytes 07 00; no body follows.
    EXPECT_EQ(WriteBytes([&](auto& s) { SER::WriteChunk(s, empty, nullptr); }),
              (Bytes{0x02, 0x01, 3, 0, 0, 0, 0, 7, 0}));

    EmptyStructured structured;
    // The length 15 is the 3-byte record head plus 12 zero bytes, four for each of the three empty
    // sections.
    Bytes expected{9, 0, 15, 0, 0, 0, 1, 1, 0};
    expected.resize(expected.size() + 12, 0);
    EXPECT_EQ(WriteBytes([&](auto& s) { SER::WriteChunk(s, structured, nullptr); }), expected);

    // Nested chunks by hand: each length covers what follows its length field.
    PatchStreamContext context;
    const Bytes nested = WriteBytes([&](auto& s) {
        SER::ChunkWriter& chunks = context.GetChunkWriter();
        // BeginChunk and EndChunk must be paired with the same id. The length 11 is the two-byte
        // number plus the whole inner chunk of 9 bytes, its head included.
        chunks.BeginChunk(s, 75);
        s.writeUInt16(2);
        SER::WriteChunk(s, empty, &context);
        // The inner chunk is already closed here, so only the outer one is still open.
        EXPECT_EQ(chunks.GetDepth(), 1u);
        chunks.EndChunk(s, 75);
    });
    EXPECT_TRUE(context.GetChunkWriter().IsEmpty());
    EXPECT_EQ(nested, (Bytes{75, 0, 11, 0, 0, 0, 2, 0, 0x02, 0x01, 3, 0, 0, 0, 0, 7, 0}));
}

TEST(SerializeChunks, TreeRoundTripsThroughEveryHelper)
{
    auto original = MakeSampleNode(2);
    PatchStreamContext writeContext;
    const Bytes bytes = WriteBytes([&](auto& s) { SER::WriteChunk(s, *original, &writeContext); });
    // The stored length leaves out the 6 bytes of id and length that come before the data it
    // covers.
    EXPECT_EQ(U32At(bytes, 2), bytes.size() - 6);
    EXPECT_EQ(original->single.beforeWrite, 1);
    EXPECT_EQ(original->single.afterWrite, 1);

    ReadStream stream(bytes);
    Node copy;
    // A separate context for reading, so nothing the writer kept in memory can help the read
    // succeed.
    PatchStreamContext readContext;
    EXPECT_EQ(SER::ReadChunk(*stream, copy, &readContext), Node::kChunkId);
    EXPECT_EQ(stream.Position(), static_cast<int64_t>(bytes.size()));
    EXPECT_TRUE(copy == *original);
    EXPECT_EQ(copy.single.beforeRead, 1);
    EXPECT_EQ(copy.single.afterReadVersion, 2);
    EXPECT_EQ(copy.slots[0].beforeRead, 0);  // empty slots are reset, not read
}

TEST(SerializeChunks, MismatchesAreWrongChunks)
{
    Leaf leaf = MakeLeaf(1, 2.0f, "x");
    // The offsets used below follow from the layout: the id starts at byte 0, the length at byte 2
    // and the tag is byte 6.
    const Bytes bytes = WriteBytes([&](auto& s) { SER::WriteChunk(s, leaf, nullptr); });

    struct Case {
        size_t at;
        uint8_t value;
    };
    // Another id; a structured flag on a plain object; a flag that is no flag.
    for (const Case& c : {Case{0, 21}, Case{6, 1}, Case{6, 7}}) {
        Bytes damaged = bytes;
        damaged[c.at] = c.value;
        ReadStream stream(damaged);
        Leaf target;
        try {
            SER::ReadChunk(*stream, target, nullptr);
            ADD_FAILURE() << c.at;
        } catch (const SER::BWrongChunk& e) {
            EXPECT_STREQ(e.what(), "unexpected data chunk (file corrupt)");
        }
    }

    // A length too short for a record, and a reader running past its chunk.
    for (uint32_t length : {0u, 2u, 5u}) {
        Bytes damaged = bytes;
        // Only the low byte of the length is replaced, which is enough while the leaf's chunk
        // stays under 256 bytes. 0 and 2 cannot hold the 3-byte record head; 5 leaves two body
        // bytes, fewer than the leaf's first number needs. The stream itself has all its bytes, so
        // the error is a wrong chunk and not a bad read.
        damaged[2] = static_cast<uint8_t>(length);
        ReadStream stream(damaged);
        Leaf target;
        EXPECT_THROW(SER::ReadChunk(*stream, target, nullptr), SER::BWrongChunk) << length;
    }
}

TEST(SerializeChunks, FutureVersionStopsBeforeTheBody)
{
    Leaf leaf = MakeLeaf(1, 2.0f, "x");
    Bytes bytes = WriteBytes([&](auto& s) { SER::WriteChunk(s, leaf, nullptr); });
    bytes[7] = 3;  // version 3, one above
    ReadStream stream(bytes);
    Leaf target;
    try {
        SER::ReadChunk(*stream, target, nullptr);
        ADD_FAILURE();
    } catch (const SER::BFutureVersion& e) {
        EXPECT_STREQ(e.what(), "future application version needed");
        EXPECT_EQ(e.GetCode(), 8);
    }
    EXPECT_EQ(stream.Position(), 9);  // head, flag and version only
    // The before-read hook has run by the time the version is refused, so an object must cope with
    // that hook being followed by neither a body nor the after-read hook.
    EXPECT_EQ(target.beforeRead, 1);
    EXPECT_EQ(target.afterReadVersion, -1);
    EXPECT_EQ(target.value, 0);

    // An older version the reader knows: the fields it lacks keep their defaults.
    Bytes old = WriteBytes([&](auto& s) {
        s.writeUInt16(Leaf::kChunkId);
        // 11 is the tag (1), the version (2), the integer (4) and the float (4); a version 1 body
        // ends there, without a name.
        s.writeUInt32(11);
        s.writeUInt8(0);
        s.writeUInt16(1);
        s.writeInt32(4);
        s.writeFloat(0.5f);
    });
    ReadStream oldStream(old);
    Leaf fromOld;
    fromOld.name = "keep";
    SER::ReadChunk(*oldStream, fromOld, nullptr);
    EXPECT_EQ(fromOld.value, 4);
    EXPECT_STREQ(fromOld.name.c_str(), "keep");
    EXPECT_EQ(fromOld.afterReadVersion, 1);

    // Version 0 is not in the reader's list.
    old[7] = 0;
    ReadStream unknown(old);
    EXPECT_THROW(SER::ReadChunk(*unknown, fromOld, nullptr), SER::BUnknownVersion);
}

TEST(SerializeChunks, WriteFailuresThrow)
{
    auto node = MakeSampleNode(0);
    const Bytes full = WriteBytes([&](auto& s) { SER::WriteChunk(s, *node, nullptr); });
    // The sizes stop the write before the id, inside it, after the chunk head, after the record
    // head, halfway and one byte short of the end.
    for (size_t capacity : {size_t{0}, size_t{1}, size_t{6}, size_t{9}, full.size() / 2, full.size() - 1}) {
        // The spare byte keeps the buffer from being empty at capacity 0, where data() could be
        // null; the stream is told only the smaller size.
        Bytes buffer(capacity + 1);
        OV::GP::MemoryStream stream;
        ASSERT_TRUE(stream.openBuffer(OV::GP::kModeWrite, buffer.data(), capacity));
        // A fresh context each round keeps a chunk left open by one failed write away from the
        // next.
        PatchStreamContext context;
        EXPECT_THROW(SER::WriteChunk(stream, *node, &context), SER::BStreamBadWrite) << capacity;
    }
    // A plain Stream with no storage behind it fails in the same way as a full one.
    OV::GP::Stream detached;
    Leaf leaf;
    EXPECT_THROW(SER::WriteChunk(detached, leaf, nullptr), SER::BStreamBadWrite);

    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.open(OV::GP::kModeUpdate, 16, 2.0f));
    SER::ChunkWriter chunks;
    // Ending a chunk that was never begun is a mistake of the caller, so it is a logic_error and
    // not a stream error.
    EXPECT_THROW(chunks.EndChunk(stream, 1), std::logic_error);
}

class ChunkSequence : public testing::Test {
protected:
    // Three chunks in a row: a leaf, an empty object, another leaf.
    ChunkSequence()
    {
        // The two leaves differ in every field set here, so a test can tell which of them was
        // read.
        first_ = MakeLeaf(1, 1.0f, "first");
        last_ = MakeLeaf(3, 3.0f, "last");
        bytes_ = WriteBytes([&](auto& s) {
            SER::WriteChunk(s, first_, nullptr);
            SER::WriteChunk(s, empty_, nullptr);
            SER::WriteChunk(s, last_, nullptr);
        });
    }
    Leaf first_, last_;
    Empty empty_;
    Bytes bytes_;
};

TEST_F(ChunkSequence, SkipAndReadHeads)
{
    ReadStream stream(bytes_);
    // Goes past the whole first leaf by its stored length, without reading it into an object.
    SER::SkipChunk(*stream, Leaf::kChunkId);
    // Returns the length, 3, and leaves the stream at the record, which is what ReadSerializable
    // expects; ReadTopLevelObject then takes the last leaf together with its chunk head.
    EXPECT_EQ(SER::ReadChunkHead(nullptr, *stream, 0x0102), 3u);
    SER::ReadSerializable(*stream, empty_, nullptr);
    Leaf target;
    SER::ReadTopLevelObject(*stream, target, nullptr);
    EXPECT_TRUE(target == last_);

    ReadStream wrong(bytes_);
    EXPECT_THROW(SER::SkipChunk(*wrong, 0x0102), SER::BWrongChunk);

    // A length past the end.
    Bytes damaged = bytes_;
    // Byte 5 is the highest byte of the length, so 0x40 adds about a gigabyte, far past the end of
    // the data.
    damaged[5] = 0x40;
    ReadStream past(damaged);
    EXPECT_THROW(SER::SkipChunk(*past, Leaf::kChunkId), SER::BStreamBadRead);
}

TEST_F(ChunkSequence, OptionalChunkLookAhead)
{
    ReadStream stream(bytes_);
    // Starting at the empty object's chunk forces the search to step over a chunk with another id
    // before it finds the last leaf.
    SER::SkipChunk(*stream, Leaf::kChunkId);
    const int64_t start = stream.Position();

    // Found past another chunk; the stream goes back either way.
    Leaf target;
    EXPECT_TRUE(SER::ReadOptionalChunk(nullptr, *stream, target));
    EXPECT_TRUE(target == last_);
    EXPECT_EQ(stream.Position(), start);

    // No chunk in the sequence has this id, so the search runs to the end of the data and reports
    // false.
    EmptyStructured absent;
    EXPECT_FALSE(SER::ReadOptionalChunk(nullptr, *stream, absent));
    EXPECT_EQ(stream.Position(), start);

    // A truncated tail chunk is a read failure, not "absent".
    Bytes cut(bytes_.begin(), bytes_.end() - 2);
    ReadStream truncated(cut);
    EXPECT_THROW(SER::ReadOptionalChunk(nullptr, *truncated, absent), SER::BStreamBadRead);
    // The position is restored even when the search throws.
    EXPECT_EQ(truncated.Position(), 0);
}

TEST(SerializeChunks, TruncationAnywhereIsAReadError)
{
    auto node = MakeSampleNode(1);
    const Bytes bytes = WriteBytes([&](auto& s) { SER::WriteChunk(s, *node, nullptr); });
    // Tries each shorter length from 0 up to one byte less than the whole. A cut inside an id, a
    // length or a nested object must give the same error, never a wrong chunk or a quiet success.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        ReadStream stream(Bytes(bytes.begin(), bytes.begin() + cut));
        Node target;
        EXPECT_THROW(SER::ReadChunk(*stream, target, nullptr), SER::BStreamBadRead) << cut;
    }
}

// Logs the calls the writer makes on it; its body is one u32.
class CallLog : public SER::BSerializable {
public:
    uint16_t GetChunkId() const override { return 0x0A0B; }
    // Logging from a const getter is why calls is mutable. The getters are logged so that the
    // tests can see when the writer asks for the tag and the version.
    uint16_t GetVersion() const override
    {
        calls.push_back("version");
        return 0x0304;
    }
    bool IsStructured() const override
    {
        calls.push_back("structured");
        return false;
    }
    void OnBeforeWrite(PatchStreamContext*) override { calls.push_back("before"); }
    void OnAfterWrite(PatchStreamContext*) override { calls.push_back("after"); }
    void Read(OV::GP::Stream& s, uint16_t, PatchStreamContext*) override { body = s.readUInt32(); }
    void Write(OV::GP::Stream& s, PatchStreamContext*) override
    {
        calls.push_back("body");
        s.writeUInt32(body);
    }

    // Four different bytes, so the stored order can be read off directly: D4 C3 B2 A1.
    uint32_t body = 0xA1B2C3D4;
    mutable std::vector<std::string> calls;
};

TEST(WriteSerializable, RecordIsTagVersionBodyLittleEndianAndReadsBack)
{
    CallLog plain;
    // A bare record carries neither id nor length: tag 0, version 0x0304 as 04 03, then the body.
    EXPECT_EQ(WriteBytes([&](auto& s) { SER::WriteSerializable(s, plain, nullptr); }),
              (Bytes{0, 0x04, 0x03, 0xD4, 0xC3, 0xB2, 0xA1}));
    EXPECT_EQ(plain.calls, (std::vector<std::string>{"before", "structured", "version", "body", "after"}));

    EmptyStructured structured; // tag 1, version 1, three empty sections
    Bytes expected{1, 1, 0};
    expected.resize(expected.size() + 12, 0);
    EXPECT_EQ(WriteBytes([&](auto& s) { SER::WriteSerializable(s, structured, nullptr); }), expected);

    Leaf leaf;
    leaf.value = -7;
    leaf.gain = 0.25f;
    leaf.name = "bass";
    const Bytes bytes = WriteBytes([&](auto& s) { SER::WriteSerializable(s, leaf, nullptr); });
    // Must stop the test on a short result, because the next line steps 11 bytes into the vector.
    ASSERT_GE(bytes.size(), 11u);
    // After tag 0 and version 2 come -7 as F9 FF FF FF and 0.25, which is 0x3E800000 as a float,
    // as 00 00 80 3E. The bytes of the name are left to the read-back below.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 11), (Bytes{0, 2, 0, 0xF9, 0xFF, 0xFF, 0xFF, 0, 0, 0x80, 0x3E}));
    Leaf back;
    ReadStream stream(bytes);
    SER::ReadSerializable(*stream, back, nullptr);
    EXPECT_TRUE(back == leaf);
    EXPECT_EQ(back.afterReadVersion, 2);
    EXPECT_EQ(stream.Position(), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(leaf.beforeWrite, 1);
    EXPECT_EQ(leaf.afterWrite, 1);
}

// The storage is checked once, after the body: a storage filled exactly to its
// end still counts as good; a closed storage, or none, ends the call with
// "could not write" (code 6) after the body writer ran, and the after-write
// hook never runs.
TEST(WriteSerializable, StorageStateAfterTheBodyDecides)
{
    enum Storage { kFilledToTheEnd, kClosed, kNone };
    for (const Storage storage : {kFilledToTheEnd, kClosed, kNone}) {
        CallLog object;
        // Seven bytes are exactly one CallLog record: 1 for the tag, 2 for the version and 4 for
        // the body. The 0xEE filling shows whether anything was written.
        Bytes buffer(7, 0xEE);
        OV::GP::MemoryStream memory;
        ASSERT_TRUE(memory.openBuffer(OV::GP::kModeWrite, buffer.data(), buffer.size()));
        OV::GP::Stream detached;
        OV::GP::Stream& stream = storage == kNone ? static_cast<OV::GP::Stream&>(detached) : memory;
        if (storage == kClosed)
            memory.close();

        if (storage == kFilledToTheEnd) {
            SER::WriteSerializable(stream, object, nullptr);
            EXPECT_EQ(memory.memory().state(), OV::GP::kStateEnd);
            EXPECT_EQ(buffer, (Bytes{0, 0x04, 0x03, 0xD4, 0xC3, 0xB2, 0xA1}));
            EXPECT_EQ(object.calls.back(), "after");
            continue;
        }
        try {
            SER::WriteSerializable(stream, object, nullptr);
            ADD_FAILURE() << "no error for storage " << storage;
        } catch (const SER::BStreamBadWrite& error) {
            EXPECT_EQ(error.GetCode(), 6) << storage;
            EXPECT_STREQ(error.what(), "could not write") << storage;
        }
        // The body is still asked for although its bytes go nowhere, so a body writer must not
        // count on a working storage.
        EXPECT_EQ(object.calls, (std::vector<std::string>{"before", "structured", "version", "body"})) << storage;
        EXPECT_EQ(buffer, Bytes(7, 0xEE)) << storage; // nothing reached the closed buffer
    }
}

} // namespace

namespace {

// A structured object that logs its read hooks; its main section is one u32.
class ReadLog : public SER::BSerializableStructured {
public:
    uint16_t GetChunkId() const override { return 0x0C0D; }
    uint16_t GetVersion() const override { return 4; }
    void OnBeforeRead(PatchStreamContext*) override { calls.push_back("before"); }
    void OnAfterRead(uint16_t version, PatchStreamContext*) override
    {
        calls.push_back("after " + std::to_string(version));
    }
    // Only the main section is overridden, so the other two stay empty in the record.
    void ReadMainSection(OV::GP::Stream& s, uint16_t version, PatchStreamContext*) override
    {
        calls.push_back("main " + std::to_string(version));
        value = s.readUInt32();
    }
    void WriteMainSection(OV::GP::Stream& s, PatchStreamContext*) override { s.writeUInt32(value); }

    uint32_t value = 0x11223344;
    std::vector<std::string> calls;
};

} // namespace

// The tag is checked after the before-read hook, the version before any body
// byte is taken, and the after-read hook runs only for a good read.
TEST(ReadSerializable, HookOrderTagAndVersionCases)
{
    ReadLog written;
    // One good record is the base of all cases; each case changes or cuts a copy of it.
    const Bytes good = WriteBytes([&](auto& s) { SER::WriteSerializable(s, written, nullptr); });
    ASSERT_EQ(Bytes(good.begin(), good.begin() + 3), (Bytes{1, 4, 0}));

    enum Outcome { kReads, kWrongChunk, kFutureVersion, kBadRead };
    // A position of -1 means that it is not checked. Otherwise a refused tag leaves the stream at
    // 1, just after the tag, and a refused version at 3, after the two version bytes. The first
    // case writes 1 over a tag that is already 1, so its record stays unchanged.
    struct Case {
        const char* what;
        size_t at;  // byte changed (or, for a cut, the new length)
        uint8_t value;
        bool cut;
        Outcome outcome;
        std::vector<std::string> calls;
        int64_t position; // where the stream stands afterwards
    } cases[] = {
        {"the version written", 0, 1, false, kReads, {"before", "main 4", "after 4"}, int64_t(good.size())},
        {"an older version", 1, 3, false, kReads, {"before", "main 3", "after 3"}, int64_t(good.size())},
        {"one version higher", 1, 5, false, kFutureVersion, {"before"}, 3},
        {"tag byte 0", 0, 0, false, kWrongChunk, {"before"}, 1},
        {"body cut short", good.size() - 1, 0, true, kBadRead, {"before", "main 4"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = good;
        if (c.cut)
            bytes.resize(c.at);
        else
            bytes[c.at] = c.value;
        ReadStream stream(bytes);
        ReadLog target;
        // Cleared because a new ReadLog already holds the written value, and a read that stored
        // nothing would otherwise pass.
        target.value = 0;
        // Stays at kReads unless one of the three expected exceptions arrives; another type leaves
        // the test body and fails it.
        Outcome outcome = kReads;
        try {
            SER::ReadSerializable(*stream, target, nullptr);
        } catch (const SER::BWrongChunk&) {
            outcome = kWrongChunk;
        } catch (const SER::BFutureVersion&) {
            outcome = kFutureVersion;
        } catch (const SER::BStreamBadRead&) {
            outcome = kBadRead;
        }
        EXPECT_EQ(outcome, c.outcome);
        // In the cut case "main 4" is logged but "after 4" is not: the missing byte is noticed
        // only while reading, once the main section has been started.
        EXPECT_EQ(target.calls, c.calls);
        if (c.position >= 0) {
            EXPECT_EQ(stream.Position(), c.position);
        }
        if (outcome == kReads) {
            EXPECT_EQ(target.value, 0x11223344u);
        }
    }
}
