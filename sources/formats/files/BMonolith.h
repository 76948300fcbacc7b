#pragma once
// Monolith containers: a tree of folders and files inside one file, either a
// container file of its own (qzs, qzx, qzr) or the tail of a patch file behind its
// binary header. The readers here locate items and read their headers; every
// failure, a damaged file included, is a false answer.
//
// Files are read through the file interface; the open file's own path is handed
// to the reader (SetContainerPath) so that the index can answer for container files.

#include "formats/files/BPath.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BFileBase;

struct MonolithListing;

namespace BMonolith {

inline constexpr uint32_t kDirectoryMagic = 0x5E70AC54;
inline constexpr uint32_t kSampleItemMagic = 0x16CCF80A;
inline constexpr uint32_t kPatchItemMagic = 0x4916E63C;
inline constexpr uint32_t kOtherItemMagic = 0x2AE905FA;

inline constexpr uint16_t kFormatVersion = 273;     // written; anything newer is refused
inline constexpr uint16_t kFixedEntryVersion = 256; // 135-byte entries with ANSI names
inline constexpr uint32_t kCoding = 255;

// Offsets of sample entries are stored combined with this value; every writer and
// reader of this format uses the same one.
inline constexpr uint32_t kSampleOffsetXor = 0x6D3A91C5;

inline constexpr uint32_t kDirectoryHeaderSize = 22;
inline constexpr uint32_t kEntryFixedPartSize = 8;
inline constexpr uint32_t kFixedEntrySize = 135;
inline constexpr uint32_t kFixedEntryNameSize = 129;
inline constexpr uint32_t kSampleHeaderSize = 31;
inline constexpr uint32_t kPatchHeaderSize = 27;
inline constexpr uint32_t kOtherHeaderSize = 22;

// Folder nesting deeper than this is taken for a damaged (or cyclic) file.
inline constexpr uint32_t kMaxFolderDepth = 64;
// Directories with more entries than this are refused before anything is allocated,
// whatever the file's size claims.
inline constexpr uint32_t kMaxDirectoryEntries = 1u << 20;

// Entry kinds.
enum EntryKind : uint16_t {
    kKindFolder = 1,
    kKindSample = 2,
    kKindPatch = 3,
    kKindOther = 4,
};

// The sample file format byte of sample items. Not the engine's sample file types:
// never cast one to the other.
enum SampleRecordType : uint8_t {
    kRecordOther = 0,
    kRecordWav = 1,
    kRecordAiff = 2,
    kRecordQcw = 3,
};

// Header of a sample item (31 bytes on disk).
struct SampleItemHeader {
    uint32_t magic = 0;
    uint16_t version = 0;
    uint32_t collection = 0;
    uint32_t coding = 0;
    uint8_t format = 0;
    uint32_t reserved1 = 0;
    uint32_t dataSize = 0;
    uint32_t secondNumber = 0;
    uint32_t reserved2 = 0;
};

// Header of a patch item (27 bytes on disk).
struct PatchItemHeader {
    uint32_t magic = 0;
    uint16_t version = 0;
    uint32_t collection = 0;
    uint32_t coding = 0;
    uint8_t flags = 0;
    uint32_t reserved = 0;
    uint32_t dataSize = 0;
    uint32_t secondNumber = 0;
};

// Header of any other item (22 bytes on disk).
struct OtherItemHeader {
    uint32_t magic = 0;
    uint16_t version = 0;
    uint32_t collection = 0;
    uint32_t coding = 0;
    uint32_t dataSize = 0;
    uint32_t reserved = 0;
};

// One entry of a directory listing.
struct DirectoryEntry {
    std::string name; // UTF-8
    uint16_t kind = 0;
    uint32_t offset = 0; // directory offset of a folder, header offset of an item
    uint32_t size = 0;   // data size of sample items, else 0
};

class MonolithLocatorBase {
public:
    virtual ~MonolithLocatorBase() = default;
    virtual bool ReadHeader(BFileBase& file, const BPath& inner, uint32_t& offset) = 0;
    virtual bool ReadHeader27(BFileBase& file, const BPath& inner, uint32_t& offset) = 0;
    virtual bool ReadHeader22(BFileBase& file, const BPath& inner, uint32_t& offset) = 0;
    virtual bool CanLocate(BFileBase& file, const BPath& inner, uint32_t& offset) = 0;
    virtual const SampleItemHeader& GetHeader() const = 0;
    virtual const PatchItemHeader& GetHeader27() const = 0;
    virtual const OtherItemHeader& GetHeader22() const = 0;
    virtual bool Locate(BFileBase& file, const BPath& inner, uint32_t& offset) = 0;
};

// Scans the directories of the file.
class MonolithBase : public MonolithLocatorBase {
public:
    // offset: in, the directory to start at; out, the item's header offset or the
    // folder's directory offset.
    bool Locate(BFileBase& file, const BPath& inner, uint32_t& offset) override;
    // On success offset points at the item's first data byte.
    bool ReadHeader(BFileBase& file, const BPath& inner, uint32_t& offset) override;
    bool ReadHeader27(BFileBase& file, const BPath& inner, uint32_t& offset) override;
    bool ReadHeader22(BFileBase& file, const BPath& inner, uint32_t& offset) override;
    bool CanLocate(BFileBase& file, const BPath& inner, uint32_t& offset) override;
    const SampleItemHeader& GetHeader() const override { return header31_; }
    const PatchItemHeader& GetHeader27() const override { return header27_; }
    const OtherItemHeader& GetHeader22() const override { return header22_; }

    // The path of the open file itself (the container), which keys the index.
    void SetContainerPath(const BPath& path) { containerPath_ = path; }
    const BPath& GetContainerPath() const { return containerPath_; }

protected:
    SampleItemHeader header31_;
    PatchItemHeader header27_;
    OtherItemHeader header22_;
    BPath containerPath_;
};

// Answers from the monolith index for container files, by scanning otherwise.
class Monolith : public MonolithBase {
public:
    bool Locate(BFileBase& file, const BPath& inner, uint32_t& offset) override;
    // The entries of the folder at the inner path below the directory at offset
    // (offset then holds that folder's directory offset). Always true; a folder that
    // cannot be found or read gives an empty listing.
    bool ListDirectory(BFileBase& file, const BPath& inner, std::vector<DirectoryEntry>& entries,
                       uint32_t& offset, uint32_t* flags = nullptr);
    // The listing of the folder at the inner path below the directory whose offset
    // is the id; false, with the listing empty, when that folder cannot be found or
    // read. The listing's index becomes the id.
    bool ListFolder(BFileBase& file, const BPath& inner, ::MonolithListing& listing, uint32_t id);

    void SetBypassIndex(bool bypass) { bypassIndex_ = bypass; }
    bool GetBypassIndex() const { return bypassIndex_; }

private:
    bool UsesIndex() const;
    // ListDirectory's work: false when the folder cannot be found or read.
    bool ReadListing(BFileBase& file, const BPath& inner, std::vector<DirectoryEntry>& entries, uint32_t& offset,
                     uint32_t* flags);

    bool bypassIndex_ = false;
};

std::unique_ptr<MonolithBase> CreateMonolith();

// The process-wide factory of readers: plain scanning readers until start-up
// installs CreateMonolith (InstallMonolithFactory).
using MonolithFactory = std::unique_ptr<MonolithBase> (*)();
std::unique_ptr<MonolithBase> CreateMonolithReader();
void SetMonolithFactory(MonolithFactory factory);

// The first entry of the kind in the directory at offset; name in UTF-8, offset
// of the entry (sample offsets decoded).
bool FindFirstItemOfKind(BFileBase& file, uint16_t kind, std::string& name, uint32_t& offset);

// True when the extension of the path's last element is qzs, qzx or qzr (any case).
bool IsContainerFileName(const BPath& path);

// The form in which entry names compare without regard to case; the scan and the
// index use the same one, so both find the same entries.
std::string FoldNameCase(const std::string& name);

} // namespace BMonolith

// The entries of the directory that the inner path names below the directory at
// offset (offset then holds that directory's offset). False when it cannot be found
// or read, or when locks are respected and the directory is locked; entries are then
// empty. flags receives the directory's flags word whenever its header was read.
bool ListMonolithDirectory(BMonolith::MonolithLocatorBase& reader, BFileBase& file, const BPath& inner,
                           std::vector<BMonolith::DirectoryEntry>& entries, uint32_t& offset, bool respectLocks,
                           uint32_t* flags);

// The entries of one folder inside a monolith, as a folder iterator hands them out.
struct MonolithListing {
    std::vector<BMonolith::DirectoryEntry> entries;
    int64_t index = -1; // the id the folder was listed from; -1 while none is listed
    int32_t count = 0;  // entries handed out so far
    int32_t total = 0;  // entries of the folder
    uint32_t flags = 0; // the folder's directory flags
};

// Drops every entry; the listing then lists nothing.
void ClearMonolithListing(MonolithListing& listing);

// At start-up: the readers made for monolith paths consult the index.
void InstallMonolithFactory();
