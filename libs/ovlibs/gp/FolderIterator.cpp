#include "gp/FolderIterator.h"

#include "gp/FilePath.h"
#include "gp/PathText.h"

#include <array>
#include <filesystem>

namespace fs = std::filesystem;

namespace OV::GP {

struct FolderIterator::Levels {
    std::array<fs::directory_iterator, kMaxLevels> searches;
    std::array<bool, kMaxLevels> notStarted{};

    void close(int32_t level) { searches[static_cast<size_t>(level)] = fs::directory_iterator(); }
};

namespace {

bool isShortcutName(const std::string& name)
{
    if (name.size() < 4)
        return false;
    const std::string tail = name.substr(name.size() - 4);
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return tail[0] == '.' && lower(tail[1]) == 'l' && lower(tail[2]) == 'n' && lower(tail[3]) == 'k';
}

} // namespace

FolderIterator::FolderIterator(int32_t mode, const FileType* type, const FilePath& folder)
    : mode_(mode), filter_(type)
{
    start(folder);
}

FolderIterator::FolderIterator(int32_t mode, const FileKind* kind, const FilePath& folder)
    : mode_(mode), filter_(kind)
{
    start(folder);
}

FolderIterator::~FolderIterator() = default;

void FolderIterator::start(const FilePath& folder)
{
    levels_ = std::make_unique<Levels>();
    currentFolder_ = folder.getDirectory(true);
    // A folder on a drive letter never exists here: the walk is over before it starts.
    const std::string& drive = folder.drive();
    levels_->notStarted[0] = !(drive.size() == 2 && drive[1] == ':');
}

bool FolderIterator::resolveShortcutEntry(const std::string& linkPath, FilePath& out) const
{
    FilePath target;
    FilePath::resolveShortcut(linkPath, target, (mode_ & kQuiet) != 0 ? 1u : 0u);
    if (target.kind() == FilePath::kFile) {
        if (FileTypeFilter::isDirectoryFilter(filter_))
            return false;
        target.updateFileType();
        if (!FileTypeFilter::accepts(filter_, target.fileType()))
            return false;
    } else if (target.kind() == FilePath::kFolder) {
        if (!FileTypeFilter::acceptsAll(filter_) && !FileTypeFilter::isDirectoryFilter(filter_))
            return false;
    } else {
        return false;
    }
    out = target;
    return true;
}

bool FolderIterator::next(FilePath& out)
{
    const fs::directory_iterator end;
    for (;;) {
        out.clear();
        const auto level = static_cast<size_t>(depth_);
        auto& search = levels_->searches[level];
        std::error_code ec;
        if (levels_->notStarted[level]) {
            levels_->notStarted[level] = false;
            const std::string folder = currentFolder_.empty() ? std::string(".") : currentFolder_;
            search = fs::directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
        } else if (search != end) {
            search.increment(ec);
        }
        if (ec)
            search = end;

        if (search == end) {
            if (depth_ == 0)
                return false;
            levels_->close(depth_);
            --depth_;
            currentFolder_ = parentFolderText(currentFolder_);
            continue;
        }

        const fs::directory_entry& entry = *search;
        const std::string name = entry.path().filename().string();
        // Hidden entries, "." and ".." included.
        if (name.empty() || name.front() == '.')
            continue;

        if ((mode_ & kResolveShortcuts) != 0 && isShortcutName(name)) {
            // Shortcuts stand for their targets and are never entered.
            if (resolveShortcutEntry(currentFolder_ + name, out))
                return true;
            continue;
        }

        const fs::file_status linkStatus = entry.symlink_status(ec);
        const bool isLink = !ec && fs::is_symlink(linkStatus);
        const bool isFolder = entry.is_directory(ec) && !ec;
        if (isFolder) {
            const std::string folderText = currentFolder_ + name + "/";
            // Linked folders are returned but not entered: links can form cycles.
            // At the deepest level held, folders are returned but not entered either.
            if ((mode_ & kRecursive) != 0 && !isLink && depth_ + 1 < kMaxLevels) {
                ++depth_;
                levels_->notStarted[static_cast<size_t>(depth_)] = true;
                currentFolder_ = folderText;
            }
            if (FileTypeFilter::acceptsAll(filter_) || FileTypeFilter::isDirectoryFilter(filter_)) {
                out.setFolderPath(folderText, true);
                return true;
            }
            continue;
        }

        if (FileTypeFilter::isDirectoryFilter(filter_))
            continue;
        out.setPath(currentFolder_ + name);
        out.updateFileType();
        if (FileTypeFilter::accepts(filter_, out.fileType()))
            return true;
    }
}

} // namespace OV::GP
