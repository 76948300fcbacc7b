/*
 * Carries audio from the engine rate to a processing rate and back through one ring per channel
 * and direction. For each block, Down fills Buffer, the caller processes it in place, and Up takes
 * the same count back. Read positions come from running frame counts, not from a summed step, so
 * rounding does not build up.
 */
#include "engine/effects/reverbs/BRateConverterPair.h"

#include <algorithm>
#include <cmath>

// The vectors are sized from channels_, which works because it is declared before them.
BRateConverterPair::BRateConverterPair(double engineRate, double processingRate, int32_t channels)
    : step_(engineRate / processingRate), channels_(std::clamp(channels, 1, kMaxChannels)),
      downRing_(static_cast<size_t>(channels_) * kRing), upRing_(static_cast<size_t>(channels_) * kRing),
      buffer_(static_cast<size_t>(channels_) * kBufferFrames)
{
}

void BRateConverterPair::Reset()
{
    std::fill(downRing_.begin(), downRing_.end(), 0.0f);
    std::fill(upRing_.begin(), upRing_.end(), 0.0f);
    // The counts restart together, since both directions derive their read positions from them.
    inputCount_ = downCount_ = upCount_ = outputCount_ = 0;
}

// Catmull-Rom between ring[base] and ring[base + 1], t in 0..1.
float BRateConverterPair::Cubic(const float* ring, int64_t base, double t)
{
    // The mask needs kRing to be a power of two; it also maps frame -1, read at base 0, to the
    // last slot.
    const auto at = [&](int64_t i) { return static_cast<double>(ring[static_cast<size_t>(i & (kRing - 1))]); };
    const double y0 = at(base - 1), y1 = at(base), y2 = at(base + 1), y3 = at(base + 2);
    const double a = -0.5 * y0 + 1.5 * y1 - 1.5 * y2 + 0.5 * y3;
    const double b = y0 - 2.5 * y1 + 2.0 * y2 - 0.5 * y3;
    const double c = -0.5 * y0 + 0.5 * y2;
    return static_cast<float>(((a * t + b) * t + c) * t + y1);
}

int32_t BRateConverterPair::Down(const float* const* inputs, int32_t frames)
{
    for (int32_t c = 0; c < channels_; ++c) {
        float* ring = downRing_.data() + static_cast<size_t>(c) * kRing;
        for (int32_t i = 0; i < frames; ++i)
            ring[static_cast<size_t>((inputCount_ + i) & (kRing - 1))] = inputs[c][i];
    }
    inputCount_ += frames;
    int32_t produced = 0;
    while (produced < kBufferFrames) {
        const double position = static_cast<double>(downCount_) * step_;
        const auto base = static_cast<int64_t>(std::floor(position));
        // The cubic needs two frames after base. With a step of 2, a first block of 441 frames
        // gives 220, and the count may differ from block to block.
        if (base + 2 >= inputCount_)
            break;
        for (int32_t c = 0; c < channels_; ++c)
            Buffer(c)[produced] = Cubic(downRing_.data() + static_cast<size_t>(c) * kRing, base,
                                        position - static_cast<double>(base));
        ++downCount_;
        ++produced;
    }
    return produced;
}

void BRateConverterPair::Up(int32_t processed, float* const* outputs, int32_t frames)
{
    for (int32_t c = 0; c < channels_; ++c) {
        float* ring = upRing_.data() + static_cast<size_t>(c) * kRing;
        for (int32_t i = 0; i < processed; ++i)
            ring[static_cast<size_t>((upCount_ + i) & (kRing - 1))] = Buffer(c)[i];
    }
    upCount_ += processed;
    for (int32_t i = 0; i < frames; ++i) {
        // With a step of 2, the last frame of that block reads position 440 / 2 - 4 = 216 and
        // needs frames up to 218, which Down has already produced.
        const double position = static_cast<double>(outputCount_ + i) / step_ - kBackLag;
        const auto base = static_cast<int64_t>(std::floor(position));
        const double t = position - static_cast<double>(base);
        for (int32_t c = 0; c < channels_; ++c)
            outputs[c][i] = base < 1 ? 0.0f : Cubic(upRing_.data() + static_cast<size_t>(c) * kRing, base, t);
    }
    outputCount_ += frames;
}
