#include "engine/renderdata/VoiceBufferOps.h"

#include "engine/renderdata/BVoice.h"
#include "engine/renderdata/PendingGainsWide.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

void MultiplyBuffer(float* buffer, const float* factors, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i)
        buffer[i] *= factors[i];
}

namespace {

// The mix of PendingGains::MixInto for K held gains; the loops are apart so
// that each runs four frames at a time.
template <int32_t K>
void MixGained(float* destination, const float* source, const float* g, float gain, bool copy, int32_t frames)
{
    const float g0 = K > 0 ? g[0] : 1.0f;
    const float g1 = K > 1 ? g[1] : 1.0f;
    const float g2 = K > 2 ? g[2] : 1.0f;
    const float g3 = K > 3 ? g[3] : 1.0f;
    const auto gained = [=](float x) {
        if constexpr (K > 0)
            x = x * g0;
        if constexpr (K > 1)
            x = x * g1;
        if constexpr (K > 2)
            x = x * g2;
        if constexpr (K > 3)
            x = x * g3;
        return x;
    };
    if (copy && gain == 1.0f) {
        for (int32_t i = 0; i < frames; ++i)
            destination[i] = gained(source[i]);
    } else if (copy) {
        for (int32_t i = 0; i < frames; ++i)
            destination[i] = gained(source[i]) * gain;
    } else if (gain == 1.0f) {
        for (int32_t i = 0; i < frames; ++i)
            destination[i] = destination[i] + gained(source[i]);
    } else {
        for (int32_t i = 0; i < frames; ++i)
            destination[i] = destination[i] + gained(source[i]) * gain;
    }
}

// Both channels of PendingGains::MixPairInto with K held gains each; with
// Scale the routing gains are multiplied in (neither is 1).
template <int32_t K, bool Scale, bool Copy>
void MixGainedPair(float* left, float* right, const float* sourceLeft, const float* sourceRight, const float* gl,
                   const float* gr, float gainLeft, float gainRight, int32_t frames)
{
    const auto gained = [](float x, const float* g) {
        for (int32_t k = 0; k < K; ++k)
            x = x * g[k];
        return x;
    };
    float l[K > 0 ? K : 1];
    float r[K > 0 ? K : 1];
    for (int32_t k = 0; k < K; ++k) {
        l[k] = gl[k];
        r[k] = gr[k];
    }
    for (int32_t i = 0; i < frames; ++i) {
        float a = gained(sourceLeft[i], l);
        float b = gained(sourceRight[i], r);
        if constexpr (Scale) {
            a = a * gainLeft;
            b = b * gainRight;
        }
        if constexpr (Copy) {
            left[i] = a;
            right[i] = b;
        } else {
            left[i] = left[i] + a;
            right[i] = right[i] + b;
        }
    }
}

// MixGainedPair of one source with the same gains on both sides: each
// sample is worked out once and goes to both.
template <int32_t K, bool Scale, bool Copy>
void MixGainedTwin(float* left, float* right, const float* source, const float* g, float gain, int32_t frames)
{
    float h[K > 0 ? K : 1];
    for (int32_t k = 0; k < K; ++k)
        h[k] = g[k];
    for (int32_t i = 0; i < frames; ++i) {
        float a = source[i];
        for (int32_t k = 0; k < K; ++k)
            a = a * h[k];
        if constexpr (Scale)
            a = a * gain;
        if constexpr (Copy) {
            left[i] = a;
            right[i] = a;
        } else {
            left[i] = left[i] + a;
            right[i] = right[i] + a;
        }
    }
}

static_assert(PendingGains::kGains == pending_gains_wide::kMaxGains);

template <int32_t K>
void MixGainedPairOf(float* left, float* right, const float* sourceLeft, const float* sourceRight, const float* gl,
                     const float* gr, float gainLeft, float gainRight, bool copy, bool twin, int32_t frames)
{
    const bool scale = gainLeft != 1.0f;
    if (twin) {
        if (copy && scale)
            MixGainedTwin<K, true, true>(left, right, sourceLeft, gl, gainLeft, frames);
        else if (copy)
            MixGainedTwin<K, false, true>(left, right, sourceLeft, gl, gainLeft, frames);
        else if (scale)
            MixGainedTwin<K, true, false>(left, right, sourceLeft, gl, gainLeft, frames);
        else
            MixGainedTwin<K, false, false>(left, right, sourceLeft, gl, gainLeft, frames);
        return;
    }
    if (copy && scale)
        MixGainedPair<K, true, true>(left, right, sourceLeft, sourceRight, gl, gr, gainLeft, gainRight, frames);
    else if (copy)
        MixGainedPair<K, false, true>(left, right, sourceLeft, sourceRight, gl, gr, gainLeft, gainRight, frames);
    else if (scale)
        MixGainedPair<K, true, false>(left, right, sourceLeft, sourceRight, gl, gr, gainLeft, gainRight, frames);
    else
        MixGainedPair<K, false, false>(left, right, sourceLeft, sourceRight, gl, gr, gainLeft, gainRight, frames);
}

// The pair mix frame by frame, by the count of held gains.
void MixGainedPairFrames(float* left, float* right, const float* sourceLeft, const float* sourceRight, const float* gl,
                         const float* gr, int32_t count, float gainLeft, float gainRight, bool copy, bool twin,
                         int32_t frames)
{
    switch (count) {
    case 0:
        MixGainedPairOf<0>(left, right, sourceLeft, sourceRight, gl, gr, gainLeft, gainRight, copy, twin, frames);
        break;
    case 1:
        MixGainedPairOf<1>(left, right, sourceLeft, sourceRight, gl, gr, gainLeft, gainRight, copy, twin, frames);
        break;
    case 2:
        MixGainedPairOf<2>(left, right, sourceLeft, sourceRight, gl, gr, gainLeft, gainRight, copy, twin, frames);
        break;
    case 3:
        MixGainedPairOf<3>(left, right, sourceLeft, sourceRight, gl, gr, gainLeft, gainRight, copy, twin, frames);
        break;
    default:
        MixGainedPairOf<PendingGains::kGains>(left, right, sourceLeft, sourceRight, gl, gr, gainLeft, gainRight,
                                              copy, twin, frames);
        break;
    }
}

static_assert(PendingGains::kGains == pending_gains_wide::kMaxGains);

} // namespace

void PendingGains::MixPairInto(float* left, float leftGain, float* right, float rightGain, bool copy) const
{
    // A mono voice on both sides (the twin) with the same routing gain on
    // each goes straight to its wide kernel: a gain equals 1 exactly when
    // its bits are those of 1, and equal bits are equal gains, so no float
    // compare's flags are needed. Everything else is out of line.
    constexpr uint32_t kOne = std::bit_cast<uint32_t>(1.0f);
    const uint32_t bits = std::bit_cast<uint32_t>(leftGain);
    const int32_t count = counts_[0];
    if (twin_ && bits == std::bit_cast<uint32_t>(rightGain) && count == counts_[1]) {
        if (const auto kernel = pending_gains_wide::kernels.twin[count][bits != kOne][copy])
            return kernel(left, right, Channel(copyTo_ == 0 ? copyFrom_ : 0), gains_[0], leftGain, frames_);
    }
    MixPairFrames(left, leftGain, right, rightGain, copy);
}

void PendingGains::MixPairFrames(float* left, float leftGain, float* right, float rightGain, bool copy) const
{
    // One pass needs one loop body for both: as many held gains, and the
    // routing gains both 1 or neither.
    const int32_t count = counts_[0];
    if (count != counts_[1] || (leftGain == 1.0f) != (rightGain == 1.0f)) {
        MixInto(0, left, leftGain, copy);
        MixInto(1, right, rightGain, copy);
        return;
    }
    const float* sourceLeft = Channel(copyTo_ == 0 ? copyFrom_ : 0);
    const float* sourceRight = Channel(copyTo_ == 1 ? copyFrom_ : 1);
    const float* gl = gains_[0];
    const float* gr = gains_[1];
    const bool twin = twin_ && leftGain == rightGain;
    const bool scale = leftGain != 1.0f;
    if (twin) {
        if (const auto kernel = pending_gains_wide::kernels.twin[count][scale][copy])
            return kernel(left, right, sourceLeft, gl, leftGain, frames_);
    } else if (const auto kernel = pending_gains_wide::kernels.pair[count][scale][copy]) {
        return kernel(left, right, sourceLeft, sourceRight, gl, gr, leftGain, rightGain, frames_);
    }
    MixGainedPairFrames(left, right, sourceLeft, sourceRight, gl, gr, count, leftGain, rightGain, copy, twin, frames_);
}

void PendingGains::MixInto(int32_t channel, float* destination, float gain, bool copy) const
{
    if (channel < 0 || channel >= kChannels)
        return;
    const float* source = Channel(channel == copyTo_ ? copyFrom_ : channel);
    const float* g = gains_[channel];
    switch (counts_[channel]) {
    case 0:
        MixGained<0>(destination, source, g, gain, copy, frames_);
        break;
    case 1:
        MixGained<1>(destination, source, g, gain, copy, frames_);
        break;
    case 2:
        MixGained<2>(destination, source, g, gain, copy, frames_);
        break;
    case 3:
        MixGained<3>(destination, source, g, gain, copy, frames_);
        break;
    default:
        MixGained<kGains>(destination, source, g, gain, copy, frames_);
        break;
    }
}

void PendingGains::CopySamples()
{
    if (copyTo_ < 0)
        return;
    std::memcpy(Channel(copyTo_), Channel(copyFrom_), sizeof(float) * size_t(frames_));
    copyFrom_ = copyTo_ = -1;
}

void PendingGains::ApplyChannel(int32_t channel)
{
    // Both sides of a copy still owed are as they were before the copy.
    if (channel == copyFrom_ || channel == copyTo_)
        CopySamples();
    // What comes after an apply may tell the pair apart (an insert effect).
    twin_ = twin_ && channel > 1;
    float* buffer = Channel(channel);
    // Locals: the buffer cannot alias them, so the loops run four frames at a time.
    const float g0 = gains_[channel][0];
    const float g1 = gains_[channel][1];
    const float g2 = gains_[channel][2];
    const float g3 = gains_[channel][3];
    const int32_t frames = frames_;
    switch (counts_[channel]) {
    case 1:
        for (int32_t i = 0; i < frames; ++i)
            buffer[i] *= g0;
        break;
    case 2:
        for (int32_t i = 0; i < frames; ++i)
            buffer[i] = (buffer[i] * g0) * g1;
        break;
    case 3:
        for (int32_t i = 0; i < frames; ++i)
            buffer[i] = ((buffer[i] * g0) * g1) * g2;
        break;
    case kGains:
        for (int32_t i = 0; i < frames; ++i)
            buffer[i] = (((buffer[i] * g0) * g1) * g2) * g3;
        break;
    default:
        break;
    }
    counts_[channel] = 0;
}

void PendingGains::Apply(int32_t channels)
{
    for (int32_t c = 0; c < std::min(channels, kChannels); ++c)
        ApplyChannel(c);
}

bool LevelChanged(float a, float b)
{
    const double ratio = std::fabs(double(a) + 1e-12) / std::fabs(double(b) + 1e-12);
    return !(ratio >= 0.999 && ratio <= 1.001);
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

void UpsampleControlBuffer(float* out, const float* control, int32_t frames, bool write, BVoiceModSmoother& smoother,
                           int32_t phase)
{
    if (frames <= 0)
        return;
    int32_t ph = phase & 31;
    const int32_t available = ControlValueCount(ph, frames);
    if (!smoother.initialised) {
        smoother.previous = smoother.current = control[0];
        smoother.initialised = true;
    }
    // The tick in progress is the smoother's current value already.
    int32_t next = ph != 0 ? 1 : 0;
    constexpr float kStep = 1.0f / 32.0f;
    // Period by period: within one the ends are fixed, so the frames run
    // four at a time with each value worked out as a lone frame would be.
    for (int32_t i = 0; i < frames;) {
        if (ph == 0) {
            smoother.previous = smoother.current;
            smoother.current = control[std::min(next, available - 1)];
            ++next;
        }
        const int32_t run = std::min(32 - ph, frames - i);
        const float from = smoother.previous;
        const float span = smoother.current - smoother.previous;
        float* o = out + i;
        if (write) {
            for (int32_t k = 0; k < run; ++k)
                o[k] = from + span * (float(ph + k) * kStep);
        } else {
            for (int32_t k = 0; k < run; ++k)
                o[k] = o[k] * (from + span * (float(ph + k) * kStep));
        }
        i += run;
        ph = (ph + run) & 31;
    }
}
