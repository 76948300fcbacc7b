/*
 * Walks one folder entry by entry, either on disk through a std::filesystem search or inside a
 * monolith through a listing taken at the start. Start picks the source and keeps the filters;
 * Next gives up the current entry, passes over what the filters exclude and fills path, size and
 * write time, which the getters read. A listing_.index of zero or more sends Next to the monolith
 * source. Reaching the end does not end the search, so Close has to run before another Start is
 * accepted.
 */
#include "formats/files/BFolderIterator.h"

#include "formats/files/BFile.h"
#include "gp/TextConversion.h"
#include "gp/TextEncoding.h"
#include "memory/BPoolString.h"

#include <chrono>
#include <ctime>

namespace {

// 100 ns steps between 1601-01-01 and 1970-01-01.
constexpr int64_t kFileTimeUnixOffset = 116444736000000000LL;

// Only the part after the last dot counts, in any ASCII case: "kit.Qzx" gives "QZX" and matches,
// "kit.qzx.bak" gives "BAK" and does not.
bool IsMonolithExtension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string extension = name.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return extension == "QZS" || extension == "QZX" || extension == "QZR";
}

} // namespace

BFolderIterator::BFolderIterator() = default;

BFolderIterator::~BFolderIterator()
{
    Close();
}

// The folder and filters are stored before the folder is checked, so an answer of kCannotList has
// already replaced them and emptied the current path. kAlreadyRunning changes nothing.
int32_t BFolderIterator::Start(const BPath& folder, bool foldersOnly, bool reserved, bool monolithsAsFolders,
                               bool respectLocks, bool includeHidden)
{
    if (running_)
        return kAlreadyRunning;
    folder_ = folder;
    reserved_ = reserved;
    foldersOnly_ = foldersOnly;
    monolithsAsFolders_ = monolithsAsFolders;
    respectLocks_ = respectLocks;
    includeHidden_ = includeHidden;
    hasCurrent_ = false;
    current_.Clear();

    if (folder.GetType() == BPath::kTypeMonolith && !folder.IsFile())
        return StartInMonolith();
    // Otherwise only plain absolute folders of the disk; converter objects
    // cannot be listed here.
    if (folder.GetType() != BPath::kTypePlain || folder.IsFile() || !folder.IsAbsolute())
        return kCannotList;
    std::filesystem::path text;
    if (!folder.ToFileSystemPath(text))
        return kCannotList;
    std::error_code error;
    std::filesystem::directory_iterator search(text, error);
    if (error)
        return kCannotList;
    search_ = std::move(search);
    running_ = true;
    // A new directory_iterator already stands on the first entry, so the first Next must not step,
    // or that entry would be lost.
    firstPending_ = true;
    return kOk;
}

int32_t BFolderIterator::StartInMonolith()
{
    BPath containerFile;
    BPath inner;
    if (!folder_.SplitContainerPath(containerFile, inner))
        return kCannotList;
    auto file = std::make_unique<BFile>();
    if (file->Open(containerFile, false, false, BFileBase::kAnyType, nullptr, nullptr) != kFileOK)
        return kCannotList;
    // A container file holds only the monolith; a patch file has it behind its header.
    const uint32_t root =
        BMonolith::IsContainerFileName(containerFile) ? 0 : static_cast<uint32_t>(file->GetPatchHeaderSize());
    BMonolith::Monolith reader;
    reader.SetContainerPath(containerFile);
    if (!reader.ListFolder(*file, inner, listing_, root))
        return kCannotList;
    // Bit 0 of the flags marks a locked folder. The filled listing is emptied again, as its index
    // would send a later disk search to NextInMonolith.
    if (respectLocks_ && (listing_.flags & 1u) != 0) {
        ClearMonolithListing(listing_);
        return kCannotList;
    }
    monolithFile_ = std::move(file);
    running_ = true;
    return kOk;
}

// Here count is the number of entries already consumed, skipped ones included. With foldersOnly_
// and the files "a.wav" and "b.wav" before the folder "Kits", one call moves it from 0 to 3 and
// answers with "Kits".
int32_t BFolderIterator::NextInMonolith()
{
    while (listing_.count < listing_.total) {
        const BMonolith::DirectoryEntry& entry = listing_.entries[static_cast<size_t>(listing_.count++)];
        const bool folder = entry.kind == BMonolith::kKindFolder;
        if (foldersOnly_ && !folder)
            continue;
        if (!includeHidden_ && !entry.name.empty() && entry.name.front() == '.')
            continue;
        current_ = folder_;
        current_.AddElement(entry.name, folder ? kPathFolder : kPathFile);
        size_ = entry.size;
        lastWrite_ = 0;
        hasCurrent_ = true;
        return kOk;
    }
    return kNoMore;
}

int32_t BFolderIterator::Next()
{
    if (!running_)
        return kCannotList;
    hasCurrent_ = false;
    current_.Clear();
    if (listing_.index >= 0)
        return NextInMonolith();
    const std::filesystem::directory_iterator end;
    while (true) {
        // Stepping comes before looking, so search_ still stands on the accepted entry when
        // BuildCurrent reads it, and each skipped entry is stepped over on the next round.
        if (!firstPending_) {
            std::error_code error;
            search_.increment(error);
            // A folder that vanishes while it is listed simply ends the listing.
            if (error)
                search_ = end;
        }
        firstPending_ = false;
        if (search_ == end)
            return kNoMore;
        const std::filesystem::directory_entry& entry = *search_;
        const std::string name = entry.path().filename().string();
        if (!includeHidden_ && !name.empty() && name.front() == '.')
            continue;
        std::error_code error;
        // On an error is_directory answers false, so an entry whose type cannot be read is treated
        // as a file.
        const bool directory = entry.is_directory(error);
        if (directory)
            break;
        if (!foldersOnly_)
            break;
        if (monolithsAsFolders_ && IsMonolithExtension(name))
            break;
    }
    BuildCurrent(*search_);
    return kOk;
}

void BFolderIterator::BuildCurrent(const std::filesystem::directory_entry& entry)
{
    const std::string name = entry.path().filename().string();
    std::error_code error;
    const bool directory = entry.is_directory(error);
    uint16_t kind = directory ? kPathFolder : kPathFile;
    // The kind follows the extension alone, whatever monolithsAsFolders_ says, so IsFolder answers
    // true for such files in every listing.
    if (!directory && IsMonolithExtension(name))
        kind = kPathMonolith;
    current_ = folder_;
    current_.AddElement(name, kind);
    size_ = 0;
    if (!directory) {
        const uintmax_t size = entry.file_size(error);
        // On failure file_size returns the largest possible value, so the error decides, not the
        // number.
        size_ = error ? 0 : static_cast<uint64_t>(size);
    }
    lastWrite_ = 0;
    const auto written = entry.last_write_time(error);
    if (!error) {
        // The file clock's own epoch depends on the library, hence the change to system time,
        // which counts from 1970. One second after that start gives 10000000 steps and a stored
        // 116444736010000000.
        const auto system = std::chrono::file_clock::to_sys(written);
        const int64_t steps =
            std::chrono::duration_cast<std::chrono::nanoseconds>(system.time_since_epoch()).count() / 100;
        lastWrite_ = steps + kFileTimeUnixOffset;
    }
    hasCurrent_ = true;
}

// The current path, size and time are kept, so the last entry can still be read after closing.
void BFolderIterator::Close()
{
    ClearMonolithListing(listing_);
    monolithFile_.reset();
    search_ = std::filesystem::directory_iterator();
    running_ = false;
    firstPending_ = false;
}

bool BFolderIterator::IsFolder() const
{
    if (const TConvertWrapper* converter = current_.GetConverter())
        return converter->IsFolder();
    if (current_.GetElementCount() == 0)
        return true;
    return current_.GetElement(current_.GetElementCount() - 1)->GetKind() != kPathFile;
}

std::string BFolderIterator::GetName() const
{
    const int32_t count = current_.GetElementCount();
    return count > 0 ? current_.GetElementName(count - 1) : std::string();
}

BPoolString BFolderIterator::GetNameAnsi() const
{
    const std::string name = GetName();
    const std::string ansi = OV::GP::convertFromUTF8(name.data(), name.size(), OV::GP::kSystemAnsi);
    return BPoolString(ansi.c_str());
}

std::string BFolderIterator::GetDateText() const
{
    if (!hasCurrent_ || lastWrite_ == 0)
        return "???";
    // Reverses the scale of BuildCurrent: 116444736010000000 gives second 1. Fractions of a second
    // are dropped.
    const std::time_t seconds = static_cast<std::time_t>((lastWrite_ - kFileTimeUnixOffset) / 10000000);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr)
        return "???";
    char text[64];
    const size_t length = std::strftime(text, sizeof(text), "%x", &local);
    return std::string(text, length);
}

void BFolderIterator::GetLastWriteTime(uint32_t& high, uint32_t& low) const
{
    const uint64_t time = static_cast<uint64_t>(lastWrite_);
    high = static_cast<uint32_t>(time >> 32);
    low = static_cast<uint32_t>(time);
}
