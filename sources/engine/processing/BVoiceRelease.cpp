// The fade ramps that take a voice out (release, stealing, stopping) or
// bring it in.

#include "engine/patch/BSample.h"
#include "engine/renderdata/BVoice.h"
#include "engine/units/BContMod.h"
#include "engine/units/BMachineBase.h"

#include <algorithm>
#include <climits>
#include <cmath>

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
        // A voice that has sounded never clicks off, nor does one that sounds
        // before the fade begins (it starts in this block, ahead of it, as
        // it would had a buffer ended between the two); one that has not yet
        // sounded is silenced right away.
        if (started || framesPlayed > 0 || delayFrames > 0) {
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

namespace {

// One clamped step a frame. Runs on locals: through `gain` the compiler must
// assume the voice's own fields change, and would store and reload them every
// frame, a chain of memory round trips the length of the ramp.
float ClampedFadeRamp(float level, float step, float* gain, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i) {
        gain[i] = level;
        level = std::clamp(level + step, 0.0f, 1.0f);
    }
    return level;
}

// Writes `frames` steps of a ramp from `level`, each the last plus `step`
// clamped to 0..1; gives the level after the last. A ramp whose every step
// stays within 0 to 1 never meets the clamp: it runs as plain additions (the
// same bits, with no compare in the chain from one step to the next), and
// only a ramp that reached a bound (or met a NaN) runs again with the clamp.
float RunFadeRamp(float level, float step, float* gain, int32_t frames)
{
    float next = level;
    bool outside = false;
    for (int32_t i = 0; i < frames; ++i) {
        gain[i] = next;
        next += step;
        outside |= !(next >= 0.0f && next <= 1.0f);
    }
    return outside ? ClampedFadeRamp(level, step, gain, frames) : next;
}

}  // namespace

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
    const int32_t ramp = std::max(std::min(frames - i, fadeFramesLeft), 0);
    fadeGain = RunFadeRamp(fadeGain, fadeStep, gain + i, ramp);
    fadeFramesLeft -= ramp;
    i += ramp;
    if (fadeFramesLeft <= 0) {
        fadeGain = out ? 0.0f : 1.0f;
        if (state != kStopped)
            state = stopAfterFade ? kStopped : kPlaying;
    }
    for (; i < frames; ++i)
        gain[i] = fadeGain;
    return true;
}
