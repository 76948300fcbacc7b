#include "formats/files/BMonolith.h"

#include "formats/files/MonolithIndex.h"
#include "formats/files/BFileBase.h"
#include "gp/TextConversion.h"
#include "gp/TextEncoding.h"
#include "platform/CaseMapping.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <utility>


namespace {

uint16_t readU16(const uint8_t* p, bool reversed)
{
    const uint16_t v = static_cast<uint16_t>(p[0] | (p[1] << 8));
    return reversed ? static_cast<uint16_t>((v >> 8) | (v << 8)) : v;
}

uint32_t readU32(const uint8_t* p, bool reversed)
{
    const uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                       (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    return reversed ? __builtin_bswap32(v) : v;
}

bool readAt(BFileBase& file, uint64_t offset, void* destination, size_t length)
{
    if (file.Seek(static_cast<int64_t>(offset), kFileSeekBegin) != kFileOK || file.Tell() != offset)
        return false;
    return file.Read(destination, length) == length;
}

bool readNext(BFileBase& file, void* destination, size_t length)
{
    return file.Read(destination, length) == length;
}

// Tells which byte order the magic at p is stored in; false when neither matches.
bool testMagic(const uint8_t* p, uint32_t magic, bool& reversed)
{
    if (readU32(p, false) == magic) {
        reversed = false;
        return true;
    }
    if (readU32(p, true) == magic) {
        reversed = true;
        return true;
    }
    return false;
}

struct DirectoryHeader {
    uint16_t version = 0;
    uint32_t count = 0;
    uint32_t flags = 0;
    bool reversed = false;
};

enum class HeaderRead { kOk, kUnreadable, kRefused };

// Reads and checks the directory header at offset; kRefused when the header was
// read (flags valid) but the directory cannot be used.
HeaderRead readDirectoryHeader(BFileBase& file, uint32_t offset, DirectoryHeader& header)
{
    uint8_t raw[BMonolith::kDirectoryHeaderSize];
    if (!readAt(file, offset, raw, sizeof(raw)))
        return HeaderRead::kUnreadable;
    if (!testMagic(raw, BMonolith::kDirectoryMagic, header.reversed))
        return HeaderRead::kUnreadable;
    header.version = readU16(raw + 4, header.reversed);
    header.count = readU32(raw + 14, header.reversed);
    header.flags = readU32(raw + 18, header.reversed);
    if (header.version > BMonolith::kFormatVersion || header.count == 0)
        return HeaderRead::kRefused;
    // Each entry takes at least 10 bytes (135 in the fixed form): a count the rest of
    // the file cannot hold is damage, found before anything is allocated for it.
    const uint64_t minimum =
        header.version == BMonolith::kFixedEntryVersion ? BMonolith::kFixedEntrySize : BMonolith::kEntryFixedPartSize + 2;
    const uint64_t size = file.GetSize();
    const uint64_t position = file.Tell();
    const uint64_t remaining = position <= size ? size - position : 0;
    if (header.count > BMonolith::kMaxDirectoryEntries || static_cast<uint64_t>(header.count) * minimum > remaining)
        return HeaderRead::kRefused;
    return HeaderRead::kOk;
}

uint32_t decodeOffset(uint16_t kind, uint32_t stored)
{
    return kind == BMonolith::kKindSample ? stored ^ BMonolith::kSampleOffsetXor : stored;
}

// Reads the entries that follow a directory header (the file positioned behind it).
// Any short read, bad entry size or unterminated name fails the whole directory.
bool readEntries(BFileBase& file, const DirectoryHeader& header, std::vector<BMonolith::DirectoryEntry>& entries)
{
    entries.clear();
    entries.reserve(std::min<uint32_t>(header.count, 4096));
    if (header.version == BMonolith::kFixedEntryVersion) {
        std::vector<uint8_t> raw(static_cast<size_t>(header.count) * BMonolith::kFixedEntrySize);
        if (!readNext(file, raw.data(), raw.size()))
            return false;
        for (uint32_t i = 0; i < header.count; ++i) {
            const uint8_t* p = raw.data() + static_cast<size_t>(i) * BMonolith::kFixedEntrySize;
            const void* end = std::memchr(p, 0, BMonolith::kFixedEntryNameSize);
            if (end == nullptr)
                return false;
            BMonolith::DirectoryEntry entry;
            const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(end) - p);
            entry.name = OV::GP::convertToUTF8(reinterpret_cast<const char*>(p), length, OV::GP::kSystemAnsi);
            entry.kind = readU16(p + 133, header.reversed);
            entry.offset = decodeOffset(entry.kind, readU32(p + 129, header.reversed));
            entries.push_back(std::move(entry));
        }
        return true;
    }
    std::vector<uint8_t> name;
    std::u16string units;
    for (uint32_t i = 0; i < header.count; ++i) {
        uint8_t fixed[BMonolith::kEntryFixedPartSize];
        if (!readNext(file, fixed, sizeof(fixed)))
            return false;
        const uint16_t size = readU16(fixed, header.reversed);
        // At least the terminating zero unit, and whole UTF-16 units.
        if (size < BMonolith::kEntryFixedPartSize + 2 || (size - BMonolith::kEntryFixedPartSize) % 2 != 0)
            return false;
        name.resize(size - BMonolith::kEntryFixedPartSize);
        if (!readNext(file, name.data(), name.size()))
            return false;
        const size_t unitCount = name.size() / 2;
        units.clear();
        bool terminated = false;
        for (size_t u = 0; u < unitCount; ++u) {
            const uint16_t unit = readU16(name.data() + 2 * u, header.reversed);
            if (unit == 0) {
                terminated = true;
                break;
            }
            units.push_back(static_cast<char16_t>(unit));
        }
        if (!terminated)
            return false;
        BMonolith::DirectoryEntry entry;
        entry.name = OV::GP::toUTF8(units);
        entry.kind = readU16(fixed + 6, header.reversed);
        entry.offset = decodeOffset(entry.kind, readU32(fixed + 2, header.reversed));
        entries.push_back(std::move(entry));
    }
    return true;
}

bool namesMatch(const std::string& folded, const std::string& name)
{
    return BMonolith::FoldNameCase(name) == folded;
}

// The scan behind MonolithBase::Locate. Directories already searched in vain for
// the same rest of the path are not searched again, so folder entries that point
// back at their own directory, or many entries at one directory, cost no more than
// one visit each.
bool locateFrom(BFileBase& file, const BPath& inner, int32_t first, uint32_t& offset,
                std::set<std::pair<uint32_t, int32_t>>& searched)
{
    DirectoryHeader header;
    if (readDirectoryHeader(file, offset, header) != HeaderRead::kOk)
        return false;
    const int32_t count = inner.GetElementCount();
    if (first >= count)
        return true;
    std::vector<BMonolith::DirectoryEntry> entries;
    if (!readEntries(file, header, entries))
        return false;
    const std::string wanted = BMonolith::FoldNameCase(inner.GetElementName(first));
    if (first + 1 == count) {
        for (const auto& entry : entries) {
            if (namesMatch(wanted, entry.name)) {
                offset = entry.offset;
                return true;
            }
        }
        return false;
    }
    if (first + 1 > static_cast<int32_t>(BMonolith::kMaxFolderDepth))
        return false;
    for (const auto& entry : entries) {
        if (entry.kind != BMonolith::kKindFolder || !namesMatch(wanted, entry.name))
            continue;
        if (!searched.insert({entry.offset, first + 1}).second)
            continue;
        uint32_t next = entry.offset;
        if (locateFrom(file, inner, first + 1, next, searched)) {
            offset = next;
            return true;
        }
    }
    return false;
}

template <size_t N, typename Parse>
bool readItemHeader(BMonolith::MonolithLocatorBase& reader, BFileBase& file, const BPath& inner, uint32_t& offset,
                    uint32_t magic, Parse parse)
{
    if (inner.IsEmpty())
        return false;
    uint32_t found = offset;
    if (!reader.Locate(file, inner, found))
        return false;
    uint8_t raw[N];
    if (found > UINT32_MAX - N || !readAt(file, found, raw, N))
        return false;
    bool reversed = false;
    if (!testMagic(raw, magic, reversed))
        return false;
    if (!parse(raw, reversed))
        return false;
    offset = found + static_cast<uint32_t>(N);
    return true;
}

std::atomic<BMonolith::MonolithFactory> gFactory{nullptr};

} // namespace

namespace BMonolith {

std::string FoldNameCase(const std::string& name)
{
    std::u16string units = OV::GP::utf8ToWide(name);
    for (auto& unit : units) {
        if (unit < 0xD800 || unit > 0xDFFF)
            unit = static_cast<char16_t>(platform::toLowerCodePoint(unit));
    }
    return OV::GP::toUTF8(units);
}

bool IsContainerFileName(const BPath& path)
{
    const int32_t count = path.GetElementCount();
    if (count == 0)
        return false;
    const std::string& name = path.GetElementName(count - 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.size() - dot != 4)
        return false;
    std::string extension = name.substr(dot + 1);
    for (auto& c : extension)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return extension == "QZS" || extension == "QZX" || extension == "QZR";
}

bool MonolithBase::Locate(BFileBase& file, const BPath& inner, uint32_t& offset)
{
    std::set<std::pair<uint32_t, int32_t>> searched;
    return locateFrom(file, inner, 0, offset, searched);
}

bool MonolithBase::CanLocate(BFileBase& file, const BPath& inner, uint32_t& offset)
{
    return !inner.IsEmpty() && Locate(file, inner, offset);
}

bool MonolithBase::ReadHeader(BFileBase& file, const BPath& inner, uint32_t& offset)
{
    return readItemHeader<kSampleHeaderSize>(*this, file, inner, offset, kSampleItemMagic,
                                             [this](const uint8_t* p, bool r) {
                                                 SampleItemHeader h;
                                                 h.magic = readU32(p, r);
                                                 h.version = readU16(p + 4, r);
                                                 h.collection = readU32(p + 6, r);
                                                 h.coding = readU32(p + 10, r);
                                                 h.format = p[14];
                                                 h.reserved1 = readU32(p + 15, r);
                                                 h.dataSize = readU32(p + 19, r);
                                                 h.secondNumber = readU32(p + 23, r);
                                                 h.reserved2 = readU32(p + 27, r);
                                                 if (h.version > kFormatVersion)
                                                     return false;
                                                 header31_ = h;
                                                 return true;
                                             });
}

bool MonolithBase::ReadHeader27(BFileBase& file, const BPath& inner, uint32_t& offset)
{
    return readItemHeader<kPatchHeaderSize>(*this, file, inner, offset, kPatchItemMagic,
                                            [this](const uint8_t* p, bool r) {
                                                PatchItemHeader h;
                                                h.magic = readU32(p, r);
                                                h.version = readU16(p + 4, r);
                                                h.collection = readU32(p + 6, r);
                                                h.coding = readU32(p + 10, r);
                                                h.flags = p[14];
                                                h.reserved = readU32(p + 15, r);
                                                h.dataSize = readU32(p + 19, r);
                                                h.secondNumber = readU32(p + 23, r);
                                                if (h.version > kFormatVersion)
                                                    return false;
                                                header27_ = h;
                                                return true;
                                            });
}

bool MonolithBase::ReadHeader22(BFileBase& file, const BPath& inner, uint32_t& offset)
{
    return readItemHeader<kOtherHeaderSize>(*this, file, inner, offset, kOtherItemMagic,
                                            [this](const uint8_t* p, bool r) {
                                                OtherItemHeader h;
                                                h.magic = readU32(p, r);
                                                h.version = readU16(p + 4, r);
                                                h.collection = readU32(p + 6, r);
                                                h.coding = readU32(p + 10, r);
                                                h.dataSize = readU32(p + 14, r);
                                                h.reserved = readU32(p + 18, r);
                                                if (h.version > kFormatVersion)
                                                    return false;
                                                header22_ = h;
                                                return true;
                                            });
}

bool Monolith::UsesIndex() const
{
    return !bypassIndex_ && IsContainerFileName(containerPath_);
}

bool Monolith::Locate(BFileBase& file, const BPath& inner, uint32_t& offset)
{
    if (UsesIndex()) {
        MonolithIndex::EnsureBuilt(file, containerPath_);
        std::shared_lock lock(MonolithIndex::Lock());
        if (const MonolithIndexNode* folder = MonolithIndex::FindFolder(containerPath_, offset)) {
            const MonolithIndexNode* node = folder->Find(inner);
            if (node == nullptr)
                return false;
            offset = node->offset;
            return true;
        }
    }
    return MonolithBase::Locate(file, inner, offset);
}

bool Monolith::ReadListing(BFileBase& file, const BPath& inner, std::vector<DirectoryEntry>& entries,
                           uint32_t& offset, uint32_t* flags)
{
    entries.clear();
    if (UsesIndex()) {
        MonolithIndex::EnsureBuilt(file, containerPath_);
        std::shared_lock lock(MonolithIndex::Lock());
        if (MonolithIndex::HasFile(containerPath_)) {
            const MonolithIndexNode* folder = MonolithIndex::FindFolder(containerPath_, offset);
            const MonolithIndexNode* node = folder != nullptr ? folder->Find(inner) : nullptr;
            if (node == nullptr || (node->kind != 0 && node->kind != kKindFolder))
                return false;
            for (const auto& child : node->children)
                entries.push_back({child->name, child->kind, child->offset, child->dataSize});
            if (flags != nullptr)
                *flags = node->flags;
            offset = node->offset;
            return true;
        }
    }
    if (!ListMonolithDirectory(*this, file, inner, entries, offset, false, flags)) {
        entries.clear();
        return false;
    }
    return true;
}

bool Monolith::ListDirectory(BFileBase& file, const BPath& inner, std::vector<DirectoryEntry>& entries,
                             uint32_t& offset, uint32_t* flags)
{
    ReadListing(file, inner, entries, offset, flags);
    return true;
}

bool Monolith::ListFolder(BFileBase& file, const BPath& inner, MonolithListing& listing, uint32_t id)
{
    ClearMonolithListing(listing);
    uint32_t offset = id;
    if (!ReadListing(file, inner, listing.entries, offset, &listing.flags)) {
        ClearMonolithListing(listing);
        return false;
    }
    listing.total = static_cast<int32_t>(listing.entries.size());
    listing.index = id;
    return true;
}

std::unique_ptr<MonolithBase> CreateMonolith()
{
    return std::make_unique<Monolith>();
}

std::unique_ptr<MonolithBase> CreateMonolithReader()
{
    const MonolithFactory factory = gFactory.load(std::memory_order_acquire);
    return factory != nullptr ? factory() : std::make_unique<MonolithBase>();
}

void SetMonolithFactory(MonolithFactory factory)
{
    gFactory.store(factory, std::memory_order_release);
}

bool FindFirstItemOfKind(BFileBase& file, uint16_t kind, std::string& name, uint32_t& offset)
{
    DirectoryHeader header;
    if (readDirectoryHeader(file, offset, header) != HeaderRead::kOk)
        return false;
    std::vector<DirectoryEntry> entries;
    if (!readEntries(file, header, entries))
        return false;
    for (auto& entry : entries) {
        if (entry.kind == kind) {
            name = std::move(entry.name);
            offset = entry.offset;
            return true;
        }
    }
    return false;
}

} // namespace BMonolith

bool ListMonolithDirectory(BMonolith::MonolithLocatorBase& reader, BFileBase& file, const BPath& inner,
                           std::vector<BMonolith::DirectoryEntry>& entries, uint32_t& offset, bool respectLocks,
                           uint32_t* flags)
{
    entries.clear();
    uint32_t found = offset;
    if (!reader.Locate(file, inner, found))
        return false;
    DirectoryHeader header;
    const HeaderRead state = readDirectoryHeader(file, found, header);
    if (state == HeaderRead::kUnreadable)
        return false;
    if (flags != nullptr)
        *flags = header.flags;
    if (state != HeaderRead::kOk)
        return false;
    if (header.version != BMonolith::kFixedEntryVersion && respectLocks && (header.flags & 1u) != 0)
        return false;
    if (!readEntries(file, header, entries)) {
        entries.clear();
        return false;
    }
    for (auto& entry : entries) {
        if (entry.kind != BMonolith::kKindSample)
            continue;
        uint8_t raw[BMonolith::kSampleHeaderSize];
        bool reversed = false;
        if (readAt(file, entry.offset, raw, sizeof(raw)) && testMagic(raw, BMonolith::kSampleItemMagic, reversed))
            entry.size = readU32(raw + 19, reversed);
    }
    offset = found;
    return true;
}

void ClearMonolithListing(MonolithListing& listing)
{
    listing = MonolithListing{};
}

void InstallMonolithFactory()
{
    BMonolith::SetMonolithFactory(&BMonolith::CreateMonolith);
}
