#include "engine/filters/cores/FilterLadder.h"
#include "engine/filters/cores/CoreSmoothing.h"
#include "engine/filters/cores/ResampledChunks.h"

#include "dsp/Exp2Table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <iterator>
#include <cstring>

namespace OV::TESSAROFX {

namespace {

using OV::DSP::Exp2Table;

// Mix weights of the ladder input y0 and the stages y1 .. y4 per mode.
constexpr float kMix[FilterLadderCore::kModes][5] = {
    {0, 1, 0, 0, 0},   {0, 0, 1, 0, 0},     {0, 0, 0, 1, 0},     {0, 0, 0, 0, 1},
    {1, -1, 0, 0, 0},  {1, -2, 1, 0, 0},    {1, -3, 3, -1, 0},   {1, -4, 6, -4, 1},
    {0, -2, 2, 0, 0},  {0, 0, 6, -12, 6},   {1, 0, 0, 0, 0},     {1, -4, 12, -16, 8},
};

struct GainSegments {
    float b1, b2;
    float v[4];
    float slope[3];
};

constexpr GainSegments Segments(double b1, double b2, float v0, float v1, float v2, float v3)
{
    return {static_cast<float>(b1),
            static_cast<float>(b2),
            {v0, v1, v2, v3},
            {static_cast<float>(1.0 / b1), static_cast<float>(1.0 / (b2 - b1)), static_cast<float>(1.0 / (1.0 - b2))}};
}

constexpr GainSegments kGain[FilterLadderCore::kModes] = {
    Segments(0.25, 0.75, 0.49f, 0.83f, 0.83f, 0.4f), Segments(0.26, 0.73, 0.5f, 0.97f, 0.97f, 0.5f),
    Segments(0.34, 0.79, 0.5f, 1.0f, 1.0f, 0.52f),   Segments(0.34, 0.83, 0.51f, 1.0f, 1.0f, 0.57f),
    Segments(0.46, 0.79, 0.5f, 0.5f, 0.5f, 0.2f),    Segments(0.46, 0.75, 0.5f, 0.5f, 0.5f, 0.2f),
    Segments(0.46, 0.75, 0.5f, 0.5f, 0.5f, 0.25f),   Segments(0.46, 0.76, 0.5f, 0.5f, 0.5f, 0.28f),
    Segments(0.51, 0.63, 0.5f, 0.5f, 0.5f, 0.25f),   Segments(0.56, 0.63, 0.5f, 0.5f, 0.5f, 0.19f),
    Segments(0.54, 0.8, 0.5f, 0.5f, 0.5f, 0.2f),     Segments(0.25, 0.6, 0.5f, 0.5f, 0.49f, 0.19f),
};

// The feedback shelf's gain below its corner, about -0.333 dB.
float ShelfGain() { return Exp2Table::lookup(1196.6813965f); }

// tan(pi f T) by its series up to the fifth power.
float TangentCoefficient(float f, float T)
{
    f = std::max(f, 0.0f);
    return ((12.987881f * f * f * T * T + 3.2898684f) * f * T * f * T + 1.0f) * (3.1415927f * f * T);
}

} // namespace

FilterLadderCore::FilterLadderCore(float pitchScale, float pitchOffset, float initialResonanceDisplay)
    : pitchScale_(pitchScale), pitchOffset_(pitchOffset), initialResonanceDisplay_(initialResonanceDisplay)
{
    numInputs = 2;
    numOutputs = 2;
}

bool FilterLadderCore::init()
{
    ClearSmoother(smoother);
    cutoffCurrent = 0.0f;
    cutoffTarget = 0.0f;
    cutoffChanged = false;
    std::fill(std::begin(parameters), std::end(parameters), 0.0f);
    requestedOversampling = false;
    appliedOversampling = false;
    driveDecibels = 0.0f;
    driveGain = 1.0f;
    cutoffHz = 0.5f;
    resonanceDisplay = initialResonanceDisplay_;
    factor = 2;
    shelfG1 = 0.5f;
    shelfNorm = 0.0f;
    shelfG1Minus1 = 0.0f;
    shelfGainMinus1 = 0.0f;
    // Recomputed before their first use; the counters start at 0.
    std::fill(std::begin(derived), std::end(derived), Derived{});
    setDrive(0.0f);
    reset();
    return true;
}

bool FilterLadderCore::setSampleRate(float rate, int32_t block)
{
    storeRate(rate, block);
    configure();
    return true;
}

void FilterLadderCore::configure()
{
    appliedOversampling = requestedOversampling;
    factor = appliedOversampling ? 2 : 1;
    internalRate = static_cast<float>(factor) * sampleRate;
    internalPeriod = 1.0f / internalRate;
    setCutoff(parameters[1]);
    // About 2 ms, advanced per oversampled sample.
    const float fFactor = static_cast<float>(factor);
    SetRampLength(smoother, fFactor * sampleRate * 0.002f / (fFactor * static_cast<float>(blockSize)) + 0.5f,
                  factor * blockSize);
    upsampler.configure(sampleRate, static_cast<unsigned>(factor), 1, kMaxChannels);
    downsampler.configure(internalRate, 1, static_cast<unsigned>(factor), kMaxChannels);
    const float g = ShelfGain();
    shelfGainMinus1 = g * g - 1.0f;
    const float corner = std::max(80.0f / g, 0.0f);
    shelfG1 = TangentCoefficient(corner, internalPeriod);
    shelfNorm = 1.0f / (1.0f + shelfG1);
    shelfG1Minus1 = shelfG1 - 1.0f;
}

void FilterLadderCore::resume()
{
    IDSPCore4Tessaro::resume();
    smoother.snapToTarget();
    cutoffCurrent = cutoffTarget;
}

void FilterLadderCore::reset()
{
    for (auto& channel : stages)
        std::fill(std::begin(channel), std::end(channel), 0.0f);
    std::fill(std::begin(shelfState), std::end(shelfState), 0.0f);
    std::fill(std::begin(work), std::end(work), 0.0f);
    std::fill(std::begin(subSample), std::end(subSample), 0);
    upsampler.reset();
    downsampler.reset();
}

float FilterLadderCore::gainCurve(int32_t mode, float D)
{
    const GainSegments& segments = kGain[std::clamp(mode, 0, kModes - 1)];
    float H, E, u;
    if (D < segments.b1)
    {
        H = segments.v[0];
        E = segments.v[1];
        u = D * segments.slope[0];
    }
    else if (D < segments.b2)
    {
        H = segments.v[1];
        E = segments.v[2];
        u = (D - segments.b1) * segments.slope[1];
    }
    else
    {
        H = segments.v[2];
        E = segments.v[3];
        u = (D - segments.b2) * segments.slope[2];
    }
    const float q = (1.0f - u) * (1.0f - u);
    const float J = 1.0f - (2.0f - q) * q;
    return 2.0f * (E - H) * (J + std::fabs(H) * ((2.0f - u) * u - J)) + 2.0f * H;
}

void FilterLadderCore::process(const float* const* inputs, float* const* outputs, uint32_t frames, const void*,
                               int32_t)
{
    if (requestedOversampling != appliedOversampling)
        configure();
    const int32_t channels = std::clamp(numInputs, 0, kMaxChannels);
    if (frames == 0 || channels == 0 || !(sampleRate > 0.0f) || !std::isfinite(internalPeriod))
        return;
    const float* mix = kMix[std::clamp(mode, 0, kModes - 1)];
    const uint32_t up = static_cast<uint32_t>(factor);
    for (int32_t ch = 0; ch < channels; ++ch)
    {
        // Every channel starts from the same smoother and cutoff; the stored
        // ones advance with the last channel.
        std::array<float, 4> lanes = smoother.current;
        const std::array<float, 4> steps = smoother.increment;
        const float cutoff = cutoffCurrent;
        Derived values = derived[ch];
        int32_t counter = subSample[ch];
        float* s = stages[ch];
        float shelf = shelfState[ch];
        const auto render = [&](uint32_t count) {
            for (uint32_t i = 0; i < count; ++i)
            {
                if (counter % 4 == 0)
                {
                    counter = 0;
                    for (int lane = 0; lane < 4; ++lane)
                        lanes[lane] += 4.0f * steps[lane];
                    values.drive = lanes[DriveLane];
                    const float f = std::max(Exp2Table::lookup(pitchScale_ * cutoff + pitchOffset_), 0.0f);
                    const float w = f * internalPeriod;
                    values.G = std::min(((40.80263f * w * w + 10.335426f) * w * w + 3.1415927f) * w, 8.0f);
                    values.r = lanes[ResonanceLane];
                    values.outputGain = gainCurve(mode, values.r * values.r);
                    values.t = 1.0f / (1.0f + values.G);
                }
                ++counter;
                const float G = values.G;
                const float t = values.t;
                const float input = values.drive * work[i];
                const float tG = t * G;
                const float F = tG * tG * tG * tG;
                const float k = 4.16f * values.r;
                const float S = (((2.0f * s[0] * tG + 2.0f * s[1]) * tG + 2.0f * s[2]) * tG + 2.0f * s[3]) * t;
                // The fourth stage's output times k, solved without delay.
                const float I = k * (F * input + S) / (1.0f + k * F);
                const float J = (I - shelfG1Minus1 * shelf) * shelfNorm;
                const float fb = (shelf + J) * shelfG1 * shelfGainMinus1 + I;
                shelf = J;
                const float v = std::clamp(input - fb, -24.0f, 24.0f);
                const float y0 = v * (1.0f - std::fabs(v) * 0.020833334f);
                float y[5] = {y0, 0.0f, 0.0f, 0.0f, 0.0f};
                float u = y0;
                for (int stage = 0; stage < 4; ++stage)
                {
                    const float next = (u - (u * G + 2.0f * s[stage]) * t) * G + s[stage];
                    u = s[stage] + next;
                    s[stage] = next;
                    y[stage + 1] = u;
                }
                work[i] = (mix[0] * y[0] + mix[1] * y[1] + mix[2] * y[2] + mix[3] * y[3] + mix[4] * y[4]) *
                          values.outputGain;
            }
        };
        resampled::ProcessChannel(
            upsampler, downsampler, work, kChunk, up, inputs[ch], outputs[ch], frames, static_cast<unsigned>(ch),
            render,
            [&] {
                return filter_state::Sound(s[0]) && filter_state::Sound(s[1]) && filter_state::Sound(s[2]) &&
                       filter_state::Sound(s[3]) && filter_state::Sound(shelf);
            },
            [&] {
                std::fill(s, s + 4, 0.0f);
                shelf = 0.0f;
            });
        for (int stage = 0; stage < 4; ++stage)
            s[stage] = FlushTiny(s[stage]);
        shelfState[ch] = FlushTiny(shelf);
        derived[ch] = values;
        subSample[ch] = counter;
        if (ch == channels - 1)
            smoother.current = lanes;
    }
}

void FilterLadderCore::updateParameters()
{
    smoother.tick();
    if (cutoffChanged)
    {
        cutoffCurrent = cutoffTarget;
        cutoffChanged = false;
    }
}

void FilterLadderCore::setParameter(uint32_t index, float value)
{
    if (!FXPLUGIN::IsAcceptedParameter(index, kParameterCount, value))
        return;
    parameters[index] = value;
    switch (index)
    {
    case 0:
        setDrive(value);
        break;
    case 1:
        setCutoff(value);
        break;
    case 2:
        resonanceDisplay = 1.0f - (1.0f - value) * (1.0f - value);
        smoother.target[ResonanceLane] = resonanceDisplay;
        smoother.request();
        break;
    default:
        // Taken at the next process, not here.
        requestedOversampling = value > 0.5f;
        break;
    }
}

float FilterLadderCore::getParameter(uint32_t index) const
{
    switch (index)
    {
    case 0:
        return driveDecibels;
    case 1:
        return cutoffHz;
    case 2:
        return resonanceDisplay;
    case 3:
        return requestedOversampling ? 1.0f : 0.0f;
    default:
        return -1.0f;
    }
}

void FilterLadderCore::copyStateFrom(const IDSPCore4Tessaro& other)
{
    const auto& source = static_cast<const FilterLadderCore&>(other);
    std::copy(std::begin(source.parameters), std::end(source.parameters), std::begin(parameters));
    driveDecibels = source.driveDecibels;
    driveGain = source.driveGain;
    cutoffHz = source.cutoffHz;
    resonanceDisplay = source.resonanceDisplay;
    mode = source.mode;
    // The request follows the source; what this core's resamplers are set up
    // for stays its own, so the next process switches when they differ.
    requestedOversampling = source.requestedOversampling;
    smoother.target[DriveLane] = source.smoother.target[DriveLane];
    smoother.target[ResonanceLane] = source.smoother.target[ResonanceLane];
    smoother.request();
    cutoffTarget = source.cutoffTarget;
    cutoffChanged = true;
}

int32_t FilterLadderCore::getLatency() const
{
    if (!requestedOversampling || !(sampleRate > 0.0f))
        return 0;
    // Interpolating by 2 delays 8 input frames, decimating by 2 delays 16
    // oversampled frames: 8 more.
    return 16;
}

void FilterLadderCore::setDrive(float value)
{
    driveDecibels = 12.0f * value;
    driveGain = Exp2Table::lookup(1200.0f + 119.58941f * value);
    smoother.target[DriveLane] = driveGain;
    smoother.request();
}

void FilterLadderCore::setCutoff(float value)
{
    cutoffTarget = value;
    cutoffChanged = true;
    cutoffHz = Exp2Table::lookup(pitchScale_ * value + pitchOffset_);
}

int32_t FilterLadderCore::setMode(int32_t value)
{
    mode = std::clamp(value, 0, kModes - 1);
    return mode;
}

void FilterLadderCore::getMagnitudeResponse(double* values, int32_t count, bool overwrite) const
{
    if (values == nullptr || count <= 0)
        return;
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kShelfCorner = 502.6548245743669;
    const double wc = 2.0 * kPi * static_cast<double>(cutoffHz);
    const double shelfGain = 1.0 + static_cast<double>(shelfGainMinus1);
    const double k = 4.0 * static_cast<double>(resonanceDisplay);
    const float* mix = kMix[std::clamp(mode, 0, kModes - 1)];
    const double level = static_cast<double>(gainCurve(mode, resonanceDisplay * resonanceDisplay)) *
                         static_cast<double>(driveGain);
    const float step = 1.0f / static_cast<float>(count);
    for (int32_t i = 0; i < count; ++i)
    {
        const float q = static_cast<float>(i) * step;
        const double f = std::exp2(10.0 * static_cast<double>(q) + 4.4285);
        const std::complex<double> s(0.0, 2.0 * kPi * f);
        const std::complex<double> P = wc / (s + wc);
        const std::complex<double> B = (s + shelfGain * kShelfCorner) / (s + kShelfCorner);
        const std::complex<double> P4 = P * P * P * P;
        const std::complex<double> H0 = 1.0 / (1.0 + k * B * P4);
        // Horner over the mix weights in ascending powers of P.
        std::complex<double> sum = static_cast<double>(mix[4]);
        for (int power = 3; power >= 0; --power)
            sum = sum * P + static_cast<double>(mix[power]);
        const double value = std::abs(H0 * sum) * level;
        values[i] = overwrite ? value : values[i] * value;
    }
}

float FilterLadder::displayValue(uint32_t index, float value)
{
    switch (index)
    {
    case 0:
        return 12.0f * value;
    case 1:
        return Exp2Table::lookup(575.0f * value + 1481.8816f);
    case 2:
        return 1.0f - (1.0f - value) * (1.0f - value);
    case 3:
        return value;
    default:
        return -1.0f;
    }
}

float FilterLadder::normalizedValue(uint32_t index, float value)
{
    switch (index)
    {
    case 0:
        return value * 0.083333336f;
    case 1:
        // A frequency of 0 Hz or less is the bottom of the range.
        return value > 0.0f ? std::log(value) * 0.15054208f - 0.49022886f : 0.0f;
    default:
        return -1.0f;
    }
}

float FilterLadderExtRange::displayValue(uint32_t index, float value)
{
    if (index == 1)
        return Exp2Table::lookup(799.085f * value + 1281.8816f);
    return FilterLadder::displayValue(index, value);
}

float FilterLadderExtRange::normalizedValue(uint32_t index, float value)
{
    if (index == 1)
        return value > 0.0f ? std::log(value) * 0.10832602f - 0.1024692f : 0.0f;
    return FilterLadder::normalizedValue(index, value);
}

} // namespace OV::TESSAROFX
