/*
 * Implements four filter cores that share one pattern: setParameter stores a normalised value, a
 * derive method turns it into smoother targets, and process reads the ramped lanes for every
 * sample. setSampleRate derives again because the cutoff coefficient contains the sample period.
 * The first core is a one-pole; the others run one, two or three state-variable sections in
 * series, each section mixed by the same one-hot mode gains. The response methods evaluate the
 * analog transfer functions from stored values, leaving out the soft clipping and any ramp in
 * progress. copyStateFrom takes over derived values and targets, then rebuilds the gains through
 * setMode.
 */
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

// The shaped resonance of the six-pole core: the cubic curve over 96 % of its range.
float SixPoleResonance(float x)
{
    // The 0.96 keeps the result below 1, so a damping of 1 - r stays above zero: x = 1 gives 1 -
    // 0.04^3 = 0.999936, and x = 0.5 gives about 0.859.
    const float d = 1.0f - 0.96f * x;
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
    // Numerator and denominator are both multiplied by wc^2 to get from S to s, with the constant
    // term first.
    const Complex denominator[3] = {wc * wc, 2.0 * damping * wc, 1.0};
    Complex numerator[3] = {};
    switch (mode) {
    case 0: numerator[0] = wc * wc; break;
    case 1: numerator[1] = 2.0 * wc; break;
    case 2: numerator[2] = 1.0; break;
    default:
        numerator[0] = wc * wc;
        // This is the D - 2S of the notch. With damping 1 the term vanishes and the response is
        // zero at wc; with damping 0.5 the magnitude at wc is |0.5 - 1| / 0.5 = 1, so resonance
        // fills the notch.
        numerator[1] = 2.0 * damping * wc - 2.0 * wc;
        numerator[2] = 1.0;
        break;
    }
    return Evaluate(numerator, 2, s) / Evaluate(denominator, 2, s);
}

Complex GridPoint(int32_t k, int32_t count)
{
    // A purely imaginary s = j 2 pi f gives the steady-state response at grid frequency f.
    return {0.0, 2.0 * std::numbers::pi * sv::ResponseFrequency(k, count)};
}

} // namespace sv_core_detail

using namespace sv_core_detail;

// ---------------------------------------------------------------- FilterSV1

bool FilterSV1::init()
{
    ClearParametersAndSmoother();
    g = 0.5f;
    reset();
    return true;
}

bool FilterSV1::setSampleRate(float rate, int32_t block)
{
    // The coefficient belongs to the rate: a cutoff set before must sound the same.
    return PrepareRate(rate, block, kShortRamp, [this] { deriveCutoff(); });
}

void FilterSV1::reset() { std::fill(std::begin(state), std::end(state), 0.0f); }

void FilterSV1::process(const float* const* inputs, float* const* outputs, uint32_t frames, const void*, int32_t)
{
    RenderChannels(
        inputs, outputs, frames,
        [this](int32_t ch) {
            return [this, &s = state[ch]](float x, const std::array<float, 4>& lane) {
                const float gain = lane[0];
                // Solves the trapezoidal integrator for the present output, so there is no delay
                // in the loop. With s = 0 and gain = 1, an input of 1 gives y = 0.5 and leaves s =
                // 0.5; the next input of 1 gives y = 1 and s stays, half the settled output.
                const float y = (2.0f * s + gain * x) / (gain + 1.0f);
                // Has to come after y, which needs the state of the previous sample.
                s = s + gain * (x - y);
                // The high-pass is what the low-pass leaves over, so the two outputs always add up
                // to the input.
                return (x - y) * highGain + y * lowGain;
            };
        },
        [this](int32_t ch) {
            filter_state::Sanitize(&state[ch], 1, 1.0e-20f);
        });
}

void FilterSV1::setParameter(uint32_t index, float value)
{
    if (!StoreParameter(index, value))
        return;
    // The unused index is stored but derives nothing.
    if (index == Cutoff)
        deriveCutoff();
    else if (index == Mode)
        setMode(sv::RoundHalfEven(value));
}

void FilterSV1::deriveCutoff()
{
    g = sv::CutoffCoefficient(sv::PitchHz(CutoffPitch(parameters[Cutoff])), samplePeriod);
    // g is the settled value; the render follows the target through lane 0, so both are set
    // together.
    smoother.target[0] = g;
    smoother.request();
}

void FilterSV1::copyStateFrom(const FXPLUGIN::IDSPCore4Tessaro& other)
{
    const auto& source = CopyParametersFrom(other);
    g = source.g;
    smoother.target[0] = source.smoother.target[0];
    setMode(source.mode);
    smoother.request();
}

int32_t FilterSV1::setMode(int32_t m)
{
    // Out-of-range requests settle on the nearest mode: 5 becomes 1. The gains are not smoother
    // lanes, so a mode change takes effect without a ramp.
    mode = std::clamp(m, 0, 1);
    lowGain = mode == 0 ? 1.0f : 0.0f;
    highGain = mode == 1 ? 1.0f : 0.0f;
    return mode;
}

float FilterSV1::displayValue(uint32_t index, float value)
{
    switch (index) {
    case Cutoff: return sv::CutoffDisplayHz(value);
    case Mode: return value;
    default: return -1.0f;
    }
}

float FilterSV1::normalizedValue(uint32_t index, float display)
{
    switch (index) {
    case Cutoff: return sv::CutoffFromDisplayHz(display);
    case Mode: return display;
    default: return 0.0f;
    }
}

void FilterSV1::getMagnitudeResponse(double* values, int32_t count) const
{
    // Uses the cutoff from the parameter, not g, so the curve is that of the analog one-pole. At
    // the cutoff both modes give about 0.707.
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
    ClearParametersAndSmoother();
    g = 0.5f;
    clipLevel = 0.0f;
    inputGain = 1.0f;
    // Lane 0 needs unity here, since it multiplies the input and a zero would mute the core until
    // the gain is derived.
    smoother.target[0] = inputGain;
    smoother.request();
    reset();
    return true;
}

bool FilterSV2::setSampleRate(float rate, int32_t block)
{
    // Every level is derived again, so a core prepared before its first
    // parameters renders the defaults rather than silence.
    return PrepareRate(rate, block, kShortRamp, [this] {
        deriveParameter(InputGain);
        deriveParameter(Cutoff);
        deriveParameter(Resonance);
    });
}

void FilterSV2::reset() { section.Clear(); }

void FilterSV2::process(const float* const* inputs, float* const* outputs, uint32_t frames, const void*, int32_t)
{
    RenderChannels(
        inputs, outputs, frames,
        [this](int32_t ch) {
            return [this, ch](float x, const std::array<float, 8>& lane) {
                const sv::SectionCoefficients c = sv::SectionCoefficients::Make(lane[1], 1.0f - lane[2]);
                const sv::SoftClip clip(lane[3]);
                // The input gain acts before the section, so raising it also drives the
                // soft-clipped states harder; the compensation in lane 4 scales only the result.
                const sv::SectionOutputs o = sv::StepSection(x * lane[0], c, clip, section, ch);
                return (o.low * gains[0] + 2.0f * o.band * gains[1] + o.high * gains[2]) * lane[4];
            };
        },
        [this](int32_t ch) { section.Settle(ch); });
}

void FilterSV2::setParameter(uint32_t index, float value)
{
    if (!StoreParameter(index, value))
        return;
    // Normalised 0, 0.5 and 1 select low-pass, band-pass and high-pass.
    if (index == Mode)
        setMode(sv::RoundHalfEven(2.0f * value));
    else
        deriveParameter(index);
}

void FilterSV2::deriveParameter(uint32_t index)
{
    // Reads the array before the switch, so index must already be valid; setParameter ensures this
    // by returning early when StoreParameter refuses it.
    const float x = parameters[index];
    switch (index) {
    // 119.58941 is 60 times log2(10^0.6), so 60 table steps double the gain; x = 1 adds about
    // 1.993 octaves, a factor of about 3.98.
    case InputGain:
        // 10^(12 x / 20): 0 dB to +12 dB.
        inputGain = OV::DSP::Exp2Table::lookup(1200.0f + 119.58941f * x);
        smoother.target[0] = inputGain;
        break;
    case Cutoff: {
        const float pitch = CutoffPitch(x);
        g = sv::CutoffCoefficient(sv::PitchHz(pitch), samplePeriod);
        // Falls from 600 at pitch 0 to 24 at pitch 134. The mapping starts at pitch 20, so the
        // parameter range begins near 514 and reaches 24 just before its top at 135.
        clipLevel = 600.0f - 576.0f * std::clamp(pitch * 0.0074626864f, 0.0f, 1.0f);
        smoother.target[1] = g;
        smoother.target[3] = clipLevel;
        break;
    }
    case Resonance: {
        const float r = sv::CubicResonance(x);
        const float r2 = r * r;
        // Lowers the output with the fifth power of the resonance: hardly at all for small r, and
        // to one half at r = 1.
        compensation = 1.0f - 0.5f * r2 * r2 * r;
        smoother.target[2] = r;
        smoother.target[4] = compensation;
        break;
    }
    // Leaves without a request, as no target has changed.
    default: return;
    }
    smoother.request();
}

void FilterSV2::copyStateFrom(const FXPLUGIN::IDSPCore4Tessaro& other)
{
    const auto& source = CopyParametersFrom(other);
    g = source.g;
    clipLevel = source.clipLevel;
    // The display reads these, so they travel with the targets they came from.
    compensation = source.compensation;
    inputGain = source.inputGain;
    // The smoother has eight lanes, of which this core uses the first five.
    for (std::size_t i = 0; i < 5; ++i)
        smoother.target[i] = source.smoother.target[i];
    setMode(source.mode);
    smoother.request();
}

int32_t FilterSV2::setMode(int32_t m)
{
    mode = sv::SelectOneGain(gains, m);
    return mode;
}

float FilterSV2::displayValue(uint32_t index, float value)
{
    switch (index) {
    case InputGain: return 12.0f * value;
    case Cutoff: return sv::CutoffDisplayHz(value);
    case Resonance: return sv::CubicResonance(value);
    case Mode: return 2.0f * value;
    default: return -1.0f;
    }
}

float FilterSV2::normalizedValue(uint32_t index, float display)
{
    switch (index) {
    case Cutoff: return sv::CutoffFromDisplayHz(display);
    case InputGain: return display / 12.0f;
    case Mode: return display * 0.5f;
    default: return 0.0f;
    }
}

void FilterSV2::getMagnitudeResponse(double* values, int32_t count) const
{
    const double wc = AngularHz(CutoffPitch(parameters[Cutoff]));
    const double damping = 1.0 - static_cast<double>(sv::CubicResonance(parameters[Resonance]));
    // The render scales its input before the section.
    const double level = static_cast<double>(compensation) * static_cast<double>(inputGain);
    // The gains and compensation are linear factors here, so the values are plain magnitudes, not
    // decibels.
    for (int32_t k = 0; k < count; ++k)
        values[k] = std::abs(SectionResponse(mode, wc, damping, GridPoint(k, count))) * level;
}

// ------------------------------------------------------- four-output cores

int32_t SVFourWayMode::set(int32_t m)
{
    // Setter behind setMode of both the four- and six-pole cores; it fills the gains that mix
    // reads, so mode and gains must not be written separately.
    mode = sv::SelectOneGain(gains, m);
    return mode;
}

// ---------------------------------------------------------------- FilterSV4

bool FilterSV4::init()
{
    ClearParametersAndSmoother();
    // Sets the current mode again, so the one-hot gains are valid and a mode chosen earlier
    // survives init.
    ResetFourWay();
    resonance = 0.0f;
    reset();
    return true;
}

bool FilterSV4::setSampleRate(float rate, int32_t block)
{
    // Only the cutoff depends on the rate, but deriving the resonance too fills lanes 1 and 2 for
    // a core that has had no parameters yet.
    return PrepareRate(rate, block, kLongRamp, [this] {
        deriveCutoff();
        deriveResonance();
    });
}

void FilterSV4::reset()
{
    first.Clear();
    second.Clear();
}

void FilterSV4::process(const float* const* inputs, float* const* outputs, uint32_t frames, const void*, int32_t)
{
    RenderChannels(
        inputs, outputs, frames,
        [this](int32_t ch) {
            // NaN: the first sample always computes the sections.
            const float unset = std::numeric_limits<float>::quiet_NaN();
            // The lambda is mutable because it caches the coefficients between samples; while both
            // lanes stand still, they are not computed again. Each call of the outer lambda starts
            // a new cache.
            return [this, ch, usedG = unset, usedResonance = unset, c1 = sv::SectionCoefficients{},
                    c2 = sv::SectionCoefficients{}](float x, const std::array<float, 4>& lane) mutable {
                // Both the ramping cutoff and resonance enter the sections' loop
                // solution; a stale one would no longer solve it.
                if (lane[0] != usedG || lane[1] != usedResonance) {
                    usedG = lane[0];
                    usedResonance = lane[1];
                    c1 = sv::SectionCoefficients::Make(usedG, 1.0f - usedResonance);
                    // The second section gets only 0.666 of the resonance: at 0.9 the dampings are
                    // 0.1 and about 0.4, so the two peaks do not multiply at full height.
                    c2 = sv::SectionCoefficients::Make(usedG, 1.0f - kSecondSectionResonance * usedResonance);
                }
                const sv::SoftClip clip(lane[3]);
                // Each section is mixed with its own input, which the notch needs for x - 2 band.
                // The second call therefore takes y1, not x.
                const float y1 = modeMix.mix(x, sv::StepSection(x, c1, clip, first, ch));
                return modeMix.mix(y1, sv::StepSection(y1, c2, clip, second, ch)) * lane[2];
            };
        },
        [this](int32_t ch) {
            first.Settle(ch);
            second.Settle(ch);
        });
}

void FilterSV4::setParameter(uint32_t index, float value)
{
    if (!StoreParameter(index, value))
        return;
    // Normalised 0, 1/3, 2/3 and 1 select modes 0 to 3.
    if (index == Cutoff)
        deriveCutoff();
    else if (index == Resonance)
        deriveResonance();
    else
        setMode(sv::RoundHalfEven(3.0f * value));
}

void FilterSV4::deriveCutoff()
{
    // Ends at pitch 135 for a parameter of 1, so the 160 cap of CutoffPitch would not act in the
    // normalised range.
    const float pitch = 20.0f + 115.0f * parameters[Cutoff];
    g = sv::CutoffCoefficient(sv::PitchHz(pitch), samplePeriod);
    const float y = std::min(pitch, 134.0f) * 0.0074626864f;
    smoother.target[0] = g;
    // A curve that flattens towards the top: pitch 67 gives y = 0.5 and a level of 622.5, pitch
    // 134 and above give 36.
    smoother.target[3] = 1600.0f - (2346.0f - 782.0f * std::fabs(y)) * y;
    smoother.request();
}

void FilterSV4::deriveResonance()
{
    resonance = sv::CubicResonance(parameters[Resonance]);
    // The factor of the mode in force now; a later mode change keeps it.
    const int32_t m = modeMix.mode;
    // At full resonance this leaves a gain of about 0.067 for band-pass, 0.12 for notch and 0.23
    // for low-pass and high-pass.
    const float k = m == 1 ? 0.9334f : (m == 3 ? 0.88f : 0.77f);
    compensation = 1.0f - k * resonance;
    smoother.target[1] = resonance;
    smoother.target[2] = compensation;
    smoother.request();
}

void FilterSV4::copyStateFrom(const FXPLUGIN::IDSPCore4Tessaro& other)
{
    const auto& source = CopyParametersFrom(other);
    // The response reads resonance directly, so it has to match the compensation and targets
    // copied next.
    resonance = source.resonance;
    CopyFourWayFrom(source);
}

float FilterSV4::displayValue(uint32_t index, float value)
{
    switch (index) {
    case Cutoff: return sv::CutoffDisplayHz(value);
    case Resonance: return sv::CubicResonance(value);
    case Mode: return 3.0f * value;
    default: return -1.0f;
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
        // The sections run in series, so their responses multiply; they cannot be squared because
        // the dampings differ.
        const Complex h = SectionResponse(modeMix.mode, wc, damping1, s) * SectionResponse(modeMix.mode, wc, damping2, s);
        values[k] = std::abs(h) * static_cast<double>(compensation);
    }
}

// ---------------------------------------------------------------- FilterSV6

bool FilterSV6::init()
{
    ClearParametersAndSmoother();
    ResetFourWay();
    shapedResonance = 0.0f;
    resonanceScale = 0.0f;
    reset();
    return true;
}

bool FilterSV6::setSampleRate(float rate, int32_t block)
{
    return PrepareRate(rate, block, kShortRamp, [this] {
        // Has to come before deriveCutoff, which ends in updateResonance and multiplies this value
        // by the new scale.
        shapedResonance = SixPoleResonance(parameters[Resonance]);
        deriveCutoff(); // also the resonance update
    });
}

void FilterSV6::reset()
{
    for (auto& section : sections)
        section.Clear();
}

void FilterSV6::process(const float* const* inputs, float* const* outputs, uint32_t frames, const void*, int32_t)
{
    RenderChannels(
        inputs, outputs, frames,
        [this](int32_t ch) {
            return [this, ch](float x, const std::array<float, 4>& lane) {
                // All three sections share one set of coefficients, made anew for each sample so
                // that it follows the ramps.
                const sv::SectionCoefficients c = sv::SectionCoefficients::Make(lane[0], 1.0f - lane[1]);
                const sv::SoftClip clip(lane[3]);
                const float y1 = modeMix.mix(x, sv::StepSection(x, c, clip, sections[0], ch));
                const float y2 = modeMix.mix(y1, sv::StepSection(y1, c, clip, sections[1], ch));
                return modeMix.mix(y2, sv::StepSection(y2, c, clip, sections[2], ch)) * lane[2];
            };
        },
        [this](int32_t ch) {
            for (auto& section : sections)
                section.Settle(ch);
        });
}

void FilterSV6::setParameter(uint32_t index, float value)
{
    if (!StoreParameter(index, value))
        return;
    if (index == Cutoff) {
        // Also refreshes the effective resonance and compensation, since the resonance scale
        // depends on pitch.
        deriveCutoff();
    } else if (index == Resonance) {
        shapedResonance = SixPoleResonance(value);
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
    // 0.0078125 is 1/128, so the level reaches 24 at pitch 128; pitch 64 gives y = 0.5 and 1600 -
    // 1576 * 0.75 = 418.
    smoother.target[3] = 1600.0f - 1576.0f * y * (2.0f - y);
    // Full resonance up to pitch 90, then a linear reduction to about 0.985 at pitch 128 and
    // above.
    resonanceScale = 1.0f - (std::clamp(pitch, 90.0f, 128.0f) - 90.0f) * 0.00039473647f;
    updateResonance();
}

void FilterSV6::updateResonance()
{
    const float a = resonanceScale * shapedResonance;
    const float absA = std::fabs(a);
    // Uses the mode in force at the time of the call. The curves stay above zero as a nears 1,
    // ending at about 0.009 for band-pass, 0.012 for notch and 0.03 for the others.
    switch (modeMix.mode) {
    case 1: compensation = 1.0f - 0.991f * (2.0f - a) * a; break;
    case 3: compensation = 1.0f - (1.482f - 0.494f * absA) * a; break;
    default: compensation = 1.0f - (1.2125f - 0.2425f * absA) * a; break;
    }
    // Resonance and compensation are requested together, so the level correction ramps along with
    // the peak it corrects.
    smoother.target[1] = a;
    smoother.target[2] = compensation;
    smoother.request();
}

void FilterSV6::copyStateFrom(const FXPLUGIN::IDSPCore4Tessaro& other)
{
    const auto& source = CopyParametersFrom(other);
    // r and s travel too: a later cutoff change alone must combine the copied pair.
    shapedResonance = source.shapedResonance;
    resonanceScale = source.resonanceScale;
    CopyFourWayFrom(source);
}

float FilterSV6::displayValue(uint32_t index, float value)
{
    switch (index) {
    case Cutoff: return sv::CutoffDisplayHz(value);
    // Shows r before the pitch-dependent scale, so the displayed value does not move with the
    // cutoff.
    case Resonance: return SixPoleResonance(value);
    case Mode: return 3.0f * value;
    default: return -1.0f;
    }
}

void FilterSV6::getMagnitudeResponse(double* values, int32_t count) const
{
    const double wc = AngularHz(CutoffPitch(parameters[Cutoff]));
    // Uses the scaled product a, as lane 1 does, not the displayed resonance.
    const double damping = 1.0 - static_cast<double>(resonanceScale * shapedResonance);
    for (int32_t k = 0; k < count; ++k) {
        const Complex h = SectionResponse(modeMix.mode, wc, damping, GridPoint(k, count));
        // Three identical sections in series give the cube; the compensation is applied once, as
        // in the render.
        values[k] = std::abs(h * h * h) * static_cast<double>(compensation);
    }
}

} // namespace OV::TESSAROFX
