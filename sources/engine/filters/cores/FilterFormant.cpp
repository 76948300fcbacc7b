#include "engine/filters/cores/FilterFormant.h"
#include "engine/filters/cores/CoreSmoothing.h"

#include "engine/filters/FilterStateGuard.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace OV::TESSAROFX {

namespace formantcore {

constexpr float kTwoPi = 6.2831855f;
constexpr float kHighestRow = 8.999999f;

struct Resonator {
    float b0, b2, a1, a2;
};

// Sine and cosine by even polynomials in w^2, in single precision.
Resonator Coefficients(float w, float R)
{
    const float w2 = w * w;
    const float s =
        w * (1.0f + w2 * (-0.166667f + w2 * (0.00833333f + w2 * (-0.000198409f + w2 * (2.7526e-6f + w2 * -2.39e-8f)))));
    const float c =
        1.0f + w2 * (-0.49992299f + w2 * (0.0416666f + w2 * (-0.00138884f + w2 * (2.47609e-5f + w2 * -2.605e-7f))));
    const float alpha = (1.0f - R) * s;
    const float q = 1.0f / (1.0f + alpha);
    return Resonator{alpha * q, -alpha * q, -2.0f * c * q, (1.0f - alpha) * q};
}

} // namespace formantcore

const FilterFormant::Vowel FilterFormant::kVowels[kRows] = {
    {{233, 326, 1914}, {0.9039f, 0.9233f, 0.9785f}, {0.44669f, 0.044976f, 0.029107f}},
    {{317, 451, 2270}, {0.9039f, 0.9233f, 0.9339f}, {0.21727f, 0.27102f, 0.10339f}},
    {{726, 1190, 2383}, {0.9436f, 0.9613f, 0.9132f}, {0.5176f, 0.4384f, 0.3303f}},
    {{429, 1920, 2987}, {0.9573f, 0.9573f, 0.9556f}, {0.56235f, 0.71781f, 0.37498f}},
    {{370, 2578, 4731}, {0.9436f, 0.9706f, 0.9666f}, {0.45f, 0.6675f, 0.5295f}},
    {{247, 698, 2055}, {0.9039f, 0.9233f, 0.9785f}, {0.153f, 0.2353f, 0.3523f}},
    {{165, 830, 2082}, {0.9039f, 0.9233f, 0.9344f}, {0.11831f, 0.38681f, 0.5389f}},
    {{632, 1095, 2463}, {0.9436f, 0.9613f, 0.9132f}, {0.25792f, 0.69024f, 0.58885f}},
    {{695, 1760, 2470}, {0.9573f, 0.9573f, 0.9556f}, {0.40272f, 0.68783f, 0.77625f}},
    {{165, 2160, 3235}, {0.9436f, 0.973f, 0.975f}, {0.16481f, 0.63096f, 0.56235f}},
};

FilterFormant::FilterFormant()
{
    numInputs = 2;
    numOutputs = 2;
}

bool FilterFormant::init()
{
    std::fill(std::begin(parameters_), std::end(parameters_), 0.0f);
    for (int32_t k = 0; k < 4; ++k)
    {
        shiftFactor_[k] = sharpnessFactor_[k] = levelFactor_[k] = 1.0f;
        formantAngle_[k] = formantResonance_[k] = formantLevel_[k] = 0.0f;
    }
    updateTargets();
    reset();
    return true;
}

bool FilterFormant::setSampleRate(float sampleRate, int32_t blockSize)
{
    sampleRate_ = sampleRate;
    samplePeriod_ = 1.0f / sampleRate;
    blockSize_ = blockSize;
    const int32_t frames = std::max(blockSize, 1);
    SetRampLength(smoother_, sampleRate * 0.015f / static_cast<float>(frames) + 0.5f, frames);
    setVowel(parameters_[0]);
    return true;
}

void FilterFormant::resume()
{
    IDSPCore4Tessaro::resume();
    snapRamps();
}

void FilterFormant::snapRamps()
{
    // A ramp under way stops too, so its steps cannot carry the lanes past the targets.
    smoother_.snapToTarget();
    smoother_.increment.fill(0.0f);
    smoother_.ramping = false;
    smoother_.ticksLeft = 0;
}

void FilterFormant::reset()
{
    for (auto& channel : state_)
        for (auto& row : channel)
            std::fill(std::begin(row), std::end(row), 0.0f);
}

void FilterFormant::setParameter(uint32_t index, float value)
{
    if (!FXPLUGIN::IsAcceptedParameter(index, kParameterCount, value))
        return;
    parameters_[index] = value;
    switch (index)
    {
    case 0:
        setVowel(value);
        break;
    case 1:
        std::fill(std::begin(shiftFactor_), std::end(shiftFactor_), value + std::max(value, 0.5f));
        updateTargets();
        break;
    case 2:
    {
        const float y = (2.0f - value) * value;
        std::fill(std::begin(sharpnessFactor_), std::end(sharpnessFactor_), 0.9f + 0.100000024f * y);
        std::fill(std::begin(levelFactor_), std::end(levelFactor_), 5.0f * (y * y + 1.0f));
        updateTargets();
        break;
    }
    default:
        vowelSet_ = value > 0.5f ? 1 : 0;
        setVowel(parameters_[0]);
        break;
    }
}

float FilterFormant::getParameter(uint32_t index) const
{
    if (index < 3)
        return parameters_[index];
    if (index == 3)
        return static_cast<float>(vowelSet_);
    return -1.0f;
}

void FilterFormant::copyStateFrom(const FXPLUGIN::IDSPCore4Tessaro& other)
{
    const auto& source = static_cast<const FilterFormant&>(other);
    std::copy(std::begin(source.parameters_), std::end(source.parameters_), std::begin(parameters_));
    for (int32_t k = 0; k < 4; ++k)
    {
        shiftFactor_[k] = source.shiftFactor_[k];
        sharpnessFactor_[k] = source.sharpnessFactor_[k];
        levelFactor_[k] = source.levelFactor_[k];
        formantAngle_[k] = source.formantAngle_[k];
        formantResonance_[k] = source.formantResonance_[k];
        formantLevel_[k] = source.formantLevel_[k];
    }
    vowelSet_ = source.vowelSet_;
    smoother_.target = source.smoother_.target;
    smoother_.request();
}

void FilterFormant::setVowelSet(int32_t set)
{
    vowelSet_ = std::clamp(set, 0, 1);
    setVowel(parameters_[0]);
}

void FilterFormant::setVowel(float position)
{
    // A position below 0 (or NaN) would read before the set's first row.
    const float clamped = position > 0.0f ? position : 0.0f;
    const float x = std::min(4.0f * clamped + (vowelSet_ == 1 ? 5.0f : 0.0f), formantcore::kHighestRow);
    const auto r = static_cast<int32_t>(x);
    const float t = x - static_cast<float>(r);
    const Vowel& lower = kVowels[r];
    const Vowel& upper = kVowels[r + 1];
    const float angleScale = formantcore::kTwoPi * samplePeriod_;
    for (int32_t k = 0; k < 3; ++k)
    {
        formantAngle_[k] = angleScale * (lower.frequency[k] + (upper.frequency[k] - lower.frequency[k]) * t);
        formantResonance_[k] = lower.resonance[k] + (upper.resonance[k] - lower.resonance[k]) * t;
        formantLevel_[k] = lower.level[k] + (upper.level[k] - lower.level[k]) * t;
    }
    updateTargets();
}

void FilterFormant::updateTargets()
{
    for (int32_t k = 0; k < 3; ++k)
    {
        smoother_.target[static_cast<size_t>(k)] = shiftFactor_[k] * formantAngle_[k];
        smoother_.target[static_cast<size_t>(4 + k)] = sharpnessFactor_[k] * formantResonance_[k];
        smoother_.target[static_cast<size_t>(8 + k)] = levelFactor_[k] * formantLevel_[k];
    }
    smoother_.target[3] = smoother_.target[7] = smoother_.target[11] = 0.0f;
    smoother_.request();
}

void FilterFormant::process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void*, int32_t)
{
    const int32_t channels = std::clamp(numInputs, 0, kMaxChannels);
    const auto frames = static_cast<int64_t>(numFrames);
    // The lanes of a chunk are shared by its channels: coefficient sets every
    // fourth sample and the level lanes of every sample.
    formantcore::Resonator sets[kChunk / kCoefficientPeriod][3];
    float levels[kChunk][3];
    for (int64_t offset = 0; offset < frames; offset += kChunk)
    {
        const auto n = static_cast<int32_t>(std::min<int64_t>(kChunk, frames - offset));
        for (int32_t i = 0; i < n; ++i)
        {
            smoother_.advance();
            const auto& lane = smoother_.current;
            if (i % kCoefficientPeriod == 0)
                for (int32_t k = 0; k < 3; ++k)
                    sets[i / kCoefficientPeriod][k] = formantcore::Coefficients(lane[static_cast<size_t>(k)], lane[static_cast<size_t>(4 + k)]);
            for (int32_t k = 0; k < 3; ++k)
                levels[i][k] = lane[static_cast<size_t>(8 + k)];
        }
        for (int32_t ch = 0; ch < channels; ++ch)
        {
            const float* in = inputs[ch] + offset;
            float* out = outputs[ch] + offset;
            float (&w)[2][4] = state_[ch];
            for (int32_t i = 0; i < n; ++i)
            {
                const formantcore::Resonator* set = sets[i / kCoefficientPeriod];
                const float x = in[i];
                float y = 0.0f;
                for (int32_t k = 0; k < 3; ++k)
                {
                    const float v = x - (set[k].a1 * w[0][k] + set[k].a2 * w[1][k]);
                    const float yk = set[k].b0 * v + set[k].b2 * w[1][k];
                    w[1][k] = w[0][k];
                    w[0][k] = v;
                    y += yk * levels[i][k];
                }
                out[i] = y;
            }
        }
        const int32_t last = (n - 1) / kCoefficientPeriod;
        for (int32_t k = 0; k < 3; ++k)
        {
            coefficients_[0][k] = sets[last][k].b0;
            coefficients_[1][k] = sets[last][k].b2;
            coefficients_[2][k] = sets[last][k].a1;
            coefficients_[3][k] = sets[last][k].a2;
        }
    }
    if (frames > 0)
        settleAfterBlock(channels);
}

void FilterFormant::settleAfterBlock(int32_t channels)
{
    for (int32_t ch = 0; ch < channels; ++ch)
    {
        // Non-finite input must not stay in the state: the channel starts over.
        filter_state::Sanitize(&state_[ch][0][0], 8, kTinyFilterState);
    }
}

void FilterFormant::getMagnitudeResponse(double* values, int32_t count) const
{
    if (values == nullptr || count <= 0)
        return;
    formantcore::Resonator r[3];
    double level[3];
    for (int32_t k = 0; k < 3; ++k)
    {
        r[k] = formantcore::Coefficients(shiftFactor_[k] * formantAngle_[k], sharpnessFactor_[k] * formantResonance_[k]);
        level[k] = static_cast<double>(levelFactor_[k]) * formantLevel_[k];
    }
    for (int32_t i = 0; i < count; ++i)
    {
        const double f = std::exp2(10.0 * i / count + 4.4285);
        // Against 44100 Hz whatever the rate, like the legacy filters' responses.
        const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / 44100.0);
        const std::complex<double> z2 = z1 * z1;
        std::complex<double> sum = 0.0;
        for (int32_t k = 0; k < 3; ++k)
            sum += level[k] * (static_cast<double>(r[k].b0) + static_cast<double>(r[k].b2) * z2) /
                   (1.0 + static_cast<double>(r[k].a1) * z1 + static_cast<double>(r[k].a2) * z2);
        values[i] = std::abs(sum);
    }
}

} // namespace OV::TESSAROFX
