#include "engine/processing/VoiceBufferOps.h"

#include "engine/processing/BVoice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

float FastExp2(float x)
{
    const float f = x - std::floor(x);
    const float scaled = (x + 127.0f - (f - f * f) * 0.33971f) * 8388608.0f;
    // Below the smallest exponent the pattern would go negative: flush to 0.
    if (!(scaled > 0.0f))
        return 0.0f;
    const uint32_t bits = scaled >= 4294967040.0f ? 0x7F800000u : static_cast<uint32_t>(scaled);
    float result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

void FastExp2Buffer(float* buffer, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        buffer[i] = FastExp2(buffer[i]);
}

void AddBuffer(float* destination, const float* source, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i)
        destination[i] += source[i];
}

void AddScaledBuffer(float* destination, const float* source, float gain, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i)
        destination[i] += source[i] * gain;
}

void CopyScaledBuffer(float* destination, const float* source, float gain, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i)
        destination[i] = source[i] * gain;
}

void ScaleBuffer(float* buffer, float gain, int32_t frames)
{
    if (std::fabs(gain - 1.0f) < 1e-5f)
        return;
    for (int32_t i = 0; i < frames; ++i)
        buffer[i] *= gain;
}

void MultiplyBuffer(float* buffer, const float* factors, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i)
        buffer[i] *= factors[i];
}

bool GainNeedsRamp(float target, float current)
{
    const double ratio = std::fabs(double(target) + 1e-12) / std::fabs(double(current) + 1e-12);
    return ratio < 0.999 || ratio > 1.001;
}

float WriteOnePoleRamp(float* out, float start, float target, float coefficient, int32_t frames)
{
    float g = start;
    for (int32_t i = 0; i < frames; ++i) {
        out[i] = g;
        g += (target - g) * coefficient;
    }
    return g;
}

void MixChannels(float* const* destinations, const float* const* sources, int32_t destinationCount,
                 int32_t sourceCount, int32_t frames, float gain, bool copy)
{
    if (destinationCount <= 0 || sourceCount <= 0)
        return;
    bool written[16] = {};
    const auto put = [&](int32_t d, int32_t s) {
        if (d >= 16)
            return;
        if (copy && !written[d])
            CopyScaledBuffer(destinations[d], sources[s], gain, frames);
        else
            AddScaledBuffer(destinations[d], sources[s], gain, frames);
        written[d] = true;
    };
    if (sourceCount <= destinationCount) {
        // Equal counts, one source everywhere and fewer sources all take i mod sources.
        for (int32_t d = 0; d < destinationCount; ++d)
            put(d, d % sourceCount);
    } else {
        for (int32_t s = 0; s < sourceCount; ++s)
            put(s % destinationCount, s);
    }
}

void ApplyBalance(float* channel, const float* pan, float offset, bool right, int32_t frames)
{
    if (pan == nullptr) {
        const float gain = right ? std::clamp(offset + 1.0f, 0.0f, 1.0f) : 1.0f - std::clamp(offset, 0.0f, 1.0f);
        ScaleBuffer(channel, gain, frames);
        return;
    }
    if (right) {
        for (int32_t i = 0; i < frames; ++i)
            channel[i] *= std::clamp(pan[i] + offset + 1.0f, 0.0f, 1.0f);
    } else {
        for (int32_t i = 0; i < frames; ++i)
            channel[i] *= 1.0f - std::clamp(pan[i] + offset, 0.0f, 1.0f);
    }
}

void UpsampleControlBuffer(float* out, const float* control, int32_t frames, bool write, BVoiceModSmoother& smoother,
                           int32_t phase)
{
    if (frames <= 0)
        return;
    const int32_t available = (frames + 31) / 32;
    if (!smoother.initialised) {
        smoother.previous = smoother.current = control[0];
        smoother.initialised = true;
    }
    int32_t next = 0;
    int32_t ph = phase & 31;
    constexpr float kStep = 1.0f / 32.0f;
    for (int32_t i = 0; i < frames; ++i) {
        if (ph == 0) {
            smoother.previous = smoother.current;
            smoother.current = control[std::min(next, available - 1)];
            ++next;
        }
        const float value = smoother.previous + (smoother.current - smoother.previous) * (float(ph) * kStep);
        out[i] = write ? value : out[i] * value;
        ph = (ph + 1) & 31;
    }
}
