#include "engine/machines/BPreviewStretch.h"

#include "engine/machines/MachineSampleReads.h"
#include "engine/patch/BSample.h"
#include "engine/renderdata/BSampleReaders.h"
#include "engine/renderdata/BVoice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using platform::TimeStretcher;

std::unique_ptr<BPreviewStretch> BPreviewStretch::Create(int32_t channels, float sampleRate)
{
    // The efficient kit: a pre-listen needs no formant control, and its short
    // window delays the first beat least.
    std::unique_ptr<TimeStretcher> kit = TimeStretcher::Create(TimeStretcher::Quality::Efficient, channels, sampleRate);
    if (kit == nullptr)
        return nullptr;
    return std::unique_ptr<BPreviewStretch>(new BPreviewStretch(std::move(kit), channels, sampleRate));
}

BPreviewStretch::BPreviewStretch(std::unique_ptr<TimeStretcher> kit, int32_t channels, float sampleRate)
    : kit_(std::move(kit)), channels_(channels), sampleRate_(sampleRate)
{
    inputCapacity_ = kit_->GetMaxInputFrames(TimeStretcher::kMinStretch * 0.5f, TimeStretcher::kMaxStretchEfficient);
    input_.assign(size_t(inputCapacity_) * size_t(channels_), 0.0f);
    held_.assign(size_t(kHeldCapacity) * size_t(channels_), 0.0f);
}

bool BPreviewStretch::Fits(int32_t channels, float sampleRate) const
{
    return channels == channels_ && sampleRate == sampleRate_;
}

bool BPreviewStretch::Prepare(double speed, double pitch)
{
    if (!(speed > 0.0) || !(pitch > 0.0) || !std::isfinite(speed) || !std::isfinite(pitch))
        return false;
    // The kit's time ratio counts output frames per input frame: heard
    // seconds per file second, over the pitch factor that turns file frames
    // into engine frames.
    float ratio = float(1.0 / (speed * pitch));
    if (kit_->SetStretchAndPitch(ratio, float(pitch)) != 0)
        return false;
    timeRatio_ = ratio;
    // After the ratios: a fresh kit and a reused one then play alike.
    kit_->Reset();
    heldFrames_ = 0;
    inputFrames_ = 0;
    outputFrames_ = 0;
    outputWanted_ = 0;
    silenceFed_ = 0;
    primed_ = false;
    inputDone_ = false;
    drained_ = false;
    return true;
}

void BPreviewStretch::Pull(BRenderThreadArea& area, BVoice& voice)
{
    float* output[kMaxChannels];
    float* input[kMaxChannels];
    for (int32_t c = 0; c < channels_; ++c) {
        output[c] = HeldChannel(c) + heldFrames_;
        input[c] = input_.data() + size_t(c) * size_t(inputCapacity_);
    }
    const int32_t wanted = std::min(kit_->GetInputFramesNeeded(), inputCapacity_);
    int32_t fed = wanted;
    if (!inputDone_) {
        const int32_t end = voice.sample->info.frameCount + std::min(voice.endOffset, 0);
        BResamplePosition position = BResamplePosition::At(voice.position, 0.0);
        fed = position.index < end ? machine_reads::ReadDirect(area, voice, input, wanted, position, end) : 0;
        voice.position = position.index;
        inputFrames_ += fed;
        if (fed < wanted) {
            inputDone_ = true;
            outputWanted_ = int64_t(std::llround(double(inputFrames_) * double(timeRatio_)));
            // The kit's tail comes out behind silence: the input buffers pad with it from here.
            for (int32_t c = 0; c < channels_; ++c)
                std::fill(input[c] + fed, input[c] + wanted, 0.0f);
            fed = wanted;
        }
    } else {
        silenceFed_ += fed;
    }
    // Each call tops the kit up to one output block whenever it comes: the
    // kit sees the same calls however the host cuts its buffers.
    const int32_t produced = std::max(kit_->ProcessBlockFlagged(input, fed, output, !primed_), 0);
    primed_ = true;
    // As long as the file at the kit's ratio, no more: what follows is the padding's.
    const int64_t room = inputDone_ ? std::max<int64_t>(outputWanted_ - outputFrames_, 0) : produced;
    const auto kept = int32_t(std::min<int64_t>(produced, room));
    heldFrames_ += kept;
    outputFrames_ += kept;
    drained_ = inputDone_ && (outputFrames_ >= outputWanted_ || silenceFed_ > kMaxSilenceFrames);
}

int32_t BPreviewStretch::Render(BRenderThreadArea& area, BVoice& voice, float* const* outputs, int32_t frames)
{
    frames = std::min(frames, kHeldCapacity - TimeStretcher::kOutputBlockFrames);
    // The bound only stops a kit that neither takes input nor gives output
    // from spinning; the kit's lead-in takes a handful of calls.
    for (int32_t pulls = 0; heldFrames_ < frames && !drained_ && voice.sample != nullptr && pulls < kMaxPulls; ++pulls)
        Pull(area, voice);
    const int32_t written = std::min(heldFrames_, frames);
    for (int32_t c = 0; c < channels_; ++c) {
        float* held = HeldChannel(c);
        std::memcpy(outputs[c], held, sizeof(float) * size_t(written));
        std::memset(outputs[c] + written, 0, sizeof(float) * size_t(frames - written));
        std::memmove(held, held + written, sizeof(float) * size_t(heldFrames_ - written));
    }
    heldFrames_ -= written;
    if (written < frames && drained_)
        voice.state = BVoice::kStopped;
    return written;
}
