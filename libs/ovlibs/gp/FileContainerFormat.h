#pragma once
// Byte layout of the file container: 256-byte metadata blocks at the start, then
// tables of contents (header, optional id map, entries, terminator, data). All
// integers are little-endian. Decoders validate what they read and never trust a
// length beyond the bytes they were given.

#include "gp/ByteOrder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace OV::GP::FileContainerFormat {

inline constexpr size_t kMetadataBlockSize = 256;
inline constexpr size_t kMarkerSize = 16;
inline constexpr char kMetadataMarker[] = "/\\ OV FC MTD  /\\";
inline constexpr char kTocMarker[] = "/\\ OV FC TOC  /\\";
static_assert(sizeof(kMetadataMarker) == kMarkerSize + 1 && sizeof(kTocMarker) == kMarkerSize + 1);

// Block size of header, entry and terminator blocks by TOC version.
inline constexpr uint32_t kLargeBlockVersion = 1;
inline constexpr size_t kLargeBlockSize = 640;
inline constexpr size_t kSmallBlockSize = 160;
inline constexpr size_t blockSizeForVersion(int32_t version)
{
    return version == static_cast<int32_t>(kLargeBlockVersion) ? kLargeBlockSize : kSmallBlockSize;
}
// Name field capacity in UTF-16 units, without the terminating NUL: 63 or 303.
inline constexpr size_t maxEntryNameUnits(size_t blockSize) { return blockSize / 2 - 17; }
inline constexpr size_t kEntryNameOffset = 32;
inline constexpr size_t kIdMapRecordSize = 8;

// Metadata block fields.
inline constexpr size_t kMetadataNameOffset = 66;
inline constexpr size_t kMetadataNameBytes = 66;
inline constexpr size_t kMaxContainerNameUnits = 32; // plus the NUL in the 33rd unit
inline constexpr size_t kMetadataKindOffset = 132;
inline constexpr size_t kMetadataValueOffset = 136;
inline constexpr size_t kMetadataCountOffset = 144;   // kind 1: payload length; kind 2: part count
inline constexpr size_t kMetadataPayloadOffset = 148; // bytes of payload after the block
inline constexpr uint32_t kMetadataKindPayload = 1;
inline constexpr uint32_t kMetadataKindPartInfo = 2;

using MetadataBlock = std::array<uint8_t, kMetadataBlockSize>;

inline uint32_t readU32(const uint8_t* p) { return loadLE32(p); }
inline uint64_t readU64(const uint8_t* p) { return loadLE64(p); }
inline void writeU32(uint8_t* p, uint32_t value) { storeLE32(p, value); }
inline void writeU64(uint8_t* p, uint64_t value) { storeLE64(p, value); }

// --- metadata blocks

// True when at least 16 bytes are given and they carry the metadata marker.
bool hasMetadataMarker(const uint8_t* bytes, size_t size);
uint32_t metadataKind(const MetadataBlock& block);
uint32_t metadataValue(const MetadataBlock& block);
uint32_t metadataCount(const MetadataBlock& block);
uint32_t metadataPayloadLength(const MetadataBlock& block);
std::u16string metadataName(const MetadataBlock& block);

MetadataBlock makePayloadBlock(uint32_t payloadLength);
MetadataBlock makePartInfoBlock(uint32_t value, uint32_t partCount);
// Replaces the name field; false (block unchanged) when the name does not fit.
bool setMetadataName(MetadataBlock& block, const std::u16string& name);

// --- table of contents

struct TocHeader {
    int32_t version = static_cast<int32_t>(kLargeBlockVersion);
    uint32_t count = 0;
    bool hasIdMap = false;
    uint64_t dataSize = 0;
};

struct TocEntry {
    uint64_t dataOffset = 0;
    uint32_t id = 0;
    uint32_t revision = 0;
    uint64_t userValue1 = 0;
    uint64_t userValue2 = 0;
    std::u16string name;
};

struct IdMapRecord {
    uint32_t index = 0;
    uint32_t id = 0;
};

// Version of a header from its first bytes (at least 4 must be given).
int32_t tocVersion(const uint8_t* bytes);
// Checks the zero field, the F0 fill and the marker; needs 48 bytes.
bool isTocHeader(const uint8_t* bytes, size_t size);
bool decodeTocHeader(const uint8_t* bytes, size_t size, TocHeader& out);
std::vector<uint8_t> encodeTocHeader(const TocHeader& header);

// Decodes an entry block of blockSize bytes; the name ends at the first NUL.
bool decodeTocEntry(const uint8_t* bytes, size_t blockSize, TocEntry& out);
// False when the name does not fit the block's name field.
bool encodeTocEntry(const TocEntry& entry, size_t blockSize, std::vector<uint8_t>& out);
std::vector<uint8_t> encodeTerminator(uint64_t dataSize, size_t blockSize);

std::vector<IdMapRecord> decodeIdMap(const uint8_t* bytes, size_t count);
std::vector<uint8_t> encodeIdMap(const std::vector<IdMapRecord>& records);

} // namespace OV::GP::FileContainerFormat
