/*
 * Moves a gain in dB exponentially towards the depth while the input's magnitude reaches the
 * threshold, and back towards 0 dB otherwise; setSampleRate must come before the first step, since
 * the attack coefficient starts at 0.
 */
#include "dsp/echora/Ducker.h"

#include "dsp/Exp2Table.h"

#include <algorithm>
#include <cmath>

namespace OV::DSP {

namespace {

constexpr double kDuckerShortestReleaseMs = 200.0;
constexpr double kDuckerLongestReleaseMs = 7500.0;

// Settings arrive normalised; NaN keeps the lower end.
double unitValue(double x) { return x >= 0.0 ? std::min(x, 1.0) : 0.0; }

} // namespace

void Ducker::setSampleRate(float sampleRate)
{
    rate_ = sampleRate;
    base_ = 0.05;
    // 5 % of the distance left after 3 ms.
    attackCoef_ = std::pow(0.05, 333.33331750085034 / static_cast<double>(sampleRate));
    // The release coefficient depends on the rate, so it is rebuilt from the kept setting.
    setRelease(releaseX_);
}

// A higher setting ducks sooner: 0 gives a threshold of 1, and 1 stops at 0.001, so silence never
// triggers.
void Ducker::setThreshold(double x) { threshold_ = std::max(1.0 - unitValue(x), 0.001); }

void Ducker::setDepth(double x) { depthDb_ = -60.0 * unitValue(x); }

void Ducker::setRelease(double x)
{
    releaseX_ = unitValue(x);
    const double ms = kDuckerShortestReleaseMs + (kDuckerLongestReleaseMs - kDuckerShortestReleaseMs) * releaseX_;
    // A setting of 0.5 gives 3850 ms, after which 5 % of the reduction remains.
    releaseCoef_ = std::pow(base_, 1.0 / (ms * 0.001 * static_cast<double>(rate_)));
}

float Ducker::step(float mid)
{
    if (threshold_ <= std::fabs(static_cast<double>(mid))) {
        above_ = true;
        gainDb_ = (gainDb_ - depthDb_) * attackCoef_ + depthDb_;
    } else {
        above_ = false;
        gainDb_ *= releaseCoef_;
    }
    return gain();
}

float Ducker::gain() const { return Exp2Table::lookup(static_cast<float>(gainDb_ * 9.965784 + 1200.0)); }

} // namespace OV::DSP
