#include "engine/patch/BSample.h"

#include "engine/memory/BPoolMem.h"
#include "engine/memory/SampleMemory.h"
#include "engine/patch/ZeroXGrid.h"
#include "engine/processing/BStreamingThread.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/Stream.h"

#include <cstdlib>

namespace {

BSample* lastRead = nullptr;

} // namespace

std::recursive_mutex& BSample::ReadLock()
{
    // Never destroyed: samples may still go during the process's static clean-up.
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

BSample* BSample::GetLastRead()
{
    std::lock_guard<std::recursive_mutex> guard(ReadLock());
    return lastRead;
}

void BSample::SetLastRead(BSample* sample)
{
    std::lock_guard<std::recursive_mutex> guard(ReadLock());
    lastRead = sample;
}

int32_t BSample::GetFileKindFromExtension(std::string_view upper)
{
    if (upper == "WAV") return kFileWav;
    if (upper == "AIF" || upper == "AIFF") return kFileAiff;
    if (upper == "QCW") return kFileCompressed;
    if (upper == "REX" || upper == "RX2" || upper == "RCY") return kFileRex;
    if (upper == "SND") return kFileSnd;
    return kFileUnknown;
}

BSample::BSample(const BPath& samplePath, int32_t type) : path(samplePath), sampleType(type)
{
    info.Clear();
    if (type == kFileUnknown && path.GetExtensionUpper() == "ZGR") {
        BPath wav = ResolveZeroXGridSamplePath(path);
        if (!wav.IsEmpty()) {
            path = std::move(wav);
            sampleType = GetFileKindFromExtension(path.GetExtensionUpper());
        }
    }
    Reset();
}

BSample::~BSample()
{
    {
        std::lock_guard<std::recursive_mutex> guard(ReadLock());
        if (lastRead == this) lastRead = nullptr;
    }
    // A waiting request or a loaded page must not outlive the sample.
    if (streamPages != nullptr && streamPageCount > 0) UnloadStreamPages(*this);
    ReleaseAudioMemory();
    editData.reset();
    ReleaseWorkBuffers();
    info.Reset();
    std::free(alignedBlock.data);
    alignedBlock = AlignedBlock{};
    for (AlignedFloats& values : alignedVectors) AlignedFloats().swap(values);
    // The buffers, the paths and the audio memory go with the members, in
    // reverse order.
}

void BSample::Reset()
{
    flags = 0;
    secondPath.Clear();
    for (BSampleBuffer& buffer : buffers) buffer.Reset();
    info.Reset();
    runCount = 0;
    runIndex = -1;
    runValue = 0;
}

void BSample::ReturnToBufferPool(void*& block)
{
    if (block == nullptr) return;
    if (bufferPool != nullptr) bufferPool->Free(block);
    block = nullptr;
}

void BSample::ReleaseAudioMemory()
{
    audioMemory.Free();
    ReturnToBufferPool(preloadBuffer);
    ReturnToBufferPool(workBuffer);
    flags &= ~kFlagDataResident;
    flags |= kFlagDataReleased;
}

void BSample::ReleaseWorkBuffers()
{
    for (void*& block : workBuffers) ReturnToBufferPool(block);
}

void BSample::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    if (version != kVersion) throw SER::BUnknownVersion();
    if (context == nullptr) throw SER::BStreamBadRead();
    const uint8_t mark = stream.readUInt8();
    SER::CheckRead(stream);
    BPath readPath;
    context->ReadPathRef(stream, readPath);
    sampleMark = mark;
    if (readPath.IsEmpty()) {
        Reset();
        path.Clear();
        return;
    }
    path = std::move(readPath);
}

void BSample::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    if (context == nullptr) throw SER::BStreamBadWrite();
    stream.writeUInt8(sampleMark);
    context->AddPath(stream, path);
    SER::CheckWrite(stream);
}
