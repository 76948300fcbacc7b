// Compressed documents in real files: the bytes the writer lays down, the older
// chunk form, the header check, seeks by chunk and damaged files.

#include "FileContainerTestSupport.h"

#include "gp/CompressedFileStream.h"
#include "gp/CompressedStorage.h"
#include "gp/CompressedStream.h"
#include "gp/FilePath.h"
#include "gp/FileStorage.h"

#include "CommandOutput.h"
#include "TempFolder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace OV::GP;
using namespace container_test;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Compresses well, like the documents the library stores.
Bytes textLike(size_t size)
{
    static const char words[] = "zone group sample loop velocity key range tune ";
    Bytes bytes(size);
    // The i / 13 term shifts the phase every 13 bytes, so the index sequence repeats after 611
    // bytes instead of after the 47 characters of words. The - 1 keeps the terminating zero out.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(words[(i * 7 + i / 13) % (sizeof words - 1)]);
    return bytes;
}

void appendInOrder(Bytes& out, uint32_t value, bool bigEndian)
{
    // The value 7 becomes 00 00 00 07 in big-endian order (shifts 24, 16, 8, 0) and 07 00 00 00 in
    // little-endian order.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (bigEndian ? 24 - 8 * i : 8 * i)));
}

// Inverse of appendInOrder. There is no range check: at + 3 must lie inside bytes, which is why
// callers assert the file size first.
uint32_t valueAt(const Bytes& bytes, size_t at, bool bigEndian = false)
{
    uint32_t value = 0;
    // Widening to uint32_t before the shift keeps a byte of 0x80 or more, moved up by 24, from
    // overflowing a signed int.
    for (int i = 0; i < 4; ++i) value |= uint32_t{bytes[at + i]} << (bigEndian ? 24 - 8 * i : 8 * i);
    return value;
}

Bytes deflated(const Bytes& plain)
{
    // compressBound gives the worst case, so the buffer is large enough for any input. compress2
    // then replaces size with the length it really used, and the buffer is cut to that.
    Bytes out(compressBound(plain.size()));
    uLongf size = out.size();
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
    // function that returns Bytes.
    EXPECT_EQ(compress2(out.data(), &size, plain.data(), plain.size(), 9), Z_OK);
    out.resize(size);
    return out;
}

// The document header of the tables, kind and version as given.
Bytes documentHeader(const std::string& kind, uint32_t version, bool bigEndian, uint32_t headerVersion = 2,
                     const std::string& marker = "#OV#CS#Document#")
{
    // With a 16-byte marker the header is 60 bytes: tag at 0, header version at 4, marker at 8,
    // kind at 24, document version at 56. The fixed offsets in the tests below rest on this
    // layout.
    Bytes out = bytesOf(bigEndian ? "-ov-" : "-vo-");
    appendInOrder(out, headerVersion, bigEndian);
    out.insert(out.end(), marker.begin(), marker.end());
    // The kind field is always 32 bytes: shorter kinds are padded with zeros, longer ones are cut,
    // and one of exactly 32 has no terminator.
    Bytes kindField(32, 0);
    std::memcpy(kindField.data(), kind.data(), std::min<size_t>(kind.size(), 32));
    out.insert(out.end(), kindField.begin(), kindField.end());
    appendInOrder(out, version, bigEndian);
    return out;
}

// A current-form chunk: header and payload.
Bytes chunk(const Bytes& plain, bool zlib, bool bigEndian)
{
    const Bytes payload = zlib ? deflated(plain) : plain;
    // The chunk header is 24 bytes: tag at 0, version at 4, kind at 8, method at 12, payload size
    // at 16, uncompressed size at 20. Behind the document header this puts the two sizes at file
    // offsets 76 and 80 and the payload at 84.
    Bytes out = bytesOf(bigEndian ? "data" : "atad");
    appendInOrder(out, 2, bigEndian);
    // The four-character codes follow the byte order like the numbers do, so "gnrc" stands
    // reversed as "crng" in a little-endian file.
    const std::string kind = bigEndian ? "gnrc" : "crng";
    const std::string method = zlib ? (bigEndian ? "zlib" : "bilz") : (bigEndian ? "none" : "enon");
    out.insert(out.end(), kind.begin(), kind.end());
    out.insert(out.end(), method.begin(), method.end());
    appendInOrder(out, static_cast<uint32_t>(payload.size()), bigEndian);
    appendInOrder(out, static_cast<uint32_t>(plain.size()), bigEndian);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes joined(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Passes everything to a real file storage and counts the bytes read from it, so
// a test sees which payloads a seek inflated.
class ReadCountingStorage : public IStorage {
public:
    // Keeps a reference, so the inner storage must outlive the wrapper. The first sync makes mode
    // and state right before any call has been forwarded.
    explicit ReadCountingStorage(IStorage& inner) : inner_(inner) { sync(); }
    uint64_t read(void* destination, uint64_t length) override
    {
        const uint64_t got = inner_.read(destination, length);
        // Counts what was delivered, not what was asked for: a read of 32768 bytes that gets 100
        // at the end of the file adds 100.
        bytesRead += got;
        sync();
        return got;
    }
    uint64_t write(const void* source, uint64_t length) override
    {
        const uint64_t put = inner_.write(source, length);
        sync();
        return put;
    }
    int64_t tellImpl() override { return inner_.tellImpl(); }
    void seekImpl(int64_t offset, int32_t origin) override
    {
        inner_.seekImpl(offset, origin);
        sync();
    }
    int64_t remaining() override { return inner_.remaining(); }

    // Tests set this to 0 after moving to their starting point, so that only the step under test
    // is counted.
    uint64_t bytesRead = 0;

private:
    // The wrapper has its own mode_ and state_, which the forwarded calls do not touch. Without
    // copying them after each read, write and seek, a caller would go on seeing the old state, for
    // example good after the inner storage has reached its end.
    void sync()
    {
        mode_ = inner_.mode();
        state_ = inner_.state();
    }
    IStorage& inner_;
};

// Gives each test a fresh temporary folder and helpers to write and read documents of kind "X" and
// version 7, the pair that the tests open with.
class CompressedDocumentTest : public ::testing::Test {
protected:
    std::string path(const std::string& name = "doc.bin") const { return temp.file(name); }

    // Writes the pieces as chunks of one document: a seek between them closes each.
    void writeDocument(const std::vector<Bytes>& pieces, int32_t order = CompressedStorage::kLittleEndian,
                       const std::string& name = "doc.bin")
    {
        CompressedFileStream stream;
        // A failed ASSERT leaves only this helper. The calling test runs on and fails where it
        // reads the document.
        ASSERT_TRUE(stream.open(FilePath(path(name)), kModeWrite, "X", 7));
        // Set after open but before the first write. The header test below expects the document
        // header in this order too, not just the chunks.
        stream.setFileByteOrder(order);
        for (const Bytes& piece : pieces) {
            ASSERT_EQ(stream.writeBytes(piece.data(), piece.size()), piece.size());
            stream.storage()->seekImpl(0, kSeekCurrent);
        }
        stream.close();
    }

    Bytes readAll(CompressedStream& stream, size_t size)
    {
        Bytes out(size);
        // Cut to what was delivered, so a short read shows up as a size difference when the caller
        // compares.
        out.resize(stream.readBytes(out.data(), size));
        return out;
    }

    testing_support::TempFolder temp;
};

TEST_F(CompressedDocumentTest, WritesTheHeaderAndChunkOfTheTablesInBothByteOrders)
{
    const Bytes plain = textLike(1000);
    struct Case {
        int32_t order;
        const char* expectedStart; // tag and header version as they stand in the file
        const char* chunkStart;    // tag, version, kind and method
    };
    // The literals contain zero bytes, so they are compared by explicit lengths of 8 and 16 and
    // never as C strings. In the big-endian one, \x02 ends before the g because g is not a hex
    // digit.
    const Case cases[] = {
        {CompressedStorage::kLittleEndian, "-vo-\x02\0\0\0", "atad\x02\0\0\0crngbilz"},
        {CompressedStorage::kBigEndian, "-ov-\0\0\0\x02", "data\0\0\0\x02gnrczlib"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        const bool big = c.order == CompressedStorage::kBigEndian;
        {
            CompressedFileStream stream;
            ASSERT_TRUE(stream.open(FilePath(path()), kModeWrite, "X", 7));
            stream.setFileByteOrder(c.order);
            ASSERT_EQ(stream.writeBytes(plain.data(), plain.size()), plain.size());
        } // the destructor closes the chunk

        const Bytes file = fileBytes(path());
        // 84 is the 60-byte document header plus the 24-byte chunk header. Asserted first, since
        // the iterators and valueAt calls below would otherwise run past the data.
        ASSERT_GT(file.size(), 84u);
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), Bytes(c.expectedStart, c.expectedStart + 8));
        EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 24), "#OV#CS#Document#");
        Bytes kind(32, 0);
        kind[0] = 'X';
        EXPECT_EQ(Bytes(file.begin() + 24, file.begin() + 56), kind);
        EXPECT_EQ(valueAt(file, 56, big), 7u);
        EXPECT_EQ(Bytes(file.begin() + 60, file.begin() + 76), Bytes(c.chunkStart, c.chunkStart + 16));
        // There is a single chunk, so its payload has to reach exactly to the end of the file.
        EXPECT_EQ(valueAt(file, 76, big), file.size() - 84);
        EXPECT_EQ(valueAt(file, 80, big), 1000u);

        // An outside inflater gives the input back.
        const Bytes payload(file.begin() + 84, file.end());
        writeFileBytes(temp.file("payload.z"), payload);
        // Printing hex keeps the binary result intact as command output. print adds the newline
        // that the comparison below expects.
        const auto hex = testing_support::CommandOutput(
            "python3 -c 'import sys, zlib; print(zlib.decompress(open(sys.argv[1], \"rb\").read()).hex())' " +
            temp.file("payload.z"));
        ASSERT_TRUE(hex.has_value()) << "python3 with zlib is needed to check the payload";
        std::string expected;
        for (const uint8_t b : plain) expected += fmt::format("{:02x}", b);
        EXPECT_EQ(*hex, expected + "\n");
    }
}

TEST_F(CompressedDocumentTest, BothByteOrdersReadTheSameValues)
{
    for (const int32_t order : {CompressedStorage::kLittleEndian, CompressedStorage::kBigEndian}) {
        SCOPED_TRACE(order);
        {
            CompressedFileStream stream;
            ASSERT_TRUE(stream.open(FilePath(path()), kModeWrite, "X", 7));
            stream.setFileByteOrder(order);
            stream.writeUInt32(0xA1B2C3D4u);
            stream.writeUInt16(0x1234);
            stream.writeString("sound pack");
            ASSERT_TRUE(stream.isGood());
        }
        // The reader is not told the byte order. It has to find it from the tags in the file,
        // which is what the next checks show.
        CompressedFileStream stream;
        ASSERT_TRUE(stream.open(FilePath(path()), kModeRead, "X", 7));
        EXPECT_EQ(stream.byteOrder(), order);
        EXPECT_EQ(stream.compressedStorage().byteOrder(), order);
        uint32_t version = 0;
        EXPECT_EQ(stream.compressedStorage().checkDocumentHeader(version), 1);
        EXPECT_EQ(version, 7u);
        EXPECT_EQ(stream.compressedStorage().chunkKind(), CompressedStorage::kKindGeneric);
        EXPECT_EQ(stream.readUInt32(), 0xA1B2C3D4u);
        EXPECT_EQ(stream.readUInt16(), 0x1234);
        EXPECT_EQ(stream.readString(), "sound pack");
        // Reading the last byte already sets the end state, with no further read needed to
        // discover it.
        EXPECT_EQ(stream.storage()->state(), kStateEnd);
    }
}

// The end of a good document is the end of data, never damage: a reader that
// asks for more is told where it stands and may seek back and read on.
TEST_F(CompressedDocumentTest, ReadingPastTheEndOfAGoodDocumentIsTheEndNotDamage)
{
    // The same 1000 bytes are written whole or split at 400, so the number of chunks must make no
    // difference to what the reader sees.
    const Bytes plain = textLike(1000);
    struct Case {
        const char* name;
        std::vector<Bytes> chunks;
    };
    const Case cases[] = {
        {"one chunk", {plain}},
        {"two chunks", {Bytes(plain.begin(), plain.begin() + 400), Bytes(plain.begin() + 400, plain.end())}},
        {"no chunk", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeDocument(c.chunks);
        const size_t size = c.chunks.empty() ? 0 : plain.size();
        CompressedFileStream stream;
        ASSERT_TRUE(stream.open(FilePath(path()), kModeRead, "X", 7));
        EXPECT_EQ(readAll(stream, size), Bytes(plain.begin(), plain.begin() + size));
        uint8_t more[2] = {};
        EXPECT_EQ(stream.readBytes(more, 1), 0u);
        EXPECT_EQ(stream.storage()->state(), kStateEnd);
        // Asked again on purpose: a second read at the end must not turn the end state into an
        // error, nor move the position.
        EXPECT_EQ(stream.readBytes(more, 2), 0u);
        EXPECT_EQ(stream.storage()->state(), kStateEnd);
        EXPECT_EQ(stream.storage()->tell(), static_cast<int64_t>(size));
        // Asked for more than is left at once: what is there, and the end.
        stream.storage()->seekImpl(0, kSeekBegin);
        EXPECT_EQ(readAll(stream, size + 1), Bytes(plain.begin(), plain.begin() + size));
        EXPECT_EQ(stream.storage()->state(), kStateEnd);
        // An empty document has no bytes to step back over, since 10 back from 0 would lie before
        // the start.
        if (size == 0) continue;
        // The short read above left the position at 1000, so this lands on 990 and the last 10
        // bytes follow. It also shows that the end state does not block a seek.
        stream.storage()->seekImpl(-10, kSeekCurrent);
        EXPECT_EQ(readAll(stream, 10), Bytes(plain.end() - 10, plain.end()));
    }
}

TEST_F(CompressedDocumentTest, ReadsTheOlderChunkForms)
{
    const Bytes plain = textLike(300);
    // This form has a 20-byte header: tag, a byte of 1, three filler bytes, the method byte, three
    // zeros and the two sizes. The filler is 0xEE so that a reader taking those bytes for part of
    // a number would get a wrong value.
    auto olderChunk = [&](const char* tag, bool big, uint8_t method) {
        // Method 1 deflates and any other is stored plain, so the refused method 2 below comes
        // with a payload that is otherwise well formed.
        const Bytes payload = method == 1 ? deflated(plain) : plain;
        Bytes out = bytesOf(tag);
        out.insert(out.end(), {1, 0xEE, 0xEE, 0xEE, method, 0, 0, 0});
        appendInOrder(out, static_cast<uint32_t>(payload.size()), big);
        appendInOrder(out, static_cast<uint32_t>(plain.size()), big);
        out.insert(out.end(), payload.begin(), payload.end());
        return out;
    };
    // Uses the current tag with version 1 and has no kind or method codes, which also makes 20
    // bytes. Both sizes are equal because the payload is stored.
    auto versionOneChunk = [&](bool big) {
        Bytes out = bytesOf(big ? "data" : "atad");
        appendInOrder(out, 1, big);
        out.insert(out.end(), {0, 0, 0, 0});
        appendInOrder(out, static_cast<uint32_t>(plain.size()), big);
        appendInOrder(out, static_cast<uint32_t>(plain.size()), big);
        out.insert(out.end(), plain.begin(), plain.end());
        return out;
    };
    struct Case {
        const char* name;
        Bytes file;
        int32_t order;
    };
    const Case cases[] = {
        {"-OV- zlib, big-endian", olderChunk("-OV-", true, 1), CompressedStorage::kBigEndian},
        {"-VO- stored, little-endian", olderChunk("-VO-", false, 0), CompressedStorage::kLittleEndian},
        {"header version 1, stored", versionOneChunk(true), CompressedStorage::kBigEndian},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFileBytes(path(), c.file);
        CompressedFileStream stream;
        ASSERT_TRUE(stream.open(FilePath(path()), kModeRead, "X", 7));
        CompressedStorage& storage = stream.compressedStorage();
        EXPECT_EQ(storage.byteOrder(), c.order);
        // These headers carry no kind, so the storage has to report the generic one by itself.
        EXPECT_EQ(storage.chunkKind(), CompressedStorage::kKindGeneric);
        // chunkLength is the uncompressed size: 300 for the deflated case too, whose payload is
        // shorter.
        EXPECT_EQ(storage.chunkLength(), 300u);
        uint32_t version = 0;
        EXPECT_EQ(storage.checkDocumentHeader(version), 1); // no header: the prepared one passes
        // Asks for 400 bytes of a 300-byte document, so a reader that delivered anything beyond
        // the chunk would fail the comparison.
        EXPECT_EQ(readAll(stream, 400), plain);
    }
    // A method byte other than 0 and 1 is refused.
    writeFileBytes(path(), olderChunk("-OV-", true, 2));
    CompressedFileStream stream;
    EXPECT_FALSE(stream.open(FilePath(path()), kModeRead, "X", 7));
}

TEST_F(CompressedDocumentTest, ChecksTheDocumentHeader)
{
    // A little-endian chunk for the little-endian headers. The big-endian case builds its own, so
    // that header and chunk agree.
    const Bytes body = chunk(textLike(50), true, false);
    struct Case {
        const char* name;
        Bytes file;
        int32_t code;
        uint32_t version;
    };
    // 'X', thirty zeros and a final 'Z'. A comparison that stopped at the first zero would take
    // this for kind "X", so all 32 bytes have to be compared.
    std::string otherKind(32, '\0');
    otherKind[0] = 'X';
    otherKind[31] = 'Z';
    // 1 means accepted, and an older document version is accepted as well. The version is reported
    // for accepted headers and for code -4, where 8 is newer than the 7 asked for; in the other
    // cases it comes back as 0.
    const Case cases[] = {
        {"valid", joined({documentHeader("X", 7, false), body}), 1, 7},
        {"valid, older version", joined({documentHeader("X", 3, true), chunk(textLike(50), true, true)}), 1, 3},
        {"header version 1", joined({documentHeader("X", 7, false, 1), body}), 0, 0},
        {"foreign marker", joined({documentHeader("X", 7, false, 2, "#OV#CS#Documenz#"), body}), -1, 0},
        {"no chunk at all", bytesOf("nothing like a chunk header"), -1, 0},
        {"header version 3", joined({documentHeader("X", 7, false, 3), body}), -2, 0},
        {"kind differs in its last byte", joined({documentHeader(otherKind, 7, false), body}), -3, 0},
        {"newer document version", joined({documentHeader("X", 8, false), body}), -4, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFileBytes(path(), c.file);
        FileStorage file;
        ASSERT_TRUE(file.open(utf8ToWide(path()), kModeRead));
        CompressedStorage storage;
        // Attached to the storage directly, so the code can be read for rejected headers too.
        storage.attachDocument("X", 7, &file);
        // 99 is in none of the cases, so a version left unset cannot pass for the expected 0.
        uint32_t version = 99;
        EXPECT_EQ(storage.checkDocumentHeader(version), c.code);
        EXPECT_EQ(version, c.version);
    }
}

TEST_F(CompressedDocumentTest, WritesBetweenSeeksFormOneChunkEach)
{
    const Bytes first = textLike(500);
    const Bytes second = bytesOf(patternBytes(700, 3));
    {
        CompressedFileStream stream;
        ASSERT_TRUE(stream.open(FilePath(path()), kModeWrite, "X", 7));
        CompressedStorage& storage = stream.compressedStorage();
        stream.writeBytes(first.data(), 200);
        stream.writeBytes(first.data() + 200, 300);
        // Two writes of 200 and 300 bytes with no seek between them go into one chunk.
        EXPECT_EQ(storage.chunkLength(), 500u);
        // Skipping is for readers: it leaves the chunk being written open.
        storage.skipBlock();
        EXPECT_EQ(storage.state(), kStateGood);
        EXPECT_EQ(storage.tell(), 500);
        storage.seekImpl(0, kSeekCurrent);
        stream.writeBytes(second.data(), second.size());
        // Positions count uncompressed bytes over all chunks: 500 + 700, whatever the payload
        // sizes in the file are.
        EXPECT_EQ(storage.tell(), 1200);
    }
    // Read only after the stream's scope has ended, because the second chunk is closed by the
    // destructor.
    const Bytes file = fileBytes(path());
    ASSERT_GT(file.size(), 84u);
    EXPECT_EQ(std::string(file.begin() + 60, file.begin() + 64), "atad");
    EXPECT_EQ(valueAt(file, 80), 500u);
    // The next chunk follows the first payload directly, with no padding: 84 plus the payload size
    // stored at 76.
    const size_t next = 84 + valueAt(file, 76);
    ASSERT_LT(next + 24, file.size());
    EXPECT_EQ(std::string(file.begin() + next, file.begin() + next + 4), "atad");
    EXPECT_EQ(valueAt(file, next + 20), 700u);
    // The second payload must end exactly at the end of the file, so nothing is written behind the
    // last chunk.
    EXPECT_EQ(next + 24 + valueAt(file, next + 16), file.size());

    CompressedFileStream stream;
    ASSERT_TRUE(stream.open(FilePath(path()), kModeRead, "X", 7));
    EXPECT_EQ(readAll(stream, 1200), joined({first, second}));
}

// Reads a document of three chunks of a million bytes each through the counting storage, so tests
// can check both the data and how much of the file a seek touched.
class CompressedSeekTest : public CompressedDocumentTest {
protected:
    // Far larger than zlib's input pieces, so a chunk inflated needlessly stands out clearly
    // against the allowed slack.
    static constexpr size_t kChunk = 1'000'000;

    void SetUp() override
    {
        // Payloads are therefore about as long as their data, and a distance in the document can
        // serve as a limit on bytes read from the file.
        plain = bytesOf(patternBytes(3 * kChunk, 11)); // compresses hardly at all
        writeDocument({Bytes(plain.begin(), plain.begin() + kChunk),
                       Bytes(plain.begin() + kChunk, plain.begin() + 2 * kChunk),
                       Bytes(plain.begin() + 2 * kChunk, plain.end())});
        ASSERT_TRUE(file.open(utf8ToWide(path()), kModeRead));
        counted = std::make_unique<ReadCountingStorage>(file);
        ASSERT_TRUE(stream.open("X", 7, counted.get()));
    }

    // Seeks, then reads a few bytes and answers whether they are the right ones.
    bool readsAt(uint64_t position)
    {
        stream.storage()->seekImpl(static_cast<int64_t>(position), kSeekBegin);
        uint8_t bytes[16];
        if (stream.readBytes(bytes, sizeof bytes) != sizeof bytes) return false;
        return std::memcmp(bytes, plain.data() + position, sizeof bytes) == 0;
    }

    Bytes plain;
    FileStorage file;
    std::unique_ptr<ReadCountingStorage> counted;
    // Declared last and so destroyed first, while counted and file, which it reads through, still
    // exist.
    CompressedStream stream;
};

TEST_F(CompressedSeekTest, InflatesOnlyWhatTheSeekPasses)
{
    struct Step {
        const char* name;
        uint64_t from;
        uint64_t to;
        uint64_t mostBytesRead; // from the file, for the seek and a read of 16 bytes
    };
    // zlib reads its input in pieces of 32,768 bytes: two of them are slack.
    const uint64_t slack = 2 * 32768;
    // From 100,000 to 2,050,000 the rest of chunk one and all of chunk two are passed over by
    // their payload sizes, and only 50,000 bytes of chunk three are inflated. Backward to
    // 1,200,000, inflating restarts at 1,000,000, which costs 200,000.
    const Step steps[] = {
        {"forward inside a chunk", 500'000, 600'000, 100'000 + slack},
        {"forward into the next chunk", 600'000, 1'100'000, 100'000 + slack},
        {"forward over a whole chunk", 100'000, 2'050'000, 50'000 + slack},
        {"backward inside a chunk: from the chunk's start", 1'900'000, 1'100'000, 100'000 + slack},
        {"backward over chunks: whole payloads skipped", 2'500'000, 1'200'000, 200'000 + slack},
        {"backward to the start", 2'500'000, 10, 10 + slack},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(readsAt(s.from));
        // Reset after the move to the starting point, whose own reads must not count against the
        // limit.
        counted->bytesRead = 0;
        EXPECT_TRUE(readsAt(s.to));
        EXPECT_LE(counted->bytesRead, s.mostBytesRead);
        EXPECT_EQ(stream.storage()->tell(), static_cast<int64_t>(s.to + 16));
    }
}

TEST_F(CompressedSeekTest, SkipsAChunkWithoutInflatingIt)
{
    CompressedStorage& storage = stream.compressedStorage();
    ASSERT_TRUE(readsAt(100));
    // The read at 100 has already loaded part of the first payload. Only what the skips themselves
    // read is of interest.
    counted->bytesRead = 0;
    storage.skipBlock(); // the rest of the first chunk
    EXPECT_EQ(storage.tell(), static_cast<int64_t>(kChunk));
    storage.skipBlock(); // the next one, whole
    EXPECT_EQ(storage.tell(), static_cast<int64_t>(2 * kChunk));
    // The limit of 48 bytes has room for two headers, but not for even one 32,768-byte piece of
    // payload.
    EXPECT_LE(counted->bytesRead, 2 * 24u); // the second chunk's header only
    uint8_t bytes[16];
    ASSERT_EQ(stream.readBytes(bytes, 16), 16u);
    EXPECT_EQ(std::memcmp(bytes, plain.data() + 2 * kChunk, 16), 0);
    storage.skipBlock();
    EXPECT_EQ(storage.tell(), static_cast<int64_t>(3 * kChunk));
    // Skipping at the end is an error, unlike reading there, which gives 0 bytes and the end
    // state.
    storage.skipBlock(); // nothing left to skip
    EXPECT_EQ(storage.state(), kStateError);
    EXPECT_TRUE(readsAt(5)); // an absolute seek makes it usable again
}

TEST_F(CompressedSeekTest, PositionsAreNeverCutTo32Bits)
{
    CompressedStorage& storage = stream.compressedStorage();
    // Cut to 32 bits these would land on byte 10 of the document.
    storage.seekImpl((int64_t{1} << 32) + 10, kSeekBegin);
    EXPECT_EQ(storage.state(), kStateError);
    // Clears the error and leaves the position at 16, which the relative seek below counts from.
    ASSERT_TRUE(readsAt(0));
    // 16 + 2^32 - 6 is 2^32 + 10, so the sum has to be formed in 64 bits as well, not just the
    // offset.
    storage.seekImpl((int64_t{1} << 32) - 6, kSeekCurrent);
    EXPECT_EQ(storage.state(), kStateError);
    // The end itself is a position: nothing more to read there.
    storage.seekImpl(static_cast<int64_t>(plain.size()), kSeekBegin);
    EXPECT_EQ(storage.state(), kStateEnd);
    EXPECT_EQ(storage.tell(), static_cast<int64_t>(plain.size()));
    uint8_t byte = 0;
    EXPECT_EQ(storage.read(&byte, 1), 0u);
    EXPECT_EQ(storage.state(), kStateEnd);
}

TEST_F(CompressedSeekTest, ReadAheadDeliversTheSameBytes)
{
    CompressedStorage& storage = stream.compressedStorage();
    storage.setReadAheadSize(4096);
    // Reads 8 bytes from the end of the first chunk and 8 from the start of the second.
    ASSERT_TRUE(readsAt(kChunk - 8)); // across the chunk boundary
    // Changing the buffer loses none of what it held.
    for (const uint32_t size : {100u, 0u, 4096u}) {
        // tell gives the position of the next byte the caller will get, not how far the buffer has
        // read ahead, so it can index plain directly.
        const int64_t at = storage.tell();
        storage.setReadAheadSize(size);
        uint8_t byte = 0;
        ASSERT_EQ(storage.read(&byte, 1), 1u);
        EXPECT_EQ(byte, plain[static_cast<size_t>(at)]) << size;
    }
    EXPECT_TRUE(readsAt(3)); // backward, buffered bytes dropped
    EXPECT_TRUE(readsAt(5000)); // forward past the buffer
    // The read at 5000 ended at 5016, and the rest of the document runs from there through both
    // remaining chunk boundaries.
    Bytes rest(3 * kChunk - 5016);
    ASSERT_EQ(stream.readBytes(rest.data(), rest.size()), rest.size());
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), plain.begin() + 5016));
    EXPECT_EQ(storage.state(), kStateEnd);
}

TEST_F(CompressedDocumentTest, ReadsADocumentStoredAsAContainerItem)
{
    const Bytes plain = textLike(5000);
    writeDocument({Bytes(plain.begin(), plain.begin() + 2000), Bytes(plain.begin() + 2000, plain.end())});
    const Bytes document = fileBytes(path());
    ASSERT_TRUE(createContainer(temp.file("pack.bin"),
                                {{"first", "other bytes"}, {"doc", std::string(document.begin(), document.end())}}));

    CompressedFileStream stream;
    // The part after '<' names the item inside the container file.
    ASSERT_TRUE(stream.open(FilePath(temp.file("pack.bin") + "<doc"), kModeRead, "X", 7));
    EXPECT_TRUE(stream.isContainerItem());
    uint32_t version = 0;
    EXPECT_EQ(stream.compressedStorage().checkDocumentHeader(version), 1);
    EXPECT_EQ(readAll(stream, 5000), plain);
    uint8_t more = 0;
    EXPECT_EQ(stream.readBytes(&more, 1), 0u); // the item's end is the document's
    EXPECT_EQ(stream.storage()->state(), kStateEnd);
    // The 20 bytes from 1990 cross the chunk boundary at 2000, so both chunks have to be found
    // again relative to the item's start, not the container's.
    stream.storage()->seekImpl(1990, kSeekBegin); // back into the first chunk
    EXPECT_EQ(readAll(stream, 20), Bytes(plain.begin() + 1990, plain.begin() + 2010));

    // An item cannot be opened for update, and an item that holds no document is refused even for
    // reading.
    EXPECT_FALSE(stream.open(FilePath(temp.file("pack.bin") + "<doc"), kModeUpdate, "X", 7));
    EXPECT_FALSE(stream.open(FilePath(temp.file("pack.bin") + "<first"), kModeRead, "X", 7));
}

TEST_F(CompressedDocumentTest, DamagedDocumentsFailWithoutHarm)
{
    const Bytes plain = textLike(3000);
    // A stored chunk between two deflated ones, so damage meets both ways of reading a payload.
    const Bytes valid = joined({documentHeader("X", 7, false), chunk(plain, true, false), chunk(plain, false, false),
                                chunk(plain, true, false)});
    // Writes the bytes as a file, reads as much as it can get into out and returns the state in
    // which the reader stopped.
    auto readBack = [&](const Bytes& file, Bytes& out) -> int32_t {
        writeFileBytes(path(), file);
        FileStorage storage;
        if (!storage.open(utf8ToWide(path()), kModeRead)) return kStateError;
        CompressedStream stream;
        // The result is not checked: for damaged headers open may fail, and the state returned
        // below tells that just as well.
        stream.open("X", 7, &storage);
        // Room for 12,000 bytes where the valid document has 9,000, so the reader always runs into
        // the end and has to judge it.
        out.assign(4 * plain.size(), 0);
        out.resize(stream.readBytes(out.data(), out.size()));
        return stream.storage()->state();
    };
    Bytes out;
    ASSERT_EQ(readBack(valid, out), kStateEnd); // asked for a chunk more than there is
    ASSERT_EQ(out, joined({plain, plain, plain}));

    // Cut between two chunks the document is whole, only shorter; cut anywhere else it is damaged.
    std::vector<size_t> chunkEnds = {0, 60};
    for (size_t at = 60; at < valid.size();) {
        at += 24 + valueAt(valid, at + 16);
        chunkEnds.push_back(at);
    }
    for (size_t size = 0; size < valid.size(); ++size) {
        SCOPED_TRACE(size);
        const int32_t state = readBack(Bytes(valid.begin(), valid.begin() + size), out);
        const auto whole = std::find(chunkEnds.begin(), chunkEnds.end(), size);
        if (whole == chunkEnds.end()) {
            EXPECT_EQ(state, kStateError);
            EXPECT_LT(out.size(), 3 * plain.size());
        } else {
            EXPECT_EQ(state, kStateEnd);
            // The index in chunkEnds less one is the number of complete chunks: 60 at index 1
            // gives 0, the first chunk's end at index 2 gives 1 and so 3000 bytes. Size 0 at index
            // 0 would give -1, hence the max.
            EXPECT_EQ(out.size(), plain.size() * static_cast<size_t>(std::max<ptrdiff_t>(whole - chunkEnds.begin() - 1, 0)));
        }
    }
    // Every bit of the headers, and a sample of the payloads.
    for (size_t bit = 0; bit < valid.size() * 8; bit += bit < 84 * 8 ? 1 : 97) {
        Bytes flipped = valid;
        flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        const int32_t state = readBack(flipped, out);
        // Only the length is compared when no error is reported: a stored chunk has no checksum in
        // this layout, so a flipped payload bit comes through as changed data.
        EXPECT_TRUE(state == kStateError || out.size() == 3 * plain.size()) << bit;
    }
    struct Sizes {
        const char* name;
        uint32_t compressed;
        uint32_t uncompressed;
        size_t mostDelivered; // a payload past the file's end is refused before it is read
    };
    const Sizes absurd[] = {
        {"payload past the end", 0xFFFFFFFFu, 3000, 0},
        {"uncompressed size far beyond the payload", 0, 0xFFFFFFFFu, 3000},
        {"both", 0xFFFFFFFFu, 0xFFFFFFFFu, 0},
    };
    for (const Sizes& s : absurd) {
        SCOPED_TRACE(s.name);
        Bytes file = valid;
        // 0 in the table means that the real payload size stays as it is.
        const uint32_t compressed = s.compressed != 0 ? s.compressed : valueAt(valid, 76);
        for (int i = 0; i < 4; ++i) {
            // Written low byte first, because the valid document is little-endian.
            file[76 + i] = static_cast<uint8_t>(compressed >> (8 * i));
            file[80 + i] = static_cast<uint8_t>(s.uncompressed >> (8 * i));
        }
        EXPECT_EQ(readBack(file, out), kStateError);
        // With the payload size intact, the 3000 real bytes may still be delivered before the
        // reader finds that the promised 4 GiB are not there.
        EXPECT_LE(out.size(), s.mostDelivered);
    }
    // A document header anywhere but at the start is damage, not a new document.
    const Bytes twice = joined({documentHeader("X", 7, false), chunk(plain, false, false), documentHeader("Y", 9, false),
                                chunk(plain, false, false)});
    EXPECT_EQ(readBack(twice, out), kStateError);
    // Data in front of the damage is still delivered: the first chunk comes out whole, and the
    // error is raised at the second header.
    EXPECT_EQ(out, plain);
}

} // namespace
