// FilePath::size lives beside the container: an item's size needs the container opened.

#include "gp/FileContainerStorage.h"
#include "gp/FilePath.h"

#include <filesystem>
#include <system_error>

namespace OV::GP {

uint64_t FilePath::size(const FilePath& path)
{
    // An item inside a container takes its size from the entry that the container opened; failure
    // gives 0, the same answer as an empty item.
    if (!path.subPath().empty()) {
        FileContainerStorage container;
        if (!container.openPath(path, kModeRead, 0, FileContainerStorage::kUnlimited)) return 0;
        const FileContainerContentInfo* content = container.openedContent();
        return content != nullptr ? content->size : 0;
    }
    std::error_code error;
    const std::filesystem::path file(path.fullPath());
    if (!std::filesystem::is_regular_file(file, error)) return 0;
    const uintmax_t size = std::filesystem::file_size(file, error);
    // On failure file_size returns the largest uintmax_t, so the error code decides before that
    // value gets out.
    return error ? 0 : static_cast<uint64_t>(size);
}

} // namespace OV::GP
