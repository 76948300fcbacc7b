/*
 * Compresses each sample, adds noise, saturates it, subtracts a squared term and runs the result
 * through two low-passes in series. The compressor works by feedback: its gain comes from the
 * level of its own earlier output. Type and sample rate both go through setType, which leaves the
 * running signal state alone, while clear resets that state and keeps the settings.
 */
#include "dsp/echora/BucketBrigadeStage.h"

#include "dsp/Exp2Table.h"
#include "dsp/echora/ColourStageHelpers.h"
#include "dsp/echora/EchoSeedCounter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace OV::DSP {

namespace {

struct BucketBrigadeType {
    float firstHz, firstDamping, secondHz, secondDamping, drive, outGain, evenAmount, noiseAmount;
};

// Drive times output gain stays near 1 (0.5 * 2 = 1, 0.6 * 1.6 = 0.96), so quiet signals keep
// their level through the shaper, whose small-signal slope is 1.
constexpr BucketBrigadeType kBucketBrigadeTypes[4] = {
    {9000.0f, 0.5f, 8500.0f, 1.3f, 0.5f, 2.0f, 0.04f, 0.005f},
    {4000.0f, 0.5f, 3500.0f, 1.2f, 0.5f, 2.0f, 0.08f, 0.015f},
    {2700.0f, 0.29999995f, 2500.0f, 1.3f, 0.5f, 2.0f, 0.15f, 0.035f},
    {8000.0f, 0.5f, 7000.0f, 1.3f, 0.6f, 1.6f, 0.2f, 0.01f},
};

constexpr float kDbPerNeper = 8.68589f;
constexpr float kLogFloor = 0.0001f;

} // namespace

BucketBrigadeStage::BucketBrigadeStage() : generator_(nextEchoSeed()) { setType(0, 44100.0f); }

void BucketBrigadeStage::setType(int32_t type, float sampleRate)
{
    type_ = std::clamp(type, 0, 3);
    const BucketBrigadeType& t = kBucketBrigadeTypes[type_];
    const float piOverRate = std::numbers::pi_v<float> / sampleRate;
    first_.setGainAndDamping(tanSeries(t.firstHz * piOverRate), t.firstDamping);
    second_.setGainAndDamping(tanSeries(t.secondHz * piOverRate), t.secondDamping);
    drive_ = t.drive;
    outGain_ = t.outGain;
    evenAmount_ = t.evenAmount;
    noiseAmount_ = t.noiseAmount;
    levelCoefficient_ = std::exp(-75.0f * std::numbers::pi_v<float> / sampleRate);
}

float BucketBrigadeStage::process(float x)
{
    // Uses the level from before this sample. In the steady state output dB = input dB - output
    // dB, so a -20 dB input settles at -10 dB.
    const float c = x * Exp2Table::lookup(1200.0f - 9.965784f * levelDb_);
    const float d = kDbPerNeper * std::log(std::fabs(c) + kLogFloor);
    levelDb_ = (levelDb_ - d) * levelCoefficient_ + d;

    const float n = noise_(generator_);
    // Noise joins after the level measurement, so it does not move the compressor's gain.
    float r = shaper_.antialiased((n * noiseAmount_ + c) * drive_) * outGain_;

    const float cube = r * r * r / 3.0f;
    float q = r * r;
    if (r - previous_ > 0.0001f)
        q = (cube - previousCube_) / (r - previous_);
    // Stored before the even term is subtracted, so both remembered values belong to the same
    // shaper output.
    previous_ = r;
    previousCube_ = cube;
    r -= q * evenAmount_;

    first_.process(r);
    second_.process(first_.low);
    return second_.low;
}

void BucketBrigadeStage::clear()
{
    // The noise generator is not reseeded, so its sequence continues after a clear.
    shaper_.clear();
    levelDb_ = 0.0f;
    first_.clear();
    second_.clear();
    previous_ = 0.0f;
    previousCube_ = 0.0f;
}

} // namespace OV::DSP
