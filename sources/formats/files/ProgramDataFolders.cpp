/*
 * Decides whether a path lies in one of the program's own folders. IsInProgramData converts the
 * path, then compares it with each folder in resolved form, and the examples folder is searched
 * for anew on each call.
 */
#include "formats/files/ProgramDataFolders.h"

#include "formats/files/UserFolders.h"
#include "platform/Process.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The weak form accepts a path whose last parts do not exist yet, such as a file about to be
// saved.
fs::path Resolved(const fs::path& path)
{
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : resolved;
}

bool IsBelow(const fs::path& file, const fs::path& folder)
{
    if (folder.empty()) return false;
    const fs::path inner = Resolved(file);
    fs::path outer = Resolved(folder);
    // "a/b/" ends in an empty element that "a/b/c" does not have.
    if (!outer.has_filename()) outer = outer.parent_path();
    // Compares whole path elements, not characters: "/a/bc" is not below "/a/b", while "/a/b"
    // itself is.
    const auto [left, right] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return left == outer.end();
}

fs::path FileSystemPath(const BPath& path)
{
    fs::path converted;
    return !path.IsEmpty() && path.ToFileSystemPath(converted) ? converted : fs::path();
}

} // namespace

BPath GetProgramExamplesFolder()
{
    std::error_code error;
    for (fs::path folder = fs::path(platform::runningProgramPath()).parent_path(); !folder.empty();
         folder = folder.parent_path()) {
        if (fs::is_regular_file(folder / "CMakeCache.txt", error)) {
            const fs::path examples = (folder / TESSARO_EXAMPLES_FROM_BUILD).lexically_normal();
            return fs::is_directory(examples, error) ? BPath::FromFileSystemPath(examples, true) : BPath();
        }
        // The parent of a root is the root itself, so without this the loop would never end.
        if (folder == folder.root_path()) break;
    }
    return BPath();
}

bool IsInProgramData(const BPath& path)
{
    const fs::path file = FileSystemPath(path);
    // A relative path would otherwise be resolved against the current directory.
    if (file.empty() || !file.is_absolute()) return false;
    for (const BPath& folder : {GetCommonFilesFolder(), GetLocalAppDataFolder(), GetProgramExamplesFolder()})
        if (IsBelow(file, FileSystemPath(folder))) return true;
    return false;
}
