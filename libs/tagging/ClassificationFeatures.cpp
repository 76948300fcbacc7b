/*
 * Provides the stateless measurements that the sample analysis is built from. follow_envelope
 * turns a signal into the curve that active_range and attack_range are meant to search, and
 * log_attack_time turns a pair of indexes into a duration. frame_signal cuts a signal into
 * overlapping or adjacent frames, and frame_mean and frame_stddev condense such a list into one
 * value per position. The remaining functions describe a single vector by its shape.
 */
#include "tagging/ClassificationFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ov::dsp {

bool normalize_peak(aligned_vector& signal)
{
    if (signal.empty())
        return false;
    const auto [smallest, largest] = std::minmax_element(signal.begin(), signal.end());
    const float c = std::max(std::fabs(*largest), std::fabs(*smallest));
    // A practically silent signal is left unscaled, as dividing by its peak would only blow up
    // noise.
    if (c < kFeatureEpsilon)
        return false;
    for (float& v : signal)
        v /= c;
    return true;
}

aligned_vector follow_envelope(const aligned_vector& signal, float sampleRate, float attackMs, float releaseMs)
{
    // The share of the old value kept per sample: 10 ms at 22050 Hz is 220.5 samples, giving about
    // 0.9955. The floor prevents a division by zero for a time of 0 ms.
    const float a = std::exp(-1.0f / std::max(kFeatureEpsilon, sampleRate * attackMs * 0.001f));
    const float r = std::exp(-1.0f / std::max(kFeatureEpsilon, sampleRate * releaseMs * 0.001f));
    aligned_vector envelope(signal.size());
    float e = 0.0f;
    for (size_t i = 0; i < signal.size(); ++i) {
        const float x = std::fabs(signal[i]);
        // A rising input follows the attack coefficient, a falling one the release.
        e = x > e ? (1.0f - a) * x + a * e : (1.0f - r) * x + r * e;
        envelope[i] = e;
    }
    return envelope;
}

index_range active_range(const aligned_vector& envelope, float levelDb)
{
    if (envelope.empty())
        return {0, 0};
    const float m = *std::max_element(envelope.begin(), envelope.end());
    // Decibels of amplitude: -40 dB means 0.01 of the maximum.
    const float threshold = std::pow(10.0f, levelDb / 20.0f) * m;
    size_t first = 0;
    // Neither loop checks bounds: both stop at the maximum at the latest, which requires a level
    // of at most 0 dB and a non-negative envelope.
    while (envelope[first] < threshold)
        ++first;
    size_t last = envelope.size() - 1;
    while (envelope[last] < threshold)
        --last;
    return {first, last};
}

index_range attack_range(const aligned_vector& y)
{
    if (y.empty())
        return {0, 0};
    const size_t n = y.size();
    const size_t peakAt = size_t(std::max_element(y.begin(), y.end()) - y.begin());
    const float m = y[peakAt];
    if (peakAt < 2)
        return {0, peakAt};
    std::array<size_t, 11> pos{};
    // pos[i] is the first index that reaches i tenths of the maximum. The thresholds rise, so for
    // a non-negative curve the positions never go back and the differences below cannot wrap.
    for (size_t i = 0; i < pos.size(); ++i) {
        const float theta = (float(i) / 10.0f) * m;
        const auto at = std::find_if(y.begin(), y.end(), [theta](float v) { return v >= theta; });
        pos[i] = at == y.end() ? n - 1 : size_t(at - y.begin());
    }
    std::array<size_t, 10> effort{};
    size_t total = 0;
    for (size_t k = 0; k < effort.size(); ++k) {
        effort[k] = pos[k + 1] - pos[k];
        total += effort[k];
    }
    // Three times the mean effort. If the ten steps take 100 samples in total, the limit is 30, so
    // a slow first step of 45 is cut from the attack.
    const float limit = (float(total) / 10.0f) * 3.0f;
    size_t ks = effort.size();
    size_t ke = 0;
    for (size_t k = 0; k < effort.size(); ++k) {
        // ks ends as the first step under the limit and ke as the last; slow steps between them
        // stay inside the attack.
        if (float(effort[k]) < limit) {
            ks = std::min(ks, k);
            ke = k;
        }
    }
    // Happens only when total is 0, since otherwise at least one step lies below three times the
    // mean.
    if (ks == effort.size())
        return {0, *std::max_element(pos.begin(), pos.end())};
    const auto from = y.begin();
    // The + 1 includes the upper position in the search. The start moves to the lowest value of
    // the first kept step, the end to the highest of the last.
    const size_t start = size_t(std::min_element(from + pos[ks], from + pos[ks + 1] + 1) - from);
    const size_t end = size_t(std::max_element(from + pos[ke], from + pos[ke + 1] + 1) - from);
    return {start, end};
}

float log_attack_time(size_t start, size_t end)
{
    // Both ends count, so 0 to 2204 is 2205 samples, 100 ms at 22050 Hz, and the result is 2.
    // Shorter spans are treated as two samples.
    const int32_t duration = int32_t(end) - int32_t(start) + 1;
    return std::log10(float(std::max(duration, 2)) * 1000.0f / 22050.0f);
}

frame_list frame_signal(const aligned_vector& signal, size_t frameLength, size_t hop)
{
    // Frames are centred on multiples of the hop: 1000 samples with a hop of 512 give 2 frames,
    // and with a length of 1024 the first starts at -512. Positions outside the signal stay zero,
    // and the signed arithmetic allows for the negative start.
    const size_t count = signal.size() / hop + 1;
    const ptrdiff_t half = ptrdiff_t(frameLength / 2);
    frame_list frames(count, aligned_vector(frameLength, 0.0f));
    for (size_t k = 0; k < count; ++k) {
        const ptrdiff_t first = ptrdiff_t(k * hop) - half;
        for (size_t i = 0; i < frameLength; ++i) {
            const ptrdiff_t at = first + ptrdiff_t(i);
            if (at >= 0 && at < ptrdiff_t(signal.size()))
                frames[k][i] = signal[size_t(at)];
        }
    }
    return frames;
}

moments_result moments(const aligned_vector& x)
{
    if (x.empty())
        return {0.0f, 0.0f, 0.0f, 0.0f};
    const size_t n = x.size();
    // Shifting by the lowest value makes the weights non-negative, and scaling makes them sum to
    // 1, like a distribution. A constant input has a total of 0; the floor then avoids a division
    // by zero and the weights stay 0.
    const float lowest = *std::min_element(x.begin(), x.end());
    aligned_vector w(n);
    float total = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        w[i] = x[i] - lowest;
        total += w[i];
    }
    const float scale = 1.0f / std::max(total, kFeatureEpsilon);
    // Positions run from 0 to 1, so centroid and spread do not depend on the length.
    const float step = 1.0f / float(n - 1);
    float centroid = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        w[i] *= scale;
        centroid += w[i] * (float(i) * step);
    }
    float m2 = 0.0f, m3 = 0.0f, m4 = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        const float d = float(i) * step - centroid;
        m2 += w[i] * d * d;
        m3 += w[i] * d * d * d;
        m4 += w[i] * d * d * d * d;
    }
    const float spread = std::sqrt(m2);
    // The floor serves the two divisions; the spread itself is returned unfloored.
    const float floored = std::max(spread, kFeatureEpsilon);
    return {centroid, spread, m3 / (floored * floored * floored), m4 / (floored * floored * floored * floored)};
}

float spectral_flatness(const aligned_vector& x)
{
    const float root = 1.0f / float(x.size());
    float geometric = 1.0f;
    float total = 0.0f;
    for (float v : x) {
        // Multiplying the n-th roots instead of rooting the full product keeps many small values
        // from underflowing. A flat spectrum gives about 1.
        geometric *= std::pow(std::max(v, kFeatureEpsilon), root);
        total += v;
    }
    return geometric / std::max(total / float(x.size()), kFeatureEpsilon);
}

float percentile(aligned_vector x, float q)
{
    // Ten values with q = 0.5 give index 5, the sixth smallest. x must not be empty and q must
    // stay below 1. Taking x by value lets nth_element reorder it.
    const size_t index = size_t(float(x.size()) * q);
    std::nth_element(x.begin(), x.begin() + ptrdiff_t(index), x.end());
    return x[index];
}

aligned_vector frame_mean(const frame_list& frames)
{
    if (frames.empty())
        return {};
    // The first frame sets the width, so no other frame may be shorter.
    aligned_vector mean(frames.front().size(), 0.0f);
    for (const aligned_vector& frame : frames)
        for (size_t i = 0; i < mean.size(); ++i)
            mean[i] += frame[i];
    const float scale = 1.0f / float(frames.size());
    for (float& v : mean)
        v *= scale;
    return mean;
}

aligned_vector frame_stddev(const frame_list& frames)
{
    if (frames.empty())
        return {};
    const aligned_vector mean = frame_mean(frames);
    aligned_vector deviation(mean.size(), 0.0f);
    for (const aligned_vector& frame : frames)
        for (size_t i = 0; i < mean.size(); ++i)
            deviation[i] += (frame[i] - mean[i]) * (frame[i] - mean[i]);
    // Divides by the number of frames, not by one less, so a single frame gives 0.
    for (float& v : deviation)
        v = std::sqrt(v / float(frames.size()));
    return deviation;
}

aligned_vector linspace(float start, float stop, size_t count)
{
    // Both ends are included: 0 to 1 with 5 values steps by 0.25. The step needs a count of at
    // least 2.
    const float step = (stop - start) / float(count - 1);
    aligned_vector values(count);
    for (size_t i = 0; i < count; ++i)
        values[i] = float(i) * step + start;
    return values;
}

} // namespace ov::dsp
