/*
 * Describes a listed file by reading its header, choosing the reader by the kind of its row.
 * Sample rows are opened and their audio header is parsed; instrument, kit, multi and bank rows go
 * through the patch header reader. The record's kind tells the caller which of its fields were
 * meant to be filled.
 */
#include "tessaroui/browser/BrowserFileInfo.h"

#include "engine/parameters/EngineQueries.h"
#include "engine/patch/BSampleInfo.h"
#include "engine/patch/SampleFileReader.h"
#include "formats/files/BFile.h"
#include "formats/files/BPath.h"
#include "formats/files/PatchFileInfo.h"
#include "tessaroui/browser/BrowserFileListing.h"
#include "tessaroui/browser/FileInfoRecord.h"

namespace {

// The reader's file types: 0 WAV, 1 AIFF, 2 QCW, 4 SND; others have no
// reader here.
int32_t sampleFileType(const BPath& path)
{
    const std::string extension = path.GetExtensionUpper();
    if (extension == "WAV") return 0;
    if (extension == "AIF" || extension == "AIFF") return 1;
    if (extension == "QCW") return 2;
    if (extension == "SND") return 4;
    return -1;
}

void readSample(FileInfoRecord& record, const BPath& path, int32_t rowKind)
{
    BFile file;
    uint64_t size = 0;
    if (file.Open(path, false, false, BFileBase::kAnyType, &size, nullptr) != kFileOK) {
        // A foreign item that cannot be opened counts as having no information, while other sample
        // rows report an access error.
        record.kind = rowKind == BrowserKind::kForeignItem ? FileInfoRecord::kNoInfo : FileInfoRecord::kAccessError;
        return;
    }
    record.kind = FileInfoRecord::kSample;
    record.sizeBytes = static_cast<double>(size);
    BSampleInfo info;
    const int32_t type = sampleFileType(path);
    // Without a reader or a valid header the record remains a sample with its size, and the audio
    // fields keep the caller's values.
    if (type < 0 || ReadSampleFileInfo(info, file, type, nullptr) != kSampleLoaded) return;
    record.channels = info.channelCount;
    record.sampleRate = info.sampleRate;
    record.bitDepth = GetSampleFormatBitDepth(info.formatCode);
    record.frames = info.frameCount;
}

} // namespace

void ReadFileInfo(FileInfoRecord& record, const BPath& path, int32_t rowKind)
{
    record.fileName = path.GetFileName().ToString();
    if (IsBrowserSampleKind(rowKind)) {
        readSample(record, path, rowKind);
        return;
    }
    switch (rowKind) {
    case BrowserKind::kInstrument:
    case BrowserKind::kKit2:
    case BrowserKind::kKit3:
    case BrowserKind::kMulti:
    case BrowserKind::kBank:
        // The reader leaves the kind untouched on failure, so it is set here.
        if (!ReadInstrumentFileInfo(record, path)) record.kind = FileInfoRecord::kNoInfo;
        return;
    default: record.kind = FileInfoRecord::kNoInfo; return;
    }
}

bool ReadInstrumentFileInfo(FileInfoRecord& record, const BPath& path)
{
    BPatchFileInfo info;
    if (!ReadPatchFileInfo(info, path)) return false;
    record.kind = FileInfoRecord::kInstrument;
    record.fileName = info.fileName;
    // An empty text keeps the format text already in the record.
    if (!info.kindText.empty()) record.formatText = info.kindText;
    record.libraryName = info.libraryText;
    record.creatorText = info.creatorText;
    record.groupCount = info.groupCount;
    record.zoneCount = info.zoneCount;
    // This is the total size of the samples, not of the instrument file.
    record.sizeBytes = info.totalSampleSize;
    record.iconKind = static_cast<int32_t>(info.iconCode);
    return true;
}
