/*
 * Runs a channel through two state-variable sections, A and B, with cutoffs spread around a centre
 * pitch, and either sums them or feeds A into B. Parameter changes end in updateCoefficients,
 * which turns the stored normalised values into seven smoother targets; the render lambda reads
 * these back as ramped lanes, sample by sample. setMode picks the gains and the serial flag before
 * it calls updateCoefficients, because the resonance and output gain curves depend on the routing.
 * The magnitude response uses the parameters and the unramped resonance, outputGain and
 * bandWeight, so it shows where a ramp will end.
 */
#include "engine/filters/cores/FilterMultiSV.h"

#include "engine/filters/cores/ComplexPolynomial.h"
#include "engine/parameters/ValueDisplay.h"

#include <charconv>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

namespace OV::TESSAROFX {

// Named, so that unity batches with other cores' helpers stay apart.
namespace multi_sv_detail {

using MultiComplex = std::complex<double>;

constexpr float kRampSeconds = 0.002f;
constexpr float kTopPitch = 160.0f;
// Section cutoffs never fall below this for the coefficients.
constexpr float kLowestHz = 10.0f;

// Cutoff 0 with Distance 1 puts section A at pitch -20 - 32 = -52, where the floor in Hz takes
// over.
float SectionHz(float pitch) { return std::max(sv::PitchHz(std::min(pitch, kTopPitch)), kLowestHz); }

// Falls linearly from 400 at pitch 0 to 24 at pitch 134 and is flat outside that range;
// 0.0074626864 is 1/134, so pitch 67 gives 212.
float ClipLevel(float pitch) { return 400.0f - std::min(std::max(pitch, 0.0f), 134.0f) * 0.0074626864f * 376.0f; }

// Half of what displayValue reports for Distance: x = 0 gives 0.5 semitones, x = 1 gives 32.
float HalfDistance(float x) { return 31.5f * x + 0.5f; }

// Reaches 0 at a half distance of 3; the closest setting, 0.5, gives about 0.417.
float BandWeight(float halfDistance) { return 0.5f - std::min(halfDistance, 3.0f) * 0.16666667f; }

float Fifth(float u)
{
    const float u2 = u * u;
    return u2 * u2 * u;
}

} // namespace multi_sv_detail

using namespace multi_sv_detail;

bool FilterMultiSV::init()
{
    ClearParametersAndSmoother();
    reset();
    return true;
}

bool FilterMultiSV::setSampleRate(float rate, int32_t block)
{
    return PrepareRate(rate, block, kRampSeconds, [this] { updateCoefficients(); });
}

void FilterMultiSV::reset()
{
    sectionA.Clear();
    sectionB.Clear();
}

void FilterMultiSV::process(const float* const* inputs, float* const* outputs, uint32_t frames, const void*, int32_t)
{
    const bool serialMode = mode == SerialHighLow;
    const bool blendBands = mode == ParallelLowHigh;
    RenderChannels(
        inputs, outputs, frames,
        [this, serialMode, blendBands](int32_t ch) {
            return [this, ch, serialMode, blendBands](float x, const std::array<float, 8>& lane) {
                const float damping = 1.0f - lane[2];
                const sv::SectionOutputs a = sv::StepSection(x, sv::SectionCoefficients::Make(lane[0], damping),
                                                             sv::SoftClip(lane[3]), sectionA, ch);
                const float yA = a.low * gains[0] + 2.0f * a.band * gains[1] + a.high * gains[2];
                // serial is 0 or 1 once setMode has run, so this selects x or yA without a branch.
                // Section A has to be stepped first.
                const float inputB = x + (yA - x) * serial;
                const sv::SectionOutputs b = sv::StepSection(inputB, sv::SectionCoefficients::Make(lane[1], damping),
                                                             sv::SoftClip(lane[4]), sectionB, ch);
                const float yB = b.low * gains[3] + 2.0f * b.band * gains[4] + b.high * gains[5];
                // In series yB already contains A's output; adding yA would let A's high-pass
                // bypass section B.
                float sum = serialMode ? yB : yA + yB;
                // Band-pass is blended in while the cutoffs are less than 6 semitones apart.
                if (blendBands)
                    sum += (2.0f * a.band + 2.0f * b.band) * BandWeight(lane[5]);
                return sum * lane[6];
            };
        },
        [this](int32_t ch) {
            sectionA.Settle(ch);
            sectionB.Settle(ch);
        });
}

void FilterMultiSV::setParameter(uint32_t index, float value)
{
    // The parameter table has four entries: nothing else is stored or derived.
    if (!StoreParameter(index, value))
        return;
    // Normalised 0, 0.5 and 1 select modes 0, 1 and 2. setMode derives the coefficients itself, so
    // both branches end in a smoother request.
    if (index == Mode)
        setMode(sv::RoundHalfEven(2.0f * value));
    else
        updateCoefficients();
}

void FilterMultiSV::setMode(int32_t m)
{
    mode = m;
    std::fill(std::begin(gains), std::end(gains), 0.0f);
    switch (m) {
    case ParallelLowHigh:
        gains[0] = 1.0f;
        gains[5] = 1.0f;
        serial = 0.0f;
        break;
    case ParallelBands:
        gains[1] = 1.0f;
        gains[4] = 1.0f;
        serial = 0.0f;
        break;
    case SerialHighLow:
        gains[2] = 1.0f;
        gains[3] = 1.0f;
        serial = 1.0f;
        break;
    default:
        // Silent either way; a defined routing all the same.
        serial = 0.0f;
        break;
    }
    // Has to follow the switch on m: the curves for resonance and output gain are chosen by the
    // new mode.
    updateCoefficients();
}

void FilterMultiSV::updateCoefficients()
{
    const float c = HalfDistance(parameters[Distance]);
    const float pitch = 180.0f * parameters[Cutoff] - 20.0f;
    // Cutoff 0.5 and Distance 0.5 give pitch 70 and c = 16.25, so A sits at 53.75 and B at 86.25.
    // At Cutoff 1 and Distance 1, B would reach 192 and is held at 160.
    const float pitchA = std::min(pitch - c, kTopPitch);
    const float pitchB = std::min(pitch + c, kTopPitch);
    float u = displayValue(Resonance, parameters[Resonance]);
    float v;
    if (mode == SerialHighLow) {
        // In series the resonance is trimmed to about 99 % when the cutoffs are close, and the
        // trim fades out at a half distance of 6 semitones.
        u *= 0.99f + std::min(std::max(c, 0.0f), 6.0f) * 0.16666667f * 0.00999999f;
        const float w = 1.0f - 0.5f * Fifth(u);
        v = w * w;
    } else {
        // Parallel output gain runs from 0.7 without resonance to about 0.21 at u = 1; the serial
        // curve above runs from 1 to 0.25.
        v = 0.7f - 0.48999998f * Fifth(u);
    }
    resonance = u;
    outputGain = v;
    bandWeight = BandWeight(c);
    smoother.target[0] = sv::CutoffCoefficient(SectionHz(pitchA), samplePeriod);
    smoother.target[1] = sv::CutoffCoefficient(SectionHz(pitchB), samplePeriod);
    smoother.target[2] = u;
    smoother.target[3] = ClipLevel(pitchA);
    smoother.target[4] = ClipLevel(pitchB);
    // The half distance is ramped, not the band weight; process applies BandWeight to the ramped
    // value.
    smoother.target[5] = c;
    smoother.target[6] = v;
    smoother.request();
}

void FilterMultiSV::copyStateFrom(const FXPLUGIN::IDSPCore4Tessaro& other)
{
    const auto& source = CopyParametersFrom(other);
    for (std::size_t i = 0; i < 7; ++i)
        smoother.target[i] = source.smoother.target[i];
    // Gains and the serial flag follow the copied mode together; the
    // coefficients are derived again from the copied parameters.
    setMode(source.mode);
}

float FilterMultiSV::displayValue(uint32_t index, float value)
{
    switch (index) {
    case Cutoff: return sv::PitchHz(180.0f * value - 20.0f);
    case Resonance: return sv::CubicResonance(value);
    case Distance: return 63.0f * value + 1.0f;
    case Mode: return 2.0f * value;
    default: return -1.0f;
    }
}

float FilterMultiSV::normalizedValue(uint32_t index, float display)
{
    switch (index) {
    // Inverse of the display formula: 0.096179664 is 12 / (180 ln 2), so 440 Hz gives about
    // 0.4944, which is pitch 69. The frequency must be above zero for the logarithm.
    case Cutoff: return std::log(display) * 0.096179664f - 0.090979554f;
    case Distance: return (display - 1.0f) * 0.015873017f;
    case Mode: return display * 0.5f;
    default: return 0.0f;
    }
}

void FilterMultiSV::getMagnitudeResponse(double* values, int32_t count) const
{
    // Everything from the parameters, as the coefficients are: the same
    // pitches and floors, the damping 2 (1 - u) and the band weight.
    const float c = HalfDistance(parameters[Distance]);
    const float pitch = 180.0f * parameters[Cutoff] - 20.0f;
    const double wA = 2.0 * std::numbers::pi * static_cast<double>(SectionHz(pitch - c));
    const double wB = 2.0 * std::numbers::pi * static_cast<double>(SectionHz(pitch + c));
    const double damping = 1.0 - static_cast<double>(resonance);
    const double w = static_cast<double>(bandWeight);
    // Coefficients run from the constant term upwards: wc^2, 2 R wc, 1.
    const MultiComplex denominatorA[3] = {wA * wA, 2.0 * damping * wA, 1.0};
    const MultiComplex denominatorB[3] = {wB * wB, 2.0 * damping * wB, 1.0};
    for (int32_t k = 0; k < count; ++k) {
        const MultiComplex s{0.0, 2.0 * std::numbers::pi * sv::ResponseFrequency(k, count)};
        MultiComplex dA;
        MultiComplex dB;
        EvaluateComplexPolynomial(dA, denominatorA, 2, s);
        EvaluateComplexPolynomial(dB, denominatorB, 2, s);
        MultiComplex h;
        switch (mode) {
        case ParallelLowHigh:
            h = (wA * wA + 2.0 * w * wA * s) / dA + (2.0 * w * wB * s + s * s) / dB;
            break;
        case ParallelBands: h = 2.0 * wA * s / dA + 2.0 * wB * s / dB; break;
        // High-pass A, s^2 / dA, times low-pass B, wB^2 / dB; sections in series multiply where
        // the parallel routings add.
        case SerialHighLow: h = s * s * wB * wB / (dA * dB); break;
        default: h = 0.0; break;
        }
        values[k] = std::abs(h) * static_cast<double>(outputGain);
    }
}

std::size_t FormatBandwidthOctaves(float value, char* text, std::size_t size)
{
    if (text == nullptr || size == 0)
        return 0;
    // Twelve semitones make an octave: value 1 is 64 semitones and prints as "5.3", value 0 is one
    // semitone and prints as "0.1".
    const float octaves = FilterMultiSV::displayValue(FilterMultiSV::Distance, value) * 0.083333336f;
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof(digits), octaves, std::chars_format::fixed, 1);
    std::size_t length = result.ec == std::errc{} ? static_cast<std::size_t>(result.ptr - digits) : 0;
    // Right-aligned in three characters, as "%3.1f" pads.
    const std::size_t pad = length < 3 ? 3 - length : 0;
    // One byte is kept for the terminator, so a buffer of three holds "5." and the returned length
    // is 2.
    const std::size_t total = std::min(pad + length, size - 1);
    std::size_t written = 0;
    for (; written < total && written < pad; ++written)
        text[written] = ' ';
    for (std::size_t i = 0; written < total; ++i, ++written)
        text[written] = digits[i];
    text[written] = '\0';
    return written;
}

float ParseBandwidthOctaves(const char* text)
{
    double octaves = 0.0;
    if (!ValueDisplay::ReadNumberText(text, octaves))
        octaves = 0.0;
    // One octave is 12 semitones, which gives 11/63, about 0.175.
    return FilterMultiSV::normalizedValue(FilterMultiSV::Distance, static_cast<float>(octaves * 12.0));
}

} // namespace OV::TESSAROFX
