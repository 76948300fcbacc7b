#include "gp/FileStream.h"

#include "gp/FileContainerStorage.h"
#include "gp/FilePath.h"

#include <memory>

namespace OV::GP {

FileStream::FileStream() { setStorage(&file_); }

FileStream::~FileStream() = default;

void FileStream::close()
{
    item_.close();
    item_.setOwnedContainer(nullptr);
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
    if (mode != kModeRead) return false;
    auto container = std::make_unique<FileContainerStorage>();
    container->setPartLockKind(lockKind);
    if (!container->openPath(path, mode, 0, FileContainerStorage::kUnlimited)) return false;
    const FileContainerContentInfo* content = container->openedContent();
    if (content == nullptr || content->size == 0) return false;
    container->seekImpl(static_cast<int64_t>(content->dataPosition), kSeekBegin);
    if (!container->isUsable()) return false;
    if (!item_.open(content->dataPosition, content->size, container.get(), false)) return false;
    itemLocked_ = lockKind != kLockNone;
    item_.setOwnedContainer(std::move(container));
    setStorage(&item_);
    return true;
}

} // namespace OV::GP
