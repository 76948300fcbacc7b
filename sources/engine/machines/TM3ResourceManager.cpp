/*
 * Keeps stretch-kit instances ready in a fixed table, so that a voice start only has to claim one.
 * Initialise probes the kit for its buffer size and lays out the scratch and the empty entries;
 * SetInstanceCount then fills entries or empties free ones. An entry goes from empty to free to
 * claimed and back to free. Filling, emptying and rate changes hold the lock, while claims rely on
 * the ready flag and a compare-exchange on the entry's state. A rate change either rebuilds the
 * pool or swaps the instances inside entries that voices keep.
 */
#include "engine/machines/TM3ResourceManager.h"

#include "engine/machines/BTM3ElastiqueWrapper.h"
#include "engine/machines/BTimeMachine3.h"
#include "engine/renderdata/BVoice.h"
#include "memory/BPoolMem.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

// A wrapper of type W built in a block of `pool`; null when the pool has none.
template <class W>
W* CreatePooledWrapper(BPoolMem* pool)
{
    void* block = pool != nullptr ? pool->Allocate(sizeof(W)) : nullptr;
    return block != nullptr ? new (block) W() : nullptr;
}

template <class W>
void DestroyPooledWrapper(W*& wrapper, BPoolMem* pool)
{
    if (wrapper == nullptr)
        return;
    // The object was built by placement new, so its destructor runs by hand before the block goes
    // back. The pool must be the one it came from; the pointer is nulled so that a second call
    // does nothing.
    wrapper->DestroyInstance();
    wrapper->~W();
    pool->Free(wrapper);
    wrapper = nullptr;
}

// The kit's own largest input block for the pool's factor range, times three
// (65536 frames when it gives none); 0 when the kit cannot be made.
template <class W>
int32_t ProbeKitFrames(int32_t channels, float sampleRate)
{
    W wrapper;
    if (wrapper.CreateInstance(channels, sampleRate) != 0 || !wrapper.HasInstance())
        return 0;
    const int32_t most = wrapper.GetMaxInputFrames(TM3ResourceManager::kMinFactor, TM3ResourceManager::kMaxFactor);
    wrapper.DestroyInstance();
    // A kit that reports 4096 frames gives 12288. The callers take 0 as failure.
    return most < 0 ? 65536 : 3 * most;
}

}  // namespace

// --- TM3VoiceData

BTM3ElastiqueBaseWrapper* TM3VoiceData::GetWrapper() const
{
    if (kind == TM3ResourceManager::kProKind)
        return proWrapper;
    return efficientWrapper;
}

bool TM3VoiceData::CreateInstance(int32_t newKind, BPoolMem* pool)
{
    // Only an empty entry may be filled, as a filled one would lose its wrapper and buffers here.
    if (state.load(std::memory_order_acquire) != kEmpty || pool == nullptr)
        return false;
    // Kept for DestroyInstance, which must return the wrapper to this same pool.
    pool_ = pool;
    kind = newKind;
    BTM3ElastiqueBaseWrapper* wrapper = nullptr;
    if (kind == TM3ResourceManager::kProKind) {
        proWrapper = CreatePooledWrapper<BTM3ElastiqueProWrapper>(pool);
        wrapper = proWrapper;
        ownBytes += static_cast<int64_t>(sizeof(BTM3ElastiqueProWrapper));
    } else {
        efficientWrapper = CreatePooledWrapper<BTM3ElastiqueEfficientWrapper>(pool);
        wrapper = efficientWrapper;
        ownBytes += static_cast<int64_t>(sizeof(BTM3ElastiqueEfficientWrapper));
    }
    // The channel buffers are laid out for at most 16 channels; they are
    // taken before the kit, whose creation is the costly part.
    const uint64_t bytes = static_cast<uint64_t>(frames) * channelCount * sizeof(float);
    bufferOwner = std::make_unique<BHeapMemAligned>();
    bufferOwner->SetAllocator(pool);
    // The size is worked out in 64 bits and checked because Allocate is given a 32-bit count. A
    // missing wrapper is caught here too, before it is used below.
    if (wrapper == nullptr || channelCount < 1 || channelCount > kMaxChannels || frames <= 0 || bytes > UINT32_MAX ||
        bufferOwner->Allocate(static_cast<uint32_t>(bytes), true) != kMemOK) {
        DestroyInstance();
        return false;
    }
    ownBytes += static_cast<int64_t>(bytes);
    float* data = static_cast<float*>(bufferOwner->GetData());
    // One block holds the channels one after the other: with 12288 frames, channel 1 starts at
    // float 12288.
    for (int32_t i = 0; i < channelCount; ++i)
        channelBuffers[i] = data + static_cast<size_t>(i) * frames;
    // Zeroed first, so that the value read after the creation covers this instance alone.
    BTM3ElastiqueBaseWrapper::SetKitByteCounter(0);
    if (wrapper->CreateInstance(channelCount, sampleRate) != 0 || !wrapper->HasInstance()) {
        DestroyInstance();
        return false;
    }
    kitBytes += BTM3ElastiqueBaseWrapper::GetKitByteCounter();
    // Comes last: the release half of the exchange makes the wrapper and buffers visible to the
    // voice that claims the entry.
    state.exchange(kFree, std::memory_order_acq_rel);
    return true;
}

// Works on a half-built or already empty entry as well, since each step accepts null;
// CreateInstance uses it to back out and the destructor runs it again. Frames, channel count and
// sample rate stay, so the entry can be filled anew.
void TM3VoiceData::DestroyInstance()
{
    state.exchange(kEmpty, std::memory_order_acq_rel);
    owner.store(nullptr, std::memory_order_release);
    DestroyPooledWrapper(proWrapper, pool_);
    DestroyPooledWrapper(efficientWrapper, pool_);
    bufferOwner.reset();
    for (float*& buffer : channelBuffers)
        buffer = nullptr;
    ownBytes = 0;
    kitBytes = 0;
}

// Sets the state without looking at the old one, so only the holder of a claimed entry may call
// it. On an empty entry it would offer voices an instance that is not there.
void TM3VoiceData::Release()
{
    owner.store(nullptr, std::memory_order_release);
    state.exchange(kFree, std::memory_order_acq_rel);
}

// --- TM3ResourceManager

TM3ResourceManager::TM3ResourceManager(float sampleRate, int32_t processingThreads, BPoolMem* pool)
    : sampleRate_(sampleRate), processingThreads_(std::max(processingThreads, 1)), pool_(pool)
{
    // Only the allocator is set here; the pool is not ready until Initialise has run.
    scratch_.SetAllocator(pool);
}

TM3ResourceManager::~TM3ResourceManager()
{
    ReleaseAll();
}

bool TM3ResourceManager::ProbeFrameCount()
{
    int32_t frames = 0;
    if (proChannels_ != 0) {
        frames = ProbeKitFrames<BTM3ElastiqueProWrapper>(proChannels_, sampleRate_);
        if (frames == 0)
            return false;
    }
    const int32_t efficient = ProbeKitFrames<BTM3ElastiqueEfficientWrapper>(efficientChannels_, sampleRate_);
    if (efficient == 0)
        return false;
    // The larger need of the two kinds, because any entry may later be filled with either.
    frames_ = std::max(frames, efficient);
    return true;
}

// The public calls take the lock and the Locked ones expect it held. SetSampleRate needs several
// of them under one lock, and std::mutex cannot be locked twice by the same thread.
bool TM3ResourceManager::Initialise(int32_t channels)
{
    std::lock_guard<std::mutex> guard(lock_);
    return InitialiseLocked(channels);
}

bool TM3ResourceManager::InitialiseLocked(int32_t channels)
{
    // Cleared before anything is torn down, so that ClaimEntry and GetScratchInput turn callers
    // away meanwhile.
    ready_.store(false, std::memory_order_release);
    // Entries still held go first: laying out fresh ones must not strand an
    // instance or a voice that holds one.
    DestroyEntriesLocked();
    // A pool whose kits cannot be made, or whose entries could not hold the
    // channels, would hand voices instances that do not exist.
    if (channels < 1 || channels > TM3VoiceData::kMaxChannels || !ProbeFrameCount())
        return false;
    // For 2 channels, 4 threads and 12288 frames this is 393216 bytes. A block of the same size is
    // kept and used again.
    const uint64_t needed = static_cast<uint64_t>(channels) * processingThreads_ * frames_ * sizeof(float);
    if (needed != scratchBytes_) {
        scratch_.Free();
        scratchBytes_ = 0;
        scratchData_ = nullptr;
        if (needed > UINT32_MAX || scratch_.Allocate(static_cast<uint32_t>(needed), true) != kMemOK)
            return false;
        scratchBytes_ = needed;
        scratchData_ = static_cast<float*>(scratch_.GetData());
    }
    scratchChannels_ = channels;
    entries_ = std::make_unique<TM3VoiceData[]>(kEntryCount);
    // The entries get their layout but stay empty; SetInstanceCount makes the instances.
    for (int32_t i = 0; i < kEntryCount; ++i) {
        entries_[i].frames = frames_;
        entries_[i].channelCount = channels;
        entries_[i].sampleRate = sampleRate_;
    }
    // Stored last with release, so that a thread that sees true also sees the entries and the
    // scratch.
    ready_.store(true, std::memory_order_release);
    return true;
}

void TM3ResourceManager::DestroyEntriesLocked()
{
    if (!entries_)
        return;
    for (int32_t i = 0; i < kEntryCount; ++i) {
        TM3VoiceData& entry = entries_[i];
        if (entry.state.load(std::memory_order_acquire) != TM3VoiceData::kClaimed)
            continue;
        // The voice's copy must not keep pointing into an entry that is gone.
        BVoice* voice = entry.owner.load(std::memory_order_acquire);
        if (voice != nullptr && voice->machine != nullptr && voice->machine->UsesVoiceDataPool()) {
            // The cast holds only because the machine has just said that it uses the pool. The
            // voice may have moved on to another entry, hence the comparison before releasing.
            auto* machine = static_cast<BTimeMachine3*>(voice->machine);
            if (machine->voiceEntry == &entry)
                machine->ReleaseVoiceData();
        }
    }
    // Each entry's destructor gives its wrapper and buffers back to the pool.
    entries_.reset();
    instanceBytes_ = 0;
}

bool TM3ResourceManager::ReleaseAll()
{
    std::lock_guard<std::mutex> guard(lock_);
    ready_.store(false, std::memory_order_release);
    const bool held = scratchBytes_ != 0 || entries_ != nullptr;
    DestroyEntriesLocked();
    scratch_.Free();
    scratchData_ = nullptr;
    scratchBytes_ = 0;
    return held;
}

int32_t TM3ResourceManager::SetInstanceCount(int32_t kind, int32_t voices)
{
    std::lock_guard<std::mutex> guard(lock_);
    return SetInstanceCountLocked(kind, voices);
}

int32_t TM3ResourceManager::SetInstanceCountLocked(int32_t kind, int32_t voices)
{
    if (!IsReady())
        return 0;
    int32_t count = 0;
    for (int32_t i = 0; i < kEntryCount; ++i)
        if (entries_[i].kind == kind && entries_[i].state.load(std::memory_order_acquire) != TM3VoiceData::kEmpty)
            ++count;
    // 8 voices ask for 10 instances, the spares included; 0 or fewer ask for none, not even
    // spares.
    const int32_t target = voices > 0 ? voices + kSpareInstances : 0;
    for (int32_t i = 0; i < kEntryCount && count < target; ++i) {
        TM3VoiceData& entry = entries_[i];
        if (entry.state.load(std::memory_order_acquire) != TM3VoiceData::kEmpty)
            continue;
        // Only instances that exist count: a failed creation must not stand
        // in for one. The next would fail for the same want of memory.
        if (!entry.CreateInstance(kind, pool_))
            break;
        instanceBytes_ += static_cast<uint64_t>(entry.ownBytes + entry.kitBytes);
        ++count;
    }
    // Only free entries are given up. Claimed ones stay with their voices, so the returned count
    // can remain above the target.
    for (int32_t i = 0; i < kEntryCount && count > target; ++i) {
        TM3VoiceData& entry = entries_[i];
        // A failed exchange overwrites this with the state it found, so it is set afresh for each
        // entry.
        int32_t expected = TM3VoiceData::kFree;
        if (entry.kind != kind ||
            !entry.state.compare_exchange_strong(expected, TM3VoiceData::kEmpty, std::memory_order_acq_rel))
            continue;
        // Must come before DestroyInstance, which zeroes both byte counts.
        instanceBytes_ -= static_cast<uint64_t>(entry.ownBytes + entry.kitBytes);
        entry.DestroyInstance();
        --count;
    }
    return count;
}

// Passing kEmpty does not count empty entries: it counts every entry of the kind that is not
// empty, free or claimed.
int32_t TM3ResourceManager::CountEntries(int32_t kind, int32_t state) const
{
    int32_t count = 0;
    for (int32_t i = 0; i < kEntryCount; ++i) {
        const int32_t now = entries_[i].state.load(std::memory_order_acquire);
        if (entries_[i].kind == kind && (state == TM3VoiceData::kEmpty ? now != TM3VoiceData::kEmpty : now == state))
            ++count;
    }
    return count;
}

int32_t TM3ResourceManager::CountInstances(int32_t kind) const
{
    if (!IsReady())
        return 0;
    return std::max(CountEntries(kind, TM3VoiceData::kEmpty) - kSpareInstances, 0);
}

int32_t TM3ResourceManager::CountFreeInstances(int32_t kind, bool includeSpare) const
{
    if (!IsReady())
        return 0;
    // With 3 free the result is 1, with 1 free it is -1.
    return CountEntries(kind, TM3VoiceData::kFree) - (includeSpare ? 0 : kSpareInstances);
}

BVoice* TM3ResourceManager::FindVoiceToSteal(const BVoice* asking, int32_t kind, int32_t mode) const
{
    if (!IsReady() || mode < 0 || mode > 4)
        return nullptr;
    BVoice* kept = nullptr;
    int64_t keptValue = 0;
    // Starting values for the strict comparisons below: modes 0, 2 and 3 look for the largest
    // value, 1 and 4 for the smallest. On a tie the entry with the lower index stays.
    switch (mode) {
    case 0: keptValue = -1; break;
    case 1: keptValue = UINT32_MAX; break;
    case 2: keptValue = 0; break;
    case 3: keptValue = -1; break;
    default: keptValue = 1000; break;
    }
    for (int32_t i = 0; i < kEntryCount; ++i) {
        const TM3VoiceData& entry = entries_[i];
        if (entry.kind != kind || entry.state.load(std::memory_order_acquire) != TM3VoiceData::kClaimed)
            continue;
        // A voice may have claimed the entry and not yet named itself.
        BVoice* voice = entry.owner.load(std::memory_order_acquire);
        if (voice == nullptr || voice == asking || voice->state == BVoice::kFadingOut)
            continue;
        int64_t value = 0;
        bool better = false;
        switch (mode) {
        case 0:
            value = voice->stealingOrder;
            better = value > keptValue;
            break;
        case 1:
            value = static_cast<uint32_t>(voice->endFrame);
            better = value < keptValue;
            break;
        case 2:
            value = static_cast<uint32_t>(voice->endFrame);
            better = value > keptValue;
            break;
        case 3:
            value = voice->key;
            better = value > keptValue;
            break;
        default:
            value = voice->key;
            better = value < keptValue;
            break;
        }
        if (better) {
            kept = voice;
            keptValue = value;
        }
    }
    return kept;
}

void TM3ResourceManager::SetSampleRate(float rate)
{
    if (std::fabs(rate - sampleRate_) <= 0.01f)
        return;
    std::lock_guard<std::mutex> guard(lock_);
    sampleRate_ = rate;
    if (!IsReady())
        return;
    // Counted before InitialiseLocked destroys the entries. The spares are taken off because
    // SetInstanceCountLocked adds them again: 10 instances become 8 voices and then 10 once more.
    // An unused kind gives -2, which asks for none.
    const int32_t efficient = CountEntries(kEfficientKind, TM3VoiceData::kEmpty) - kSpareInstances;
    const int32_t pro = CountEntries(kProKind, TM3VoiceData::kEmpty) - kSpareInstances;
    if (!InitialiseLocked(scratchChannels_))
        return;
    SetInstanceCountLocked(kEfficientKind, efficient);
    SetInstanceCountLocked(kProKind, pro);
}

bool TM3ResourceManager::ExchangeInstancesForRate(float rate, const BetweenBlocks& runBetweenBlocks)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!IsReady())
        return false;
    // After the exchange it holds the instances of the old rate, freed here
    // on return.
    std::vector<std::unique_ptr<platform::TimeStretcher>> fresh(kEntryCount);
    for (int32_t i = 0; i < kEntryCount; ++i) {
        const TM3VoiceData& entry = entries_[i];
        const BTM3ElastiqueBaseWrapper* wrapper = entry.GetWrapper();
        if (entry.state.load(std::memory_order_acquire) == TM3VoiceData::kEmpty || wrapper == nullptr)
            continue;
        // All replacements are made before any is put in, so a failure here leaves the pool as it
        // was.
        fresh[size_t(i)] = wrapper->MakeInstance(entry.channelCount, rate);
        if (fresh[size_t(i)] == nullptr)
            return false;
    }
    // The lock keeps entries from being filled or emptied since the first loop, so a null in fresh
    // still marks an empty one. Voices can claim and release without it, so state and owner are
    // read again here.
    runBetweenBlocks([&] {
        for (int32_t i = 0; i < kEntryCount; ++i) {
            TM3VoiceData& entry = entries_[i];
            if (fresh[size_t(i)] == nullptr)
                continue;
            BVoice* voice = entry.state.load(std::memory_order_acquire) == TM3VoiceData::kClaimed
                                ? entry.owner.load(std::memory_order_acquire)
                                : nullptr;
            auto* machine = voice != nullptr && voice->machine != nullptr && voice->machine->UsesVoiceDataPool()
                                ? static_cast<BTimeMachine3*>(voice->machine)
                                : nullptr;
            // A machine that no longer points at this entry must not be restarted because of it.
            if (machine != nullptr && machine->voiceEntry != &entry)
                machine = nullptr;
            // The position is read while the old instance is still in place; after the exchange
            // the note starts again from there.
            const double at = machine != nullptr ? machine->GetHeardPosition() : 0.0;
            entry.GetWrapper()->ExchangeInstance(fresh[size_t(i)]);
            entry.sampleRate = rate;
            if (machine != nullptr)
                machine->StartNote(at);
        }
        sampleRate_ = rate;
    });
    return true;
}

uint64_t TM3ResourceManager::GetMemoryUsed() const
{
    return scratchBytes_ + instanceBytes_;
}

int32_t TM3ResourceManager::GetVoiceCount(int32_t selector) const
{
    if (selector == kEfficientKind)
        return efficientVoices_;
    if (selector == kProKind)
        return proVoices_;
    return 0;
}

void TM3ResourceManager::SetVoiceCount(int32_t selector, int32_t value)
{
    // Only records the number; instances change through SetInstanceCount.
    if (selector == kEfficientKind)
        efficientVoices_ = value;
    else if (selector == kProKind)
        proVoices_ = value;
}

TM3VoiceData* TM3ResourceManager::ClaimEntry(int32_t kind, BVoice* owner)
{
    if (!IsReady())
        return nullptr;
    for (int32_t i = 0; i < kEntryCount; ++i) {
        TM3VoiceData& entry = entries_[i];
        int32_t expected = TM3VoiceData::kFree;
        // The exchange lets just one of several competing threads have the entry. The owner is
        // stored after it, so for a moment a claimed entry can have no owner.
        if (entry.kind == kind &&
            entry.state.compare_exchange_strong(expected, TM3VoiceData::kClaimed, std::memory_order_acq_rel)) {
            entry.owner.store(owner, std::memory_order_release);
            return &entry;
        }
    }
    return nullptr;
}

float* TM3ResourceManager::GetScratchInput(int32_t thread, int32_t channel) const
{
    if (!IsReady() || scratchData_ == nullptr || thread < 0 || thread >= processingThreads_ || channel < 0 ||
        channel >= scratchChannels_)
        return nullptr;
    // The stride is the channel count the scratch was sized for, so that no
    // region runs past its end.
    return scratchData_ + static_cast<size_t>(frames_) * scratchChannels_ * thread +
           static_cast<size_t>(frames_) * channel;
}

TM3VoiceData* TM3ResourceManager::GetEntry(int32_t index) const
{
    // The pointer stays the pool's own and ends with the entries, at the next Initialise or
    // ReleaseAll.
    return entries_ && index >= 0 && index < kEntryCount ? &entries_[index] : nullptr;
}
