#pragma once
// Prepares an impulse response for the convolution: resampled from the file's
// rate to the processing rate, each of its two parts (early, late) stretched
// by its size ratio and band-limited by a low-pass and a high-pass, optionally
// cut to a fraction of its length and shaped by an eight-point level envelope.
// The calls follow the order the convolution makes them; the work happens in
// Refresh. Allocates: never on the audio thread.

#include <cstddef>
#include <cstdint>
#include <vector>

class BImpulsePreparation {
public:
    static constexpr int32_t kLowPass = 0;
    static constexpr int32_t kHighPass = 1;
    static constexpr int32_t kParts = 2;
    static constexpr int32_t kEnvelopePoints = 8;
    // The early part's length: what comes later is the late part.
    static constexpr double kEarlySeconds = 0.08;
    static constexpr int32_t kLengthFraction = 101;
    static constexpr int32_t kNormalise = 104;
    static constexpr int32_t kOption105 = 105;
    static constexpr int32_t kProcessingRate = 109;

    void Initialise(int32_t engineRate, int32_t channels, int32_t blockFrames);
    // Copies `frames` frames of each channel.
    void SetResponse(const float* const* channels, int64_t frames, int32_t channelCount, float fileRate);
    void SetParameter(int32_t id, float value);
    float GetParameter(int32_t id) const;
    // The refresh operations; the second pass prepares the response.
    void RefreshSettings();
    void RefreshResponse();
    // Returns the filter's index: `type` kLowPass or kHighPass for `part`.
    int32_t CreateFilter(int32_t type, int32_t part);
    void SetFilter(int32_t filter, float frequency, float gainDb, float q);
    // Accepted from 0.5 to 1.5; false (nothing kept) outside.
    bool SetSizeRatio(float ratio, float reserved, int32_t part);
    void SetEnvelope(const float (&levelsDb)[kEnvelopePoints], const float (&positions)[kEnvelopePoints]);
    void DestroyFilter(int32_t filter);

    int32_t PreparedChannelCount() const { return static_cast<int32_t>(prepared_.size()); }
    int64_t PreparedLength() const { return prepared_.empty() ? 0 : static_cast<int64_t>(prepared_[0].size()); }
    const std::vector<float>& Prepared(int32_t channel) const { return prepared_[static_cast<std::size_t>(channel)]; }

private:
    struct Filter {
        int32_t type = kLowPass;
        int32_t part = 0;
        float frequency = 0.0f;
        bool live = false;
    };
    // The part of one channel, filtered and stretched, appended to `out`.
    void PreparePart(const std::vector<double>& channel, int64_t begin, int64_t end, int32_t part,
                     std::vector<double>& out) const;
    void ApplyEnvelope(std::vector<double>& channel) const;

    int32_t engineRate_ = 0;
    float fileRate_ = 0.0f;
    float processingRate_ = 0.0f;
    float lengthFraction_ = -1.0f;
    float normalise_ = 1.0f;
    float option105_ = 0.0f;
    float sizeRatios_[kParts] = {1.0f, 1.0f};
    bool envelopeOn_ = false;
    float envelopeLevels_[kEnvelopePoints] = {};
    float envelopePositions_[kEnvelopePoints] = {};
    std::vector<Filter> filters_;
    std::vector<std::vector<float>> response_;
    std::vector<std::vector<float>> prepared_;
};
