#pragma once
// The convolution (effect type 45): up to 16 channels convolved with an
// impulse response read from a sample file, optionally at a lower processing
// rate and with a latency whose dry path is delayed to match.
//
// A response is built whole off the audio thread (file read, preparation,
// convolvers) and handed to the audio thread by one task between two blocks.
// The set it replaces keeps running for a crossfade, so that a new response
// does not click under a ringing note, and is deleted by a later build (or
// the destructor) once the fade is over. A change asked for on the audio
// thread (a channel count, a transfer) waits for the next call from another
// thread. A file that cannot be used leaves the wet path silent and says why
// in LastMessage.

#include "engine/effects/EffectTransfer.h"
#include "engine/effects/reverbs/BConvolutionSet.h"
#include "engine/units/BEffectBase.h"
#include "formats/files/BPath.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class BEffectIRC : public BEffectBase, public effect_transfer::KindSetter<effect_transfer::ConvolutionValues> {
public:
    // Blocks this many times shorter than the response leave the direct mode.
    static constexpr double kDirectModeRatio = 1378.125;
    // Engine frames over which a new response takes over from the old one.
    static constexpr int32_t kSwapFadeFrames = 2048;

    BEffectIRC() = default;
    BEffectIRC(const BEffectIRC&) = delete;
    BEffectIRC& operator=(const BEffectIRC&) = delete;
    ~BEffectIRC() override;

    void ApplyTransfer(const effect_transfer::ConvolutionValues& values) override;
    // The rate, a reset, the channel count; the response is built anew for a
    // new rate with the settings kept.
    void SetValue(float sampleRate) override;
    // A rate change of a running chain: the response built anew for it.
    void SetValueDirect(float sampleRate) override;
    void SetChannelCount(int32_t count) override;
    // Off the audio thread: the other's settings and a response of its own
    // built from them; on it, nothing (the copy would allocate).
    void CopyState(const BSoundObj& other) override;
    // From any thread: the response's state is cleared by the next block.
    void Reset() override;
    void SetInputActive(bool active) override;
    bool IsSounding() const override;
    int32_t GetLatency() const override;
    bool AcceptsBusInput() const override { return true; }
    void ProcessBlock(BRenderThreadArea& context, bool overwrite) override;

    const BConvolutionSet* Response() const { return set_; }
    float ProcessingRate() const { return processingRate_; }
    bool ChannelMismatch() const { return set_ != nullptr && set_->ChannelMismatch(); }
    bool DirectMode() const { return directMode_ != 0; }
    const std::string& LastMessage() const { return message_; }
    const BPath& ImpulseResponsePath() const { return path_; }
    int32_t BuildCount() const { return buildCount_; }
    // Off the audio thread, which never touches them: whether the last build
    // failed, and per column c the minimum and maximum of the response it
    // made (the channels' mean) into minMax[2c] and minMax[2c + 1]. Returns
    // the response's length in frames, -1 (and zeros) without one; with no
    // columns only the length.
    bool BuildFailed() const;
    int64_t ReadShape(float* minMax, int32_t columns) const;

private:
    // Off the audio thread: the response for the current settings, swapped in.
    void Rebuild();
    void SwapIn(BConvolutionSet* next);
    // Sets the render no longer fades out are deleted.
    void DeleteRetired();
    bool OnAudioThread() const;
    // The old set's output of the block into fadeWet_.
    void RunFadingSet(BConvolutionSet& old, const float* const* source, int32_t channels, int32_t frames);

    BConvolutionSettings settings_;
    BPath path_;
    bool hasSettings_ = false;
    // Set where a build was due but could not run (the audio thread).
    std::atomic<bool> rebuildWaiting_{false};
    // The channel count a build is for, as the chain last set it.
    std::atomic<int32_t> requestedChannels_{2};
    BAudioTaskQueue* tasks_ = nullptr;
    BConvolutionSet* set_ = nullptr;
    std::vector<BConvolutionSet*> retired_;
    // The set the render fades out, cleared by the render once faded.
    std::atomic<BConvolutionSet*> fading_{nullptr};
    int32_t fadePosition_ = 0;
    std::atomic<bool> resetWaiting_{false};
    float lastBuildRate_ = 0.0f;
    float processingRate_ = 0.0f;
    std::atomic<bool> normalise_{true};
    uint8_t directMode_ = 1;
    uint8_t reevaluate_ = 0;
    double meanBlock_ = 0.0;
    int64_t tailCounter_ = 0;
    int32_t buildCount_ = 0;
    std::string message_;
    // The picture's data; the panel reads it while a load thread may build.
    mutable std::mutex shapeLock_;
    std::vector<float> shape_;
    bool buildFailed_ = false;
    float fadeWet_[kMaxChannels][kProcessFrames] = {};
};
