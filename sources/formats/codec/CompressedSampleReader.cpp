/*
 * Reads the header and then the block table, refusing values that contradict each other or the
 * file's size. ReadCompressedSampleHeader must succeed first, because ReadCompressedBlockTable
 * takes its position, entry count and data size from the layout it fills.
 */
#include "formats/codec/CompressedSampleReader.h"

#include "formats/files/BFileBase.h"

#include <cstring>
#include <new>

int32_t ReadCompressedSampleHeader(BFileBase& file, CompressedSampleLayout& layout)
{
    layout = CompressedSampleLayout{};
    // Taken before the read moves the position, since the header's offsets count from here.
    layout.headerStart = file.Tell();
    if (layout.headerStart == BFileBase::kInvalidPosition) return 2;
    uint8_t bytes[kCompressedHeaderSize];
    if (file.Read(bytes, sizeof(bytes)) != sizeof(bytes)) return 2;
    BCompressedSampleHeader& h = layout.header;
    if (!h.Parse(bytes, layout.swapped)) return 5;
    if (h.version < kCompressedVersionOldest) return 5;
    layout.formatCode = h.FormatCode();
    if (layout.formatCode < 0) return 5;
    if (h.channels < 1 || h.channels > kCompressedMaxChannels) return 5;
    // Frames are a signed count elsewhere.
    if (h.frames > uint32_t(INT32_MAX)) return 2;
    layout.blocks = h.BlockCount();
    // The table and the records must lie where the header says, inside the file.
    const uint64_t tableBytes = 4 * (uint64_t(layout.blocks) + 1);
    const uint64_t size = file.GetSize();
    // When the reported size is 0 these range checks are skipped, and a short file shows up only
    // when a read falls short.
    if (size != 0) {
        if (layout.headerStart + h.tablePos + tableBytes > size) return 2;
        if (layout.headerStart + h.dataPos + uint64_t(h.dataSize) > size) return 2;
    }
    // Every block holds one record per channel, each of a bounded size.
    const uint64_t records = uint64_t(layout.blocks) * h.channels;
    // A record takes 144 to 2064 bytes, so 1000 stereo frames, with two blocks and four records,
    // need 576 to 8256. With no frames dataSize must be 0.
    if (h.dataSize < records * kCompressedRecordMin || h.dataSize > records * kCompressedRecordMax) return 2;
    return 0;
}

bool IsCompressedBlockTableSound(const CompressedSampleLayout& layout, const int32_t* table)
{
    const uint64_t minBlock = uint64_t(layout.header.channels) * kCompressedRecordMin;
    const uint64_t maxBlock = uint64_t(layout.header.channels) * kCompressedRecordMax;
    if (table[0] != 0) return false;
    for (uint32_t b = 0; b < layout.blocks; ++b) {
        // Entries go through uint32_t so that offsets from 2^31 up stay positive, and the 64-bit
        // difference turns negative when the table decreases.
        const int64_t span = int64_t(uint32_t(table[b + 1])) - int64_t(uint32_t(table[b]));
        if (span < int64_t(minBlock) || span > int64_t(maxBlock)) return false;
    }
    // With a start of 0 and growing entries, this equality also keeps every offset within
    // dataSize.
    return uint32_t(table[layout.blocks]) == layout.header.dataSize;
}

int32_t ReadCompressedBlockTable(BFileBase& file, const CompressedSampleLayout& layout, std::vector<int32_t>& table)
{
    const size_t entries = size_t(layout.blocks) + 1;
    if (file.Seek(int64_t(layout.headerStart + layout.header.tablePos), kFileSeekBegin) != 0) return 2;
    try {
        table.assign(entries, 0);
    } catch (const std::bad_alloc&) {
        return 4;
    }
    if (file.Read(table.data(), entries * 4) != entries * 4) return 2;
    // A written table ends with the records' total; an older one may end short of it.
    if (uint32_t(table[layout.blocks]) > layout.header.dataSize) return 2;
    table[layout.blocks] = int32_t(layout.header.dataSize);
    return IsCompressedBlockTableSound(layout, table.data()) ? 0 : 2;
}
