#include "gp/FileContainerItemStorage.h"

#include "gp/FileContainerStorage.h"
#include "gp/FilePath.h"

namespace OV::GP {

FileContainerItemStorage::FileContainerItemStorage() = default;

FileContainerItemStorage::~FileContainerItemStorage()
{
    // The window lets go of the container before the container goes.
    close();
}

bool FileContainerItemStorage::openItem(const FilePath& path, int32_t lockKind)
{
    close();
    auto container = std::make_unique<FileContainerStorage>();
    container->setPartLockKind(lockKind);
    if (!container->openPath(path, kModeRead, 0, FileContainerStorage::kUnlimited)) return false;
    const FileContainerContentInfo* content = container->openedContent();
    if (content == nullptr || content->size == 0) return false;
    container->seekImpl(static_cast<int64_t>(content->dataPosition), kSeekBegin);
    if (!container->isUsable()) return false;
    if (!RangeLimitingStorage::open(content->dataPosition, content->size, container.get(), false)) return false;
    container_ = std::move(container);
    return true;
}

void FileContainerItemStorage::close()
{
    RangeLimitingStorage::close();
    container_.reset();
}

void FileContainerItemStorage::setOwnedContainer(std::unique_ptr<FileContainerStorage> container)
{
    container_ = std::move(container);
}

} // namespace OV::GP
