/*
 * Builds voices inside pool records, clears them for reuse, and answers the timing and chain
 * questions a block depends on. FramesUntil takes the start delay out of a block frame, and TickAt
 * turns the result into a control tick. Reset puts the chain summary back to its cautious values,
 * and NoteChainBuilt narrows it again once the modules and inserts are in place.
 */
#include "engine/renderdata/BVoice.h"

#include "engine/units/BContMod.h"

#include <algorithm>
#include <new>

void BVoice::InitRecord(void* record, int32_t)
{
    // The voice goes behind the record's link and must not overwrite it. The asserts below keep
    // the link within the offset, and the offset a multiple of the voice's alignment.
    new (static_cast<uint8_t*>(record) + kRecordOffset) BVoice();
}

// Raw pointers are only overwritten, with nothing freed behind them, so a module block the voice
// still holds must be given back before this runs.
void BVoice::Reset()
{
    sample = nullptr;
    direction = 1;
    for (BVoicePageRef& ref : pageRefs) {
        ref = BVoicePageRef{};
    }
    pageHintCurrent = -1;
    pageHintOld = -1;
    pageAcquisitions = 0;
    retired = 0;

    next = nullptr;
    laneNext = nullptr;
    lane = 0;
    retire = false;
    active = false;
    delayedRelease = false;
    releaseCountdown = 0;
    releaseVelocity = 0;
    age = 0;
    key = -1;
    velocity = 0;
    stealingOrder = 0;
    endFrame = 0;
    instrumentIndex.store(-1, std::memory_order_relaxed);
    groupIndex = -1;
    destination = 0;
    keyHeld = false;
    envelopeFinished = false;
    modulatorsHeld = false;

    loopIndex = 8;
    position = 0;
    positionFrac = 0.0;
    startDelay = 0;
    alignmentDelay = 0;
    sourceDelay = 0;
    inLoop = false;
    state = kPlaying;
    volumeModSmoother = {};
    panModSmoother = {};
    pitchModSmoother = {};
    controlPhase = 0;
    forcePlainPath = false;
    started = false;
    sourceActive = false;
    tailActive = false;
    tailFrames = 0;
    wavetablePitch = 0.0f;
    isPreview = false;
    previewUsesMachine = false;
    machineBound = false;
    onlySlice = -1;
    onMachinePath = false;

    fadeDelay = 0;
    fadeTimeMs = 0.0f;
    fadeGain = 1.0f;
    fadeStep = 0.0f;
    fadeFramesLeft = -1;
    stopAfterFade = false;

    poolItem = nullptr;
    loops = nullptr;
    pitchFactor = 1.0f;
    volume = 1.0f;
    pitchRatio = 1.0f;
    volumeRamp = 1.0f;
    referenceFrequency = 440.0f;

    for (BContMod*& module : modules) {
        module = nullptr;
    }
    moduleCount = 0;
    for (uint8_t& id : moduleIds) {
        id = 0;
    }
    machine = nullptr;
    for (BEffectBase*& effect : insertSlots) {
        effect = nullptr;
    }
    for (BEffectBypassFade& fade : insertFades)
        fade = BEffectBypassFade{};
    moduleBlock = nullptr;
    moduleBlockBytes = 0;
    moduleSyncPending = false;
    ForgetChain();
    heldRows.Forget();
    program = nullptr;
    group = nullptr;
    zone = nullptr;
    destinationChannels = 2;
    noteRecord = nullptr;
    noteId = 0;
    notePrev = nullptr;
    noteNext = nullptr;
    quality = 0;
    keyTrackingRatio = 1.0f;
    eventTune = 1.0f;
    loopsLeft = 0;
    sampleStart = 0;
    endOffset = 0;
    framesPlayed = 0;
    silent = false;
    released = false;
    killNow = false;
    crossfadeGain = 1.0f;
    velocityGain = 1.0f;
    secondGain = 1.0f;
    pan = 0.0f;
    voiceGroup = -1;
    exclusiveGroup = -1;
    stealValue = 1;
    counted = false;
    blockCache.Reset();
    readAheadCache.Reset();
    readAheadPosition = 0;
    readAheadFraction = 0.0;
    readAheadLoopIndex = 8;
    readAheadLoopsLeft = 0;
    readAheadDirection = 1;
    readAheadInLoop = false;
    readAheadStarted = false;
    readAheadReleased = false;
    readAheadAdvanced = 0;
    playAdvanced = 0;
}

static_assert(sizeof(BRecordLink) <= BVoice::kRecordOffset);
static_assert(alignof(BVoice) <= 16);
static_assert(BVoice::kRecordOffset + sizeof(BVoice) <= 2048, "a voice must fit the engine's voice record");

int32_t BVoice::FramesUntil(int32_t frame) const
{
    // A negative delay counts as none, and a frame inside the delay gives 0. With a delay of 10,
    // frame 4 gives 0 and frame 50 gives 40.
    return std::max(frame - std::max(startDelay, 0), 0);
}

int32_t BVoice::TickAt(int32_t frame) const
{
    // The next render's first tick starts where the tick in progress ends.
    const int32_t firstTick = (32 - (controlPhase & 31)) & 31;
    const int32_t into = FramesUntil(frame);
    // Rounds up to the next tick. With controlPhase 40 the first tick is 24 frames in: a change at
    // 24 or earlier takes tick 0, one at 25 to 56 takes tick 1, and 57 takes tick 2.
    return into <= firstTick ? 0 : (into - firstTick + 31) / 32;
}

void BVoice::NextLoop()
{
    // Starts one past the current loop, so a loop that has finished is not chosen again.
    SelectLoop(loopIndex + 1, released);
}

void BVoice::NoteChainBuilt()
{
    bool plain = true;
    for (const BEffectBase* effect : insertSlots)
        plain = plain && effect == nullptr;
    int32_t envelopesEnd = 0;
    // The clamp keeps m inside the module array, since the 8-bit count can hold more than
    // kMaxModules.
    for (int32_t m = 0; m < std::min<int32_t>(moduleCount, kMaxModules); ++m) {
        plain = plain && (modules[m] == nullptr || (modules[m]->capabilityFlags & BContMod::kNeedsVoiceAudio) == 0);
        // Keeps the end of the range, not a count: envelopes in slots 0 and 3 give 4, and none
        // gives 0.
        if (modules[m] != nullptr &&
            (modules[m]->capabilityFlags & (BContMod::kEnvelopeInputs | BContMod::kZoneEnvelope)) != 0)
            envelopesEnd = m + 1;
    }
    plainChain = plain;
    envelopeModulesEnd = static_cast<uint8_t>(envelopesEnd);
}
