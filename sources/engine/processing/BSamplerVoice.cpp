// Plain sample playback: the voice's sample read through its two-block cache
// and resampled by linear interpolation at pitchRatio x pitchFactor (times
// the pitch modulation) into the thread's channel buffers.

#include "engine/core/BEngine.h"
#include "engine/patch/BSample.h"
#include "engine/processing/BRenderThreadArea.h"
#include "engine/processing/BVoice.h"
#include "engine/processing/BufferKernels.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr float kMaxStep = 65536.0f;

// Reads frames through the voice's cache. Frames are in playback order (the
// cache mirrors them for a voice playing backwards), so a block always
// covers `first` .. `first` + 511 of playback frames.
class CacheReader {
public:
    CacheReader(BRenderThreadArea& area, BVoice& voice, BSample& sample, int32_t channels)
        : area_(area), cache_(voice.blockCache), sample_(sample), channels_(channels),
          frames_(int32_t(std::min<int64_t>(sample.info.frameCount, INT32_MAX)))
    {
    }

    int32_t GetFrameCount() const { return frames_; }

    // The values of frame f in v[0 .. channels - 1]; frames past the end are
    // silent. False when the frame's block cannot be read.
    bool Fetch(int32_t f, float* v)
    {
        if (f < 0 || f >= frames_) {
            std::fill(v, v + channels_, 0.0f);
            return true;
        }
        if (f < first_ || f >= first_ + BSampleBlockCache::kBlockFrames) {
            if (!Locate(f))
                return false;
        }
        const int32_t index = f - first_;
        for (int32_t c = 0; c < channels_; ++c)
            v[c] = data_[c][index];
        return true;
    }

private:
    bool Locate(int32_t f)
    {
        int32_t slot = cache_.FindSlot(f);
        if (slot < 0) {
            cache_.currentSlot = 1 - (cache_.currentSlot & 1);
            if (!sample_.ReadBlock(&area_, f, cache_))
                return false;
            slot = cache_.currentSlot & 1;
        }
        for (int32_t c = 0; c < channels_; ++c) {
            data_[c] = cache_.GetBuffer(slot, c);
            if (data_[c] == nullptr)
                return false;
        }
        const int32_t stored = cache_.slotFirstFrame[slot];
        first_ = cache_.slotReversed[slot] != 0 ? frames_ - stored - BSampleBlockCache::kBlockFrames : stored;
        return true;
    }

    BRenderThreadArea& area_;
    BSampleBlockCache& cache_;
    BSample& sample_;
    int32_t channels_;
    int32_t frames_;
    int32_t first_ = INT32_MIN / 2;
    const float* data_[BSampleBlockCache::kMaxChannels] = {};
};

} // namespace

bool BEngine::RenderSamplerVoice(BRenderThreadArea& area, BVoice& voice, const float*, const float*, int32_t frames)
{
    // Loop windows and their modulation belong to the playback helpers that
    // wrap positions; without them the sample plays once to its end.
    BSample* sample = voice.sample;
    if (sample == nullptr)
        return false;
    const int32_t channels = std::clamp(sample->info.channelCount, 1, BSampleBlockCache::kMaxChannels);
    frames = std::clamp(frames, 0, BRenderThreadArea::kFrames);
    if (voice.blockCache.voice == nullptr)
        voice.blockCache.voice = &voice;

    CacheReader reader(area, voice, *sample, channels);
    const int32_t length = reader.GetFrameCount();

    float speed = voice.pitchRatio * voice.pitchFactor;
    if (area.constantPitchReady)
        speed *= FastExp2(area.constantPitch);
    const float* pitch = area.pitchBufferReady ? area.modBuffer : nullptr;

    float a[BSampleBlockCache::kMaxChannels];
    float b[BSampleBlockCache::kMaxChannels];
    int32_t position = voice.position;
    float frac = voice.positionFrac;
    int32_t i = 0;
    bool ok = true;
    for (; i < frames; ++i) {
        if (position >= length || position < 0) {
            voice.state = BVoice::kStopped;
            break;
        }
        if (!reader.Fetch(position, a) || !reader.Fetch(position + 1, b)) {
            ok = false;
            break;
        }
        for (int32_t c = 0; c < channels; ++c)
            area.channels[c][i] = a[c] + (b[c] - a[c]) * frac;
        float step = pitch != nullptr ? speed * FastExp2(pitch[i]) : speed;
        // A broken factor (NaN, negative, absurd) must not run the position wild.
        step = step >= 0.0f ? std::min(step, kMaxStep) : 0.0f;
        frac += step;
        const float whole = float(int32_t(frac));
        position += int32_t(whole);
        frac -= whole;
    }
    // The rest of the block after the sample's end, or after a block that
    // could not be read, is silent.
    for (int32_t c = 0; c < channels; ++c)
        std::memset(area.channels[c] + i, 0, sizeof(float) * size_t(BRenderThreadArea::kFrames - i));
    voice.position = position;
    voice.positionFrac = frac;
    return ok;
}
