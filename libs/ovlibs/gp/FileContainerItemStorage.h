#pragma once
// The window through which a stream reads one item of a file container. The
// window does not own the container as its inner storage; it keeps it as an
// owned object, deleted with the window.

#include "gp/RangeLimitingStorage.h"

#include <cstdint>
#include <memory>

namespace OV::GP {

class FileContainerStorage;
class FilePath;

class FileContainerItemStorage : public RangeLimitingStorage {
public:
    FileContainerItemStorage();
    ~FileContainerItemStorage() override;

    // Opens the container the path names and shows its item ("sounds.bin<item"),
    // for reading only. On failure the window stays closed.
    bool openItem(const FilePath& path, int32_t lockKind);
    // Lets go of the item and deletes its container.
    void close() override;

    // Takes the container whose bytes the window shows; a previous one is deleted.
    void setOwnedContainer(std::unique_ptr<FileContainerStorage> container);
    FileContainerStorage* ownedContainer() const { return container_.get(); }

private:
    std::unique_ptr<FileContainerStorage> container_;
};

} // namespace OV::GP
