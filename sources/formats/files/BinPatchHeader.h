#pragma once
// The binary patch header at the start of every instrument, multi, bank, preset,
// group or zone image, output configuration and snapshot file: 36 bytes in the
// oldest form, 170 in the second and 222 in the current one. Written
// little-endian; readers also accept every field byte-reversed.

#include <cstddef>
#include <cstdint>

// A version as the files compare it: one byte per component, major first.
constexpr uint32_t MakeVersionNumber(uint32_t major, uint32_t minor, uint32_t patch, uint32_t build)
{
    return (major & 0xFF) << 24 | (minor & 0xFF) << 16 | (patch & 0xFF) << 8 | (build & 0xFF);
}

// The running application's version; the low byte is 255 so that files of
// one release stay readable by each other.
uint32_t GetAppVersionPacked();

enum BinPatchHeaderKind : uint16_t {
    kHeaderKindMulti = 0,
    kHeaderKindInstrument = 1,
    kHeaderKindBank = 2,
    kHeaderKindPreset = 3,
    kHeaderKindGroup = 4,
    kHeaderKindZones = 5,
    kHeaderKindOutputConfiguration = 6,
    kHeaderKindSnapshot = 7,
};

class BinPatchHeader {
public:
    static constexpr size_t kSize = 222;
    static constexpr size_t kSizeForm1 = 36;
    static constexpr size_t kSizeForm2 = 170;

    static constexpr uint32_t kMagic = 0x7FA89012;
    static constexpr uint32_t kFormatConstant = 0xEA37631A;
    static constexpr uint32_t kProductTag = 0x54657336; // "Tes6"
    static constexpr uint16_t kHeaderVersion = 0x0110;
    static constexpr uint32_t kFormatRevision = 139;
    static constexpr uint32_t kFlagProductCode = 0x10;
    static constexpr uint32_t kFlagLibraryCodeAsIs = 0x20;

    // Field offsets.
    static constexpr size_t kOffsetMagic = 0;
    static constexpr size_t kOffsetBodyLength = 4;
    static constexpr size_t kOffsetHeaderVersion = 8;
    static constexpr size_t kOffsetFormatConstant = 10;
    static constexpr size_t kOffsetKind = 14;
    static constexpr size_t kOffsetAppVersion = 16;
    static constexpr size_t kOffsetProductTag = 20;
    static constexpr size_t kOffsetTime = 24;
    static constexpr size_t kOffsetZoneCount = 32;
    static constexpr size_t kOffsetGroupCount = 34;
    static constexpr size_t kOffsetInstrumentCount = 36;
    static constexpr size_t kOffsetSampleSizeLow = 38;
    static constexpr size_t kOffsetMonolithMark = 42;
    static constexpr size_t kOffsetNeededVersion = 46;
    static constexpr size_t kOffsetSampleSizeHigh = 50;
    static constexpr size_t kOffsetIconIndex = 54;
    static constexpr size_t kOffsetAuthor = 58;
    static constexpr size_t kOffsetCategories = 66;
    static constexpr size_t kOffsetWebAddress = 69;
    static constexpr size_t kOffsetLibraryCode = 156;
    static constexpr size_t kOffsetFlags = 158;
    static constexpr size_t kOffsetChecksum = 162; // form 2
    static constexpr size_t kOffsetForm2Build = 166;
    // The oldest form keeps only these after its magic.
    static constexpr size_t kOffsetForm1SampleSize = 28;
    static constexpr size_t kOffsetForm1Library = 32;
    static constexpr size_t kOffsetDigest = 162;   // form 3
    static constexpr size_t kDigestSize = 16;
    static constexpr size_t kOffsetFormatRevision = 178;
    static constexpr size_t kOffsetBodyChecksum = 182;
    static constexpr size_t kOffsetBodyLengthDecompressed = 186;

    BinPatchHeader();

    // Every field's initial value but the kind and the digest.
    void Init();
    void InitMulti() { InitKind(kHeaderKindMulti); }
    void InitInstrument() { InitKind(kHeaderKindInstrument); }
    void InitBank() { InitKind(kHeaderKindBank); }
    void InitPreset() { InitKind(kHeaderKindPreset); }
    void InitGroup() { InitKind(kHeaderKindGroup); }
    void InitZones() { InitKind(kHeaderKindZones); }
    void InitOutputConfiguration() { InitKind(kHeaderKindOutputConfiguration); }
    void InitSnapshot() { InitKind(kHeaderKindSnapshot); }

    // 1 when the header must be byte-reversed before use; 0 also for an unknown
    // magic. Only the three magics of the newer forms are tested.
    static int32_t NeedsByteSwap(const uint8_t* header);
    int32_t NeedsByteSwap() const { return NeedsByteSwap(bytes_); }

    uint8_t* Data() { return bytes_; }
    const uint8_t* Data() const { return bytes_; }

    uint16_t GetU16(size_t offset) const;
    uint32_t GetU32(size_t offset) const;
    void SetU16(size_t offset, uint16_t value);
    void SetU32(size_t offset, uint32_t value);

private:
    void InitKind(uint16_t kind);

    uint8_t bytes_[kSize];
};

// The header's library id in coded form, as the loader hands it to the stream
// context: 0 when offset 156 holds a product code, the raw value when flagged
// as such, else its decimal digits as binary-coded decimal.
int32_t GetHeaderLibraryId(const BinPatchHeader& header);

// Whether the u32 is one of the six header magics.
bool IsPatchHeaderMagic(uint32_t value);
// Header form by the u16 header version: 1 below 0x100, 2 below 0x110, else 3.
int32_t PatchHeaderFormOfVersion(uint16_t version);
// 36, 170, 222 for forms 1..3, else 0.
int32_t PatchHeaderSizeOfForm(int32_t form);

// Byte reversal of every multi-byte field, in place.
void SwapPatchHeaderForm1(uint8_t* header);  // 36 bytes
void SwapPatchHeaderForm2(uint8_t* header);  // 170 bytes
void SwapPatchHeaderForm3(uint8_t* header);  // 222 bytes

// A header as a sound container keeps it, little-endian: one of the three
// current magics, the format constant and header version 0x110.
bool IsContainerPatchHeader(const uint8_t* header);

// Header form (1, 2, 3) of the first bytes of a file, or 0 when they hold no
// header (also when fewer than 36 bytes are given).
int32_t PatchHeaderFormOfBytes(const uint8_t* bytes, size_t length);

// The 170-byte form's checksum: over the byte-reversed header with the checksum
// field zeroed. The header is not changed.
uint32_t PatchHeaderChecksum(const uint8_t* header);
// The 222-byte form's digest: MD5 of a fixed prefix and the header with the
// digest bytes zeroed, into the 16 bytes at `digest`; the header is not
// changed. Write stores it; Matches compares. False when MD5 is not available.
bool ComputeHeaderDigest(const uint8_t* header, uint8_t* digest);
bool PatchHeaderWriteDigest(uint8_t* header);
bool PatchHeaderDigestMatches(const uint8_t* header);

// Header form of a memory buffer (through a memory file): 1, 2, 3 or 0.
int32_t GetPatchHeaderVersionOfBuffer(const void* buffer, uint32_t length);
// True when the buffer starts with a header of form 1.
bool IsBinaryPatchV1Data(const void* buffer, uint32_t length);
