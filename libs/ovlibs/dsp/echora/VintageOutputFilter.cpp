/*
 * Turns the clock and each side's delay into cells per sample and tunes that side's low-pass from
 * the result; a new scale takes effect at the next retune().
 */
#include "dsp/echora/VintageOutputFilter.h"

#include "dsp/echora/ColourStageHelpers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace OV::DSP {

void VintageOutputFilter::retune(double clock, double delayLeft, double delayRight)
{
    const double delays[2] = {delayLeft, delayRight};
    for (int side = 0; side < 2; ++side) {
        // A zero or NaN delay takes the top of the range.
        const double ratio = delays[side] > 0.0 ? clock / delays[side] : 0.8;
        const float r = static_cast<float>(std::max(0.05, std::isfinite(ratio) ? ratio : 0.8));
        // The scale applies after the cap: 1.2 x 0.8 = 0.96 still keeps the argument below pi / 2.
        const float g = tanSeries(std::numbers::pi_v<float> * 0.5f * scale_ * std::min(0.8f, r));
        filters_[side].setGainAndDamping(g, 1.2f);
    }
}

void VintageOutputFilter::clear()
{
    filters_[0].clear();
    filters_[1].clear();
}

} // namespace OV::DSP
