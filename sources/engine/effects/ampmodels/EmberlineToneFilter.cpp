/*
 * Switches coefficient banks and maintains the histories of a two-bank filter whose banks share
 * input history but keep separate output histories.
 */
#include "engine/effects/ampmodels/EmberlineToneFilter.h"

#include <cmath>

namespace OV::DSP::EMBERLINE {

void EmberlineToneFilter::design(const QuarticCoefficients& next)
{
    const std::size_t old = current;
    current = 1 - current;
    banks[current] = next;
    // Without a fade only the current bank runs, so the other's output history is stale until this
    // copy.
    for (State& s : states)
        s.y[current] = s.y[old];
}

void EmberlineToneFilter::settle(const QuarticCoefficients& both)
{
    banks = {both, both};
}

void EmberlineToneFilter::clear()
{
    states = {};
}

void EmberlineToneFilter::flushTiny()
{
    const auto flush = [](History& h) {
        // The negated test also zeroes NaN, which fails the comparison.
        for (double& v : h)
            if (!(std::fabs(v) >= 1.0e-20))
                v = 0.0;
    };
    for (State& s : states) {
        flush(s.x);
        flush(s.y[0]);
        flush(s.y[1]);
    }
}

} // namespace OV::DSP::EMBERLINE
