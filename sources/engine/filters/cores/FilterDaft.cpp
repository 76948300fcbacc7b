/*
 * Filters the channels at twice the sample rate through a driven, saturating input and a two-pole
 * filter with a clipped resonance loop. The setters write targets for four smoother lanes, while
 * the mode sets two output weights directly. updateParameters ticks the smoother, and process adds
 * the lane steps at each doubled-rate sample while chunks pass through upsampler, render step and
 * downsampler. The lanes hold plain quantities such as Hz, and the filter coefficients are
 * computed from them sample by sample.
 */
#include "engine/filters/cores/FilterDaft.h"
#include "engine/filters/cores/CoreSmoothing.h"
#include "engine/filters/cores/ResampledChunks.h"

#include "dsp/Exp2Table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <iterator>

namespace OV::TESSAROFX {

namespace {

using OV::DSP::Exp2Table;

// Runs from 26 Hz at 0 (MIDI note 20) up 125 semitones at 5 table steps each. At 1 this is about
// 35.5 kHz, which setCutoff limits to 30 kHz.
float CutoffHz(float value) { return Exp2Table::lookup(625.0f * value + 1481.8816f); }

} // namespace

FilterDaft::FilterDaft()
{
    numInputs = 2;
    numOutputs = 2;
    setDrive(0.0f);
}

bool FilterDaft::init()
{
    ClearSmoother(smoother);
    std::fill(std::begin(parameters), std::end(parameters), 0.0f);
    driveDisplay = 0.0f;
    cutoffDisplay = 0.5f;
    resonanceDisplay = 0.5f;
    // A drive never given is 0 dB, not silence: preparing again for a new
    // rate must not mute the filter until the engine sends the drive.
    setDrive(0.0f);
    reset();
    return true;
}

bool FilterDaft::setSampleRate(float rate, int32_t block)
{
    storeRate(rate, block);
    // The doubled rate also times the ramp: at 48 kHz with blocks of 32 frames, 192 / 64 + 0.5 =
    // 3.5 gives 3 control blocks.
    doubledRate = 2.0f * rate;
    doubledPeriod = 1.0f / doubledRate;
    // The ramp advances once per doubled-rate sample and lasts about 2 ms.
    SetRampLength(smoother, 2.0f * rate * 0.002f / (2.0f * static_cast<float>(blockSize)) + 0.5f, 2 * blockSize);
    upsampler.configure(rate, 2, 1, kMaxChannels);
    downsampler.configure(doubledRate, 1, 2, kMaxChannels);
    setCutoff(parameters[1]);
    return true;
}

void FilterDaft::resume()
{
    IDSPCore4Tessaro::resume();
    smoother.snapToTarget();
}

// Clears the audio memory including the resamplers; settings and ramps stay.
void FilterDaft::reset()
{
    std::fill(std::begin(y1), std::end(y1), 0.0f);
    std::fill(std::begin(y2), std::end(y2), 0.0f);
    std::fill(std::begin(feedback), std::end(feedback), 0.0f);
    std::fill(std::begin(work), std::end(work), 0.0f);
    upsampler.reset();
    downsampler.reset();
}

void FilterDaft::process(const float* const* inputs, float* const* outputs, uint32_t frames, const void*, int32_t)
{
    const int32_t channels = std::clamp(numInputs, 0, kMaxChannels);
    // Without frames, channels or a positive rate the outputs stay untouched. The negated
    // comparison also catches a NaN rate.
    if (frames == 0 || channels == 0 || !(sampleRate > 0.0f) || !std::isfinite(doubledPeriod))
        return;
    const float t = doubledPeriod;
    const float lowPass = lowPassWeight;
    const float highPass = highPassWeight;
    for (int32_t ch = 0; ch < channels; ++ch)
    {
        // Every channel starts from the same lane values; the stored smoother
        // advances once, with the last channel.
        std::array<float, 4> lanes = smoother.current;
        const std::array<float, 4> steps = smoother.increment;
        float s1 = y1[ch];
        float s2 = y2[ch];
        float c = feedback[ch];
        // States and lanes are locals captured by reference, so they carry on from one chunk to
        // the next within a block.
        const auto render = [&](uint32_t count) {
            for (uint32_t i = 0; i < count; ++i)
            {
                for (int lane = 0; lane < 4; ++lane)
                    lanes[lane] += steps[lane];
                const float A = lanes[DriveLane];
                const float F = lanes[CutoffLane];
                const float C = lanes[FeedbackLane];
                const float q = lanes[ResonanceLane];
                // tan(pi F t) and tan(pi F t / 2) by series.
                const float u = F * t;
                const float u2 = u * u;
                const float g = ((12.987881f * u2 + 3.2898684f) * u2 + 1.0f) * 3.1415927f * u;
                const float h = ((0.81174254f * u2 + 0.8224671f) * u2 + 1.0f) * 1.5707964f * u;
                // With q within 0..1, k is at most 0.8 and the damping d stays at 0.4 or more.
                const float k = 0.8f * q;
                const float d = 2.0f * (1.0f - k);
                const float E = d * g + g * g;
                const float S = 1.0f / (1.0f + E);
                // The low-pass output is linear in the filter's input: H * input + (J - H * V).
                // The loop below is solved from this.
                const float H = g * g * S;
                const float P = 1.0f / (1.0f + g);
                const float J = 2.0f * s2 + 2.0f * s1 * g;
                const float V = 2.0f * s1 * d + J;
                const float x0 = 0.6f * A * work[i];
                // Solves the resonance loop for the present sample with clipping left out, instead
                // of feeding back the last output and adding a delay. P and H stay below 1 and k
                // at most 0.8, so the divisor stays positive.
                const float v = k * ((x0 - 2.0f * P * c) * H + (J - H * V)) / (1.0f - P * k * H);
                const float w = v - (h * v + 2.0f * c) * P;
                c = c + h * w;
                const float wc = std::clamp(w, -1.0f, 1.0f);
                // The parabola flattens out at +-1 with the value +-0.5, so the resonance adds at
                // most C / 2, which is 0.8 for the largest C of 1.6.
                const float driven = x0 + C * wc * (1.0f - 0.5f * std::fabs(wc));
                float z = std::clamp(driven, -4.0f, 4.0f);
                // The same shape on a wider range: slope 0 at +-4, where the result is +-2.
                z = z * (1.0f - 0.125f * std::fabs(z));
                // Equal to s1 + g * (z - V) * S, because S is 1 / (1 + E).
                const float s1Next = s1 + g * (z - (V + z * E) * S);
                const float s2Next = s2 + g * (s1Next + s1);
                // With halved states, old plus new state is the integrator's output, so no factor
                // 2 is needed.
                const float lp = s2 + s2Next;
                s1 = s1Next;
                s2 = s2Next;
                // The last factor lowers the level as resonance grows, from 1.8 at q = 0 to 0.6 at
                // q = 1.
                work[i] = (highPass * (z - lp) + lowPass * lp) * (1.8f - 1.1999999f * q * q);
            }
        };
        resampled::ProcessChannel(
            upsampler, downsampler, work, kChunk, 2, inputs[ch], outputs[ch], frames, static_cast<unsigned>(ch),
            render, [&] { return filter_state::Sound(s1) && filter_state::Sound(s2) && filter_state::Sound(c); },
            [&] { s1 = s2 = c = 0.0f; });
        y1[ch] = FlushTiny(s1);
        y2[ch] = FlushTiny(s2);
        feedback[ch] = FlushTiny(c);
        if (ch == channels - 1)
            smoother.current = lanes;
    }
}

void FilterDaft::updateParameters() { smoother.tick(); }

void FilterDaft::setParameter(uint32_t index, float value)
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
    {
        // Rises quickly at first and flattens towards 1: 0.5 gives 0.75.
        const float q = 1.0f - (1.0f - value) * (1.0f - value);
        resonanceDisplay = q;
        smoother.target[ResonanceLane] = q;
        smoother.request();
        break;
    }
    default:
        // Truncation puts the switch at 0.5: 0.49 stays low-pass, 0.5 selects high-pass.
        setMode(static_cast<int32_t>(std::clamp(2.0f * value, 0.0f, 1.0f)));
        break;
    }
}

float FilterDaft::getParameter(uint32_t index) const
{
    switch (index)
    {
    case 0:
        return driveDisplay;
    case 1:
        return cutoffDisplay;
    case 2:
        return resonanceDisplay;
    case 3:
        return static_cast<float>(mode);
    default:
        return -1.0f;
    }
}

void FilterDaft::copyStateFrom(const IDSPCore4Tessaro& other)
{
    // The cast is unchecked, so the other core must be a FilterDaft. The lanes do not depend on
    // the sample rate, so their targets can be copied as they are; the filter memory is not taken
    // over.
    const auto& source = static_cast<const FilterDaft&>(other);
    std::copy(std::begin(source.parameters), std::end(source.parameters), std::begin(parameters));
    driveDisplay = source.driveDisplay;
    cutoffDisplay = source.cutoffDisplay;
    resonanceDisplay = source.resonanceDisplay;
    mode = source.mode;
    lowPassWeight = source.lowPassWeight;
    highPassWeight = source.highPassWeight;
    smoother.target = source.smoother.target;
    smoother.request();
}

int32_t FilterDaft::getLatency() const
{
    if (upsampler.mode == PolyphaseResampler::None || downsampler.mode == PolyphaseResampler::None)
        return 0;
    // The downsampler's delay counts doubled-rate samples, hence the division.
    return static_cast<int32_t>(upsampler.latencySamples + downsampler.latencySamples / downsampler.decimation);
}

int32_t FilterDaft::setMode(int32_t value)
{
    mode = std::clamp(value, 0, 1);
    // The weights are not smoothed; a new mode applies in full from the next process call.
    lowPassWeight = mode == 0 ? 1.0f : 0.0f;
    highPassWeight = mode == 1 ? 1.0f : 0.0f;
    return mode;
}

void FilterDaft::setDrive(float value)
{
    driveDisplay = 12.0f * value;
    // 119.58941 steps are 12 dB at 9.965784 steps each: value 0 gives a factor of 1, value 1 gives
    // 3.98.
    smoother.target[DriveLane] = Exp2Table::lookup(119.58941f * value + 1200.0f);
    smoother.request();
}

void FilterDaft::setCutoff(float value)
{
    const float hz = std::clamp(CutoffHz(value), 1.0f, 30000.0f);
    cutoffDisplay = hz;
    smoother.target[CutoffLane] = hz;
    // The feedback amount falls as the cutoff rises, from about 1.6 in the bass to 0.8 at 28 kHz
    // and above; 1 kHz gives 1.571.
    smoother.target[FeedbackLane] = 1.6f - std::min(0.5f * hz, 14000.0f) * 0.000057142857f;
    smoother.request();
}

void FilterDaft::getMagnitudeResponse(double* values, int32_t count) const
{
    if (values == nullptr || count <= 0)
        return;
    constexpr double kPi = 3.14159265358979323846;
    const double fc = static_cast<double>(CutoffHz(parameters[1]));
    const double w0 = 2.0 * kPi * fc;
    // The loop's high-pass sits at half the cutoff, as h does in process, here capped at 20 kHz.
    const double wh = std::min(kPi * fc, 2.0 * kPi * 20000.0);
    const double q = static_cast<double>(resonanceDisplay);
    const double drive = static_cast<double>(Exp2Table::lookup(driveDisplay * 9.965784f + 1200.0f));
    // The input stage's fixed 0.6 belongs to the level too: without it the
    // display stood 4.4 dB above what the filter plays.
    const double level = 0.6 * drive * static_cast<double>(1.8f - 1.1999999f * resonanceDisplay * resonanceDisplay);
    for (int32_t k = 0; k < count; ++k)
    {
        const double f = std::exp2(10.0 * static_cast<double>(k) / static_cast<double>(count) + 4.4285);
        const std::complex<double> s(0.0, 2.0 * kPi * f);
        const std::complex<double> lp = w0 * w0 / (s * s + (1.0 - q) * w0 * s + w0 * w0);
        const std::complex<double> hp1 = s / (s + wh);
        const std::complex<double> loop = 1.0 / (1.0 + hp1 * lp);
        // The high-pass type is the loop's input signal minus the low-pass, matching z - lp in
        // process.
        const std::complex<double> response = mode == 0 ? lp * loop : loop - lp * loop;
        values[k] = std::abs(response) * level;
    }
}

float FilterDaft::displayValue(uint32_t index, float value)
{
    switch (index)
    {
    case 0:
        return 12.0f * value;
    case 1:
        return CutoffHz(value);
    case 2:
        return 1.0f - (1.0f - value) * (1.0f - value);
    case 3:
        return 2.0f * value;
    default:
        return -1.0f;
    }
}

float FilterDaft::normalizedValue(uint32_t index, float value)
{
    switch (index)
    {
    case 0:
        return value / 12.0f;
    case 1:
        // A frequency of 0 Hz or less is the bottom of the range.
        return value > 0.0f ? std::log(value) * 0.13849872f - 0.45101056f : 0.0f;
    case 2:
        // Inverts the curve of setParameter: 0.75 gives 0.5. The min keeps the root's argument
        // from going negative.
        return 1.0f - std::sqrt(1.0f - std::min(value, 1.0f));
    case 3:
        // Mode 1 gives 0.5, the smallest value that setParameter turns into the high-pass.
        return value / 2.0f;
    default:
        return -1.0f;
    }
}

} // namespace OV::TESSAROFX
