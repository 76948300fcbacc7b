// The tone machine's render: per period a grain of stream A (the marker under
// the time position) and of stream B (the marker it heads for), each
// cross-faded with its previous grain's continuation, then B mixed in by the
// way travelled. Audio thread; nothing allocates.

#include "engine/machines/BToneMachine.h"

#include "engine/machines/GrainRenderLoop.h"
#include "engine/machines/MachineSampleReads.h"
#include "engine/patch/BSample.h"
#include "engine/renderdata/BSampleReaders.h"
#include "engine/renderdata/BVoice.h"
#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The voice render raises the period to 16; a machine rendered before it
// set one must not schedule empty or negative grains.
constexpr int32_t kToneMinPeriod = 16;

int32_t ToneClampFrame(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Up to trunc(framesLeft) output frames of one grain, at most `wanted`;
// position, fraction and frames left advance by what was read.
int32_t ToneReadGrain(BRenderThreadArea& area, BVoice& voice, float* const* outputs,
                      const grain_render::Reading& reading, const float* pitch, int32_t wanted, int32_t& position,
                      double& fraction, double& framesLeft, int32_t end)
{
    const int32_t count = framesLeft >= static_cast<double>(wanted) ? wanted : static_cast<int32_t>(framesLeft);
    if (count <= 0)
        return 0;
    BResamplePosition at = BResamplePosition::At(position, fraction);
    const int32_t produced = grain_render::ReadGrain(area, voice, outputs, reading, pitch, count, at, end);
    position = at.index;
    fraction = at.ExactFraction();
    framesLeft -= static_cast<double>(produced);
    return produced;
}

void ToneClear(float* const* channels, int32_t count, int32_t from, int32_t to)
{
    for (int32_t c = 0; c < count; ++c)
        std::fill(channels[c] + from, channels[c] + to, 0.0f);
}

} // namespace

void BToneMachine::RenderDirect(BRenderThreadArea& area, BVoice& voice, float* const* outputs, int32_t& frames)
{
    grain_render::Reading reading;
    Render(area, voice, outputs, reading, frames);
}

void BToneMachine::RenderResampled(BRenderThreadArea& area, BVoice& voice, float* const* outputs, float ratio,
                                   int32_t& frames)
{
    grain_render::Reading reading;
    reading.direct = false;
    reading.ratio = ratio;
    Render(area, voice, outputs, reading, frames);
}

void BToneMachine::RenderModulated(BRenderThreadArea& area, BVoice& voice, float* const* outputs, const float* pitch,
                                   float ratio, int32_t& frames)
{
    grain_render::Reading reading;
    reading.direct = false;
    reading.ratio = ratio;
    reading.pitch = pitch;
    Render(area, voice, outputs, reading, frames);
}

void BToneMachine::Render(BRenderThreadArea& area, BVoice& voice, float* const* outputs,
                          const grain_render::Reading& given, int32_t& frames)
{
    if (frames <= 0)
        return;
    if (!HasSegments()) {
        finished = 1;
        return;
    }
    // The scratch holds one block: frames past it stay unproduced.
    struct ToneBeyondBlock {
        int32_t& frames;
        int32_t beyond;
        ~ToneBeyondBlock() { frames += beyond; }
    } restore{frames, std::max(frames - BRenderThreadArea::kFrames, 0)};
    frames -= restore.beyond;
    grain_render::Reading reading = given;
    if (!reading.direct && !(std::isfinite(reading.ratio) && reading.ratio > 0.0f))
        reading.ratio = 1.0f;
    speedExponent = 0.0f;
    pitchFactor = 1.0f;
    if (referencePosition == std::numeric_limits<int32_t>::max())
        referencePosition = ToneClampFrame(int64_t(grainPosition[0]) - std::max(period, kToneMinPeriod));

    const int32_t channels = machine_reads::Channels(voice);
    const int32_t end = voice.sample != nullptr ? ToneClampFrame(voice.sample->info.frameCount) : 0;
    float* out[BRenderThreadArea::kChannels];
    float* fade[BRenderThreadArea::kChannels];
    float* streamB[BRenderThreadArea::kChannels];
    for (int32_t c = 0; c < channels; ++c) {
        out[c] = outputs[c];
        fade[c] = area.scratch[c];
        streamB[c] = area.sendChannels[c];
    }
    const float* pitch = reading.pitch;
    int32_t offset = 0;
    int32_t empty = 0;
    for (;;) {
        TakeSpeedExponent(offset);
        if (pitchModulation != nullptr) {
            const float value = pitchModulation[offset / 32];
            // Written so that NaN fails the test too: never a division by zero.
            pitchFactor = value >= 0.001f ? value : 0.001f;
        }
        // Both streams' grains of this segment; the fading grain and the
        // stream mix read the same scratch from its start, as both are used
        // up within the segment.
        int32_t produced = 0;
        int32_t writtenA = 0;
        for (int32_t s = 0; s < 2; ++s) {
            float* const* target = s == 0 ? out : streamB;
            const int32_t m = ToneReadGrain(area, voice, target, reading, pitch, frames, grainPosition[s],
                                            grainFraction[s], grainFramesLeft[s], end);
            int32_t written = m;
            if (fadeFramesLeft[s] >= 1.0f) {
                const int32_t k = ToneReadGrain(area, voice, fade, reading, pitch, frames, fadingPosition[s],
                                                fadingFraction[s], fadeFramesLeft[s], end);
                // Frames the grain itself did not reach hold nothing of it.
                if (k > written) {
                    ToneClear(target, channels, written, k);
                    written = k;
                }
                // Stream A's very first grain fades in from silence.
                const float u = s == 1 || firstGrain == 0 ? 1.0f : 0.0f;
                float g = fadeGain[s];
                const float step = fadeStep[s];
                for (int32_t i = 0; i < k; ++i) {
                    const float w = grain_render::SCurveWeight(g);
                    for (int32_t c = 0; c < channels; ++c)
                        target[c][i] = w * target[c][i] + (1.0f - w) * u * fade[c][i];
                    g += step;
                }
                fadeGain[s] = g;
            }
            if (s == 0)
                writtenA = written;
            produced = m;
        }
        const int32_t n = produced;
        // Stream A may end before B (cut at the table's end, data not there).
        if (writtenA < n)
            ToneClear(out, channels, writtenA, n);

        const float sp = GetSpeed();
        const float f = sp >= 0.000001f || streamMixStep <= -0.000001f ? sp * streamMixStep : 0.0f;
        float mix = streamMix;
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t c = 0; c < channels; ++c)
                out[c][i] = (1.0f - mix) * out[c][i] + mix * streamB[c][i];
            mix = std::min(mix + f, 1.0f);
        }
        streamMix = mix;

        playbackPosition += double(sp) * double(n);
        frames -= n;
        for (int32_t c = 0; c < channels; ++c)
            out[c] += n;
        if (pitch != nullptr)
            pitch += n;
        offset += n;
        if (n > 0)
            periodSounded = 1;
        if (frames == 0)
            return;
        if (n > 0) {
            empty = 0;
        } else if (++empty > grain_render::kMaxEmptySegments) {
            // Periods that yield nothing would be rescheduled forever: the
            // rest of the call is silence, the next call tries again.
            ToneClear(out, channels, 0, frames);
            frames = 0;
            return;
        }
        // Whichever call the ending grain sounded in, the next is not the
        // first: a call that ends with a grain must not make every later
        // grain fade in from silence.
        if (periodSounded != 0)
            firstGrain = 0;
        if (!NextPeriod()) {
            finished = 1;
            return;
        }
    }
}

bool BToneMachine::NextPeriod()
{
    const int32_t advanced = ToneClampFrame(int64_t(grainPosition[0]) - referencePosition);
    FollowLoop();
    const int32_t count = TableCount();
    const int32_t end = sampleEnd;
    if (playbackPosition >= double(end) || marker >= count - 1 || MarkerPosition(marker) > end)
        return false;

    marker = FindMarker(GrainFrameOf(playbackPosition), marker, true);
    const int32_t a = std::min(MarkerPosition(marker), end);
    grainPosition[0] = referencePosition = a;
    fadingPosition[0] = ToneClampFrame(int64_t(a) + advanced);
    fadingFraction[0] = grainFraction[0];
    grainFraction[0] = 0.0;

    const int32_t p = std::max(period, kToneMinPeriod);
    // At least a frame per period, whatever the pitch factor.
    grainSpacing = std::max(static_cast<float>(p) / pitchFactor, 1.0f);

    // The first other marker the time position reaches in whole grain
    // spacings, and where: found from the grid directly, since stepping at a
    // tiny speed would take millions of steps per period.
    int32_t t = marker;
    double x = playbackPosition;
    const double sp = GetSpeed();
    if (sp >= 0.00001) {
        const double from = playbackPosition;
        const double step = sp * double(grainSpacing);
        const auto reach = [from, step](double target) {
            return from + std::max(1.0, std::ceil((target - from) / step)) * step;
        };
        // Below the next marker's boundary the search keeps this marker; past
        // the last one it may fold to segment 0 (a loop) until the table ends.
        const double candidates[3] = {double(MarkerPosition(marker + 1)) + 1.0, double(TableLength()), double(end)};
        for (const double candidate : candidates) {
            x = reach(std::min(candidate, double(end)));
            if (x >= double(end))
                break;
            const int32_t found = FindMarker(GrainFrameOf(x), marker, true);
            if (found != marker) {
                t = found;
                break;
            }
        }
    }
    // Past the last playable segment there is nothing for stream B to play.
    if (t >= count - 1)
        t = marker;
    const int32_t b = std::min(MarkerPosition(t), end);
    grainPosition[1] = b;
    fadingPosition[1] = ToneClampFrame(int64_t(b) + advanced);
    fadingFraction[1] = grainFraction[1];
    grainFraction[1] = 0.0;

    if (t != streamBMarker) {
        const double travel = x - playbackPosition;
        streamMixStep = travel != 0.0 ? static_cast<float>(1.0 / travel) : 0.0f;
        streamMix = 0.0f;
        streamBMarker = t;
    }

    const double length = TableLength();
    for (int32_t s = 0; s < 2; ++s) {
        grainFramesLeft[s] = fadeFramesLeft[s] = grainSpacing;
        if (double(grainPosition[s]) + double(grainFramesLeft[s]) > length)
            grainFramesLeft[s] = static_cast<float>(length - double(grainPosition[s]));
        if (double(fadingPosition[s]) + double(fadeFramesLeft[s]) > length)
            fadeFramesLeft[s] = static_cast<float>(length - double(fadingPosition[s]));
        fadeFramesLeft[s] *= fadeFactor;
        if (fadeFramesLeft[s] < 1.0f)
            fadeFramesLeft[s] = 1.0f;
        fadeGain[s] = 0.0f;
        fadeStep[s] = 1.0f / fadeFramesLeft[s];
    }
    periodSounded = 0;
    return true;
}
