#include "gp/FileContainerFormat.h"
#include "gp/ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace OV::GP::FileContainerFormat {

namespace {

constexpr uint8_t kHeaderFill = 0xF0;
constexpr uint8_t kTerminatorFill = 0xF1;
constexpr size_t kFillOffset = 8;
constexpr size_t kFillSize = 8;
constexpr size_t kTocMarkerOffset = 32;
constexpr size_t kTocCountOffset = 16;
constexpr size_t kTocFlagOffset = 20;
constexpr size_t kTocDataSizeOffset = 24;

void putMarker(uint8_t* p, const char* marker) { std::memcpy(p, marker, kMarkerSize); }

bool hasMarkerAt(const uint8_t* p, const char* marker) { return std::memcmp(p, marker, kMarkerSize) == 0; }

// UTF-16 units up to the first NUL within maxUnits.
std::u16string readUtf16(const uint8_t* p, size_t maxUnits)
{
    std::u16string text;
    for (size_t i = 0; i < maxUnits; ++i) {
        const char16_t unit = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
        if (unit == 0) break;
        text.push_back(unit);
    }
    return text;
}

void writeUtf16(uint8_t* p, const std::u16string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        p[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
        p[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
}

} // namespace

bool hasMetadataMarker(const uint8_t* bytes, size_t size)
{
    return size >= kMarkerSize && hasMarkerAt(bytes, kMetadataMarker);
}

uint32_t metadataKind(const MetadataBlock& block) { return readU32(block.data() + kMetadataKindOffset); }
uint32_t metadataValue(const MetadataBlock& block) { return readU32(block.data() + kMetadataValueOffset); }
uint32_t metadataCount(const MetadataBlock& block) { return readU32(block.data() + kMetadataCountOffset); }
uint32_t metadataPayloadLength(const MetadataBlock& block) { return readU32(block.data() + kMetadataPayloadOffset); }

std::u16string metadataName(const MetadataBlock& block)
{
    return readUtf16(block.data() + kMetadataNameOffset, kMetadataNameBytes / 2);
}

MetadataBlock makePayloadBlock(uint32_t payloadLength)
{
    MetadataBlock block{};
    putMarker(block.data(), kMetadataMarker);
    writeU32(block.data() + kMetadataKindOffset, kMetadataKindPayload);
    writeU32(block.data() + kMetadataCountOffset, payloadLength);
    writeU32(block.data() + kMetadataPayloadOffset, payloadLength);
    return block;
}

MetadataBlock makePartInfoBlock(uint32_t value, uint32_t partCount)
{
    MetadataBlock block{};
    putMarker(block.data(), kMetadataMarker);
    writeU32(block.data() + kMetadataKindOffset, kMetadataKindPartInfo);
    writeU32(block.data() + kMetadataValueOffset, value);
    writeU32(block.data() + kMetadataCountOffset, std::max<uint32_t>(partCount, 1));
    return block;
}

bool setMetadataName(MetadataBlock& block, const std::u16string& name)
{
    if (name.size() > kMaxContainerNameUnits) return false;
    std::fill_n(block.data() + kMetadataNameOffset, kMetadataNameBytes, uint8_t{0});
    writeUtf16(block.data() + kMetadataNameOffset, name);
    return true;
}

int32_t tocVersion(const uint8_t* bytes) { return static_cast<int32_t>(readU32(bytes)); }

bool isTocHeader(const uint8_t* bytes, size_t size)
{
    if (size < kTocMarkerOffset + kMarkerSize) return false;
    if (readU32(bytes + 4) != 0) return false;
    for (size_t i = 0; i < kFillSize; ++i)
        if (bytes[kFillOffset + i] != kHeaderFill) return false;
    return hasMarkerAt(bytes + kTocMarkerOffset, kTocMarker);
}

bool decodeTocHeader(const uint8_t* bytes, size_t size, TocHeader& out)
{
    if (!isTocHeader(bytes, size)) return false;
    out.version = tocVersion(bytes);
    out.count = readU32(bytes + kTocCountOffset);
    out.hasIdMap = (bytes[kTocFlagOffset] & 1) != 0;
    out.dataSize = readU64(bytes + kTocDataSizeOffset);
    return true;
}

std::vector<uint8_t> encodeTocHeader(const TocHeader& header)
{
    std::vector<uint8_t> block(blockSizeForVersion(header.version), 0);
    writeU32(block.data(), static_cast<uint32_t>(header.version));
    std::fill_n(block.data() + kFillOffset, kFillSize, kHeaderFill);
    writeU32(block.data() + kTocCountOffset, header.count);
    block[kTocFlagOffset] = header.hasIdMap ? 1 : 0;
    writeU64(block.data() + kTocDataSizeOffset, header.dataSize);
    putMarker(block.data() + kTocMarkerOffset, kTocMarker);
    return block;
}

bool decodeTocEntry(const uint8_t* bytes, size_t blockSize, TocEntry& out)
{
    if (blockSize < kEntryNameOffset + 2) return false;
    out.dataOffset = readU64(bytes);
    out.id = readU32(bytes + 8);
    out.revision = readU32(bytes + 12);
    out.userValue1 = readU64(bytes + 16);
    out.userValue2 = readU64(bytes + 24);
    out.name = readUtf16(bytes + kEntryNameOffset, (blockSize - kEntryNameOffset) / 2);
    return true;
}

bool encodeTocEntry(const TocEntry& entry, size_t blockSize, std::vector<uint8_t>& out)
{
    if (entry.name.size() > maxEntryNameUnits(blockSize)) return false;
    out.assign(blockSize, 0);
    writeU64(out.data(), entry.dataOffset);
    writeU32(out.data() + 8, entry.id);
    writeU32(out.data() + 12, entry.revision);
    writeU64(out.data() + 16, entry.userValue1);
    writeU64(out.data() + 24, entry.userValue2);
    writeUtf16(out.data() + kEntryNameOffset, entry.name);
    return true;
}

std::vector<uint8_t> encodeTerminator(uint64_t dataSize, size_t blockSize)
{
    std::vector<uint8_t> block(blockSize, 0);
    writeU64(block.data(), dataSize);
    std::fill_n(block.data() + kFillOffset, kFillSize, kTerminatorFill);
    putMarker(block.data() + kTocMarkerOffset, kTocMarker);
    return block;
}

std::vector<IdMapRecord> decodeIdMap(const uint8_t* bytes, size_t count)
{
    std::vector<IdMapRecord> records(count);
    for (size_t i = 0; i < count; ++i) {
        records[i].index = readU32(bytes + i * kIdMapRecordSize);
        records[i].id = readU32(bytes + i * kIdMapRecordSize + 4);
    }
    return records;
}

std::vector<uint8_t> encodeIdMap(const std::vector<IdMapRecord>& records)
{
    std::vector<uint8_t> bytes(records.size() * kIdMapRecordSize);
    for (size_t i = 0; i < records.size(); ++i) {
        writeU32(bytes.data() + i * kIdMapRecordSize, records[i].index);
        writeU32(bytes.data() + i * kIdMapRecordSize + 4, records[i].id);
    }
    return bytes;
}

} // namespace OV::GP::FileContainerFormat
