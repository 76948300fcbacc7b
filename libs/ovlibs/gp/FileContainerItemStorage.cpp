#include "gp/FileContainerItemStorage.h"

#include "gp/FileContainerStorage.h"

namespace OV::GP {

FileContainerItemStorage::FileContainerItemStorage() = default;

FileContainerItemStorage::~FileContainerItemStorage()
{
    // The window lets go of the container before the container goes.
    RangeLimitingStorage::close();
    container_.reset();
}

void FileContainerItemStorage::setOwnedContainer(std::unique_ptr<FileContainerStorage> container)
{
    container_ = std::move(container);
}

} // namespace OV::GP
