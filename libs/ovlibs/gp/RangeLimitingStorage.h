#pragma once
// A window [start, start + length) onto an inner storage; length 0 reaches to the
// inner storage's end. Positions are relative to the window's start.

#include "gp/IStorage.h"

#include <cstdint>

namespace OV::GP {

class RangeLimitingStorage : public IStorage {
public:
    RangeLimitingStorage() = default;
    ~RangeLimitingStorage() override;

    // Fails (releasing an owned inner storage) when the inner position lies outside the window.
    bool open(uint64_t start, uint64_t length, IStorage* inner, bool ownsInner);
    // Deletes an owned inner storage and resets the window.
    virtual void close();

    uint64_t read(void* destination, uint64_t length) override;
    uint64_t write(const void* source, uint64_t length) override;
    int64_t tellImpl() override;
    void seekImpl(int64_t offset, int32_t origin) override;
    int64_t remaining() override;

    IStorage* inner() const { return inner_; }
    bool ownsInner() const { return ownsInner_; }
    uint64_t rangeStart() const { return start_; }
    uint64_t rangeLength() const { return length_; }

protected:
    // Inner position, or -1 when it lies outside the window.
    int64_t innerPositionInWindow() const;

    IStorage* inner_ = nullptr;
    bool ownsInner_ = false;
    uint64_t start_ = 0;
    uint64_t length_ = 0;
};

} // namespace OV::GP
