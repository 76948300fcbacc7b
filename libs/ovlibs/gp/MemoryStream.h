#pragma once
// A stream over an embedded memory storage, closed until opened.

#include "gp/MemoryStorage.h"
#include "gp/Stream.h"

#include <cstdint>

namespace OV::GP {

template <class Base>
class MemoryStreamBase : public Base {
public:
    MemoryStreamBase() : Base(nullptr) { this->setStorage(&memory_); }

    // A growable buffer for reading and writing.
    bool open(int32_t mode, uint64_t initialSize, float growthFactor)
    {
        return memory_.open(mode, initialSize, growthFactor);
    }
    bool openBuffer(int32_t mode, void* data, uint64_t size) { return memory_.openBuffer(mode, data, size); }
    bool openConstBuffer(const void* data, uint64_t size) { return memory_.openConstBuffer(data, size); }
    void close() { memory_.close(); }

    MemoryStorage& memory() { return memory_; }
    const MemoryStorage& memory() const { return memory_; }

protected:
    MemoryStorage memory_;
};

class MemoryStream : public MemoryStreamBase<Stream> {
public:
    MemoryStream();
    ~MemoryStream() override;
};

} // namespace OV::GP
