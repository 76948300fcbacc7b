/*
 * Runs a resonant filter whose damping is steered by its own band-pass output. The parameter
 * setters write ramp targets and mode constants; process picks a specialised run, which advances
 * the ramps, derives the stage coefficients and filters the channels frame by frame. The feedback
 * found at the end of a frame sets the damping of the next one, and all channels share it together
 * with the envelope behind it. After a block, settleAfterBlock clears damaged or tiny state. The
 * response and display functions work from the stored settings and leave the audio state alone.
 */
#include "engine/filters/cores/FilterDJ.h"
#include "engine/filters/cores/CoreSmoothing.h"

#include "engine/filters/FilterStateGuard.h"

#include "dsp/Exp2Table.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace OV::TESSAROFX {

namespace djcore {

using DSP::Exp2Table;

// The exponential table counts 60 steps per doubling, and 6.02 dB times 9.965784 is 60. A factor
// of 1 sits at step 1200, so +20 dB looks up 1399.3 and gives 10.
constexpr float kStepsPerDecibel = 9.965784f;
constexpr float kUnityStep = 1200.0f;
// Table step of MIDI note 0, about 8.18 Hz; a semitone is 5 steps.
constexpr float kPitchOrigin = 1381.8816f;
// This rate and the next are per second and get multiplied by the sample period: the envelope
// falls with a time constant of about 46 ms, the feedback settles with one of about 0.5 ms.
constexpr float kEnvelopeRelease = 21.903446f;
constexpr float kFeedbackSmoothing = 2092.3f;

struct ModeConstants {
    int32_t character;
    float thresholdDb;
    float resonanceOffset;
    float resonanceRange;
    float gainA;
    float gainB;
};

// The row order matters: setMode picks the row by mode / 3, and process chooses the filter
// structure by the character stored in it.
constexpr ModeConstants kCharacters[3] = {
    {0, 6.6428f, 0.0f, 24.0f, 0.1f, 0.015f},
    {1, -0.603f, 6.0f, 24.0f, 0.12f, 0.025f},
    {2, -0.6f, 6.0f, 20.0f, 0.12f, 0.03f},
};

inline float Saturate(float v)
{
    // The parabola reaches slope 0 at 1000, so the clamp joins it smoothly and the result stays
    // within +-500; 100 becomes 95. Without the clamp larger values would fold back. A NaN passes
    // through.
    const float w = std::clamp(v, -1000.0f, 1000.0f);
    return w - 0.0005f * w * std::fabs(w);
}

struct StageCoefficients {
    float g, e1, e2, e3;
};

struct StageOut {
    float hp, bp, lp;
};

// Solves hp + d * bp + lp = x for the current sample with two trapezoidal integrators, so the loop
// has no delay of its own. The state keeps the previous hp, bp and lp; saturation applies to the
// stored bp and lp, not to the returned outputs.
template <class Stage>
inline StageOut RunStage(Stage& s, float x, const StageCoefficients& k)
{
    StageOut out;
    out.hp = (x - (k.e1 * s.b + s.c + k.e2 * s.a)) * k.e3;
    out.bp = k.g * (s.a + out.hp) + s.b;
    // Needs the previous band-pass still in s.b, so the states are overwritten only after this
    // line.
    out.lp = k.g * (out.bp + s.b) + s.c;
    s.a = out.hp;
    s.b = Saturate(out.bp);
    s.c = Saturate(out.lp);
    return out;
}

// Round half to even without depending on the thread's rounding mode.
int32_t RoundHalfEven(float x)
{
    // 2.5 gives 2 and 3.5 gives 4. For -0.5 the floor is -1, whose remainder is -1; the test
    // against 0 catches that too, and the result is 0.
    const float lower = std::floor(x);
    const float fraction = x - lower;
    int32_t r = static_cast<int32_t>(lower);
    if (fraction > 0.5f || (fraction == 0.5f && (r % 2) != 0))
        ++r;
    return r;
}

} // namespace djcore

FilterDJ::FilterDJ(bool extendedRange) : extendedRange_(extendedRange)
{
    numInputs = 2;
    numOutputs = 2;
    setMode(0);
}

bool FilterDJ::init()
{
    for (ParamRamp& r : ramps_)
        r.clear();
    std::fill(std::begin(parameters_), std::end(parameters_), 0.0f);
    // reset leaves this value alone, so it is cleared here.
    feedback_ = 0.0f;
    // The mode survives init although its parameter goes back to 0; this derives the mode's
    // constants again.
    setMode(mode_);
    reset();
    return true;
}

bool FilterDJ::setSampleRate(float sampleRate, int32_t blockSize)
{
    sampleRate_ = sampleRate;
    samplePeriod_ = 1.0f / sampleRate;
    blockSize_ = blockSize;
    // The coefficient depends on the sample period, so it is derived anew from the stored cutoff
    // once the new period is in place.
    setCutoff(parameters_[0]);
    for (ParamRamp& r : ramps_)
        r.prepare(sampleRate, blockSize);
    return true;
}

void FilterDJ::resume()
{
    IDSPCore4Tessaro::resume();
    snapRamps();
}

void FilterDJ::snapRamps()
{
    // A ramp under way stops too, so its step cannot carry the value past the target.
    for (ParamRamp& r : ramps_)
        r.snap();
    coefficient_ = ramps_[0].current;
}

void FilterDJ::reset()
{
    for (ChannelState& s : state_)
        s = ChannelState{};
    envelope_ = 0.0f;
    smoothedFeedback_ = 0.0f;
    // Makes the next block take the moving path in run even when no ramp is under way.
    firstBlock_ = true;
}

void FilterDJ::updateParameters()
{
    for (ParamRamp& r : ramps_)
        r.update();
}

// Cutoff and resonance glide through ramps, while the mode switches at once. The mode value is
// clamped to -1..9 before rounding, which keeps the integer conversion in range, and setMode then
// limits it to 0..8: 0.3125 becomes 2.5 and selects mode 2.
void FilterDJ::setParameter(uint32_t index, float value)
{
    if (!FXPLUGIN::IsAcceptedParameter(index, kParameterCount, value))
        return;
    parameters_[index] = value;
    if (index == 0)
        setCutoff(value);
    else if (index == 1)
        ramps_[2].setTarget(value);
    else
        setMode(djcore::RoundHalfEven(std::clamp(value * 8.0f, -1.0f, 9.0f)));
}

float FilterDJ::getParameter(uint32_t index) const
{
    if (index == 0)
        return extendedRange_ ? FilterDJExtRange::displayValue(0, parameters_[0]) : displayValue(0, parameters_[0]);
    if (index == 1)
        return parameters_[1];
    if (index == 2)
        return 8.0f * parameters_[2];
    return -1.0f;
}

// Takes over settings and ramp targets, not the audio state. The cast is unchecked, so the other
// core must be a FilterDJ. Its coefficient target was computed with its own sample period and
// cutoff range, so both have to match here.
void FilterDJ::copyStateFrom(const FXPLUGIN::IDSPCore4Tessaro& other)
{
    const auto& source = static_cast<const FilterDJ&>(other);
    std::copy(std::begin(source.parameters_), std::end(source.parameters_), std::begin(parameters_));
    setMode(source.mode_);
    for (int32_t i = 0; i < 3; ++i)
        ramps_[i].setTarget(source.ramps_[i].target);
}

// The quotient by 3 picks the character and the remainder the output, in the order low-pass,
// band-pass, high-pass: mode 5 is character 1 with the high-pass.
void FilterDJ::setMode(int32_t m)
{
    mode_ = std::clamp(m, 0, kModeCount - 1);
    const djcore::ModeConstants& k = djcore::kCharacters[mode_ / 3];
    character_ = k.character;
    threshold_ = djcore::Exp2Table::lookup(k.thresholdDb * djcore::kStepsPerDecibel + djcore::kUnityStep);
    resonanceOffset_ = k.resonanceOffset;
    resonanceRange_ = k.resonanceRange;
    gainA_ = k.gainA;
    gainB_ = k.gainB;
    const int32_t output = mode_ % 3;
    for (int32_t i = 0; i < 3; ++i)
        mix_[i] = i == output ? 1.0f : 0.0f;
}

float FilterDJ::cutoffFrequency(float v) const
{
    // Counted in MIDI notes and capped at 140, about 26.6 kHz. The normal range meets the cap near
    // v = 0.966; the extended one starts at note -20, about 2.6 Hz.
    const float note = extendedRange_ ? std::min(159.817f * v - 20.0f, 140.0f) : std::min(145.0f * v, 140.0f);
    return djcore::Exp2Table::lookup(5.0f * note + djcore::kPitchOrigin);
}

void FilterDJ::setCutoff(float v)
{
    const float hz = cutoffFrequency(v);
    const float u = std::max(hz, 0.0f) * samplePeriod_;
    const float u2 = u * u;
    // tan(pi u) by polynomial: finite above the Nyquist frequency too.
    const float g = extendedRange_ ? ((12.987881f * u2 + 3.2898684f) * u2 + 1.0f) * 3.1415927f * u
                                   : (40.802628f * u2 * u2 + 10.335426f * u2 + 3.1415927f) * u;
    // One setting feeds two ramps: the stages need the coefficient, resonanceScale needs the
    // frequency in Hz.
    ramps_[0].setTarget(g);
    ramps_[1].setTarget(hz);
}

// Scales the feedback by cutoff: 0.68 at 24 Hz and below, 1.0 between 70 and 85 Hz, 0.86 from 130
// Hz up. The clamps hold the curve constant outside 24..130 Hz.
float FilterDJ::resonanceScale(float hz) const
{
    const float f1 = std::clamp(hz, 85.0f, 130.0f) - 130.0f;
    const float f2 = std::clamp(hz, 24.0f, 70.0f) - 70.0f;
    return 0.86f - 0.0031111108f * f1 + 0.005982609f * f2 - 0.00002164251f * f1 * f2;
}

void FilterDJ::process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void*, int32_t)
{
    const int32_t channels = std::clamp(numInputs, 0, kMaxChannels);
    const auto frames = static_cast<int32_t>(std::min<uint32_t>(numFrames, 1u << 30));
    if (frames <= 0)
        return;
    // Character 1 is split once more because mode 4 gets by with two stages, while modes 3 and 5
    // run three.
    if (character_ == 0)
        run<0, false>(inputs, outputs, channels, frames);
    else if (character_ == 2)
        run<2, false>(inputs, outputs, channels, frames);
    else if (mode_ == 4)
        run<1, true>(inputs, outputs, channels, frames);
    else
        run<1, false>(inputs, outputs, channels, frames);
    firstBlock_ = false;
    settleAfterBlock(channels);
}

template <int Character, bool Mode4>
void FilterDJ::run(const float* const* inputs, float* const* outputs, int32_t channels, int32_t frames)
{
    const bool moving = firstBlock_ || ramps_[0].ramping || ramps_[1].ramping || ramps_[2].ramping;
    // Without a moving ramp the cutoff, and so its scale, is constant for the call.
    if (!moving)
        resonanceScale_ = resonanceScale(ramps_[1].current);
    const float wLP = mix_[0], wBP = mix_[1], wHP = mix_[2];
    const float inverseChannels = channels > 0 ? 1.0f / static_cast<float>(channels) : 0.0f;
    // Loudness and resonance amount follow the resonance ramp alone.
    const auto gainOf = [&](float R) {
        // In dB this is -gainA * R for low-pass and high-pass and -gainB * R * R for band-pass:
        // character 0 at R = 24 gives -2.4 and -8.64 dB.
        return djcore::Exp2Table::lookup(djcore::kUnityStep +
                                         djcore::kStepsPerDecibel * ((gainA_ - gainB_ * R) * wBP - gainA_) * R);
    };
    const auto amountOf = [&](float R) {
        // Character 1 at full resonance gives 24 - 6 = 18 dB, a factor of 7.94.
        return djcore::Exp2Table::lookup((R - resonanceOffset_) * djcore::kStepsPerDecibel + djcore::kUnityStep);
    };
    float gain = gainOf(ramps_[2].current * resonanceRange_);
    float T = amountOf(ramps_[2].current * resonanceRange_);
    for (int32_t i = 0; i < frames; ++i)
    {
        if (moving)
            for (ParamRamp& r : ramps_)
                r.advance();
        const float g = ramps_[0].current;
        coefficient_ = g;
        const float p = ramps_[2].current;
        const float R = p * resonanceRange_;
        // This is the feedback of the previous frame. At 0 the damping d is 2; towards 1 it
        // approaches 0 and the peak sharpens.
        const float d = 2.0f * (1.0f - feedback_);
        djcore::StageCoefficients k;
        k.g = g;
        k.e1 = d + 2.0f * g;
        k.e2 = d * g + g * g;
        k.e3 = 1.0f / (1.0f + k.e2);
        if (moving)
        {
            gain = gainOf(R);
            T = amountOf(R);
        }
        float sum = 0.0f;
        for (int32_t ch = 0; ch < channels; ++ch)
        {
            Stage* st = state_[ch].stage;
            // Read before the output is written, so a channel can be filtered in place.
            const float x = inputs[ch][i];
            const djcore::StageOut s1 = djcore::RunStage(st[0], x, k);
            float y;
            float band;
            if constexpr (Character == 0)
            {
                // Without feedback d is 2 and the band-pass peaks at 1/2; the factor 2 brings it
                // to unity.
                y = wLP * s1.lp + wBP * 2.0f * s1.bp + wHP * s1.hp;
                band = 2.0f * s1.bp;
            }
            else if constexpr (Character == 2)
            {
                // The band-pass runs through a second stage, and the result is added to the
                // low-pass or high-pass in proportion to the resonance.
                const djcore::StageOut s2 = djcore::RunStage(st[1], 2.0f * s1.bp, k);
                const float peak = p * s2.bp;
                y = wLP * (s1.lp + peak) + wBP * 2.0f * s2.bp + wHP * (s1.hp + peak);
                band = 2.0f * s2.bp;
            }
            else
            {
                const float first = wLP * s1.lp + wBP * 2.0f * s1.bp + wHP * s1.hp;
                const djcore::StageOut s2 = djcore::RunStage(st[1], first, k);
                if constexpr (Mode4)
                {
                    y = 2.0f * s2.bp;
                    band = y;
                }
                else
                {
                    // In modes 3 and 5 the second stage carries the low-pass or high-pass cascade,
                    // so the follower needs a band-pass cascade of its own. In mode 4 the second
                    // stage already is one.
                    const djcore::StageOut s3 = djcore::RunStage(st[2], 2.0f * s1.bp, k);
                    y = wLP * s2.lp + wBP * 2.0f * s3.bp + wHP * s2.hp;
                    band = 2.0f * s3.bp;
                }
            }
            outputs[ch][i] = y * gain;
            sum += band;
        }
        // With no channel there is no band-pass level to follow.
        if (channels > 0)
        {
            // The signed bands are averaged before the magnitude is taken, giving one level for
            // all channels. A rise is taken at once, a fall is smoothed.
            float level = std::fabs(sum * inverseChannels);
            if (level < envelope_)
                level = envelope_ + (level - envelope_) * djcore::kEnvelopeRelease * samplePeriod_;
            envelope_ = level;
        }
        const float L = std::min(std::max(threshold_, envelope_), 1e8f);
        // Up to the threshold, L equals threshold_ and this is 1 - 1 / T: T = 15.85 gives 0.937.
        // An envelope ten times the threshold gives 1 - 1 / 2.485 = 0.598. With T below 1, as at
        // resonance 0 in characters 1 and 2, the inner value is negative and max holds it at 0.
        const float fb = std::max(0.0f, 1.0f - 1.0f / ((T - 1.0f) * threshold_ / L + 1.0f));
        smoothedFeedback_ = smoothedFeedback_ + (fb - smoothedFeedback_) * djcore::kFeedbackSmoothing * samplePeriod_;
        if (moving)
            resonanceScale_ = resonanceScale(ramps_[1].current);
        feedback_ = smoothedFeedback_ * resonanceScale_;
    }
}

void FilterDJ::settleAfterBlock(int32_t channels)
{
    // Damaged input must not stay in the state: the channel starts over.
    for (int32_t ch = 0; ch < channels; ++ch)
    {
        Stage* st = state_[ch].stage;
        bool sound = true;
        for (int32_t s = 0; s < 3; ++s)
            sound = sound && filter_state::Sound(st[s].a) && filter_state::Sound(st[s].b) && filter_state::Sound(st[s].c);
        if (!sound)
        {
            state_[ch] = ChannelState{};
            continue;
        }
        for (int32_t s = 0; s < 3; ++s)
            for (float* v : {&st[s].a, &st[s].b, &st[s].c})
                *v = FlushTiny(*v);
    }
    // The follower mixes all channels, so one damaged channel can spoil it for the others; its
    // three values restart together.
    if (!filter_state::Sound(envelope_) || !filter_state::Sound(smoothedFeedback_) || !filter_state::Sound(feedback_))
    {
        envelope_ = 0.0f;
        smoothedFeedback_ = 0.0f;
        feedback_ = 0.0f;
    }
    if (envelope_ < kTinyFilterState)
        envelope_ = 0.0f;
}

void FilterDJ::getMagnitudeResponse(double* values, int32_t count) const { computeResponse(values, count, true); }

void FilterDJ::computeResponse(double* values, int32_t count, bool overwrite) const
{
    if (values == nullptr || count <= 0)
        return;
    const double fc = extendedRange_ ? FilterDJExtRange::displayValue(0, parameters_[0]) : displayValue(0, parameters_[0]);
    const double w0 = 2.0 * std::numbers::pi * fc;
    const double p1 = parameters_[1];
    const float R = parameters_[1] * resonanceRange_;
    const double gain =
        djcore::Exp2Table::lookup(djcore::kUnityStep + djcore::kStepsPerDecibel * ((gainA_ - gainB_ * R) * mix_[1] - gainA_) * R);
    for (int32_t k = 0; k < count; ++k)
    {
        // Ten octaves on a logarithmic axis: k = 0 is 21.5 Hz, k = count / 2 is 689 Hz, and the
        // end at about 22.05 kHz is not reached.
        const double f = std::exp2(10.0 * k / count + 4.4285);
        const std::complex<double> s(0.0, 2.0 * std::numbers::pi * f);
        // A linear model damped by the resonance parameter itself; the follower and the saturation
        // do not enter.
        const std::complex<double> D = s * s + (1.0 - p1) * w0 * s + w0 * w0;
        const std::complex<double> lp = w0 * w0 / D;
        const std::complex<double> bp = w0 * s / D;
        const std::complex<double> hp = s * s / D;
        std::complex<double> h;
        switch (mode_)
        {
        case 0: h = lp; break;
        case 1: h = bp; break;
        case 2: h = hp; break;
        case 3: h = lp * lp; break;
        case 4: h = bp * bp; break;
        case 5: h = hp * hp; break;
        case 6: h = lp + (p1 / 2.0) * bp * bp; break;
        case 7: h = bp * bp; break;
        default: h = hp + (p1 / 2.0) * bp * bp; break;
        }
        const double v = std::abs(h) * gain;
        values[k] = overwrite ? v : values[k] * v;
    }
}

float FilterDJ::displayValue(uint32_t index, float v)
{
    if (index == 0)
        return djcore::Exp2Table::lookup(725.0f * v + djcore::kPitchOrigin);
    if (index == 1)
        return v;
    if (index == 2)
        return 8.0f * v;
    return -1.0f;
}

float FilterDJ::normalizedValue(uint32_t index, float x)
{
    // Inverts displayValue: 440 Hz is MIDI note 69 and gives 69 / 145 = 0.476.
    if (index == 0)
        return std::log(x) * 0.11939545f - 0.25087118f;
    if (index == 1)
        return x;
    if (index == 2)
        return x / 8.0f;
    return -1.0f;
}

float FilterDJExtRange::displayValue(uint32_t index, float v)
{
    // The same line as the extended branch of cutoffFrequency: 5 * 159.817 steps, starting 100
    // steps, or 20 semitones, below note 0.
    if (index == 0)
        return djcore::Exp2Table::lookup(799.085f * v + 1281.8816f);
    return FilterDJ::displayValue(index, v);
}

float FilterDJExtRange::normalizedValue(uint32_t index, float x)
{
    // 440 Hz gives (69 + 20) / 159.817 = 0.557.
    if (index == 0)
        return std::log(x) * 0.10832602f - 0.1024692f;
    return FilterDJ::normalizedValue(index, x);
}

} // namespace OV::TESSAROFX
