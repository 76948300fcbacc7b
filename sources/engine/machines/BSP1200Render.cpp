// The S1200 converter model: a 104 kHz oversampled stream band-limited to
// the 26 kHz native rate, decimated by 4 to coarse steps, held on a fixed
// 26 kHz clock, repeated to 104 kHz through the reconstruction and output
// filters and interpolated to the engine rate.
#include "engine/machines/BVintageMachine.h"
#include "engine/machines/VintageRenderFrame.h"

#include <cmath>

namespace {

// The output filter of settings 2 to 5: feedback of the three sections and
// the gain (the feed-forward coefficients are the same for all).
struct Sp1200OutputTable {
    float gain;
    float b[5];
};
// Indexed by outputFilterTable - 2, so setting 2 takes the first row and setting 5 the last.
constexpr Sp1200OutputTable kSp1200OutputTables[4] = {
    {0.0005686027f, {1.32910299f, 1.52137613f, 0.750250041f, -0.668941736f, -0.735754311f}},
    {0.00137065188f, {1.14968622f, 1.38225329f, 0.70128715f, -0.624305665f, -0.691622972f}},
    {0.00305978325f, {0.924293518f, 1.2313441f, 0.643873453f, -0.578170538f, -0.651819229f}},
    {0.00522407377f, {0.778760195f, 1.11106336f, 0.581677914f, -0.556316912f, -0.625008106f}},
};
// Same layout as b: entries 0 to 2 weigh the one-sample delays of sections one to three, entries 3
// and 4 the two-sample delays of sections one and two. The third section has no second delay.
constexpr float kSp1200OutputFeedForward[5] = {2.00052595f, 1.99862385f, 1.00085032f, 1.00052667f, 0.998624504f};

constexpr float kSp1200ReconB[7] = {0.018067108f, 0.046637315f, 0.08319678f, 0.09716846f,
                                    0.08319678f,  0.046637315f, 0.018067108f};
constexpr float kSp1200ReconA[6] = {-2.1981416f, 3.277194f, -2.952179f, 1.832268f, -0.6932547f, 0.1316344f};

// The native clock in Hz, and the 12-bit-like steps of its samples.
constexpr float kSp1200NativeClock = 26000.0f;
// The two constants are reciprocals and must change together: an input of 0.5 scales to 362.04,
// rounds to 362 and comes back as about 0.49995.
constexpr float kSp1200StepsPerUnit = 724.0773315429688f;
constexpr float kSp1200StepSize = 0.0013810679083690047f;

// Sixth-order direct form with separate input and output histories, newest at index 0. The
// feedback is subtracted here, while the output filter below adds its own, so coefficients cannot
// be moved between the two without a change of sign. A constant input settles at about 0.99 of its
// value.
float Sp1200Reconstruct(vintage::SP1200Reconstruction& s, float x)
{
    float y = kSp1200ReconB[0] * x;
    for (int i = 0; i < 6; ++i)
        y += kSp1200ReconB[i + 1] * s.x[i];
    for (int i = 0; i < 6; ++i)
        y -= kSp1200ReconA[i] * s.y[i];
    // Runs from the oldest entry down, so that each value is moved before it is overwritten.
    for (int i = 5; i > 0; --i) {
        s.x[i] = s.x[i - 1];
        s.y[i] = s.y[i - 1];
    }
    s.x[0] = x;
    s.y[0] = y;
    return y;
}

float Sp1200OutputFilter(vintage::SP1200Output& s, const Sp1200OutputTable& table, float x)
{
    const float* f = kSp1200OutputFeedForward;
    const float* b = table.b;
    // The three sections run in series, and the output history of one serves as the input history
    // of the next. All three results therefore have to be computed before any history is shifted
    // below.
    const float y1 = x + f[0] * s.x[0] + f[3] * s.x[1] + b[0] * s.y[0][0] + b[3] * s.y[0][1];
    const float y2 = y1 + f[1] * s.y[0][0] + f[4] * s.y[0][1] + b[1] * s.y[1][0] + b[4] * s.y[1][1];
    const float y3 = y2 + f[2] * s.y[1][0] + b[2] * s.y[2][0];
    s.x[1] = s.x[0];
    s.x[0] = x;
    s.y[0][1] = s.y[0][0];
    s.y[0][0] = y1;
    s.y[1][1] = s.y[1][0];
    s.y[1][0] = y2;
    s.y[2][0] = y3;
    return y3 * table.gain;
}

}  // namespace

void BSP1200::Render(BRenderThreadArea& area, BVoice& voice, float* const* outputs, const float* pitch, float ratio,
                     int32_t& frames, int32_t offset)
{
    frames = vintage::RenderConverter(*this, area, voice, outputs, pitch, ratio, frames, offset);
}

// Setting 1 bypasses the output filter in RunFrame but leaves the last table number in place,
// because RunFrame looks up the table even when it does not filter.
void BSP1200::PrepareCall()
{
    if (filterSetting >= 2 && filterSetting <= kLastFilterSetting)
        outputFilterTable = filterSetting;
}

// Rings, positions and filter histories are cleared together: the positions are offsets into the
// rings, and the recursive filters would otherwise ring on with the previous sound.
void BSP1200::ResetConverter()
{
    oversampledRing = {};
    nativeRing = {};
    outputRing = {};
    nativePosition = 0.0f;
    clockPosition = 0.0f;
    pendingFrames = 0;
    for (int32_t c = 0; c < vintage::kChannels; ++c) {
        input[c] = {};
        reconstruction[c] = {};
        output[c] = {};
    }
}

// Filters the block in place through three second-order sections and a first-order one. The work
// is done on a local copy of the channel's history, which has to be stored back at the end for the
// next block to continue without a break. The closing gain is negative and flips the sign.
void BSP1200::InputFilter(int32_t channel, float* data, int32_t count)
{
    vintage::SP1200Input s = input[channel];
    for (int32_t i = 0; i < count; ++i) {
        const float x = data[i];
        const float y1 = x - 0.63545704f * s.x[0] + 0.9990361f * s.x[1] + 1.3615886f * s.y[0][0] -
                         0.9479744f * s.y[0][1];
        const float y2 = y1 - 1.1256616f * s.y[0][0] + 1.0002230f * s.y[0][1] + 1.3496534f * s.y[1][0] -
                         0.81353265f * s.y[1][1];
        const float y3 = y2 - 0.8927596f * s.y[1][0] + 1.0003253f * s.y[1][1] + 1.4142247f * s.y[2][0] -
                         0.6307457f * s.y[2][1];
        const float y4 = y3 + s.y[2][0] + 0.7223894f * s.y[3][0];
        s.x[1] = s.x[0];
        s.x[0] = x;
        s.y[0][1] = s.y[0][0];
        s.y[0][0] = y1;
        s.y[1][1] = s.y[1][0];
        s.y[1][0] = y2;
        s.y[2][1] = s.y[2][0];
        s.y[2][0] = y3;
        s.y[3][0] = y4;
        data[i] = y4 * -0.0071456917f;
    }
    input[channel] = s;
}

// Makes one engine frame: takes in the new oversampled frames, decimates them, runs the clock
// ticks that are due and interpolates the output. Positions and leftovers carry over to the next
// call, so frames must come in order.
void BSP1200::RunFrame(const vintage::FrameInputs& in, int32_t consumed, int32_t taken, float* const* outputs,
                       int32_t index)
{
    for (int32_t c = 0; c < in.channels; ++c)
        for (int32_t i = 0; i < taken; ++i)
            oversampledRing.Store(c, i, in.chunk[c][consumed + i]);
    oversampledRing.Advance(taken);

    // Every fourth oversampled frame becomes a native sample, no averaging.
    nativePosition += in.step * 0.25f;
    // With 3 frames pending and 6 taken, the sum of 9 gives 2 groups and leaves 1 pending. The
    // loop then reads offsets 1 and 5 and stores them in slots 1 and 0, which keeps the native
    // samples in time order.
    pendingFrames += taken;
    const int32_t groups = pendingFrames >> 2;
    pendingFrames &= 3;
    for (int32_t c = 0; c < in.channels; ++c)
        for (int32_t l = 0; l < groups; ++l) {
            const float x = oversampledRing.At(c, pendingFrames + 4 * l);
            nativeRing.Store(c, groups - 1 - l, std::rint(x * kSp1200StepsPerUnit) * kSp1200StepSize);
        }
    nativeRing.Advance(groups);
    // The position grows by fractions but drops by whole native samples, so what stays is the
    // offset that the tick lookup below subtracts.
    nativePosition -= static_cast<float>(groups);

    // The fixed clock holds the native sample nearest its own tick.
    clockPosition += kSp1200NativeClock / in.engineRate;
    // Without a new native sample no tick is run; clockPosition keeps growing and the ticks are
    // made up in a later frame. At 48000 Hz each frame adds about 0.54, so two frames reach 1.08:
    // one tick, with 0.08 left over.
    if (groups > 0) {
        // Kept apart because the loop lowers clockPosition while the tick times still need the
        // value from before.
        const float clockBefore = clockPosition;
        const int32_t ticks = static_cast<int32_t>(std::floor(clockBefore));
        const bool reconstruct = in.engineRate < kOversampledClock;
        const bool filtered = filterSetting != 1;
        const Sp1200OutputTable& table = kSp1200OutputTables[outputFilterTable - 2];
        // Counts down so that the earliest tick comes first; the filters are recursive and need
        // their input in time order.
        for (int32_t i = ticks; i >= 1; --i) {
            const float at = (clockBefore - static_cast<float>(ticks) + static_cast<float>(i)) * in.clock -
                             nativePosition;
            const int32_t nativeIndex = static_cast<int32_t>(std::rint(at));
            for (int32_t c = 0; c < in.channels; ++c) {
                const float held = nativeRing.At(c, nativeIndex);
                // Each held value passes the filters four times, once per 104 kHz frame. The ring
                // advances only after both loops, when every channel has filled its four slots.
                for (int32_t r = 0; r < 4; ++r) {
                    float v = held;
                    if (reconstruct)
                        v = Sp1200Reconstruct(reconstruction[c], v);
                    if (filtered)
                        v = Sp1200OutputFilter(output[c], table, v);
                    outputRing.Store(c, r, v);
                }
            }
            outputRing.Advance(4);
            clockPosition -= 1.0f;
        }
    }

    const float back = -4.0f * clockPosition;
    // Adding a half before rounding gives the whole number at or above back, which keeps t between
    // 0 and 1. A clockPosition of 0.3 gives back -1.2, nearest -1 and t 0.2.
    const float nearest = std::rint(back + 0.5f);
    const float t = nearest - back;
    const int32_t s = static_cast<int32_t>(nearest);
    for (int32_t c = 0; c < in.channels; ++c)
        outputs[c][index] = vintage::CatmullRom(outputRing.At(c, s - 1), outputRing.At(c, s - 2),
                                                outputRing.At(c, s - 3), outputRing.At(c, s - 4), t);
}
