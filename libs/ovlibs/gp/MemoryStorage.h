#pragma once
// A byte buffer in memory: either owned (allocated here, may grow on write) or a
// caller's buffer that never grows. The capacity is also the end for reading
// and seeking.

#include "gp/IStorage.h"

#include <cstdint>

namespace OV::GP {

class MemoryStorage : public IStorage {
public:
    MemoryStorage() = default;
    ~MemoryStorage() override;

    // Owned buffer of the initial capacity; later writes grow it by the factor
    // (the fraction added per step: 1.5 adds 150 %).
    bool open(int32_t mode, uint64_t initialCapacity, float growthFactor);
    // The caller's buffer: not owned, never grown.
    bool openBuffer(int32_t mode, void* data, uint64_t size);
    // A caller's read-only buffer: writes are refused (0, state 3).
    bool openConstBuffer(const void* data, uint64_t size);
    // Owned buffer that grows to multiples of the step; capacity 0 allocates one step.
    bool openWithStep(int32_t mode, uint64_t initialCapacity, uint64_t growthStep);
    // Room for n bytes after the position, which the caller fills; the buffer is
    // then fixed (it no longer moves). Null when the room cannot be made.
    void* reserve(uint64_t n);
    // Lets an owned buffer grow again after reserve.
    void allowGrowth() { fixed_ = false; }
    void close();

    uint64_t read(void* destination, uint64_t length) override;
    uint64_t write(const void* source, uint64_t length) override;
    int64_t tellImpl() override;
    void seekImpl(int64_t offset, int32_t origin) override;
    int64_t remaining() override;

    uint8_t* data() const { return data_; }
    int64_t capacity() const { return capacity_; }
    uint64_t position() const { return position_; }
    bool isOwned() const { return owned_; }
    bool isFixed() const { return fixed_; }
    uint64_t growthStep() const { return growthStep_; }
    float growthFactor() const { return growthFactor_; }

private:
    // Makes the capacity at least `required`; false when the buffer may not or cannot grow.
    bool grow(uint64_t required);
    void reset();

    bool owned_ = false;
    bool fixed_ = false;
    bool readOnly_ = false;
    uint8_t* data_ = nullptr;
    int64_t capacity_ = 0;
    uint64_t growthStep_ = 0;
    float growthFactor_ = 0.0f;
    uint64_t position_ = 0;
};

} // namespace OV::GP
