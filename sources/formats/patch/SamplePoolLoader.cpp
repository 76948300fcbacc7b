#include "formats/patch/SamplePoolLoader.h"

#include "engine/parameters/EngineQueries.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/SampleFileReader.h"
#include "engine/patch/SamplePlainData.h"
#include "formats/codec/CompressedSampleFormat.h"
#include "formats/files/BFile.h"

#include <cstring>

namespace {

// The kind the name gives, unless the first bytes show a WAV or AIFF file,
// which is read as such whatever its name says. SND files have no signature.
int32_t KindOfHeader(int32_t named, const uint8_t (&head)[12], uint64_t got)
{
    if (got >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0)
        return BSample::kFileWav;
    if (got >= 12 && std::memcmp(head, "FORM", 4) == 0 &&
        (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0))
        return BSample::kFileAiff;
    return named;
}

// A record whose details were known beforehand (the one a patch stores) comes
// without its block table, which only the file's own header gives: that header
// is read again then. Patches written before their saver stored the copy's
// record describe the source a compressed copy was made from (a plain format,
// its data offset): the header is then looked for where that record's sample
// image begins. The read-ahead chosen for the item stays.
int32_t EnsureCompressedRecord(BSamplePoolItem& item, BFileBase& file)
{
    BSampleInfo& info = item.info;
    const bool compressed = IsCompressedFormatCode(info.formatCode);
    if (compressed && info.GetBlockOffsets() != nullptr)
        return kSampleLoaded;
    if (file.Seek(compressed ? info.dataOffset : info.headerOffset, kFileSeekBegin) != 0)
        return kSampleDamaged;
    const int64_t readAheadSize = info.readAheadSize;
    const int64_t readAheadStartFrame = info.readAheadStartFrame;
    // The compressed header carries no root key or tuning: the sample's own stay.
    const int32_t rootKey = info.rootKey;
    const float tuneFactor = info.tuneFactor;
    info.ReleaseBlockOffsets();
    const int32_t status = info.ReadCompressedInfo(file, nullptr);
    info.readAheadSize = readAheadSize;
    info.readAheadStartFrame = readAheadStartFrame;
    info.rootKey = rootKey;
    info.tuneFactor = tuneFactor;
    return status;
}

// The block records of a compressed sample into its memory, its record made
// whole first.
int32_t ReadCompressedData(BSamplePoolItem& item, BFileBase& file)
{
    if (int32_t status = EnsureCompressedRecord(item, file))
        return status;
    return item.ReadCompressedData(file);
}

// The record (and loops) of the sample's file read as `type`; the record's
// read-ahead stays what the caller set.
int32_t ReadInfoOfFile(const BSample& sample, int32_t type, BSampleInfo& info, BLoopArray* loops)
{
    BFile file;
    if (sample.OpenFile(file) != 0)
        return kSampleCannotOpen;
    const int64_t readAhead = info.readAheadSize;
    const int32_t status = ReadSampleFileInfo(info, file, type, loops);
    info.readAheadSize = readAhead;
    return status;
}

class PlainSampleFileAccess : public BSampleFileAccess {
public:
    int32_t ReadFileHeader(BSamplePoolItem& item) override
    {
        BFile file;
        if (item.OpenFile(file) != 0)
            return kSampleCannotOpen;
        const int32_t named = BSample::GetFileKindFromExtension(item.path.GetExtensionUpper());
        // The compressed format is known by its name alone; its reader checks the header.
        if (named == BSample::kFileCompressed) {
            item.sampleType = BSample::kFileCompressed;
            return kSampleLoaded;
        }
        uint8_t head[12] = {};
        const uint64_t got = file.Read(head, sizeof head);
        item.sampleType = KindOfHeader(named, head, got);
        return kSampleLoaded;
    }

    int32_t ReadDetails(BSamplePoolItem& item, BSampleRequest& request, void*) override
    {
        if (item.sampleType == BSample::kFileUnknown)
            return kSampleLoaded;  // the pool answers for unknown kinds
        const int32_t status = ReadInfoOfFile(item, item.sampleType, request.info, &request.loops);
        if (status == kSampleLoaded) {
            request.rootKey = request.info.rootKey;
            request.detailsKnown = 1;
        }
        return status;
    }

    int32_t LoadData(BSamplePoolItem& item) override
    {
        BFile file;
        if (item.OpenFile(file) != 0)
            return kSampleCannotOpen;
        if ((item.flags & BSample::kFlagDataResident) != 0 || (item.flags & BSample::kFlagInfoPresent) == 0)
            return kSampleDataNotLoaded;
        int32_t status = kSampleLoaded;
        if (item.sampleType == BSample::kFileCompressed) {
            status = ReadCompressedData(item, file);
        } else {
            if (file.Seek(item.info.dataOffset, kFileSeekBegin) != 0)
                return kSampleDamaged;
            status = ReadSamplePlainData(item, file);
        }
        return status;
    }

    int32_t ReadLoops(const BSample& sample, BLoopArray& loops) override
    {
        // A scratch record: the sample's own stays as it is.
        BSampleInfo scratch;
        scratch.Reset();
        return ReadInfoOfFile(sample, sample.sampleType, scratch, &loops);
    }

    const char* GetStatusMessage(int32_t status) const override { return GetSampleLoadStatusMessage(status); }
};

PlainSampleFileAccess& Loader()
{
    static PlainSampleFileAccess loader;
    return loader;
}

} // namespace

int32_t LoadSampleFileInfo(BSampleInfo& info, const BPath& path, BLoopArray* loops)
{
    const BSample sample(path, BSample::GetFileKindFromExtension(path.GetExtensionUpper()));
    info.readAheadSize = 0;
    return ReadInfoOfFile(sample, sample.sampleType, info, loops);
}

void InstallSamplePoolLoader()
{
    BSamplePool::SetFileAccess(&Loader());
}

BSampleFileAccess& GetSamplePoolLoader()
{
    return Loader();
}
