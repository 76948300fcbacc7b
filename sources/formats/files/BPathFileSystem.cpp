// A path on this system's file system: the conversion to and from
// std::filesystem paths and the few operations that need the file system.
#include "formats/files/BPath.h"

#include "formats/files/BFile.h"
#include "formats/files/ContainerDirectory.h"

#include "platform/FileStatus.h"

#include <system_error>
#include <vector>

bool BPath::ToFileSystemPath(std::filesystem::path& out) const
{
    out.clear();
    if (GetType() != kTypePlain)
        return false;
    std::string text;
    for (size_t i = 0; i < elements_.size(); ++i) {
        const BPathElement& element = elements_[i];
        const std::string& name = element.GetName();
        // A name holding a separator would name another place than its element.
        if (name.find('/') != std::string::npos)
            return false;
        switch (element.GetKind()) {
        case kPathRoot:
            // Drive roots come from paths written on Windows; none exist here.
            if (i != 0 || !name.empty())
                return false;
            text += '/';
            break;
        case kPathFolder:
            // A nameless first folder is the slash style's way to write the root.
            text += i == 0 && name.empty() ? std::string("/") : name + '/';
            break;
        case kPathParent: text += "../"; break;
        case kPathFile: text += name; break;
        case kPathEmpty: break;
        default: return false;
        }
    }
    out = text;
    return true;
}

std::filesystem::path BPath::ToFileSystemPath() const
{
    std::filesystem::path out;
    ToFileSystemPath(out);
    return out;
}

BPath BPath::FromFileSystemPath(const std::filesystem::path& path, bool folder)
{
    BPath result;
    std::vector<std::string> names;
    for (const std::filesystem::path& part : path)
        names.push_back(part.string());
    // "a/b/" ends in an empty part: a folder path.
    if (!names.empty() && names.back().empty()) {
        names.pop_back();
        folder = true;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        const bool last = i + 1 == names.size();
        if (i == 0 && name == "/")
            result.elements_.emplace_back(std::string_view(), kPathRoot);
        else if (name == "..")
            result.elements_.emplace_back(std::string_view(), kPathParent);
        else if (name == "." || name == "/")
            continue;
        else
            result.elements_.emplace_back(name, last && !folder ? kPathFile : kPathFolder);
    }
    result.Changed();
    return result;
}

BPath BPath::ResolveAgainstWorkingFolder() const
{
    const int32_t type = GetType();
    if (IsAbsolute() || (type != kTypePlain && type != kTypeMonolith && type != kTypeContainer))
        return *this;
    std::error_code error;
    const std::filesystem::path working = std::filesystem::current_path(error);
    if (error || working.empty())
        return *this;
    BPath result = ResolveAgainst(*this, FromFileSystemPath(working, true));
    result.Normalize();
    return result;
}

bool BPath::Exists() const
{
    // An item inside a monolith or file container exists when its directory
    // entry is found; the container's own file alone says nothing about it.
    const int32_t type = GetType();
    if (type == kTypeContainer) {
        ContainerItemPlace place;
        return ContainerDirectory::Find(*this, place);
    }
    if (type == kTypeMonolith) {
        BFile file;
        return file.Open(*this, false, false, BFileBase::kAnyType, nullptr, nullptr) == kFileOK;
    }
    std::filesystem::path path;
    if (!ToFileSystemPath(path) || path.empty())
        return false;
    std::error_code error;
    return std::filesystem::exists(path, error);
}

bool BPath::IsExistingFolder() const
{
    std::filesystem::path path;
    if (!ToFileSystemPath(path) || path.empty())
        return false;
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

int32_t BPath::CreateFolders(bool /*hideNewFolders*/) const
{
    // Hidden entries are dot-files here: a folder is not hidden by an attribute,
    // and renaming it would break the path the caller holds.
    if (converter_ != nullptr || !IsAbsolute())
        return kResultFailed;
    for (const BPathElement& element : elements_)
        if (element.GetKind() == kPathMonolith || element.GetKind() == kPathContainer)
            return kResultFailed;
    BPath folder(*this);
    folder.MakeFolder();
    std::filesystem::path target;
    if (!folder.ToFileSystemPath(target))
        return kResultFailed;
    bool lastCreated = false;
    for (int32_t n = 2; n <= folder.GetElementCount(); ++n) {
        std::filesystem::path step;
        if (!folder.GetPrefix(n).ToFileSystemPath(step))
            return kResultFailed;
        std::error_code error;
        lastCreated = std::filesystem::create_directory(step, error) && !error;
    }
    return lastCreated ? kResultOk : kResultFailed;
}

int32_t BPath::MoveFrom(const BPath& source) const
{
    std::filesystem::path from;
    std::filesystem::path to;
    if (!source.ToFileSystemPath(from) || !ToFileSystemPath(to) || from.empty() || to.empty())
        return kResultSystemFailure;
    std::error_code error;
    std::filesystem::rename(from, to, error);
    return error ? kResultSystemFailure : kResultOk;
}

int32_t BPath::DeleteFile() const
{
    std::filesystem::path path;
    if (!ToFileSystemPath(path) || path.empty())
        return kResultSystemFailure;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error)))
        return kResultOk;
    std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add, error);
    return std::filesystem::remove(path, error) && !error ? kResultOk : kResultSystemFailure;
}

bool BPath::GetFileTime(int64_t& time, int32_t selector) const
{
    time = INT64_MIN;
    std::filesystem::path path;
    platform::FileStatus status;
    if (!ToFileSystemPath(path) || path.empty() || !platform::queryFileStatus(path.string(), true, status))
        return false;
    const platform::FileTimestamp* stamp = selector == 0   ? &status.birthTime
                                           : selector == 1 ? &status.lastAccess
                                           : selector == 2 ? &status.lastWrite
                                                           : nullptr;
    if (selector == 0 && !status.hasBirthTime)
        stamp = &status.lastWrite;
    if (stamp != nullptr)
        time = stamp->seconds * 1000000000 + stamp->nanoseconds;
    return true;
}
