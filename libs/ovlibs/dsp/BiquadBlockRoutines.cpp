/*
 * Runs one or two second-order sections over a left and a right row in a single loop, and copies
 * an equaliser's coefficients out. Both loops load each section into a Lane, step it once a frame
 * and store the history at the end, so the next block continues where this one stopped.
 */
#include "dsp/BiquadBlockRoutines.h"

#include "dsp/G_EQ.h"

#include <algorithm>

namespace OV::DSP::CSL {
namespace {

// The recursion with its state in locals; written back once per block.
struct Lane {
    // Copies coefficients and history, so changes to the section during the block would not be
    // heard, and its history is stale until store().
    explicit Lane(const BiquadSection& s)
        : b0(s.b0), b1(s.b1), b2(s.b2), a1(s.a1), a2(s.a2), x1(s.x1), x2(s.x2), y1(s.y1), y2(s.y2)
    {
    }
    // The newest values move in last; x2 and y2 must take the old x1 and y1 first.
    double step(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    // Only the history goes back, as the coefficients never change here.
    void store(BiquadSection& s) const
    {
        s.x1 = x1;
        s.x2 = x2;
        s.y1 = y1;
        s.y2 = y2;
    }
    double b0, b1, b2, a1, a2, x1, x2, y1, y2;
};

} // namespace

void processStereoSection(const float* inL, const float* inR, float* outL, float* outR, BiquadSection& sectionL,
                          BiquadSection& sectionR, uint32_t frames)
{
    if (frames == 0)
        return;
    // Each channel needs a section of its own: with one shared, the right lane's store would
    // overwrite the left's history.
    Lane left(sectionL);
    Lane right(sectionR);
    for (uint32_t i = 0; i < frames; ++i) {
        // Both inputs are read before either output is written, so outL may even be the same row
        // as inR.
        const double xl = inL[i];
        const double xr = inR[i];
        outL[i] = static_cast<float>(left.step(xl));
        outR[i] = static_cast<float>(right.step(xr));
    }
    left.store(sectionL);
    right.store(sectionR);
}

void processStereoCascade(const float* inL, const float* inR, float* outL, float* outR, BiquadSection& firstL,
                          BiquadSection& firstR, BiquadSection& secondL, BiquadSection& secondR, uint32_t frames)
{
    if (frames == 0)
        return;
    Lane left1(firstL);
    Lane right1(firstR);
    Lane left2(secondL);
    Lane right2(secondR);
    for (uint32_t i = 0; i < frames; ++i) {
        const double xl = inL[i];
        const double xr = inR[i];
        outL[i] = static_cast<float>(left2.step(left1.step(xl)));
        outR[i] = static_cast<float>(right2.step(right1.step(xr)));
    }
    left1.store(firstL);
    right1.store(firstR);
    left2.store(secondL);
    right2.store(secondR);
}

int32_t exportEqualiserSections(const G_EQ& equaliser, int32_t channel, BiquadSection* destination)
{
    if (destination == nullptr)
        return 0;
    // A channel out of range gets the nearest valid one's coefficients.
    channel = std::clamp(channel, 0, G_EQ::kMaxChannels - 1);
    int32_t stages[G_EQ::kMaxChainLength];
    const int32_t count = equaliser.chain(stages);
    for (int32_t i = 0; i < count; ++i) {
        const BiquadSection& s = equaliser.section(stages[i], channel);
        BiquadSection& d = destination[i];
        // The destination's history and sample rate stay as they were.
        d.b0 = s.b0;
        d.b1 = s.b1;
        d.b2 = s.b2;
        d.a1 = s.a1;
        d.a2 = s.a2;
    }
    return count;
}

} // namespace OV::DSP::CSL
