/*
 * Band-passes each sample while a smoother follows the unfiltered input's level in dB, and scales
 * the band by a gain that rises with that level.
 */
#include "dsp/echora/BucketBrigadeFilter.h"

#include "dsp/Exp2Table.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace OV::DSP {

namespace {

constexpr float kBrigadeFilterDamping[4] = {11.22532f, 5.8979273f, 3.75f, 15.9375f};

float bandPassGain(float frequency, float sampleRate)
{
    return tanSeries(frequency * std::numbers::pi_v<float> / sampleRate);
}

} // namespace

BucketBrigadeFilter::BucketBrigadeFilter()
{
    setOnePoleCutoff(level_, 25.0f, 44100.0f);
    // Gain goes first: setBandwidth reuses the filter's g and replaces the damping of 1 with 2^2.5
    // - 2^-2.5, about 5.48.
    filter_.setGainAndDamping(bandPassGain(150.0f, 44100.0f), 1.0f);
    setBandwidth(filter_, 5.0f);
}

void BucketBrigadeFilter::setType(int32_t type, float sampleRate)
{
    type_ = std::clamp(type, 0, 3);
    filter_.setGainAndDamping(bandPassGain(type_ == 2 ? 140.0f : 150.0f, sampleRate), kBrigadeFilterDamping[type_]);
    setOnePoleCutoff(level_, 25.0f, sampleRate);
}

float BucketBrigadeFilter::process(float x)
{
    filter_.process(x);
    // The small addend keeps the logarithm finite: silence reads as about -80 dB.
    level_.process(8.68589f * std::log(std::fabs(x) + 0.0001f));
    return filter_.k * filter_.band * Exp2Table::lookup(1200.0f + 9.965784f * level_.state);
}

void BucketBrigadeFilter::clear()
{
    filter_.clear();
    level_.state = 0.0f;
}

} // namespace OV::DSP
