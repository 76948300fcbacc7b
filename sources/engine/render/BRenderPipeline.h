#pragma once
// The block render of the whole multi: the voice stage over lanes, the
// instrument-slot stage, the mix of the slots' outputs, the output stage and
// the host routing, with the auxiliary processing threads that share the
// voice and slot stages and the render areas every thread works in. Audio
// thread for the block, the auxiliary threads for their share of a stage;
// PrepareRender and the thread start and stop only while processing is
// stopped.

#include "engine/processing/BEngineRenderState.h"
#include "engine/render/VoiceWalkAhead.h"
#include "engine/units/BFXDataCollector.h"
#include "memory/BHeapMem.h"
#include "platform/Event.h"

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>

class BAppSettings;
class BAudioTaskQueue;
class BBank;
class BChangeFlags;
class BOutputConfiguration;
class BPoolMem;
class BRenderHooks;
class BRenderThreadArea;
class BVoicePool;
class BVoiceRenderer;
struct BChannelBuffer;
struct BStreamingControl;
struct BVoice;

class BRenderPipeline {
public:
    static constexpr int32_t kMaxThreads = BEngineRenderState::kMaxThreads;
    static constexpr uint32_t kRenderHeaderBytes = 64 * 1024;
    static constexpr uint32_t kRenderAreaBytes = 1183760;
    static constexpr uint32_t kRenderAreasBytes = kRenderHeaderBytes + kMaxThreads * kRenderAreaBytes;

    // Thread-control states: 1 the voice stage, 2 the group and bus stage,
    // 3 tells the auxiliary threads to end.
    static constexpr int32_t kStageVoices = 1;
    static constexpr int32_t kStageGroupsAndBuses = 2;
    static constexpr int32_t kStageExit = 3;

    // Aux send levels below this send nothing.
    static constexpr float kMinAuxSendLevel = 0x1p-16f;

    // One auxiliary processing thread (index 1 to 15). After a share it
    // watches for the next stage a short while, since blocks come back to
    // back and a wake-up costs more than a lane; then it sleeps on its wake
    // event until the render stage or the teardown wakes it.
    class alignas(64) AuxProcessThread {
    public:
        BRenderPipeline* pipeline = nullptr;
        int32_t index = 0;
        std::atomic<int32_t> startCounter{0};
        std::thread thread;
        std::string name;
        // Wake-ups handled; the render stage waits on it.
        std::atomic<int64_t> passes{0};
        // On its wake event, or about to be: a stage must set the event. The
        // thread that clears it owns the wake.
        std::atomic<bool> asleep{false};
        // The thread's kernel id, known once it runs.
        std::atomic<int32_t> kernelId{0};

        // Returns once the thread runs and has named itself.
        void Start(BRenderPipeline* owner, int32_t threadIndex);

    private:
        void Run(std::promise<void> started);
        // Takes over the priority of the thread the host renders on, once
        // for each time that thread's priority was taken. `followed` counts
        // the takes this thread has seen.
        void FollowAudioThread(uint32_t& followed) const;
    };

    // What the blocks render: the voices and their render, the rack (read
    // through its owner's pointer), the task queue, the streaming side and the
    // change flags; and the hooks the engine layer implements. Each is built
    // by the owner beside the pipeline and outlives its blocks.
    struct Parts {
        BRenderHooks& hooks;
        BVoicePool& voices;
        BVoiceRenderer& voiceRender;
        const std::unique_ptr<BBank>& rack;
        BAudioTaskQueue& tasks;
        BStreamingControl& streaming;
        const std::unique_ptr<BChangeFlags>& changeFlags;
    };
    explicit BRenderPipeline(const Parts& parts)
        : hooks_(parts.hooks), voices_(parts.voices), voiceRender_(parts.voiceRender), rack_(parts.rack),
          tasks_(parts.tasks), streaming_(parts.streaming), changeFlags_(parts.changeFlags)
    {
    }
    BRenderPipeline(const BRenderPipeline&) = delete;
    BRenderPipeline& operator=(const BRenderPipeline&) = delete;

    BEngineRenderState& State() { return state_; }
    const BEngineRenderState& State() const { return state_; }
    // The meter collectors of the output effects, kept with the render state.
    using OutputCollectors = BOutputMeterCollectors;
    OutputCollectors& GetOutputCollectors() { return state_.outputCollectors; }

    // Touches and locks the calling thread's stack, once per thread.
    static void LockAudioThreadStack();

    // Sizes the per-lane output channel buffers for the output configuration;
    // only while processing is stopped. 0 ok, 1 out of memory.
    int32_t PrepareRender();
    // One sub-block (1..1024 frames) of the whole multi into the 128 host
    // outputs (null = absent), from the output offset on.
    void RenderBlock(float* const* outputs, int32_t frames, bool lockStack);
    void RunVoiceQueue(int32_t thread);
    // Thread `thread`'s area ready for the block's voices, if it has any.
    void BeginAreaBlock(int32_t thread, bool voices);
    // The rows of the stage the last voice of a list-order walk went onto:
    // the next voice of that stage adds onto the same rows.
    struct StageRows {
        int32_t stage = -1;
        int32_t channels = 0;
        float* rows[16];
    };
    // `sameStage` only in a walk of the whole list onto the stages' sums.
    void ProcessVoice(BVoice* voice, int32_t thread, StageRows* sameStage = nullptr);
    // The instrument-slot stage of one render thread (0 the audio thread):
    // every slot with work that it claims first by compare-and-swap.
    void RenderInstrumentSlots(int32_t thread);
    // A bus or the instrument's chains: the lanes merged, pending state
    // copies taken, the chain run; true when it ran.
    bool RenderBusChain(BEngineRenderState::StageEntry& entry, BRenderThreadArea& area, int32_t frames);
    void RenderSlotStages(int32_t slot, BRenderThreadArea& area);
    void MixSlotOutputs();
    // False when the block does not exist: nothing is mixed.
    bool MixIntoOutputBlock(const BChannelBuffer& from, int32_t channels, int32_t block, float gain);
    // Output block `block` counts as written for `frames` frames on every
    // channel; false when the block does not exist.
    bool MarkOutputWritten(int32_t block, int32_t frames);
    // The work of an auxiliary processing thread woken for `stage`.
    void RunAuxStage(int32_t thread, int32_t stage);
    bool OutputHasContent(int32_t lane, int32_t block) const;
    // Most blocks have no request: a load is cheaper than the exchange, and
    // the look costs no call.
    void ReleaseMutedSlotVoices()
    {
        if (state_.muteRequest.load(std::memory_order_relaxed))
            TakeMuteRequest();
    }
    void TakeMuteRequest();
    // Whether this block may take the rest path; settles the output
    // volumes when it may.
    bool IsAtRest();
    // Its parts: nothing sounds or waits to, and the outputs are settled.
    bool IsQuiet() const;
    bool OutputsAtRest();
    void RenderRestBlock(float* const* outputs, int32_t frames, int32_t offset, int32_t hostRows);
    // One check for a whole host buffer, then its sub-blocks without the
    // checks and the start of a whole block (at the output offset, over the
    // host rows).
    // `changes`: the caller's count of what could end the rest on its side
    // (the event stage's), kept with the finding.
    bool CanRestBuffer(uint32_t changes);
    // Whether the last buffer's finding of CanRestBuffer still holds: no
    // other thread wrote what it reads (BRestWake), no whole block ran and
    // the caller's count stands. Its outputs are still to be confirmed.
    bool RestHolds(uint32_t changes) const
    {
        return restWatch_.wakes == BRestWake::Count() && restWatch_.changes == changes &&
               restWatch_.wholeBlocks == state_.blockSerial - uint64_t(state_.restBlocks);
    }
    void RenderRestSubBlock(float* const* outputs, int32_t frames);
    // What every block does first: the housekeeping, denormals flushed.
    void BeginBlock(int32_t frames, bool lockStack);
    // Pieces every block takes, at rest or not.
    void ClearThreadTimes();
    void FollowStreamingRequest();
    // The block's length noted, the rate and tempo followed; its length in ms.
    double FollowBlockLength(int32_t frames);
    void AcknowledgeFadeOut();
    // The counters every block advances, and the threads' load.
    // `timesClear`: no thread time was measured in the block (a rest block).
    void CountBlock(int32_t frames, double blockMs, bool timesClear = false);
    void FollowTempo(float tempo);
    // Steps of the block's voice walks: a voice's delayed release, the walk
    // of them all before the overload protection (the voices it counted),
    // and the protection's releases of the oldest voices.
    void ReleaseDelayedVoice(BVoice* voice, int32_t frames);
    [[gnu::cold]] int32_t ReleaseDelayedVoices(int32_t frames);
    [[gnu::cold]] void ProtectFromOverload(int32_t frames, int32_t killMode, int32_t playing);
    void RenderTestToneAndClick(bool overwrite, int32_t frames);
    // The reference tone, the tuning and the click level as the settings give them.
    void ApplyToneSettings(const BAppSettings& settings);

    // Every thread's render area, zeroed, each starting with its thread
    // index; at construction. 0 ok, else the allocator's code.
    int32_t AllocateRenderAreas(BPoolMem* pool);
    const BHeapMem& GetRenderAreas() const { return renderAreas_; }
    // Null before the areas are allocated and for indexes outside 0..15.
    uint8_t* GetRenderArea(int32_t thread) const
    {
        if (firstRenderArea_ == nullptr || thread < 0 || thread >= kMaxThreads)
            return nullptr;
        return firstRenderArea_ + static_cast<size_t>(thread) * kRenderAreaBytes;
    }

    // Threads 1 to `threads` - 1; returns once each runs. The count (1 to 16)
    // is the one the blocks share their stages among.
    void StartAuxThreads(int32_t threads);
    // Every started thread is woken on the exit stage and joined, in index order.
    void StopAuxThreads();
    AuxProcessThread& GetAuxThread(int32_t index) { return auxThreads_[index]; }
    platform::Event& GetWakeEvent(int32_t index) { return wakeEvents_[index]; }
    std::atomic<int32_t>& GetThreadControlState() { return threadControl_; }

private:
    // Sets a wake event; a failure is counted, never thrown on the audio thread.
    void Wake(int32_t thread);
    // Starts `stage` for helpers 1 to `workers` - 1: those watching see it at
    // once, those asleep are woken one by another. Audio thread.
    void StartHelperStage(int32_t stage, int32_t workers);
    // Wakes the first helper other than `self` that the current stage asks
    // for and that sleeps, if any.
    void WakeOneHelper(int32_t self);
    // Helper: true once a stage after `seen` starts, false when the spin
    // bound ran out first.
    bool SpinForStage(uint32_t seen) const;
    // Audio thread, its own share done: until `done` holds, a short spin
    // (a helper is usually about to finish), then sleeps until a helper
    // finishes a share, so that it never keeps a core from the helper it
    // waits for.
    template <class Done>
    void AwaitHelpers(Done done);
    // A helper finished a lane or a slot.
    void SignalShareDone();
    // After a shared voice stage: the audio thread's own share took `ownMs`
    // and it then waited `waitedMs` for its helpers. Audio thread.
    void AdaptHelperLimit(double ownMs, double waitedMs, int32_t threads);
    // True when this thread took the lane in this round.
    bool ClaimLane(int32_t lane, uint32_t round);
    // The lane's voices in list order, rendered by `thread`; how many.
    int64_t RenderLaneVoices(int32_t lane, int32_t thread);
    // The block's voices into lanes k mod 16 (a sharing group's in one),
    // each with its stage buffer; the lanes with a voice straight to an
    // output are marked. How many voices have a lane. Inline: once a block.
    inline int32_t PlaceVoicesInLanes(int64_t block, uint32_t& directLanes);
    // At most one voice a lane, one thread: voice k in lane k, rendered in
    // list order onto its stage's sum. How many were rendered.
    int32_t RenderVoicesInListOrder(uint32_t& directLanes);
    // The lane's voices in list order; then the lane is done for `round`.
    // Only the voice queue calls it (inline: once per lane per block).
    inline void RenderLane(int32_t lane, uint32_t round, int32_t thread);

    BRenderHooks& hooks_;
    BVoicePool& voices_;
    BVoiceRenderer& voiceRender_;
    const std::unique_ptr<BBank>& rack_;
    BAudioTaskQueue& tasks_;
    BStreamingControl& streaming_;
    const std::unique_ptr<BChangeFlags>& changeFlags_;
    BEngineRenderState state_;
    int32_t threads_ = 1;
    platform::Event wakeEvents_[kMaxThreads];
    platform::Event shareDone_;
    // The voice stage's round (one a block) and each lane's state in it
    // (round * 2 open, round * 2 + 1 claimed) and the last round it was
    // rendered in; a line a lane, written by the thread that renders it.
    // Round 0 starts claimed: a helper that runs before the first block must
    // find no lane open while that block builds its lists.
    struct alignas(64) LaneState {
        std::atomic<uint32_t> state{1};
        std::atomic<uint32_t> done{0};
    };
    std::atomic<uint32_t> laneRound_{0};
    // The thread count of the rest blocks since the last whole block, 0
    // after a whole one.
    int32_t restSettledThreads_ = 0;
    // The outputs as the last rest check found them settled: the blocks
    // rendered whole and the level writes then, and how many outputs there
    // were (one more means one was added).
    struct SettledOutputs {
        const BOutputConfiguration* configuration = nullptr;
        uint64_t wholeBlocks = 0;
        uint32_t levelWrites = 0;
        int32_t count = 0;
    };
    SettledOutputs settledOutputs_;
    // The last buffer found at rest by the whole check: the wake count read
    // before the check, the caller's count and the blocks rendered whole
    // then. While all stand, nothing that check reads has changed.
    struct RestWatch {
        uint32_t wakes = 0;
        uint32_t changes = 0;
        uint64_t wholeBlocks = ~uint64_t(0);
    };
    RestWatch restWatch_;
    LaneState lanes_[BEngineRenderState::kLanes];
    std::atomic<int32_t> laneThreads_{1};
    VoiceWalkAhead walkAhead_;
    // The slots the current block's slot stage asks for, one bit each.
    std::atomic<uint64_t> slotsWaiting_{0};
    // Helpers the voice stage may wake, lowered while they come late.
    int32_t helperLimit_ = BEngineRenderState::kMaxThreads - 1;
    int32_t blocksSinceLimit_ = 0;
    int32_t lateBlocks_ = 0;
    AuxProcessThread auxThreads_[kMaxThreads];
    std::atomic<int32_t> threadControl_{0};
    // Counts the stages started for helpers; the helpers a stage asks for
    // are 1 to stageWorkers_ - 1. Written by the audio thread, and by the
    // teardown while processing is stopped.
    alignas(64) std::atomic<uint32_t> stageSerial_{0};
    std::atomic<int32_t> stageWorkers_{0};
    BHeapMem renderAreas_{true};
    uint8_t* firstRenderArea_ = nullptr;
};
