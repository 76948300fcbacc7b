#pragma once
// One sounding note of one zone. Voice records live in the engine's voice
// pool; a started voice sits in the engine's active list and is rendered once
// per sub-block by exactly one processing thread. The sample, play direction
// and stream page references come from BVoiceSampleState so the block reader
// and the page bookkeeping can work on the voice directly.
//
// Voice records are the records of the engine's voice list
// (BVoicePool::GetRecords()): a record taken with Allocate is an active voice, in
// list order; RetireVoice frees it. Each record is a BRecordLink followed by
// the voice (BVoice::FromRecord); BVoice::InitRecord builds the voice when the
// list is built or grown.

#include "engine/patch/BLoop.h"
#include "engine/renderdata/BRecordList.h"
#include "engine/modulation/BVoiceModSmoother.h"
#include "engine/patch/BSampleBlockCache.h"
#include "engine/patch/BStreamPage.h"
#include "engine/renderdata/HeldModulatorRows.h"
#include "engine/renderdata/ReadRatioMemo.h"
#include "engine/units/BEffectBypassFade.h"

#include <atomic>
#include <cstdint>

class BContMod;
struct BEngineEvent;
class BGroup;
class BEffectBase;
class BMachineBase;
class BProgram;
class BSamplePoolItem;
class BZone;

struct BVoice : BVoiceSampleState {
    static constexpr int32_t kMaxModules = 48;
    static constexpr int32_t kInsertSlots = 8;

    // Voice states.
    static constexpr uint8_t kPlaying = 0;
    static constexpr uint8_t kFadingOut = 1;
    static constexpr uint8_t kFadingIn = 2;
    static constexpr uint8_t kStopped = 3;

    // Destination codes: below 128 an engine output block; 128-1023 the
    // instrument's own output stage; 1024 and above bus (code - 1024).
    static constexpr int32_t kDestinationOutputStage = 128;
    static constexpr int32_t kDestinationBusBase = 1024;

    // --- Engine lists (the active list is the voice record list).
    BVoice* next = nullptr;              // link of the lock-free render stack
    BVoice* laneNext = nullptr;          // next voice of the same render lane
    int16_t lane = 0;                    // render lane of this block
    // The lane its start gave it (the engine's voice starts counted round
    // the lanes): which voices share a lane, and so the order of every sum,
    // never depends on when another voice leaves the list.
    uint8_t homeLane = 0;
    int32_t stage = -1;                  // output stage entry of this block, destinations of 128 and above
    // `stage` of a voice whose sample was not there when the block looked.
    static constexpr int32_t kSampleAwaited = -2;
    bool retire = false;                 // give back to the pool after this block
    bool active = false;                 // in the active list
    bool delayedRelease = false;
    // Started while a rebuild held the modulation lock: the copies are made
    // by the first block that gets the lock.
    bool moduleSyncPending = false;
    int32_t releaseCountdown = 0;        // frames until the delayed release starts
    std::atomic<int32_t> instrumentIndex{-1}; // slot x 128 + entry, -1 none
    int32_t destination = 0;
    // Beside the links: the block's walks over the active list read these
    // with them, and one line a voice is all they then touch.
    BProgram* program = nullptr;
    BGroup* group = nullptr;
    BZone* zone = nullptr;
    int32_t age = 0;                     // blocks rendered
    bool keyHeld = false;
    bool envelopeFinished = false;
    // Beside the render state every block reads and writes: the rows the
    // voice writes into.
    int32_t destinationChannels = 2;     // 1-16
    int32_t key = -1;
    int32_t velocity = 0;
    // What time-stretch voice stealing compares: "kill any" takes the largest
    // order, "kill oldest" and "kill newest" the end frame (unsigned).
    int32_t stealingOrder = 0;
    int32_t endFrame = 0;
    int32_t groupIndex = -1;

    // --- Render state.
    int32_t loopIndex = 8;               // 8 = none
    int32_t position = 0;
    double positionFrac = 0.0;           // exact to the readers' 2^-32 steps
    int32_t startDelay = 0;
    // What keeps the voice's group in time with the instrument's most latent
    // groups: the frames its events come later than their stamps (in
    // startDelay too), and the frames of silence its source starts with, so
    // that the sample reaches the amplifier as late as through their chains.
    int32_t alignmentDelay = 0;
    int32_t sourceDelay = 0;
    bool inLoop = false;
    uint8_t state = kPlaying;
    BVoiceModSmoother volumeModSmoother;
    BVoiceModSmoother panModSmoother;
    BVoiceModSmoother pitchModSmoother;
    int32_t controlPhase = 0;
    bool forcePlainPath = false;
    bool started = false;
    bool sourceActive = false;
    bool tailActive = false;
    // Frames its filters have rung on since the voice's sample or its volume
    // envelope ended.
    int32_t tailFrames = 0;
    float wavetablePitch = 0.0f;
    bool isPreview = false;
    bool previewUsesMachine = false;
    // This block renders through the machine (set by the voice render before
    // the modulators run: zone envelopes follow the machine's speed).
    bool onMachinePath = false;
    // Known since the last module sync to have no insert effect and no
    // modulator fed by the voice's audio: the render skips both tests.
    // False (test everything) until a sync says so.
    bool plainChain = false;

    // Fade ramp; fadeGain is also the constant gain while no fade runs.
    int32_t fadeDelay = 0;
    float fadeTimeMs = 0.0f;
    float fadeGain = 1.0f;
    float fadeStep = 0.0f;
    int32_t fadeFramesLeft = -1;         // -1 until the ramp's length is computed
    bool stopAfterFade = false;

    // --- Playback set at voice start and advanced by the sampler render.
    // Interpolation quality fixed at start: 0 Lagrange, 1 high, 2 perfect
    // (sinc tables chosen from it by the playback kernels).
    int8_t quality = 0;
    // The modules before this one hold every envelope the voice has: the
    // block's end check looks no further. All of them until a sync says so.
    uint8_t envelopeModulesEnd = kMaxModules;
    // 2^((key - root) / 12) when the group tracks the key, else 1.
    float keyTrackingRatio = 1.0f;
    // The note's tune factor (scripts), at most 65536.
    float eventTune = 1.0f;
    // Passes still to play of the current loop; 0 or less loops forever.
    int32_t loopsLeft = 0;
    // The zone's sample range for this voice: first frame played forwards,
    // and the end offset (0 or negative) from the sample's end.
    int32_t sampleStart = 0;
    int32_t endOffset = 0;
    int32_t framesPlayed = 0;
    // The read-ahead copy of a streamed voice: positions move, nothing is written.
    bool silent = false;
    bool released = false;
    bool killNow = false;
    // --- Voice start: the voice raised its voice group's count
    // (UncountVoice lowers it at retirement).
    bool counted = false;
    // Gains of the note: zone crossfade, velocity-scaled gain, the event's
    // second factor; pan -1..1.
    float crossfadeGain = 1.0f;
    float velocityGain = 1.0f;
    float secondGain = 1.0f;
    float pan = 0.0f;
    int32_t voiceGroup = -1;
    int32_t exclusiveGroup = -1;
    int32_t stealValue = 1;

    BSamplePoolItem* poolItem = nullptr; // the zone's sample entry
    const BLoop* loops = nullptr;        // the zone's 8 loops
    float pitchFactor = 1.0f;
    float volume = 1.0f;
    float pitchRatio = 1.0f;
    float volumeRamp = 1.0f;
    // The sampler render's last ratio before the held pitch.
    ReadRatioMemo readRatio;

    // Copies of the group's live modules (SyncVoiceModules), all in
    // one block: modulators in slot order with their slot numbers, the
    // machine, the insert effects by position (null where none).
    BContMod* modules[kMaxModules] = {};
    uint8_t moduleCount = 0;
    uint8_t moduleIds[kMaxModules] = {};
    // What the modulators' last render wrote when all of them replayed
    // (BVoiceModulation.cpp); forgotten whenever the copies are synced.
    HeldModulatorRows heldRows;
    BMachineBase* machine = nullptr;
    // The machine copy has its tables, pitch ratio and start position
    // (BVoiceRenderer::SetupVoiceMachine); a fresh copy waits for its sample.
    bool machineBound = false;
    // A beat machine's slice note plays this slice alone; -1 the whole zone.
    int32_t onlySlice = -1;
    BEffectBase* insertSlots[kInsertSlots] = {};
    // Each insert copy's switch into and out of bypass: the voice's own, for
    // each voice's copy fades from where its own signal stands.
    BEffectBypassFade insertFades[kInsertSlots] = {};
    void* moduleBlock = nullptr;
    int32_t moduleBlockBytes = 0;  // the group's clone byte count it was sized for
    // Sets plainChain and envelopeModulesEnd from the modules and insert
    // effects the voice holds.
    void NoteChainBuilt();
    // The copies are about to change: nothing is known of them.
    void ForgetChain()
    {
        plainChain = false;
        envelopeModulesEnd = kMaxModules;
    }

    int32_t releaseVelocity = 0;
    float referenceFrequency = 440.0f;

    // The note record that started the voice and its id (the record may be
    // reused once freed; the id tells). Set by the event stage.
    BEngineEvent* noteRecord = nullptr;
    int32_t noteId = 0;
    // Its neighbours among the voices of that record, in start order
    // (NoteVoiceChain.h).
    BVoice* notePrev = nullptr;
    BVoice* noteNext = nullptr;

    // The voice's two-block read cache.
    BSampleBlockCache blockCache;

    // --- Loop stage (bodies in BVoicePlayback.cpp).
    // The current loop exists and plays (until end or until release). Inline:
    // the sampler asks in every block.
    bool HasActiveLoop() const
    {
        return loops != nullptr && loopIndex >= 0 && loopIndex < 8 && loops[loopIndex].mode > 2;
    }
    // Selects the first usable loop from `first` on: loops that are off,
    // until-release loops of a released note and loops the play position has
    // passed are skipped; loopsLeft takes its count. 8 when none is left.
    void SelectLoop(int32_t first, bool noteReleased);

    // Where playback ends in playback frames: forwards the sample length plus
    // the end offset, backwards the length less the sample start.
    int32_t GetPlayEnd() const;
    // The current loop clamped to the sample: start 0 .. length - 4, at least
    // 4 frames long and never past the sample's end. 0 without a loop.
    int32_t GetLoopStart() const;
    int32_t GetLoopEnd() const;
    // The current loop's bounds in playback frames (mirrored for a backward
    // voice). Returns the forward end, or length - 3 backwards.
    int32_t GetLoopRegionBounds(int32_t& start, int32_t& end) const;
    // The current loop has played its last pass: on to the next usable loop;
    // a preview voice fades out over 10 ms instead (or ends at once when its
    // sample is not ready).
    void LeaveLoop();
    // A machine voice's loop has played its passes: on to the next usable
    // loop, the note's release respected.
    void NextLoop();
    // The current loop entry, null without loops, sample or a valid index.
    const BLoop* CurrentLoop() const;
    // Empties the stream cache: no block held, no request window, no flags
    // (the slot buffers and the owner stay).
    void ResetStream();

    // --- Read-ahead of a streamed voice: the silent copy's state between
    // passes (ReadAheadVoice), and how far it and the voice have moved.
    BSampleBlockCache readAheadCache;
    int32_t readAheadPosition = 0;
    double readAheadFraction = 0.0;
    int32_t readAheadLoopIndex = 8;
    int32_t readAheadLoopsLeft = 0;
    int32_t readAheadDirection = 1;
    bool readAheadInLoop = false;
    bool readAheadStarted = false;
    bool readAheadReleased = false;
    int64_t readAheadAdvanced = 0;
    int64_t playAdvanced = 0;

    // Back to a free pool record.
    void Reset();

    // Frames of the coming block before frame `frame` that the voice plays:
    // its start delay is left out.
    int32_t FramesUntil(int32_t frame) const;
    // The control tick that takes a change made at frame `frame` of the
    // coming block, counted from the first tick the voice's next render
    // produces: the first tick of the voice's own grid (every 32 frames of its
    // audio from its start) at or after the frame. A tick already rendered
    // cannot change, so a change never lands on the period it falls inside,
    // whatever the buffer lengths.
    int32_t TickAt(int32_t frame) const;

    // --- Fades (bodies in BVoiceRelease.cpp).
    // Starts a fade-out after `delayFrames` of the voice's coming render (a
    // frame of the block less its start delay: FramesUntil) over `timeMs`,
    // the voice ending with it when `killAfterFade`. A voice whose sample is
    // not ready stops at once; a finished voice stays finished.
    void StartFadeOut(int32_t delayFrames, float timeMs, bool killAfterFade);
    // Starts a fade-in from silence over `timeMs` (at least 1 ms).
    void StartFadeIn(float timeMs);
    // The fade ramp of this block into `gain` (frames values) while the voice
    // fades out (state 1) or in (state 2) as `blockState`, its state when the
    // block's source began, says: a source that ran out in the block has
    // stopped the voice since, and the fade still shapes the frames before
    // that. False when no gain was written (no fade, or the fade's delay
    // covers the whole block). At the ramp's end a voice still fading stops
    // (state 3) with stopAfterFade, else plays (0); a stopped one stays so.
    bool RenderFadeGain(float sampleRate, int32_t frames, float* gain, uint8_t blockState);
    // Whether RenderFadeGain has a ramp to run in a block begun in `s`.
    static bool IsFadingState(uint8_t s) { return s == kFadingOut || s == kFadingIn; }

    // The record list's init: builds the voice after the record's link.
    static void InitRecord(void* record, int32_t index);
    static BVoice* FromRecord(void* record)
    {
        return record == nullptr ? nullptr : reinterpret_cast<BVoice*>(static_cast<uint8_t*>(record) + kRecordOffset);
    }
    void* GetRecord() { return reinterpret_cast<uint8_t*>(this) - kRecordOffset; }
    // The next active voice in list order, null at the end.
    BVoice* NextActive() { return FromRecord(BRecordList::Next(GetRecord())); }

    static constexpr size_t kRecordOffset = 32;

    // The record's link and the line of the flags and the routing the block's
    // list walks read.
    [[gnu::always_inline]] void PrefetchWalkedFields() const
    {
        __builtin_prefetch(reinterpret_cast<const char*>(this) - kRecordOffset);
        __builtin_prefetch(&retire);
        __builtin_prefetch(&group);
    }

    // The lines of the record that a block's render reads, asked for ahead
    // of the render: between two blocks the other voices' renders push a
    // voice out of the core's nearest caches, and the render waits on every
    // line it misses. A prefetch changes nothing the render computes.
    // Inline by force: the compiler takes a function of prefetches alone
    // for one without effect and drops its calls.
    [[gnu::always_inline]] void PrefetchRecord() const
    {
        const auto* record = reinterpret_cast<const char*>(this) - kRecordOffset;
        for (const auto* at = record; at <= reinterpret_cast<const char*>(&modules[1]); at += kLineBytes)
            __builtin_prefetch(at);
        __builtin_prefetch(&moduleCount);
        __builtin_prefetch(&machine);
        __builtin_prefetch(&insertSlots[0]);
        __builtin_prefetch(&destinationChannels);
        const auto* cache = reinterpret_cast<const char*>(&blockCache);
        for (size_t at = 0; at < sizeof blockCache; at += kLineBytes)
            __builtin_prefetch(cache + at);
    }
    // The first lines of the voice's modulator copies (the front of its
    // module block), once its record is in the cache.
    [[gnu::always_inline]] void PrefetchModules() const
    {
        const auto* block = static_cast<const char*>(moduleBlock);
        const int32_t bytes = moduleBlockBytes < kPrefetchedModuleBytes ? moduleBlockBytes : kPrefetchedModuleBytes;
        for (int32_t at = 0; block != nullptr && at < bytes; at += kLineBytes)
            __builtin_prefetch(block + at);
    }
    static constexpr int32_t kLineBytes = 64;
    static constexpr int32_t kPrefetchedModuleBytes = 1024;

    int32_t GetSlot() const
    {
        const int32_t index = instrumentIndex.load(std::memory_order_relaxed);
        return index < 0 ? -1 : index / 128;
    }
};
