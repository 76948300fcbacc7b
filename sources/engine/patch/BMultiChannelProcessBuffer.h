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

    float* samples = nullptr;
    int32_t frames = 0;
    int32_t channels = 0;
    int32_t validFrames = 0;
    int32_t position = 0;

protected:
    // Gives back the samples and, when the new counts call for storage, takes
    // frames x channels zeroed floats.
    void Resize(int64_t oldTotal);
    void ReleaseSamples();

private:
    // The pool that served the samples, which takes them back.
    BPoolMem* pool_ = nullptr;
};

// A ring that delays or accumulates audio across processing threads. Its frame
// count is set through its own length operations, so SetFrameCount leaves it
// alone.
class BMultiChannelDelayBuffer : public BMultiChannelProcessBuffer {
public:
    BMultiChannelDelayBuffer() = default;
    BMultiChannelDelayBuffer(BMultiChannelDelayBuffer&& other) noexcept = default;
    ~BMultiChannelDelayBuffer() override = default;

    void SetFrameCount(int32_t frameCount) override {}

    int32_t readPosition = 0;
};
