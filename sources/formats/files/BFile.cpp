#include "formats/files/BFile.h"

#include "formats/files/BMonolith.h"
#include "formats/files/ContainerDirectory.h"
#include "formats/files/BPathFileTypes.h"
#include "formats/files/BinPatchHeader.h"
#include "platform/MappedFile.h"
#include "platform/MemoryLock.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

namespace {

constexpr uint64_t kCountLinesLimit = 0x7FFFFFF;
constexpr uint64_t kCopySmallBuffer = 1024;
constexpr uint64_t kCopyLargeBuffer = 0x80000;
constexpr size_t kCStringLimit = 1023;

} // namespace

bool WriteTwelveByteHeader(const void* record, BFileBase& file)
{
    constexpr uint64_t kHeaderBytes = 12;
    return record != nullptr && file.Write(record, kHeaderBytes) == kHeaderBytes;
}

BFile::BFile() = default;

BFile::~BFile()
{
    Close();
    // A mapping's views hold the file's pages; nothing may outlive the object.
    views_.clear();
}

int32_t BFile::Open(const BPath& path, bool write, bool create, uint32_t /*typeCode*/, uint64_t* outSize,
                    uint64_t* outSize2)
{
    if (outSize != nullptr) *outSize = 0;
    if (outSize2 != nullptr) *outSize2 = 0;
    switch (path.GetType()) {
    case BPath::kTypePlain: {
        const int32_t result = OpenPlainPath(path, write, create);
        if (result == kFileOK && outSize != nullptr) *outSize = GetSize();
        return result;
    }
    case BPath::kTypeContainer:
        return OpenContainerItem(path, write, outSize, outSize2);
    case BPath::kTypeMonolith:
        return OpenMonolithItem(path, write, outSize, outSize2);
    default:
        // Empty, converter, library and factory paths name no file by themselves.
        return kFileNotPlain;
    }
}

int32_t BFile::OpenContainerItem(const BPath& path, bool write, uint64_t* outSize, uint64_t* /*outSize2*/)
{
    if (write) return kFileNotSupported;
    // The item is read as a window of one part file.
    ContainerItemPlace place;
    if (!ContainerDirectory::Find(path, place)) return kFileItemNotFound;
    const int32_t result = OpenPlainPath(BPath::FromFileSystemPath(place.partFile), false, false);
    if (result != kFileOK) return result;
    if (place.offset > static_cast<uint64_t>(INT64_MAX) ||
        place.size > static_cast<uint64_t>(INT64_MAX) - place.offset ||
        Seek(static_cast<int64_t>(place.offset), kFileSeekBegin) != kFileOK) {
        Close();
        return kFileItemNotFound;
    }
    itemEnd_ = place.offset + place.size;
    if (outSize != nullptr) *outSize = place.size;
    return kFileOK;
}

int32_t BFile::OpenMonolithItem(const BPath& path, bool write, uint64_t* outSize, uint64_t* outSize2)
{
    if (write) return kFileNotSupported;
    BPath containerFile;
    BPath inner;
    if (!path.SplitContainerPath(containerFile, inner)) return kFileItemNotFound;
    std::unique_ptr<BMonolith::MonolithBase> reader = BMonolith::CreateMonolithReader();
    if (reader == nullptr) return kFileItemNotFound;
    reader->SetContainerPath(containerFile);

    uint32_t offset = 0;
    uint64_t size = 0;
    {
        BFile container;
        const int32_t result = container.OpenPlainPath(containerFile, false, false);
        if (result != kFileOK) return result;
        // A container file holds only the monolith; a patch file has it behind its header.
        if (!BMonolith::IsContainerFileName(containerFile))
            offset = static_cast<uint32_t>(container.GetPatchHeaderSize());
        if (IsPatchFile(inner, true) || IsDrumKitFile(inner, true, true)) {
            if (!reader->ReadHeader27(container, inner, offset)) return kFileItemNotFound;
            size = reader->GetHeader27().dataSize;
        } else if (IsSampleFile(inner, false)) {
            if (!reader->ReadHeader(container, inner, offset)) return kFileItemNotFound;
            size = reader->GetHeader().dataSize;
            if (outSize2 != nullptr) *outSize2 = reader->GetHeader().secondNumber;
        } else {
            if (!reader->ReadHeader22(container, inner, offset)) return kFileItemNotFound;
            size = reader->GetHeader22().dataSize;
        }
    }
    const int32_t result = OpenPlainPath(containerFile, false, false);
    if (result != kFileOK) return result;
    if (Seek(offset, kFileSeekBegin) != kFileOK) {
        Close();
        return kFileItemNotFound;
    }
    itemEnd_ = offset + size;
    if (outSize != nullptr) *outSize = size;
    return kFileOK;
}

int32_t BFile::OpenPlainPath(const BPath& path, bool write, bool create)
{
    if (IsOpen()) return kFileAlreadyOpen;
    lastError_ = 0;
    path_.Clear();
    if (path.GetType() != BPath::kTypePlain || !path.IsFile()) return kFileNotPlain;

    std::filesystem::path fileSystemPath;
    if (!path.ToFileSystemPath(fileSystemPath)) return kFileNotPlain;
    const std::string native = fileSystemPath.string();
    int error = 0;
    std::FILE* file = platform::openRegularFile(native, write, create, error);
    if (file == nullptr) {
        lastError_ = static_cast<uint32_t>(error);
        return kFileSystemFailure;
    }
    file_ = file;
    writable_ = write || create;
    path_ = path;
    lastAccess_ = 0;
    return kFileOK;
}

bool BFile::IsOpen() const
{
    return file_ != nullptr;
}

void BFile::PrepareAccess(int access)
{
    if (lastAccess_ != 0 && lastAccess_ != access) std::fseek(file_, 0, SEEK_CUR);
    lastAccess_ = access;
}

uint64_t BFile::Tell()
{
    if (file_ == nullptr) return kInvalidPosition;
    const off_t position = ftello(file_);
    return position < 0 ? kInvalidPosition : static_cast<uint64_t>(position);
}

int32_t BFile::Seek(int64_t distance, uint8_t origin)
{
    if (file_ == nullptr) return kFileSeekFailed;
    int whence;
    switch (origin) {
    case kFileSeekBegin: whence = SEEK_SET; break;
    case kFileSeekCurrent: whence = SEEK_CUR; break;
    case kFileSeekEnd:
        whence = SEEK_END;
        // An item's end is its own, not the container file's.
        if (itemEnd_ != kInvalidPosition) {
            const bool outside = distance < 0
                                     ? static_cast<uint64_t>(-(distance + 1)) + 1 > itemEnd_
                                     : distance > INT64_MAX - static_cast<int64_t>(itemEnd_);
            if (outside) return kFileSeekFailed;
            distance += static_cast<int64_t>(itemEnd_);
            whence = SEEK_SET;
        }
        break;
    default: return kFileSeekFailed;
    }
    if (fseeko(file_, static_cast<off_t>(distance), whence) != 0) return kFileSeekFailed;
    lastAccess_ = 0;
    return kFileOK;
}

uint64_t BFile::GetSize()
{
    if (file_ == nullptr) return 0;
    // Pending writes are not yet in the file's size.
    if (lastAccess_ == 2) std::fflush(file_);
    uint64_t size = 0;
    if (!platform::streamFileSize(file_, size)) return 0;
    return std::min(size, itemEnd_);
}

int32_t BFile::Close()
{
    path_.Clear();
    itemEnd_ = kInvalidPosition;
    if (file_ == nullptr) return kFileSystemFailure;
    const int result = std::fclose(file_);
    file_ = nullptr;
    writable_ = false;
    lastAccess_ = 0;
    // A failing close means buffered bytes never reached the file.
    return result == 0 ? kFileOK : kFileSystemFailure;
}

bool BFile::IsEOF()
{
    const uint64_t position = Tell();
    if (position == kInvalidPosition) return true;
    return position >= GetSize();
}

uint64_t BFile::Read(void* buffer, uint64_t count)
{
    if (file_ == nullptr || count == 0 || buffer == nullptr) return 0;
    if (itemEnd_ != kInvalidPosition) {
        // Reads stop at the item's end: the bytes after it belong to its neighbours.
        const uint64_t position = Tell();
        if (position == kInvalidPosition || position >= itemEnd_) return 0;
        count = std::min(count, itemEnd_ - position);
    }
    PrepareAccess(1);
    return std::fread(buffer, 1, static_cast<size_t>(count), file_);
}

uint64_t BFile::Write(const void* buffer, uint64_t count)
{
    if (file_ == nullptr || count == 0 || buffer == nullptr) return 0;
    PrepareAccess(2);
    return std::fwrite(buffer, 1, static_cast<size_t>(count), file_);
}

int32_t BFile::Truncate()
{
    if (file_ == nullptr || !writable_) return kFileSystemFailure;
    const uint64_t position = Tell();
    if (position == kInvalidPosition || std::fflush(file_) != 0) return kFileSystemFailure;
    if (!platform::truncateStream(file_, position)) return kFileSystemFailure;
    lastAccess_ = 0;
    return Seek(static_cast<int64_t>(position), kFileSeekBegin) == kFileOK ? kFileOK : kFileSystemFailure;
}

int64_t BFile::WriteCString(const char* text)
{
    char buffer[kCStringLimit + 1];
    size_t length = 0;
    if (text != nullptr) {
        while (length < kCStringLimit && text[length] != '\0')
            ++length;
        std::memcpy(buffer, text, length);
    }
    buffer[length] = '\0';
    const uint64_t wanted = length + 1;
    return Write(buffer, wanted) == wanted ? static_cast<int64_t>(wanted) : -1;
}

uint64_t BFile::CountLines(uint64_t start)
{
    if (!IsOpen()) return 0;
    const uint64_t position = Tell();
    uint64_t lines = 0;
    if (Seek(static_cast<int64_t>(start), kFileSeekBegin) == kFileOK) {
        char block[1024];
        uint64_t asked = 0;
        while (asked < kCountLinesLimit) {
            const uint64_t want = std::min<uint64_t>(sizeof(block), kCountLinesLimit - asked);
            const uint64_t got = Read(block, want);
            asked += want;
            lines += static_cast<uint64_t>(std::count(block, block + got, '\n'));
            if (got < want) break;
        }
    }
    if (position != kInvalidPosition) Seek(static_cast<int64_t>(position), kFileSeekBegin);
    return lines;
}

bool BFile::CopyBytesFrom(BFileBase& source, uint64_t count)
{
    if (!IsOpen() || !source.IsOpen()) return false;
    if (count == 0) return true;
    char small[kCopySmallBuffer];
    std::unique_ptr<char[]> large;
    char* buffer = small;
    uint64_t bufferSize = kCopySmallBuffer;
    if (count > kCopySmallBuffer) {
        large.reset(new (std::nothrow) char[kCopyLargeBuffer]);
        if (large == nullptr) return false;
        buffer = large.get();
        bufferSize = kCopyLargeBuffer;
    }
    uint64_t remaining = count;
    while (remaining > 0) {
        const uint64_t piece = std::min(bufferSize, remaining);
        if (source.Read(buffer, piece) != piece) return false;
        if (Write(buffer, piece) != piece) return false;
        remaining -= piece;
    }
    return true;
}

int32_t BFile::CreateMapping()
{
    if (file_ == nullptr) return kFileSystemFailure;
    if (mapping_) return kFileAlreadyOpen;
    // Views map the open file; written bytes must be in it first.
    if (std::fflush(file_) != 0) return kFileSystemFailure;
    mapping_ = true;
    return kFileOK;
}

int32_t BFile::CloseMapping()
{
    if (!mapping_) return kFileSystemFailure;
    mapping_ = false;
    return kFileOK;
}

const uint8_t* BFile::MapView(uint64_t offset, int64_t length, uint64_t* outViewOffset, int64_t* outViewLength,
                              bool lockPages)
{
    if (!mapping_ || length <= 0) return nullptr;
    const uint64_t page = platform::MappedFile::pageSize();
    const uint64_t delta = offset % page;
    const uint64_t viewOffset = offset - delta;
    uint64_t viewLength = static_cast<uint64_t>(length) + delta;
    const uint64_t size = GetSize();
    if (viewOffset >= size) return nullptr;
    if (viewLength > size - viewOffset) viewLength = size - viewOffset;
    if (outViewOffset != nullptr) *outViewOffset = viewOffset;
    if (outViewLength != nullptr) *outViewLength = static_cast<int64_t>(viewLength);

    auto view = std::make_unique<platform::MappedFile>();
    if (!view->open(file_, false, viewOffset, viewLength) || view->viewBase() == nullptr) return nullptr;
    if (lockPages) platform::lockMemory(view->viewBase(), static_cast<size_t>(viewLength));
    const uint8_t* base = view->viewBase();
    views_.push_back(std::move(view));
    return base;
}

int32_t BFile::UnmapView(const uint8_t* view)
{
    if (!mapping_ || view == nullptr) return kFileSystemFailure;
    const auto found = std::find_if(views_.begin(), views_.end(),
                                    [view](const auto& entry) { return entry->viewBase() == view; });
    if (found == views_.end()) return kFileSystemFailure;
    views_.erase(found);
    return kFileOK;
}

int32_t BFile::GetPatchHeaderVersion()
{
    if (!IsOpen()) return 0;
    const uint64_t position = Tell();
    uint8_t header[BinPatchHeader::kSizeForm1];
    uint64_t got = 0;
    if (Seek(0, kFileSeekBegin) == kFileOK) got = Read(header, sizeof(header));
    if (position != kInvalidPosition) Seek(static_cast<int64_t>(position), kFileSeekBegin);
    return PatchHeaderFormOfBytes(header, static_cast<size_t>(got));
}

int32_t BFile::GetPatchHeaderSize()
{
    return PatchHeaderSizeOfForm(GetPatchHeaderVersion());
}
