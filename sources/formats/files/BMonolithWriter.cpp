/*
 * Builds a monolith file in two passes over a tree of folders and items. The tree side checks
 * names as entries are added, so the passes can rely on them. Layout then gives every directory
 * and item header its offset and takes the data sizes from the source files, and the writing pass
 * emits the bytes in the same order: directory, subfolders, items. Both passes must walk the tree
 * alike and agree on entry and header sizes, since each directory and header is checked against
 * its planned offset before it is written. The result goes to a temporary file that replaces the
 * target only after everything has succeeded.
 */
#include "formats/files/BMonolithWriter.h"

#include "formats/files/BFilePathOps.h"
#include "formats/files/BMonolith.h"
#include "formats/files/LittleEndianAppend.h"
#include "formats/files/MonolithIndex.h"
#include "gp/TextConversion.h"

#include <cctype>
#include <cstdio>
#include <memory>
#include <system_error>

namespace {

constexpr size_t kMaxNameUnits = 2048;
constexpr size_t kCopyChunk = 1 << 20;

// Must equal the number of bytes WriteItem puts in front of the data: 31 for a sample, 27 for a
// patch, 22 for the rest. A field added there without a change here makes the next position check
// fail.
uint32_t headerSize(uint16_t kind)
{
    switch (kind) {
    case BMonolith::kKindSample: return BMonolith::kSampleHeaderSize;
    case BMonolith::kKindPatch: return BMonolith::kPatchHeaderSize;
    default: return BMonolith::kOtherHeaderSize;
    }
}

// The result of fclose is dropped here, which is fine for sources that are only read. The output
// file is closed by hand in BMonolithWriter::Write, where a failure counts.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// One run over a tree. Layout has to succeed first, because Write takes the offsets and data sizes
// it stored in the folders and items.
class Writing {
public:
    Writing(uint32_t collection, uint32_t flags, BMonolithWriter::ProgressCallback progress, void* user)
        : collection_(collection), flags_(flags), progress_(progress), user_(user)
    {
    }

    // The caller sets folder.directoryOffset; on success next is the first offset behind the
    // folder's whole subtree. Example: a root at 0 with the one sample "a.wav" of 100 bytes has a
    // directory of 22 + 10 + 2 * 5 = 42 bytes, so the item header lands at 42, its data at 73, and
    // next ends at 173.
    BMonolithWriter::Result Layout(BMonolithFolder& folder, uint64_t& next, uint32_t depth)
    {
        // The root has depth 0, so 64 levels below it are still accepted. The limit also bounds
        // the recursion of both passes.
        if (depth > BMonolith::kMaxFolderDepth)
            return BMonolithWriter::kTooLarge;
        // Holds for the root and every subfolder: a single empty folder anywhere fails the whole
        // write before a file is created.
        if (folder.folders.empty() && folder.items.empty())
            return BMonolithWriter::kEmptyFolder;
        next = static_cast<uint64_t>(folder.directoryOffset) + folder.GetDirectorySize();
        for (auto& sub : folder.folders) {
            // Checked before each narrowing cast; next is 64 bits wide so that an offset past the
            // limit is seen here instead of wrapping.
            if (next > UINT32_MAX)
                return BMonolithWriter::kTooLarge;
            sub.directoryOffset = static_cast<uint32_t>(next);
            if (const auto result = Layout(sub, next, depth + 1); result != BMonolithWriter::kOk)
                return result;
        }
        for (auto& item : folder.items) {
            if (next > UINT32_MAX)
                return BMonolithWriter::kTooLarge;
            item.headerOffset = static_cast<uint32_t>(next);
            std::error_code error;
            // The size is taken once, now. WriteItem later holds the source to exactly this number
            // of bytes.
            const auto size = std::filesystem::file_size(item.source, error);
            if (error)
                return BMonolithWriter::kSourceFailed;
            if (size > UINT32_MAX)
                return BMonolithWriter::kTooLarge;
            item.dataSize = static_cast<uint32_t>(size);
            next += headerSize(item.kind) + size;
        }
        // Every offset and size must fit the format's 32 bits.
        return next > UINT32_MAX ? BMonolithWriter::kTooLarge : BMonolithWriter::kOk;
    }

    // Repeats the order of Layout: this directory, then each subfolder with all it contains, then
    // the items. Any other order puts bytes where the stored offsets do not point.
    BMonolithWriter::Result Write(std::FILE* out, const BMonolithFolder& folder)
    {
        std::string directory;
        putU32(directory, BMonolith::kDirectoryMagic);
        putU16(directory, BMonolith::kFormatVersion);
        putU32(directory, collection_);
        putU32(directory, BMonolith::kCoding);
        putU32(directory, static_cast<uint32_t>(folder.folders.size() + folder.items.size()));
        putU32(directory, flags_);
        auto putEntry = [&directory](uint16_t kind, uint32_t offset, const std::string& name) {
            const std::u16string units = OV::GP::utf8ToWide(name);
            // The length word counts the whole entry: 8 bytes for length, offset and kind, then
            // the name and its terminating zero unit. "a.wav" gives 8 + 2 * 6 = 20, the same 20
            // that GetDirectorySize adds for it.
            putU16(directory, static_cast<uint16_t>(BMonolith::kEntryFixedPartSize + 2 * (units.size() + 1)));
            putU32(directory, offset);
            putU16(directory, kind);
            for (char16_t unit : units)
                putU16(directory, static_cast<uint16_t>(unit));
            putU16(directory, 0);
        };
        for (const auto& sub : folder.folders)
            putEntry(BMonolith::kKindFolder, sub.directoryOffset, sub.name);
        for (const auto& item : folder.items) {
            // Only sample offsets are combined with the constant; patch, other and folder offsets
            // are stored plain. XOR undoes itself, so a reader applies the same value again: 42 is
            // stored as 0x6D3A91EF.
            const uint32_t stored =
                item.kind == BMonolith::kKindSample ? item.headerOffset ^ BMonolith::kSampleOffsetXor : item.headerOffset;
            putEntry(item.kind, stored, item.name);
        }
        if (!Put(out, directory, folder.directoryOffset))
            return BMonolithWriter::kWriteFailed;
        for (const auto& sub : folder.folders) {
            if (const auto result = Write(out, sub); result != BMonolithWriter::kOk)
                return result;
        }
        for (const auto& item : folder.items) {
            if (const auto result = WriteItem(out, item); result != BMonolithWriter::kOk)
                return result;
        }
        return BMonolithWriter::kOk;
    }

private:
    // Writes the bytes, checking that they land where the layout put them.
    static bool Put(std::FILE* out, const std::string& bytes, uint64_t expectedAt)
    {
        // A mismatch means that something written earlier had another size than Layout planned.
        // Stopping here keeps a file with wrong offsets from replacing the target.
        const long at = std::ftell(out);
        if (at < 0 || static_cast<uint64_t>(at) != expectedAt)
            return false;
        return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    }

    BMonolithWriter::Result WriteItem(std::FILE* out, const BMonolithItem& item)
    {
        std::string header;
        // The header length follows from the kind: samples and patches share the first 27 bytes,
        // and a sample adds one more word. Other items store neither flags nor the second number.
        putU32(header, item.kind == BMonolith::kKindSample  ? BMonolith::kSampleItemMagic
                       : item.kind == BMonolith::kKindPatch ? BMonolith::kPatchItemMagic
                                                             : BMonolith::kOtherItemMagic);
        putU16(header, BMonolith::kFormatVersion);
        putU32(header, collection_);
        putU32(header, item.coding);
        if (item.kind == BMonolith::kKindSample || item.kind == BMonolith::kKindPatch) {
            header.push_back(static_cast<char>(item.flags));
            putU32(header, 0);
            putU32(header, item.dataSize);
            putU32(header, item.secondNumber);
            if (item.kind == BMonolith::kKindSample)
                putU32(header, 0);
        } else {
            putU32(header, item.dataSize);
            putU32(header, 0);
        }
        if (!Put(out, header, item.headerOffset))
            return BMonolithWriter::kWriteFailed;

        // Copied in chunks; a source that changed size since the layout would shift
        // every offset behind it, so it fails the write.
        FilePtr source(std::fopen(item.source.c_str(), "rb"));
        if (source == nullptr)
            return BMonolithWriter::kSourceFailed;
        // At least one byte, so an item without data still gets a valid buffer; the loop then does
        // not run at all.
        std::vector<char> buffer(std::min<size_t>(kCopyChunk, std::max<uint32_t>(item.dataSize, 1)));
        uint64_t left = item.dataSize;
        while (left > 0) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
            // A short read covers both a read error and a source that shrank since the layout.
            if (std::fread(buffer.data(), 1, want, source.get()) != want)
                return BMonolithWriter::kSourceFailed;
            if (std::fwrite(buffer.data(), 1, want, out) != want)
                return BMonolithWriter::kWriteFailed;
            left -= want;
        }
        // One byte beyond the planned size shows that the source has grown.
        if (std::fgetc(source.get()) != EOF)
            return BMonolithWriter::kSourceFailed;
        // Called once per finished item with that item's data size, not with a running total;
        // headers and directories are not reported.
        if (progress_ != nullptr)
            progress_(static_cast<double>(item.dataSize), user_);
        return BMonolithWriter::kOk;
    }

    // Stored in every directory and every item header, while the flags go into the directories
    // only.
    uint32_t collection_;
    uint32_t flags_;
    BMonolithWriter::ProgressCallback progress_;
    void* user_;
};

} // namespace

// Folders and items share one set of names, so a folder "Kit" also blocks an item "KIT".
bool BMonolithFolder::HasChild(const std::string& childName) const
{
    const std::string folded = BMonolith::FoldNameCase(childName);
    for (const auto& folder : folders)
        if (BMonolith::FoldNameCase(folder.name) == folded)
            return true;
    for (const auto& item : items)
        if (BMonolith::FoldNameCase(item.name) == folded)
            return true;
    return false;
}

BMonolithFolder* BMonolithFolder::AddFolder(const std::string& folderName)
{
    if (!BMonolithWriter::IsValidName(folderName) || HasChild(folderName))
        return nullptr;
    auto& folder = folders.emplace_back();
    folder.name = folderName;
    return &folder;
}

// Folders cannot be added this way: their kind lies below the accepted range. The source is only
// remembered here; a missing file shows up when Layout asks for its size.
BMonolithItem* BMonolithFolder::AddItem(uint16_t kind, const std::string& itemName,
                                        const std::filesystem::path& source, uint8_t flags)
{
    if (kind < BMonolith::kKindSample || kind > BMonolith::kKindOther)
        return nullptr;
    if (!BMonolithWriter::IsValidName(itemName) || HasChild(itemName))
        return nullptr;
    auto& item = items.emplace_back();
    item.kind = kind;
    item.name = itemName;
    item.source = source;
    item.flags = flags;
    // An explicit record type is kept. Otherwise "Kick.Wav" gives "WAV" and so type 1, while a
    // name without a dot gives an empty extension and stays at 0.
    if (kind == BMonolith::kKindSample && flags == BMonolith::kRecordOther) {
        const size_t dot = itemName.rfind('.');
        std::string extension = dot == std::string::npos ? std::string() : itemName.substr(dot + 1);
        for (char& c : extension)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        SetSampleTypeFromExtension(item, extension);
    }
    return &item;
}

void SetSampleTypeFromExtension(BMonolithItem& item, std::string_view upperExtension)
{
    if (upperExtension == "WAV")
        item.flags = BMonolith::kRecordWav;
    else if (upperExtension == "AIF" || upperExtension == "AIFF")
        item.flags = BMonolith::kRecordAiff;
    else if (upperExtension == "QCW")
        item.flags = BMonolith::kRecordQcw;
}

uint64_t BMonolithFolder::GetDirectorySize() const
{
    uint64_t size = BMonolith::kDirectoryHeaderSize;
    auto add = [&size](const std::string& entryName) {
        // 10 is the 8-byte fixed part plus the 2-byte terminator. The count is in UTF-16 units,
        // not in UTF-8 bytes, because that is how the entry is written.
        size += 10 + 2 * OV::GP::utf8ToWide(entryName).size();
    };
    for (const auto& folder : folders)
        add(folder.name);
    for (const auto& item : items)
        add(item.name);
    return size;
}

BMonolithWriter::BMonolithWriter() = default;

bool BMonolithWriter::IsValidName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // Works on single bytes: the parts of a multi-byte UTF-8 character are 0x80 or above and pass.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            return false;
    }
    // "E:" and the like would read as a drive root on the systems the files travel to.
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return false;
    // Every name survives UTF-16 (undecodable bytes as lone surrogates); only its length counts.
    return OV::GP::utf8ToWide(name).size() <= kMaxNameUnits;
}

BMonolithWriter::Result BMonolithWriter::Write(const std::filesystem::path& target, const void* prefix,
                                               uint32_t prefixLength)
{
    // A null prefix makes the length count as 0, whatever was passed. The root directory starts
    // right behind the prefix, and all offsets are counted from the start of the file.
    prefixLength_ = prefix != nullptr ? prefixLength : 0;
    root_.directoryOffset = prefixLength_;
    Writing writing(collection_, directoryFlags_, progress_, progressUser_);
    uint64_t end = 0;
    // Runs before anything is opened, so a tree that cannot be written leaves no temporary file
    // behind. It also renews the offsets and sizes kept in the tree from an earlier call.
    if (const auto result = writing.Layout(root_, end, 0); result != kOk)
        return result;

    // Written beside the target and renamed over it at the end, so a failed write
    // leaves an existing file as it was.
    const std::filesystem::path temporary = MakeTemporaryPathBeside(target);
    FilePtr out(std::fopen(temporary.c_str(), "wb"));
    if (out == nullptr)
        return kCannotOpenTarget;
    Result result = kOk;
    if (prefixLength_ > 0 && std::fwrite(prefix, 1, prefixLength_, out.get()) != prefixLength_)
        result = kWriteFailed;
    if (result == kOk)
        result = writing.Write(out.get(), root_);
    if (result == kOk && std::fflush(out.get()) != 0)
        result = kWriteFailed;
    // Released from the pointer so that the result of fclose can be checked: buffered data may
    // fail to reach the disk only now. The file has to be closed before the rename, which some
    // systems refuse for an open file.
    if (std::fclose(out.release()) != 0 && result == kOk)
        result = kWriteFailed;
    std::error_code error;
    if (result == kOk) {
        std::filesystem::rename(temporary, target, error);
        if (error)
            result = kCannotOpenTarget;
        else
            RefreshMonolithIndexCache(BPath::FromFileSystemPath(target));
    }
    // Also reached when the rename failed. The outcome of the removal is ignored, so the caller
    // gets the first failure.
    if (result != kOk)
        std::filesystem::remove(temporary, error);
    return result;
}
