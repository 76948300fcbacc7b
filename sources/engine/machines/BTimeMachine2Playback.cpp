// Time machine 2's grain scheduler (segments between pitch marks, with
// transients kept whole) and its three render variants.
#include "engine/machines/BGrainMachine.h"
#include "engine/machines/GrainRenderLoop.h"

#include <algorithm>
#include <cstdint>

namespace {

// Repeats of a segment counted ahead of a transient; only reached when the
// speed is near 0.
constexpr int64_t kTm2MaxRepeats = int64_t(1) << 16;

float TimeMachine2FadeWeight(float g)
{
    return g;
}

} // namespace

bool BTimeMachine2::IsTransient(int32_t index) const
{
    return transientCopy != 0 && MarkerStrength(index) >= transientThreshold;
}

int32_t BTimeMachine2::GetTransientGrainLength(int32_t index) const
{
    if (!IsTransient(index))
        return MarkerPosition(index + 1) - MarkerPosition(index);
    const int32_t count = TableCount();
    const int64_t limit =
        std::min<int64_t>(TableLength(), int64_t(transientSize) + std::min(MarkerPosition(index), sampleEnd));
    // From the next marker on: a transient size of 0 must not give an empty grain.
    int32_t j = index + 1;
    while (j < count && MarkerPosition(j) < limit)
        ++j;
    for (int32_t i = index + 1; i < j; ++i) {
        if (MarkerStrength(i) >= transientThreshold) {
            j = i;
            break;
        }
    }
    return MarkerPosition(j) - MarkerPosition(index);
}

bool BTimeMachine2::NextGrain()
{
    FadeCurrentGrain(0);
    FollowLoop();
    const int32_t count = TableCount();
    marker = FindMarker(GrainFrameOf(playbackPosition), marker, false);
    if (playbackPosition >= sampleEnd || marker >= count - 1)
        return false;
    // Duplicate markers leave empty segments: a grain there would never end.
    while (marker < count - 1 && GetSegmentLength(marker) <= 0)
        ++marker;
    if (marker >= count - 1 || MarkerPosition(marker) >= sampleEnd)
        return false;

    const int32_t end = sampleEnd;
    grainPosition[0] = std::min(MarkerPosition(marker), end);
    grainFraction[0] = 0.0;
    if (marker + 2 < count - 1 && IsTransient(marker + 2)) {
        // No old material smeared into the approach of a transient.
        fadingPosition[0] = grainPosition[0];
        fadingFraction[0] = 0.0;
    }
    const int32_t length = GetSegmentLength(marker);
    if (IsTransient(marker)) {
        grainFramesLeft[0] = double(GetTransientGrainLength(marker));
        fadeFramesLeft[0] = double(length >> 4);
        transientGrain = 1;
    } else {
        grainFramesLeft[0] = double(length);
        fadeFramesLeft[0] = double(length);
        transientGrain = 0;
        if (marker + 1 < count - 1 && IsTransient(marker + 1)) {
            // Play the lead-in of the next transient through instead of
            // repeating it: as much of it as the repeats would have covered.
            const float sp = GetSpeed();
            const int32_t tableLength = TableLength();
            const int64_t e = int64_t(grainPosition[0]) + length;
            int64_t n = 0;
            double t = playbackPosition;
            // h below is capped at e, so counting beyond e / length changes nothing.
            while (t < tableLength && n * length < e && n < kTm2MaxRepeats) {
                if (FindMarker(GrainFrameOf(t), marker, false) > marker)
                    break;
                ++n;
                t += double(float(length) * sp);
            }
            int64_t h = std::min(n * length, e);
            const int32_t lo = FindMarker(static_cast<int32_t>(e - h), marker, false);
            for (int32_t j = marker - 1; j >= lo; --j) {
                if (IsTransient(j)) {
                    h = (int64_t(std::min(MarkerPosition(marker), end)) - std::min(MarkerPosition(j), end)) >> 1;
                    break;
                }
            }
            grainPosition[0] = static_cast<int32_t>(e - h);
            grainFramesLeft[0] = double(int64_t(GetTransientGrainLength(marker + 1)) + h);
        }
    }
    LimitGrainsToTable();
    if (grainFramesLeft[0] < 1.0)
        return false;
    fadeGain[0] = 0.0f;
    fadeStep[0] = fadeFramesLeft[0] >= 1.0 ? float(1.0 / fadeFramesLeft[0]) : 1.0f;
    return true;
}

namespace {

void RenderTimeMachine2(BTimeMachine2& machine, BRenderThreadArea& area, BVoice& voice, float* const* outputs,
                        const grain_render::Reading& reading, int32_t& frames)
{
    grain_render::Render(
        machine, area, voice, outputs, reading, frames, [&machine](int32_t) { return machine.NextGrain(); },
        TimeMachine2FadeWeight);
}

} // namespace

void BTimeMachine2::RenderDirect(BRenderThreadArea& area, BVoice& voice, float* const* outputs, int32_t& frames)
{
    RenderTimeMachine2(*this, area, voice, outputs, grain_render::Reading{}, frames);
}

void BTimeMachine2::RenderResampled(BRenderThreadArea& area, BVoice& voice, float* const* outputs, float ratio,
                                    int32_t& frames)
{
    RenderTimeMachine2(*this, area, voice, outputs, grain_render::Reading{false, ratio, nullptr, true}, frames);
}

void BTimeMachine2::RenderModulated(BRenderThreadArea& area, BVoice& voice, float* const* outputs, const float* pitch,
                                    float ratio, int32_t& frames)
{
    RenderTimeMachine2(*this, area, voice, outputs, grain_render::Reading{false, ratio, pitch, true}, frames);
}
