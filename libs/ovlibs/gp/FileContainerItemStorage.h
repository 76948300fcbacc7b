#pragma once
// The window through which a stream reads one item of a file container. The
// window does not own the container as its inner storage; it keeps it as an
// owned object, deleted with the window.

#include "gp/RangeLimitingStorage.h"

#include <memory>

namespace OV::GP {

class FileContainerStorage;

class FileContainerItemStorage : public RangeLimitingStorage {
public:
    FileContainerItemStorage();
    ~FileContainerItemStorage() override;

    // Takes the container whose bytes the window shows; a previous one is deleted.
    void setOwnedContainer(std::unique_ptr<FileContainerStorage> container);
    FileContainerStorage* ownedContainer() const { return container_.get(); }

private:
    std::unique_ptr<FileContainerStorage> container_;
};

} // namespace OV::GP
