#pragma once
// A mapped view of a file. The mapping never grows: writes only change bytes
// that already exist.

#include "gp/IStorage.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class MappedFile;
}

namespace OV::GP {

class MemoryMappedStorage : public IStorage {
public:
    MemoryMappedStorage();
    ~MemoryMappedStorage() override;

    // Maps the whole file (path as UTF-8). An empty file opens with nothing mapped.
    bool open(const std::string& path, bool writable);
    // Writes the whole mapped range back to the file.
    bool flush();
    void close();

    // Whether a mapping is open, not the state.
    bool isGood() const override { return open_; }
    uint64_t read(void* destination, uint64_t length) override;
    uint64_t write(const void* source, uint64_t length) override;
    int64_t tellImpl() override;
    void seekImpl(int64_t offset, int32_t origin) override;
    int64_t remaining() override;

    bool isMapped() const { return base_ != nullptr; }
    bool isWritable() const { return writable_; }
    // The file was cut short under the mapping by someone else: what it held is
    // gone, and every further access fails.
    bool isDamaged() const { return damaged_; }
    uint64_t size() const { return size_; }
    uint64_t position() const { return position_; }
    const uint8_t* data() const { return base_ == nullptr ? nullptr : base_ + viewOffset_; }

private:
    friend class FileStorage;
    void setState(int32_t state) { state_ = state; }

    std::unique_ptr<platform::MappedFile> file_;
    uint8_t* base_ = nullptr;
    uint64_t position_ = 0;
    bool open_ = false;
    uint64_t size_ = 0;
    uint32_t viewOffset_ = 0;
    bool writable_ = false;
    bool damaged_ = false;
};

} // namespace OV::GP
