// The time machine's grain scheduler and its three render variants.
#include "engine/machines/BGrainMachine.h"
#include "engine/machines/GrainRenderLoop.h"

#include <algorithm>
#include <cmath>

bool BTimeMachine::NextGrain(float modulation)
{
    int32_t length = modulatedGrainLength;
    if (std::fabs(double(modulation) - double(lastGrainSizeModulation)) >= 0.001) {
        const double framesPerMs = 0.001 * double(rate);
        const double settingMs = double(grainLength) / framesPerMs;
        const double e = std::clamp((std::log(settingMs) - gGrainLengthLogMin) / gGrainLengthLogRange + modulation,
                                    0.0, 1.0);
        const double ms = std::exp(e * gGrainLengthLogRange + gGrainLengthLogMin);
        length = std::max(16, GrainFrameOf(ms * framesPerMs));
        lastGrainSizeModulation = modulation;
        modulatedGrainLength = length;
    }
    // Also covers a machine whose grain length was never set.
    length = std::max(length, 16);

    FadeCurrentGrain(0);
    FollowLoop();
    if (hiQuality == 0) {
        // A fixed grid of grain starts.
        const int64_t start = int64_t(length) * int64_t(GrainFrameOf(playbackPosition / length));
        if (start >= sampleEnd)
            return false;
        grainPosition[0] = static_cast<int32_t>(std::max<int64_t>(start, INT32_MIN));
    } else {
        if (playbackPosition >= sampleEnd)
            return false;
        const int32_t segment = GetSegmentLength(marker);
        const float strength = MarkerStrength(marker);
        const float sp = GetSpeed();
        const float f = sp >= 1.0f ? 0.5f - 0.5f * sp : sp >= 0.25f ? 0.5f / (sp * sp) - 0.5f : 8.0f;
        const double shifted = double(float(segment) * f * strength) + playbackPosition;
        const int32_t u = std::max(0, GrainFrameOf(shifted));
        const bool pastEnd = u > sampleEnd;
        int32_t d = u;
        if (pastEnd)
            d = GrainFrameOf(playbackPosition);
        else
            marker = FindMarker(u, marker, true);
        const int32_t count = TableCount();
        if (marker >= count - 1 || MarkerPosition(marker) > sampleEnd)
            return false;
        const int32_t from = std::min(MarkerPosition(marker), sampleEnd);
        grainPosition[0] = from;
        const int32_t reach = static_cast<int32_t>(std::min<int64_t>(int64_t(d) + length, INT32_MAX));
        int32_t k = pastEnd ? std::min(count - 1, marker + 1) : FindMarker(reach, marker, true);
        if (k <= marker)
            k = marker + 1;
        // The grain spans whole segments; duplicate markers span nothing.
        int64_t span = int64_t(std::min(MarkerPosition(k), sampleEnd)) - from;
        while (span <= 0 && k < count - 1) {
            ++k;
            span = int64_t(std::min(MarkerPosition(k), sampleEnd)) - from;
        }
        if (span <= 0)
            return false;
        length = static_cast<int32_t>(span);
    }
    grainFraction[0] = 0.0;
    grainFramesLeft[0] = double(length);
    fadeFramesLeft[0] = double(length);
    LimitGrainsToTable();
    if (grainFramesLeft[0] < 1.0)
        return false;
    const float fadeFrames = float(fadeFramesLeft[0]) * fadeFactor;
    fadeFramesLeft[0] = fadeFrames >= 1.0f ? fadeFrames : 1.0f;
    fadeGain[0] = 0.0f;
    fadeStep[0] = float(1.0 / fadeFramesLeft[0]);
    return true;
}

namespace {

void RenderTimeMachine(BTimeMachine& machine, BRenderThreadArea& area, BVoice& voice, float* const* outputs,
                       const grain_render::Reading& reading, int32_t& frames)
{
    const float* sizes = machine.grainSizeModulation;
    grain_render::Render(
        machine, area, voice, outputs, reading, frames,
        [&machine, sizes](int32_t segmentStart) {
            return machine.NextGrain(sizes != nullptr ? sizes[segmentStart / 32] : 0.0f);
        },
        grain_render::SCurveWeight);
}

} // namespace

void BTimeMachine::RenderDirect(BRenderThreadArea& area, BVoice& voice, float* const* outputs, int32_t& frames)
{
    RenderTimeMachine(*this, area, voice, outputs, grain_render::Reading{}, frames);
}

void BTimeMachine::RenderResampled(BRenderThreadArea& area, BVoice& voice, float* const* outputs, float ratio,
                                   int32_t& frames)
{
    RenderTimeMachine(*this, area, voice, outputs, grain_render::Reading{false, ratio, nullptr, fadeFollowsPitch != 0},
                      frames);
}

void BTimeMachine::RenderModulated(BRenderThreadArea& area, BVoice& voice, float* const* outputs, const float* pitch,
                                   float ratio, int32_t& frames)
{
    RenderTimeMachine(*this, area, voice, outputs, grain_render::Reading{false, ratio, pitch, fadeFollowsPitch != 0},
                      frames);
}
