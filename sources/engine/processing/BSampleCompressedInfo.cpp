// The compressed sample header read into a sample's information record.

#include "engine/patch/BLoop.h"
#include "engine/patch/BSampleInfo.h"
#include "engine/processing/DFDStream.h"
#include "formats/codec/CompressedSampleReader.h"
#include "formats/files/BFileBase.h"

#include <cstring>
#include <vector>

int32_t BSampleInfo::ReadCompressedInfo(BFileBase& file, BLoopArray* loops)
{
    CompressedSampleLayout layout;
    if (int32_t status = ReadCompressedSampleHeader(file, layout)) return status;

    // A record that has its table keeps it, as long as it was read for a file of
    // the same shape (its length is that of the earlier header's block count).
    if (GetBlockOffsets() != nullptr) {
        if (valid == 0 || frameCount != int64_t(layout.header.frames) || channelCount != layout.header.channels ||
            dataLength != int64_t(layout.header.dataSize)) {
            return 2;
        }
    } else {
        std::vector<int32_t> table;
        if (int32_t status = ReadCompressedBlockTable(file, layout, table)) return status;
        int32_t* installed = AllocateBlockOffsets(int64_t(table.size()));
        if (installed == nullptr) return 4;
        std::memcpy(installed, table.data(), table.size() * sizeof(int32_t));
    }
    blockDataOffset = layout.header.dataPos;

    formatCode = layout.formatCode;
    sampleRate = int32_t(layout.header.sampleRate);
    channelCount = layout.header.channels;
    frameCount = layout.header.frames;
    dataOffset = int64_t(layout.headerStart);
    headerOffset = int64_t(layout.headerStart);
    rootKey = 60;
    tuneFactor = 1.0f;
    bigEndian = layout.swapped ? 1 : 0;
    dataLength = layout.header.dataSize;
    valid = 1;
    if (!readAheadOff)
        DFDStream::ComputeStartPosition(*this, int32_t(layout.header.bits), channelCount, frameCount);
    if (loops != nullptr) loops->Reset();
    return 0;
}
