#include "formats/files/DesktopSearchQuery.h"

#include "formats/files/BLibraryInfo.h"
#include "formats/files/LibraryFolders.h"
#include "platform/FileStatus.h"
#include "platform/KnownFolders.h"

#include <cctype>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> defaultSearchRoots()
{
    std::vector<std::string> roots;
    if (const auto home = platform::knownFolderPath(platform::KnownFolder::kHome))
        roots.push_back(*home);
    for (const auto& library : ListLibraries()) {
        fs::path folder;
        if (library != nullptr && library->GetContentFolder().ToFileSystemPath(folder))
            roots.push_back(folder.string());
    }
    return roots;
}

// Folder names below a root whose walk would say nothing the user put there.
bool isSkippedFolder(const std::string& name) { return name.empty() || name.front() == '.'; }

} // namespace

DesktopSearchQuery::DesktopSearchQuery(std::vector<std::string> roots) : roots_(std::move(roots))
{
    if (roots_.empty())
        roots_ = defaultSearchRoots();
    std::error_code error;
    for (const std::string& root : roots_)
        available_ = available_ || fs::is_directory(root, error);
}

bool DesktopSearchQuery::Run(const std::string& fileName, const std::atomic<bool>* cancel)
{
    rows_.clear();
    hasRecordSet_ = false;
    if (!available_ || fileName.empty() || fileName.find('/') != std::string::npos)
        return false;
    hasRecordSet_ = true;
    uint32_t looked = 0;
    std::vector<std::pair<fs::path, int32_t>> pending;
    for (auto root = roots_.rbegin(); root != roots_.rend(); ++root)
        pending.emplace_back(*root, 0);
    // A library folder inside the home, or a root that links to another, is
    // walked once: the same file twice would look like two places to choose
    // from. A root met inside another is left for its own turn, where it is
    // walked to its full depth.
    using FolderId = std::pair<uint64_t, uint64_t>;
    const auto folderId = [](const fs::path& folder) -> std::optional<FolderId> {
        platform::FileIdentity identity;
        if (!platform::queryFileIdentity(folder.string(), identity))
            return std::nullopt;
        return FolderId{identity.device, identity.inode};
    };
    std::set<FolderId> rootIds;
    for (const std::string& root : roots_)
        if (const auto id = folderId(root))
            rootIds.insert(*id);
    std::set<FolderId> walked;
    const auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };
    while (!pending.empty() && rows_.size() < kMaxRows && looked < kMaxEntries && !cancelled()) {
        const auto [folder, depth] = pending.back();
        pending.pop_back();
        if (const auto id = folderId(folder); id && ((depth > 0 && rootIds.count(*id) != 0) || !walked.insert(*id).second))
            continue;
        std::error_code error;
        fs::directory_iterator entries(folder, fs::directory_options::skip_permission_denied, error);
        for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
            if (++looked >= kMaxEntries || cancelled())
                break;
            const fs::directory_entry& entry = *entries;
            const std::string name = entry.path().filename().string();
            std::error_code statusError;
            // Links are never followed: a link back to a parent would walk for ever.
            const fs::file_status status = entry.symlink_status(statusError);
            if (statusError)
                continue;
            if (fs::is_directory(status)) {
                if (depth + 1 <= kMaxDepth && !isSkippedFolder(name))
                    pending.emplace_back(entry.path(), depth + 1);
            } else if (fs::is_regular_file(status) && name == fileName) {
                // The row form of a desktop search: "file:" and the path after its first "/".
                rows_.push_back("file:" + entry.path().string().substr(1));
                if (rows_.size() >= kMaxRows)
                    break;
            }
        }
    }
    return true;
}

int32_t DesktopSearchQuery::GetResultCount() const
{
    return available_ && hasRecordSet_ ? static_cast<int32_t>(rows_.size()) : 0;
}

BPath DesktopSearchQuery::GetResultPath(int32_t index) const
{
    if (index < 0 || index >= GetResultCount())
        return BPath();
    const std::string& row = rows_[static_cast<size_t>(index)];
    if (row.rfind("file:", 0) != 0)
        return BPath();
    // A drive form ("file:C:/S/a.wav") reads in the slash style, which makes
    // it the drive's path; any other in this system's own, where the leading
    // "/" is the root: in the slash style it would be a nameless first folder
    // of a relative path, which a load then resolves against its own folder.
    const std::string text = "/" + row.substr(5);
    const bool drive = text.size() >= 4 && std::isalpha(static_cast<unsigned char>(text[1])) && text[2] == ':' &&
                       text[3] == '/';
    BPath path;
    path.SetFromString(text, drive ? BPath::kStyleSlash : BPath::kStyleNative);
    return path;
}

bool IsDesktopSearchAvailable() { return DesktopSearchQuery().IsAvailable(); }
