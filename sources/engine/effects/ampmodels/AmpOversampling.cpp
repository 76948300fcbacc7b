/*
 * Builds the cubic weight tables for 4x upsampling and for the way back down.
 */
#include "engine/effects/ampmodels/AmpOversampling.h"

namespace OV::DSP {

double AmpOversampling::KernelWeight(int index, double t)
{
    const double t2 = t * t;
    const double t3 = t2 * t;
    switch (index) {
    case -2: return 0.5 * t3 - 0.5 * t2;
    case -1: return -1.5 * t3 + 2.0 * t2 + 0.5 * t;
    // At t = 0 this point has the full weight; at any t the four weights add up to 1.
    case 0: return 1.5 * t3 - 2.5 * t2 + 1.0;
    case 1: return -0.5 * t3 + t2 - 0.5 * t;
    default: return 0.0;
    }
}

AmpOversampling AmpOversampling::Design(float inputGain)
{
    AmpOversampling weights;
    for (int v = 0; v < 4; ++v)
        for (int i = 0; i < 4; ++i)
            weights.up[v][i] = static_cast<float>(KernelWeight(i - 2, (4.0 - v) / 4.0) * inputGain);
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 4; ++i) {
            const int n = i + 1 + 4 * k;
            const int whole = n / 4;
            // k = 1, i = 3 gives n = 8, the peak of 0.25. The factor makes all 16 weights add up
            // to 1; n = 16 asks for index 2 and gets 0.
            weights.down[k][i] = static_cast<float>(0.25 * KernelWeight(whole - 2, n / 4.0 - whole));
        }
    return weights;
}

} // namespace OV::DSP
