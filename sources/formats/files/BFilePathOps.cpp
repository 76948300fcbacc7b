#include "formats/files/BFilePathOps.h"

#include "formats/files/BFile.h"
#include "formats/files/BinPatchHeader.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// Whether both plain paths name one existing file (hard links and symbolic links
// included).
bool IsSameFile(const BPath& a, const BPath& b)
{
    if (a.GetType() != BPath::kTypePlain || b.GetType() != BPath::kTypePlain) return false;
    std::filesystem::path pathA;
    std::filesystem::path pathB;
    if (!a.ToFileSystemPath(pathA) || !b.ToFileSystemPath(pathB)) return false;
    std::error_code error;
    const bool same = std::filesystem::equivalent(pathA, pathB, error);
    return !error && same;
}

} // namespace

bool CopyFileFrom(const BPath& destination, const BPath& source)
{
    if (destination.IsEmpty() || source.IsEmpty()) return false;
    // Opening the destination for writing would empty the source.
    if (IsSameFile(destination, source)) return true;
    const int32_t type = source.GetType();
    if (type < BPath::kTypePlain || type > BPath::kTypeContainer) return false;
    BFile input;
    uint64_t size = 0;
    if (input.Open(source, false, false, BFileBase::kAnyType, &size, nullptr) != kFileOK) return false;
    BFile output;
    if (output.Open(destination, true, true, BFileBase::kAnyType, nullptr, nullptr) != kFileOK) return false;
    const bool copied = output.CopyBytesFrom(input, size);
    return output.Close() == kFileOK && copied;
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
    if (file.Read(header, sizeof(header)) != sizeof(header)) return false;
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
