/*
 * Writes patches, reads them back through the matching reader, and damages copies to see which
 * status comes out. Ts42BinPatchData opens a file whose body WritePlainPatch has compressed;
 * Ts43BinPatchData takes a header and uncompressed data from memory, once CompleteContainerHeader
 * has filled in the header. A digest in the header guards its fields, so a case that alters a
 * field but wants another check to answer must write the digest again. After a failure the reader
 * must be closed and give no stream.
 */
#include "formats/files/BinPatchData.h"

#include "formats/files/BFile.h"
#include "formats/files/BPath.h"

#include "TempFolder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// zlib's checksum, to check the written one against a second implementation.
uint32_t zlibCrc32(const uint8_t* data, size_t n) { return uint32_t(crc32(0L, data, uInt(n))); }

class BinPatchDataTest : public ::testing::Test {
protected:
    BPath pathOf(const char* name) const { return BPath::FromFileSystemPath((folder_.path() / name).string()); }

    std::string fileName(const char* name) const { return (folder_.path() / name).string(); }

    // A chunk-stream stand-in with repeats, so that it compresses.
    static Bytes body(size_t n)
    {
        // The pattern repeats every 251 bytes and shifts with each block of 4096: offset 251 gives
        // 0 again, while offset 4096 gives 80 ^ 1 = 81.
        Bytes out(n);
        for (size_t i = 0; i < n; ++i)
            out[i] = uint8_t((i % 251) ^ (i / 4096));
        return out;
    }

    void write(const char* name, const Bytes& data)
    {
        BFile file;
        // ASSERT returns from this helper only, which must therefore be void; the calling test
        // runs on. The file is closed at the end so that load can read the finished bytes.
        ASSERT_EQ(file.Open(pathOf(name), true, true, BFileBase::kAnyType, nullptr, nullptr), 0);
        BinPatchHeader header;
        header.InitInstrument();
        ASSERT_TRUE(SER::WritePlainPatch(file, header, data.data(), data.size()));
        file.Close();
    }

    Bytes load(const char* name) const
    {
        std::ifstream in(fileName(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    void store(const char* name, const Bytes& bytes) const
    {
        // Truncation matters because bad.qzi is rewritten for each case, and a longer earlier
        // version would leave its tail behind.
        std::ofstream out(fileName(name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    static uint32_t u32(const Bytes& bytes, size_t offset)
    {
        // Each byte is cast before its shift. Left alone it would promote to int, and a value of
        // 0x80 or more shifted by 24 would run into the sign bit.
        return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
               uint32_t(bytes[offset + 3]) << 24;
    }

    testing_support::TempFolder folder_;
};

TEST_F(BinPatchDataTest, WrittenPatchReadsBackAndRecordsItsBody)
{
    // The level changes at 64 KiB; both sides of it must read back.
    for (size_t n : {size_t(1), size_t(65535), size_t(65536), size_t(300000)}) {
        SCOPED_TRACE(n);
        const Bytes data = body(n);
        write("a.qzi", data);
        const Bytes file = load("a.qzi");
        ASSERT_GT(file.size(), BinPatchHeader::kSize);
        // The body length and the checksum describe the compressed bytes as they lie in the file,
        // while the decompressed length is n itself.
        EXPECT_EQ(u32(file, BinPatchHeader::kOffsetBodyLength), file.size() - BinPatchHeader::kSize);
        EXPECT_EQ(u32(file, BinPatchHeader::kOffsetBodyLengthDecompressed), n);
        EXPECT_EQ(u32(file, BinPatchHeader::kOffsetNeededVersion), 0x06060000u);
        EXPECT_EQ(u32(file, BinPatchHeader::kOffsetBodyChecksum),
                  zlibCrc32(file.data() + BinPatchHeader::kSize, file.size() - BinPatchHeader::kSize));
        // The top three bits of the first body byte tell the level: 0 for 65535 bytes, 1 from
        // 65536 on.
        EXPECT_EQ(file[BinPatchHeader::kSize] >> 5, n < 65536 ? 0 : 1);

        SER::Ts42BinPatchData reader(pathOf("a.qzi"));
        ASSERT_EQ(reader.GetStatus(), SER::kPatchReadable);
        ASSERT_TRUE(reader.IsOpen());
        Bytes back(n);
        ASSERT_EQ(reader.GetStream()->readBytes(back.data(), n), n);
        EXPECT_TRUE(back == data);
        EXPECT_EQ(reader.GetHeader().GetU32(BinPatchHeader::kOffsetBodyLengthDecompressed), n);
        EXPECT_EQ(reader.GetIdentifier(), nullptr);
    }
}

TEST_F(BinPatchDataTest, DamagedFilesGiveTheirStatus)
{
    write("good.qzi", body(5000));
    const Bytes good = load("good.qzi");
    struct Case {
        const char* name;
        void (*damage)(Bytes&);
        int32_t status;
    };
    // The first cases leave the digest alone. A changed author byte is then inconsistent, but a
    // changed format constant is still unreadable, so the constant is judged ahead of the digest.
    // Flipping or cutting body bytes leaves the header intact, and the mismatch between header and
    // body gives the damage away.
    const Case cases[] = {
        {"short header", [](Bytes& b) { b.resize(100); }, SER::kPatchShort},
        {"wrong format constant", [](Bytes& b) { b[BinPatchHeader::kOffsetFormatConstant] ^= 1; }, SER::kPatchUnreadable},
        {"header field changed", [](Bytes& b) { b[BinPatchHeader::kOffsetAuthor] ^= 1; }, SER::kPatchInconsistent},
        {"body byte flipped", [](Bytes& b) { b[BinPatchHeader::kSize + 40] ^= 0x10; }, SER::kPatchInconsistent},
        {"body cut short", [](Bytes& b) { b.resize(b.size() - 10); }, SER::kPatchInconsistent},
        {"needs a newer application",
         [](Bytes& b) {
             // Turns the needed version 0x06060000 into 0xFF060000. Without the new digest the
             // file would count as inconsistent instead.
             b[BinPatchHeader::kOffsetNeededVersion + 3] = 0xFF;
             PatchHeaderWriteDigest(b.data());
         },
         SER::kPatchNeedsNewerApp},
        {"lying decompressed length",
         [](Bytes& b) {
             // The length 5000 becomes 0x40001388, over a billion bytes. Digest and body checksum
             // still match, so only the body's real decompressed size contradicts it.
             b[BinPatchHeader::kOffsetBodyLengthDecompressed + 3] = 0x40;
             PatchHeaderWriteDigest(b.data());
         },
         SER::kPatchInconsistent},
        {"empty body",
         [](Bytes& b) {
             // The body bytes stay in the file; the zero length in the header is enough to make
             // the patch short.
             for (int i = 0; i < 4; ++i)
                 b[BinPatchHeader::kOffsetBodyLength + i] = 0;
             PatchHeaderWriteDigest(b.data());
         },
         SER::kPatchShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes damaged = good;
        c.damage(damaged);
        store("bad.qzi", damaged);
        SER::Ts42BinPatchData reader(pathOf("bad.qzi"));
        EXPECT_EQ(reader.GetStatus(), c.status);
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_EQ(reader.GetStream(), nullptr);
    }
    // A file that does not exist shares its status with one whose format constant is wrong.
    SER::Ts42BinPatchData missing(pathOf("missing.qzi"));
    EXPECT_EQ(missing.GetStatus(), SER::kPatchUnreadable);
}

// A header item completed for `data` as a container writer would complete it.
Bytes containerHeader(const Bytes& data)
{
    BinPatchHeader header;
    header.InitInstrument();
    // EXPECT is used because ASSERT does not compile in a function that returns a value.
    EXPECT_TRUE(SER::CompleteContainerHeader(header, data.data(), data.size()));
    return Bytes(header.Data(), header.Data() + BinPatchHeader::kSize);
}

uint32_t le32(const Bytes& bytes, size_t offset)
{
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

TEST(ContainerPatch, CompletedHeaderOpensAndGivesTheDataBack)
{
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Bytes item = containerHeader(data);
    EXPECT_EQ(le32(item, BinPatchHeader::kOffsetNeededVersion), SER::kPatchRequiredVersion);
    // Container data is not compressed, so this checksum covers the plain bytes, unlike the one in
    // a file.
    EXPECT_EQ(le32(item, BinPatchHeader::kOffsetBodyChecksum), zlibCrc32(data.data(), data.size()));
    EXPECT_TRUE(PatchHeaderDigestMatches(item.data()));

    SER::Ts43BinPatchData reader;
    EXPECT_EQ(reader.GetStatus(), SER::kPatchNotOpened);
    EXPECT_FALSE(reader.IsOpen());
    ASSERT_EQ(reader.Open(item.data(), item.size(), data.data(), data.size()), SER::kPatchReadable);
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_EQ(reader.GetControllerPages(), nullptr);
    EXPECT_EQ(reader.GetIdentifier(), nullptr);
    EXPECT_EQ(Bytes(reader.GetHeader().Data(), reader.GetHeader().Data() + BinPatchHeader::kSize), item);
    Bytes back(data.size());
    ASSERT_EQ(reader.GetStream()->readBytes(back.data(), back.size()), back.size());
    EXPECT_EQ(back, data);

    // Without a preset-chunk item the stored CRC stays as it was.
    BinPatchHeader header;
    header.InitInstrument();
    header.SetU32(BinPatchHeader::kOffsetBodyChecksum, 0x12345678);
    EXPECT_TRUE(SER::CompleteContainerHeader(header, nullptr, 0));
    EXPECT_EQ(header.GetU32(BinPatchHeader::kOffsetBodyChecksum), 0x12345678u);
    EXPECT_TRUE(PatchHeaderDigestMatches(header.Data()));
}

TEST(ContainerPatch, DamagedItemsGiveTheirStatusAndNoStream)
{
    const Bytes data = {10, 20, 30, 40};
    const Bytes good = containerHeader(data);
    struct Case {
        const char* name;
        // The length told to Open, not the size of the buffer: the short case claims one byte less
        // while the whole header is still in memory.
        size_t headerLength;
        std::function<void(Bytes& header, Bytes& data)> damage;
        int32_t status;
    } cases[] = {
        {"short header item", BinPatchHeader::kSize - 1, [](Bytes&, Bytes&) {}, SER::kPatchShort},
        {"empty data", BinPatchHeader::kSize, [](Bytes&, Bytes& d) { d.clear(); }, SER::kPatchShort},
        {"format constant", BinPatchHeader::kSize,
         [](Bytes& h, Bytes&) {
             // With the digest made valid again, the constant is the one thing left to object to.
             h[BinPatchHeader::kOffsetFormatConstant] ^= 1;
             PatchHeaderWriteDigest(h.data());
         },
         SER::kPatchUnreadable},
        {"digest", BinPatchHeader::kSize, [](Bytes& h, Bytes&) { h[BinPatchHeader::kOffsetAuthor] ^= 1; },
         SER::kPatchInconsistent},
        {"data changed", BinPatchHeader::kSize, [](Bytes&, Bytes& d) { d[2] ^= 0x80; }, SER::kPatchInconsistent},
        {"newer application", BinPatchHeader::kSize,
         [](Bytes& h, Bytes&) {
             h[BinPatchHeader::kOffsetNeededVersion + 3] = 0x7F;
             PatchHeaderWriteDigest(h.data());
         },
         SER::kPatchNeedsNewerApp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes header = good;
        Bytes body = data;
        c.damage(header, body);
        SER::Ts43BinPatchData reader;
        // An emptied vector may still return a non-null data(), so null is passed explicitly.
        EXPECT_EQ(reader.Open(header.data(), c.headerLength, body.empty() ? nullptr : body.data(), body.size()),
                  c.status);
        EXPECT_EQ(reader.GetStatus(), c.status);
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_EQ(reader.GetStream(), nullptr);
    }
}

} // namespace
