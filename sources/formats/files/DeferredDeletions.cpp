#include "formats/files/DeferredDeletions.h"

#include "formats/files/BPath.h"
#include "gp/ByteOrder.h"
#include "platform/FileLock.h"
#include "platform/KnownFolders.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace deferred_deletions {

namespace fs = std::filesystem;

constexpr uint32_t kMagic = 0x60F6A4E3;
constexpr uint32_t kVersion = 256;
constexpr size_t kHeaderSize = 8;
constexpr size_t kRecordHeadSize = 8;
constexpr int32_t kMaxText = 512;

constexpr int16_t kKindFile = 0;
constexpr int16_t kKindFolderWithContents = 1;
constexpr int16_t kKindEmptyFolder = 2;

struct Record {
    int16_t kind = 0;
    BPath listed;
};

// The records of a list with the right header, in file order. A record whose
// text is 512 bytes or longer, or runs past the end, ends the reading: what
// follows it cannot be told from its text.
std::vector<Record> ReadRecords(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Record> records;
    if (b.size() < kHeaderSize || OV::GP::loadLE32(b.data()) != kMagic || OV::GP::loadLE32(b.data() + 4) != kVersion)
        return records;
    for (size_t at = kHeaderSize; b.size() - at >= kRecordHeadSize;) {
        const auto kind = static_cast<int16_t>(uint16_t(b[at]) | uint16_t(b[at + 1]) << 8);
        const auto length = static_cast<int32_t>(OV::GP::loadLE32(b.data() + at + 4));
        at += kRecordHeadSize;
        if (length < 0 || length >= kMaxText || b.size() - at < size_t(length))
            break;
        Record record;
        record.kind = kind;
        record.listed.SetFromString(std::string(reinterpret_cast<const char*>(b.data()) + at, size_t(length)));
        at += size_t(length);
        records.push_back(std::move(record));
    }
    return records;
}

// Whether `path` lies below `folder`, after both are resolved (so that ".."
// or a linked folder cannot lead out of it).
bool IsInside(const fs::path& path, const fs::path& folder)
{
    if (folder.empty())
        return false;
    std::error_code error;
    const fs::path p = fs::weakly_canonical(path, error);
    if (error)
        return false;
    const fs::path f = fs::weakly_canonical(folder, error);
    if (error)
        return false;
    const auto [inFolder, inPath] = std::mismatch(f.begin(), f.end(), p.begin(), p.end());
    return inFolder == f.end() && inPath != p.end();
}

// What the program writes for others: edited samples are WAV, dragged slices MIDI.
bool HasOwnFileExtension(const fs::path& path)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".wav" || extension == ".mid";
}

enum class Outcome { kGone, kFailed, kLeftAlone };

Outcome DeleteListed(const Record& record, const fs::path& ownFolder)
{
    fs::path path;
    if (record.listed.IsEmpty() || !record.listed.ToFileSystemPath(path) || path.empty() || !path.is_absolute())
        return Outcome::kLeftAlone;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (status.type() == fs::file_type::not_found)
        return Outcome::kGone;
    if (error)
        return Outcome::kFailed;
    if (record.kind == kKindFile) {
        // A link goes as a link: what it points at is not the program's.
        const bool file = fs::is_regular_file(status) || fs::is_symlink(status);
        if (!file || !(HasOwnFileExtension(path) || IsInside(path, ownFolder)))
            return Outcome::kLeftAlone;
        fs::remove(path, error);
        return error ? Outcome::kFailed : Outcome::kGone;
    }
    if (!fs::is_directory(status) || !IsInside(path, ownFolder))
        return Outcome::kLeftAlone;
    if (record.kind == kKindFolderWithContents)
        fs::remove_all(path, error);
    else
        fs::remove(path, error); // fails while the folder holds anything
    return error ? Outcome::kFailed : Outcome::kGone;
}

// The lock file beside the list: every running process of the program holds
// a shared lock on it, and the deletions run only under an exclusive one.
fs::path LockFileOf(const fs::path& list)
{
    fs::path lock = list;
    lock += ".lock";
    return lock;
}

struct FileCloser {
    void operator()(std::FILE* file) const
    {
        if (file != nullptr)
            std::fclose(file);
    }
};
using LockedFile = std::unique_ptr<std::FILE, FileCloser>;

// `exclusive` opens for writing (an exclusive lock), else for reading (a
// shared one). Null when the file is held the other way elsewhere.
LockedFile TryLock(const fs::path& file, bool exclusive)
{
    if (!exclusive) {
        // The file must exist for a read-only open.
        LockedFile creating(std::fopen(file.c_str(), "a"));
    }
    LockedFile locked(std::fopen(file.c_str(), exclusive ? "a" : "r"));
    if (locked == nullptr || !platform::lockWholeFile(platform::descriptorOf(locked.get()), false))
        return nullptr;
    return locked;
}

// This process's shared lock, from the start-up's call to the exit's.
LockedFile& RunningMark()
{
    static LockedFile mark;
    return mark;
}

} // namespace deferred_deletions

std::filesystem::path GetProgramTemporaryFolder()
{
    const std::optional<std::string> cache = platform::knownFolderPath(platform::KnownFolder::kCache);
    if (!cache || cache->empty())
        return {};
    return std::filesystem::path(*cache) / "Tessaro";
}

void ProcessDeferredDeletions(bool deleteList)
{
    using namespace deferred_deletions;
    const BPath listPath = BPath::GetAutoListPath();
    fs::path list;
    if (listPath.IsEmpty() || !listPath.ToFileSystemPath(list) || list.empty())
        return;
    // This process's own mark would exclude it as well.
    RunningMark().reset();
    std::error_code error;
    fs::create_directories(list.parent_path(), error);
    const fs::path lockFile = LockFileOf(list);
    {
        const LockedFile alone = TryLock(lockFile, true);
        if (alone != nullptr && fs::exists(list, error)) {
            const std::vector<Record> records = ReadRecords(list);
            bool failed = false;
            const fs::path ownFolder = GetProgramTemporaryFolder();
            for (const int16_t kind : {kKindFile, kKindFolderWithContents, kKindEmptyFolder}) {
                for (auto record = records.rbegin(); record != records.rend(); ++record) {
                    if (record->kind != kind)
                        continue;
                    if (DeleteListed(*record, ownFolder) == Outcome::kFailed)
                        failed = true;
                    else
                        record->listed.ForgetInAutoList();
                }
            }
            if (!failed || deleteList)
                fs::remove(list, error);
        }
    }
    if (deleteList)
        RunningMark() = TryLock(lockFile, false);
}
