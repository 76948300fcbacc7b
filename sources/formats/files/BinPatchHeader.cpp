/*
 * Keeps the binary patch header as raw little-endian bytes and interprets them through offsets, so
 * no struct layout or machine byte order is involved. Readers recognise a header by its magic,
 * reverse it in place when it was written the other way round, and only then read fields or
 * compare the digest. Writers call one of the Init methods, fill in their fields and store the
 * digest last, because any later change makes it stale. The free functions work on plain byte
 * pointers and rely on the caller for the length unless they take one.
 */
#include "formats/files/BinPatchHeader.h"

#include "formats/files/BFileMem.h"
#include "formats/files/LibraryFolders.h"
#include "gp/ByteOrder.h"
#include "gp/Digest.h"

#include <cstring>
#include <ctime>
#include <vector>

namespace {

// Patch files of this format generation require 6.6 to be read; the application
// speaks that generation, so it reports itself as 6.6.
constexpr uint32_t kAppVersionMajor = 6;
constexpr uint32_t kAppVersionMinor = 6;
constexpr uint32_t kAppVersionPatch = 0;

// Hashed in front of the header so that the digest is this format's own.
constexpr uint8_t kDigestPrefix[2] = {0x54, 0x73};

// The three magics used for the swap test are a subset of these six. A reversed header with one of
// the other three is still recognised by PatchHeaderFormOfBytes, but NeedsByteSwap answers 0 for
// it.
constexpr uint32_t kMagics[6] = {0x7FA89012, 0xB36EE55E, 0xAB85EF01, 0xA4D6E55A, 0x74B5A69B, 0x10874353};
constexpr uint32_t kSwapTestMagics[3] = {0x10874353, 0x7FA89012, 0xAB85EF01};

uint32_t Reverse32(uint32_t value)
{
    return __builtin_bswap32(value);
}

void Swap32At(uint8_t* header, size_t offset)
{
    std::swap(header[offset], header[offset + 3]);
    std::swap(header[offset + 1], header[offset + 2]);
}

void Swap16At(uint8_t* header, size_t offset)
{
    std::swap(header[offset], header[offset + 1]);
}

bool IsSwapTestMagic(uint32_t value)
{
    for (uint32_t magic : kSwapTestMagics)
        if (value == magic) return true;
    return false;
}

} // namespace

// Works on a copy, so the caller's header stays intact. The hashed buffer is 2 + 222 = 224 bytes.
bool ComputeHeaderDigest(const uint8_t* header, uint8_t* digest)
{
    uint8_t hashed[sizeof(kDigestPrefix) + BinPatchHeader::kSize];
    std::memcpy(hashed, kDigestPrefix, sizeof(kDigestPrefix));
    uint8_t* copy = hashed + sizeof(kDigestPrefix);
    std::memcpy(copy, header, BinPatchHeader::kSize);
    // The digest cannot cover itself; zeroing its field gives the same input when writing and when
    // comparing.
    std::memset(copy + BinPatchHeader::kOffsetDigest, 0, BinPatchHeader::kDigestSize);
    const std::vector<uint8_t> md5 = OV::GP::digestBytes(hashed, sizeof(hashed), OV::GP::kDigestMD5);
    if (md5.size() != BinPatchHeader::kDigestSize) return false;
    std::memcpy(digest, md5.data(), md5.size());
    return true;
}

uint32_t GetAppVersionPacked()
{
    // Packs to 0x060600FF. With 255 as the lowest byte, a file that needs any build of 6.6.0
    // passes the readers' comparison.
    return MakeVersionNumber(kAppVersionMajor, kAppVersionMinor, kAppVersionPatch, 255);
}

BinPatchHeader::BinPatchHeader()
{
    std::memset(bytes_, 0, sizeof(bytes_));
}

uint16_t BinPatchHeader::GetU16(size_t offset) const
{
    // An offset whose field would pass the end reads as 0, and the setters drop such a write. The
    // last valid u16 offset is 220, the last u32 offset 218.
    return offset + 2 <= kSize ? OV::GP::loadLE16(bytes_ + offset) : 0;
}

uint32_t BinPatchHeader::GetU32(size_t offset) const
{
    return offset + 4 <= kSize ? OV::GP::loadLE32(bytes_ + offset) : 0;
}

void BinPatchHeader::SetU16(size_t offset, uint16_t value)
{
    if (offset + 2 <= kSize) OV::GP::storeLE16(bytes_ + offset, value);
}

void BinPatchHeader::SetU32(size_t offset, uint32_t value)
{
    if (offset + 4 <= kSize) OV::GP::storeLE32(bytes_ + offset, value);
}

// The digest kept here is the old one and does not match the new content until
// PatchHeaderWriteDigest runs.
void BinPatchHeader::Init()
{
    // Everything but the kind and the digest starts from zero.
    uint8_t digest[kDigestSize];
    std::memcpy(digest, bytes_ + kOffsetDigest, kDigestSize);
    const uint16_t kind = GetU16(kOffsetKind);
    std::memset(bytes_, 0, sizeof(bytes_));
    std::memcpy(bytes_ + kOffsetDigest, digest, kDigestSize);
    SetU16(kOffsetKind, kind);

    SetU32(kOffsetMagic, kMagic);
    SetU32(kOffsetBodyLength, 0);
    SetU16(kOffsetHeaderVersion, kHeaderVersion);
    SetU32(kOffsetFormatConstant, kFormatConstant);
    SetU32(kOffsetAppVersion, GetAppVersionPacked());
    SetU32(kOffsetProductTag, kProductTag);
    SetU32(kOffsetTime, static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr))));
    // With this flag set, GetHeaderLibraryId returns the library code unconverted.
    SetU32(kOffsetFlags, kFlagLibraryCodeAsIs);
    SetU32(kOffsetFormatRevision, kFormatRevision);
}

void BinPatchHeader::InitKind(uint16_t kind)
{
    Init();
    SetU16(kOffsetKind, kind);
}

// A header starting with the bytes 7F A8 90 12 loads as 0x1290A87F, which is no magic, but its
// reversal 0x7FA89012 is, so the answer is 1.
int32_t BinPatchHeader::NeedsByteSwap(const uint8_t* header)
{
    if (header == nullptr) return 0;
    const uint32_t magic = OV::GP::loadLE32(header);
    if (IsSwapTestMagic(magic)) return 0;
    return IsSwapTestMagic(Reverse32(magic)) ? 1 : 0;
}

bool IsPatchHeaderMagic(uint32_t value)
{
    for (uint32_t magic : kMagics)
        if (value == magic) return true;
    return false;
}

bool IsContainerPatchHeader(const uint8_t* header)
{
    return header != nullptr && IsSwapTestMagic(OV::GP::loadLE32(header + BinPatchHeader::kOffsetMagic)) &&
           OV::GP::loadLE32(header + BinPatchHeader::kOffsetFormatConstant) == BinPatchHeader::kFormatConstant &&
           OV::GP::loadLE16(header + BinPatchHeader::kOffsetHeaderVersion) == BinPatchHeader::kHeaderVersion;
}

int32_t PatchHeaderFormOfVersion(uint16_t version)
{
    // The limits belong to the higher form: 0xFF gives 1, 0x100 and 0x10F give 2, 0x110 gives 3.
    if (version < 0x100) return 1;
    if (version < 0x110) return 2;
    return 3;
}

int32_t PatchHeaderSizeOfForm(int32_t form)
{
    switch (form) {
    case 1: return static_cast<int32_t>(BinPatchHeader::kSizeForm1);
    case 2: return static_cast<int32_t>(BinPatchHeader::kSizeForm2);
    case 3: return static_cast<int32_t>(BinPatchHeader::kSize);
    default: return 0;
    }
}

// The layout differs from the later forms: offset 10 holds a 16-bit field here and a 32-bit one
// there. Like the other two, this swap undoes itself when applied twice.
void SwapPatchHeaderForm1(uint8_t* header)
{
    for (size_t offset : {0, 4, 12, 16, 24, 28, 32})
        Swap32At(header, offset);
    for (size_t offset : {8, 10, 20, 22})
        Swap16At(header, offset);
}

void SwapPatchHeaderForm2(uint8_t* header)
{
    // Bytes 58 to 153 are left in place; the author, categories and web address begin in that
    // range.
    for (size_t offset : {0, 4, 10, 16, 20, 24, 38, 42, 46, 50, 54, 158, 162, 166})
        Swap32At(header, offset);
    for (size_t offset : {8, 14, 28, 30, 32, 34, 36, 154, 156})
        Swap16At(header, offset);
}

void SwapPatchHeaderForm3(uint8_t* header)
{
    // As form 2 but for the digest, which is bytes, not numbers.
    for (size_t offset : {0, 4, 10, 16, 20, 24, 38, 42, 46, 50, 54, 158, 178, 182, 186})
        Swap32At(header, offset);
    for (size_t offset : {8, 14, 28, 30, 32, 34, 36, 154, 156})
        Swap16At(header, offset);
}

int32_t PatchHeaderFormOfBytes(const uint8_t* bytes, size_t length)
{
    // 36 bytes are enough to name the form, so an answer of 3 does not mean that all 222 bytes are
    // present.
    if (bytes == nullptr || length < BinPatchHeader::kSizeForm1) return 0;
    if (IsPatchHeaderMagic(OV::GP::loadLE32(bytes))) return PatchHeaderFormOfVersion(OV::GP::loadLE16(bytes + 8));
    uint8_t swapped[BinPatchHeader::kSizeForm1];
    std::memcpy(swapped, bytes, sizeof(swapped));
    // The form is still unknown here, but magic and version lie at offsets 0 and 8 with the same
    // widths in all three forms, so the shortest swap puts both right.
    SwapPatchHeaderForm1(swapped);
    if (IsPatchHeaderMagic(OV::GP::loadLE32(swapped))) return PatchHeaderFormOfVersion(OV::GP::loadLE16(swapped + 8));
    return 0;
}

// Reads 170 bytes without a null check, so the caller must provide them.
uint32_t PatchHeaderChecksum(const uint8_t* header)
{
    uint8_t copy[BinPatchHeader::kSizeForm2];
    std::memcpy(copy, header, sizeof(copy));
    std::memset(copy + BinPatchHeader::kOffsetChecksum, 0, 4);
    SwapPatchHeaderForm2(copy);
    uint32_t sum = 0;
    for (size_t i = 0; i < sizeof(copy); ++i) {
        // Each byte is added up to four times, at different shifts. For i = 0 the bytes 0 to 3 are
        // shifted by 0, 8, 16 and 24; for i = 1 the shifts are 1, 9, 17 and 0. No shift exceeds
        // 24, so a single term fits in 32 bits, while the sum wraps.
        for (size_t k = 0; k < 4 && i + k < sizeof(copy); ++k)
            sum += uint32_t(copy[i + k]) << ((i + 8 * k) % 25);
    }
    return sum;
}

bool PatchHeaderWriteDigest(uint8_t* header)
{
    uint8_t digest[BinPatchHeader::kDigestSize];
    if (header == nullptr || !ComputeHeaderDigest(header, digest)) return false;
    std::memcpy(header + BinPatchHeader::kOffsetDigest, digest, sizeof(digest));
    return true;
}

bool PatchHeaderDigestMatches(const uint8_t* header)
{
    uint8_t digest[BinPatchHeader::kDigestSize];
    // A null header or a missing MD5 counts as a mismatch, so readers refuse the patch in both
    // cases.
    if (header == nullptr || !ComputeHeaderDigest(header, digest)) return false;
    return std::memcmp(header + BinPatchHeader::kOffsetDigest, digest, sizeof(digest)) == 0;
}

int32_t GetPatchHeaderVersionOfBuffer(const void* buffer, uint32_t length)
{
    BFileMem file;
    // A buffer that cannot be opened gives 0, the same answer as one without a header.
    if (file.OpenMemory(buffer, length, false) != kFileOK) return 0;
    return file.GetPatchHeaderVersion();
}

bool IsBinaryPatchV1Data(const void* buffer, uint32_t length)
{
    return GetPatchHeaderVersionOfBuffer(buffer, length) == 1;
}

int32_t GetHeaderLibraryId(const BinPatchHeader& header)
{
    const uint32_t flags = header.GetU32(BinPatchHeader::kOffsetFlags);
    const uint16_t raw = header.GetU16(BinPatchHeader::kOffsetLibraryCode);
    // The product flag is tested first and wins when both flags are set.
    if ((flags & BinPatchHeader::kFlagProductCode) != 0)
        return 0;
    if ((flags & BinPatchHeader::kFlagLibraryCodeAsIs) != 0)
        return raw;
    // A raw value of 123 becomes 0x123.
    return static_cast<int32_t>(ToLibraryBcd(raw));
}
