#include "formats/files/BFilePathOps.h"

#include "formats/files/BFile.h"
#include "formats/files/BinPatchHeader.h"

#include "platform/FileStatus.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

bool GetFileIdentity(const BPath& path, platform::FileIdentity& out)
{
    BPath file = path;
    if (path.GetType() == BPath::kTypeMonolith || path.GetType() == BPath::kTypeContainer) {
        BPath inner;
        if (!path.SplitContainerPath(file, inner)) return false;
    }
    std::filesystem::path fileSystemPath;
    if (file.GetType() != BPath::kTypePlain || !file.ToFileSystemPath(fileSystemPath)) return false;
    return platform::queryFileIdentity(fileSystemPath.string(), out);
}

std::filesystem::path MakeTemporaryPathBeside(const std::filesystem::path& target)
{
    static std::atomic<uint32_t> counter{0};
    std::random_device random;
    std::filesystem::path temporary = target;
    temporary += ".tmp" + std::to_string(random()) + "-" + std::to_string(counter.fetch_add(1));
    return temporary;
}

bool CopyFileFrom(const BPath& destination, const BPath& source)
{
    if (destination.IsEmpty() || source.IsEmpty()) return false;
    const int32_t type = source.GetType();
    if (type < BPath::kTypePlain || type > BPath::kTypeContainer) return false;
    std::filesystem::path target;
    if (destination.GetType() != BPath::kTypePlain || !destination.ToFileSystemPath(target)) return false;
    platform::FileIdentity from;
    platform::FileIdentity to;
    if (GetFileIdentity(source, from) && GetFileIdentity(destination, to) && from.IsSameFile(to)) {
        // Writing the destination would empty the source; for an item it would
        // also replace the container by a part of itself.
        return type == BPath::kTypePlain;
    }
    std::error_code error;
    // Through a symbolic link the file it names is replaced, not the link.
    if (std::filesystem::is_symlink(target, error)) {
        const std::filesystem::path resolved = std::filesystem::canonical(target, error);
        if (error) return false;
        target = resolved;
    }

    BFile input;
    uint64_t size = 0;
    if (input.Open(source, false, false, BFileBase::kAnyType, &size, nullptr) != kFileOK) return false;
    const std::filesystem::path temporary = MakeTemporaryPathBeside(target);
    BFile output;
    if (output.Open(BPath::FromFileSystemPath(temporary), true, true, BFileBase::kAnyType, nullptr, nullptr) !=
        kFileOK)
        return false;
    const bool copied = output.CopyBytesFrom(input, size);
    bool done = output.Close() == kFileOK && copied;
    if (done) {
        // The replacement keeps the permissions of the file it replaces.
        const auto status = std::filesystem::status(target, error);
        if (!error && std::filesystem::exists(status))
            std::filesystem::permissions(temporary, status.permissions(), error);
        std::filesystem::rename(temporary, target, error);
        done = !error;
    }
    if (!done) std::filesystem::remove(temporary, error);
    return done;
}

int64_t GetFileSizeOfPath(const BPath& path, bool second)
{
    if (path.IsEmpty()) return -1;
    BFile file;
    uint64_t size = 0;
    uint64_t size2 = 0;
    if (file.Open(path, false, false, BFileBase::kAnyType, &size, &size2) != kFileOK) return -1;
    return static_cast<int64_t>(second ? size2 : size);
}

bool IsMonolithPatchFile(const BPath& path)
{
    BFile file;
    if (file.Open(path, false, false, BFileBase::kAnyType, nullptr, nullptr) != kFileOK) return false;
    uint8_t header[BinPatchHeader::kSizeForm2];
    const uint64_t got = file.Read(header, sizeof(header));
    return IsMonolithPatchBytes(header, static_cast<size_t>(got));
}

bool IsMonolithPatchBytes(const uint8_t* bytes, size_t length)
{
    if (bytes == nullptr || length < BinPatchHeader::kSizeForm2) return false;
    uint8_t header[BinPatchHeader::kSizeForm2];
    std::memcpy(header, bytes, sizeof(header));
    uint32_t mark;
    std::memcpy(&mark, header + BinPatchHeader::kOffsetMonolithMark, sizeof(mark));
    if (mark == 1) return true;
    SwapPatchHeaderForm2(header);
    std::memcpy(&mark, header + BinPatchHeader::kOffsetMonolithMark, sizeof(mark));
    return mark == 1;
}

bool HasPatchHeaderVersion1(const BPath& path)
{
    BFile file;
    if (file.Open(path, false, false, BFileBase::kAnyType, nullptr, nullptr) != kFileOK) return false;
    return file.GetPatchHeaderVersion() == 1;
}

int32_t GetPatchHeaderSizeOfFile(const BPath& path)
{
    BFile file;
    if (file.Open(path, false, false, BFileBase::kAnyType, nullptr, nullptr) != kFileOK) return 0;
    return file.GetPatchHeaderSize();
}
