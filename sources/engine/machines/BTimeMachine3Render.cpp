// The duvu duzavud evu's block: sample frames into the kit's input, stretch
// and pitch to the kit, the kit's output through the voice's FIFO into the
// voice's buffers, and the drain at the end of the sample. Audio thread: the
// kit, its buffers and the scratch were made with the pool, nothing here
// allocates.

#include "engine/machines/BTM3ElastiqueWrapper.h"
#include "engine/machines/BTimeMachine3.h"
#include "engine/machines/MachineSampleReads.h"
#include "engine/machines/TM3OutputFifo.h"
#include "engine/machines/TM3ResourceManager.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BSample.h"
#include "engine/renderdata/BSampleReaders.h"
#include "engine/renderdata/BSamplerVoice.h"
#include "engine/renderdata/BVoice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kTm3MinSpeed = 0.01f;
constexpr float kTm3MaxSpeed = 100.0f;
constexpr float kTm3MinPitch = 0.01f;
constexpr float kTm3MaxPitch = 50.0f;
constexpr float kTm3MinStretch = 0.1f;
constexpr float kTm3MaxStretchEfficient = 50.0f;
constexpr float kTm3MaxStretchPro = 25.0f;
constexpr float kTm3MinProduct = 0.1f;
constexpr float kTm3MaxProduct = 10.0f;
constexpr float kTm3DriftLimit = 10.0f;
constexpr float kTm3MaxSpeedExponent = 1.5f;
constexpr int32_t kTm3ReadChunk = 32;
constexpr int32_t kTm3ProStepsAfterPriming = 5;
// Kit rounds one block may take to fill: a kit that takes input and gives
// nothing back (or refuses it) must not hold the audio thread. What is still
// missing then plays as silence.
constexpr int32_t kTm3FillRounds = 64;

float Tm3Clamp(float value, float low, float high, float fallback)
{
    return std::isnan(value) ? fallback : std::clamp(value, low, high);
}

void Tm3Silence(float* const* outputs, int32_t channels, int32_t offset, int32_t frames)
{
    if (frames <= 0)
        return;
    for (int32_t c = 0; c < std::min(channels, BTimeMachine3::kMaxChannels); ++c)
        if (outputs[c] != nullptr)
            std::memset(outputs[c] + offset, 0, sizeof(float) * static_cast<size_t>(frames));
}

} // namespace

void BTimeMachine3::SetInputPointers(int32_t threadIndex)
{
    for (int32_t c = 0; c < kMaxChannels; ++c)
        inputChannels[c] = resourceManager != nullptr ? resourceManager->GetScratchInput(threadIndex, c) : nullptr;
}

void BTimeMachine3::ReadSpeedModulation(int32_t index)
{
    if (speedModulation == nullptr || index < 0)
        return;
    speedExponent = Tm3Clamp(speedModulation[index], -kTm3MaxSpeedExponent, kTm3MaxSpeedExponent, 0.0f);
}

float BTimeMachine3::GetEffectiveSpeed()
{
    if (speedExponent != cachedExponent) {
        cachedExponent = speedExponent;
        cachedSpeedFactor = static_cast<float>(std::pow(4.0, static_cast<double>(speedExponent)));
    }
    return static_cast<float>(static_cast<double>(speed) * static_cast<double>(cachedSpeedFactor));
}

void BTimeMachine3::GetKitInput(const float* (&input)[kMaxChannels]) const
{
    for (int32_t c = 0; c < kMaxChannels; ++c)
        input[c] = c < channelCount ? inputChannels[c] : nullptr;
}

void BTimeMachine3::PadMissingInput(int32_t fed, int32_t missing)
{
    if (missing <= 0)
        return;
    if (inputFramesLeft < 0)
        inputExhausted = 1;
    inputFramesLeft -= missing;
    for (int32_t c = 0; c < channelCount; ++c)
        if (inputChannels[c] != nullptr)
            std::memset(inputChannels[c] + (fed - missing), 0, sizeof(float) * static_cast<size_t>(missing));
}

bool BTimeMachine3::FeedInput(BVoice& voice, BRenderThreadArea& area, int32_t& frames)
{
    const int32_t wanted = std::max(frames, 0);
    if (voice.HasActiveLoop())
        voice.inLoop = true;
    const int32_t end = voice.GetPlayEnd();
    const float kitRate = GetKitSampleRate();
    const float engineRate = rate > 0.0f ? rate : kitRate;
    float ratio = voice.sample != nullptr
                      ? engineRate / kitRate * sampler_voice::SampleRateRatio(*voice.sample, engineRate)
                      : 1.0f;
    if (!(ratio > 0.0f))
        ratio = 1.0f;
    float* to[kMaxChannels] = {};
    int32_t sum = 0;
    // Every round delivers frames, or stops at the loop end for the next
    // round to wrap; the bound only guards against a loop that never moves.
    for (int32_t round = 0; sum < wanted && round <= 2 * wanted + 2; ++round) {
        int32_t chunk = kTm3ReadChunk;
        int32_t readEnd = end;
        int32_t loopFirst = 0;
        int32_t loopEnd = 0;
        bool looping = voice.HasActiveLoop();
        int32_t reached = position + (positionFraction > 0.0f ? 1 : 0);
        if (looping) {
            voice.GetLoopRegionBounds(loopFirst, loopEnd);
            if (reached >= loopEnd) {
                // The count is the passes still to play, as the sampler
                // counts them: the last pass leaves the loop at its end.
                if (voice.loopsLeft > 0 && --voice.loopsLeft == 0) {
                    voice.LeaveLoop();
                } else {
                    SetPosition(loopFirst);
                    positionFraction = 0.0f;
                    reached = loopFirst;
                }
                looping = voice.HasActiveLoop();
                if (looping)
                    voice.GetLoopRegionBounds(loopFirst, loopEnd);
            }
            if (looping) {
                chunk = std::min(chunk, loopEnd - reached);
                readEnd = std::min(end, loopEnd);
            }
        }
        chunk = std::min(chunk, wanted - sum);
        if (chunk <= 0)
            break;
        for (int32_t c = 0; c < channelCount; ++c)
            to[c] = inputChannels[c] + sum;
        BResamplePosition at = BResamplePosition::At(position, static_cast<double>(positionFraction));
        const int32_t got = ratio != 1.0f
                                ? machine_reads::ReadResampled(area, voice, to, ratio, nullptr, chunk, at, readEnd)
                                : machine_reads::ReadDirect(area, voice, to, chunk, at, readEnd);
        position = at.index;
        positionFraction = static_cast<float>(at.ExactFraction());
        sum += got;
        if (got < chunk) {
            const bool atLoopEnd = looping && position + (positionFraction > 0.0f ? 1 : 0) >= loopEnd;
            if (!atLoopEnd)
                break;
        }
    }
    // Every frame not written counts as missing (also for a position that
    // started past the end), so that the caller pads it and the note drains.
    frames = wanted - sum;
    return frames == 0;
}

void BTimeMachine3::ApplyStretchParameters(bool correctDrift)
{
    float stretch = stretchFactor;
    if (correctDrift && blockFrames > 0) {
        // A NaN drift would be added to every later block: it is dropped.
        if (std::isnan(drift)) {
            drift = 0.0f;
        } else if (drift > kTm3DriftLimit || drift < -kTm3DriftLimit) {
            stretch += drift / static_cast<float>(blockFrames);
            drift = 0.0f;
        }
    }
    const float requested = stretch;
    if (kit->SetStretchAndPitch(&stretch, pitchFactor, 0) != 0)
        stretch = requested;
    stretchError = requested - stretch;
    const float shift = formantShift > 0.0f ? formantShift * 0.75f : formantShift * 3.0f;
    float envelope = 1.0f - shift;
    if (formantFollowsPitch != 0)
        envelope *= pitchFactor;
    kit->SetFormantFactors(envelope, shift);
    kit->SetKitEnvelopeOrder(envelopeOrder);
}

int32_t BTimeMachine3::PrimeStretcher(BRenderThreadArea& area, BVoice& voice, int32_t mode)
{
    if (mode == 0)
        primingOffset = 0;
    else if (mode == 1)
        primingOffset = -kit->GetPrimingFrames();
    else
        return 0;
    ApplyStretchParameters(false);
    const int32_t scratchFrames = resourceManager != nullptr ? resourceManager->GetFrames() : 0;
    const int32_t wanted = std::clamp(kit->GetFirstInputFramesNeeded(), 0, scratchFrames);
    int32_t missing = wanted;
    FeedInput(voice, area, missing);
    PadMissingInput(wanted, std::min(missing, wanted));
    TM3OutputFifo fifo(*this);
    fifo.Clear();
    const float* input[kMaxChannels];
    GetKitInput(input);
    const int32_t produced = mode == 1 ? kit->ProcessBlock(input, wanted, outputChannels)
                                       : kit->ProcessBlockFlagged(input, wanted, outputChannels, 1);
    fifo.Commit(produced);
    return produced;
}

bool BTimeMachine3::ProcessStretcherBlock(BRenderThreadArea& area, BVoice& voice)
{
    ApplyStretchParameters(true);
    const int32_t scratchFrames = resourceManager != nullptr ? resourceManager->GetFrames() : 0;
    const int32_t wanted = std::clamp(kit->GetInputFramesNeeded(), 0, scratchFrames);
    blockFrames = wanted;
    drift += static_cast<float>(wanted) * stretchError;
    int32_t missing = wanted;
    FeedInput(voice, area, missing);
    PadMissingInput(wanted, std::min(missing, wanted));
    const float* input[kMaxChannels];
    GetKitInput(input);
    if (kit->SubmitInput(input, wanted) != 0)
        return false;
    pendingSteps = kit->GetProcessStepCount();
    return true;
}

void BTimeMachine3::Render(BRenderThreadArea& area, BVoice& voice, float* const* outputs, const float* pitch,
                           float factor, int32_t& frames, int32_t offset)
{
    if (frames <= 0) {
        frames = 0;
        return;
    }
    const int32_t sampleChannels = machine_reads::Channels(voice);
    // The kit writes whole batches into the FIFO: buffers shorter than one
    // would be overrun, so they count as unusable before the kit writes.
    bool usable = hasVoiceData != 0 && voiceEntry != nullptr && kit != nullptr && kit->HasInstance() &&
                  finished == 0 && voice.sample != nullptr && sampleChannels <= voiceEntry->channelCount &&
                  outputLength >= BTM3ElastiqueBaseWrapper::kMaxOutputFrames;
    for (int32_t c = 0; usable && c < sampleChannels; ++c)
        usable = inputChannels[c] != nullptr && voiceEntry->channelBuffers[c] != nullptr;
    if (!usable) {
        atEnd = 1;
        Tm3Silence(outputs, std::max(sampleChannels, outputChannelsUsed), offset, frames);
        frames = 0;
        return;
    }
    channelCount = sampleChannels;
    outputChannelsUsed = sampleChannels;
    for (int32_t c = 0; c < kMaxChannels; ++c)
        outputChannels[c] = c < channelCount ? voiceEntry->channelBuffers[c] : nullptr;

    ReadSpeedModulation(0);
    const float speedNow = pitchRatio > 0.0 ? Tm3Clamp(GetEffectiveSpeed(), kTm3MinSpeed, kTm3MaxSpeed, 1.0f) : 1.0f;
    float stretch = std::clamp(1.0f / speedNow, kTm3MinStretch,
                               kitKind == kProKit ? kTm3MaxStretchPro : kTm3MaxStretchEfficient);
    float shiftPitch = Tm3Clamp(factor * (pitch != nullptr ? pitch[0] : 1.0f), kTm3MinPitch, kTm3MaxPitch, 1.0f);
    // The kit takes stretch x pitch only within 0.1 .. 10: a group that
    // follows the keyboard keeps its pitch, any other its duration.
    if (voice.group != nullptr && voice.group->keyTracking != 0) {
        if (stretch * shiftPitch > kTm3MaxProduct)
            stretch = kTm3MaxProduct / shiftPitch;
        if (stretch * shiftPitch < kTm3MinProduct)
            stretch = kTm3MinProduct / shiftPitch;
    } else {
        if (stretch * shiftPitch > kTm3MaxProduct)
            shiftPitch = kTm3MaxProduct / stretch;
        if (stretch * shiftPitch < kTm3MinProduct)
            shiftPitch = kTm3MinProduct / stretch;
    }
    stretchFactor = stretch;
    pitchFactor = shiftPitch;

    TM3OutputFifo fifo(*this);
    int32_t wanted = frames;
    // A refused input block is not offered again in this call.
    bool refused = false;
    auto processBlock = [&]() {
        refused = refused || !ProcessStretcherBlock(area, voice);
        return !refused;
    };
    auto runSteps = [&](int32_t count) {
        for (int32_t i = 0; i < count; ++i)
            kit->RunProcessStep();
    };

    if (started == 0) {
        const int32_t primed = PrimeStretcher(area, voice, 0);
        started = 1;
        if (primed < wanted && inputExhausted == 0) {
            for (int32_t round = 0; round < kTm3FillRounds && fifo.Available() < wanted; ++round) {
                const int32_t moved = fifo.MoveAll(outputs, offset);
                offset += moved;
                wanted -= moved;
                if (!processBlock())
                    break;
                runSteps(pendingSteps);
                pendingSteps = 0;
                fifo.Commit(kit->FetchOutput(outputChannels));
            }
        }
        processBlock();
        const int32_t quota = kitKind == kProKit && fifo.Available() > 0 ? kTm3ProStepsAfterPriming : 0;
        const int32_t steps = std::min(pendingSteps, quota);
        runSteps(steps);
        pendingSteps -= steps;
    } else {
        const int32_t held = fifo.Available();
        if (held >= wanted) {
            // Steps are spread over the blocks in proportion to the frames used.
            const int32_t share =
                held == 0 ? pendingSteps
                          : std::min(pendingSteps, static_cast<int32_t>(static_cast<uint32_t>(pendingSteps) *
                                                                         static_cast<uint32_t>(wanted) /
                                                                         static_cast<uint32_t>(held)));
            runSteps(share);
            pendingSteps -= share;
        } else {
            for (int32_t round = 0; round < kTm3FillRounds && finished == 0 && fifo.Available() < wanted; ++round) {
                const int32_t moved = fifo.MoveAll(outputs, offset);
                offset += moved;
                wanted -= moved;
                if (inputExhausted != 0) {
                    for (int32_t i = 0; i < pendingSteps; ++i)
                        if (kit->RunProcessStep() != 0)
                            break;
                    pendingSteps = 0;
                    const int32_t drained = kit->FetchRemainingOutput(outputChannels);
                    if (drained < 1)
                        finished = 1;
                    else
                        fifo.Commit(drained);
                } else {
                    runSteps(pendingSteps);
                    pendingSteps = 0;
                    fifo.Commit(kit->FetchOutput(outputChannels));
                    if (!processBlock())
                        break;
                }
            }
        }
    }

    if (!fifo.Read(outputs, wanted, offset)) {
        // Short of frames: what is held plays, the rest is silence (never
        // what an earlier block left in the buffers).
        const int32_t moved = fifo.MoveAll(outputs, offset);
        Tm3Silence(outputs, outputChannelsUsed, offset + moved, wanted - moved);
        if (finished != 0)
            atEnd = 1;
    }
    frames = 0;
}
