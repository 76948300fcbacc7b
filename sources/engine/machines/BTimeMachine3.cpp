/*
 * Keeps a stretching machine's note state and ties it to a pool entry, which lends it the kit and
 * the output buffers. AcquireVoiceData claims an entry, and ReleaseVoiceData gives it back or
 * TakeVoiceDataFrom moves it to another copy. StartNote resets the kit and the output indices
 * together, so that nothing of an earlier note is delivered. Sample positions are the note's start
 * plus what the kit has consumed.
 */
#include "engine/machines/BTimeMachine3.h"

#include "engine/machines/BTM3ElastiqueWrapper.h"
#include "engine/machines/TM3OutputFifo.h"
#include "engine/machines/TM3ResourceManager.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BProgram.h"
#include "engine/renderdata/BVoice.h"

#include <algorithm>
#include <cmath>

BTimeMachine3::BTimeMachine3()
{
    speed = 1.0f;
}

// Copies position and settings but leaves entry, kit, buffers and FIFO indices at their defaults.
// Were the entry copied too, two machines would release the same one.
BTimeMachine3::BTimeMachine3(const BTimeMachine3& other) : BMachineBase(other)
{
    outputChannelsUsed = other.outputChannelsUsed;
    position = other.position;
    positionFraction = other.positionFraction;
    primingOffset = other.primingOffset;
    started = other.started;
    atEnd = other.atEnd;
    startPosition = other.startPosition;
    inputFramesLeft = other.inputFramesLeft;
    renderBlock = other.renderBlock;
    channelCount = other.channelCount;
    kitKind = other.kitKind;
    stretchFactor = other.stretchFactor;
    pitchFactor = other.pitchFactor;
    formantFollowsPitch = other.formantFollowsPitch;
    envelopeOrder = other.envelopeOrder;
    formantShift = other.formantShift;
}

// Constructs in the caller's memory, which must be large enough and aligned for a BTimeMachine3.
BMachineBase* BTimeMachine3::CloneInto(void* memory) const
{
    return new (memory) BTimeMachine3(*this);
}

void BTimeMachine3::SetSpeed(double value)
{
    // Written so that NaN fails the test too.
    speed = value >= 0.01 ? static_cast<float>(value) : 0.01f;
}

// `other` must be a BTimeMachine3, as the cast is unchecked. A changed kitKind takes effect at the
// next claim; the entry in use is not exchanged here.
void BTimeMachine3::CopyState(const BSoundObj& other)
{
    BMachineBase::CopyState(other);
    const auto& source = static_cast<const BTimeMachine3&>(other);
    kitKind = source.kitKind;
    formantShift = source.formantShift;
    envelopeOrder = source.envelopeOrder;
    formantFollowsPitch = source.formantFollowsPitch;
}

void BTimeMachine3::ApplySourceParameters(const BParSrcMode& block, float)
{
    SetKitKind(block.hqMode ? kProKit : kEfficientKit);
    SetEnvelopeOrder(block.envelopeOrder);
    SetFormantShift(block.formantShift);
    SetFormantFollowsPitch(block.option538 ? 1 : 0);
}

void BTimeMachine3::SetEnvelopeOrder(float value)
{
    // The product is negative, so subtracting it adds: 0.5 gives -252 and an order of 260.
    envelopeOrder = 8 - static_cast<int32_t>(std::trunc(value * -504.0f));
}

// A start of 100.25 gives position 100 and fraction 0.25, while startPosition keeps the full
// double for GetPosition.
void BTimeMachine3::StartNote(double start)
{
    atEnd = 0;
    started = 0;
    const double whole = std::trunc(start);
    position = static_cast<int32_t>(whole);
    positionFraction = static_cast<float>(start - whole);
    startPosition = start;
    // A copy that plays a new note must not deliver the last note's frames
    // nor take over its drained state.
    outputWriteIndex = 0;
    outputReadIndex = 0;
    pendingSteps = 0;
    inputExhausted = 0;
    inputFramesLeft = kInputFramesAfterReset;
    finished = 0;
    drift = 0.0f;
    blockFrames = 0;
    stretchError = 0.0f;
    if (kit != nullptr)
        kit->ResetKit();
}

double BTimeMachine3::GetPosition() const
{
    const double consumed = kit != nullptr ? kit->GetInputPosition() : 0.0;
    const double sum = consumed + startPosition;
    return sum < 0.0 ? 0.0 : sum;
}

double BTimeMachine3::GetHeardPosition()
{
    if (kit == nullptr || started == 0)
        return GetPosition();
    // Held frames are output frames, so they are divided by the stretch to become sample frames:
    // 1200 held at stretch 2 put the heard position 600 behind. A priming count of -1, meaning no
    // instance, counts as 0.
    const double held = double(std::max(kit->GetPrimingFrames(), 0) + TM3OutputFifo(*this).Available());
    const double stretch = stretchFactor > 0.0f ? double(stretchFactor) : 1.0;
    return std::max(GetPosition() - held / stretch, startPosition);
}

void BTimeMachine3::SetPosition(double value)
{
    atEnd = 0;
    position = static_cast<int32_t>(std::trunc(value));
    positionFraction = static_cast<float>(value) - static_cast<float>(position);
}

float BTimeMachine3::GetKitSampleRate() const
{
    return resourceManager != nullptr ? resourceManager->GetSampleRate() : kNoManagerRate;
}

void BTimeMachine3::AcquireVoiceData(BVoice& voice)
{
    // A second claim would strand the first entry as claimed for good.
    ReleaseVoiceData();
    resourceManager = voice.program != nullptr ? TimeStretchResources(voice.program->GetTimeStretchResources()) : nullptr;
    // With no program, pool or free entry the result is null, and the machine stays without a kit.
    TM3VoiceData* entry = resourceManager != nullptr ? resourceManager->ClaimEntry(kitKind, &voice) : nullptr;
    voiceEntry = entry;
    if (entry == nullptr) {
        hasVoiceData = 0;
        return;
    }
    hasVoiceData = 1;
    kit = entry->GetWrapper();
    // The entry's kit still holds what the voice before played.
    if (kit != nullptr)
        kit->ResetKit();
    outputWriteIndex = 0;
    outputReadIndex = 0;
    // Channels beyond the machine's or the entry's count become null, which also clears pointers
    // from an earlier claim.
    for (int32_t i = 0; i < kMaxChannels; ++i)
        outputChannels[i] = i < channelCount && i < entry->channelCount ? entry->channelBuffers[i] : nullptr;
    outputLength = entry->frames;
}

void BTimeMachine3::ReleaseVoiceData()
{
    if (voiceEntry == nullptr)
        return;
    TM3VoiceData* entry = voiceEntry;
    // Forgotten before the release: once released, the entry may be claimed by another voice, and
    // this machine must hold no pointer into it by then.
    ForgetEntry();
    inputExhausted = 0;
    finished = 0;
    inputFramesLeft = kInputFramesAfterReset;
    entry->Release();
}

void BTimeMachine3::TakeVoiceDataFrom(BMachineBase& from)
{
    // Taking over from itself would release the entry and then copy the cleared pointers.
    if (&from == this)
        return;
    auto& other = static_cast<BTimeMachine3&>(from);
    ReleaseVoiceData();
    resourceManager = other.resourceManager;
    voiceEntry = other.voiceEntry;
    kit = other.kit;
    hasVoiceData = other.hasVoiceData;
    for (int32_t i = 0; i < kMaxChannels; ++i) {
        inputChannels[i] = other.inputChannels[i];
        outputChannels[i] = other.outputChannels[i];
    }
    outputLength = other.outputLength;
    outputWriteIndex = other.outputWriteIndex;
    outputReadIndex = other.outputReadIndex;
    pendingSteps = other.pendingSteps;
    inputExhausted = other.inputExhausted;
    finished = other.finished;
    drift = other.drift;
    blockFrames = other.blockFrames;
    stretchError = other.stretchError;
    // The source forgets the entry without releasing it, so ownership moves and the kit, which is
    // not reset, plays on.
    other.ForgetEntry();
}

// Only drops the borrowed pointers; releasing is up to the caller. resourceManager stays, so
// GetKitSampleRate still answers the pool's rate.
void BTimeMachine3::ForgetEntry()
{
    for (int32_t i = 0; i < kMaxChannels; ++i) {
        inputChannels[i] = nullptr;
        outputChannels[i] = nullptr;
    }
    outputLength = 0;
    hasVoiceData = 0;
    kit = nullptr;
    voiceEntry = nullptr;
}
