#pragma once
// zlib layer over an inner storage. Seeking is emulated: backwards rewinds and
// inflates again from the start, forwards reads and discards.

#include "gp/IStorage.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace OV::GP {

class EmulatedSeekingStorage : public IStorage {
public:
    // Back to logical position 0.
    virtual void rewind() = 0;
};

class ZLibStorage : public EmulatedSeekingStorage {
public:
    static constexpr size_t kBufferSize = 32768;
    static constexpr uint64_t kSkipPiece = 102400;

    ZLibStorage();
    ~ZLibStorage() override;

    // Inflates (read, update) and/or deflates (write, update) through the inner
    // storage, not owned; the compressed data starts at the inner position.
    // expectedSize 0 = unknown.
    bool open(IStorage* inner, int32_t mode, int32_t level = 9, uint64_t expectedSize = 0);
    // Finishes pending inflate and deflate and ends both streams.
    void release();

    uint64_t read(void* destination, uint64_t length) override;
    // A write of 0 bytes finishes the compressed stream.
    uint64_t write(const void* source, uint64_t length) override;
    int64_t tellImpl() override;
    void seekImpl(int64_t offset, int32_t origin) override;
    int64_t remaining() override;
    void rewind() override;

    IStorage* inner() const { return inner_; }
    uint64_t expectedSize() const { return expectedSize_; }
    int32_t level() const { return level_; }
    int64_t startPosition() const { return startPosition_; }

private:
    struct InflateState;
    struct DeflateState;

    void finishPending();

    std::unique_ptr<InflateState> inflate_;
    std::unique_ptr<DeflateState> deflate_;
    std::unique_ptr<uint8_t[]> skipScratch_; // read and thrown away by forward seeks
    IStorage* inner_ = nullptr;
    uint64_t expectedSize_ = 0;
    uint64_t position_ = 0;
    int64_t startPosition_ = 0;
    bool inflatePending_ = false;
    bool deflatePending_ = false;
    int32_t level_ = 9;
};

} // namespace OV::GP
