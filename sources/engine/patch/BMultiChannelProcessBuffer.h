#pragma once
// Multi-channel float buffers that carry audio between the render stages, one
// per processing thread and output. Channel c starts at c x frames. Storage
// comes from the process-wide engine pool and is sized before processing: the
// audio thread only reads and writes the samples.

#include <cstdint>

class BPoolMem;

class BMultiChannelProcessBuffer {
public:
    BMultiChannelProcessBuffer() = default;
    BMultiChannelProcessBuffer(const BMultiChannelProcessBuffer&) = delete;
    BMultiChannelProcessBuffer& operator=(const BMultiChannelProcessBuffer&) = delete;
    // Takes over the other's storage (arrays of buffers move their elements
    // when they grow); the other is left empty.
    BMultiChannelProcessBuffer(BMultiChannelProcessBuffer&& other) noexcept;
    // Returns the samples to the pool.
    virtual ~BMultiChannelProcessBuffer();

    // Stores the frame count; when frames x channels changed, the old samples go
    // back to the pool and new zeroed ones are taken (none unless both counts
    // are above 0). A failed allocation leaves the samples null with the new
    // counts; users test the pointer.
    virtual void SetFrameCount(int32_t frameCount);
    // The same for the channel count.
    void SetChannelCount(int32_t channelCount);

    // Row of channel c, or null when c is out of range or there is no storage.
    float* GetChannel(int32_t channel) const;
    bool HasStorage() const { return samples != nullptr; }
    // Floats the storage holds (0 without storage).
    int64_t GetSampleCount() const;

    // Adds the source's channels (those this buffer has too) over the source's
    // valid frames, where this buffer holds valid frames, and copies them
    // beyond; this buffer then counts at least as many valid frames.
    void Merge(const BMultiChannelProcessBuffer& source);

    float* samples = nullptr;
    int32_t frames = 0;
    int32_t channels = 0;
    int32_t validFrames = 0;

protected:
    // Gives back the samples and, when the new counts call for storage, takes
    // frames x channels zeroed floats.
    void Resize(int64_t oldTotal);
    void ReleaseSamples();

private:
    // The pool that served the samples, which takes them back.
    BPoolMem* pool_ = nullptr;
};

// A ring per channel that delays and accumulates bus input written ahead of
// the reader, one ring per processing thread. `frames` is the ring length and
// `validFrames` counts the frames ahead of the read position that hold
// written data. Its length is set through SetLatency, so SetFrameCount leaves
// it alone. A ring without channels, length or storage takes and gives nothing.
class BMultiChannelDelayBuffer : public BMultiChannelProcessBuffer {
public:
    // One maximal block of room beyond the delay.
    static constexpr int32_t kBlockRoom = 1024;

    BMultiChannelDelayBuffer() = default;
    BMultiChannelDelayBuffer(BMultiChannelDelayBuffer&& other) noexcept;
    ~BMultiChannelDelayBuffer() override = default;

    void SetFrameCount(int32_t frameCount) override {}

    // Ring length for a delay: delay + 1024 rounded up to a multiple of 16; no
    // ring for a delay of 0. A negative delay counts as 0.
    static int32_t LengthFor(int32_t delayFrames);
    // Whether the ring lacks the channel count or the length for this delay.
    bool NeedsResize(int32_t channelCount, int32_t delayFrames) const;
    // An empty ring of the length for this delay: read position 0, nothing
    // pending, storage taken anew only when channels x length changed.
    void SetLatency(int32_t delayFrames);
    bool IsUsable() const { return HasStorage() && channels > 0 && frames > 0; }

    // Adds (or, with `copy`, copies) `count` frames of rows[c] into channel c,
    // starting `delay` frames after the read position; pending frames rise to
    // delay + count. What would pass the reader is not written: the delay is
    // held within the ring. Null rows are skipped.
    void Write(const float* const* rows, int32_t delay, int32_t count, bool copy);
    // Adds the other thread's next `count` frames into this ring at the same
    // positions and clears them there; the other's read position moves on by
    // `count`, as this one's does when the block is read.
    void MergeFrom(BMultiChannelDelayBuffer& other, int32_t count);
    // Copies the next `count` frames of each channel into rows[c] (null rows
    // skipped), clears them in the ring and moves the read position on.
    void ReadOut(float* const* rows, int32_t count);

    int32_t position = 0;

private:
    // `count` frames from `start`, in at most two runs that wrap at the length.
    template <class Work>
    void ForEachRun(int32_t start, int32_t count, Work&& work) const;
};
