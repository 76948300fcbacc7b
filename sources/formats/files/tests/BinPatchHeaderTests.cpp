/*
 * Pins down the binary patch header byte by byte: initial values, recognition by magic and
 * version, byte reversal, digest and checksum. The version decides the form, and with it the
 * header size: 36, 170 or 222 bytes. Headers may be stored in either byte order, so the
 * recognition tests try both. The current form is guarded by a digest and the second form by a
 * checksum; each is computed as if its own field were not there, so it can be stored in the header
 * it covers. The last test runs the helpers on real files.
 */
#include "formats/files/BFile.h"
#include "formats/files/BFilePathOps.h"
#include "formats/files/BinPatchHeader.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The explicit size keeps zero bytes, at which a conversion from a C string would stop.
std::string bytesOf(const uint8_t* data, size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

TEST(BinPatchHeaderTest, InitialisedInstrumentHeader)
{
    BinPatchHeader header;
    header.InitInstrument();
    // Numbers are little-endian: the magic 0x7FA89012 at 0, the version 0x0110 at 8, the format
    // constant 0xEA37631A at 10 and the 16-bit value 1 at 14.
    const uint8_t expected[16] = {0x12, 0x90, 0xA8, 0x7F, 0, 0, 0, 0, 0x10, 0x01, 0x1A, 0x63, 0x37, 0xEA, 0x01, 0x00};
    EXPECT_EQ(bytesOf(header.Data(), 16), bytesOf(expected, 16));
    EXPECT_EQ(header.Data()[16], 0xFF);
    EXPECT_EQ(header.GetU32(BinPatchHeader::kOffsetAppVersion), GetAppVersionPacked());
    EXPECT_EQ(header.GetU32(BinPatchHeader::kOffsetProductTag), 0x54657336u);
    EXPECT_EQ(header.GetU32(BinPatchHeader::kOffsetFlags), 0x20u);
    EXPECT_EQ(header.GetU32(BinPatchHeader::kOffsetFormatRevision), 139u);
    EXPECT_NE(header.GetU32(BinPatchHeader::kOffsetTime), 0u);

    // Init keeps the digest bytes; each kind sets only its code.
    std::memset(header.Data() + BinPatchHeader::kOffsetDigest, 0xAB, BinPatchHeader::kDigestSize);
    // Runs on a header that is already initialised and whose digest area is filled with 0xAB, so a
    // reset of that area would show.
    header.InitSnapshot();
    EXPECT_EQ(header.GetU16(BinPatchHeader::kOffsetKind), kHeaderKindSnapshot);
    EXPECT_EQ(header.Data()[BinPatchHeader::kOffsetDigest + 15], 0xAB);
}

// The header a sound container carries is copied only in the current form,
// compared as stored (little-endian), never byte-swapped first.
TEST(BinPatchHeaderTest, OnlyCurrentHeadersAsStoredAreContainerHeaders)
{
    // Shifting the values out byte by byte gives little-endian storage on a host of either byte
    // order.
    const auto make = [](uint32_t magic, uint16_t version, uint32_t constant) {
        std::vector<uint8_t> bytes(BinPatchHeader::kSize, 0);
        for (int i = 0; i < 4; ++i) {
            bytes[BinPatchHeader::kOffsetMagic + i] = uint8_t(magic >> (8 * i));
            bytes[BinPatchHeader::kOffsetFormatConstant + i] = uint8_t(constant >> (8 * i));
        }
        bytes[BinPatchHeader::kOffsetHeaderVersion] = uint8_t(version);
        bytes[BinPatchHeader::kOffsetHeaderVersion + 1] = uint8_t(version >> 8);
        return bytes;
    };
    // All three values must match. The fourth magic is a known one but not accepted here, and the
    // version must be exactly 0x110, so both neighbours fail. The last row is the first as it
    // looks when stored in the opposite order: 0x7FA89012 turns into 0x1290A87F and 0x0110 into
    // 0x1001.
    const struct {
        uint32_t magic;
        uint16_t version;
        uint32_t constant;
        bool current;
    } cases[] = {
        {0x7FA89012, 0x110, 0xEA37631A, true},  {0xAB85EF01, 0x110, 0xEA37631A, true},
        {0x10874353, 0x110, 0xEA37631A, true},  {0xA4D6E55A, 0x110, 0xEA37631A, false},
        {0x7FA89012, 0x10F, 0xEA37631A, false}, {0x7FA89012, 0x111, 0xEA37631A, false},
        {0x7FA89012, 0x110, 0xEA37631B, false}, {0x1290A87F, 0x1001, 0x1A6337EA, false}, // byte-reversed
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> header = make(c.magic, c.version, c.constant);
        EXPECT_EQ(IsContainerPatchHeader(header.data()), c.current) << std::hex << c.magic << " " << c.version;
    }
    EXPECT_FALSE(IsContainerPatchHeader(nullptr));
}

TEST(BinPatchHeaderTest, NeedsByteSwapTestsTheNewerMagicsOnly)
{
    struct Case {
        uint8_t first[4];
        int32_t swap;
    };
    // The bytes are in file order, so 12 90 A8 7F is 0x7FA89012 stored little-endian and needs no
    // swap, while its mirror image does. The older magic 0xA4D6E55A gives 0 both ways, as do
    // zeros; an answer of 0 therefore does not prove that the header is in little-endian order.
    const Case cases[] = {
        {{0x12, 0x90, 0xA8, 0x7F}, 0}, {{0x7F, 0xA8, 0x90, 0x12}, 1}, {{0x01, 0xEF, 0x85, 0xAB}, 0},
        {{0xAB, 0x85, 0xEF, 0x01}, 1}, {{0x10, 0x87, 0x43, 0x53}, 1}, {{0x5A, 0xE5, 0xD6, 0xA4}, 0},
        {{0xA4, 0xD6, 0xE5, 0x5A}, 0}, {{0x00, 0x00, 0x00, 0x00}, 0},
    };
    for (const Case& c : cases) {
        uint8_t header[BinPatchHeader::kSize] = {};
        std::memcpy(header, c.first, 4);
        EXPECT_EQ(BinPatchHeader::NeedsByteSwap(header), c.swap) << int(c.first[0]);
    }
}

TEST(BinPatchHeaderTest, FormByVersionInEitherByteOrder)
{
    struct Case {
        uint16_t version;
        int32_t form;
    };
    // The values sit on both sides of each limit: below 0x100 is form 1, 0x100 to 0x10F is form 2,
    // and from 0x110 on it is form 3.
    const Case cases[] = {{0x00FF, 1}, {0x0100, 2}, {0x010F, 2}, {0x0110, 3}, {0xFFFF, 3}};
    for (const Case& c : cases) {
        BinPatchHeader header;
        header.InitMulti();
        header.SetU16(BinPatchHeader::kOffsetHeaderVersion, c.version);
        EXPECT_EQ(GetPatchHeaderVersionOfBuffer(header.Data(), BinPatchHeader::kSize), c.form) << c.version;
        // The form 1 reversal serves for every version here, because it turns the magic at 0 and
        // the version at 8, which lie at the same place in all three forms.
        SwapPatchHeaderForm1(header.Data());
        EXPECT_EQ(GetPatchHeaderVersionOfBuffer(header.Data(), BinPatchHeader::kSize), c.form) << c.version;
    }
    BinPatchHeader old;
    // An older magic with version 0x80 makes a form 1 header. Its 36 bytes are just enough; with
    // 35 the same data is refused.
    old.SetU32(0, 0xB36EE55E);
    old.SetU16(BinPatchHeader::kOffsetHeaderVersion, 0x80);
    EXPECT_TRUE(IsBinaryPatchV1Data(old.Data(), 36));
    // Too short for a header, or no magic: no header.
    EXPECT_EQ(GetPatchHeaderVersionOfBuffer(old.Data(), 35), 0);
    // The text has 39 characters, so the length 40 takes in its terminating zero and stays within
    // the literal.
    EXPECT_EQ(GetPatchHeaderVersionOfBuffer("not a patch file at all, not even close", 40), 0);
    EXPECT_EQ(GetPatchHeaderVersionOfBuffer(nullptr, 0), 0);
}

// Each layout's reversal turns exactly its numbers: a header of the bytes 0,
// 1, 2, ... comes out with those fields reversed and every other byte in
// place (the 96 bytes at 58, and in the current form the 16-byte digest).
TEST(BinPatchHeaderTest, ByteReversalTurnsExactlyTheFieldsOfEachLayout)
{
    // Lists the offsets of the 4-byte fields in words and of the 2-byte fields in halves; bytes
    // not covered by either must stay put. In the 170-byte form 162 and 166 are words, but in the
    // current form 162 to 177 is the digest, which has no byte order, and the next word starts at
    // 178.
    struct Layout {
        const char* name;
        size_t size;
        void (*swap)(uint8_t*);
        std::vector<size_t> words, halves;
    };
    const Layout layouts[] = {
        {"36 bytes", 36, SwapPatchHeaderForm1, {0, 4, 12, 16, 24, 28, 32}, {8, 10, 20, 22}},
        {"170 bytes", 170, SwapPatchHeaderForm2, {0, 4, 10, 16, 20, 24, 38, 42, 46, 50, 54, 158, 162, 166},
         {8, 14, 28, 30, 32, 34, 36, 154, 156}},
        {"222 bytes", 182, SwapPatchHeaderForm3, {0, 4, 10, 16, 20, 24, 38, 42, 46, 50, 54, 158, 178},
         {8, 14, 28, 30, 32, 34, 36, 154, 156}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        // The current form's last 40 bytes are zeros as written.
        uint8_t header[BinPatchHeader::kSize] = {};
        // The sizes stay below 256, so each byte holds a different value and a misplaced one shows
        // up.
        for (size_t i = 0; i < layout.size; ++i)
            header[i] = static_cast<uint8_t>(i);
        uint8_t expected[BinPatchHeader::kSize];
        std::memcpy(expected, header, sizeof header);
        // The expectation is built from the header before the swap below changes it. For the word
        // at 158, byte 158 must end up holding 161.
        for (size_t at : layout.words)
            for (size_t k = 0; k < 4; ++k)
                expected[at + k] = header[at + 3 - k];
        for (size_t at : layout.halves) {
            expected[at] = header[at + 1];
            expected[at + 1] = header[at];
        }
        layout.swap(header);
        for (size_t i = 0; i < sizeof header; ++i)
            EXPECT_EQ(int(header[i]), int(expected[i])) << "byte " << i;
    }
    // Spot bytes of the second layout as the table gives them.
    uint8_t second[BinPatchHeader::kSizeForm2];
    for (size_t i = 0; i < sizeof second; ++i)
        second[i] = static_cast<uint8_t>(i);
    SwapPatchHeaderForm2(second);
    const uint8_t firstSixteen[16] = {3, 2, 1, 0, 7, 6, 5, 4, 9, 8, 13, 12, 11, 10, 15, 14};
    EXPECT_EQ(bytesOf(second, 16), bytesOf(firstSixteen, 16));
    EXPECT_EQ(second[58], 58);
    EXPECT_EQ(second[153], 153);
    EXPECT_EQ(second[162], 165);
    EXPECT_EQ(second[169], 166);
}

// The six magics name a header in either byte order; the version picks the form.
TEST(BinPatchHeaderTest, TheSixMagicsInEitherOrderAndNoOther)
{
    const uint32_t magics[] = {0xB36EE55E, 0xA4D6E55A, 0x74B5A69B, 0x7FA89012, 0xAB85EF01, 0x10874353};
    for (uint32_t magic : magics) {
        for (const bool reversed : {false, true}) {
            uint8_t header[BinPatchHeader::kSizeForm1] = {};
            for (int i = 0; i < 4; ++i)
                header[reversed ? 3 - i : i] = static_cast<uint8_t>(magic >> (8 * i));
            header[reversed ? 9 : 8] = 0x50;
            EXPECT_EQ(GetPatchHeaderVersionOfBuffer(header, sizeof header), 1) << std::hex << magic << reversed;
            header[reversed ? 8 : 9] = 0x01; // 0x150
            // The version went from 0x0050 to 0x0150, and the form from 1 to 3. The buffer still
            // has only 36 bytes, so recognition does not ask for the full size of the form it
            // reports.
            EXPECT_EQ(GetPatchHeaderVersionOfBuffer(header, sizeof header), 3) << std::hex << magic << reversed;
            // One flipped bit in the first byte is enough to match none of the magics in either
            // order.
            header[0] ^= 0x80;
            EXPECT_EQ(GetPatchHeaderVersionOfBuffer(header, sizeof header), 0) << std::hex << magic << reversed;
        }
    }
}

TEST(BinPatchHeaderTest, DigestRoundTripsAndCatchesEveryChangedByte)
{
    BinPatchHeader header;
    header.InitInstrument();
    header.SetU16(BinPatchHeader::kOffsetZoneCount, 12);
    ASSERT_TRUE(PatchHeaderWriteDigest(header.Data()));
    EXPECT_TRUE(PatchHeaderDigestMatches(header.Data()));
    // The digest's own bytes are included: changing one leaves the computed value as it was, but
    // the stored one no longer equals it. A fresh copy for each round keeps the damage to a single
    // byte.
    for (size_t at = 0; at < BinPatchHeader::kSize; ++at) {
        BinPatchHeader damaged = header;
        damaged.Data()[at] ^= 0x01;
        EXPECT_FALSE(PatchHeaderDigestMatches(damaged.Data())) << at;
    }
}

// The digest files already carry: MD5 of the format's prefix "Ts" and the
// header with its digest bytes zeroed, whatever they held; the header stays.
TEST(BinPatchHeaderTest, DigestIsTheMd5OfThePrefixAndTheHeaderWithoutItsDigest)
{
    const auto hex = [](const uint8_t* bytes) {
        std::string text;
        char two[3];
        for (int i = 0; i < 16; ++i) {
            std::snprintf(two, sizeof two, "%02x", bytes[i]);
            text += two;
        }
        return text;
    };
    uint8_t header[BinPatchHeader::kSize];
    // The values wrap at 256, so byte 37 holds 3. The digest area is filled as well, which makes
    // the known result depend on its being treated as zeros.
    for (size_t i = 0; i < sizeof header; ++i)
        header[i] = uint8_t(i * 7);
    uint8_t before[BinPatchHeader::kSize];
    std::memcpy(before, header, sizeof header);
    uint8_t digest[BinPatchHeader::kDigestSize] = {};
    ASSERT_TRUE(ComputeHeaderDigest(header, digest));
    EXPECT_EQ(hex(digest), "f40b733e080db43096ac5e89bf85eac9");
    EXPECT_EQ(std::memcmp(header, before, sizeof header), 0);

    // Storing the digest must give the same bytes as computing it, although the area held other
    // values before.
    ASSERT_TRUE(PatchHeaderWriteDigest(header));
    EXPECT_EQ(std::memcmp(header + BinPatchHeader::kOffsetDigest, digest, sizeof digest), 0);

    uint8_t zeros[BinPatchHeader::kSize] = {};
    ASSERT_TRUE(ComputeHeaderDigest(zeros, digest));
    EXPECT_EQ(hex(digest), "8ba5126978f240cc4bbfdfc0c9a860cf");
}

TEST(BinPatchHeaderTest, VersionNumbersTakeOneBytePerComponent)
{
    // 6 * 16777216 + 4 * 65536 + 0 * 256 + 255 = 100925695. Larger components lose their upper
    // bits and do not spill into the next one: 0x106 counts as 6 and 0x1FF as 255.
    static_assert(MakeVersionNumber(6, 4, 0, 255) == 100925695);
    EXPECT_EQ(MakeVersionNumber(0x106, 4, 0, 0x1FF), MakeVersionNumber(6, 4, 0, 255));
    EXPECT_EQ(GetAppVersionPacked(), MakeVersionNumber(6, 6, 0, 255));
}

TEST(BinPatchHeaderTest, ChecksumIgnoresItsOwnFieldOnly)
{
    BinPatchHeader header;
    header.InitInstrument();
    header.SetU16(BinPatchHeader::kOffsetHeaderVersion, 0x0100);
    const uint32_t sum = PatchHeaderChecksum(header.Data());
    // The sum is stored first and then computed again, so a sum that took in its own field would
    // differ.
    header.SetU32(BinPatchHeader::kOffsetChecksum, sum);
    EXPECT_EQ(PatchHeaderChecksum(header.Data()), sum);
    for (size_t at = 0; at < BinPatchHeader::kSizeForm2; ++at) {
        // The four bytes of the field itself are skipped, as changing them must not alter the sum;
        // each of the other 166 must.
        if (at >= BinPatchHeader::kOffsetChecksum && at < BinPatchHeader::kOffsetChecksum + 4) continue;
        BinPatchHeader damaged = header;
        damaged.Data()[at] ^= 0x01;
        EXPECT_NE(PatchHeaderChecksum(damaged.Data()), sum) << at;
    }
}

TEST(BinPatchHeaderTest, FileHelpers)
{
    testing_support::TempFolder folder;
    BinPatchHeader header;
    header.InitInstrument();
    header.SetU32(BinPatchHeader::kOffsetMonolithMark, 1);
    ASSERT_TRUE(PatchHeaderWriteDigest(header.Data()));
    folder.write("i.qzi", bytesOf(header.Data(), BinPatchHeader::kSize) + "body");
    // Swaps the header in place, so the native file has to be written before this. The 20 bytes of
    // short.qzi come from the swapped header too.
    SwapPatchHeaderForm3(header.Data());
    folder.write("swapped.qzi", bytesOf(header.Data(), BinPatchHeader::kSize));
    folder.write("short.qzi", bytesOf(header.Data(), 20));
    BinPatchHeader second;
    second.InitInstrument();
    second.SetU16(BinPatchHeader::kOffsetHeaderVersion, 0x0100);
    folder.write("v2.qzi", bytesOf(second.Data(), BinPatchHeader::kSizeForm2));

    const auto path = [&](const char* name) { return BPath::FromFileSystemPath(folder.file(name)); };
    EXPECT_EQ(GetPatchHeaderSizeOfFile(path("i.qzi")), 222);
    EXPECT_EQ(GetPatchHeaderSizeOfFile(path("swapped.qzi")), 222);
    EXPECT_EQ(GetPatchHeaderSizeOfFile(path("v2.qzi")), 170);
    EXPECT_EQ(GetPatchHeaderSizeOfFile(path("short.qzi")), 0);
    EXPECT_EQ(GetPatchHeaderSizeOfFile(path("missing.qzi")), 0);
    EXPECT_TRUE(IsMonolithPatchFile(path("i.qzi")));
    EXPECT_TRUE(IsMonolithPatchFile(path("swapped.qzi")));
    // Form 2 files and files too short for a header simply count as not monolithic; neither is
    // reported as an error.
    EXPECT_FALSE(IsMonolithPatchFile(path("v2.qzi")));
    EXPECT_FALSE(IsMonolithPatchFile(path("short.qzi")));
    EXPECT_FALSE(HasPatchHeaderVersion1(path("i.qzi")));

    // The header query leaves the position where it was.
    BFile file;
    ASSERT_EQ(file.Open(path("i.qzi"), false, false, BFileBase::kAnyType, nullptr, nullptr), kFileOK);
    // Position 222 is just past the header, where the text body starts. The query has to look at
    // the start of the file, so an unchanged Tell shows that it goes back afterwards.
    ASSERT_EQ(file.Seek(222, kFileSeekBegin), kFileOK);
    EXPECT_EQ(file.GetPatchHeaderVersion(), 3);
    EXPECT_EQ(file.Tell(), 222u);
    uint8_t read[BinPatchHeader::kSize];
    ASSERT_EQ(file.Seek(0, kFileSeekBegin), kFileOK);
    ASSERT_EQ(file.Read(read, sizeof(read)), sizeof(read));
    EXPECT_TRUE(PatchHeaderDigestMatches(read));
}

} // namespace
