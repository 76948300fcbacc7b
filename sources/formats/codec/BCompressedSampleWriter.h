#pragma once
// The encoder of the compressed sample format. It is filled from a sample
// (Prepare), then writes the whole file at the file's current position (Write),
// so that a file may be written on its own or behind other bytes.

#include "formats/codec/CompressedSampleFormat.h"

#include <cstdint>
#include <memory>

class BFileBase;

// What the encoder needs of a sample; the engine's samples provide it.
class BCompressedSampleSource {
public:
    virtual ~BCompressedSampleSource() = default;
    virtual int32_t GetChannelCount() const = 0;
    virtual int64_t GetFrameCount() const = 0;
    virtual int32_t GetSampleRate() const = 0;
    // Bits per sample of the source's format (8, 16, 24, 32; 0 unknown).
    virtual int32_t GetBitDepth() const = 0;
    virtual bool IsFloat() const = 0;
    // Frames first .. end - 1 of one channel as floats; false when they cannot be read.
    virtual bool ReadFrames(int64_t first, int64_t end, int32_t channel, float* out) const = 0;
};

class BCompressedSampleWriter {
public:
    // Frames are limited so that every header field stays within 32 bits.
    static constexpr int64_t kMaxFrames = int64_t(1) << 28;

    BCompressedSampleWriter() = default;
    BCompressedSampleWriter(const BCompressedSampleWriter&) = delete;
    BCompressedSampleWriter& operator=(const BCompressedSampleWriter&) = delete;

    // 0, or 1 when the bit depth is not 16, 24 or 32, the channel count is not
    // 1 to 16, the sample is too long or memory runs out. Integer samples are
    // scaled by 2^(bits-1) and limited to the depth's range, so that +1.0 keeps
    // its sign in a raw record; a frame that cannot be read is stored as 0.
    int32_t Prepare(const BCompressedSampleSource& source);
    // The same from integer samples (float bit patterns when isFloat).
    int32_t PrepareFromInts(int32_t channels, int64_t frames, int32_t rate, int32_t bits, bool isFloat,
                            const int32_t* const* channelData);

    // Header, table and records at the file's current position: 0, 1 when not
    // prepared or out of memory, 11 when the file took fewer bytes than given.
    int32_t Write(BFileBase& file) const;

    // Smallest two's-complement width, at least 2, that holds every one of the
    // 512 values.
    static int32_t GetBlockBitWidth(const int32_t* values);
    // One record (header and payload) for 512 samples into `out`, which has room
    // for the largest record; returns its size.
    static size_t EncodeRecord(const int32_t* samples, int32_t bits, bool isFloat, uint8_t* out);

    int32_t GetChannels() const { return channels_; }
    int64_t GetFrames() const { return frames_; }
    int64_t GetPaddedFrames() const { return paddedFrames_; }
    const int32_t* GetChannelData(int32_t channel) const { return channelData_[channel].get(); }

private:
    int32_t Allocate(int32_t channels, int64_t frames, int32_t rate, int32_t bits, bool isFloat);

    std::unique_ptr<int32_t[]> channelData_[kCompressedMaxChannels];
    int64_t frames_ = 0;
    int64_t paddedFrames_ = 0;
    int32_t channels_ = 0;
    int32_t bits_ = 0;
    int32_t sampleRate_ = 0;
    bool isFloat_ = false;
    bool prepared_ = false;
};
