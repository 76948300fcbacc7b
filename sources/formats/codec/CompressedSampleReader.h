#pragma once
// Reading the header and the block table of a compressed sample file. Every
// value read from the file is checked before it is used: a table that points
// outside the stored records, or records that could not be there, refuse the
// file instead of leading a later read outside the data.

#include "formats/codec/CompressedSampleFormat.h"

#include <cstdint>
#include <vector>

class BFileBase;

struct CompressedSampleLayout {
    BCompressedSampleHeader header;
    bool swapped = false;
    // File position of the header's first byte.
    uint64_t headerStart = 0;
    int32_t formatCode = -1;
    uint32_t blocks = 0;
};

// Statuses as the sample loader's: 0 read, 2 short or damaged, 5 not this format
// or not supported (wrong magic, version below 304, channels not 1..16, bits not
// 16/24/32). Reads at the file's current position.
int32_t ReadCompressedSampleHeader(BFileBase& file, CompressedSampleLayout& layout);

// The block table (blocks + 1 entries, the last one set to dataSize) into
// `table`; 2 when it is short, decreasing, beyond dataSize, or gives a block
// a size that no set of records can have. The file's position is left behind
// the table.
int32_t ReadCompressedBlockTable(BFileBase& file, const CompressedSampleLayout& layout, std::vector<int32_t>& table);

// Checks a table in memory against the layout (as ReadCompressedBlockTable does).
bool IsCompressedBlockTableSound(const CompressedSampleLayout& layout, const int32_t* table);
