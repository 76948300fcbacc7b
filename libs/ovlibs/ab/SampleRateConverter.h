#pragma once
// Converts multi-channel float streams from one rate to another, block by
// block, keeping the filter history between blocks. Every buffer is made by
// setRates; processing never allocates.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace OV::AB {

class AudioBlockList;

class SampleRateConverter {
public:
    enum Mode : int32_t {
        kNotSetUp = 0,
        kArbitrary = 1,
        kCopy = 2,
        kUpInteger = 3,
        kDownInteger = 4,
        kUpByTwo = 5,
        kDownByTwo = 6,
    };
    // Rates outside this range, and more channels than kMaxChannels, are refused.
    static constexpr float kMinRate = 1000.0f;
    static constexpr float kMaxRate = 1536000.0f;
    static constexpr uint32_t kMaxChannels = 4096;

    SampleRateConverter() = default;
    SampleRateConverter(const SampleRateConverter&) = delete;
    SampleRateConverter& operator=(const SampleRateConverter&) = delete;
    ~SampleRateConverter() { release(); }

    // Keeps the state when nothing changed. Quality 0..2 (clamped) picks the
    // kernel of the arbitrary-ratio mode. False (and not set up) for bad rates
    // or channel counts.
    bool setRates(float sourceRate, float targetRate, uint32_t channels, int quality);
    void release();
    // Silence in every history; the next output starts a new stream.
    void reset();

    // Output frames that inputFrames more input frames yield from the current state.
    int32_t outputFramesFor(int32_t inputFrames) const;
    // Exactly outputFrames samples per channel from at most inputFrames input
    // samples. A null input channel reads as silence.
    void process(const float* const* input, int32_t inputFrames, float* const* output, int32_t outputFrames,
                 uint32_t channels);
    // The two lists must match block for block and channel for channel
    // (false otherwise, nothing written). inputFrames -1 means the input
    // list's frames; the output list's frames are produced.
    bool processBlocks(const AudioBlockList& input, AudioBlockList& output, int32_t inputFrames = -1);
    // Bookkeeping of a stream without active channels; returns the new pending count.
    int32_t advance(int32_t inputFrames, int32_t outputFrames);

    int32_t getMode() const { return mode_; }
    int32_t getLatency() const { return latency_; }
    uint32_t getChannelCount() const { return channels_; }
    float getRatio() const { return ratio_; }
    // Taps of the arbitrary-ratio filter, or the factor of the integer modes.
    uint32_t getTaps() const { return taps_; }
    uint32_t getFactor() const { return factor_; }

private:
    void setUpArbitrary(int quality);
    void setUpInteger();
    void clearHistory(uint32_t channel);
    // One stream call over the active channels gathered in the per-call arrays.
    void run(int32_t inputFrames, int32_t outputFrames);
    void runArbitrary(int32_t inputFrames, int32_t outputFrames);
    void runUp(int32_t inputFrames, int32_t outputFrames);
    void runDown(int32_t inputFrames, int32_t outputFrames);
    // Pushes `count` samples from position `from` of every active input into its history.
    void take(int32_t from, int32_t count);
    void takeOwed(int32_t& position, int32_t inputFrames);
    const float* window(uint32_t history) const { return &history_[size_t(history) * historyLength_ * 2 + historyPos_[history]]; }

    int32_t mode_ = kNotSetUp;
    uint32_t channels_ = 0;
    float sourceRate_ = 0.0f;
    float targetRate_ = 0.0f;
    float ratio_ = 0.0f;
    uint32_t step_ = 0;
    float remainder_ = 0.0f;
    float divisor_ = 0.0f;
    int32_t latency_ = 0;
    int32_t pending_ = 1;
    float phase_ = 0.0f;

    // Per call: active channels, their inputs, outputs and histories.
    uint32_t active_ = 0;
    std::vector<const float*> inputs_;
    std::vector<float*> outputs_;
    std::vector<uint32_t> histories_;

    // Each history is a mirrored ring of historyLength_ samples: the newest
    // sample at historyPos_ and its copy historyLength_ further on, so the
    // newest-first window is always contiguous.
    uint32_t historyLength_ = 0;
    std::vector<float> history_;
    std::vector<uint32_t> historyPos_;

    // Arbitrary ratio: each tap's weight as two polynomials in the fractional
    // position mu, one below the tap's threshold and one above (the kernel
    // row changes at most once per tap), coefficient-major so that taps
    // evaluate side by side; taps padded to a multiple of 4 with zeros.
    uint32_t taps_ = 0;
    uint32_t order_ = 0;
    std::vector<float> tapPolynomials_;
    std::vector<float> thresholds_;
    std::vector<float> weights_;

    // Integer modes: up-sampling rows of 16 taps for phases 1..L-1, or the
    // 16 M down-sampling taps, newest first, the gain 1/M included.
    uint32_t factor_ = 0;
    std::vector<float> rows_;
};

} // namespace OV::AB
