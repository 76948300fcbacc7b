#pragma once
// Memory files: the file interface over a growable buffer (clipboard data,
// serialised objects kept in memory). Written files are append-only.

#include "formats/files/BFile.h"
#include "memory/BHeapMem.h"

// The buffer, position and data size shared by the plain and the compressed
// memory file.
class BMemoryFileBytes {
public:
    static constexpr uint32_t kInitialWriteSize = 8192;

    // Frees the buffer; for writing allocates 8192 bytes, for reading a copy of
    // the source. 0, or the allocation's code (the bytes stay closed).
    int32_t Open(const void* source, uint32_t length, bool write);
    bool IsOpen() const { return current_ != nullptr && buffer_.IsAllocated(); }
    // Keeps the buffer so that its owner can still take the data.
    void Close() { current_ = nullptr; }
    void Free();

    uint64_t Tell() const;
    // Clamped to the data: a clamped seek answers 4.
    int32_t Seek(int64_t distance, uint8_t origin);
    uint64_t GetSize() const { return IsOpen() ? dataSize_ : 0; }
    bool IsEOF() const;
    uint64_t Read(void* destination, uint64_t count);
    // Only at the end of the data, in write mode; the buffer doubles as needed.
    uint64_t Write(const void* source, uint64_t count);

    uint8_t* GetData() const { return static_cast<uint8_t*>(buffer_.GetData()); }
    uint32_t GetDataSize() const { return dataSize_; }
    uint32_t GetBufferSize() const { return buffer_.GetSize(); }

private:
    BHeapMem buffer_;
    uint8_t* current_ = nullptr;
    uint32_t dataSize_ = 0;
    bool writeMode_ = false;
};

class BFileMem : public BFile {
public:
    BFileMem() = default;
    ~BFileMem() override;

    // Memory files open only through OpenMemory: 9.
    int32_t Open(const BPath& path, bool write, bool create, uint32_t typeCode, uint64_t* outSize,
                 uint64_t* outSize2) override;
    bool IsOpen() const override { return bytes_.IsOpen(); }
    uint64_t Tell() override { return bytes_.Tell(); }
    int32_t Seek(int64_t distance, uint8_t origin) override { return bytes_.Seek(distance, origin); }
    uint64_t GetSize() override { return bytes_.GetSize(); }
    int32_t Close() override;
    bool IsEOF() override { return bytes_.IsEOF(); }
    uint64_t Read(void* buffer, uint64_t count) override { return bytes_.Read(buffer, count); }
    uint64_t Write(const void* buffer, uint64_t count) override { return bytes_.Write(buffer, count); }
    int32_t Truncate() override { return kFileSystemFailure; }

    // For writing: an empty buffer of 8192 bytes; for reading: a copy of the
    // source. 0, or 1 when out of memory (the file stays closed).
    int32_t OpenMemory(const void* source, uint32_t length, bool write);
    uint8_t* GetData() const { return bytes_.GetData(); }
    uint32_t GetDataSize() const { return bytes_.GetDataSize(); }
    uint32_t GetContentSize() const { return bytes_.GetDataSize(); }
    uint32_t GetBufferSize() const { return bytes_.GetBufferSize(); }

private:
    BMemoryFileBytes bytes_;
};
