#pragma once
// What the block render keeps between blocks: clocks, per-lane output channel
// buffers, the voice lanes, overload protection, master volume, host routing,
// test tone and the processing lock's state. Everything is sized by
// BRenderPipeline::PrepareRender before processing; the audio thread never allocates.
//
// Voices render into lanes, not into threads: voice k of a block (in active
// list order) goes to lane k mod 16 and a lane's voices are rendered in list
// order by whichever thread takes the lane; lanes are summed in lane order.
// The sum therefore never depends on how many threads run or which thread
// took what: the output is the same bit for bit for 1 to 16 threads.

#include "engine/sync/BRestWake.h"
#include "engine/sync/BSpinCounter.h"
#include "dsp/BLevelMeter.h"
#include "engine/processing/BChannelBuffer.h"
#include "engine/processing/BKeyboardEventQueue.h"
#include "engine/units/BFXDataCollector.h"
#include "memory/BHeapMem.h"
#include "memory/ZeroPageArray.h"
#include "platform/Event.h"
#include "platform/ThreadPriority.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

class BPreviewStretch;
class BLoop;
class BProgram;
class BSample;
class BZone;
struct BVoice;
class BRenderThreadArea;
class BVoiceRenderer;

// The meter collectors of the output effects: the list the output stage
// feeds (null: none), and one collector of each kind to put in it. Linked by
// the editing thread under the engine's lock, read by the output stage.
struct BOutputMeterCollectors {
    BWakeAtomic<BFXDataCollector*> fxEngineCollectors{nullptr};
    BFXDataCollLegacyComp fxLegacyComp;
    BFXDataCollLimiter fxLimiter;
    BFXDataCollFBComp fxFBComp;
    BFXDataCollBusComp fxBusComp;
    BFXDataCollHilbertLimiter fxHilbertLimiter;
    BFXDataCollTorquon fxTorquon;
};

struct BEngineRenderState {
    static constexpr int32_t kMaxThreads = 16;
    static constexpr int32_t kLanes = 16;
    static constexpr int32_t kMaxBlockFrames = 1024;
    // Floats from one lane or stage row to the next: a line more than a
    // block, so that the same frame of many rows falls in different cache
    // sets while the voices write them and the lane sum reads them.
    static constexpr int32_t kRowFloats = kMaxBlockFrames + 16;
    static constexpr int32_t kMaxChannels = 128;
    static constexpr int32_t kNoHost = 128;
    static constexpr int32_t kSlots = 64;
    static constexpr int32_t kOverloadWarmupFrames = 7500;
    static constexpr float kRampStep = 0.00055555557f; // 1/1800 per frame

    // renderState
    static constexpr int32_t kRunning = 0;
    static constexpr int32_t kFadeOutRequested = 1;
    static constexpr int32_t kStopped = 2;

    // Renders one voice into `destination` (destinationChannels pointers).
    // Null renders through BVoiceRenderer::RenderVoice; tests put a signal of their own.
    using VoiceRenderer = void (*)(BVoiceRenderer& voices, BRenderThreadArea& area, uint32_t blockStamp,
                                   uint32_t voiceStamp, float* const* destination, BVoice& voice, int32_t frames,
                                   bool firstWriter);

    // --- Housekeeping.
    int32_t maxBlockFrames = 0;
    int32_t startupBlocks = 0;
    // Written by the render, read by the lock waits of other threads.
    std::atomic<std::thread::id> audioThreadId{};
    std::atomic<int32_t> blockStarted{0};
    std::atomic<bool> audioRunning{false};
    // The priority of the thread the host renders on, which the processing
    // helpers take over; taken once on each such thread.
    platform::AudioThreadPriority audioThreadPriority;
    BWakeAtomic<int32_t> renderState{kRunning};
    platform::Event stopAckEvent;
    platform::Event voicesIdleEvent{true};

    // --- Clocks and statistics (read by other threads: relaxed atomics).
    // Each thread writes its own row, stamps and tallies while the others
    // write theirs: a cache line apiece, so that they do not pass one line
    // around. The tallies of a block's voices are taken and cleared by the
    // block once its voice stage is done.
    alignas(64) double threadTimes[kMaxThreads][8] = {}; // 0-3 used
    std::atomic<float> threadLoad[kMaxThreads] = {};
    std::atomic<float> threadLoadPeak[kMaxThreads] = {};
    struct alignas(64) ThreadStamps {
        // 0 marks a row no voice wrote: the first voice takes 1.
        uint32_t voice = 1;
        std::atomic<uint64_t> slotsWithVoices{0};
        std::atomic<int64_t> voices{0};
    };
    ThreadStamps stamps[kMaxThreads];
    // Read by a helper woken late while the next block sets it.
    std::atomic<double> meterBlockMs{0.0};
    float sampleRate = 44100.0f;
    float lastSampleRate = 0.0f;
    float lastTempo = 0.0f;
    double invSampleRate = 1.0 / 44100.0;
    // The last block's length in frames (0 after a rate change), ms and seconds.
    int32_t lengthFrames = 0;
    double lengthMs = 0.0;
    double lengthSeconds = 0.0;
    int32_t blockFrames = 0;
    // Counts the blocks rendered: a bus stamps the block it last sounded in.
    uint64_t blockSerial = 0;
    // 64 bits: 32 would overflow after about 13.5 hours at 44.1 kHz.
    int64_t totalFrames = 0;
    double runningSeconds = 0.0;
    // Moves by each block's frames; every thread's voices of a block read it,
    // and no block moves it before its lanes are done.
    uint32_t blockStamp = 0;
    // Frames since each key's last note-on, kept as the key clock's reading
    // at that note-on: one clock moves a block instead of 128 counters.
    int64_t keyClockFrames = 0;
    int64_t keyNoteOnClock[128] = {};
    int32_t KeySinceNoteOnFrames(int32_t key) const { return int32_t(keyClockFrames - keyNoteOnClock[key]); }
    // A note-on `frame` frames into the coming block.
    void MarkKeyNoteOn(int32_t key, int32_t frame) { keyNoteOnClock[key] = keyClockFrames + frame; }
    BWakeAtomic<bool> profiling{false};
    std::atomic<bool> synchronousStreamingRequest{false};
    bool synchronousStreaming = false;
    std::atomic<int64_t> blocksRendered{0};
    std::atomic<int64_t> voicesRendered{0};
    std::atomic<int32_t> voicesInLastBlock{0};
    std::atomic<int32_t> eventSignalFailures{0};

    // --- Overload protection.
    BWakeAtomic<int32_t> overloadVoiceKillMode{0}; // 0 off, 1 relaxed, 2 medium, 3 strict
    int32_t overloadWarmupFrames = 0;
    double budgetMsPerFrame = 1000.0 / 44100.0;
    double voiceMsPerFrame = 0.0;
    double otherMsPerFrame = 0.0;
    std::atomic<int32_t> overloadKills{0};
    std::atomic<bool> overloadFlag{false};
    // Per key, for the on-screen keyboard: bit 0 a note-off to show, bit 1 the
    // overload protection stopped the key's voice. The display takes and clears them.
    static constexpr uint8_t kKeyNoteOffShown = 0x01;
    static constexpr uint8_t kKeyKilledShown = 0x02;
    std::atomic<uint8_t> keyDisplayFlags[128] = {};
    // What the on-screen keyboard mirrors of the MIDI that came in: notes held
    // on any channel, and each channel's modulation wheel and pitch bend
    // (value - 8192).
    std::atomic<int16_t> receivedNotes[128] = {};
    std::atomic<uint8_t> receivedModulation[64] = {};
    std::atomic<int16_t> receivedPitchBend[64] = {};

    std::atomic<int32_t> cursorFrames{-1};
    BSpinCounter modulationLock;
    // A group module changed under the voices: they re-sync at the next block.
    BWakeAtomic<bool> voiceResyncRequest{false};
    void RequestVoiceResync() { voiceResyncRequest.store(true, std::memory_order_release); }
    bool IsVoiceResyncRequested() const { return voiceResyncRequest.load(std::memory_order_acquire); }
    void ClearVoiceResyncRequest() { voiceResyncRequest.store(false, std::memory_order_release); }
    std::atomic<bool> muteRequest{false};

    // --- Processing lock and voice bookkeeping.
    std::atomic<int32_t> processingLockCount{0};
    std::atomic<bool> lockFirstLevelDone{false};
    // Voices from their start to their retirement: of the engine, of each
    // slot and of each instrument index (slot x 128 + entry). Only the audio
    // thread (or a holder of the processing lock) changes them; the headers
    // read them from the UI thread.
    static constexpr int32_t kInstrumentIndexes = kSlots * 128;
    std::atomic<int32_t> activeVoiceCount{0};
    std::atomic<int32_t> slotVoiceCount[kSlots] = {};
    std::atomic<int32_t> instrumentVoiceCount[kInstrumentIndexes] = {};
    // One writer at a time: no read-modify-write needed.
    static void RaiseCount(std::atomic<int32_t>& count)
    {
        count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    // Never below 0.
    static void LowerCount(std::atomic<int32_t>& count)
    {
        const int32_t now = count.load(std::memory_order_relaxed);
        if (now > 0)
            count.store(now - 1, std::memory_order_relaxed);
    }

    // --- Container stage.
    // A slot's stage in the block: waiting for a thread to claim it, claimed,
    // or done. Every slot starts done, so a helper that wakes before the
    // first block claims nothing.
    static constexpr int32_t kSlotWaiting = 0;
    static constexpr int32_t kSlotClaimed = 1;
    static constexpr int32_t kSlotDone = 2;
    std::atomic<int32_t> slotStageState[kSlots];
    bool slotHadVoices[kSlots] = {};
    bool slotIdle[kSlots] = {};
    // The slot's collectors published a block it did not render.
    bool slotCollectorsAtRest[kSlots] = {};
    // Slots holding an instrument and slots locked, read once at block start:
    // a slot locks only between blocks, and one pass keeps the block from
    // walking every slot's container several times.
    uint64_t slotsInUse = 0;
    uint64_t slotsLocked = 0;
    // The program and bus-use table each slot's displayed meters were last
    // taken from: an idle slot fed no meter since, so unchanged they stay.
    const BProgram* meterProgram[kSlots] = {};
    uint16_t meterBusUse[kSlots] = {};
    // The last walk of the meters that left every walked slot idle: while no
    // whole block ran, no program changed and the same slots are walked, the
    // next walk would take nothing. No rack before the first such walk.
    struct MetersAtRest {
        const void* rack = nullptr;
        uint64_t walked = 0;
        uint64_t wholeBlocks = 0;
        uint32_t playingChanges = 0;
    } metersAtRest;
    // Slots rendered since their meters last fell silent.
    bool slotMetersFed[kSlots] = {};
    // The last walk left every slot idle with no meter fed: only a voice or
    // a ringing chain since can give the next walk work.
    bool slotsAtRest = false;
    // The last block rendered no voice, no stage, no output chain and wrote
    // no host row.
    bool lastBlockQuiet = false;
    // Blocks at rest skip the render's work; off only where a comparison
    // renders the same blocks both ways.
    bool restBlocksAllowed = true;
    // Blocks the rest path took.
    int64_t restBlocks = 0;

    // --- Instrument output stages and buses fed by voices in this block.
    // Entries are made on the audio thread before the voice stage and only
    // read while voices render. A stage has a buffer in every lane its voices
    // render in, taken from one pool of channel rows: first one buffer for
    // every stage, then the further lanes in voice order. When the pool is
    // dry a voice joins a lane where its stage has a buffer already, so no
    // stage ever writes into another one's output. What is taken depends on
    // the active voices alone, never on the threads.
    static constexpr int32_t kStagesPerSlot = 18; // the output stage, buses 0-15 and the aux bus
    static constexpr int32_t kMaxStages = kSlots * kStagesPerSlot;
    static constexpr int32_t kStageRows = 2048; // rows of kRowFloats floats
    static constexpr int32_t kMainStage = -1;    // the instrument's own output stage
    struct StageEntry {
        BProgram* program = nullptr;
        int32_t slot = -1;
        int32_t bus = kMainStage; // -1 main, 0..15 numbered, 20 aux
        int32_t block = 0;        // output block the stage ends in
        int32_t channels = 0;
        bool toMain = false;      // a bus that feeds the instrument's output stage
        int32_t firstLane = -1;   // lane of the stage's first buffer
        bool mixPending = false;  // the buffer waits to be mixed into its output block
        int32_t nextInSlot = -1;  // the slot's next stage, -1 at the end
        BChannelBuffer lanes[kLanes]; // data null: no buffer in that lane
        uint32_t lanesTaken = 0;      // one bit a lane given a buffer; the others stay empty
    };
    // kMaxStages entries once prepared, in fresh zeroed pages: an entry holds
    // memory from its first use (a filled table was 0.5 MiB in every start).
    // Every field is set when a stage is added, but the lanes, which start
    // empty (all zero).
    ZeroPageArray<StageEntry> stages;
    int32_t stageCount = 0;
    // First stage of each slot's list, -1 for none.
    int32_t slotFirstStage[kSlots];
    std::atomic<int32_t> stageOverflows{0};
    BHeapMem stageMemory{true};
    int32_t stageChannels = 0; // rows of the widest stage
    int32_t stageRowsUsed = 0;
    // Slots with a chain still ringing after the last block: their stages
    // are made again for the next one even without voices.
    bool slotRinging[kSlots] = {};

    // --- Per-slot CPU time of the voices (profiling only).
    std::atomic<float> slotCpuAccumulator[kSlots] = {};
    float slotCpuSmoothed[kSlots] = {};
    std::atomic<float> slotCpuDisplay[kSlots] = {};

    // --- Lanes and output channels.
    BHeapMem channelMemory{true};
    int32_t preparedChannels = 0; // engine output channels with buffers
    BChannelBuffer laneBuffers[kLanes][kMaxChannels];
    BVoice* laneHeads[kLanes] = {};
    BVoice* laneTails[kLanes] = {};
    // Some lane list was made since the lists were last cleared.
    bool laneListsMade = false;
    // This block's stage voices add straight onto their stage's sum.
    bool directStages = false;
    bool channelHasContent[kMaxChannels] = {};
    // Channels below this may have been marked since the marks were cleared.
    int32_t channelMarksEnd = 0;
    // The outputs of the host's device, which the output section's routing
    // folds onto (BOutputConfiguration::HeardOn); set by the host's thread.
    std::atomic<int32_t> deviceOutputs{kMaxChannels};
    int32_t outputOffset = 0;
    // Entries of the host's output table that may hold a row; those after
    // are null. Set by the host block around its sub-blocks.
    int32_t hostRows = kMaxChannels;
    // Some host row got sound in this host buffer; every other row is zero.
    bool hostRowsSounding = false;
    std::atomic<float> masterTargetVolume{1.0f};
    float masterCurrentVolume = 1.0f;
    int32_t maxOutputLatency = 0;
    BLevelMeter channelMeters[kMaxChannels];

    // --- Test tone and click.
    BWakeAtomic<bool> referenceToneOn{false};
    // Set by the interface while the tone sounds.
    std::atomic<int32_t> refToneNote{69};
    std::atomic<float> refToneLevel{0.25f};
    std::atomic<float> masterTuneRatio{1.0f};
    float toneGain = 0.0f;
    float toneS1 = 0.0f;
    float toneS2 = 1.0f;
    float toneK = 0.0f;
    int32_t toneNoteForK = -1;
    float toneRatioForK = 0.0f;
    float toneRateForK = 0.0f;

    // --- Metronome click. The transport of the current sub-block is set by
    // the host side before the block (song positions in quarter notes).
    // Scripts that a load runs on its own thread read the transport too.
    BWakeAtomic<bool> metronomeOn{false};
    BWakeAtomic<bool> transportPlaying{false};
    std::atomic<double> songPositionStart{0.0};
    std::atomic<double> songPositionEnd{0.0};
    int32_t beatUnit = 4;
    int32_t beatsPerBar = 4;
    int32_t subBlocksPerHostBuffer = 1;
    std::atomic<float> clickLevelTarget{0.25f};
    float clickLevel = 0.0f;
    float clickEnvelope = 0.0f;
    float clickDecay = 0.0f;
    float clickS1 = 0.0f;
    float clickS2 = 1.0f;
    float clickK = 0.0f;
    float clickC1 = 0.0f;
    float clickC2 = 0.0f;
    float clickRateForC = 0.0f;
    int32_t clickCountdown = 0;
    int32_t lastClickStart = -1; // frame of the last click start, for the display and tests

    // --- Sample preview. The interface sets the fields, then the state; the
    // block render reads the state once per block.
    struct PreviewRequest {
        static constexpr int32_t kIdle = 0;
        static constexpr int32_t kEnded = 1; // the voice is gone, its sample still held
        static constexpr int32_t kPlaying = 2;
        static constexpr int32_t kStart = 3;
        static constexpr int32_t kStartWithMachine = 4;
        static constexpr int32_t kStop = 5;

        BWakeAtomic<int32_t> state{kIdle};
        // The frame the preview voice reads at the start of the block; -1 while none sounds.
        std::atomic<int32_t> position{-1};
        BSample* sample = nullptr;
        int32_t startFrame = 0;
        int32_t endOffset = 0;        // 0 or negative, from the sample's end
        int32_t loopIndex = 8;        // loop to select from `loops`
        const BLoop* loops = nullptr; // 8 loops, or none
        int32_t destination = 0;      // voice destination code
        // The zone an audition plays through: it holds the sample and the
        // loop the voice reads. The interface changes it only while no voice plays.
        std::shared_ptr<BZone> zone;
        // A tempo-synced file preview: the stretch to the engine tempo, the
        // beats it was fitted to, and the 2.25 ms frame counts at the engine rate.
        double stretch = 1.0;
        int32_t stretchBeats = 0;
        int32_t syncFadeFrames = 0;
        // The kit a tempo-synced preview plays through; kept for the next
        // file of the same shape, replaced only while no voice plays.
        std::shared_ptr<BPreviewStretch> stretcher;
    };
    PreviewRequest preview;

    // --- Notes of the on-screen keyboard, fed to the MIDI input once per block.
    BKeyboardEventQueue keyboardQueue;

    VoiceRenderer voiceRenderer = nullptr;

    // No stage entries: the start of every block.
    void ClearStages()
    {
        // Only the slots of this block's entries have a list to end.
        for (int32_t i = 0; i < stageCount; ++i)
            slotFirstStage[stages[i].slot] = -1;
        stageCount = 0;
        stageRowsUsed = 0;
    }

    BEngineRenderState()
    {
        for (std::atomic<int32_t>& state : slotStageState)
            state.store(kSlotDone, std::memory_order_relaxed);
        for (int32_t& first : slotFirstStage)
            first = -1;
    }
    BOutputMeterCollectors outputCollectors;
};
