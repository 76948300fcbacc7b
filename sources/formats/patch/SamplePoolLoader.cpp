#include "formats/patch/SamplePoolLoader.h"

#include "engine/patch/BSamplePool.h"
#include "engine/patch/BSamplePoolItem.h"
#include "formats/files/BFile.h"
#include "formats/samples/SampleFileReader.h"
#include "formats/samples/SamplePlainData.h"

#include <cstring>

namespace {

// The kind a file's first bytes show, whatever its name says.
int32_t KindOfHeader(const uint8_t (&head)[12], uint64_t got)
{
    if (got >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0)
        return BSample::kFileWav;
    if (got >= 12 && std::memcmp(head, "FORM", 4) == 0 &&
        (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0))
        return BSample::kFileAiff;
    if (got >= 4 && std::memcmp(head, ".snd", 4) == 0)
        return BSample::kFileSnd;
    return BSample::kFileUnknown;
}

class PlainSampleFileAccess : public BSampleFileAccess {
public:
    int32_t ReadFileHeader(BSamplePoolItem& item) override
    {
        BFile file;
        if (file.Open(item.path, false, false, BFileBase::kAnyType, nullptr, nullptr) != 0)
            return kSampleCannotOpen;
        uint8_t head[12] = {};
        const uint64_t got = file.Read(head, sizeof head);
        item.sampleType = KindOfHeader(head, got);
        return kSampleLoaded;
    }

    int32_t ReadDetails(BSamplePoolItem& item, BSampleRequest& request, void*) override
    {
        if (item.sampleType == BSample::kFileUnknown)
            return kSampleLoaded;  // the pool answers for unknown kinds
        BFile file;
        if (file.Open(item.path, false, false, BFileBase::kAnyType, nullptr, nullptr) != 0)
            return kSampleCannotOpen;
        const int64_t readAhead = request.info.readAheadSize;
        const int32_t status = ReadSampleFileInfo(request.info, file, item.sampleType, &request.loops);
        request.info.readAheadSize = readAhead;
        if (status == kSampleLoaded) {
            request.rootKey = request.info.rootKey;
            request.detailsKnown = 1;
        }
        return status;
    }

    int32_t LoadData(BSamplePoolItem& item) override
    {
        BFile file;
        if (file.Open(item.path, false, false, BFileBase::kAnyType, nullptr, nullptr) != 0)
            return kSampleCannotOpen;
        if (file.Seek(item.info.dataOffset, kFileSeekBegin) != 0)
            return kSampleDamaged;
        const int32_t status = ReadSamplePlainData(item, file);
        return status == kSampleDataNotLoaded ? kSampleLoaded : status;
    }

    const char* GetStatusMessage(int32_t status) const override { return GetSampleLoadStatusMessage(status); }
};

PlainSampleFileAccess& Loader()
{
    static PlainSampleFileAccess loader;
    return loader;
}

} // namespace

void InstallSamplePoolLoader()
{
    BSamplePool::SetFileAccess(&Loader());
}

BSampleFileAccess& GetSamplePoolLoader()
{
    return Loader();
}
