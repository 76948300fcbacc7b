#include "platform/TimeStretcher.h"

#include "platform/Sanitizers.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(TESSARO_ADDRESS_SANITIZER)
// The sanitizer's allocator keeps its own books (glibc's are not updated).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace platform {
namespace {

// Input frames one processing step hands to the kit (also its largest
// process call, so that processing never grows the kit's buffers).
constexpr int32_t kStretcherStepFrames = 512;
// Output blocks the output buffer holds.
constexpr int32_t kStretcherBlocksHeld = 64;
// Room kept free in the output buffer for the most one kit call can emit.
constexpr int32_t kStretcherBurstFrames = 16384;
constexpr float kStretcherMinRate = 8000.0f;
constexpr float kStretcherMaxRate = 384000.0f;
// Silent steps that follow the impulse of the delay measurement.
constexpr int32_t kStretcherDelayProbeBlocks = 24;

int64_t StretcherHeapBytesInUse()
{
#if defined(TESSARO_ADDRESS_SANITIZER)
    return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
#endif
}

int32_t CeilStretchFrames(double frames)
{
    return static_cast<int32_t>(std::ceil(frames - 1e-9));
}

}  // namespace

TimeStretcher::TimeStretcher(Quality quality, int32_t channels, float sampleRate)
    : quality_(quality), channels_(channels), sampleRate_(sampleRate)
{
}

TimeStretcher::~TimeStretcher() = default;

std::unique_ptr<TimeStretcher> TimeStretcher::Create(Quality quality, int32_t channels, float sampleRate,
                                                     int64_t* allocatedBytes)
{
    if (allocatedBytes != nullptr)
        *allocatedBytes = 0;
    if (channels < 1 || channels > kMaxChannels || !(sampleRate >= kStretcherMinRate && sampleRate <= kStretcherMaxRate))
        return nullptr;
    const int64_t before = StretcherHeapBytesInUse();
    std::unique_ptr<TimeStretcher> stretcher(new TimeStretcher(quality, channels, sampleRate));
    if (!stretcher->Prepare())
        return nullptr;
    if (allocatedBytes != nullptr)
        *allocatedBytes = std::max<int64_t>(0, StretcherHeapBytesInUse() - before);
    return stretcher;
}

bool TimeStretcher::Prepare()
{
    using RB = RubberBand::RubberBandStretcher;
    // Both kits run on the finer engine: the faster one rebuilds its analysis
    // buffers on the heap whenever a ratio change moves its window size,
    // which a voice does at any block. The efficient kit takes the short
    // window (less work, less delay), the pro kit the standard one.
    RB::Options options = RB::OptionProcessRealTime | RB::OptionThreadingNever | RB::OptionChannelsTogether |
                          RB::OptionEngineFiner | RB::OptionPitchHighConsistency;
    if (quality_ == Quality::Efficient)
        options |= RB::OptionWindowShort;
    try {
        kit_ = std::make_unique<RB>(static_cast<size_t>(sampleRate_), static_cast<size_t>(channels_), options);
        kit_->setMaxProcessSize(kStretcherStepFrames);
        inputCapacity_ = GetMaxInputFrames(kMinStretch * 0.5f, kMaxStretchEfficient);
        outputCapacity_ = kStretcherBlocksHeld * kOutputBlockFrames;
        input_.assign(static_cast<size_t>(inputCapacity_) * channels_, 0.0f);
        output_.assign(static_cast<size_t>(outputCapacity_) * channels_, 0.0f);
        silence_.assign(static_cast<size_t>(kStretcherStepFrames) * channels_, 0.0f);
        WarmUp();
    } catch (...) {
        return false;
    }
    return true;
}

void TimeStretcher::WarmUp()
{
    // The kit makes its windows, transforms and resamplers for a ratio when it
    // first meets it; meeting every range here keeps that off the audio thread.
    for (int32_t c = 0; c < channels_; ++c)
        constPointers_[c] = silence_.data() + static_cast<size_t>(c) * kStretcherStepFrames;
    auto run = [this](float stretch, float pitch) {
        SetStretchAndPitch(stretch, pitch);
        SetFormantFactors(pitch, 0.0f);
        kit_->process(constPointers_.data(), kStretcherStepFrames, false);
        DrainKit();
        outputFill_ = 0;
    };
    // The resampler keeps two states and switches at each pitch change: each
    // pitch is met twice in a row so that both grow to its size (at the least
    // stretch, which is the least work).
    for (float pitch = kMinPitch; pitch < kMaxPitch * 1.25f; pitch *= 1.25f) {
        pitch = std::min(pitch, kMaxPitch);
        run(kMinStretch, pitch);
        run(kMinStretch, pitch * 0.999f);
    }
    // A pitch just off a simple ratio makes the resampler's largest phase
    // tables (its ratio approximation needs the largest denominator).
    for (const float anchor : {kMinPitch, 0.5f, 1.0f, 2.0f, kMaxPitch})
        for (const float off : {1.0000031f, 0.9999969f}) {
            run(kMinStretch, std::clamp(anchor * off, kMinPitch, kMaxPitch));
            run(kMinStretch, std::clamp(anchor * off * 1.0000017f, kMinPitch, kMaxPitch));
        }
    const float maxStretch = quality_ == Quality::Pro ? kMaxStretchPro : kMaxStretchEfficient;
    for (const float pitch : {kMinPitch, 1.0f, kMaxPitch})
        for (const float stretch : {kMinStretch, maxStretch, kMinProduct / pitch, kMaxProduct / pitch})
            run(stretch, pitch);
    kit_->process(constPointers_.data(), 0, true);
    DrainKit();
    Reset();
    float unity = 1.0f;
    SetStretchAndPitch(unity, 1.0f);
    formantEnvelope_ = 0.0f;
    if (quality_ == Quality::Pro)
        kit_->setFormantScale(0.0);
    unityStartDelay_ = MeasureStartDelay();
    Reset();
}

void TimeStretcher::FeedLeadIn()
{
    for (int32_t c = 0; c < channels_; ++c)
        constPointers_[c] = silence_.data() + static_cast<size_t>(c) * kStretcherStepFrames;
    for (int32_t pad = static_cast<int32_t>(kit_->getPreferredStartPad()); pad > 0; pad -= kStretcherStepFrames) {
        kit_->process(constPointers_.data(), static_cast<size_t>(std::min(pad, kStretcherStepFrames)), false);
        DrainKit();
    }
}

int32_t TimeStretcher::MeasureStartDelay()
{
    FeedLeadIn();
    const int32_t before = outputFill_;
    for (int32_t c = 0; c < channels_; ++c)
        silence_[static_cast<size_t>(c) * kStretcherStepFrames] = 1.0f;
    kit_->process(constPointers_.data(), kStretcherStepFrames, false);
    for (int32_t c = 0; c < channels_; ++c)
        silence_[static_cast<size_t>(c) * kStretcherStepFrames] = 0.0f;
    DrainKit();
    // Enough silence after it to bring the whole response out.
    for (int32_t k = 0; k < kStretcherDelayProbeBlocks; ++k) {
        kit_->process(constPointers_.data(), kStretcherStepFrames, false);
        DrainKit();
    }
    int32_t peakAt = 0;
    for (int32_t i = 1; i < outputFill_; ++i)
        if (std::fabs(output_[static_cast<size_t>(i)]) > std::fabs(output_[static_cast<size_t>(peakAt)]))
            peakAt = i;
    return outputFill_ > before ? peakAt : static_cast<int32_t>(kit_->getStartDelay());
}

int32_t TimeStretcher::SubmitInput(const float* const* input, int32_t frames)
{
    if (input == nullptr || frames < 0)
        return -1;
    if (inputRead_ > 0) {
        const int32_t left = UnconsumedInput();
        for (int32_t c = 0; c < channels_; ++c) {
            float* channel = input_.data() + static_cast<size_t>(c) * inputCapacity_;
            std::memmove(channel, channel + inputRead_, sizeof(float) * left);
        }
        inputRead_ = 0;
        inputFill_ = left;
    }
    if (frames > inputCapacity_ - inputFill_)
        return -1;
    for (int32_t c = 0; c < channels_; ++c) {
        float* to = input_.data() + static_cast<size_t>(c) * inputCapacity_ + inputFill_;
        if (input[c] != nullptr)
            std::memcpy(to, input[c], sizeof(float) * frames);
        else
            std::memset(to, 0, sizeof(float) * frames);
    }
    inputFill_ += frames;
    return 0;
}

int32_t TimeStretcher::GetProcessStepCount() const
{
    return (UnconsumedInput() + kStretcherStepFrames - 1) / kStretcherStepFrames;
}

int32_t TimeStretcher::RunProcessStep()
{
    const int32_t room = outputCapacity_ - outputFill_ - kStretcherBurstFrames;
    if (UnconsumedInput() == 0 || room <= 0)
        return 1;
    // At large stretches one step would emit more than the output buffer holds.
    const int32_t frames = std::min({UnconsumedInput(), kStretcherStepFrames,
                                     std::max(1, static_cast<int32_t>(room / std::max(stretch_, 1.0f)))});
    for (int32_t c = 0; c < channels_; ++c)
        constPointers_[c] = input_.data() + static_cast<size_t>(c) * inputCapacity_ + inputRead_;
    kit_->process(constPointers_.data(), static_cast<size_t>(frames), false);
    inputRead_ += frames;
    consumedFrames_ += frames;
    DrainKit();
    return 0;
}

void TimeStretcher::DrainKit()
{
    for (;;) {
        const int available = kit_->available();
        const int32_t room = outputCapacity_ - outputFill_;
        if (available <= 0 || room <= 0)
            return;
        const int32_t frames = std::min(available, room);
        for (int32_t c = 0; c < channels_; ++c)
            pointers_[c] = output_.data() + static_cast<size_t>(c) * outputCapacity_ + outputFill_;
        const int32_t got = static_cast<int32_t>(kit_->retrieve(pointers_.data(), static_cast<size_t>(frames)));
        outputFill_ += got;
        // The kit's start delay comes out first: cut it.
        const int32_t cut = std::min(discardFrames_, outputFill_);
        if (cut > 0) {
            for (int32_t c = 0; c < channels_; ++c) {
                float* channel = output_.data() + static_cast<size_t>(c) * outputCapacity_;
                std::memmove(channel, channel + cut, sizeof(float) * (outputFill_ - cut));
            }
            outputFill_ -= cut;
            discardFrames_ -= cut;
        }
        if (got <= 0)
            return;
    }
}

int32_t TimeStretcher::FetchOutput(float* const* output)
{
    if (output == nullptr)
        return -1;
    const int32_t frames = std::min(outputFill_, kOutputBlockFrames);
    for (int32_t c = 0; c < channels_; ++c) {
        float* channel = output_.data() + static_cast<size_t>(c) * outputCapacity_;
        if (output[c] != nullptr)
            std::memcpy(output[c], channel, sizeof(float) * frames);
        std::memmove(channel, channel + frames, sizeof(float) * (outputFill_ - frames));
    }
    outputFill_ -= frames;
    return frames;
}

int32_t TimeStretcher::FetchRemainingOutput(float* const* output)
{
    if (output == nullptr)
        return -1;
    if (!finalSent_) {
        while (RunProcessStep() == 0) {
        }
        if (UnconsumedInput() == 0) {
            for (int32_t c = 0; c < channels_; ++c)
                constPointers_[c] = silence_.data() + static_cast<size_t>(c) * kStretcherStepFrames;
            kit_->process(constPointers_.data(), 0, true);
            finalSent_ = true;
        }
    }
    DrainKit();
    return FetchOutput(output);
}

int32_t TimeStretcher::ProcessBlock(const float* const* input, int32_t frames, float* const* output)
{
    if (output == nullptr || SubmitInput(input, frames) != 0)
        return -1;
    while (RunProcessStep() == 0) {
    }
    return FetchOutput(output);
}

int32_t TimeStretcher::ProcessBlockFlagged(const float* const* input, int32_t frames, float* const* output,
                                           bool primed)
{
    if (primed) {
        discardFrames_ = GetPrimingFrames();
        FeedLeadIn();
    }
    return ProcessBlock(input, frames, output);
}

int32_t TimeStretcher::GetPrimingFrames() const
{
    return static_cast<int32_t>(std::lrint(unityStartDelay_ / pitch_));
}

int32_t TimeStretcher::GetFirstInputFramesNeeded() const
{
    return GetInputFramesNeeded();
}

int32_t TimeStretcher::GetInputFramesNeeded() const
{
    const double pending = outputFill_ + static_cast<double>(UnconsumedInput()) * stretch_;
    const double missing = kOutputBlockFrames - pending;
    if (missing <= 0.0)
        return 0;
    return std::min(CeilStretchFrames(missing / stretch_), inputCapacity_ - UnconsumedInput());
}

int32_t TimeStretcher::GetMaxInputFrames(float minFactor, float maxFactor) const
{
    const float smallest = std::max(std::min(minFactor, maxFactor), kMinStretch * 0.5f);
    return CeilStretchFrames(kOutputBlockFrames / static_cast<double>(smallest)) + kStretcherStepFrames;
}

int32_t TimeStretcher::SetStretchAndPitch(float& stretch, float pitch)
{
    if (!std::isfinite(stretch) || !std::isfinite(pitch))
        return -1;
    const float maxStretch = quality_ == Quality::Pro ? kMaxStretchPro : kMaxStretchEfficient;
    const float grantedPitch = std::clamp(pitch, kMinPitch, kMaxPitch);
    float granted = std::clamp(stretch, kMinStretch, maxStretch);
    if (granted * grantedPitch > kMaxProduct)
        granted = kMaxProduct / grantedPitch;
    else if (granted * grantedPitch < kMinProduct)
        granted = kMinProduct / grantedPitch;
    stretch = granted;
    if (granted != stretch_) {
        stretch_ = granted;
        kit_->setTimeRatio(granted);
    }
    if (grantedPitch != pitch_) {
        pitch_ = grantedPitch;
        kit_->setPitchScale(grantedPitch);
        ApplyFormantScale();
    }
    return 0;
}

void TimeStretcher::Reset()
{
    kit_->reset();
    inputFill_ = 0;
    inputRead_ = 0;
    outputFill_ = 0;
    discardFrames_ = 0;
    consumedFrames_ = 0;
    finalSent_ = false;
}

int32_t TimeStretcher::SetFormantFactors(float envelope, float)
{
    if (quality_ != Quality::Pro)
        return 0;
    if (std::isfinite(envelope) && envelope > 0.0f && envelope != formantEnvelope_) {
        formantEnvelope_ = envelope;
        ApplyFormantScale();
    }
    return 0;
}

void TimeStretcher::ApplyFormantScale()
{
    // Formants move with the pitch until the factors are set; the kit counts
    // its formant scale against the pitch-shifted signal.
    if (quality_ == Quality::Pro && formantEnvelope_ > 0.0f)
        kit_->setFormantScale(formantEnvelope_ / pitch_);
}

}  // namespace platform
