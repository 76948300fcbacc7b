#pragma once
// A stream over a file on disk, or over one item inside a file container when
// the path names one ("folder/sounds.bin<item").

#include "gp/FileContainerItemStorage.h"
#include "gp/FileStorage.h"
#include "gp/Stream.h"

#include <cstdint>

namespace OV::GP {

class FilePath;

template <class Base>
class FileStreamBase : public Base {
public:
    FileStreamBase() : Base() {}
};

class FileStream : public FileStreamBase<Stream> {
public:
    FileStream();
    ~FileStream() override;

    // mode 1 read, 2 write, 3 update; lock kind 0 none, 1 exclusive failing at
    // once, 2 exclusive waiting. Container items open for reading only.
    bool open(const FilePath& path, int32_t mode, int32_t lockKind = kLockNone);
    void close();

    bool isContainerItem() const { return storage_ == &item_; }
    bool itemLocked() const { return itemLocked_; }
    FileStorage& fileStorage() { return file_; }
    FileContainerItemStorage& itemStorage() { return item_; }

private:
    // Destroyed in reverse: the window with its container first, then the file.
    FileStorage file_;
    FileContainerItemStorage item_;
    bool itemLocked_ = false;
};

} // namespace OV::GP
