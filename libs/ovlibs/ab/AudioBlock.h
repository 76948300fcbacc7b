#pragma once
// The unit in which samples move between a device, the host and the
// instrument: up to 512 float channels of equal length with an enable mask,
// per-channel constant-value hints and a few frame markers. One block is one
// bus; a block list is all buses of one direction.

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

namespace OV::GP {
class Stream;
}

namespace OV::AB {

inline constexpr uint32_t kMaxBlockChannels = 512;

// Speaker layouts; codes 0..9.
uint32_t layoutChannelCount(uint32_t layout);
uint32_t layoutForChannelCount(uint32_t channels);
// "?" for code 0, a channel of 8 or more, or a missing label.
const char* layoutChannelLabel(uint32_t layout, uint32_t channel);

struct ChannelHint {
    float value = 0.0f;
    bool valid = false;
    int32_t writers = 0;
};

struct FrameMarker {
    int32_t position = 2147483647;
    int32_t value = 2147483647;
};

struct FrameMarkers {
    static constexpr int32_t kEnd = 2147483647;
    double frameTime = 0.0;
    std::array<FrameMarker, 16> entries{};
    void clear() { *this = FrameMarkers(); }
};

class ConstAudioBlock {
public:
    ConstAudioBlock();
    ConstAudioBlock(const ConstAudioBlock&) = delete;
    ConstAudioBlock& operator=(const ConstAudioBlock&) = delete;
    virtual ~ConstAudioBlock();

    uint32_t getChannelCount() const { return channels_; }
    uint32_t getFrames() const { return frames_; }
    uint32_t getCapacity() const { return capacity_; }
    uint32_t getOffset() const { return offset_; }
    uint32_t getLayout() const { return layout_; }
    void setLayout(uint32_t layout) { layout_ = layout; }
    float* const* getChannels() const { return channelArray_; }
    float* getChannel(uint32_t channel) const { return channelArray_ != nullptr ? channelArray_[channel] : nullptr; }
    const std::bitset<kMaxBlockChannels>& getDisabledMask() const { return disabled_; }
    bool isChannelEnabled(uint32_t channel) const { return channel < kMaxBlockChannels && !disabled_[channel]; }
    bool ownsBuffers() const { return owning_; }
    bool isReadOnly() const { return readOnly_; }
    bool hasNoSignal() const { return noSignal_; }
    void setNoSignal(bool noSignal) { noSignal_ = noSignal; }
    bool isUsable() const { return !noSignal_ && channelArray_ != nullptr; }
    ChannelHint& hint(uint32_t channel) { return hints_[channel]; }
    const ChannelHint& hint(uint32_t channel) const { return hints_[channel]; }
    const FrameMarkers& getMarkers() const { return *markers_; }
    FrameMarkers& getMarkers() { return *markers_; }

    // Frees every buffer present (at pointer minus offset).
    void freeBuffers();

protected:
    void clearHints();

    uint32_t channels_ = 0;
    std::array<float*, kMaxBlockChannels> inline_{};
    std::array<ChannelHint, kMaxBlockChannels> hints_{};
    float** channelArray_ = nullptr;
    std::bitset<kMaxBlockChannels> disabled_;
    uint32_t layout_ = 0;
    bool owning_ = false;
    bool readOnly_ = false;
    bool noSignal_ = false;
    uint32_t capacity_ = 0;
    uint32_t frames_ = 0;
    uint32_t offset_ = 0;
    FrameMarkers ownMarkers_;
    FrameMarkers* markers_ = &ownMarkers_;
};

class AudioBlock : public ConstAudioBlock {
public:
    AudioBlock() = default;

    // Own buffers of `frames` floats per channel, 32-byte aligned, not
    // initialised (null when frames is 0).
    void allocate(uint32_t channels, uint32_t frames);
    void release();
    void resize(uint32_t channels, uint32_t frames);
    void attachBuffers(uint32_t channels, uint32_t frames, float** buffers, bool keepMask);
    // Throws std::out_of_range for a channel of 512 or more.
    void setChannelEnabled(uint32_t channel, bool enabled);
    void setDisabledMask(const std::bitset<kMaxBlockChannels>& mask) { disabled_ = mask; }
    // Moves every channel pointer forward inside its buffer; rewind moves
    // them back. The buffers are still freed where they were allocated.
    void advance(uint32_t frames);
    void rewind(uint32_t frames);
    // Count is cut to what both buffers hold.
    void copyFrom(const ConstAudioBlock& source, uint32_t destinationOffset, uint32_t sourceOffset, uint32_t count);
    // Version 1, frames, channels, samples channel by channel. A block of
    // another version, more than 512 channels or more samples than the
    // stream holds is refused (false) before anything is allocated, and
    // leaves the buffers as they were; hints end cleared. A block read has
    // exactly the stored channels.
    bool read(GP::Stream& stream);
    bool write(GP::Stream& stream) const;
    // Back to the state of a new block (buffers are the caller's to free).
    void resetState(bool keepMask);
};

class AudioBlockList {
public:
    AudioBlockList() = default;
    AudioBlockList(const AudioBlockList&) = delete;
    AudioBlockList& operator=(const AudioBlockList&) = delete;
    ~AudioBlockList() { clear(); }

    void clear();
    // Inline for the steady host, whose every buffer finds the list at its
    // length already: no call and nothing written.
    void resizeFrames(uint32_t newFrames)
    {
        if (frames != newFrames || capacity != newFrames || !blocksOwnFrames(newFrames)) resizeFramesSlow(newFrames);
    }
    // Every block lets go of its buffers (freeing its own) and keeps its
    // channel count and mask: for lists wired to outside buffers per buffer.
    void detachBuffers();
    // Appends a block; the list owns it.
    AudioBlock* add(std::unique_ptr<AudioBlock> block);
    size_t size() const { return blocks_.size(); }
    AudioBlock* at(size_t index) const { return index < blocks_.size() ? blocks_[index].get() : nullptr; }

    uint32_t capacity = 0;
    uint32_t frames = 0;
    uint32_t rewindPending = 0;
    uint64_t hostTimeNs = 0;

private:
    bool blocksOwnFrames(uint32_t length) const
    {
        for (const auto& block : blocks_)
            if (!block->ownsBuffers() || block->getFrames() != length || block->getCapacity() < length) return false;
        return true;
    }
    void resizeFramesSlow(uint32_t frames);

    std::vector<std::unique_ptr<AudioBlock>> blocks_;
};

} // namespace OV::AB
