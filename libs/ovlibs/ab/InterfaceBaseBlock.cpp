// One instrument buffer on the audio thread: masks, resampling around the
// instrument, output clip and the load figures.

#include "ab/IInstrument.h"
#include "ab/InterfaceBase.h"
#include "platform/CpuFeatures.h"
#include "platform/CycleClock.h"
#include "platform/FloatingPointMode.h"

#include <algorithm>

#if defined(__SSE__)
#include <immintrin.h>
#include <xmmintrin.h>
#endif

namespace OV::AB {

namespace {

// Clamps a row to [-1, 1]; a NaN becomes -1. maxps and minps return their
// second operand on a NaN, which is what the compares of std::max(-1, x) and
// std::min(1, x) give, so the vector and the scalar paths agree bit for bit.
#if defined(__SSE__)
const bool gClipWide = platform::ProcessorHasAvx();

// The same clamp sixteen at a time where the processor has AVX.
__attribute__((target("avx"))) float* clipRowWide(float* samples, uint32_t length)
{
    const __m256 low = _mm256_set1_ps(-1.0f);
    const __m256 high = _mm256_set1_ps(1.0f);
    for (float* const end16 = samples + (length & ~15u); samples != end16; samples += 16) {
        _mm256_storeu_ps(samples, _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(samples), low), high));
        _mm256_storeu_ps(samples + 8, _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(samples + 8), low), high));
    }
    return samples;
}
#endif

void clipRow(float* samples, uint32_t length)
{
    float* const end = samples + length;
#if defined(__SSE__)
    if (gClipWide) {
        float* const rest = clipRowWide(samples, length);
        length -= static_cast<uint32_t>(rest - samples);
        samples = rest;
    }
    const __m128 low = _mm_set1_ps(-1.0f);
    const __m128 high = _mm_set1_ps(1.0f);
    for (float* const end8 = samples + (length & ~7u); samples != end8; samples += 8) {
        _mm_storeu_ps(samples, _mm_min_ps(_mm_max_ps(_mm_loadu_ps(samples), low), high));
        _mm_storeu_ps(samples + 4, _mm_min_ps(_mm_max_ps(_mm_loadu_ps(samples + 4), low), high));
    }
#endif
    for (; samples != end; ++samples)
        *samples = std::min(1.0f, std::max(-1.0f, *samples));
}

void setBlockListFrames(AudioBlockList& list, uint32_t frames)
{
    for (size_t b = 0; b < list.size(); ++b) {
        AudioBlock& block = *list.at(b);
        block.resize(block.getChannelCount(), frames);
    }
    list.frames = frames;
}

// Clamps every enabled channel to [-1, 1]. A channel whose hint said
// "constant" with no writer keeps a hint, clamped, when the block kept its
// length; any other hint is stale after the clamp. A hint already stale is
// not written again.
// Rows the instrument left exactly silent over their whole length
// (`silentFrames` of them or more) are zero already and are not walked.
void clipBlockList(AudioBlockList& list, uint32_t frames, uint32_t silentFrames)
{
    for (size_t b = 0; b < list.size(); ++b) {
        AudioBlock& block = *list.at(b);
        if (!block.isUsable()) continue;
        const uint32_t length = block.getFrames();
        const bool sounding = length > silentFrames;
        const bool kept = length == frames;
        for (uint32_t c = 0; c < block.getChannelCount(); ++c) {
            ChannelHint& hint = block.hint(c);
            // A silent row without a hint has nothing to change.
            if (!sounding && !hint.valid) continue;
            float* samples = block.getChannel(c);
            if (!block.isChannelEnabled(c) || samples == nullptr) continue;
            if (sounding) clipRow(samples, length);
            if (!hint.valid) continue;
            if (hint.writers == 0 && kept)
                hint.value = std::min(1.0f, std::max(-1.0f, hint.value));
            else
                hint.valid = false;
        }
    }
}

} // namespace

void InterfaceBase::processBlock()
{
    if (instrument_ == nullptr || deviceOutputs_ == nullptr || instrumentOutputs_ == nullptr) return;
    const platform::FloatingPointMode audioMode;
    const uint32_t frames = deviceOutputs_->frames;
    // Silent buffers in a row cost alike, and two clock reads about what the
    // rest of one does: one in each kTimedSilentFrames is timed (one in 64 at
    // 64 frames), the others take its load. One that sounds after a silent
    // one is measured from the next buffer on.
    bool timed = !lastSilent_;
    if (!timed && (untimedSilentFrames_ += frames) >= kTimedSilentFrames) timed = true;
    if (timed) untimedSilentFrames_ = 0;
    // The time-stamp counter: a monotonic clock read costs about three times as much.
    const platform::CycleClock clock;
    const double startMs = timed ? clock.Ms() : 0.0;
    silentOutputs_ = nullptr;

    if (inputMaskChanges_.load() != 0) refreshInputMasks();
    if (outputMaskChanges_.load() != 0) refreshOutputMasks();

    if (resamplingOn_) {
        const auto engineFrames = uint32_t(inputConverter_.outputFramesFor(int32_t(frames)));
        if (instrumentOutputs_->frames != engineFrames) {
            outputRowsKept_ = false;
            setBlockListFrames(*instrumentOutputs_, engineFrames);
        }
        const bool hasInputs = inputChannels_ > 0 && instrumentInputs_ != nullptr && deviceInputs_ != nullptr &&
                               deviceInputs_->size() != 0;
        if (hasInputs) {
            const uint32_t deviceInputFrames = deviceInputs_->at(0)->getFrames();
            const auto inputFrames = uint32_t(inputConverter_.outputFramesFor(int32_t(deviceInputFrames)));
            if (instrumentInputs_->capacity != inputFrames) {
                // Only a buffer longer than the second prepared up front grows.
                for (size_t b = 0; b < instrumentInputs_->size(); ++b) {
                    AudioBlock& block = *instrumentInputs_->at(b);
                    if (block.getCapacity() < inputFrames) block.allocate(block.getChannelCount(), inputFrames);
                }
                setBlockListFrames(*instrumentInputs_, inputFrames);
                instrumentInputs_->capacity = inputFrames;
            }
            instrumentFrames_ = int32_t(inputFrames);
            inputConverter_.processBlocks(*deviceInputs_, *instrumentInputs_, int32_t(deviceInputFrames));
        } else {
            // Keeps the input side's phase in step with the output side.
            instrumentFrames_ = int32_t(engineFrames);
            inputConverter_.advance(int32_t(frames), int32_t(engineFrames));
        }
        instrument_->process();
        outputConverter_.processBlocks(*instrumentOutputs_, *deviceOutputs_, instrumentFrames_);
    } else {
        instrumentFrames_ = int32_t(frames);
        instrument_->process();
    }

    // The instrument has consumed the buffer's events.
    releaseEvents();
    if (clipOutputs_) clipBlockList(*deviceOutputs_, frames, silentOutputs_ == deviceOutputs_ ? silentFrames_ : 0);
    // The clip keeps a zero a zero. Rows a device wires in are its own to write.
    outputRowsKept_ = resamplingOn_ || !deviceBuffersExternal_;

    lastSilent_ = silentOutputs_ == deviceOutputs_ && silentFrames_ >= frames && frames != 0;
    if (!timed) {
        if (lastSilent_) load_ = std::min(0.3f * lastLoad_ + 0.7f * load_, 100.0f);
        return;
    }
    const double elapsedNs = (clock.Ms() - startMs) * 1e6;
    if (elapsedNs >= 1.0 && frames != 0) {
        lastLoad_ = float(elapsedNs) / float(frames) * loadFactor_;
        load_ = std::min(0.3f * lastLoad_ + 0.7f * load_, 100.0f);
    }
}

} // namespace OV::AB
