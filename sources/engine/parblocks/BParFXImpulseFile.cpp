#include "engine/parblocks/BParFX.h"

#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kImpulseFolder = "ir_samples";

bool IsFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// The response's file name under the container's impulse folder, else in the
// container itself; empty when neither holds it.
BPath FindInContainer(const BPath& response, const BPath& container)
{
    std::filesystem::path file, folder;
    if (container.GetType() == BPath::kTypeMonolith) {
        // A packed library's resources: the responses are sample items of its "ir_samples" folder.
        if (!response.ToFileSystemPath(file) || file.filename().empty())
            return BPath();
        BPath inner;
        inner.AddElement(kImpulseFolder, kPathFolder);
        inner.AddElement(file.filename().string(), kPathFile);
        BPath found = container;
        return found.Append(inner) && found.Exists() ? found : BPath();
    }
    if (!response.ToFileSystemPath(file) || !container.ToFileSystemPath(folder) || file.filename().empty())
        return BPath();
    for (const std::filesystem::path& candidate : {folder / kImpulseFolder / file.filename(), folder / file.filename()})
        if (IsFile(candidate))
            return BPath::FromFileSystemPath(candidate);
    return BPath();
}

} // namespace

bool BParFX::ResolveImpulseFile(BParFXIRC& reference, const BPath& container)
{
    if (reference.impulseResponse.IsEmpty() || reference.impulseResponse.Exists())
        return true;
    if (reference.pathFlag && !container.IsEmpty()) {
        const BPath found = FindInContainer(reference.impulseResponse, container);
        if (!found.IsEmpty()) {
            reference.impulseResponse = found;
            return true;
        }
    }
    // Clearing the path alone would drop the reference at the next save.
    reference.alternativePath = reference.impulseResponse;
    reference.impulseResponse.Clear();
    return false;
}
