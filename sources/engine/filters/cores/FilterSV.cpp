#include "engine/filters/cores/FilterSV.h"

#include "engine/filters/cores/ComplexPolynomial.h"
#include "engine/filters/FilterStateGuard.h"

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace OV::TESSAROFX {

// Named, so that unity batches with other cores' helpers stay apart.
namespace sv_core_detail {

using Complex = std::complex<double>;

constexpr float kShortRamp = 0.002f;
constexpr float kLongRamp = 0.008f;

// Cutoff pitch of the cores' common mapping, with the 160-semitone top.
float CutoffPitch(float x) { return std::min(20.0f + 115.0f * x, 160.0f); }

float CubicResonance(float x)
{
    const float d = 1.0f - x;
    return 1.0f - d * d * d;
}

double AngularHz(float pitch) { return 2.0 * std::numbers::pi * static_cast<double>(sv::PitchHz(pitch)); }

Complex Evaluate(const Complex* coefficients, int32_t degree, Complex s)
{
    Complex result;
    EvaluateComplexPolynomial(result, coefficients, degree, s);
    return result;
}

// One state-variable section of the analog model as the render mixes it:
// low 1/D, band output 2S/D, high S^2/D, notch (D - 2S)/D with S = s / wc and
// D = S^2 + 2 R S + 1, written in s.
Complex SectionResponse(int32_t mode, double wc, double damping, Complex s)
{
    const Complex denominator[3] = {wc * wc, 2.0 * damping * wc, 1.0};
    Complex numerator[3] = {};
    switch (mode) {
    case 0: numerator[0] = wc * wc; break;
    case 1: numerator[1] = 2.0 * wc; break;
    case 2: numerator[2] = 1.0; break;
    default:
        numerator[0] = wc * wc;
        numerator[1] = 2.0 * damping * wc - 2.0 * wc;
        numerator[2] = 1.0;
        break;
    }
    return Evaluate(numerator, 2, s) / Evaluate(denominator, 2, s);
}

Complex GridPoint(int32_t k, int32_t count)
{
    return {0.0, 2.0 * std::numbers::pi * sv::ResponseFrequency(k, count)};
}

} // namespace sv_core_detail

using namespace sv_core_detail;

// ---------------------------------------------------------------- FilterSV1

bool FilterSV1::init()
{
    smoother = LinearSmoother4{};
    std::fill(std::begin(parameters), std::end(parameters), 0.0f);
    g = 0.5f;
    reset();
    return true;
}

bool FilterSV1::setSampleRate(float rate, int32_t block)
{
    if (!StoreRate(rate, block))
        return false;
    sv::SetRampLength(smoother, sampleRate, blockSize, kShortRamp);
    // The coefficient belongs to the rate: a cutoff set before must sound the same.
    deriveCutoff();
    smoother.current = smoother.target;
    smoother.request();
    return true;
}

void FilterSV1::resume()
{
    suspended = false;
    smoother.current = smoother.target;
    smoother.request();
}

void FilterSV1::reset() { std::fill(std::begin(state), std::end(state), 0.0f); }

void FilterSV1::process(const float* const* inputs, float* const* outputs, uint32_t frames, const void*, int32_t)
{
    const int32_t channels = RenderedChannels();
    if (frames == 0)
        return;
    for (int32_t ch = 0; ch < channels; ++ch) {
        sv::LaneWalk<4> walk(smoother);
        const float* in = inputs[ch];
        float* out = outputs[ch];
        float s = state[ch];
        for (uint32_t i = 0; i < frames; ++i) {
            walk.Advance();
            const float gain = walk.value[0];
            const float x = in[i];
            const float y = (2.0f * s + gain * x) / (gain + 1.0f);
            s = s + gain * (x - y);
            out[i] = (x - y) * highGain + y * lowGain;
        }
        filter_state::Sanitize(&s, 1, 1.0e-20f);
        state[ch] = s;
        if (ch == channels - 1)
            smoother.current = walk.value;
    }
}

void FilterSV1::setParameter(uint32_t index, float value)
{
    if (index >= kParameterCount || !std::isfinite(value))
        return;
    parameters[index] = value;
    if (index == Cutoff)
        deriveCutoff();
    else if (index == Mode)
        setMode(sv::RoundHalfEven(value));
}

void FilterSV1::deriveCutoff()
{
    g = sv::CutoffCoefficient(sv::PitchHz(CutoffPitch(parameters[Cutoff])), samplePeriod);
    smoother.target[0] = g;
    smoother.request();
}

float FilterSV1::getParameter(uint32_t index) const
{
    return index < kParameterCount ? displayValue(index, parameters[index]) : -1.0f;
}

void FilterSV1::copyStateFrom(const FXPLUGIN::IDSPCore4Tessaro& other)
{
    const auto& source = static_cast<const FilterSV1&>(other);
    std::copy(std::begin(source.parameters), std::end(source.parameters), std::begin(parameters));
    g = source.g;
    smoother.target[0] = source.smoother.target[0];
    setMode(source.mode);
    smoother.request();
}

int32_t FilterSV1::setMode(int32_t m)
{
    mode = std::clamp(m, 0, 1);
    lowGain = mode == 0 ? 1.0f : 0.0f;
    highGain = mode == 1 ? 1.0f : 0.0f;
    return mode;
}

float FilterSV1::displayValue(uint32_t index, float value)
{
    switch (index) {
    case Cutoff: return sv::PitchHz(20.0f + 115.0f * value);
    case Mode: return value;
    default: return -1.0f;
    }
}

float FilterSV1::normalizedValue(uint32_t index, float display)
{
    switch (index) {
    case Cutoff: return std::log(display) * 0.15054208f - 0.49022886f;
    case Mode: return display;
    default: return 0.0f;
    }
}

void FilterSV1::getMagnitudeResponse(double* values, int32_t count) const
{
    const double wc = AngularHz(CutoffPitch(parameters[Cutoff]));
    for (int32_t k = 0; k < count; ++k) {
        const Complex s = GridPoint(k, count);
        const Complex numerator = mode == 0 ? Complex{wc} : s;
        values[k] = std::abs(numerator / (s + wc));
    }
}

// ---------------------------------------------------------------- FilterSV2

bool FilterSV2::init()
{
    smoother = LinearSmoother8{};
    std::fill(std::begin(parameters), std::end(parameters), 0.0f);
    g = 0.5f;
    clipLevel = 0.0f;
    inputGain = 1.0f;
    smoother.target[0] = inputGain;
    smoother.request();
    reset();
    return true;
}

bool FilterSV2::setSampleRate(float rate, int32_t block)
{
    if (!StoreRate(rate, block))
        return false;
    // Every level is derived again, so a core prepared before its first
    // parameters renders the defaults rather than silence.
    deriveParameter(InputGain);
    deriveParameter(Cutoff);
    deriveParameter(Resonance);
    sv::SetRampLength(smoother, sampleRate, blockSize, kShortRamp);
    smoother.current = smoother.target;
    smoother.request();
    return true;
}

void FilterSV2::resume()
{
    suspended = false;
    smoother.current = smoother.target;
    smoother.request();
}

void FilterSV2::reset() { section.Clear(); }

void FilterSV2::process(const float* const* inputs, float* const* outputs, uint32_t frames, const void*, int32_t)
{
    const int32_t channels = RenderedChannels();
    if (frames == 0)
        return;
    for (int32_t ch = 0; ch < channels; ++ch) {
        sv::LaneWalk<8> walk(smoother);
        const float* in = inputs[ch];
        float* out = outputs[ch];
        for (uint32_t i = 0; i < frames; ++i) {
            walk.Advance();
            const auto& lane = walk.value;
            const sv::SectionCoefficients c = sv::SectionCoefficients::Make(lane[1], 1.0f - lane[2]);
            const sv::SoftClip clip(lane[3]);
            const sv::SectionOutputs o = sv::StepSection(in[i] * lane[0], c, clip, section, ch);
            out[i] = (o.low * gains[0] + 2.0f * o.band * gains[1] + o.high * gains[2]) * lane[4];
        }
        section.Settle(ch);
        if (ch == channels - 1)
            smoother.current = walk.value;
    }
}

void FilterSV2::setParameter(uint32_t index, float value)
{
    if (index >= kParameterCount || !std::isfinite(value))
        return;
    parameters[index] = value;
    if (index == Mode)
        setMode(sv::RoundHalfEven(2.0f * value));
    else
        deriveParameter(index);
}

void FilterSV2::deriveParameter(uint32_t index)
{
    const float x = parameters[index];
    switch (index) {
    case InputGain:
        // 10^(12 x / 20): 0 dB to +12 dB.
        inputGain = OV::DSP::Exp2Table::lookup(1200.0f + 119.58941f * x);
        smoother.target[0] = inputGain;
        break;
    case Cutoff: {
        const float pitch = CutoffPitch(x);
        g = sv::CutoffCoefficient(sv::PitchHz(pitch), samplePeriod);
        clipLevel = 600.0f - 576.0f * std::clamp(pitch * 0.0074626864f, 0.0f, 1.0f);
        smoother.target[1] = g;
        smoother.target[3] = clipLevel;
        break;
    }
    case Resonance: {
        const float r = CubicResonance(x);
        const float r2 = r * r;
        compensation = 1.0f - 0.5f * r2 * r2 * r;
        smoother.target[2] = r;
        smoother.target[4] = compensation;
        break;
    }
    default: return;
    }
    smoother.request();
}

float FilterSV2::getParameter(uint32_t index) const
{
    return index < kParameterCount ? displayValue(index, parameters[index]) : -1.0f;
}

void FilterSV2::copyStateFrom(const FXPLUGIN::IDSPCore4Tessaro& other)
{
    const auto& source = static_cast<const FilterSV2&>(other);
    std::copy(std::begin(source.parameters), std::end(source.parameters), std::begin(parameters));
    g = source.g;
    clipLevel = source.clipLevel;
    // The display reads these, so they travel with the targets they came from.
    compensation = source.compensation;
    inputGain = source.inputGain;
    for (std::size_t i = 0; i < 5; ++i)
        smoother.target[i] = source.smoother.target[i];
    setMode(source.mode);
    smoother.request();
}

int32_t FilterSV2::setMode(int32_t m)
{
    mode = std::clamp(m, 0, 2);
    for (int32_t i = 0; i < 3; ++i)
        gains[i] = i == mode ? 1.0f : 0.0f;
    return mode;
}

float FilterSV2::displayValue(uint32_t index, float value)
{
    switch (index) {
    case InputGain: return 12.0f * value;
    case Cutoff: return sv::PitchHz(20.0f + 115.0f * value);
    case Resonance: return CubicResonance(value);
    case Mode: return 2.0f * value;
    default: return -1.0f;
    }
}

float FilterSV2::normalizedValue(uint32_t index, float display)
{
    switch (index) {
    case Cutoff: return std::log(display) * 0.15054208f - 0.49022886f;
    case InputGain: return display / 12.0f;
    case Mode: return display * 0.5f;
    default: return 0.0f;
    }
}

void FilterSV2::getMagnitudeResponse(double* values, int32_t count) const
{
    const double wc = AngularHz(CutoffPitch(parameters[Cutoff]));
    const double damping = 1.0 - static_cast<double>(CubicResonance(parameters[Resonance]));
    // The render scales its input before the section.
    const double level = static_cast<double>(compensation) * static_cast<double>(inputGain);
    for (int32_t k = 0; k < count; ++k)
        values[k] = std::abs(SectionResponse(mode, wc, damping, GridPoint(k, count))) * level;
}

// ------------------------------------------------------- four-output cores

int32_t SVFourWayMode::set(int32_t m)
{
    mode = std::clamp(m, 0, 3);
    for (int32_t i = 0; i < 4; ++i)
        gains[i] = i == mode ? 1.0f : 0.0f;
    return mode;
}

// ---------------------------------------------------------------- FilterSV4

bool FilterSV4::init()
{
    smoother = LinearSmoother4{};
    std::fill(std::begin(parameters), std::end(parameters), 0.0f);
    compensation = 1.0f;
    g = 0.5f;
    resonance = 0.0f;
    modeMix.set(modeMix.mode);
    reset();
    return true;
}

bool FilterSV4::setSampleRate(float rate, int32_t block)
{
    if (!StoreRate(rate, block))
        return false;
    deriveCutoff();
    deriveResonance();
    sv::SetRampLength(smoother, sampleRate, blockSize, kLongRamp);
    smoother.current = smoother.target;
    smoother.request();
    return true;
}

void FilterSV4::resume()
{
    suspended = false;
    smoother.current = smoother.target;
    smoother.request();
}

void FilterSV4::reset()
{
    first.Clear();
    second.Clear();
}

void FilterSV4::process(const float* const* inputs, float* const* outputs, uint32_t frames, const void*, int32_t)
{
    const int32_t channels = RenderedChannels();
    if (frames == 0)
        return;
    for (int32_t ch = 0; ch < channels; ++ch) {
        sv::LaneWalk<4> walk(smoother);
        const float* in = inputs[ch];
        float* out = outputs[ch];
        // NaN: the first sample always computes the sections.
        float usedG = std::numeric_limits<float>::quiet_NaN();
        float usedResonance = usedG;
        sv::SectionCoefficients c1;
        sv::SectionCoefficients c2;
        for (uint32_t i = 0; i < frames; ++i) {
            walk.Advance();
            const auto& lane = walk.value;
            // Both the ramping cutoff and resonance enter the sections' loop
            // solution; a stale one would no longer solve it.
            if (lane[0] != usedG || lane[1] != usedResonance) {
                usedG = lane[0];
                usedResonance = lane[1];
                c1 = sv::SectionCoefficients::Make(usedG, 1.0f - usedResonance);
                c2 = sv::SectionCoefficients::Make(usedG, 1.0f - kSecondSectionResonance * usedResonance);
            }
            const sv::SoftClip clip(lane[3]);
            const float x = in[i];
            const float y1 = modeMix.mix(x, sv::StepSection(x, c1, clip, first, ch));
            out[i] = modeMix.mix(y1, sv::StepSection(y1, c2, clip, second, ch)) * lane[2];
        }
        first.Settle(ch);
        second.Settle(ch);
        if (ch == channels - 1)
            smoother.current = walk.value;
    }
}

void FilterSV4::setParameter(uint32_t index, float value)
{
    if (index >= kParameterCount || !std::isfinite(value))
        return;
    parameters[index] = value;
    if (index == Cutoff)
        deriveCutoff();
    else if (index == Resonance)
        deriveResonance();
    else
        setMode(sv::RoundHalfEven(3.0f * value));
}

void FilterSV4::deriveCutoff()
{
    const float pitch = 20.0f + 115.0f * parameters[Cutoff];
    g = sv::CutoffCoefficient(sv::PitchHz(pitch), samplePeriod);
    const float y = std::min(pitch, 134.0f) * 0.0074626864f;
    smoother.target[0] = g;
    smoother.target[3] = 1600.0f - (2346.0f - 782.0f * std::fabs(y)) * y;
    smoother.request();
}

void FilterSV4::deriveResonance()
{
    resonance = CubicResonance(parameters[Resonance]);
    // The factor of the mode in force now; a later mode change keeps it.
    const int32_t m = modeMix.mode;
    const float k = m == 1 ? 0.9334f : (m == 3 ? 0.88f : 0.77f);
    compensation = 1.0f - k * resonance;
    smoother.target[1] = resonance;
    smoother.target[2] = compensation;
    smoother.request();
}

float FilterSV4::getParameter(uint32_t index) const
{
    return index < kParameterCount ? displayValue(index, parameters[index]) : -1.0f;
}

void FilterSV4::copyStateFrom(const FXPLUGIN::IDSPCore4Tessaro& other)
{
    const auto& source = static_cast<const FilterSV4&>(other);
    std::copy(std::begin(source.parameters), std::end(source.parameters), std::begin(parameters));
    g = source.g;
    resonance = source.resonance;
    compensation = source.compensation;
    smoother.target = source.smoother.target;
    setMode(source.modeMix.mode);
    smoother.request();
}

float FilterSV4::displayValue(uint32_t index, float value)
{
    switch (index) {
    case Cutoff: return sv::PitchHz(20.0f + 115.0f * value);
    case Resonance: return CubicResonance(value);
    case Mode: return 3.0f * value;
    default: return -1.0f;
    }
}

float FilterSV4::normalizedValue(uint32_t index, float display)
{
    switch (index) {
    case Cutoff: return std::log(display) * 0.15054208f - 0.49022886f;
    case Mode: return display / 3.0f;
    default: return 0.0f;
    }
}

void FilterSV4::getMagnitudeResponse(double* values, int32_t count) const
{
    const double wc = AngularHz(20.0f + 115.0f * parameters[Cutoff]);
    const double a = static_cast<double>(resonance);
    // The two sections as the render runs them, each with its own damping.
    const double damping1 = 1.0 - a;
    const double damping2 = 1.0 - static_cast<double>(kSecondSectionResonance) * a;
    for (int32_t k = 0; k < count; ++k) {
        const Complex s = GridPoint(k, count);
        const Complex h = SectionResponse(modeMix.mode, wc, damping1, s) * SectionResponse(modeMix.mode, wc, damping2, s);
        values[k] = std::abs(h) * static_cast<double>(compensation);
    }
}

// ---------------------------------------------------------------- FilterSV6

bool FilterSV6::init()
{
    smoother = LinearSmoother4{};
    std::fill(std::begin(parameters), std::end(parameters), 0.0f);
    compensation = 1.0f;
    g = 0.5f;
    shapedResonance = 0.0f;
    resonanceScale = 0.0f;
    modeMix.set(modeMix.mode);
    reset();
    return true;
}

bool FilterSV6::setSampleRate(float rate, int32_t block)
{
    if (!StoreRate(rate, block))
        return false;
    const float d = 1.0f - 0.96f * parameters[Resonance];
    shapedResonance = 1.0f - d * d * d;
    deriveCutoff(); // also the resonance update
    sv::SetRampLength(smoother, sampleRate, blockSize, kShortRamp);
    smoother.current = smoother.target;
    smoother.request();
    return true;
}

void FilterSV6::resume()
{
    suspended = false;
    smoother.current = smoother.target;
    smoother.request();
}

void FilterSV6::reset()
{
    for (auto& section : sections)
        section.Clear();
}

void FilterSV6::process(const float* const* inputs, float* const* outputs, uint32_t frames, const void*, int32_t)
{
    const int32_t channels = RenderedChannels();
    if (frames == 0)
        return;
    for (int32_t ch = 0; ch < channels; ++ch) {
        sv::LaneWalk<4> walk(smoother);
        const float* in = inputs[ch];
        float* out = outputs[ch];
        for (uint32_t i = 0; i < frames; ++i) {
            walk.Advance();
            const auto& lane = walk.value;
            const sv::SectionCoefficients c = sv::SectionCoefficients::Make(lane[0], 1.0f - lane[1]);
            const sv::SoftClip clip(lane[3]);
            const float x = in[i];
            const float y1 = modeMix.mix(x, sv::StepSection(x, c, clip, sections[0], ch));
            const float y2 = modeMix.mix(y1, sv::StepSection(y1, c, clip, sections[1], ch));
            out[i] = modeMix.mix(y2, sv::StepSection(y2, c, clip, sections[2], ch)) * lane[2];
        }
        for (auto& section : sections)
            section.Settle(ch);
        if (ch == channels - 1)
            smoother.current = walk.value;
    }
}

void FilterSV6::setParameter(uint32_t index, float value)
{
    if (index >= kParameterCount || !std::isfinite(value))
        return;
    parameters[index] = value;
    if (index == Cutoff) {
        deriveCutoff();
    } else if (index == Resonance) {
        const float d = 1.0f - 0.96f * value;
        shapedResonance = 1.0f - d * d * d;
        updateResonance();
    } else {
        setMode(sv::RoundHalfEven(3.0f * value));
    }
}

void FilterSV6::deriveCutoff()
{
    const float pitch = CutoffPitch(parameters[Cutoff]);
    g = sv::CutoffCoefficient(sv::PitchHz(pitch), samplePeriod);
    const float y = std::min(pitch, 128.0f) * 0.0078125f;
    smoother.target[0] = g;
    smoother.target[3] = 1600.0f - 1576.0f * y * (2.0f - y);
    resonanceScale = 1.0f - (std::clamp(pitch, 90.0f, 128.0f) - 90.0f) * 0.00039473647f;
    updateResonance();
}

void FilterSV6::updateResonance()
{
    const float a = resonanceScale * shapedResonance;
    const float absA = std::fabs(a);
    switch (modeMix.mode) {
    case 1: compensation = 1.0f - 0.991f * (2.0f - a) * a; break;
    case 3: compensation = 1.0f - (1.482f - 0.494f * absA) * a; break;
    default: compensation = 1.0f - (1.2125f - 0.2425f * absA) * a; break;
    }
    smoother.target[1] = a;
    smoother.target[2] = compensation;
    smoother.request();
}

float FilterSV6::getParameter(uint32_t index) const
{
    return index < kParameterCount ? displayValue(index, parameters[index]) : -1.0f;
}

void FilterSV6::copyStateFrom(const FXPLUGIN::IDSPCore4Tessaro& other)
{
    const auto& source = static_cast<const FilterSV6&>(other);
    std::copy(std::begin(source.parameters), std::end(source.parameters), std::begin(parameters));
    g = source.g;
    // r and s travel too: a later cutoff change alone must combine the copied pair.
    shapedResonance = source.shapedResonance;
    resonanceScale = source.resonanceScale;
    compensation = source.compensation;
    smoother.target = source.smoother.target;
    setMode(source.modeMix.mode);
    smoother.request();
}

float FilterSV6::displayValue(uint32_t index, float value)
{
    switch (index) {
    case Cutoff: return sv::PitchHz(20.0f + 115.0f * value);
    case Resonance: {
        const float d = 1.0f - 0.96f * value;
        return 1.0f - d * d * d;
    }
    case Mode: return 3.0f * value;
    default: return -1.0f;
    }
}

float FilterSV6::normalizedValue(uint32_t index, float display)
{
    switch (index) {
    case Cutoff: return std::log(display) * 0.15054208f - 0.49022886f;
    case Mode: return display / 3.0f;
    default: return 0.0f;
    }
}

void FilterSV6::getMagnitudeResponse(double* values, int32_t count) const
{
    const double wc = AngularHz(CutoffPitch(parameters[Cutoff]));
    const double damping = 1.0 - static_cast<double>(resonanceScale * shapedResonance);
    for (int32_t k = 0; k < count; ++k) {
        const Complex h = SectionResponse(modeMix.mode, wc, damping, GridPoint(k, count));
        values[k] = std::abs(h * h * h) * static_cast<double>(compensation);
    }
}

} // namespace OV::TESSAROFX
