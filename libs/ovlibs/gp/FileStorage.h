#pragma once
// A file on disk through buffered C stdio with 64-bit positions, or through a
// mapped view of the file.

#include "gp/FilePath.h"
#include "gp/IStorage.h"

#include <cstdio>
#include <memory>
#include <string>

namespace OV::GP {

class FileLock;
class MemoryMappedStorage;

enum FileLockKind : int32_t { kLockNone = 0, kLockExclusiveNoWait = 1, kLockExclusiveWait = 2 };

class FileStorage : public IStorage {
public:
    FileStorage();
    ~FileStorage() override;

    bool open(const std::u16string& path, int32_t mode, int32_t lockKind = kLockNone);
    bool openFilePath(const FilePath& path, int32_t mode, int32_t lockKind = kLockNone);
    // Maps the whole file instead of opening a stdio stream; a mapped file never grows.
    bool openMapped(const FilePath& path, bool writable);
    void close();
    void flush();
    uint64_t size();

    uint64_t read(void* destination, uint64_t length) override;
    uint64_t write(const void* source, uint64_t length) override;
    int64_t tellImpl() override;
    void seekImpl(int64_t offset, int32_t origin) override;
    int64_t remaining() override;

    void setPath(const FilePath& path);
    void setPath(const std::u16string& path);
    const FilePath& path() const { return path_; }
    const std::u16string& widePath() const { return widePath_; }
    bool isLocked() const { return locked_; }
    bool isMapped() const { return mapped_ != nullptr; }
    MemoryMappedStorage* mappedStorage() const { return mapped_.get(); }

private:
    bool openStdio(const std::string& nativePath, int32_t mode, int32_t lockKind);
    // stdio needs a positioning call between a read and a write on one stream.
    void prepareAccess(int32_t access);
    bool stdioSize(uint64_t& size);

    FilePath path_;
    std::u16string widePath_;
    std::FILE* file_ = nullptr;
    std::unique_ptr<MemoryMappedStorage> mapped_;
    uint64_t size_ = 0;
    bool locked_ = false;
    std::unique_ptr<FileLock> lock_;
    int32_t lastAccess_ = 0; // 1 read, 2 write, 0 after a seek
};

} // namespace OV::GP
