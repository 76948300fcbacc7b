// The MP60 converter model: an 88.2 kHz oversampled stream band-limited to
// the 44.1 kHz native rate, interpolated onto the native clock, cut to 12-bit
// steps, through the reconstruction filter and interpolated to the engine
// rate.
#include "engine/machines/BVintageMachine.h"
#include "engine/machines/VintageRenderFrame.h"

#include <cmath>

namespace {

constexpr float kMpc60NativeClock = 44100.0f;
// 2048 steps for each unit of level make 4096 over -1 to 1, which is 12 bits. The step size below
// is exactly 1/2048, a power of two.
constexpr float kMpc60Steps = 2048.0f;
constexpr float kMpc60StepSize = 0.00048828125f;
// The level of the interpolated output; at the native rate the frames are
// taken as they are.
constexpr float kMpc60InterpolatedLevel = 0.8f;

// A chain of recursive sections in which each output is also the next section's input. The stored
// outputs therefore serve both as feedback and as the next section's input history, and only the
// first section needs a history of x. Index 0 is the newest value, index 1 the one before.
float Mpc60Reconstruct(vintage::MPC60Reconstruction& s, float x)
{
    const float y1 = x + 1.64301491f * s.x[0] + 0.787041545f * s.x[1] - 1.68950641f * s.y[0][0] -
                     0.904690504f * s.y[0][1];
    const float y2 = y1 - 0.0557262748f * s.y[0][0] + 0.00160257076f * s.y[0][1] - 0.691566825f * s.y[1][0] -
                     0.336920917f * s.y[1][1];
    const float y3 = y2 + 0.117632382f * s.y[1][0] + 0.402364343f * s.y[2][0] - 0.218526095f * s.y[2][1];
    const float y4 = y3 + 2.05787325f * s.y[2][0] + 0.0446448401f * s.y[3][0] - 0.00134661421f * s.y[3][1];
    const float y5 = y4 - 0.563114703f * s.y[3][0] + 0.631354988f * s.y[4][0];
    const float y6 = y5 + 0.581867099f * s.y[4][0] + 0.581395864f * s.y[5][0];
    const float out = (y6 + 0.140307307f * s.y[5][0]) * 0.863762081f;
    // The history moves on only after the output is complete, since every section reads the
    // previous frame's values. The older slot is filled first, or its value would be lost.
    s.x[1] = s.x[0];
    s.x[0] = x;
    s.y[0][1] = s.y[0][0];
    s.y[0][0] = y1;
    s.y[1][1] = s.y[1][0];
    s.y[1][0] = y2;
    s.y[2][1] = s.y[2][0];
    s.y[2][0] = y3;
    s.y[3][1] = s.y[3][0];
    s.y[3][0] = y4;
    s.y[4][0] = y5;
    s.y[5][0] = y6;
    return out;
}

}  // namespace

void BMPC60::Render(BRenderThreadArea& area, BVoice& voice, float* const* outputs, const float* pitch, float ratio,
                    int32_t& frames, int32_t offset)
{
    // The count asked for goes in, and the returned count replaces it for the caller.
    frames = vintage::RenderConverter(*this, area, voice, outputs, pitch, ratio, frames, offset);
}

void BMPC60::ResetConverter()
{
    oversampledRing = {};
    nativeRing = {};
    nativeCarry = 0.0f;
    for (int32_t c = 0; c < vintage::kChannels; ++c) {
        input[c] = {};
        reconstruction[c] = {};
    }
}

void BMPC60::InputFilter(int32_t channel, float* data, int32_t count)
{
    // The state is worked on in a local copy and stored back after the loop, so the next call
    // continues where this one stopped. The samples are overwritten in place.
    vintage::MPC60Input s = input[channel];
    for (int32_t i = 0; i < count; ++i) {
        const float x = data[i];
        const float y1 = x - 0.281414866f * s.x[0] + 0.811038613f * s.x[1] + 0.749325335f * s.y[0][0] -
                         0.68763572f * s.y[0][1];
        const float y2 = y1 + 0.0895688459f * s.y[0][0] + 0.54539299f * s.y[0][1] + 0.975014627f * s.y[1][0] -
                         0.337810099f * s.y[1][1];
        const float y3 = y2 + 2.36959529f * s.y[1][0] + 0.514748096f * s.y[2][0] - 0.930681288f * s.y[2][1];
        const float y4 = y3 + 1.83696651f * s.y[2][0] - 0.605756938f * s.y[3][0];
        const float y5 = y4 - 0.832279623f * s.y[3][0] + 0.0441877469f * s.y[4][0];
        // The last section has no feedback. Its small negative factor scales the chain down and
        // flips the sign.
        const float out = (y5 + 0.674675167f * s.y[4][0]) * -0.0143042998f;
        s.x[1] = s.x[0];
        s.x[0] = x;
        s.y[0][1] = s.y[0][0];
        s.y[0][0] = y1;
        s.y[1][1] = s.y[1][0];
        s.y[1][0] = y2;
        s.y[2][1] = s.y[2][0];
        s.y[2][0] = y3;
        s.y[3][0] = y4;
        s.y[4][0] = y5;
        data[i] = out;
    }
    input[channel] = s;
}

void BMPC60::RunFrame(const vintage::FrameInputs& in, int32_t consumed, int32_t taken, float* const* outputs,
                      int32_t index)
{
    // Takes in this frame's new oversampled samples, starting at consumed. The ring advances once
    // after all channels are stored, since they share one position.
    for (int32_t c = 0; c < in.channels; ++c)
        for (int32_t i = 0; i < taken; ++i)
            oversampledRing.Store(c, i, in.chunk[c][consumed + i]);
    oversampledRing.Advance(taken);

    // Native samples on the 44.1 kHz clock, oldest first, interpolated from
    // the oversampled stream (two of its frames per native period at u = 1).
    nativeCarry += kMpc60NativeClock / in.engineRate;
    for (int32_t q = static_cast<int32_t>(std::floor(nativeCarry)); q > 0; --q) {
        // The distance back into the oversampled stream. With nativeCarry 1.25, clock 1 and
        // oversampledCarry 0.3 it is 2.2, which splits into k = 2 and t = 0.2.
        const float back = nativeCarry * in.clock * 2.0f - oversampledCarry;
        int32_t k = static_cast<int32_t>(std::rint(back - 0.5f));
        float t = back - static_cast<float>(k);
        // Rounding back - 0.5 stands in for floor, but ties go to the even number: 3.0 gives
        // rint(2.5) = 2 and t = 1, which is corrected here to k = 3 and t = 0.
        if (t >= 1.0f) {
            ++k;
            t -= 1.0f;
        }
        for (int32_t c = 0; c < in.channels; ++c) {
            const float x = vintage::CatmullRom(oversampledRing.At(c, k), oversampledRing.At(c, k + 1),
                                                oversampledRing.At(c, k + 2), oversampledRing.At(c, k + 3), t);
            // A level of 0.3 is 614.4 steps, rounded to 614, or 0.2998. The cut comes before the
            // filter so that the filter smooths the steps.
            nativeRing.Store(c, 0, Mpc60Reconstruct(reconstruction[c], std::rint(x * kMpc60Steps) * kMpc60StepSize));
        }
        nativeRing.Advance(1);
        // Each pass uses up one period, so the next sample lies one period less far back.
        nativeCarry -= 1.0f;
    }

    if (in.engineRate != kMpc60NativeClock) {
        // The loop leaves nativeCarry from 0 to below 1, so nearest comes out as 0 and t equals
        // the carry: 0.8 gives rint(-0.3) = 0 and t = 0.8.
        const float nearest = std::rint(0.5f - nativeCarry);
        const float t = nearest + nativeCarry;
        const int32_t i = static_cast<int32_t>(nearest);
        for (int32_t c = 0; c < in.channels; ++c)
            outputs[c][index] = kMpc60InterpolatedLevel *
                                vintage::CatmullRom(nativeRing.At(c, i - 1), nativeRing.At(c, i - 2),
                                                    nativeRing.At(c, i - 3), nativeRing.At(c, i - 4), t);
        return;
    }
    // At equal rates the carry gains exactly 1 per frame and loses it again, so after a reset it
    // stays 0 and the index is 2. A carry of 0.7 left from another rate would give 1.
    const int32_t i = 2 - static_cast<int32_t>(std::rint(nativeCarry));
    for (int32_t c = 0; c < in.channels; ++c)
        outputs[c][index] = nativeRing.At(c, i);
}
