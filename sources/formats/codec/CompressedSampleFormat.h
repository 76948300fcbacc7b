#pragma once
// The program's own lossless sample format ("qcw"): a 120-byte header, a table
// of block positions and, per 512-frame block, one record per channel holding
// either packed differences or raw samples. Positions in the header count from
// the header's first byte, so a file may sit anywhere inside a container.

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "the codec reads its words in host order");

constexpr uint32_t kCompressedSampleMagic = 0xD69EA801u;
constexpr uint32_t kCompressedBlockMagic = 0x3E9A0C16u;
constexpr uint32_t kCompressedVersionWritten = 305;
constexpr uint32_t kCompressedVersionOldest = 304;
constexpr int32_t kCompressedBlockFrames = 512;
constexpr size_t kCompressedHeaderSize = 120;
constexpr size_t kCompressedRecordHeaderSize = 16;
constexpr int32_t kCompressedMaxChannels = 16;

// Header flags word: the samples are IEEE floats (only with 32 bits).
constexpr uint32_t kCompressedHeaderFloat = 1;
// Record flags: mid/side pair (first record of a two-channel block) and float samples.
constexpr uint16_t kCompressedRecordMidSide = 1;
constexpr uint16_t kCompressedRecordFloat = 2;

// Sample format codes of compressed samples: 16-bit, 24-bit, 32-bit integer, 32-bit float.
constexpr int32_t kCompressedFormat16 = 5;
constexpr int32_t kCompressedFormat24 = 6;
constexpr int32_t kCompressedFormat32 = 7;
constexpr int32_t kCompressedFormatFloat = 8;
constexpr bool IsCompressedFormatCode(int32_t code) { return code >= 5 && code <= 19; }

struct BCompressedSampleHeader {
    uint32_t magic = kCompressedSampleMagic;
    uint32_t version = kCompressedVersionWritten;
    uint16_t channels = 0;
    uint16_t bits = 0;
    uint32_t sampleRate = 0;
    uint32_t frames = 0;
    uint32_t tablePos = 0;
    uint32_t dataPos = 0;
    uint32_t dataSize = 0;
    uint32_t flags = 0;

    // Number of 512-frame blocks.
    uint32_t BlockCount() const { return uint32_t((uint64_t(frames) + 511) / 512); }
    // Format code from bits and flags; -1 when the bit depth is not 16, 24 or 32.
    int32_t FormatCode() const;

    void Serialize(uint8_t out[kCompressedHeaderSize]) const;
    // Little-endian or byte-swapped header; false when the magic matches in
    // neither order. `swapped` tells which.
    bool Parse(const uint8_t in[kCompressedHeaderSize], bool& swapped);
};

struct BCompressedBlockHeader {
    uint32_t magic = kCompressedBlockMagic;
    int32_t base = 0;
    int16_t op = 0;
    uint16_t flags = 0;
    uint32_t reserved = 0;

    static BCompressedBlockHeader Load(const uint8_t* bytes);
    void Store(uint8_t* bytes) const;
};
static_assert(sizeof(BCompressedBlockHeader) == kCompressedRecordHeaderSize);

// op 2..31 packs differences of that width; -16, -24, -32 are raw samples.
constexpr bool IsValidCompressedOp(int32_t op) { return (op >= 2 && op <= 31) || op == -16 || op == -24 || op == -32; }
constexpr size_t CompressedPayloadSize(int32_t op) { return 64u * size_t(op < 0 ? -op : op); }
constexpr size_t CompressedRecordSize(int32_t op) { return kCompressedRecordHeaderSize + CompressedPayloadSize(op); }
// Smallest and largest record: width 2, and raw 32-bit samples.
constexpr size_t kCompressedRecordMin = CompressedRecordSize(2);
constexpr size_t kCompressedRecordMax = CompressedRecordSize(-32);

// 2^-(bits-1) for 16, 24 and 32 bits; 0 for any other depth.
float CompressedScaleForBits(int32_t bits);
