/*
 * Measures each channel by itself and keeps the highest result in dB. Peak mode scans the samples
 * directly; the other two slide a frame over the channel and keep the loudest mean square, the
 * loudness mode after filtering the channel first. Seconds become sample counts once, before the
 * channel loop, so the channels share the same framing.
 */
#include "tagging/LevelMeasure.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace ov::dsp {

void check_frame_hop(float window, float hop)
{
    // The negated test also rejects NaN, for which every ordered comparison is false.
    if (!(window > 0.0f))
        throw std::runtime_error(fmt::format("invalid frameSize, got {}, expected positive number", window));
    if (!(hop > 0.0f))
        throw std::runtime_error(fmt::format("invalid hopSize, got {}, expected positive number", hop));
}

aligned_vector k_weighting(const aligned_vector& signal, float sampleRate)
{
    aligned_vector out(signal.size());
    // The bilinear transform's tangent ties the coefficients to the sample rate. The shelf built
    // from it has gain 1 at DC, where the b and the a sums both equal 4 k2 / a0, and 1.58 (about 4
    // dB) at Nyquist.
    const float k = std::tan(5284.0645f / sampleRate);
    const float k2 = k * k;
    const float a0 = k2 + 1.4084507f * k + 1.0f;
    const float b0 = (k2 + 1.774648f * k + 1.58f) / a0;
    const float b1 = 2.0f * (k2 - 1.58f) / a0;
    const float b2 = (k2 - 1.774648f * k + 1.58f) / a0;
    const float a1 = 2.0f * (k2 - 1.0f) / a0;
    const float a2 = (k2 - 1.4084507f * k + 1.0f) / a0;
    const float kh = std::tan(119.80637f / sampleRate);
    const float g = kh / (1.0f + kh);
    float s1 = 0.0f, s2 = 0.0f, z1 = 0.0f, z2 = 0.0f;
    for (size_t i = 0; i < signal.size(); ++i) {
        const float x = signal[i];
        const float u = b0 * x + s1;
        // s1 takes the old s2, so s2 must be updated after it.
        s1 = b1 * x + s2 - a1 * u;
        s2 = b2 * x - a2 * u;
        // Each section tracks the low part in a trapezoidal integrator and subtracts it; the
        // second works on the first one's output.
        const float t = (u - z1) * g;
        const float low = z1 + t;
        z1 = low + t;
        const float h = u - low;
        const float t2 = (h - z2) * g;
        const float low2 = z2 + t2;
        z2 = low2 + t2;
        out[i] = h - low2;
    }
    return out;
}

} // namespace ov::dsp

namespace ov::tagging {

namespace {

constexpr float kLoudnessOffsetDb = 0.691f;

float levelDb(float sumOfSquares, size_t count)
{
    // Silence gives log10(0), which is -infinity; a constant 0.5 gives about -6 dB.
    return 20.0f * std::log10(float(std::sqrt(double(sumOfSquares) / double(count))));
}

float peakDb(const ov::dsp::aligned_vector& x)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::max(peak, std::fabs(v));
    return 20.0f * std::log10(peak);
}

// The loudest frame of `frame` samples every `hop`, or the whole signal when shorter.
float loudestFrameDb(const ov::dsp::aligned_vector& x, size_t frame, size_t hop)
{
    // Without this an empty channel would divide 0 by 0 and give NaN.
    if (x.empty())
        return -std::numeric_limits<float>::infinity();
    auto sumOfSquares = [&](size_t from, size_t count) {
        float total = 0.0f;
        for (size_t i = from; i < from + count; ++i)
            total += x[i] * x[i];
        return total;
    };
    if (x.size() < frame)
        return levelDb(sumOfSquares(0, x.size()), x.size());
    float loudest = -std::numeric_limits<float>::infinity();
    // Only whole frames count: 10 samples with frame 4 and hop 3 start at 0, 3 and 6.
    for (size_t start = 0; start + frame <= x.size(); start += hop)
        loudest = std::max(loudest, levelDb(sumOfSquares(start, frame), frame));
    return loudest;
}

size_t secondsToSamples(float sampleRate, float seconds)
{
    // Halves away from zero; at least one sample so that the frames advance.
    return std::max<size_t>(1, size_t(std::llround(double(sampleRate) * double(seconds))));
}

} // namespace

float measureLevel(const ov::dsp::channel_buffers& channels, float sampleRate, int mode, float window, float hop)
{
    ov::dsp::check_frame_hop(window, hop);
    // Checked before the cast, so the switch meets only the three named modes.
    if (mode < int(LevelMode::Rms) || mode > int(LevelMode::Loudness))
        return 0.0f;
    const size_t frame = secondsToSamples(sampleRate, window);
    const size_t step = secondsToSamples(sampleRate, hop);
    float result = -std::numeric_limits<float>::infinity();
    for (const ov::dsp::aligned_vector& channel : channels) {
        float v = 0.0f;
        switch (LevelMode(mode)) {
        case LevelMode::Peak:
            v = peakDb(channel);
            break;
        case LevelMode::Rms:
            v = loudestFrameDb(channel, frame, step);
            break;
        case LevelMode::Loudness:
            v = loudestFrameDb(ov::dsp::k_weighting(channel, sampleRate), frame, step) - kLoudnessOffsetDb;
            break;
        }
        result = std::max(result, v);
    }
    return result;
}

} // namespace ov::tagging
