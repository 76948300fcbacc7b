#include "ab/AudioBlock.h"

#include <cstdlib>

namespace OV::AB {

ConstAudioBlock::ConstAudioBlock() = default;

ConstAudioBlock::~ConstAudioBlock()
{
    if (owning_) freeBuffers();
    channelArray_ = nullptr;
    readOnly_ = false;
}

void ConstAudioBlock::freeBuffers()
{
    if (channelArray_ != nullptr)
        for (uint32_t c = 0; c < channels_; ++c)
            if (channelArray_[c] != nullptr) std::free(channelArray_[c] - offset_);
    owning_ = false;
    capacity_ = 0;
    channels_ = 0;
    offset_ = 0;
}

void ConstAudioBlock::clearHints() { hints_.fill(ChannelHint{}); }

void AudioBlock::allocate(uint32_t channels, uint32_t frames)
{
    release();
    owning_ = true;
    channels_ = channels;
    capacity_ = frames;
    frames_ = frames;
    offset_ = 0;
    channelArray_ = inline_.data();
    for (uint32_t c = 0; c < channels; ++c)
        inline_[c] = frames == 0 ? nullptr
                                 : static_cast<float*>(std::aligned_alloc(32, (size_t(frames) * sizeof(float) + 31) & ~size_t(31)));
    clearHints();
}

void AudioBlock::release()
{
    if (owning_) {
        freeBuffers();
        frames_ = 0;
        owning_ = false;
    }
    readOnly_ = false;
    channelArray_ = nullptr;
}

void AudioBlock::resize(uint32_t channels, uint32_t frames)
{
    const uint32_t before = channels_;
    if (channels > channels_ || frames > capacity_) allocate(channels, frames);
    if (channels != before) layout_ = layoutForChannelCount(channels);
    frames_ = frames;
}

void AudioBlockList::clear()
{
    blocks_.clear();
    capacity = 0;
    frames = 0;
    rewindPending = 0;
}

AudioBlock* AudioBlockList::add(std::unique_ptr<AudioBlock> block)
{
    blocks_.push_back(std::move(block));
    return blocks_.back().get();
}

uint32_t layoutChannelCount(uint32_t layout)
{
    static constexpr uint32_t kCounts[] = {0, 1, 2, 3, 3, 4, 5, 6, 7, 8};
    return layout < 10 ? kCounts[layout] : 8;
}

uint32_t layoutForChannelCount(uint32_t channels)
{
    if (channels <= 3) return channels;
    return channels <= 8 ? channels + 1 : 255;
}

} // namespace OV::AB
