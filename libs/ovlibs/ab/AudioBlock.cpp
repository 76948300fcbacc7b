/*
 * Manages the sample memory of audio blocks and block lists, and stores blocks in a stream. A
 * block either owns one aligned buffer per channel or borrows a caller's pointer array, and its
 * owning flag decides whether letting go frees anything. Advancing moves the channel pointers
 * themselves, so the offset has to be kept for the free to find the start of each buffer. Reading
 * checks the stored header before it sizes the block, and lists build on the same allocate, attach
 * and reset steps. The layout functions map channel counts to speaker codes and labels.
 */
#include "ab/AudioBlock.h"

#include "gp/IStorage.h"
#include "gp/Stream.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace OV::AB {

ConstAudioBlock::ConstAudioBlock() = default;

ConstAudioBlock::~ConstAudioBlock()
{
    if (owning_) freeBuffers();
    channelArray_ = nullptr;
    readOnly_ = false;
}

// Does not look at the owning flag, so callers test it first; borrowed buffers must not get here.
// The pointer array itself stays set and is cleared by the callers.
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
    // aligned_alloc wants a size that is a multiple of the alignment, so the byte count is rounded
    // up to 32: 100 frames need 400 bytes and get 416.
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

// Grows but does not shrink the channel count: a block of 8 channels asked for 2 keeps 8 if the
// capacity suffices. Growing goes through allocate, which drops the old samples.
void AudioBlock::resize(uint32_t channels, uint32_t frames)
{
    const uint32_t before = channels_;
    if (channels > channels_ || frames > capacity_) allocate(channels, frames);
    if (channels_ != before) layout_ = layoutForChannelCount(channels);
    frames_ = frames;
}

// Forgets the buffers without freeing them, so an owning block must be released first, as
// attachBuffers does.
void AudioBlock::resetState(bool keepMask)
{
    channels_ = 0;
    channelArray_ = nullptr;
    if (!keepMask) {
        disabled_.reset();
        noSignal_ = false;
    }
    layout_ = 0;
    owning_ = false;
    readOnly_ = false;
    capacity_ = 0;
    frames_ = 0;
    offset_ = 0;
    markers_ = &ownMarkers_;
    ownMarkers_.clear();
    clearHints();
}

void AudioBlock::attachBuffers(uint32_t channels, uint32_t frames, float** buffers, bool keepMask)
{
    if (owning_) release();
    resetState(keepMask);
    // The caller's pointer array is used in place, not copied. It must outlive the attachment, and
    // advance and rewind change its entries.
    channelArray_ = buffers;
    channels_ = std::min(channels, kMaxBlockChannels);
    frames_ = frames;
    capacity_ = frames;
}

void AudioBlock::setChannelEnabled(uint32_t channel, bool enabled) { disabled_.set(channel, !enabled); }

// With 512 frames of capacity, advancing by 128 leaves 384 frames and an offset of 128. The step
// is cut to the capacity, so the pointers do not pass the end of the buffers.
void AudioBlock::advance(uint32_t frames)
{
    if (channelArray_ == nullptr) return;
    frames = std::min(frames, capacity_);
    for (uint32_t c = 0; c < channels_; ++c)
        if (channelArray_[c] != nullptr) channelArray_[c] += frames;
    capacity_ -= frames;
    frames_ = std::min(frames_, capacity_);
    offset_ += frames;
}

void AudioBlock::rewind(uint32_t frames)
{
    if (channelArray_ != nullptr)
        for (uint32_t c = 0; c < channels_; ++c)
            if (channelArray_[c] != nullptr) channelArray_[c] -= frames;
    capacity_ += frames;
    offset_ = 0;
    // The values known for the shorter window need not hold for the frames that come back into
    // view.
    for (ChannelHint& h : hints_)
        h.valid = false;
}

void AudioBlock::copyFrom(const ConstAudioBlock& source, uint32_t destinationOffset, uint32_t sourceOffset,
                          uint32_t count)
{
    if (!source.isUsable() || channelArray_ == nullptr) return;
    const uint32_t sourceRoom = sourceOffset < source.getCapacity() ? source.getCapacity() - sourceOffset : 0;
    const uint32_t room = destinationOffset < capacity_ ? capacity_ - destinationOffset : 0;
    // The limits are capacities, not frame counts. Writing 64 frames at offset 500 of a 512-frame
    // block copies 12.
    count = std::min({count, sourceRoom, room});
    const uint32_t channels = std::min(channels_, source.getChannelCount());
    for (uint32_t c = 0; c < channels; ++c) {
        const float* from = source.getChannel(c);
        float* to = channelArray_[c];
        if (from != nullptr && to != nullptr && count != 0)
            std::memcpy(to + destinationOffset, from + sourceOffset, size_t(count) * sizeof(float));
        hints_[c] = source.hint(c);
    }
    disabled_ = source.getDisabledMask();
    *markers_ = source.getMarkers();
}

namespace {

constexpr uint32_t kBlockVersion = 1;
// Without a known stream length, the most a stored block may claim.
constexpr uint64_t kUncheckedBlockBytes = uint64_t(1) << 30;

void swapFloats(float* samples, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        samples[i] = std::bit_cast<float>(__builtin_bswap32(std::bit_cast<uint32_t>(samples[i])));
}

} // namespace

bool AudioBlock::read(GP::Stream& stream)
{
    clearHints();
    if (stream.storage() == nullptr) return false;
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood() || version != kBlockVersion) return false;
    const uint32_t frames = stream.readUInt32();
    const uint32_t channels = stream.readUInt32();
    if (!stream.isGood() || channels > kMaxBlockChannels) return false;
    // Widened to 64 bits before multiplying, so the largest frame count with 512 channels cannot
    // wrap and slip under the check below.
    const uint64_t bytes = uint64_t(frames) * channels * sizeof(float);
    const int64_t left = stream.storage()->remaining();
    // A negative remainder means the length is unknown, and then the fixed cap of 1 GiB applies.
    if (left >= 0 ? bytes > uint64_t(left) : bytes > kUncheckedBlockBytes) return false;

    // A different channel count needs allocate, because resize would keep surplus channels.
    if (channels != channels_) {
        allocate(channels, frames);
        layout_ = layoutForChannelCount(channels);
    } else {
        resize(channels, frames);
    }
    const bool reversed = stream.byteOrder() != GP::Stream::kNativeOrder;
    for (uint32_t c = 0; c < channels && frames != 0; ++c) {
        float* samples = channelArray_[c];
        if (stream.readBytes(samples, uint64_t(frames) * sizeof(float)) != uint64_t(frames) * sizeof(float))
            return false;
        if (reversed) swapFloats(samples, frames);
    }
    clearHints();
    return stream.isGood();
}

bool AudioBlock::write(GP::Stream& stream) const
{
    if (stream.storage() == nullptr) return false;
    stream.writeUInt32(kBlockVersion);
    stream.writeUInt32(frames_);
    stream.writeUInt32(channels_);
    const bool native = stream.byteOrder() == GP::Stream::kNativeOrder;
    for (uint32_t c = 0; c < channels_; ++c) {
        const float* samples = getChannel(c);
        if (native && samples != nullptr) {
            stream.writeBytes(samples, uint64_t(frames_) * sizeof(float));
            continue;
        }
        // Reached for a foreign byte order or a missing channel. A missing channel is written as
        // zeros, so the stored size still matches the header.
        for (uint32_t i = 0; i < frames_; ++i)
            stream.writeFloat(samples != nullptr ? samples[i] : 0.0f);
    }
    return stream.isGood();
}

void AudioBlockList::detachBuffers()
{
    // The channel count is read before the call starts, which matters because releasing owned
    // buffers sets it to 0.
    for (auto& block : blocks_) block->attachBuffers(block->getChannelCount(), 0, nullptr, true);
    capacity = 0;
    frames = 0;
}

void AudioBlockList::resizeFramesSlow(uint32_t newFrames)
{
    for (auto& block : blocks_) {
        // Its own buffers at this length already, as every buffer of a steady host finds them.
        if (block->ownsBuffers() && block->getFrames() == newFrames && block->getCapacity() >= newFrames) continue;
        const uint32_t channels = block->getChannelCount();
        const bool wrapped = !block->ownsBuffers();
        // The reset drops the borrowed pointers and sets the channel count to 0, so a block that
        // had channels goes on to allocate its own buffers. The count was saved above for that,
        // and the layout is derived anew because the reset cleared it.
        if (wrapped) block->resetState(false);
        if (block->getChannelCount() < channels || block->getCapacity() < newFrames) {
            block->allocate(channels, newFrames);
            if (wrapped) block->setLayout(layoutForChannelCount(channels));
        }
        block->resize(block->getChannelCount(), newFrames);
    }
    capacity = newFrames;
    frames = newFrames;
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
    // Three channels give code 3, so code 4, the other three-channel layout, is not produced here.
    // From there codes run one ahead of the count: 6 channels give 7, and more than 8 give 255.
    if (channels <= 3) return channels;
    return channels <= 8 ? channels + 1 : 255;
}

const char* layoutChannelLabel(uint32_t layout, uint32_t channel)
{
    static constexpr const char* kLabels[10][8] = {
        {},
        {"C"},
        {"L", "R"},
        {"L", "R", "Cs"},
        {"L", "R", "C"},
        {"L", "R", "Ls", "Rs"},
        {"L", "R", "C", "Ls", "Rs"},
        {"L", "R", "C", "LFE", "Ls", "Rs"},
        {"L", "R", "C", "LFE", "Ls", "Rs", "Cs"},
        {"L", "R", "C", "LFE", "Ls", "Rs", "Lc", "Rc"},
    };
    if (channel >= 8) return "?";
    // Codes above 9 use the row of code 9, in line with the 8 channels that layoutChannelCount
    // reports for them.
    const char* label = kLabels[std::min(layout, 9u)][channel];
    return label != nullptr ? label : "?";
}

} // namespace OV::AB
