#pragma once
// A file mapped into memory, read-only or writable (shared with the file).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps `length` bytes from `offset` (length 0: to the end of the file). The
    // view starts on a page boundary; data() points at `offset` itself. An empty
    // range opens with nothing mapped.
    bool open(const std::string& path, bool writable, uint64_t offset = 0, uint64_t length = 0);
    // The same for the file an open stream has, whatever its path names now.
    bool open(std::FILE* stream, bool writable, uint64_t offset = 0, uint64_t length = 0);
    // Writes the mapped range back to the file and waits for it.
    bool flush();
    void close();

    bool isOpen() const { return fd_ >= 0; }
    bool isWritable() const { return writable_; }
    // Start of the view (page-aligned) and the data's offset inside it.
    uint8_t* viewBase() const { return view_; }
    uint32_t viewOffset() const { return viewOffset_; }
    uint8_t* data() const { return view_ == nullptr ? nullptr : view_ + viewOffset_; }
    uint64_t size() const { return size_; }

    static uint64_t pageSize();

private:
    // Takes over the descriptor, also when the mapping fails.
    bool mapDescriptor(int fd, bool writable, uint64_t offset, uint64_t length);

    int fd_ = -1;
    uint8_t* view_ = nullptr;
    uint64_t viewLength_ = 0;
    uint32_t viewOffset_ = 0;
    uint64_t size_ = 0;
    bool writable_ = false;
};

// Copies from or into a mapped view. When the file behind the view was cut
// short by another process, the access faults instead of reading: that fault
// is caught and the copy answers false (the file is damaged), where a plain
// copy would end the program.
bool copyMappedBytes(void* destination, const void* source, size_t length);

} // namespace platform
