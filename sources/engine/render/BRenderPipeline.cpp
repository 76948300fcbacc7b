#include "engine/render/BRenderPipeline.h"

#include "engine/processing/BChangeFlags.h"
#include "engine/patch/BStreamPage.h"
#include "engine/render/BVoiceRenderer.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "formats/files/BAppSettings.h"
#include "engine/voices/BVoicePool.h"
#include "engine/sync/LiveValue.h"
#include "engine/units/BFXDataCollector.h"

#include "dsp/BufferKernels.h"
#include "engine/units/BContMod.h"
#include "engine/modulation/ModulatorParameterTransfer.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BEffectChain.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BEffectChain.h"
#include "engine/renderdata/BVoice.h"
#include "engine/patch/MonotonicClock.h"
#include "engine/renderdata/VoiceBufferOps.h"
#include "engine/render/BRenderHooks.h"
#include "engine/render/ForEachSlotProgram.h"
#include "engine/render/OutputCompensation.h"
#include "engine/units/BRenderThreadArea.h"
#include "platform/CpuPause.h"
#include "platform/CycleClock.h"
#include "platform/CurrentThreadId.h"
#include "platform/FloatingPointMode.h"
#include "platform/ThreadPriority.h"
#include "platform/MemoryLock.h"
#include "platform/ThreadName.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

// The pipeline lays one area per thread into its render memory.
static_assert(sizeof(BRenderThreadArea) <= BRenderPipeline::kRenderAreaBytes,
              "a thread's render area must fit its share of the render memory");

namespace {

using RS = BEngineRenderState;

// How long the audio thread watches for its helpers' last lanes before it
// sleeps on them: about what a wake-up takes on a virtual machine, and what
// a lane or two of a busy block take.
constexpr double kHelperSpinMs = 0.03;
// How long a helper done with its share watches for the next stage before it
// sleeps: the next stage of the same block, or the next block when blocks
// come back to back. Real-time blocks come a millisecond or more apart; the
// helper is asleep long before.
constexpr double kStageSpinMs = 0.06;

bool sampleReady(const BVoice* voice)
{
    // A voice without a sample has nothing to wait for.
    return voice->sample == nullptr || voice->sample->IsDataResident();
}

// Whether any slot's flag is set, eight at a time: most blocks have none set.
bool anySlotFlag(const bool (&flags)[RS::kSlots])
{
    uint64_t words[RS::kSlots / 8];
    std::memcpy(words, flags, sizeof words);
    uint64_t any = 0;
    for (uint64_t word : words)
        any |= word;
    return any != 0;
}

// One bit a slot that had voices, fed meters or was not idle, eight slots a
// word: the three flag sets are joined bytewise and gathered once.
uint64_t slotsToVisit(const RS& rs)
{
    constexpr uint64_t kOnes = 0x0101010101010101u;
    uint64_t bits = 0;
    for (int32_t w = 0; w < RS::kSlots / 8; ++w) {
        uint64_t hadVoices, metersFed, idle;
        std::memcpy(&hadVoices, rs.slotHadVoices + 8 * w, sizeof hadVoices);
        std::memcpy(&metersFed, rs.slotMetersFed + 8 * w, sizeof metersFed);
        std::memcpy(&idle, rs.slotIdle + 8 * w, sizeof idle);
        // Each flag is 0 or 1 in its byte's low bit: gather the eight.
        const uint64_t word = hadVoices | metersFed | (idle ^ kOnes);
        bits |= ((word * 0x0102040810204080u) >> 56) << (8 * w);
    }
    return bits;
}

// One bit a send loud enough to be mixed; most slots send nowhere, and the
// four levels are compared at once.
uint32_t auxSendsOn(const float (&levels)[BBank::kAuxSendCount])
{
#if defined(__SSE__)
    static_assert(BBank::kAuxSendCount == 4);
    return static_cast<uint32_t>(
        _mm_movemask_ps(_mm_cmpge_ps(_mm_loadu_ps(levels), _mm_set1_ps(BRenderPipeline::kMinAuxSendLevel))));
#else
    uint32_t on = 0;
    for (int32_t aux = 0; aux < BBank::kAuxSendCount; ++aux)
        if (levels[aux] >= BRenderPipeline::kMinAuxSendLevel)
            on |= uint32_t(1) << aux;
    return on;
#endif
}

// Zeroes a host row. Rows are short, and the string store a memset of
// them is inlined as starts too slowly.
void zeroHostRow(float* row, int32_t frames)
{
    int32_t i = 0;
#if defined(__SSE__)
    for (; i + 4 <= frames; i += 4)
        _mm_storeu_ps(row + i, _mm_setzero_ps());
#endif
    for (; i < frames; ++i)
        row[i] = 0.0f;
}

// Copies a row into a host row, for the same reason four floats at a time.
void copyHostRow(float* to, const float* from, int32_t frames)
{
    int32_t i = 0;
#if defined(__SSE__)
    for (; i + 4 <= frames; i += 4)
        _mm_storeu_ps(to + i, _mm_loadu_ps(from + i));
#endif
    for (; i < frames; ++i)
        to[i] = from[i];
}

// Outputs with no chain running and no delayed frames left, in a block that
// feeds them nothing, only take their volume: true when every output is so,
// with `outputs` set to how many there are.
bool settleOutputsAtRest(BBank& rack, BOutputConfiguration& configuration, bool compensating, int32_t& outputs)
{
    int32_t b = 0;
    for (; b < BOutputConfiguration::kOutputCount; ++b) {
        BOutputConfiguration::OutputPartition& partition = configuration.partitions[b];
        if (partition.numChannels < 1)
            break;
        if (partition.chainActive != 0 || (compensating && rack.GetDelayBuffer(b)->validFrames > 0))
            return false;
        // Mostly the same bits already: a store every block is not free.
        const float volume = partition.volume;
        if (std::bit_cast<uint32_t>(partition.currentVolume) != std::bit_cast<uint32_t>(volume))
            partition.currentVolume = volume;
    }
    outputs = b;
    return true;
}

// Whether the editor asked the preview to start: a block with a start waiting
// is no block at rest.
bool previewStartAsked(int32_t state)
{
    using Preview = RS::PreviewRequest;
    return state == Preview::kStart || state == Preview::kStartWithMachine;
}

// One bit a host row, cleared in two stores.
struct HostRowMask {
    static_assert(RS::kMaxChannels % 64 == 0);
    uint64_t words[RS::kMaxChannels / 64] = {};
    bool operator[](int32_t row) const { return ((words[row >> 6] >> (row & 63)) & 1) != 0; }
    void Set(int32_t row) { words[row >> 6] |= uint64_t(1) << (row & 63); }
};

void multiplyRamp(float* data, int32_t frames, float& gain, float target)
{
    float g = gain;
    for (int32_t i = 0; i < frames; ++i) {
        data[i] *= g;
        g += (target - g) * RS::kRampStep;
    }
    gain = g;
}

// First engine channel and usable channel count of output block `block`;
// false when the block does not exist or has no buffers.
bool blockChannels(const BOutputConfiguration& outputs, int32_t block, int32_t prepared, int32_t& first,
                   int32_t& count)
{
    first = 0;
    count = 0;
    for (int32_t b = 0; b < BOutputConfiguration::kOutputCount; ++b) {
        const int32_t n = outputs.partitions[b].numChannels;
        if (n < 1)
            return false;
        if (b == block) {
            count = std::min({n, 16, std::max(prepared - first, 0)});
            return count > 0;
        }
        first += n;
    }
    return false;
}

bool blockExists(const BOutputConfiguration& outputs, int32_t block)
{
    if (block < 0 || block >= BOutputConfiguration::kOutputCount)
        return false;
    for (int32_t b = 0; b <= block; ++b)
        if (outputs.partitions[b].numChannels < 1)
            return false;
    return true;
}

// The output block a rack slot is assigned to; block 0 when that block does
// not exist. The index, not the id: the id's ordinal counts only outputs of
// its own width.
int32_t slotOutputBlock(BBank& rack, int32_t slot)
{
    const BProgramContainer* container = rack.GetSlot(slot);
    const int32_t block = container != nullptr ? container->outputIndex : 0;
    return blockExists(rack.GetOutputConfiguration(), block) ? block : 0;
}

// Adds a share of the block time to a slot's load (a negative load was not
// measured yet); voices and slot stages of several threads add at once.
void addSlotLoad(RS& rs, int32_t slot, float share)
{
    std::atomic<float>& accumulator = rs.slotCpuAccumulator[slot];
    float old = accumulator.load(std::memory_order_relaxed);
    while (!accumulator.compare_exchange_weak(old, old < 0.0f ? share : old + share, std::memory_order_relaxed)) {
    }
}

// Bus number of a voice destination of 128 or more: -1 for the instrument's
// own output stage; an invalid bus number reads as -1 too.
int32_t stageBusOf(int32_t destination)
{
    if (destination < BVoice::kDestinationBusBase)
        return RS::kMainStage;
    const int32_t bus = destination - BVoice::kDestinationBusBase;
    return BInsertBus::IsValidBusIndex(bus) ? bus : RS::kMainStage;
}

int32_t findStage(const RS& rs, int32_t slot, const BProgram* program, int32_t bus)
{
    for (int32_t i = rs.slotFirstStage[slot]; i >= 0; i = rs.stages[i].nextInSlot)
        if (rs.stages[i].program == program && rs.stages[i].bus == bus)
            return i;
    return -1;
}

// The stage's buffer in `lane`, taken from the row pool when it has none
// there yet; false when the pool is dry.
bool takeStageBuffer(RS& rs, RS::StageEntry& entry, int32_t lane)
{
    BChannelBuffer& buffer = entry.lanes[lane];
    if (buffer.data != nullptr)
        return true;
    const int64_t capacity = rs.stageMemory.GetSize() / (sizeof(float) * RS::kRowFloats);
    if (rs.stageRowsUsed + entry.channels > capacity)
        return false;
    auto* rows = static_cast<float*>(rs.stageMemory.GetData());
    buffer.data = rows + static_cast<int64_t>(rs.stageRowsUsed) * RS::kRowFloats;
    buffer.stride = RS::kRowFloats;
    buffer.channels = entry.channels;
    buffer.usedFrames = 0;
    rs.stageRowsUsed += entry.channels;
    entry.lanesTaken |= uint32_t(1) << lane;
    if (entry.firstLane < 0)
        entry.firstLane = lane;
    return true;
}

// The stage entry of (program, bus) for this block, made with a buffer in
// `lane` when missing; a bus that feeds the instrument's output stage brings
// that stage along. -1 when the bus has nowhere to go or when the table or
// the row pool is full.
int32_t addStage(RS& rs, BBank& rack, BProgram* program, int32_t slot, int32_t bus, int32_t lane)
{
    const int32_t found = findStage(rs, slot, program, bus);
    if (found >= 0)
        return found;
    if (rs.stageChannels < 1 || rs.stages.get() == nullptr)
        return -1;
    const BOutputConfiguration& outputs = rack.GetOutputConfiguration();
    int32_t block = slotOutputBlock(rack, slot);
    int32_t main = -1;
    if (bus != RS::kMainStage) {
        const BInsertBus* insert = program->GetBus(bus);
        if (insert == nullptr)
            return -1;
        if (blockExists(outputs, insert->output))
            block = insert->output;
        else if ((main = addStage(rs, rack, program, slot, RS::kMainStage, lane)) < 0)
            return -1;
    }
    int32_t first = 0, count = 0;
    if (!blockChannels(outputs, block, rs.preparedChannels, first, count))
        return -1;
    if (rs.stageCount >= RS::kMaxStages) {
        rs.stageOverflows.fetch_add(1, std::memory_order_relaxed);
        return -1;
    }
    // Made in its place in the table (it counts only once it has a buffer):
    // a whole entry built aside and copied in costs more than the stage.
    RS::StageEntry& entry = rs.stages[rs.stageCount];
    entry.program = program;
    entry.slot = slot;
    entry.bus = bus;
    entry.block = block;
    entry.toMain = main >= 0;
    entry.channels = std::min(entry.toMain ? rs.stages[main].channels : count, rs.stageChannels);
    entry.firstLane = -1;
    entry.mixPending = false;
    // The lanes the entry's last use gave a buffer are the only ones not empty.
    for (uint32_t rest = entry.lanesTaken; rest != 0; rest &= rest - 1)
        entry.lanes[std::countr_zero(rest)] = BChannelBuffer{};
    entry.lanesTaken = 0;
    if (!takeStageBuffer(rs, entry, lane)) {
        rs.stageOverflows.fetch_add(1, std::memory_order_relaxed);
        return -1;
    }
    entry.nextInSlot = rs.slotFirstStage[slot];
    rs.slotFirstStage[slot] = rs.stageCount;
    return rs.stageCount++;
}

// The buffer a stage's lanes are summed into: its lowest lane's.
BChannelBuffer* stageSum(RS::StageEntry& entry)
{
    for (BChannelBuffer& buffer : entry.lanes)
        if (buffer.data != nullptr)
            return &buffer;
    return nullptr;
}

// The stage's lanes added onto its sum in lane order, all in one pass;
// voices added straight onto the sum left no other lane. A lane added is
// left empty, so a second call adds nothing.
BChannelBuffer* sumStageLanes(RS::StageEntry& entry, bool directStages)
{
    BChannelBuffer* sum = stageSum(entry);
    if (sum == nullptr || directStages)
        return sum;
    BChannelBuffer* written[RS::kLanes];
    int32_t count = 0;
    for (BChannelBuffer& from : entry.lanes)
        if (&from != sum && from.data != nullptr && from.usedFrames > 0)
            written[count++] = &from;
    if (count > 0)
        BChannelBuffer::AccumulateInOrder(*sum, written, count);
    for (int32_t k = 0; k < count; ++k)
        written[k]->usedFrames = 0;
    return sum;
}

// Chains of the instrument's own signal: the insert chain runs on the main
// stage's buffer, then the send effects add their returns, then the main chain.
void runMainChains(const BChainRun& run, RS::StageEntry& entry, BChannelBuffer& sum, BRenderThreadArea& area,
                   int32_t frames, int32_t instrument)
{
    BProgram& program = *entry.program;
    BInsertBus& insert = program.GetMainBus();
    BInsertBus& main = program.GetAuxBus();
    program.ProcessPendingSendCopies();
    main.ProcessPendingCopies();
    if (sum.usedFrames > 0)
        main.active = 1;
    insert.chain.Process(run, sum, area, frames, program.fxCollectorLists[BFXDataCollector::ListOf(-1, -1)],
                         instrument, -1);
    if (program.ProcessSendEffects(run, area, frames, sum))
        main.active = 1;
    main.chain.Process(run, sum, area, frames,
                       program.fxCollectorLists[BFXDataCollector::ListOf(-1, BInsertBus::kAuxBusIndex)], instrument,
                       BInsertBus::kAuxBusIndex);
}

// From this many voices on a voice's lines have left the caches since its
// last block, and the walks ask for them ahead; with fewer, the prefetches
// cost more than the waits they save (about 3 % more at 2048 voices of the
// layered piano, a quarter less at 3072).
constexpr int32_t kVoicesPrefetched = 2560;

// From this many voices on the list walks ask for the lines of the voices
// ahead: below it a block's records stay in the nearest cache from one block
// to the next, and the hints are only instructions.
constexpr int32_t kVoicesWalkedAhead = 128;

// The frames this block reads of a voice whose record is in the cache.
[[gnu::always_inline]] inline void PrefetchSamples(const BVoice& voice, int32_t frames)
{
    if (voice.sample != nullptr && voice.direction > 0)
        voice.blockCache.PrefetchForwardRead(voice.position - 1, frames,
                                             std::clamp(voice.sample->info.channelCount, 1,
                                                        BSampleBlockCache::kMaxChannels));
}

// The first three voices' records, the first one's modulators and the first
// two's sample frames, before a walk that renders the voices in the order
// `after` gives.
template <class After>
[[gnu::always_inline]] inline void PrefetchFirstVoices(BVoice* first, const After& after, int32_t frames)
{
    if (first == nullptr)
        return;
    first->PrefetchRecord();
    // Each waits for a record's line once a walk.
    BVoice* const second = after(*first);
    if (second != nullptr) {
        second->PrefetchRecord();
        if (BVoice* third = after(*second))
            third->PrefetchRecord();
    }
    first->PrefetchModules();
    PrefetchSamples(*first, frames);
    if (second != nullptr)
        PrefetchSamples(*second, frames);
}

// While a voice renders, each as its record came in: the modulators of the
// next one (record asked two voices ago), the sample frames of the one after
// (a voice ago), and the record of the one after that. At thousands of
// voices a line asked for one voice ahead has not come in yet.
template <class After>
[[gnu::always_inline]] inline void PrefetchVoicesAhead(BVoice* next, const After& after, int32_t frames)
{
    if (next == nullptr)
        return;
    next->PrefetchModules();
    if (BVoice* later = after(*next)) {
        PrefetchSamples(*later, frames);
        if (BVoice* last = after(*later))
            last->PrefetchRecord();
    }
}

} // namespace

void BRenderPipeline::AuxProcessThread::Start(BRenderPipeline* owner, int32_t threadIndex)
{
    pipeline = owner;
    index = threadIndex;
    startCounter.fetch_add(1);
    name = "AuxProcess #" + std::to_string(threadIndex);
    // The thread owns the promise, so nothing it touches after signalling
    // lives on this stack.
    std::promise<void> started;
    std::future<void> running = started.get_future();
    thread = std::thread(&AuxProcessThread::Run, this, std::move(started));
    running.wait();
}

void BRenderPipeline::AuxProcessThread::Run(std::promise<void> started)
{
    platform::setCurrentThreadName(name);
    kernelId.store(platform::currentKernelThreadId());
    started.set_value();
    if (startCounter.load() < 1)
        return;
    // Denormals are slow and inaudible: flushed, as on the audio thread.
    platform::enableDenormalFlushing();
    platform::Event& wake = pipeline->GetWakeEvent(index);
    std::atomic<int32_t>& stage = pipeline->GetThreadControlState();
    std::atomic<uint32_t>& serial = pipeline->stageSerial_;
    uint32_t seen = serial.load(std::memory_order_acquire);
    uint32_t followed = 0;
    bool watch = false;
    for (;;) {
        if (!watch || !pipeline->SpinForStage(seen)) {
            // Announced before the last look, so that a stage started
            // meanwhile either is seen here or sets the event.
            asleep.store(true);
            if (serial.load() == seen)
                wake.wait();
            asleep.store(false, std::memory_order_relaxed);
        }
        const uint32_t now = serial.load(std::memory_order_acquire);
        const int32_t current = stage.load(std::memory_order_acquire);
        if (current == kStageExit)
            return;
        // A stage that asks for fewer helpers leaves this one asleep; a
        // wake without a new stage is a direct request.
        const bool asked = now == seen || index < pipeline->stageWorkers_.load(std::memory_order_relaxed);
        seen = now;
        watch = asked;
        if (!asked)
            continue;
        pipeline->WakeOneHelper(index);
        FollowAudioThread(followed);
        // Stages 1 and 2: this thread's share of the voices and of the
        // groups and buses; the pass count tells how many wake-ups it served.
        pipeline->RunAuxStage(index, current);
        passes.fetch_add(1, std::memory_order_release);
    }
}

void BRenderPipeline::AuxProcessThread::FollowAudioThread(uint32_t& followed) const
{
    // The audio thread waits for this thread's share: at a lower priority
    // the share would come late whenever the machine is busy.
    const platform::AudioThreadPriority& priority = pipeline->state_.audioThreadPriority;
    const uint32_t captures = priority.captures.load(std::memory_order_acquire);
    if (captures == followed || !pipeline->state_.audioRunning.load(std::memory_order_acquire))
        return;
    followed = captures;
    platform::FollowAudioThreadPriority(priority);
}

bool BRenderPipeline::SpinForStage(uint32_t seen) const
{
    const double until = MonotonicMs() + kStageSpinMs;
    for (;;) {
        for (int i = 0; i < 16; ++i) {
            if (stageSerial_.load(std::memory_order_acquire) != seen)
                return true;
            platform::CpuPause();
        }
        if (MonotonicMs() > until)
            return false;
    }
}

void BRenderPipeline::StartHelperStage(int32_t stage, int32_t workers)
{
    threadControl_.store(stage, std::memory_order_release);
    stageWorkers_.store(workers, std::memory_order_relaxed);
    stageSerial_.fetch_add(1);
    WakeOneHelper(0);
}

void BRenderPipeline::WakeOneHelper(int32_t self)
{
    // A wake-up can cost the waker tens of microseconds, and the woken
    // thread may take the waker's core: each thread that starts a stage
    // wakes at most one sleeping helper, which wakes the next.
    const int32_t workers = std::min(stageWorkers_.load(std::memory_order_relaxed), static_cast<int32_t>(kMaxThreads));
    for (int32_t t = 1; t < workers; ++t) {
        if (t == self)
            continue;
        std::atomic<bool>& asleep = auxThreads_[t].asleep;
        if (asleep.load() && asleep.exchange(false)) {
            Wake(t);
            return;
        }
    }
}

void BRenderPipeline::StartAuxThreads(int32_t threads)
{
    threads_ = std::clamp(threads, 1, kMaxThreads);
    for (int32_t j = 1; j < std::min(threads, kMaxThreads); ++j)
        auxThreads_[j].Start(this, j);
}

void BRenderPipeline::StopAuxThreads()
{
    threadControl_.store(kStageExit, std::memory_order_release);
    stageWorkers_.store(kMaxThreads, std::memory_order_relaxed);
    stageSerial_.fetch_add(1);
    for (int32_t j = 1; j < kMaxThreads; ++j) {
        if (auxThreads_[j].pipeline == nullptr)
            continue;
        wakeEvents_[j].set();
        if (auxThreads_[j].thread.joinable())
            auxThreads_[j].thread.join();
    }
}

template <class Done>
void BRenderPipeline::AwaitHelpers(Done done)
{
    if (done())
        return;
    const double until = MonotonicMs() + kHelperSpinMs;
    bool spin = true;
    while (!done()) {
        if (spin) {
            for (int i = 0; i < 32; ++i)
                platform::CpuPause();
            spin = MonotonicMs() < until;
            continue;
        }
        // A set that came before the wait is kept by the event; the bound
        // only guards against a helper that never signals.
        shareDone_.waitFor(std::chrono::milliseconds(1));
    }
}

void BRenderPipeline::AdaptHelperLimit(double ownMs, double waitedMs, int32_t threads)
{
    // A helper that holds a lane while the machine gives it no core keeps
    // the block waiting far longer than it saves: one helper fewer from the
    // next block on. Every so many blocks one more is tried again.
    constexpr int32_t kRetryBlocks = 64;
    // One late block is the machine's noise (a helper preempted once); a
    // helper kept from its core is late block after block.
    constexpr int32_t kLateBlocks = 3;
    helperLimit_ = std::min(helperLimit_, threads - 1);
    const bool late = waitedMs > 0.5 * ownMs && ownMs > 0.0;
    lateBlocks_ = late ? lateBlocks_ + 1 : 0;
    if (lateBlocks_ >= kLateBlocks) {
        lateBlocks_ = 0;
        helperLimit_ = std::max(helperLimit_ - 1, 0);
        blocksSinceLimit_ = 0;
    } else if (++blocksSinceLimit_ >= kRetryBlocks) {
        helperLimit_ = std::min(helperLimit_ + 1, threads - 1);
        blocksSinceLimit_ = 0;
    }
}

void BRenderPipeline::SignalShareDone()
{
    try {
        shareDone_.set();
    } catch (...) {
        state_.eventSignalFailures.fetch_add(1, std::memory_order_relaxed);
    }
}

void BRenderPipeline::Wake(int32_t thread)
{
    try {
        wakeEvents_[thread].set();
    } catch (...) {
        state_.eventSignalFailures.fetch_add(1, std::memory_order_relaxed);
    }
}

int32_t BRenderPipeline::AllocateRenderAreas(BPoolMem* pool)
{
    renderAreas_.SetAllocator(pool);
    const int32_t result = renderAreas_.Allocate(kRenderAreasBytes, true);
    if (result != kMemOK)
        return result;
    firstRenderArea_ = static_cast<uint8_t*>(renderAreas_.GetData()) + kRenderHeaderBytes;
    for (int32_t t = 0; t < kMaxThreads; ++t) {
        const int32_t threadIndex = t;
        std::memcpy(firstRenderArea_ + static_cast<size_t>(t) * kRenderAreaBytes, &threadIndex, sizeof threadIndex);
    }
    return kMemOK;
}

bool BRenderPipeline::RenderBusChain(RS::StageEntry& entry, BRenderThreadArea& area, int32_t frames)
{
    BChannelBuffer* summed = sumStageLanes(entry, state_.directStages);
    if (summed == nullptr)
        return false;
    BChannelBuffer& sum = *summed;
    BInsertBus* bus = entry.program->GetBus(entry.bus);
    if (bus == nullptr)
        return false;
    bus->ProcessPendingCopies();
    if (sum.usedFrames > 0)
        bus->active = 1;
    const int32_t instrument = entry.program->GetProgramIndex();
    const BChainRun run{state_.sampleRate, voiceRender_.IsProcessTimingOn(false), state_.lastTempo};
    if (entry.bus == RS::kMainStage) {
        runMainChains(run, entry, sum, area, frames, instrument);
        return sum.usedFrames > 0;
    }
    BFXDataCollector* collectors = entry.program->fxCollectorLists[BFXDataCollector::ListOf(-1, entry.bus)];
    return bus->chain.Process(run, sum, area, frames, collectors, instrument, entry.bus);
}

// One slot: its buses into the instrument's signal or their own outputs, the
// instrument chains and output stages. What reaches an engine output is left
// in the stage's buffer (mixPending); the audio thread mixes those in stage
// order once every slot is done, so the sums never depend on which thread
// ran which slot.
void BRenderPipeline::RenderSlotStages(int32_t slot, BRenderThreadArea& area)
{
    RS& rs = state_;
    const int32_t frames = rs.blockFrames;
    const float rate = rs.sampleRate > 0.0f ? rs.sampleRate : 44100.0f;
    bool ringing = false;
    bool produced = false;
    BProgramContainer* container = rack_->GetSlot(slot);
    // Every program's output stage takes the container's gain from the same start.
    float startGain = 0.0f, startPan = 0.0f;
    uint8_t started = 0;
    if (container != nullptr) {
        // Silent the block before, the slot has nothing to glide from: a
        // fader moved between notes is heard at once.
        if (container->renderPosition + 1 != rs.blockSerial)
            container->outputStarted = 0;
        startGain = container->currentVolume;
        startPan = container->currentPan;
        started = container->outputStarted;
    }
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t i = rs.slotFirstStage[slot]; i >= 0; i = rs.stages[i].nextInSlot) {
            RS::StageEntry& entry = rs.stages[i];
            if ((entry.bus == RS::kMainStage) != (pass == 1))
                continue;
            entry.mixPending = false;
            RenderBusChain(entry, area, frames);
            BInsertBus* bus = entry.program->GetBus(entry.bus);
            BChannelBuffer* summed = stageSum(entry);
            if (summed == nullptr || bus == nullptr)
                continue;
            BChannelBuffer& sum = *summed;
            const bool tail = entry.bus == RS::kMainStage
                                  ? bus->chain.chainActive != 0 || entry.program->GetAuxBus().chain.chainActive != 0
                                  : bus->chain.chainActive != 0;
            ringing = ringing || tail;
            if (sum.usedFrames < 1) {
                bus->chain.idle = 1;
                continue;
            }
            bus->chain.idle = 0;
            ZeroExtend(sum, frames);
            if (entry.bus != RS::kMainStage) {
                // Silent the block before, a bus has nothing to glide from:
                // it starts at its gain (a bus soloed away stays silent).
                if (bus->renderPosition + 1 != rs.blockSerial)
                    bus->chain.outputStarted = 0;
                bus->renderPosition = rs.blockSerial;
                bus->chain.ApplyOutputGainPan(sum, area.panBuffer, frames, rate);
            } else if (container != nullptr) {
                // In a bank each program's own volume and pan come first.
                container->MixProgram(sum, *entry.program, area.panBuffer, frames, rate);
                BLevelMeter* meters = entry.program->busMeters;
                const int32_t metered = std::min(sum.channels, BProgram::kMetersPerRow);
                entry.program->meteredChannels = std::max(entry.program->meteredChannels, metered);
                if (metered == 2)
                    BLevelMeter::FeedPair(meters[0], meters[1], sum.data, sum.data + sum.stride, frames, 0, 1.0f);
                else
                    for (int32_t c = 0; c < metered; ++c)
                        meters[c].Feed(sum.data + static_cast<int64_t>(c) * sum.stride, frames, 0, 1.0f);
                container->currentVolume = startGain;
                container->currentPan = startPan;
                container->outputStarted = started;
                container->ApplyOutputGainPan(sum, *entry.program, area.panBuffer, frames, rate);
                container->renderPosition = rs.blockSerial;
            }
            if (entry.toMain) {
                const int32_t main = findStage(rs, slot, entry.program, RS::kMainStage);
                // The instrument's own voices are summed before a bus joins
                // them, as they are when each voice adds straight onto the sum.
                BChannelBuffer* mainSum = main >= 0 ? sumStageLanes(rs.stages[main], rs.directStages) : nullptr;
                if (mainSum != nullptr)
                    BProgram::MixBusIntoOutput(*mainSum, sum);
                sum.usedFrames = 0;
                continue;
            }
            entry.mixPending = true;
            produced = true;
        }
    }
    rs.slotRinging[slot] = ringing;
    if (!produced)
        ForEachSlotProgram(container, [](BProgram& program) { program.MarkBusesIdle(); });
}

void BRenderPipeline::RenderInstrumentSlots(int32_t thread)
{
    uint8_t* memory = GetRenderArea(thread);
    const double meterBlockMs = state_.meterBlockMs.load(std::memory_order_relaxed);
    const bool timed = state_.profiling.load(std::memory_order_relaxed) && meterBlockMs > 0.0;
    // Each thread starts at its own share of the slots: the threads do not
    // all contend for the first ones, and a slot tends to stay on one thread.
    const int32_t threads = threads_;
    const int32_t first = std::clamp(thread, 0, threads - 1) * RS::kSlots / threads;
    // Only the slots this block asked for; a helper that reads an earlier
    // block's list claims nothing the audio thread does not find itself.
    static_assert(RS::kSlots == 64, "one bit a slot");
    for (uint64_t rest = std::rotr(slotsWaiting_.load(std::memory_order_acquire), first); rest != 0;
         rest &= rest - 1) {
        const int32_t slot = (first + std::countr_zero(rest)) % RS::kSlots;
        std::atomic<int32_t>& state = state_.slotStageState[slot];
        int32_t seen = state.load(std::memory_order_acquire);
        if (seen != RS::kSlotWaiting)
            continue;
        // The engine starts its helpers with its thread count: with one
        // thread no other claims a slot, and the claim needs no locked write.
        if (threads == 1)
            state.store(RS::kSlotClaimed, std::memory_order_relaxed);
        else if (!state.compare_exchange_strong(seen, RS::kSlotClaimed, std::memory_order_acquire))
            continue;
        const double start = timed ? MonotonicMs() : 0.0;
        if (memory != nullptr)
            RenderSlotStages(slot, *BRenderThreadArea::FromMemory(memory));
        if (timed)
            addSlotLoad(state_, slot, static_cast<float>((MonotonicMs() - start) / meterBlockMs));
        state.store(RS::kSlotDone, std::memory_order_release);
        if (thread >= 1)
            SignalShareDone();
    }
}

// Mixes the first `channels` rows of `from` into engine output block `block`
// at `gain`: the block's first writer replaces, later ones add.
bool BRenderPipeline::MixIntoOutputBlock(const BChannelBuffer& from, int32_t channels, int32_t block, float gain)
{
    RS& rs = state_;
    const int32_t frames = rs.blockFrames;
    int32_t first = 0, count = 0;
    if (!blockChannels(rack_->GetOutputConfiguration(), block, rs.preparedChannels, first, count))
        return false;
    channels = std::min({channels, from.channels, 16});
    // Only the first `channels` rows and `count` outputs are set and read.
    float* to[16];
    const float* rows[16];
    for (int32_t c = 0; c < channels; ++c)
        rows[c] = from.data + static_cast<int64_t>(c) * from.stride;
    // Nothing is cleared for a first writer.
    const bool replace = rs.laneBuffers[0][first].usedFrames < 1;
    // The block's channels count as written, as MarkOutputWritten marks them.
    for (int32_t c = 0; c < count; ++c) {
        BChannelBuffer& out = rs.laneBuffers[0][first + c];
        if (!replace)
            ZeroExtend(out, frames);
        out.usedFrames = frames;
        to[c] = out.data;
    }
    MixChannelSet(to, rows, count, channels, frames, gain, replace);
    return true;
}

bool BRenderPipeline::MarkOutputWritten(int32_t block, int32_t frames)
{
    int32_t first = 0, count = 0;
    if (!blockChannels(rack_->GetOutputConfiguration(), block, state_.preparedChannels, first, count))
        return false;
    for (int32_t c = 0; c < count; ++c)
        state_.laneBuffers[0][first + c].usedFrames = frames;
    return true;
}

// The slots' outputs in stage order, so that the sums never depend on the
// thread that ran a slot; a slot's output also feeds the aux outputs its
// send levels reach.
void BRenderPipeline::MixSlotOutputs()
{
    RS& rs = state_;
    BBank& rack = *rack_;
    const BOutputConfiguration& outputs = rack.GetOutputConfiguration();
    for (int32_t i = 0; i < rs.stageCount; ++i) {
        RS::StageEntry& entry = rs.stages[i];
        if (entry.bus == RS::kMainStage)
            entry.program->RouteSendEffectsToOutputs(*this);
        if (!entry.mixPending)
            continue;
        entry.mixPending = false;
        BChannelBuffer* sum = stageSum(entry);
        if (sum == nullptr)
            continue;
        MixIntoOutputBlock(*sum, entry.channels, entry.block, 1.0f);
        float levels[BBank::kAuxSendCount];
        std::memcpy(levels, rack.slotSendLevels[entry.slot], sizeof levels);
        for (uint32_t rest = entry.bus == RS::kMainStage ? auxSendsOn(levels) : 0; rest != 0; rest &= rest - 1) {
            const int32_t aux = std::countr_zero(rest);
            const float level = levels[aux];
            for (int32_t b = 0; b < BOutputConfiguration::kOutputCount && outputs.partitions[b].numChannels > 0; ++b) {
                if (outputs.partitions[b].auxIdx == aux) {
                    MixIntoOutputBlock(*sum, entry.channels, b, level);
                    break;
                }
            }
        }
        sum->usedFrames = 0;
    }
}

int32_t BRenderPipeline::PrepareRender()
{
    // Before the first block: its times are then taken from the counter.
    platform::CalibrateCycleClock();
    BOutputConfiguration& outputs = rack_->GetOutputConfiguration();
    int32_t channels = 0;
    for (int32_t b = 0; b < BOutputConfiguration::kOutputCount; ++b) {
        const int32_t count = outputs.partitions[b].numChannels;
        if (count < 1)
            break;
        channels += count;
    }
    channels = std::min(channels, RS::kMaxChannels);
    const uint64_t floats = uint64_t(RS::kLanes) * uint64_t(std::max(channels, 1)) * RS::kRowFloats;
    state_.channelMemory.Free();
    if (state_.channelMemory.Allocate(static_cast<uint32_t>(floats * sizeof(float)), true) != 0) {
        state_.preparedChannels = 0;
        BRestWake::Raise();
        for (auto& lane : state_.laneBuffers)
            for (BChannelBuffer& buffer : lane)
                buffer = BChannelBuffer{};
        return 1;
    }
    float* base = static_cast<float*>(state_.channelMemory.GetData());
    for (int32_t lane = 0; lane < RS::kLanes; ++lane) {
        for (int32_t c = 0; c < RS::kMaxChannels; ++c) {
            BChannelBuffer& buffer = state_.laneBuffers[lane][c];
            buffer = BChannelBuffer{};
            if (c < channels) {
                buffer.data = base + (int64_t(lane) * channels + c) * RS::kRowFloats;
                buffer.stride = RS::kRowFloats;
                buffer.channels = 1;
            }
        }
    }
    state_.preparedChannels = channels;
    // A render at rest reads it.
    BRestWake::Raise();

    // Stages: as many rows as the widest output block, from one pool of rows.
    int32_t widest = 0;
    for (int32_t b = 0; b < BOutputConfiguration::kOutputCount && outputs.partitions[b].numChannels >= 1; ++b)
        widest = std::max<int32_t>(widest, outputs.partitions[b].numChannels);
    widest = std::min(widest, 16);
    state_.stageMemory.Free();
    state_.stageChannels = 0;
    state_.ClearStages();
    if (widest > 0) {
        if (state_.stages.get() == nullptr)
            state_.stages = ZeroPageArray<RS::StageEntry>(RS::kMaxStages);
        if (state_.stageMemory.Allocate(RS::kStageRows * RS::kRowFloats * sizeof(float)) != 0)
            return 1;
        state_.stageChannels = widest;
    }
    state_.budgetMsPerFrame = state_.sampleRate > 0.0f ? 1000.0 / state_.sampleRate : 0.0;
    return 0;
}

bool BRenderPipeline::OutputHasContent(int32_t lane, int32_t block) const
{
    if (lane < 0 || lane >= RS::kLanes || block < 0 || block >= BOutputConfiguration::kOutputCount)
        return false;
    const BOutputConfiguration& outputs = rack_->GetOutputConfiguration();
    int32_t first = 0;
    for (int32_t b = 0; b < block; ++b) {
        if (outputs.partitions[b].numChannels < 1)
            return false;
        first += outputs.partitions[b].numChannels;
    }
    if (first >= state_.preparedChannels || outputs.partitions[block].numChannels < 1)
        return false;
    return state_.laneBuffers[lane][first].usedFrames > 0;
}

void BRenderPipeline::TakeMuteRequest()
{
    if (!state_.muteRequest.exchange(false, std::memory_order_acq_rel))
        return;
    uint64_t mask = 0;
    for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot) {
        if (rack_->slotFlags[slot][BBank::kSlotEffectiveMute] != 0 && rack_->GetSlot(slot) != nullptr)
            mask |= uint64_t(1) << slot;
    }
    if (mask == 0)
        return;
    for (BVoice* voice = voices_.GetFirstActiveVoice(); voice != nullptr; voice = voice->NextActive()) {
        const int32_t slot = voice->GetSlot();
        if (slot >= 0 && slot < 64 && (mask >> slot) & 1)
            voiceRender_.ForceReleaseVoice(voice);
    }
}

void BRenderPipeline::RunAuxStage(int32_t thread, int32_t stage)
{
    if (thread < 1 || thread >= RS::kMaxThreads)
        return;
    // A helper woken late stores its times while the block reads them.
    double* times = state_.threadTimes[thread];
    if (stage == kStageVoices) {
        WriteLive(times[0], MonotonicMs());
        RunVoiceQueue(thread);
        WriteLive(times[1], MonotonicMs());
    } else if (stage == kStageGroupsAndBuses) {
        WriteLive(times[2], MonotonicMs());
        RenderInstrumentSlots(thread);
        WriteLive(times[3], MonotonicMs());
    }
}

bool BRenderPipeline::ClaimLane(int32_t lane, uint32_t round)
{
    std::atomic<uint32_t>& state = lanes_[lane].state;
    uint32_t open = round * 2;
    return state.load(std::memory_order_relaxed) == open &&
           state.compare_exchange_strong(open, open + 1, std::memory_order_acq_rel);
}

int64_t BRenderPipeline::RenderLaneVoices(int32_t lane, int32_t thread)
{
    // The next voice is taken before this one is rendered: the voice's own
    // links are the block's.
    int64_t rendered = 0;
    const auto following = [](BVoice& v) { return v.laneNext; };
    const bool ahead = state_.voicesInLastBlock.load(std::memory_order_relaxed) >= kVoicesPrefetched;
    if (ahead)
        PrefetchFirstVoices(state_.laneHeads[lane], following, state_.blockFrames);
    for (BVoice* voice = state_.laneHeads[lane]; voice != nullptr;) {
        BVoice* const next = voice->laneNext;
        if (ahead)
            PrefetchVoicesAhead(next, following, state_.blockFrames);
        ProcessVoice(voice, thread);
        ++rendered;
        voice = next;
    }
    return rendered;
}

inline int32_t BRenderPipeline::PlaceVoicesInLanes(int64_t block, uint32_t& directLanes)
{
    // The lanes' links are written only where they change: a voice's line
    // left alone stays in the cache of the thread that renders it.
    int32_t count = 0;
    int32_t walked = 0;
    const bool hinted = state_.voicesInLastBlock.load(std::memory_order_relaxed) >= kVoicesWalkedAhead;
    for (BVoice* voice = voices_.GetFirstActiveVoice(); voice != nullptr; voice = voice->NextActive(), ++walked) {
        if (hinted)
            walkAhead_.Ahead(walked);
        if (voice->stage == BVoice::kSampleAwaited) {
            voice->startDelay = 0;
            continue;
        }
        int32_t lane = voice->homeLane;
        // A group whose modulators share their output keeps its voices on one
        // lane: its first voice renders the shared values, the others reuse them.
        BGroup* sharing = voice->group != nullptr && voice->group->sharesModulatorOutputs != 0 ? voice->group : nullptr;
        if (sharing != nullptr && sharing->sharedLaneBlock == block)
            lane = sharing->sharedLane;
        if (voice->stage >= 0) {
            // No buffer left for this lane: the voice joins its stage's first lane.
            RS::StageEntry& entry = state_.stages[voice->stage];
            if (!takeStageBuffer(state_, entry, lane))
                lane = entry.firstLane;
        }
        if (sharing != nullptr && sharing->sharedLaneBlock != block) {
            sharing->sharedLane = lane;
            sharing->sharedLaneBlock = block;
        }
        if (voice->lane != lane)
            voice->lane = lane;
        if (voice->destination < BVoice::kDestinationOutputStage)
            directLanes |= uint32_t(1) << lane;
        BVoice*& tail = state_.laneTails[lane];
        if (tail == nullptr)
            state_.laneHeads[lane] = voice;
        else if (tail->laneNext != voice)
            tail->laneNext = voice;
        tail = voice;
        ++count;
    }
    if (count > 0) {
        for (BVoice* tail : state_.laneTails)
            if (tail != nullptr && tail->laneNext != nullptr)
                tail->laneNext = nullptr;
        state_.laneListsMade = true;
    }
    return count;
}

int32_t BRenderPipeline::RenderVoicesInListOrder(uint32_t& directLanes)
{
    // The next voice is taken before this one is rendered, as in a lane,
    // and the voices ahead are asked of the memory as there.
    int32_t count = 0;
    StageRows sameStage;
    const auto following = [](BVoice& v) { return v.NextActive(); };
    const bool ahead = state_.voicesInLastBlock.load(std::memory_order_relaxed) >= kVoicesPrefetched;
    if (ahead)
        PrefetchFirstVoices(voices_.GetFirstActiveVoice(), following, state_.blockFrames);
    for (BVoice* voice = voices_.GetFirstActiveVoice(); voice != nullptr;) {
        BVoice* const next = voice->NextActive();
        if (ahead)
            PrefetchVoicesAhead(next, following, state_.blockFrames);
        if (voice->stage == BVoice::kSampleAwaited) {
            voice->startDelay = 0;
        } else {
            const int32_t lane = voice->homeLane;
            ++count;
            if (voice->lane != lane)
                voice->lane = lane;
            if (voice->destination < BVoice::kDestinationOutputStage)
                directLanes |= uint32_t(1) << lane;
            ProcessVoice(voice, 0, &sameStage);
        }
        voice = next;
    }
    return count;
}

void BRenderPipeline::RenderLane(int32_t lane, uint32_t round, int32_t thread)
{
    // What the thread counts is the block's to read once the lane is done.
    const int32_t own = std::max(thread, 0);
    const int64_t rendered = RenderLaneVoices(lane, own);
    std::atomic<int64_t>& voices = state_.stamps[own].voices;
    voices.store(voices.load(std::memory_order_relaxed) + rendered, std::memory_order_relaxed);
    lanes_[lane].done.store(round, std::memory_order_release);
    if (thread >= 1)
        SignalShareDone();
}

void BRenderPipeline::RunVoiceQueue(int32_t thread)
{
    // A lane is rendered by the thread that claims it. Each thread first
    // claims its own run of neighbouring lanes, one at a time, so that a
    // voice stays on one core from block to block while the voice list
    // holds still, and voices started together (one instrument's, sharing
    // its lines) stay together; then any lane still open, so that a thread
    // done early takes work from a slow one. A helper woken late claims
    // nothing of an earlier round. A lane of its own run that it could not
    // claim stays taken for the round: the walk visits each lane once.
    const uint32_t round = laneRound_.load(std::memory_order_acquire);
    const int32_t sharing = std::clamp(laneThreads_.load(std::memory_order_relaxed), 1, RS::kLanes);
    const int32_t own = std::max(thread, 0);
    // The own run is where the walk starts, so one walk gives both passes in
    // their order, and the lane render is inlined at one call.
    const int32_t first = own * RS::kLanes / sharing;
    for (int32_t i = 0; i < RS::kLanes; ++i) {
        const int32_t lane = (first + i) % RS::kLanes;
        if (ClaimLane(lane, round))
            RenderLane(lane, round, thread);
    }
}

void BRenderPipeline::BeginAreaBlock(int32_t thread, bool voices)
{
    uint8_t* memory = GetRenderArea(thread);
    if (memory == nullptr)
        return;
    BRenderThreadArea& area = *BRenderThreadArea::FromMemory(memory);
    area.BeginBlock();
    // An idle block asks nothing of the settings.
    if (voices)
        voiceRender_.HoldMasterTune(area);
}

// Inline in both voice walks: a call saved and restored some 30 instructions
// of registers a voice.
[[gnu::always_inline]] inline void BRenderPipeline::ProcessVoice(BVoice* voice, int32_t thread, StageRows* sameStage)
{
    const int32_t frames = state_.blockFrames;
    const int32_t lane = voice->lane;

    // Only the first `channels` are set and read.
    float* ownRows[16];
    float** destination = ownRows;
    int32_t channels = 0;
    BVoiceWrite write = BVoiceWrite::kReplace;
    const int32_t slot = voice->GetSlot();
    const bool toStage = voice->destination >= BVoice::kDestinationOutputStage;

    // The instrument's output stage or one of its buses: its buffer in the
    // voice's lane. A voice whose stage could not be had is not heard.
    if (sameStage != nullptr && toStage && voice->stage >= 0 && voice->stage == sameStage->stage) {
        // The voice before wrote the stage's sum and marked the slot: this
        // one adds onto the same rows.
        destination = sameStage->rows;
        channels = sameStage->channels;
        write = BVoiceWrite::kAccumulate;
    } else if (toStage) {
        if (slot >= 0 && slot < RS::kSlots) {
            std::atomic<uint64_t>& slots = state_.stamps[thread].slotsWithVoices;
            slots.store(slots.load(std::memory_order_relaxed) | uint64_t(1) << slot, std::memory_order_relaxed);
        }
        const int32_t stage = voice->stage;
        RS::StageEntry* entry = stage >= 0 && stage < state_.stageCount ? &state_.stages[stage] : nullptr;
        BChannelBuffer* buffer = nullptr;
        if (!state_.directStages) {
            if (entry != nullptr)
                buffer = &entry->lanes[lane];
            if (buffer != nullptr && buffer->usedFrames >= 1)
                write = BVoiceWrite::kAdd;
        } else if (entry != nullptr && entry->firstLane >= 0) {
            // Added straight onto the stage's sum (its first lane's buffer),
            // the voice goes in where its lane would have been summed.
            buffer = &entry->lanes[entry->firstLane];
            if (buffer->data != nullptr && buffer->usedFrames < 1 && lane != entry->firstLane) {
                // The sum's own lane had no voice: the lanes add onto zeros.
                for (int32_t c = 0; c < buffer->channels; ++c)
                    std::fill_n(buffer->data + static_cast<int64_t>(c) * buffer->stride, frames, 0.0f);
                buffer->usedFrames = frames;
            }
            if (buffer->usedFrames >= 1)
                write = BVoiceWrite::kAccumulate;
        }
        if (buffer != nullptr && buffer->data != nullptr) {
            channels = buffer->channels;
            if (sameStage != nullptr && state_.directStages && channels > 0 && channels <= 16) {
                sameStage->stage = voice->stage;
                sameStage->channels = channels;
                destination = sameStage->rows;
            }
            for (int32_t c = 0; c < channels; ++c)
                destination[c] = buffer->data + static_cast<int64_t>(c) * buffer->stride;
            buffer->usedFrames = frames;
        }
    } else {
        const int32_t block = voice->destination;
        const BOutputConfiguration& outputs = rack_->GetOutputConfiguration();
        int32_t first = 0;
        if (blockChannels(outputs, block, state_.preparedChannels, first, channels)) {
            if (state_.laneBuffers[lane][first].usedFrames >= 1)
                write = BVoiceWrite::kAdd;
            for (int32_t c = 0; c < channels; ++c) {
                BChannelBuffer& buffer = state_.laneBuffers[lane][first + c];
                destination[c] = buffer.data;
                buffer.usedFrames = frames;
            }
        }
    }

    // Whether this render asked none of the voice's modulators.
    bool modulatorsHeld = false;
    if (channels > 0) {
        voice->destinationChannels = channels;
        const bool timed = state_.profiling.load(std::memory_order_relaxed);
        const double before = timed ? MonotonicMs() : 0.0;
        uint8_t* memory = GetRenderArea(thread);
        if (memory == nullptr) {
            if (write == BVoiceWrite::kReplace)
                for (int32_t c = 0; c < channels; ++c)
                    std::fill(destination[c], destination[c] + frames, 0.0f);
        } else {
            BRenderThreadArea& area = *BRenderThreadArea::FromMemory(memory);
            // Only the voice render's modulator stage says so, for this voice.
            area.modulatorsHeld = false;
            if (state_.voiceRenderer != nullptr)
                state_.voiceRenderer(voiceRender_, area, state_.blockStamp, state_.stamps[thread].voice, destination,
                                     *voice, frames, write == BVoiceWrite::kReplace);
            else
                voiceRender_.RenderVoice(area, state_.blockStamp, state_.stamps[thread].voice, destination, *voice,
                                         frames, write);
            modulatorsHeld = area.modulatorsHeld;
        }
        if (timed && slot >= 0 && slot < RS::kSlots) {
            const double meterBlockMs = state_.meterBlockMs.load(std::memory_order_relaxed);
            if (meterBlockMs > 0.0)
                addSlotLoad(state_, slot, static_cast<float>((MonotonicMs() - before) / meterBlockMs));
        }
    }

    uint32_t& stamp = state_.stamps[thread].voice;
    stamp += 1;
    if (stamp == 0) {
        // Wrapped: a slot last written 2^32 renders ago would count for the
        // voice that takes its stamp again, which never wrote it.
        stamp = 1;
        if (uint8_t* memory = GetRenderArea(thread))
            BRenderThreadArea::FromMemory(memory)->modSlots.Forget();
    }

    // End detection: a finished envelope on the volume ends the voice, once
    // the volume has come to rest: the control values still glide over the
    // periods of the envelope's last ticks, and a voice cut before that would
    // end where the host's buffer happened to end.
    // The count is read once: the calls below could change it as far as the
    // compiler can tell. Modules after the voice's last envelope are not looked at.
    // A voice without envelopes leaves the line of its module count unread;
    // so does one whose modulators held, none asked since the last block's
    // look found no volume envelope finished: every envelope stands as it
    // stood then.
    const int32_t envelopesEnd = voice->envelopeModulesEnd;
    const bool unchanged = modulatorsHeld && !voice->envelopeFinished;
    const int32_t moduleCount =
        envelopesEnd == 0 || unchanged ? 0 : std::min<int32_t>(voice->moduleCount, envelopesEnd);
    for (int32_t m = 0; m < moduleCount; ++m) {
        // The cheap tests first: a module that is no envelope is not asked
        // whether it finished, a running envelope not asked its targets.
        BContMod* module = voice->modules[m];
        if (module == nullptr ||
            (module->capabilityFlags & (BContMod::kEnvelopeInputs | BContMod::kZoneEnvelope)) == 0 ||
            !module->IsFinished() || !BVoiceRenderer::IsVolumeEnvelope(*module))
            continue;
        voice->envelopeFinished = true;
        const BVoiceModSmoother& volume = voice->volumeModSmoother;
        const bool volumeAtRest = !volume.initialised || volume.current == volume.previous;
        if (!voice->tailActive && volumeAtRest)
            voice->state = BVoice::kStopped;
        break;
    }
    // A stopped voice whose filters still ring plays their tail out; the
    // voice render bounds it.
    if (voice->state == BVoice::kStopped && (!voice->tailActive || voice->killNow))
        voice->retire = true;
    voice->age += 1;
}

// A tempo change reaches the synced rates of the playing voices' LFOs and
// step sequences, and their groups', from this block on.
void BRenderPipeline::FollowTempo(float tempo)
{
    state_.lastTempo = tempo;
    for (BVoice* voice = voices_.GetFirstActiveVoice(); voice != nullptr; voice = voice->NextActive()) {
        const int32_t count = std::min<int32_t>(voice->moduleCount, BVoice::kMaxModules);
        for (int32_t m = 0; m < count; ++m) {
            BContMod* module = voice->modules[m];
            if (module == nullptr)
                continue;
            ApplyModulatorTempo(*module, tempo);
            if (module->prototype != nullptr)
                ApplyModulatorTempo(*module->prototype, tempo);
        }
    }
}

void BRenderPipeline::ApplyToneSettings(const BAppSettings& settings)
{
    state_.refToneNote = settings.refTone;
    state_.refToneLevel = settings.GetReferenceToneGain();
    state_.masterTuneRatio = settings.GetMasterTuneRatio();
    state_.clickLevelTarget = settings.GetMetronomeGain();
}

void BRenderPipeline::RenderTestToneAndClick(bool overwrite, int32_t frames)
{
    BOutputConfiguration& outputs = rack_->GetOutputConfiguration();
    const int32_t channels = std::min<int32_t>(outputs.partitions[0].numChannels, state_.preparedChannels);
    if (channels < 1)
        return;
    const float rate = state_.sampleRate > 0.0f ? state_.sampleRate : 44100.0f;
    auto write = [&](int32_t i, float x, bool replace) {
        for (int32_t c = 0; c < channels; ++c) {
            float* data = state_.laneBuffers[0][c].data;
            data[i] = replace ? x : data[i] + x;
        }
    };

    if (state_.referenceToneOn.load(std::memory_order_relaxed)) {
        const int32_t note = state_.refToneNote.load(std::memory_order_relaxed);
        const float tune = state_.masterTuneRatio.load(std::memory_order_relaxed);
        if (state_.toneNoteForK != note || state_.toneRatioForK != tune || state_.toneRateForK != rate) {
            state_.toneNoteForK = note;
            state_.toneRatioForK = tune;
            state_.toneRateForK = rate;
            state_.toneK = static_cast<float>(2.0 * std::sin(1382.3008 * std::pow(2.0, (note - 69) / 12.0) * tune / rate));
        }
        float a = state_.toneGain;
        float s1 = state_.toneS1;
        float s2 = state_.toneS2;
        const float k = state_.toneK;
        const float target = state_.refToneLevel.load(std::memory_order_relaxed);
        for (int32_t i = 0; i < frames; ++i) {
            write(i, a * 0.24975f * s1, overwrite);
            a += (target - a) * RS::kRampStep;
            s1 -= k * s2;
            s2 += k * s1;
        }
        state_.toneGain = a;
        state_.toneS1 = s1;
        state_.toneS2 = s2;
        overwrite = false; // the click adds to the tone
    }

    const bool playing = state_.transportPlaying.load(std::memory_order_relaxed);
    if (!(state_.metronomeOn.load(std::memory_order_relaxed) && playing) && state_.clickCountdown <= 0)
        return;
    if (state_.clickEnvelope > 0.0f)
        state_.clickCountdown = std::max(state_.subBlocksPerHostBuffer, 1);
    else
        --state_.clickCountdown;
    if (state_.clickRateForC != rate) {
        state_.clickRateForC = rate;
        state_.clickC1 = static_cast<float>(2.0 * std::sin(2764.6016 / rate));
        state_.clickC2 = static_cast<float>(2.0 * std::sin(3685.2139 / rate));
    }

    // Where a beat starts in this sub-block, if one does.
    int32_t start = -1;
    bool accent = false;
    state_.lastClickStart = -1;
    const double p0 = state_.songPositionStart.load(std::memory_order_relaxed);
    const double p1 = state_.songPositionEnd.load(std::memory_order_relaxed);
    if (state_.metronomeOn.load(std::memory_order_relaxed) && playing && p1 > p0) {
        const double unit = std::max(state_.beatUnit, 1);
        const double framesPerQuarter = frames / (p1 - p0);
        const double f = std::floor(unit * p1 / 4.0);
        // Frames from the block start to beat f (a beat is 4 / unit quarters).
        const double g = (p0 - f * 4.0 / unit) * framesPerQuarter;
        if (g <= 0.0) {
            start = static_cast<int32_t>(-g);
            if (start >= frames)
                start = -1;
            const int64_t beat = static_cast<int64_t>(f);
            const int64_t perBar = std::max(state_.beatsPerBar, 1);
            accent = beat % perBar == 0;
        }
    }

    float level = state_.clickLevel;
    float e = state_.clickEnvelope;
    float s1 = state_.clickS1;
    float s2 = state_.clickS2;
    float k = state_.clickK;
    float decay = state_.clickDecay;
    const float target = state_.clickLevelTarget.load(std::memory_order_relaxed);
    for (int32_t i = 0; i < frames; ++i) {
        if (i == start) {
            // Out of silence a click starts at its level: the ramp (there for
            // a level moved while clicks sound) would begin the first beat's
            // click at nothing, its onset heard late.
            if (e <= 0.0f)
                level = target;
            state_.lastClickStart = start;
            changeFlags_->SignalMetronomeClick();
            state_.clickCountdown = std::max(state_.subBlocksPerHostBuffer, 1);
            s1 = 0.0f;
            s2 = 1.0f;
            e = accent ? 1.0f : 0.37f;
            decay = (accent ? 12.5f : 4.625f) / rate;
            k = accent ? state_.clickC2 : state_.clickC1;
        }
        write(i, level * 0.24975f * e * s1, overwrite);
        level += (target - level) * RS::kRampStep;
        e = std::clamp(e - decay, 0.0f, 1.0f);
        s1 -= k * s2;
        s2 += k * s1;
    }
    state_.clickLevel = level;
    state_.clickEnvelope = e;
    state_.clickS1 = s1;
    state_.clickS2 = s2;
    state_.clickK = k;
    state_.clickDecay = decay;
}

void BRenderPipeline::LockAudioThreadStack()
{
    thread_local bool handled = false;
    if (handled)
        return;
    handled = true;
    // Touch 64 KB below the current frame so those pages exist, then lock them.
    constexpr size_t kBytes = 64 * 1024;
    volatile uint8_t probe[kBytes];
    for (size_t i = 0; i < kBytes; i += 1024)
        probe[i] = 0;
    platform::lockMemory(const_cast<const uint8_t*>(probe), kBytes);
}

// Inline, as FollowBlockLength and CountBlock are: each runs once a block,
// and a call of its own cost an idle block more than its body.
[[gnu::always_inline]] inline void BRenderPipeline::BeginBlock(int32_t frames, bool lockStack)
{
    if (lockStack)
        LockAudioThreadStack();
    state_.maxBlockFrames = std::min(std::max(state_.maxBlockFrames, frames), RS::kMaxBlockFrames);
    if (state_.startupBlocks < 16)
        ++state_.startupBlocks;
    // Written only when they change: a locked write a block is not free.
    // The thread that reads its own id needs no order; a lock that cleared
    // the flag after this load waits for the next block, which follows it.
    if (const std::thread::id self = platform::currentThreadId();
        state_.audioThreadId.load(std::memory_order_relaxed) != self)
        state_.audioThreadId.store(self, std::memory_order_relaxed);
    if (state_.blockStarted.load(std::memory_order_relaxed) < 1)
        state_.blockStarted.store(1, std::memory_order_release);
    state_.audioRunning.store(true, std::memory_order_relaxed);

    // The host's mode mostly has denormals flushed already, and writing the
    // register costs more than reading it; an audio thread has them flushed
    // for good and reads nothing.
#if defined(__SSE__)
    if (!platform::isAudioThread())
        if (const uint32_t csr = _mm_getcsr(); (csr & 0x8040u) != 0x8040u)
            _mm_setcsr(csr | 0x8040u);
#endif
}

void BRenderPipeline::RenderBlock(float* const* outputs, int32_t frames, bool lockStack)
{
    if (frames < 1)
        return;
    frames = std::min(frames, RS::kMaxBlockFrames);
    const int32_t offset = state_.outputOffset;
    const int32_t hostRows = std::clamp(state_.hostRows, 0, RS::kMaxChannels);
    BBank& rack = *rack_;

    auto silence = [&] {
        for (int32_t h = 0; h < hostRows; ++h) {
            if (outputs != nullptr && outputs[h] != nullptr)
                std::memset(outputs[h] + offset, 0, sizeof(float) * static_cast<size_t>(frames));
        }
    };

    // 1. A task runs directly on another thread: touch nothing.
    if (tasks_.HasDirectTasks()) {
        silence();
        return;
    }

    // 2. Housekeeping. 3. Denormals flushed.
    BeginBlock(frames, lockStack);
    // The first voices' lines, for the walks after the slots' bookkeeping.
    if (voices_.GetFirstActiveVoice() != nullptr)
        walkAhead_.First();

    // 4. Per-slot CPU meters. Only slots in use are visited: each slot's
    // container sits on its own pages, a cache miss apiece.
    const uint64_t slotsInUse = rack.GetSlotsInUse();
    if (state_.profiling.load(std::memory_order_relaxed)) {
        for (uint64_t rest = slotsInUse; rest != 0; rest &= rest - 1) {
            const int32_t slot = std::countr_zero(rest);
            const float measured = std::max(state_.slotCpuAccumulator[slot].load(std::memory_order_relaxed), 0.0f);
            state_.slotCpuSmoothed[slot] = 0.95f * state_.slotCpuSmoothed[slot] + 0.05f * measured;
            state_.slotCpuDisplay[slot].store(state_.slotCpuSmoothed[slot], std::memory_order_relaxed);
            state_.slotCpuAccumulator[slot].store(-1.0f, std::memory_order_relaxed);
        }
    }

    // 5. Effect data collectors of the unlocked instruments.
    // A slot that left use takes its meters again when it is back.
    for (uint64_t rest = state_.slotsInUse & ~slotsInUse; rest != 0; rest &= rest - 1)
        state_.meterProgram[std::countr_zero(rest)] = nullptr;
    state_.slotsInUse = slotsInUse;
    state_.slotsLocked = 0;
    for (uint64_t rest = slotsInUse; rest != 0; rest &= rest - 1) {
        const int32_t slot = std::countr_zero(rest);
        if (rack.GetSlot(slot)->lockCount.load(std::memory_order_acquire) > 0) {
            state_.slotsLocked |= uint64_t(1) << slot;
            // Its meters may be touched while locked: taken again after.
            state_.meterProgram[slot] = nullptr;
        }
    }
    for (uint64_t rest = state_.slotsInUse & ~state_.slotsLocked; rest != 0; rest &= rest - 1)
        hooks_.UpdateDataCollectors(std::countr_zero(rest));

    // 6. Stopped engine.
    if (state_.renderState.load(std::memory_order_acquire) == RS::kStopped || state_.preparedChannels < 1) {
        silence();
        return;
    }

    // 7. Clock. A block after a quiet one, with no voice and no protection
    // to feed, is quiet too (a preview voice aside): its load counts as none,
    // and the two clock reads would cost more than the rest of it.
    if (state_.restBlocksAllowed && IsAtRest()) {
        RenderRestBlock(outputs, frames, offset, hostRows);
        return;
    }
    restSettledThreads_ = 0;
    const int32_t threads = threads_;
    ClearThreadTimes();
    const int32_t killMode = state_.overloadVoiceKillMode.load(std::memory_order_relaxed);
    const bool timed = !state_.lastBlockQuiet || killMode != 0 || voices_.GetFirstActiveVoice() != nullptr;
    // The block's own times all come from one clock: the load and the
    // voice cost are differences of them.
    const platform::CycleClock clock;
    if (timed)
        state_.threadTimes[0][0] = clock.Ms();
    FollowStreamingRequest();

    // 8. Requests. An audition idle or ended, its position shown as none,
    // has nothing to do: the look costs no call.
    ReleaseMutedSlotVoices();
    if (const int32_t preview = state_.preview.state.load(std::memory_order_acquire);
        preview > RS::PreviewRequest::kEnded || state_.preview.position.load(std::memory_order_relaxed) != -1)
        hooks_.RunPreviewVoice();
    // The hook looks at the same queue first: an empty one costs no call.
    if (!state_.keyboardQueue.IsEmpty())
        hooks_.InjectKeyboardEvents();
    const double blockMs = FollowBlockLength(frames);

    // 10. Overload protection, decided before the walks: it releases voices
    // between the delayed releases and the retirement.
    const bool protection = killMode >= 1 && killMode <= 3 &&
                            state_.overloadWarmupFrames >= RS::kOverloadWarmupFrames &&
                            !state_.synchronousStreaming && state_.budgetMsPerFrame > 0.0;
    int32_t listed = 0;
    double t1 = 0.0;
    if (protection) [[unlikely]] {
        listed = ReleaseDelayedVoices(frames);
        if (listed > 0)
            ProtectFromOverload(frames, killMode, listed);
        t1 = clock.Ms();
    }

    // 13 (set up here). Voice lanes: each voice renders in the lane its
    // start gave it. Only a block with voices makes lane lists: after one
    // without they are still empty.
    if (state_.laneListsMade) {
        for (int32_t lane = 0; lane < RS::kLanes; ++lane)
            state_.laneHeads[lane] = state_.laneTails[lane] = nullptr;
        state_.laneListsMade = false;
    }
    int32_t count = 0;
    const int64_t block = state_.blocksRendered.load(std::memory_order_relaxed);
    // Stage entries live for one block; a stage left unprocessed (its slot was
    // locked meanwhile) must not leak into the next block's entries. Every
    // stage gets its first buffer before any stage gets a second one.
    state_.ClearStages();
    // The lane walk below goes by what this walk saw: a sample that arrives
    // in between waits for the next block, and every voice's stage is this
    // block's. Voices of one stage mostly follow each other: the stage found
    // for the voice before serves without a search.
    const BProgram* lastProgram = nullptr;
    int32_t lastSlot = -1, lastBus = RS::kMainStage, lastStage = -1;
    // The instrument and destination of the last voice given `lastStage`:
    // a voice with the same takes it without the checks.
    int32_t lastIndex = -1, lastDestination = -1;
    bool sharedLanes = false;
    // Whether the list's voices have one lane each, in lane order.
    bool lanesAscending = true;
    int32_t lastLane = -1;
    const BGroup* lastGroup = nullptr;
    const auto stageVoice = [&](BVoice* voice) {
        int32_t stage = -1;
        // Only a block of at most one voice a lane asks, once a run of one group's voices.
        if (voice->group != lastGroup && count <= RS::kLanes) {
            lastGroup = voice->group;
            sharedLanes = sharedLanes || (lastGroup != nullptr && lastGroup->sharesModulatorOutputs != 0);
        }
        const int32_t index = voice->instrumentIndex.load(std::memory_order_relaxed);
        const int32_t slot = index < 0 ? -1 : index / 128;
        if (!sampleReady(voice)) {
            stage = BVoice::kSampleAwaited;
        } else if (lastStage >= 0 && index == lastIndex && voice->destination == lastDestination &&
                   voice->program == lastProgram) {
            stage = lastStage;
        } else if (voice->destination >= BVoice::kDestinationOutputStage && voice->program != nullptr && slot >= 0 &&
                   slot < RS::kSlots) {
            const int32_t bus = stageBusOf(voice->destination);
            // A stage not had is asked for again: each refusal is counted.
            if (lastStage < 0 || voice->program != lastProgram || slot != lastSlot || bus != lastBus) {
                lastStage = addStage(state_, rack, voice->program, slot, bus, voice->homeLane);
                lastProgram = voice->program;
                lastSlot = slot;
                lastBus = bus;
            }
            lastIndex = index;
            lastDestination = voice->destination;
            stage = lastStage;
        }
        if (voice->stage != stage)
            voice->stage = stage;
        if (stage != BVoice::kSampleAwaited) {
            ++count;
            lanesAscending &= voice->homeLane > lastLane;
            lastLane = voice->homeLane;
        }
    };
    // Refusals counted by a staging that a re-sync below makes again count once.
    const int32_t overflowsBefore = state_.stageOverflows.load(std::memory_order_relaxed);

    // 9, 11 and 13. Delayed releases (unless done above), retirement and the
    // stages in one walk, the voices counted on the way: a release leaves the
    // list as it is, and touches no other voice. The voices that wait for a
    // re-sync are noted on the way, and the voices kept in their order for
    // the walks after.
    state_.cursorFrames.store(-1, std::memory_order_relaxed);
    bool syncPending = false;
    int32_t walked = 0;
    int32_t kept = 0;
    for (BVoice* voice = voices_.GetFirstActiveVoice(); voice != nullptr; ++walked) {
        walkAhead_.Ahead(walked);
        BVoice* following = voice->NextActive();
        if (!protection && voice->delayedRelease)
            ReleaseDelayedVoice(voice, frames);
        if (voice->retire) {
            voiceRender_.RetireVoice(voice);
        } else {
            walkAhead_.Note(kept++, voice);
            syncPending = syncPending || voice->moduleSyncPending;
            stageVoice(voice);
        }
        voice = following;
    }
    if (!protection)
        listed = walked;
    if (listed > 0 && state_.overloadWarmupFrames < RS::kOverloadWarmupFrames)
        state_.overloadWarmupFrames = std::min(state_.overloadWarmupFrames + frames, RS::kOverloadWarmupFrames);

    // 12. Voice re-sync (all voices on request, else those started during a
    // rebuild), unless a rebuild holds the modulation lock right now: the
    // work then waits for a later block. A re-sync may retire a voice: the
    // stages are made again after it, from the voices it left.
    // Without a voice to re-sync the lock is not asked for.
    if (syncPending || state_.voiceResyncRequest.load(std::memory_order_relaxed)) [[unlikely]] {
        BSpinCounterAttempt attempt(state_.modulationLock);
        if (attempt.owned) {
            const bool all = state_.voiceResyncRequest.load(std::memory_order_acquire);
            for (BVoice* voice = all || syncPending ? voices_.GetFirstActiveVoice() : nullptr; voice != nullptr;) {
                BVoice* following = voice->NextActive();
                if (all || voice->moduleSyncPending)
                    hooks_.RebuildVoiceChain(voice);
                voice = following;
            }
            state_.voiceResyncRequest.store(false, std::memory_order_release);
        }
        state_.stageOverflows.store(overflowsBefore, std::memory_order_relaxed);
        state_.ClearStages();
        count = 0;
        lastProgram = nullptr;
        lastSlot = -1;
        lastBus = RS::kMainStage;
        lastStage = -1;
        lastIndex = -1;
        lastDestination = -1;
        sharedLanes = false;
        lanesAscending = true;
        lastLane = -1;
        lastGroup = nullptr;
        int32_t staged = 0;
        for (BVoice* voice = voices_.GetFirstActiveVoice(); voice != nullptr; voice = voice->NextActive(), ++staged) {
            walkAhead_.Ahead(staged);
            stageVoice(voice);
        }
    }

    // The voice whose modulation the editor shows, if any.
    voiceRender_.FollowShownVoice();

    // Chains still ringing without voices keep their slot and buses running.
    const bool ringing = anySlotFlag(state_.slotRinging);
    for (int32_t slot = 0; slot < RS::kSlots && ringing; ++slot) {
        if (!state_.slotRinging[slot])
            continue;
        state_.slotRinging[slot] = false;
        ForEachSlotProgram(rack.GetSlot(slot), [&](BProgram& program) {
            if (program.GetMainBus().chain.chainActive != 0 || program.GetAuxBus().chain.chainActive != 0)
                addStage(state_, rack, &program, slot, RS::kMainStage, 0);
            for (int32_t bus = 0; bus < BProgram::kBusCount; ++bus)
                if (program.GetBus(bus)->chain.chainActive != 0)
                    addStage(state_, rack, &program, slot, bus, 0);
            state_.slotHadVoices[slot] = true;
        });
    }
    // One thread renders the lanes in order. With one voice a lane at most,
    // the list in lane order, each voice adds straight onto its stage's sum:
    // the same sum, in the same order, as its lane summed after it, with no
    // lane of its own.
    state_.directStages = threads < 2 && lanesAscending && !sharedLanes;
    static_assert(RS::kLanes <= 32, "one bit a lane");
    // Lanes with a voice routed straight to an output: only those write the
    // output lanes; stages mix into lane 0.
    uint32_t directLanes = 0;
    const bool alone = threads < 2;
    const uint32_t round = laneRound_.load(std::memory_order_relaxed) + 1;
    if (state_.directStages) {
        // The list's order is the lanes' order: each voice is rendered as it
        // is given its lane, with no lane lists.
        BeginAreaBlock(0, count > 0);
        laneRound_.store(round, std::memory_order_release);
        state_.voicesInLastBlock.store(count, std::memory_order_relaxed);
        laneThreads_.store(1, std::memory_order_relaxed);
        state_.meterBlockMs.store(blockMs, std::memory_order_relaxed);
        count = RenderVoicesInListOrder(directLanes);
        state_.stamps[0].voices.store(count, std::memory_order_relaxed);
    } else {
        count = PlaceVoicesInLanes(block, directLanes);
        // The areas are ready before any lane opens: a helper woken late may
        // take one the moment it does.
        for (int32_t t = 0; t < threads; ++t)
            BeginAreaBlock(t, count > 0);

        // Lanes with voices open for this round, then the round is published.
        // An engine of one processing thread never started a helper, so no
        // thread but this one can claim a lane: it renders them without claims.
        for (int32_t lane = 0; lane < RS::kLanes && count > 0 && !alone; ++lane) {
            if (state_.laneHeads[lane] == nullptr)
                continue;
            lanes_[lane].done.store(round - 1, std::memory_order_relaxed);
            lanes_[lane].state.store(round * 2, std::memory_order_release);
        }
        laneRound_.store(round, std::memory_order_release);
        state_.voicesInLastBlock.store(count, std::memory_order_relaxed);
    }

    // 14. Voice stage.
    const int32_t voiceWorkers = state_.directStages ? 1 : std::min({threads, count / 4, helperLimit_ + 1});
    double stageStart = 0.0, ownDone = 0.0;
    if (state_.directStages) {
        // Rendered above, each voice as it took its lane.
    } else if (voiceWorkers < 2) {
        laneThreads_.store(1, std::memory_order_relaxed);
        state_.meterBlockMs.store(blockMs, std::memory_order_relaxed);
        if (alone) {
            int64_t voices = 0;
            for (int32_t lane = 0; lane < RS::kLanes && count > 0; ++lane)
                voices += RenderLaneVoices(lane, 0);
            state_.stamps[0].voices.store(voices, std::memory_order_relaxed);
        } else if (count > 0) {
            // No lane is open in a block without voices.
            RunVoiceQueue(-1);
        }
    } else {
        laneThreads_.store(voiceWorkers, std::memory_order_relaxed);
        state_.meterBlockMs.store(2.0 * blockMs, std::memory_order_relaxed);
        stageStart = MonotonicMs();
        StartHelperStage(kStageVoices, voiceWorkers);
        RunVoiceQueue(0);
        ownDone = MonotonicMs();
    }
    // A helper may still hold a lane, one woken late in an earlier block too.
    for (int32_t lane = 0; lane < RS::kLanes && count > 0 && !alone; ++lane) {
        if (state_.laneHeads[lane] == nullptr)
            continue;
        std::atomic<uint32_t>& done = lanes_[lane].done;
        AwaitHelpers([&done, round] { return done.load(std::memory_order_acquire) == round; });
    }
    if (voiceWorkers >= 2)
        AdaptHelperLimit(ownDone - stageStart, MonotonicMs() - ownDone, threads);
    else if (count / 4 >= 2 && threads >= 2)
        AdaptHelperLimit(0.0, 0.0, threads);
    // What the threads counted, helpers woken late included; every lane is
    // done, so no thread writes its tallies now.
    int64_t rendered = 0;
    for (int32_t t = 0; t < threads && count > 0; ++t) {
        RS::ThreadStamps& tally = state_.stamps[t];
        const uint64_t slots = tally.slotsWithVoices.load(std::memory_order_relaxed);
        for (uint64_t rest = slots; rest != 0; rest &= rest - 1)
            state_.slotHadVoices[std::countr_zero(rest)] = true;
        rendered += tally.voices.load(std::memory_order_relaxed);
        tally.slotsWithVoices.store(0, std::memory_order_relaxed);
        tally.voices.store(0, std::memory_order_relaxed);
    }
    // The audio thread alone writes the sum: no locked add.
    if (rendered > 0)
        state_.voicesRendered.store(state_.voicesRendered.load(std::memory_order_relaxed) + rendered,
                                    std::memory_order_relaxed);

    // 15. Voice cost.
    double t2 = 0.0;
    if (killMode != 0 && state_.overloadWarmupFrames >= RS::kOverloadWarmupFrames) {
        const double now = clock.Ms();
        state_.voiceMsPerFrame = (now - (t1 > 0.0 ? t1 : state_.threadTimes[0][0])) / frames;
        t2 = now;
    }

    // 16. Group ramps touched in this block move on; the shown group's
    // levels of every thread are combined and published.
    for (int32_t t = 0; t < threads; ++t)
        if (uint8_t* memory = GetRenderArea(t))
            BRenderThreadArea::FromMemory(memory)->CommitGroupRamps();
    voiceRender_.GetGroupChannelLevels().Publish(frames);

    hooks_.AdvanceMeters();

    // 18. Key clocks.
    state_.keyClockFrames += frames;

    // 19. Instrument-slot stage: slots with voices or ringing chains, shared
    // out slot by slot among the threads; their outputs are mixed in stage
    // order afterwards.
    // Slots out of use were not asked for their lock above; one with voices
    // is asked here.
    auto slotLocked = [this, &rack](int32_t slot) {
        if (((state_.slotsLocked >> slot) & 1) != 0)
            return true;
        return ((state_.slotsInUse >> slot) & 1) == 0 &&
               rack.GetSlot(slot)->lockCount.load(std::memory_order_acquire) > 0;
    };
    int32_t busySlots = 0;
    uint64_t waitingSlots = 0;
    // Slots that were all idle, with no voice and no meter to let fall, stay
    // as they are: the walk would change nothing.
    // The walk visits those slots alone: one idle before, with no voice and no
    // meter, stays as it is, its stage done.
    // No walk leaves a voice flag set: only this block's voices or ringing chains set one.
    const bool unchanged = state_.slotsAtRest && !((ringing || count > 0) && anySlotFlag(state_.slotHadVoices));
    const uint64_t visit = unchanged ? 0 : slotsToVisit(state_);
    for (uint64_t rest = visit; rest != 0; rest &= rest - 1) {
        const int32_t slot = std::countr_zero(rest);
        if (!state_.slotHadVoices[slot] || slotLocked(slot)) {
            state_.slotStageState[slot].store(RS::kSlotDone, std::memory_order_relaxed);
            // Rendered before, silent from now: nothing feeds its
            // meters, so their held peaks fall to 0, shown at the next block.
            if (state_.slotMetersFed[slot] && !slotLocked(slot)) {
                ForEachSlotProgram(rack.GetSlot(slot), [](BProgram& program) {
                    for (auto& row : program.levelMeters)
                        for (BLevelMeter& meter : row)
                            meter.peakHold = 0.0f;
                    for (BLevelMeter& meter : program.busMeters)
                        meter.peakHold = 0.0f;
                });
                state_.meterProgram[slot] = nullptr;
                state_.slotMetersFed[slot] = false;
            }
            state_.slotIdle[slot] = true;
        } else {
            state_.slotIdle[slot] = false;
            state_.slotMetersFed[slot] = true;
            state_.slotStageState[slot].store(RS::kSlotWaiting, std::memory_order_release);
            waitingSlots |= uint64_t(1) << slot;
            ++busySlots;
        }
        state_.slotHadVoices[slot] = false;
    }
    if (visit != 0)
        state_.slotsAtRest = busySlots == 0 && !anySlotFlag(state_.slotMetersFed);
    // A helper woken in an earlier block may wake only now and claim a slot
    // of this one, so the audio thread claims its slots too, even alone, and
    // waits for every claimed slot: no slot is rendered twice or mixed early.
    slotsWaiting_.store(waitingSlots, std::memory_order_release);
    const int32_t slotWorkers = std::min({threads, busySlots, helperLimit_ + 1});
    if (slotWorkers >= 2) {
        StartHelperStage(kStageGroupsAndBuses, slotWorkers);
    }
    if (busySlots > 0) {
        RenderInstrumentSlots(0);
        for (uint64_t rest = waitingSlots; rest != 0; rest &= rest - 1) {
            std::atomic<int32_t>& slotState = state_.slotStageState[std::countr_zero(rest)];
            AwaitHelpers([&slotState] { return slotState.load(std::memory_order_acquire) == RS::kSlotDone; });
        }
    }
    if (state_.stageCount > 0)
        MixSlotOutputs();

    // 20. Output stage: merge the lanes in lane order, the output's effects
    // (while they have input or ring), then volume.
    BOutputConfiguration& configuration = rack.GetOutputConfiguration();
    BRenderThreadArea* outputArea = BRenderThreadArea::FromMemory(GetRenderArea(0));
    // Only voices and slot stages write the lanes, and the last block left
    // them empty.
    const bool lanesMayHold = count > 0 || state_.stageCount > 0;
    const int32_t lanesHeld = (directLanes >> 1) != 0 ? RS::kLanes : 1;
    bool block0Skipped = true;
    int32_t blocks = 0;
    // Only the channels marked before are cleared: an idle block marks none.
    if (state_.channelMarksEnd > 0)
        std::fill_n(state_.channelHasContent, state_.channelMarksEnd, false);
    state_.channelMarksEnd = 0;
    // While the output rings are resized the outputs pass undelayed.
    const bool compensating = rack.latencyUpdate == 0;
    if (compensating)
        state_.maxOutputLatency = rack.maxOutputLatency;
    // The walk below would find nothing to do but take the volumes.
    const bool outputsAtRest = !lanesMayHold && state_.outputCollectors.fxEngineCollectors == nullptr &&
                               settleOutputsAtRest(rack, configuration, compensating, blocks);
    for (int32_t b = 0, c0 = 0; b < BOutputConfiguration::kOutputCount && !outputsAtRest; ++b) {
        BOutputConfiguration::OutputPartition& partition = configuration.partitions[b];
        const int32_t channelCount = partition.numChannels;
        if (channelCount < 1)
            break;
        ++blocks;
        const int32_t usable = std::min(channelCount, std::max(state_.preparedChannels - c0, 0));
        bool content = false;
        for (int32_t lane = 0; lane < lanesHeld && usable > 0 && lanesMayHold; ++lane)
            content = content || state_.laneBuffers[lane][c0].usedFrames > 0;
        if (content)
            partition.chainActive = 1;
        BMultiChannelDelayBuffer& ring = *rack.GetDelayBuffer(b);
        // A ring still holding delayed frames plays them out.
        const bool ringPending = compensating && ring.validFrames > 0;
        if (usable < 1 || (partition.chainActive == 0 && !ringPending)) {
            // Its meters publish all the same; a chain at rest with no
            // collector has nothing to do.
            if (outputArea != nullptr && (partition.chainActive != 0 || state_.outputCollectors.fxEngineCollectors != nullptr))
                rack.ProcessOutputEffects(*outputArea, b, frames, nullptr, 0, false, state_.outputCollectors.fxEngineCollectors,
                                          state_.lastTempo);
            // Mostly the same bits already: an idle output's line stays clean.
            if (const float volume = partition.volume;
                std::bit_cast<uint32_t>(partition.currentVolume) != std::bit_cast<uint32_t>(volume))
                partition.currentVolume = volume;
            c0 += channelCount;
            continue;
        }
        const int32_t delay = compensating ? rack.OutputCompensationDelay(b) : 0;
        const bool delayed = ringPending || delay > 0;
        if (b == 0)
            block0Skipped = false;
        state_.channelMarksEnd = std::max(state_.channelMarksEnd, c0 + usable);
        for (int32_t c = c0; c < c0 + usable; ++c) {
            BChannelBuffer& into = state_.laneBuffers[0][c];
            state_.channelHasContent[c] = true;
            BChannelBuffer* written[RS::kLanes];
            int32_t filled = 0;
            for (int32_t lane = 1; lane < lanesHeld; ++lane)
                if (state_.laneBuffers[lane][c].usedFrames > 0)
                    written[filled++] = &state_.laneBuffers[lane][c];
            if (filled > 0)
                BChannelBuffer::AccumulateInOrder(into, written, filled);
            for (int32_t k = 0; k < filled; ++k)
                written[k]->usedFrames = 0;
            if (into.usedFrames < frames)
                std::fill(into.data + std::max(into.usedFrames, 0), into.data + frames, 0.0f);
            into.usedFrames = frames;
        }

        // Effect handover between blocks: the new instances take over the
        // running ones' state.
        partition.ProcessPendingCopies();

        // Only the first `usable` rows are read.
        float* rows[16];
        for (int32_t c = 0; c < std::min(usable, 16); ++c)
            rows[c] = state_.laneBuffers[0][c0 + c].data;
        if (outputArea != nullptr)
            rack.ProcessOutputEffects(*outputArea, b, frames, rows, std::min(usable, 16), content,
                                        state_.outputCollectors.fxEngineCollectors, state_.lastTempo);
        if (delayed) {
            float* ringRows[RS::kMaxChannels] = {};
            for (int32_t c = 0; c < usable; ++c)
                ringRows[c] = state_.laneBuffers[0][c0 + c].data;
            DelayOutputBlock(ring, ringRows, frames, delay);
        }

        const float current = partition.currentVolume;
        const float target = partition.volume;
        // A volume at its target, the common case, needs no division.
        const float ratio = current == target ? 1.0f : std::fabs(current + 1e-12f) / std::fabs(target + 1e-12f);
        if (ratio > 1.001f || ratio < 0.999f) {
            float last = current;
            for (int32_t c = c0; c < c0 + usable; ++c) {
                float g = current;
                multiplyRamp(state_.laneBuffers[0][c].data, frames, g, target);
                last = g;
            }
            partition.currentVolume = last;
        } else if (std::fabs(target - 1.0f) > 1e-5f) {
            for (int32_t c = c0; c < c0 + usable; ++c) {
                float* data = state_.laneBuffers[0][c].data;
                for (int32_t i = 0; i < frames; ++i)
                    data[i] *= target;
            }
        }
        // What the ring did not delay leaves the output early.
        const int32_t meterLatency = std::max(state_.maxOutputLatency - partition.latency - delay, 0);
        int32_t c = c0;
        for (; c + 1 < c0 + usable; c += 2)
            BLevelMeter::FeedPair(state_.channelMeters[c], state_.channelMeters[c + 1], state_.laneBuffers[0][c].data,
                                  state_.laneBuffers[0][c + 1].data, frames, meterLatency, 1.0f);
        if (c < c0 + usable)
            state_.channelMeters[c].Feed(state_.laneBuffers[0][c].data, frames, meterLatency, 1.0f);
        c0 += channelCount;
    }

    // 21. Test tone and click.
    const bool playing = state_.transportPlaying.load(std::memory_order_relaxed);
    const bool clicking = (state_.metronomeOn.load(std::memory_order_relaxed) && playing) || state_.clickCountdown > 0;
    if ((state_.referenceToneOn.load(std::memory_order_relaxed) || clicking) && blocks > 0) {
        RenderTestToneAndClick(block0Skipped, frames);
        const int32_t channels = std::min<int32_t>(configuration.partitions[0].numChannels, state_.preparedChannels);
        for (int32_t c = 0; c < channels; ++c)
            state_.channelHasContent[c] = true;
        state_.channelMarksEnd = std::max(state_.channelMarksEnd, channels);
    }

    // 22. Host routing by the output section's channel map, folded onto the
    // device's outputs: the first channel into a host output copies, the
    // others add.
    HostRowMask written;
    bool anyWritten = false;
    const int32_t deviceOutputs = state_.deviceOutputs.load(std::memory_order_relaxed);
    // Only channels below the marks' end can have content.
    for (int32_t j = 0; j < state_.channelMarksEnd; ++j) {
        const int32_t h = BOutputConfiguration::HeardOn(configuration.channelMap[j], deviceOutputs);
        if (!state_.channelHasContent[j] || h < 0 || h >= hostRows || outputs == nullptr || outputs[h] == nullptr)
            continue;
        float* to = outputs[h] + offset;
        const float* from = state_.laneBuffers[0][j].data;
        if (!written[h])
            copyHostRow(to, from, frames);
        else
            for (int32_t i = 0; i < frames; ++i)
                to[i] += from[i];
        written.Set(h);
        anyWritten = true;
    }
    if (outputs != nullptr)
        for (int32_t h = 0; h < hostRows; ++h)
            if (outputs[h] != nullptr && !written[h])
                zeroHostRow(outputs[h] + offset, frames);
    if (anyWritten)
        state_.hostRowsSounding = true;
    // Every writer of lane 0 marks its output's first channel, so the output
    // ran: what it wrote lies below the marks' end.
    for (int32_t c = 0; c < state_.channelMarksEnd; ++c)
        state_.laneBuffers[0][c].usedFrames = 0;

    // 23. Master volume, ramped from the block's start value.
    // A return to unity ramps too, and ends with the current value at it.
    const float masterTarget = state_.masterTargetVolume.load(std::memory_order_relaxed);
    if (std::fabs(masterTarget - 1.0f) >= 0.001f || state_.masterCurrentVolume != 1.0f) {
        if (!anyWritten) {
            state_.masterCurrentVolume = masterTarget;
        } else if (std::fabs(masterTarget - state_.masterCurrentVolume) < 0.001f * std::max(masterTarget, 1e-3f)) {
            state_.masterCurrentVolume = masterTarget;
            if (std::fabs(masterTarget - 1.0f) >= 0.001f)
                for (int32_t h = 0; h < hostRows; ++h)
                    if (written[h])
                        for (int32_t i = 0; i < frames; ++i)
                            outputs[h][offset + i] *= masterTarget;
        } else {
            float last = state_.masterCurrentVolume;
            for (int32_t h = 0; h < hostRows; ++h) {
                if (!written[h])
                    continue;
                float g = state_.masterCurrentVolume;
                multiplyRamp(outputs[h] + offset, frames, g, masterTarget);
                last = g;
            }
            state_.masterCurrentVolume = last;
        }
    }

    // Taken before the fade-out: once it is acknowledged, the lock's thread
    // clears the stages.
    state_.lastBlockQuiet = count == 0 && state_.stageCount == 0 && outputsAtRest && !anyWritten;

    // 24. Fade-out for a processing lock: one block from 1 down to 0.
    if (state_.renderState.load(std::memory_order_acquire) == RS::kFadeOutRequested) {
        for (int32_t h = 0; h < hostRows; ++h) {
            if (!written[h])
                continue;
            for (int32_t i = 0; i < frames; ++i)
                outputs[h][offset + i] *= 1.0f - static_cast<float>(i) / static_cast<float>(frames);
        }
        AcknowledgeFadeOut();
    }

    // 25. Other cost.
    if (t2 > 0.0) {
        const double v = (clock.Ms() - t2) / frames;
        state_.otherMsPerFrame =
            state_.otherMsPerFrame == 0.0 ? v : state_.otherMsPerFrame + (v - state_.otherMsPerFrame) * 0.15;
    }

    // 26. Monitor.
    voiceRender_.PublishModulation();

    // 27. Counters.
    if (timed)
        state_.threadTimes[0][1] = clock.Ms();
    CountBlock(frames, blockMs);
}

// A delayed release whose frame falls in this block starts; the others count down.
[[gnu::always_inline]] inline void BRenderPipeline::ReleaseDelayedVoice(BVoice* voice, int32_t frames)
{
    if (voice->releaseCountdown < frames) {
        voice->delayedRelease = false;
        voiceRender_.ReleaseVoice(voice);
    } else {
        voice->releaseCountdown -= frames;
    }
}

// The delayed releases in a walk of their own, before the protection looks
// at the voices; how many voices the list holds.
int32_t BRenderPipeline::ReleaseDelayedVoices(int32_t frames)
{
    int32_t listed = 0;
    for (BVoice* voice = voices_.GetFirstActiveVoice(); voice != nullptr; voice = voice->NextActive()) {
        walkAhead_.Ahead(listed);
        walkAhead_.Note(listed, voice);
        ++listed;
        if (voice->delayedRelease)
            ReleaseDelayedVoice(voice, frames);
    }
    return listed;
}

// Releases the oldest voices while their cost would take the block past
// the share of its budget the kill mode allows.
void BRenderPipeline::ProtectFromOverload(int32_t frames, int32_t killMode, int32_t playing)
{
    const double T = frames * state_.budgetMsPerFrame * 0.93;
    const double R = T - frames * state_.otherMsPerFrame;
    const double p = std::sqrt(std::max(R, 0.1 * T) / T);
    const double V = frames * state_.voiceMsPerFrame;
    const double base = killMode == 1 ? 0.1 : (killMode == 2 ? 0.25 : 0.4);
    const double allowed = (1.0 - std::pow(base, p)) * R;
    if (V <= allowed)
        return;
    state_.overloadFlag.store(true, std::memory_order_relaxed);
    const int32_t kills = static_cast<int32_t>((V - allowed) / (V / playing) + 0.5);
    for (int32_t k = 0; k < kills; ++k) {
        BVoice* oldest = nullptr;
        for (BVoice* voice = voices_.GetFirstActiveVoice(); voice != nullptr; voice = voice->NextActive()) {
            if (voice->state != BVoice::kPlaying && voice->state != BVoice::kFadingIn)
                continue;
            if (oldest == nullptr || (oldest->keyHeld && !voice->keyHeld) ||
                (oldest->keyHeld == voice->keyHeld && voice->age > oldest->age))
                oldest = voice;
        }
        if (oldest == nullptr)
            break;
        voiceRender_.ForceReleaseVoice(oldest);
        const int32_t index = oldest->instrumentIndex.load(std::memory_order_relaxed);
        const int32_t shown = voiceRender_.GetCurrentInstrument();
        if (oldest->key >= 0 && oldest->key < 128 && (shown < 0 || shown == index))
            state_.keyDisplayFlags[oldest->key].fetch_or(RS::kKeyNoteOffShown | RS::kKeyKilledShown,
                                                          std::memory_order_relaxed);
    }
    state_.overloadKills.fetch_add(kills, std::memory_order_relaxed);
}

void BRenderPipeline::ClearThreadTimes()
{
    for (int32_t t = 0; t < threads_; ++t)
        for (int32_t i = 0; i < 4; ++i)
            WriteLive(state_.threadTimes[t][i], 0.0);
}

void BRenderPipeline::FollowStreamingRequest()
{
    state_.synchronousStreaming = state_.synchronousStreamingRequest.load(std::memory_order_relaxed);
    streaming_.synchronousStreaming.store(state_.synchronousStreaming ? 1 : 0, std::memory_order_relaxed);
}

[[gnu::always_inline]] inline double BRenderPipeline::FollowBlockLength(int32_t frames)
{
    state_.blockFrames = frames;
    ++state_.blockSerial;
    const float rate = state_.sampleRate > 0.0f ? state_.sampleRate : 44100.0f;
    if (rate != state_.lastSampleRate) {
        state_.lastSampleRate = rate;
        state_.invSampleRate = 1.0 / rate;
        state_.budgetMsPerFrame = 1000.0 / rate;
        state_.lengthFrames = 0;
    }
    // Most blocks are as long as the one before: their length in ms and in
    // seconds is kept, not divided out again.
    if (frames != state_.lengthFrames) {
        state_.lengthFrames = frames;
        state_.lengthMs = frames * 1000.0 / rate;
        state_.lengthSeconds = frames / static_cast<double>(rate);
    }
    // Most blocks keep the tempo: they make no call for it.
    if (const float tempo = hooks_.GetTempoBpm(); tempo != state_.lastTempo)
        FollowTempo(tempo);
    return state_.lengthMs;
}

void BRenderPipeline::AcknowledgeFadeOut()
{
    state_.renderState.store(RS::kStopped, std::memory_order_release);
    try {
        state_.stopAckEvent.set();
    } catch (...) {
        state_.eventSignalFailures.fetch_add(1, std::memory_order_relaxed);
    }
}

[[gnu::always_inline]] inline void BRenderPipeline::CountBlock(int32_t frames, double blockMs, bool timesClear)
{
    state_.totalFrames += frames;
    state_.runningSeconds += state_.lengthSeconds;
    state_.blockStamp += static_cast<uint32_t>(frames);
    // The audio thread alone writes it: no locked add.
    state_.blocksRendered.store(state_.blocksRendered.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);

    // Load.
    const int32_t threads = threads_;
    for (int32_t k = 0; k < threads; ++k) {
        // With no time measured no peak rises, and a load at 0 stays there.
        if (timesClear) {
            if (const float load = state_.threadLoad[k].load(std::memory_order_relaxed); load != 0.0f)
                state_.threadLoad[k].store(load + (0.0f - load) * 0.1f, std::memory_order_relaxed);
            continue;
        }
        const double* times = state_.threadTimes[k];
        // A quiet block has no times: no division for its 0.
        const double busy = (ReadLive(times[1]) - ReadLive(times[0])) + (ReadLive(times[3]) - ReadLive(times[2]));
        const double d = busy != 0.0 ? busy / blockMs : 0.0;
        const float peak = state_.threadLoadPeak[k].load(std::memory_order_relaxed);
        state_.threadLoadPeak[k].store(std::max(peak, static_cast<float>(d)), std::memory_order_relaxed);
        const float load = state_.threadLoad[k].load(std::memory_order_relaxed);
        state_.threadLoad[k].store(load + (static_cast<float>(std::min(d, 1.0)) - load) * 0.1f,
                                    std::memory_order_relaxed);
    }
}

// True only when the block would write silence and change nothing but what
// every block counts: no voice, stage, ringing chain, tone, click or request,
// and the last block quiet. A quiet block left no slot ringing: only a slot
// with a stage rings. The output check comes last: it takes the volumes, as
// a block without voices does anyway.
bool BRenderPipeline::IsAtRest() { return IsQuiet() && OutputsAtRest(); }

// What other threads write here raises the rest count (BWakeAtomic); the
// rest only a whole block changes.
bool BRenderPipeline::IsQuiet() const
{
    const int32_t preview = state_.preview.state.load(std::memory_order_acquire);
    const bool clicking = (state_.metronomeOn.load(std::memory_order_relaxed) &&
                           state_.transportPlaying.load(std::memory_order_relaxed)) ||
                          state_.clickCountdown > 0;
    return state_.lastBlockQuiet && state_.slotsAtRest && !state_.laneListsMade && state_.stageCount <= 0 &&
           state_.channelMarksEnd <= 0 && voices_.GetFirstActiveVoice() == nullptr &&
           state_.overloadVoiceKillMode.load(std::memory_order_relaxed) == 0 &&
           !state_.voiceResyncRequest.load(std::memory_order_relaxed) && !previewStartAsked(preview) &&
           !state_.referenceToneOn.load(std::memory_order_relaxed) &&
           !clicking && state_.outputCollectors.fxEngineCollectors.load(std::memory_order_relaxed) == nullptr;
}

bool BRenderPipeline::OutputsAtRest()
{
    BBank& rack = *rack_;
    const bool compensating = rack.latencyUpdate == 0;
    BOutputConfiguration& configuration = rack.GetOutputConfiguration();
    // Only a whole block starts a chain or fills a delay ring: while none ran,
    // no level was written and no output was added, the last settle holds.
    const uint64_t wholeBlocks = state_.blockSerial - uint64_t(state_.restBlocks);
    const uint32_t levelWrites = BOutputLevel::Writes();
    const SettledOutputs& settled = settledOutputs_;
    if (compensating && settled.configuration == &configuration && settled.wholeBlocks == wholeBlocks &&
        settled.levelWrites == levelWrites &&
        (settled.count >= BOutputConfiguration::kOutputCount || configuration.partitions[settled.count].numChannels < 1))
        return true;
    int32_t outputs = 0;
    if (!settleOutputsAtRest(rack, configuration, compensating, outputs))
        return false;
    // A ring is only looked at while compensating: a settle without cannot vouch for it.
    settledOutputs_ = compensating ? SettledOutputs{&configuration, wholeBlocks, levelWrites, outputs} : SettledOutputs{};
    return true;
}

// Whether every sub-block of a host buffer may rest: each would find its
// start with nothing to do (no direct task, no profiling, the same slots in
// use, none locked, every slot's collectors at rest, the engine running and
// started) and take the rest path. Settles the output volumes when it may.
bool BRenderPipeline::CanRestBuffer(uint32_t changes)
{
    // Read before the checks: a write during them shows in the next count.
    const uint32_t wakes = BRestWake::Count();
    const uint64_t wholeBlocks = state_.blockSerial - uint64_t(state_.restBlocks);
    if (tasks_.HasDirectTasks() || state_.profiling.load(std::memory_order_relaxed) || state_.startupBlocks < 16 ||
        state_.renderState.load(std::memory_order_acquire) != RS::kRunning || state_.preparedChannels < 1 ||
        state_.slotsLocked != 0 || !state_.keyboardQueue.IsEmpty())
        return false;
    BBank& rack = *rack_;
    const uint64_t slotsInUse = rack.GetSlotsInUse();
    if (slotsInUse != state_.slotsInUse)
        return false;
    for (uint64_t rest = slotsInUse; rest != 0; rest &= rest - 1) {
        const int32_t slot = std::countr_zero(rest);
        if (!state_.slotIdle[slot] || state_.slotRinging[slot] || !state_.slotCollectorsAtRest[slot] ||
            rack.GetSlot(slot)->lockCount.load(std::memory_order_acquire) > 0)
            return false;
    }
    if (!IsAtRest())
        return false;
    restWatch_ = RestWatch{wakes, changes, wholeBlocks};
    return true;
}

// A sub-block of a buffer found at rest as a whole: the start every block
// takes, then the rest block.
void BRenderPipeline::RenderRestSubBlock(float* const* outputs, int32_t frames)
{
    frames = std::min(frames, RS::kMaxBlockFrames);
    BeginBlock(frames, true);
    RenderRestBlock(outputs, frames, state_.outputOffset, std::clamp(state_.hostRows, 0, RS::kMaxChannels));
}

// What a block at rest changes: its counters, the lanes' round, the host rows
// zeroed, the master volume taken, a fade acknowledged. Each step is the one
// the whole block takes when it has no voice. Inline: an idle buffer's call
// and its frame cost more than the steps of the settled case.
[[gnu::always_inline]] inline void BRenderPipeline::RenderRestBlock(float* const* outputs, int32_t frames,
                                                                   int32_t offset, int32_t hostRows)
{
    // After a rest block on as many threads, what the first one cleared and
    // set still holds: only whole blocks write it.
    const int32_t threads = threads_;
    const bool settled = restSettledThreads_ == threads;
    if (!settled)
        ClearThreadTimes();
    FollowStreamingRequest();
    ReleaseMutedSlotVoices();
    // The hooks of every block, in their order: a stop with no voice left
    // changes nothing, so only a start asked since the buffer's check calls;
    // keyboard notes that came meanwhile wait for the next block's event
    // stage, as they do there.
    if (previewStartAsked(state_.preview.state.load(std::memory_order_acquire)))
        hooks_.RunPreviewVoice();
    if (!state_.keyboardQueue.IsEmpty())
        hooks_.InjectKeyboardEvents();
    const double blockMs = FollowBlockLength(frames);
    if (!settled) {
        state_.cursorFrames.store(-1, std::memory_order_relaxed);
        state_.ClearStages();
        const bool alone = threads < 2;
        state_.directStages = alone;
        for (int32_t t = 0; t < threads; ++t)
            BeginAreaBlock(t, false);
        state_.voicesInLastBlock.store(0, std::memory_order_relaxed);
        laneThreads_.store(1, std::memory_order_relaxed);
        if (alone)
            state_.stamps[0].voices.store(0, std::memory_order_relaxed);
        slotsWaiting_.store(0, std::memory_order_release);
        restSettledThreads_ = threads;
    }
    laneRound_.store(laneRound_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    state_.meterBlockMs.store(blockMs, std::memory_order_relaxed);

    hooks_.AdvanceMeters();
    state_.keyClockFrames += frames;
    BBank& rack = *rack_;
    if (rack.latencyUpdate == 0)
        state_.maxOutputLatency = rack.maxOutputLatency;

    if (outputs != nullptr)
        for (int32_t h = 0; h < hostRows; ++h)
            if (outputs[h] != nullptr)
                zeroHostRow(outputs[h] + offset, frames);
    const float masterTarget = state_.masterTargetVolume.load(std::memory_order_relaxed);
    if (std::fabs(masterTarget - 1.0f) >= 0.001f || state_.masterCurrentVolume != 1.0f)
        state_.masterCurrentVolume = masterTarget;
    if (state_.renderState.load(std::memory_order_acquire) == RS::kFadeOutRequested)
        AcknowledgeFadeOut();
    // Settled or just cleared: this block measured no thread's time.
    CountBlock(frames, blockMs, true);
    ++state_.restBlocks;
}
