// The compressed sample header read into a sample's information record.

#include "engine/patch/BLoop.h"
#include "engine/patch/BSampleInfo.h"
#include "engine/processing/DFDStream.h"
#include "formats/codec/CompressedSampleReader.h"
#include "formats/files/BFileBase.h"

#include <mutex>
#include <vector>

namespace {

// Header reads of one record may run on several threads at once (the table
// below is installed once for all of them); the values they write are the
// same, written one thread at a time.
std::mutex& HeaderValuesLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

int32_t BSampleInfo::ReadCompressedInfo(BFileBase& file, BLoopArray* loops)
{
    CompressedSampleLayout layout;
    if (int32_t status = ReadCompressedSampleHeader(file, layout)) return status;

    // A record that has its table keeps it, as long as the table is one for a
    // file of this shape. Another thread's header read of the same record may
    // have installed it a moment ago, before it set the other values.
    const int64_t entries = int64_t(layout.blocks) + 1;
    const int32_t* installed = GetBlockOffsets();
    if (installed == nullptr) {
        std::vector<int32_t> table;
        if (int32_t status = ReadCompressedBlockTable(file, layout, table)) return status;
        installed = InstallBlockOffsets(table.data(), entries);
        if (installed == nullptr) return 4;
    }
    const std::lock_guard<std::mutex> guard(HeaderValuesLock());
    if (GetBlockOffsetCount() != entries || uint32_t(installed[layout.blocks]) != layout.header.dataSize) return 2;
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
