#pragma once
// The render loop of the time machines: the current grain is read into the
// outputs, the fading grain under it is read into scratch and cross-faded
// in, the time position moves by the speed, and where a grain ends the
// machine's scheduler places the next one. Audio thread; nothing allocates.

#include "engine/machines/BGrainMachine.h"
#include "engine/machines/MachineSampleReads.h"
#include "engine/renderdata/BSampleReaders.h"
#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace grain_render {

// How one render call reads the sample.
struct Reading {
    bool direct = true;           // ratio exactly 1, no interpolation
    float ratio = 1.0f;           // source frames per output frame
    const float* pitch = nullptr; // factor per output frame, or null
    bool fadeFollowsPitch = true; // fade steps scaled by the read rate
};

// Segments in a row that may yield nothing (sample data not there yet)
// before the rest of the call is given up as silence; without this bound a
// grain that never reads would be rescheduled forever.
constexpr int32_t kMaxEmptySegments = 8;

// Where a grain's reads stop. Counted from the exact position, so that the
// end stays put however the grain is split across calls.
inline int32_t GrainEnd(int32_t position, double fraction, double framesLeft)
{
    const double end = std::floor(double(position) + fraction + framesLeft);
    return static_cast<int32_t>(std::clamp(end, -2147483648.0, 2147483647.0));
}

// The S-curve of a grain fade at gain g (0 .. 1): x = 2g, 1 - (2 - x)^3 / 2
// above 1, x^3 / 2 below.
inline float SCurveWeight(float g)
{
    const float x = 2.0f * g;
    if (x > 1.0f) {
        const float r = std::max(2.0f - x, 0.0f);
        return 1.0f - 0.5f * r * r * r;
    }
    const float r = std::max(x, 0.0f);
    return 0.5f * r * r * r;
}

inline int32_t ReadGrain(BRenderThreadArea& area, BVoice& voice, float* const* outputs, const Reading& reading,
                         const float* pitch, int32_t count, BResamplePosition& position, int32_t end)
{
    if (reading.direct)
        return machine_reads::ReadDirect(area, voice, outputs, count, position, end);
    return machine_reads::ReadResampled(area, voice, outputs, reading.ratio, pitch, count, position, end);
}

// Reads up to `count` frames of one grain of stream 0 (`position`,
// `fraction`, `framesLeft` are its state, all advanced) into `outputs`.
inline int32_t ReadGrainFrames(BRenderThreadArea& area, BVoice& voice, float* const* outputs, const Reading& reading,
                               const float* pitch, int32_t count, int32_t& position, double& fraction,
                               double& framesLeft)
{
    BResamplePosition at = BResamplePosition::At(position, fraction);
    const int64_t before = at.Fixed();
    const int32_t produced =
        ReadGrain(area, voice, outputs, reading, pitch, count, at, GrainEnd(position, fraction, framesLeft));
    framesLeft -= double(at.Fixed() - before) * 0x1p-32;
    position = at.index;
    fraction = at.ExactFraction();
    return produced;
}

// `nextGrain(segmentStart)` schedules a grain (segmentStart: frames of the
// call before the segment that just ended); `weight(g)` is the fade curve.
template <class Scheduler, class Curve>
void Render(BGrainMachine& machine, BRenderThreadArea& area, BVoice& voice, float* const* outputs,
            Reading reading, int32_t& frames, Scheduler&& nextGrain, Curve&& weight)
{
    if (frames <= 0)
        return;
    if (!machine.HasSegments()) {
        machine.finished = 1;
        return;
    }
    if (!reading.direct && !(std::isfinite(reading.ratio) && reading.ratio > 0.0f))
        reading.ratio = 1.0f;
    const int32_t channels = machine_reads::Channels(voice);
    float* out[BRenderThreadArea::kChannels];
    float* fade[BRenderThreadArea::kChannels];
    for (int32_t c = 0; c < channels; ++c) {
        out[c] = outputs[c];
        fade[c] = area.scratch[c];
    }
    const float* pitch = reading.pitch;
    int32_t offset = 0;
    int32_t empty = 0;
    for (;;) {
        machine.TakeSpeedExponent(offset);
        int32_t produced = 0;
        // Gated on any frames left, not on a whole one: where a grain ends
        // is for the reader to say (a fraction can still reach a frame), so
        // that a grain split across calls plays as it would in one.
        if (machine.grainFramesLeft[0] > 0.0)
            produced = ReadGrainFrames(area, voice, out, reading, pitch, frames, machine.grainPosition[0],
                                       machine.grainFraction[0], machine.grainFramesLeft[0]);
        // The fading grain only matters under frames the current grain
        // produced: the next scheduler call replaces it anyway.
        if (produced > 0 && machine.fadeFramesLeft[0] > 0.0) {
            const int32_t n = ReadGrainFrames(area, voice, fade, reading, pitch, produced,
                                              machine.fadingPosition[0], machine.fadingFraction[0],
                                              machine.fadeFramesLeft[0]);
            if (machine.crossfadeActive != 0) {
                float g = machine.fadeGain[0];
                const float step = machine.fadeStep[0];
                for (int32_t i = 0; i < n; ++i) {
                    const float w = weight(g);
                    for (int32_t c = 0; c < channels; ++c)
                        out[c][i] = w * out[c][i] + (1.0f - w) * fade[c][i];
                    float s = 1.0f;
                    if (reading.fadeFollowsPitch && !reading.direct)
                        s = pitch != nullptr ? reading.ratio * pitch[i] : reading.ratio;
                    g += step * s;
                }
                machine.fadeGain[0] = g;
            }
        }
        // In double: exact for a float speed, so block splits cannot move it.
        machine.playbackPosition += double(machine.GetSpeed()) * double(produced);
        const int32_t segmentStart = offset;
        offset += produced;
        frames -= produced;
        for (int32_t c = 0; c < channels; ++c)
            out[c] += produced;
        if (pitch != nullptr)
            pitch += produced;
        // Noted before a full call returns: a grain that ends with a call
        // must still let the next one cross-fade.
        if (produced > 0) {
            machine.firstGrain = 0;
            empty = 0;
        }
        if (frames == 0)
            return;
        if (produced == 0 && ++empty > kMaxEmptySegments) {
            for (int32_t c = 0; c < channels; ++c)
                std::fill(out[c], out[c] + frames, 0.0f);
            frames = 0;
            return;
        }
        // Every grain after the first fades in over the one before.
        if (machine.firstGrain == 0)
            machine.crossfadeActive = 1;
        if (!nextGrain(segmentStart)) {
            machine.finished = 1;
            return;
        }
    }
}

} // namespace grain_render
