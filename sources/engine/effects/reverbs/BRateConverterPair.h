#pragma once
// The streams around a convolution that runs at a lower rate: the engine rate
// down to the processing rate and back, cubic interpolation on a running
// position. The way back reads a few processing frames behind what the way
// down produced, so that every engine block gets all of its frames.
// Sized at construction (off the audio thread); processing allocates nothing.

#include <cstddef>
#include <cstdint>
#include <vector>

class BRateConverterPair {
public:
    static constexpr int32_t kMaxChannels = 16;
    // Frames of a block at the processing rate and more.
    static constexpr int32_t kBufferFrames = 1024;
    // Processing frames the way back lags behind.
    static constexpr int32_t kBackLag = 4;

    BRateConverterPair(double engineRate, double processingRate, int32_t channels);

    void Reset();
    // `frames` engine frames of each channel in, the processing frames they
    // complete into Buffer(c); returns their count.
    int32_t Down(const float* const* inputs, int32_t frames);
    // The k processing frames of Buffer(c) in, `frames` engine frames out.
    void Up(int32_t processed, float* const* outputs, int32_t frames);
    float* Buffer(int32_t channel) { return buffer_.data() + static_cast<std::size_t>(channel) * kBufferFrames; }
    int32_t Channels() const { return channels_; }

private:
    static constexpr int32_t kRing = 4096;
    static float Cubic(const float* ring, int64_t base, double t);

    double step_;  // engine frames per processing frame
    int32_t channels_;
    std::vector<float> downRing_;
    std::vector<float> upRing_;
    std::vector<float> buffer_;
    int64_t inputCount_ = 0;    // engine frames taken in
    int64_t downCount_ = 0;     // processing frames produced
    int64_t upCount_ = 0;       // processing frames taken back
    int64_t outputCount_ = 0;   // engine frames given out
};
