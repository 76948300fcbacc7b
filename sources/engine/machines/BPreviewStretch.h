#pragma once
// The tempo-synced pre-listen of a loop file: the preview voice's sample
// played through a time-stretch kit, so that its beats fall on the engine
// tempo at the sample's own pitch. Made and set on the editing thread while
// no preview plays (the kit allocates there and nowhere else); the preview
// voice renders through it on the audio thread without allocating.

#include "platform/TimeStretcher.h"

#include <cstdint>
#include <memory>
#include <vector>

class BRenderThreadArea;
struct BVoice;

class BPreviewStretch {
public:
    static constexpr int32_t kMaxChannels = platform::TimeStretcher::kMaxChannels;

    // Null for a channel count outside 1..16 or a rate the kit refuses.
    static std::unique_ptr<BPreviewStretch> Create(int32_t channels, float sampleRate);
    bool Fits(int32_t channels, float sampleRate) const;

    // The next start: `speed` file seconds per heard second, `pitch` the kit's
    // pitch factor (the file's rate over the engine's, so that the sample
    // keeps its pitch). Back to the start of the input. The kit keeps its
    // stretch within its ranges (ten times the file at most at unity pitch).
    // False for a speed or pitch that is not a positive number.
    bool Prepare(double speed, double pitch);

    // `frames` output frames into outputs[c][0 ..] for the kit's channels,
    // reading the voice's sample from its position to its end. Once the
    // kit's last output has been heard the rest is silence and the voice
    // stops. The frames written before the end.
    int32_t Render(BRenderThreadArea& area, BVoice& voice, float* const* outputs, int32_t frames);

private:
    BPreviewStretch(std::unique_ptr<platform::TimeStretcher> kit, int32_t channels, float sampleRate);
    // One kit call's output added to the held frames: the file's frames,
    // then silence until the kit has given the file's length at its ratio.
    void Pull(BRenderThreadArea& area, BVoice& voice);
    float* HeldChannel(int32_t c) { return held_.data() + size_t(c) * size_t(kHeldCapacity); }

    // What one fetch gives, plus the largest render request.
    static constexpr int32_t kHeldCapacity = platform::TimeStretcher::kOutputBlockFrames + 1024;
    static constexpr int32_t kMaxPulls = 256;
    // Silence after the file that brings out the kit's tail; a kit still
    // short of the file's length past it has ended all the same.
    static constexpr int32_t kMaxSilenceFrames = 1 << 17;

    std::unique_ptr<platform::TimeStretcher> kit_;
    int32_t channels_;
    float sampleRate_;
    int32_t inputCapacity_ = 0;
    std::vector<float> input_;
    std::vector<float> held_;
    int32_t heldFrames_ = 0;
    float timeRatio_ = 1.0f;
    int64_t inputFrames_ = 0;
    int64_t outputFrames_ = 0;
    int64_t outputWanted_ = 0;
    int64_t silenceFed_ = 0;
    bool primed_ = false;
    bool inputDone_ = false;
    bool drained_ = false;
};
