/*
 * Turns a script's file name into a resolved path and hands it back only if it lies below one of
 * the given folders. The file and the folder it is compared with are resolved the same way first,
 * because LiesIn compares path elements as they are written and knows nothing of links or "..".
 */
#include "engine/patch/ScriptFilePath.h"

#include <algorithm>
#include <system_error>

namespace {

// Comparing whole elements keeps /data/inst2 from passing as part of /data/inst, which a plain
// text prefix would allow. The folder itself does not count as lying inside.
bool LiesIn(const std::filesystem::path& file, const std::filesystem::path& folder)
{
    auto folderPart = folder.begin();
    auto filePart = file.begin();
    for (; folderPart != folder.end(); ++folderPart, ++filePart) {
        // A trailing separator gives an empty last element.
        if (folderPart->empty() && std::next(folderPart) == folder.end())
            break;
        if (filePart == file.end() || *filePart != *folderPart)
            return false;
    }
    return filePart != file.end();
}

} // namespace

std::filesystem::path ResolveScriptFilePath(const std::string& requested,
                                            const std::vector<std::filesystem::path>& folders)
{
    if (requested.empty() || folders.empty())
        return {};
    std::filesystem::path file(requested);
    if (file.is_relative()) {
        // With an empty first folder the name would be taken relative to the working directory.
        if (folders.front().empty())
            return {};
        file = folders.front() / file;
    }
    std::error_code error;
    // Resolves the links of every part that exists, and "..".
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(file, error);
    if (error || resolved.empty())
        return {};
    // A dangling link is not resolved above; a save would write through it.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(resolved, error)))
        return {};
    for (const std::filesystem::path& folder : folders) {
        if (folder.empty())
            continue;
        const std::filesystem::path root = std::filesystem::weakly_canonical(folder, error);
        if (!error && !root.empty() && LiesIn(resolved, root))
            return resolved;
    }
    return {};
}
