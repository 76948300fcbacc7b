// The file-system operations of FilePath: existence, folders, deletion, copies,
// file information, shortcuts (symbolic links named "*.lnk") and known folders.

#include "gp/FileContainerStorage.h"
#include "gp/FileInfo.h"
#include "gp/FilePath.h"
#include "gp/FileType.h"
#include "gp/KnownFolders.h"
#include "platform/FileStatus.h"
#include "platform/KnownFolders.h"

#include <boost/date_time/posix_time/conversion.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>

namespace fs = std::filesystem;

namespace OV::GP {

namespace {

// Folder text without its trailing separator; the root folder keeps its "/".
std::string withoutTrailingSeparator(std::string text)
{
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

bool isDirectory(const std::string& text)
{
    std::error_code ec;
    return !text.empty() && fs::is_directory(fs::status(text, ec));
}

boost::posix_time::ptime toTime(const platform::FileTimestamp& t)
{
    return boost::posix_time::from_time_t(static_cast<std::time_t>(t.seconds)) +
           boost::posix_time::microseconds(t.nanoseconds / 1000);
}

// Whether the container file of the path holds the item its sub-path names.
bool containerItemExists(const FilePath& path)
{
    FileContainerStorage container;
    return container.openPath(path, kModeRead, 0, std::numeric_limits<int64_t>::max());
}

} // namespace

bool FilePath::exists() const
{
    // Drive letters belong to stored texts from elsewhere; they never exist here.
    if (hasDriveLetter() || fullPath_.empty())
        return false;
    // A folder text is not an entry name; folders are tested with folderExists.
    if (fullPath_.back() == '/')
        return false;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(fullPath_, ec)))
        return false;
    if (kind_ == kFile && !subPath_.empty())
        return containerItemExists(*this);
    return true;
}

bool FilePath::folderExists() const
{
    if (fullPath_.empty() || hasDriveLetter())
        return false;
    return isDirectory(withoutTrailingSeparator(drive_ + directory_));
}

bool FilePath::createFolder() const
{
    if (folderExists())
        return true;
    if (hasDriveLetter())
        return false;
    const std::string folder = withoutTrailingSeparator(drive_ + directory_);
    if (folder.empty())
        return false;
    std::error_code ec;
    return fs::create_directory(folder, ec);
}

bool FilePath::createFolders(bool recursive) const
{
    if (!recursive)
        return createFolder();
    if (hasDriveLetter())
        return false;
    const std::string folder = drive_ + directory_;
    if (folder.empty())
        return false;
    // An absolute folder is rebuilt from the root, a relative one from the current folder.
    std::string built = drive_;
    size_t position = drive_.size();
    if (position < folder.size() && folder[position] == '/')
        built += '/';
    bool any = false;
    while (position < folder.size()) {
        const size_t start = folder.find_first_not_of('/', position);
        if (start == std::string::npos)
            break;
        const size_t end = std::min(folder.find('/', start), folder.size());
        built += folder.substr(start, end - start) + "/";
        position = end;
        FilePath level;
        level.setFolderPath(built, true);
        if (!level.createFolder())
            return false;
        any = true;
    }
    return any || folderExists();
}

bool FilePath::createEmptyFile() const
{
    if (kind_ != kFile || fileType_ == nullptr || hasDriveLetter())
        return false;
    if (exists())
        return true;
    // "x": create exclusively, never truncating a file that appeared meanwhile.
    std::FILE* file = std::fopen(fullPath_.c_str(), "w+x");
    if (file == nullptr)
        return false;
    std::fclose(file);
    return true;
}

bool FilePath::deleteFile() const
{
    if (fullPath_.empty() || hasDriveLetter())
        return false;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(fullPath_, ec);
    if (!fs::exists(status) || fs::is_directory(status))
        return false;
    return fs::remove(fullPath_, ec);
}

bool FilePath::deleteFolderTree() const
{
    if (hasDriveLetter())
        return false;
    const std::string folder = withoutTrailingSeparator(drive_ + directory_);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(folder, ec);
    if (folder.empty() || !fs::exists(status))
        return true;
    if (!fs::is_directory(status))
        return false;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        const bool isFolder = fs::is_directory(entry.symlink_status(ec));
        if (isFolder) {
            FilePath inner;
            inner.setFolderPath(entry.path().string(), true);
            if (!inner.deleteFolderTree())
                return false;
        } else if (!fs::remove(entry.path(), ec)) {
            return false;
        }
    }
    return !ec && fs::remove(folder, ec);
}

bool FilePath::removeFolder() const
{
    if (hasDriveLetter())
        return false;
    const std::string folder = withoutTrailingSeparator(drive_ + directory_);
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(fs::symlink_status(folder, ec)))
        return false;
    return fs::remove(folder, ec);
}

bool FilePath::renameFile(const FilePath& target) const
{
    if (fullPath_.empty() || target.fullPath_.empty() || !subPath_.empty() || !target.subPath_.empty() ||
        hasDriveLetter() || target.hasDriveLetter())
        return false;
    std::error_code ec;
    if (!fs::is_regular_file(fullPath_, ec)) return false;
    fs::rename(fullPath_, target.fullPath_, ec);
    return !ec;
}

bool FilePath::renameFolder(const FilePath& target) const
{
    if (hasDriveLetter() || target.hasDriveLetter())
        return false;
    const std::string from = withoutTrailingSeparator(drive_ + directory_);
    const std::string to = withoutTrailingSeparator(target.drive_ + target.directory_);
    if (from.empty() || to.empty() || !isDirectory(from))
        return false;
    std::error_code ec;
    fs::rename(from, to, ec);
    return !ec;
}

bool copyFile(const std::string& source, const std::string& target, bool failIfExists)
{
    if (source.empty() || target.empty())
        return false;
    std::error_code ec;
    const auto options = failIfExists ? fs::copy_options::none : fs::copy_options::overwrite_existing;
    return fs::copy_file(source, target, options, ec) && !ec;
}

bool FilePath::getFileInfo(FileInfo& info) const
{
    if (fullPath_.empty() || hasDriveLetter())
        return false;
    const std::string text = kind_ == kFolder ? withoutTrailingSeparator(fullPath_) : fullPath_;
    platform::FileStatus status;
    // A link reports on its target; a dangling link on itself.
    if (!platform::queryFileStatus(text, true, status) && !platform::queryFileStatus(text, false, status))
        return false;
    info = FileInfo{};
    info.creationTime = toTime(status.birthTime);
    info.lastWriteTime = toTime(status.lastWrite);
    info.lastAccessTime = toTime(status.lastAccess);
    info.byteSize = status.size;
    info.size = static_cast<uint32_t>(status.size);
    info.sizeKiB = static_cast<uint32_t>(std::min<uint64_t>((status.size + 512) / 1024, 0xFFFFFFFFu));
    if (!status.ownerWritable)
        info.attributes |= FileInfo::kReadOnly;
    const std::string name = fs::path(text).filename().string();
    if (name.size() > 1 && name.front() == '.' && name != "..")
        info.attributes |= FileInfo::kHidden;
    return true;
}

bool FilePath::createShellLink(const FilePath& linkLocation) const
{
    // Only files get shortcuts, and only at a file or into a folder.
    if (kind_ != kFile || (linkLocation.kind_ != kFile && linkLocation.kind_ != kFolder))
        return false;
    if (hasDriveLetter() || linkLocation.hasDriveLetter())
        return false;
    FilePath link(linkLocation);
    if (link.kind_ == kFolder)
        link.setFileName(getFileName(true) + ".lnk", true);
    else if (link.extension_ != ".lnk")
        link.setFileName(link.getFileName(true) + ".lnk", true);

    std::error_code ec;
    const fs::file_status existing = fs::symlink_status(link.fullPath_, ec);
    if (fs::exists(existing)) {
        // Replace an earlier shortcut, never a file that is something else.
        if (!fs::is_symlink(existing) || !fs::remove(link.fullPath_, ec))
            return false;
    }
    // The link is read relative to its own folder: store where the path points from here.
    ec.clear();
    const fs::path target = relative_ ? fs::absolute(fullPath_, ec) : fs::path(fullPath_);
    if (ec)
        return false;
    fs::create_symlink(target, link.fullPath_, ec);
    return !ec;
}

bool FilePath::resolveShortcut(const std::string& shortcutFile, FilePath& out, uint32_t flags)
{
    (void)flags; // no user interface to suppress here
    std::error_code ec;
    if (shortcutFile.empty() || !fs::is_symlink(fs::symlink_status(shortcutFile, ec)))
        return false;
    fs::path target = fs::read_symlink(shortcutFile, ec);
    if (ec || target.empty())
        return false;
    if (target.is_relative())
        target = fs::path(shortcutFile).parent_path() / target;
    // A link whose target is gone does not resolve.
    const fs::file_status status = fs::status(target, ec);
    if (!fs::exists(status))
        return false;

    bool result = true;
    FilePath resolved;
    if (fs::is_directory(status))
        resolved.setFolderPath(target.string(), true);
    else
        result = resolved.setPathChecked(target.string());
    resolved.setShortcut(FilePath(shortcutFile));
    out = resolved;
    return result;
}

bool resolveShellLink(const char* linkPath, FilePath& out, bool quiet)
{
    if (linkPath == nullptr)
        return false;
    FilePath resolved;
    // Unlike resolveShortcut, a resolved target counts even when its text is not well-formed.
    if (!FilePath::resolveShortcut(linkPath, resolved, quiet ? 1u : 0u) && resolved.isEmpty())
        return false;
    out = resolved;
    return true;
}

bool FilePath::setToShellFolder(KnownFolderId id)
{
    std::string folder;
    if (!findKnownFolder(id, folder))
        return false;
    clear();
    setFolderPath(folder, true);
    return true;
}

namespace {

// A shell folder and what goes below it.
bool setToFolderBelow(FilePath& path, KnownFolderId id, bool makerFolder, const char* subFolder)
{
    if (!path.setToShellFolder(id))
        return false;
    path.appendFolders(makerFolder, subFolder);
    return true;
}

} // namespace

bool FilePath::setToDocuments(bool makerFolder, const char* subFolder)
{
    return setToFolderBelow(*this, KnownFolderId::kDocuments, makerFolder, subFolder);
}

bool FilePath::setToLocalAppData(bool makerFolder, const char* subFolder)
{
    return setToFolderBelow(*this, KnownFolderId::kLocalAppData, makerFolder, subFolder);
}

bool FilePath::setToCommonProgramFiles(bool makerFolder)
{
    return setToFolderBelow(*this, KnownFolderId::kCommonProgramFiles, makerFolder, nullptr);
}

bool FilePath::setToCommonDocuments(bool makerFolder, const char* subFolder)
{
    return setToFolderBelow(*this, KnownFolderId::kCommonDocuments, makerFolder, subFolder);
}

bool FilePath::setToProgramFiles(bool makerFolder, const char* subFolder)
{
    return setToFolderBelow(*this, KnownFolderId::kProgramFiles, makerFolder, subFolder);
}

bool FilePath::setToCommonProgramFilesX86(bool makerFolder)
{
    const char* folder = std::getenv("CommonProgramFiles(x86)");
    if (folder == nullptr || *folder == '\0')
        return false;
    clear();
    setFolderPath(folder, true);
    appendFolders(makerFolder, nullptr);
    return true;
}

bool FilePath::setToTempFolder()
{
    const std::optional<std::string> folder = platform::knownFolderPath(platform::KnownFolder::kTemp);
    if (!folder || folder->empty() || folder->size() > 1023)
        return false;
    clear();
    setFolderPath(*folder, true);
    return true;
}

bool FilePath::setToDesktop() { return setToShellFolder(KnownFolderId::kDesktop); }

bool FilePath::setToUserProfile() { return setToShellFolder(KnownFolderId::kProfile); }

bool FilePath::setToMusic() { return setToShellFolder(KnownFolderId::kMusic); }

bool FilePath::setToPictures() { return setToShellFolder(KnownFolderId::kPictures); }

} // namespace OV::GP
