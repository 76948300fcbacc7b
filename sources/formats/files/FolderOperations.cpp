#include "formats/files/FolderOperations.h"

#include "formats/files/BFilePathOps.h"
#include "formats/files/BFolderIterator.h"
#include "formats/files/BPathFileTypes.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int32_t kDone = 0;
constexpr int32_t kFailed = 4;
constexpr int32_t kSystemFailure = 11;
// Deeper trees are left alone: no real folder nests this far, a link loop does.
constexpr int32_t kMaxDepth = 100;

// The path as a disk text with its last element read as a name without a
// trailing separator (a folder or a monolith file alike).
std::string EntryText(const BPath& path)
{
    const int32_t count = path.GetElementCount();
    if (count == 0)
        return {};
    BPath copy(path);
    copy.SetElementKind(count - 1, kPathFile);
    fs::path text;
    return copy.ToFileSystemPath(text) ? text.string() : std::string();
}

bool IsSymlink(const std::string& text)
{
    std::error_code error;
    return fs::is_symlink(fs::symlink_status(text, error));
}

// 0 when the file does not exist or was deleted, 11 otherwise; never removes a
// folder, so that a folder listed as a file makes the caller fail.
int32_t DeleteFileText(const std::string& text)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(text, error);
    if (status.type() == fs::file_type::not_found)
        return kDone;
    if (error || fs::is_directory(status))
        return kSystemFailure;
    return fs::remove(text, error) && !error ? kDone : kSystemFailure;
}

int32_t DeleteContents(const BPath& folder, bool recursive, int32_t depth)
{
    // Items inside a monolith cannot be deleted one by one: listing them would
    // only report a deletion that never happened.
    if (depth > kMaxDepth || folder.GetType() == BPath::kTypeMonolith)
        return kFailed;
    BFolderIterator iterator;
    const int32_t started = iterator.Start(folder, false, false, false, false, true);
    if (started != BFolderIterator::kOk)
        return started;
    std::vector<std::string> files;
    std::vector<BPath> folders;
    bool failed = false;
    while (iterator.Next() == BFolderIterator::kOk) {
        const BPath& entry = iterator.GetCurrentPath();
        const std::string text = EntryText(entry);
        const uint16_t kind = entry.GetElement(entry.GetElementCount() - 1)->GetKind();
        // Links are removed as links: their targets lie outside this tree.
        if (kind == kPathFile || kind == kPathMonolith || IsSymlink(text)) {
            files.push_back(text);
        } else if (!recursive) {
            files.push_back(text);
        } else {
            if (DeleteContents(entry, true, depth + 1) != kDone)
                failed = true;
            folders.push_back(entry);
        }
    }
    iterator.Close();
    for (const std::string& file : files)
        if (DeleteFileText(file) != kDone)
            failed = true;
    for (const BPath& sub : folders)
        if (RemoveFolder(sub) != kDone)
            failed = true;
    return failed ? kFailed : kDone;
}

bool EndsInFile(const BPath& path)
{
    if (const TConvertWrapper* converter = path.GetConverter())
        return !converter->IsFolder();
    return path.IsFile();
}

// True when `inner` is `outer` or lies below it, element by element.
bool IsSameOrBelow(const BPath& inner, const BPath& outer)
{
    if (inner.GetElementCount() < outer.GetElementCount())
        return false;
    for (int32_t i = 0; i < outer.GetElementCount(); ++i)
        if (inner.GetElement(i)->GetInterned() != outer.GetElement(i)->GetInterned())
            return false;
    return true;
}

int32_t CopyTree(const BPath& source, const BPath& destination, int32_t depth)
{
    if (depth > kMaxDepth)
        return kFailed;
    BFolderIterator iterator;
    const int32_t started = iterator.Start(source, true);
    if (started != BFolderIterator::kOk)
        return started;
    int32_t result = kDone;
    while (iterator.Next() == BFolderIterator::kOk) {
        const BPath& entry = iterator.GetCurrentPath();
        if (entry.GetType() != BPath::kTypePlain || !iterator.IsFolder() || IsSymlink(EntryText(entry)))
            continue;
        BPath target(destination);
        target.AddElement(iterator.GetName(), kPathFolder);
        std::error_code error;
        fs::path targetText;
        if (!target.ToFileSystemPath(targetText)) {
            result = kFailed;
            continue;
        }
        fs::create_directories(targetText, error);
        if (error) {
            result = kFailed;
            continue;
        }
        const int32_t inner = CopyTree(entry, target, depth + 1);
        if (inner != kDone)
            result = kFailed;
    }
    return result;
}

} // namespace

int32_t RemoveFolder(const BPath& folder)
{
    const std::string text = EntryText(folder);
    if (text.empty() || folder.GetType() != BPath::kTypePlain)
        return kFailed;
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(text, error)) || error)
        return kFailed;
    return fs::remove(text, error) && !error ? kDone : kFailed;
}

int32_t DeleteFolderContents(const BPath& folder, bool recursive)
{
    return DeleteContents(folder, recursive, 0);
}

int32_t CopyFolderTree(const BPath& source, const BPath& destination)
{
    if (EndsInFile(source) || EndsInFile(destination))
        return kFailed;
    // Copying a tree into itself would list the folders it is creating.
    if (IsSameOrBelow(destination, source))
        return kFailed;
    return CopyTree(source, destination, 0);
}

namespace {

int32_t DeleteNonSampleFilesIn(const std::filesystem::path& folder, int32_t depth)
{
    namespace fs = std::filesystem;
    if (depth > 64) return 4;
    int32_t result = 0;
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        std::error_code kind;
        if (entry.is_symlink(kind)) continue;
        if (entry.is_directory(kind)) {
            if (DeleteNonSampleFilesIn(entry.path(), depth + 1) != 0) result = 4;
            continue;
        }
        if (!entry.is_regular_file(kind)) continue;
        const BPath file = BPath::FromFileSystemPath(entry.path());
        if (IsSampleFile(file, false) || IsFileContainer(file) || IsMonolithPatchFile(file)) continue;
        if (file.DeleteFile() != 0) result = 4;
    }
    return result;
}

} // namespace

int32_t DeleteNonSampleFiles(const BPath& folder)
{
    if (folder.IsEmpty() || folder.GetType() != BPath::kTypePlain) return 4;
    return DeleteNonSampleFilesIn(folder.ToFileSystemPath(), 0);
}
