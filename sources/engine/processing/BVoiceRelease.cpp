// The end of a note: the note-off release of a voice and the fade ramps that
// take a voice out (release, stealing, stopping) or bring it in.

#include "engine/core/BEngine.h"
#include "engine/modulation/BExtMod.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BSample.h"
#include "engine/processing/BVoice.h"
#include "engine/units/BContMod.h"
#include "engine/units/BMachineBase.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr float kReleaseFadeMs = 10.0f;

// A voice without a sample has nothing to wait for.
bool IsVoiceSampleReady(const BVoice& voice)
{
    return voice.sample == nullptr || voice.sample->IsDataResident();
}

} // namespace

void BVoice::StartFadeOut(int32_t delayFrames, float timeMs, bool killAfterFade)
{
    if (sample != nullptr && !sample->IsDataResident()) {
        // Nothing could be faded: the voice ends with this block.
        killNow = true;
        retire = true;
        state = kStopped;
        return;
    }
    if (state == kStopped)
        return;
    if (!(timeMs >= 1.0f)) {
        // A voice that has sounded never clicks off; one that has not yet
        // sounded is silenced right away.
        if (started || framesPlayed > 0) {
            timeMs = 1.0f;
        } else {
            timeMs = 0.0f;
            fadeGain = 0.0f;
        }
    }
    fadeDelay = std::max(delayFrames, 0);
    fadeTimeMs = timeMs;
    fadeFramesLeft = -1;
    stopAfterFade = killAfterFade;
    state = kFadingOut;
}

void BVoice::StartFadeIn(float timeMs)
{
    if (state == kStopped)
        return;
    fadeDelay = 0;
    fadeGain = 0.0f;
    fadeTimeMs = timeMs >= 1.0f ? timeMs : 1.0f;
    fadeFramesLeft = -1;
    stopAfterFade = false;
    state = kFadingIn;
}

bool BVoice::RenderFadeGain(float sampleRate, int32_t frames, float* gain, uint8_t blockState)
{
    if (!IsFadingState(blockState))
        return false;
    if (fadeDelay >= frames) {
        fadeDelay -= frames;
        return false;
    }
    int32_t i = 0;
    for (; i < fadeDelay; ++i)
        gain[i] = fadeGain;
    fadeDelay = 0;
    const bool out = blockState == kFadingOut;
    if (fadeFramesLeft < 0) {
        // A script's fade time may be anything: the length stays an int.
        const double length = std::round(double(fadeTimeMs) * 0.001 * double(sampleRate));
        fadeFramesLeft = length >= 2.0 ? int32_t(std::min(length, double(INT32_MAX))) : 2;
        fadeStep = ((out ? 0.0f : 1.0f) - fadeGain) / float(fadeFramesLeft - 1);
    }
    for (; i < frames && fadeFramesLeft > 0; ++i) {
        gain[i] = fadeGain;
        fadeGain = std::clamp(fadeGain + fadeStep, 0.0f, 1.0f);
        --fadeFramesLeft;
    }
    if (fadeFramesLeft <= 0) {
        fadeGain = out ? 0.0f : 1.0f;
        if (state != kStopped)
            state = stopAfterFade ? kStopped : kPlaying;
    }
    for (; i < frames; ++i)
        gain[i] = fadeGain;
    return true;
}

void BEngine::ReleaseVoice(BVoice* voice)
{
    if (voice == nullptr)
        return;
    voice->delayedRelease = false;
    if (!IsVoiceSampleReady(*voice)) {
        voice->keyHeld = false;
        voice->released = true;
        voice->StartFadeOut(0, 0.0f, true);
        return;
    }
    if (voice->state == BVoice::kStopped)
        return;
    const int32_t tick = voice->TickAt(voice->releaseCountdown);

    const float releaseValue = float(std::clamp(voice->releaseVelocity, 0, 127)) / 127.0f;
    for (int32_t m = 0; m < voice->moduleCount && m < BVoice::kMaxModules; ++m) {
        auto* source = dynamic_cast<BExtMod*>(voice->modules[m]);
        if (source == nullptr || source->sourceKind != BParExternalMod::kReleaseVelocity)
            continue;
        source->pending = releaseValue;
        if (tick == 0) {
            source->current = releaseValue;
            source->countdown = -1;
        } else {
            source->countdown = tick;
        }
    }
    voice->keyHeld = false;
    voice->released = true;
    // The beat machine's until-release slice loop ends with its pass.
    if (voice->machine != nullptr)
        voice->machine->ReleaseNote();

    // An until-release loop plays out its pass and hands over.
    if (voice->HasActiveLoop() && voice->loops[voice->loopIndex].mode == BLoop::kModeUntilRelease)
        voice->loopsLeft = 1;

    bool envelopeEnds = false;
    for (int32_t m = 0; m < voice->moduleCount && m < BVoice::kMaxModules; ++m) {
        BContMod* module = voice->modules[m];
        if (module == nullptr)
            continue;
        module->NoteOff(tick);
        // A bypassed envelope never finishes: the fade has to end the voice.
        envelopeEnds = envelopeEnds || (module->disabled == 0 && IsVolumeEnvelope(*module));
    }
    if (envelopeEnds)
        return;

    // A one-shot plays to the sample's end; an endless loop needs the fade.
    if (voice->loops != nullptr) {
        for (int32_t i = 0; i < BLoopArray::kLoopCount; ++i) {
            const BLoop& loop = voice->loops[i];
            if (loop.mode == BLoop::kModeOneShot)
                return;
            if (loop.mode >= BLoop::kModeUntilEnd && loop.mode != BLoop::kModeUntilRelease && loop.count == 0)
                break;
        }
    }
    // The fade counts from the voice's first frame in the block, which a
    // voice started in this block has after its start delay.
    voice->StartFadeOut(voice->FramesUntil(voice->releaseCountdown), kReleaseFadeMs, true);
}
