#include "engine/patch/BSample.h"

#include "memory/BPoolMem.h"
#include "memory/SampleMemory.h"
#include "engine/parameters/EngineQueries.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/patch/SampleLevelCurve.h"
#include "formats/files/BFile.h"
#include "engine/patch/ZeroXGrid.h"
#include "engine/patch/BSampleLoadStack.h"
#include "engine/patch/BSampleResidencyQueue.h"
#include "engine/patch/BStreamPage.h"
#include "engine/patch/BStreamingHooks.h"
#include "engine/sync/LiveValue.h"
#include "formats/codec/CompressedSampleFormat.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/Stream.h"
#include "formats/files/AudioFileProbes.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <shared_mutex>

namespace {

BSample* lastRead = nullptr;

// Load status 6 ("not allowed here") answers a load of data already resident.
constexpr int32_t kSampleLoadAlreadyResident = 6;

std::mutex& SampleResidencyLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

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

uint64_t BSample::NextSerial()
{
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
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
    if (IsRexExtension(upper)) return kFileRex;
    if (upper == "SND") return kFileSnd;
    return kFileUnknown;
}

BSample::BSample(const BPath& samplePath, int32_t type) : path(samplePath), sampleType(type)
{
    info.Clear();
    if (type == kFileUnknown) {
        BPath played = ZeroXGridPlayedPath(path);
        if (!(played == path)) {
            path = std::move(played);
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
    SampleLevelCurve::Forget(this);
    // A waiting request or a loaded page must not outlive the sample, nor a
    // queued background load; other samples' queued loads stay.
    if (streamPages != nullptr && streamPageCount > 0) UnloadSampleStreamPages(*this);
    FreeStreamTables();
    if (pendingLoads.exchange(0, std::memory_order_acq_rel) > 0) GetSampleLoadStack().Withdraw(this);
    GetSampleResidencyQueue().Withdraw(this);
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
    WithdrawDataResident();
    audioMemory.Free();
    ReturnToBufferPool(preloadBuffer);
    ReturnToBufferPool(workBuffer);
    std::atomic_ref<uint32_t>(flags).fetch_or(kFlagDataReleased, std::memory_order_relaxed);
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
    // Stored as the zone's own reference is, so that an instrument moved with
    // its samples names no file that is gone.
    context->AddPathWithMode(stream, path);
    SER::CheckWrite(stream);
}

int32_t BSample::Load()
{
    BSamplePoolItem* item = AsPoolItem();
    BSampleFileAccess* access = BSamplePool::GetFileAccess();
    if (item == nullptr || access == nullptr) return BSamplePool::kStatusCannotOpen;
    const int32_t status = access->LoadData(*item);
    if (status != 0 && status != BSamplePool::kStatusDataNotLoaded) return status;
    // Nothing read and nothing there: the record asks for no data.
    if (status == BSamplePool::kStatusDataNotLoaded && !IsDataResident()) return 0;
    // The render thread reads the data and the tables from the moment it
    // sees the flag: tables built anew, also around data already there, are
    // whole by then.
    if (info.readAheadSize != 0) {
        WithdrawDataResident();
        if (!BuildStreamTables()) {
            Unload();
            return BSamplePool::kStatusNoMemory;
        }
    }
    MarkDataResident(kFlagDataReleased);
    return 0;
}

int32_t BSample::LoadData()
{
    if ((flags & kFlagDataResident) != 0) return kSampleLoadAlreadyResident;
    return Load();
}

int32_t BSample::OpenFile(BFile& file) const
{
    return file.Open(path, false, false, BFileBase::kAnyType, nullptr, nullptr) == 0 ? BSamplePool::kStatusOK
                                                                                    : BSamplePool::kStatusCannotOpen;
}

bool BSample::ReadFileLoops(BLoopArray& loops) const
{
    BSampleFileAccess* access = BSamplePool::GetFileAccess();
    if (access == nullptr)
        return false;
    BLoopArray read = loops;
    if (access->ReadLoops(*this, read) != BSamplePool::kStatusOK)
        return false;
    loops = read;
    return true;
}

void BSample::Unload()
{
    // The render sees the data gone before its tables go.
    WithdrawDataResident();
    if (streamPages != nullptr && streamPageCount > 0) UnloadSampleStreamPages(*this);
    FreeStreamTables();
    ReleaseAudioMemory();
    residentStart = 0;
    residentBlocks = 0;
}

int32_t BSample::UpdateResidency()
{
    BSamplePoolItem* item = AsPoolItem();
    // Only pooled samples know the zones that play them.
    if (item == nullptr) return 0;
    std::lock_guard<std::mutex> guard(SampleResidencyLock());
    bool needed = false;
    for (BSampleUserLink* link = item->users.First(); link != nullptr && !needed; link = item->users.Next(*link))
        // Zones are purged and wanted again by other threads meanwhile.
        needed = link->user != nullptr && ReadLive(static_cast<BZone*>(link->user)->purged) == 0;
    const bool resident = (flags & kFlagDataResident) != 0;
    if (needed == resident) return 0;
    int32_t status = 0;
    if (needed) {
        status = LoadData();
    } else {
        // Requests still waiting would name pages about to go.
        if (info.readAheadSize != 0) ServeSampleStreamRequestsNow(this);
        Unload();
    }
    if (item->pool != nullptr) item->pool->NoteResidencyChange(*item);
    return status;
}

int32_t BSample::UpdateResidencyShared(BSample* sample)
{
    if (sample == nullptr) return 0;
    std::shared_lock<std::shared_mutex> pool(BSamplePool::Get().GetLock());
    return sample->UpdateResidency();
}

void BSample::Destroy()
{
    // The destructor stops the streaming and takes back this sample's queued loads.
    if (BSamplePoolItem* item = AsPoolItem()) {
        BPoolMem* memory = item->memoryPool;
        item->~BSamplePoolItem();
        if (memory != nullptr) memory->Free(item);
        return;
    }
    delete this;
}

int32_t BSample::DeleteFrames(int64_t first, int64_t count)
{
    const int64_t frames = info.frameCount;
    const int32_t bits = GetSampleFormatBitDepth(info.formatCode);
    const bool plain = !IsCompressedFormatCode(info.formatCode) && bits > 0 && bits % 8 == 0;
    if (!plain || info.readAheadSize != 0 || (flags & kFlagDataResident) == 0 || info.channelCount < 1) return -1;
    if (first < 0 || count < 0 || first > frames || count > frames - first) return -1;
    if (count == 0) return 0;
    const int64_t bytesPerFrame = int64_t(bits / 8) * info.channelCount;
    if (int64_t(audioMemory.GetSize()) < frames * bytesPerFrame) return -1;
    const int64_t remaining = frames - count;
    // In place: a failed reallocation then leaves a larger block holding the
    // same frames, never a sample without data.
    auto* data = static_cast<uint8_t*>(audioMemory.GetData());
    std::memmove(data + first * bytesPerFrame, data + (first + count) * bytesPerFrame,
                 size_t((frames - first - count) * bytesPerFrame));
    if (remaining > 0) {
        audioMemory.Reallocate(uint32_t(remaining * bytesPerFrame));
    } else {
        audioMemory.Free();
    }
    info.frameCount = remaining;
    info.dataLength = remaining * bytesPerFrame;
    return 0;
}
