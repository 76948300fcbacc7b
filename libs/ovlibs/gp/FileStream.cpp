#include "gp/FileStream.h"

#include "gp/FilePath.h"

namespace OV::GP {

FileStream::FileStream() { setStorage(&file_); }

FileStream::~FileStream() = default;

void FileStream::close()
{
    item_.close();
    itemLocked_ = false;
    file_.close();
    setStorage(&file_);
}

bool FileStream::open(const FilePath& path, int32_t mode, int32_t lockKind)
{
    close();
    if (path.subPath().empty()) return file_.openFilePath(path, mode, lockKind);

    // Writing would either replace the whole container (mode 2) or run past the
    // item into its neighbours: an item is read through its window only.
    if (mode != kModeRead || !item_.openItem(path, lockKind)) return false;
    itemLocked_ = lockKind != kLockNone;
    setStorage(&item_);
    return true;
}

} // namespace OV::GP
