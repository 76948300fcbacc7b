#pragma once
// Time stretching and pitch shifting of a multi-channel stream in real time,
// driven the way the sampler's stretch wrappers drive their kit: the caller
// submits input, runs the processing steps it is asked for and fetches the
// output in blocks of kOutputBlockFrames. Everything an instance uses is
// allocated when it is created (on an editing thread); submitting, processing
// and fetching allocate nothing.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace RubberBand {
class RubberBandStretcher;
}

namespace platform {

class TimeStretcher {
public:
    // Efficient: the faster engine. Pro: the finer engine, with formant control.
    enum class Quality { Efficient, Pro };

    static constexpr int32_t kMaxChannels = 16;
    static constexpr int32_t kOutputBlockFrames = 512;
    static constexpr float kMinStretch = 0.1f;
    static constexpr float kMaxStretchEfficient = 50.0f;
    static constexpr float kMaxStretchPro = 25.0f;
    static constexpr float kMinPitch = 0.01f;
    static constexpr float kMaxPitch = 50.0f;
    static constexpr float kMinProduct = 0.1f;
    static constexpr float kMaxProduct = 10.0f;

    // Null for a channel count outside 1..16, a rate outside 8000..384000 Hz
    // or when the kit cannot be made. `allocatedBytes` (optional) receives the
    // heap bytes the creation took.
    static std::unique_ptr<TimeStretcher> Create(Quality quality, int32_t channels, float sampleRate,
                                                 int64_t* allocatedBytes = nullptr);
    ~TimeStretcher();
    TimeStretcher(const TimeStretcher&) = delete;
    TimeStretcher& operator=(const TimeStretcher&) = delete;

    Quality GetQuality() const { return quality_; }
    int32_t GetChannelCount() const { return channels_; }

    // Takes `frames` frames of input (a null channel reads as silence); 0, or
    // -1 when the input is missing or does not fit.
    int32_t SubmitInput(const float* const* input, int32_t frames);
    // Processing steps the submitted input still needs.
    int32_t GetProcessStepCount() const;
    // Runs one step: 0, or 1 when no step was pending.
    int32_t RunProcessStep();
    // Moves up to one output block into `output`; the frames moved, -1
    // without output buffers.
    int32_t FetchOutput(float* const* output);
    // At the end of the input: drains the kit and moves up to one block; the
    // frames moved, 0 once everything was delivered.
    int32_t FetchRemainingOutput(float* const* output);
    // Submit, every step, fetch: the frames produced, or -1.
    int32_t ProcessBlock(const float* const* input, int32_t frames, float* const* output);
    // As ProcessBlock; with `primed` set the kit first takes its preferred
    // lead-in of silence and its start delay (GetPrimingFrames) is cut from
    // the output, so that the output starts in time with the input.
    int32_t ProcessBlockFlagged(const float* const* input, int32_t frames, float* const* output, bool primed);
    // Output frames of delay after the lead-in of silence at the pitch now
    // set: the delay measured when the instance was made (the kit's own
    // figure misses its pitch resampler and its state after a reset), over
    // the pitch factor.
    int32_t GetPrimingFrames() const;
    // Input frames for the priming block and for each later block, so that
    // one output block is ready after it.
    int32_t GetFirstInputFramesNeeded() const;
    int32_t GetInputFramesNeeded() const;
    // The most input frames a block asks for with stretch factors in
    // [minFactor, maxFactor].
    int32_t GetMaxInputFrames(float minFactor, float maxFactor) const;
    // Stretch (output duration over input duration) and pitch factor. The
    // stretch is kept in 0.1..50 (pro 25), the pitch in 0.01..50, and their
    // product in 0.1..10 by moving the stretch; `stretch` returns the stretch
    // granted. 0, or -1 for a value that is not finite (nothing changes).
    int32_t SetStretchAndPitch(float& stretch, float pitch);
    // Back to the state after creation, settings kept.
    void Reset();
    // Input frames the kit has consumed since the last reset.
    double GetInputPosition() const { return static_cast<double>(consumedFrames_); }
    // Pro only (0 and nothing else on the efficient kit): the formant
    // envelope's frequency factor against the input; `shift` is already part
    // of it.
    int32_t SetFormantFactors(float envelope, float shift);
    // The order of the spectral envelope: this kit chooses its own, so it is
    // accepted and 0 returned.
    int32_t SetEnvelopeOrder(int32_t) { return 0; }

private:
    TimeStretcher(Quality quality, int32_t channels, float sampleRate);
    bool Prepare();
    void WarmUp();
    void FeedLeadIn();
    // Where an impulse comes out of a reset kit after its lead-in, at unity.
    int32_t MeasureStartDelay();
    void DrainKit();
    void ApplyFormantScale();
    int32_t UnconsumedInput() const { return inputFill_ - inputRead_; }

    Quality quality_;
    int32_t channels_;
    float sampleRate_;
    std::unique_ptr<RubberBand::RubberBandStretcher> kit_;
    float stretch_ = 1.0f;
    float pitch_ = 1.0f;
    float formantEnvelope_ = 0.0f;

    int32_t inputCapacity_ = 0;
    int32_t inputFill_ = 0;
    int32_t inputRead_ = 0;
    int32_t outputCapacity_ = 0;
    int32_t outputFill_ = 0;
    int32_t discardFrames_ = 0;
    int32_t unityStartDelay_ = 0;
    int64_t consumedFrames_ = 0;
    bool finalSent_ = false;
    std::vector<float> input_;
    std::vector<float> output_;
    std::vector<float> silence_;
    std::array<float*, kMaxChannels> pointers_{};
    std::array<const float*, kMaxChannels> constPointers_{};
};

}  // namespace platform
