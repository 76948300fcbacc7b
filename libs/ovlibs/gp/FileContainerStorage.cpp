// Opening, part files and lookups of the file container.

#include "gp/FileContainerStorage.h"

#include "gp/FilePath.h"
#include "gp/TextConversion.h"
#include "gp/TextEncoding.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>
#include <unordered_map>

namespace OV::GP {

namespace Fmt = FileContainerFormat;

namespace {

// Upper bound for one read or write request made by readLarge and writeLarge. A length of
// 5368709120 bytes goes out as 4294967295 and then 1073741825.
constexpr uint64_t kLargePiece = 0xFFFFFFFFull;

std::filesystem::path fsPath(const std::u16string& path) { return std::filesystem::path(toUTF8(path)); }

// The signed request is compared by bit pattern, so a stored revision of 0x80000000 is matched by
// a wanted value of -2147483648.
bool revisionMatches(int32_t wanted, uint32_t revision)
{
    return wanted == FileContainerParser::kAnyRevision || static_cast<uint32_t>(wanted) == revision;
}

// The id map lies between the TOC header block and the first entry, so both position helpers below
// must add its size. Without a map it takes no space.
uint64_t idMapBytes(const FileContainerToc& toc) { return toc.hasIdMap ? toc.count * Fmt::kIdMapRecordSize : 0; }

uint64_t firstEntryPosition(const FileContainerToc& toc, size_t blockSize)
{
    return toc.position + blockSize + idMapBytes(toc);
}

// The two extra blocks are the TOC header and the terminator after the last entry. With position
// 1000, blockSize 64, count 3 and no id map, entries start at 1064, the terminator is at 1256 and
// the data begins at 1320.
uint64_t dataPosition(const FileContainerToc& toc, size_t blockSize)
{
    return toc.position + (toc.count + 2) * blockSize + idMapBytes(toc);
}

} // namespace

// The storage is also the root level of the parser chain: it passes itself as the storage and has
// no parent. Nested levels are hung below it by attachChild.
FileContainerStorage::FileContainerStorage() : FileContainerParser(this, nullptr) {}

FileContainerStorage::~FileContainerStorage() { FileContainerStorage::closeAll(); }

void FileContainerStorage::diagnostic(const std::string& text)
{
    // Until a log channel exists, diagnostics reach stderr only on request.
    if (std::getenv("TESSARO_DEBUG_LOG") != nullptr) std::fprintf(stderr, "%s\n", text.c_str());
}

std::string FileContainerStorage::fileNameForDiagnostics() const { return toUTF8(partPath(0)); }

// --- moving bytes

uint64_t FileContainerStorage::read(void* destination, uint64_t length)
{
    // The inner scope matters: defer must be gone before settlePartHeader runs, because that
    // returns early while a deferral is active. The move may open a new part, which marks the part
    // header stale; the header is then written after the bytes have moved. write and seekImpl
    // follow the same pattern.
    uint64_t done = 0;
    {
        HeaderDeferral defer(*this);
        done = MultiPartStorage::read(destination, length);
    }
    settlePartHeader();
    return done;
}

uint64_t FileContainerStorage::write(const void* source, uint64_t length)
{
    uint64_t done = 0;
    {
        HeaderDeferral defer(*this);
        done = MultiPartStorage::write(source, length);
    }
    settlePartHeader();
    return done;
}

void FileContainerStorage::seekImpl(int64_t offset, int32_t origin)
{
    {
        HeaderDeferral defer(*this);
        MultiPartStorage::seekImpl(offset, origin);
    }
    settlePartHeader();
}

// Writes the part header that openPart marked stale, once the outermost move has finished.
void FileContainerStorage::settlePartHeader()
{
    // Nested moves leave the work to the outermost one, so the header is not written in the middle
    // of a transfer.
    if (headerDeferDepth_ != 0 || !partHeaderStale_) return;
    // The caller's read, write or seek already set the state it should see.
    const int32_t state = state_;
    // The caller's state is put back only when the header write succeeds. After a failure the
    // state left by writePartHeader stays visible.
    if (writePartHeader(-1, {})) state_ = state;
}

// Stops at the first short piece and returns the bytes obtained so far, so a result below length
// means the data ended or a read failed.
uint64_t FileContainerStorage::readLarge(void* destination, uint64_t length)
{
    auto* out = static_cast<uint8_t*>(destination);
    uint64_t total = 0;
    while (total < length) {
        const uint64_t piece = std::min(length - total, kLargePiece);
        const uint64_t got = read(out + total, piece);
        total += got;
        if (got < piece) break;
    }
    return total;
}

// A shortfall in the last piece returns the bytes put so far, but one in an earlier piece returns
// 0, even though some bytes may have been written. For 5368709120 bytes, 100 bytes put in the
// second piece give 4294967395. Compare the result with length to detect failure.
uint64_t FileContainerStorage::writeLarge(const void* source, uint64_t length)
{
    const auto* in = static_cast<const uint8_t*>(source);
    uint64_t total = 0;
    while (total < length) {
        const uint64_t piece = std::min(length - total, kLargePiece);
        const bool last = piece == length - total;
        const uint64_t put = write(in + total, piece);
        total += put;
        if (put < piece) return last ? total : 0;
    }
    return total;
}

// Returns -1 when no listed part is current; restorePosition takes a negative value as a return to
// the beginning.
int64_t FileContainerStorage::savePosition()
{
    if (current_ < 0 || static_cast<size_t>(current_) >= parts_.size()) return -1;
    return tellImpl();
}

void FileContainerStorage::restorePosition(int64_t position)
{
    // Sampled before the seek, because the seek sets the state itself and would otherwise hide an
    // error the caller has yet to see.
    const bool failed = state_ == kStateError;
    seekImpl(position < 0 ? 0 : position, kSeekBegin);
    if (failed) setErrorState();
}

// --- part files

void FileContainerStorage::setNamesFromPath(const std::u16string& path)
{
    // Splits at the last '/' and then at the last dot of the name: "/data/a.tar.gz" gives folder
    // "/data", stem "a.tar" and extension "gz".
    const std::string text = toUTF8(path);
    const size_t slash = text.rfind('/');
    std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    // A slash at index 0 is kept as the folder "/", since an empty folder_ means a path relative
    // to the working directory.
    folder_ = slash == std::string::npos ? std::string() : text.substr(0, slash == 0 ? 1 : slash);
    const size_t dot = name.rfind('.');
    // A leading dot does not start an extension, so ".hidden" is a stem as a whole.
    if (dot == std::string::npos || dot == 0) {
        stem_ = name;
        extension_.clear();
    } else {
        stem_ = name.substr(0, dot);
        extension_ = name.substr(dot + 1);
    }
    // "name." keeps its dot: part 0 must be the very file that was opened.
    if (dot != std::string::npos && dot != 0 && extension_.empty()) stem_ += '.';
}

// Part 0 is the opened file itself; later parts drop the extension. For "x.bin" the names are
// "x.bin", "x.part1", "x.part2", so files that differ just in extension share their part names.
std::string FileContainerStorage::partFileName(int32_t index) const
{
    if (!hasFileName() || index < 0) return {};
    if (index == 0) return extension_.empty() ? stem_ : stem_ + "." + extension_;
    std::string stem = stem_;
    // Drops the dot that setNamesFromPath kept for "name.", so part 1 becomes "name.part1" and not
    // "name..part1".
    if (!stem.empty() && stem.back() == '.' && extension_.empty()) stem.pop_back();
    return stem + fmt::format(".part{}", index);
}

std::u16string FileContainerStorage::partPath(int32_t index) const
{
    const std::string name = partFileName(index);
    if (name.empty()) return {};
    if (folder_.empty()) return utf8ToWide(name);
    // The folder "/" already ends in a slash, and a second one must not be added.
    return utf8ToWide(folder_.back() == '/' ? folder_ + name : folder_ + "/" + name);
}

// Size on disk of a listed part, or 0 for an index outside the list and for a file whose size
// cannot be obtained. While kSizesDirty is set the cache is bypassed and the file system is asked
// on each call.
uint64_t FileContainerStorage::partSize(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= parts_.size()) return 0;
    const auto slot = static_cast<size_t>(index);
    const bool dirty = (flags_ & kSizesDirty) != 0;
    // Sizes stay cached until something is written: walking the parts asks for them often.
    if (!dirty && slot < partSizeCache_.size() && partSizeCache_[slot] >= 0)
        return static_cast<uint64_t>(partSizeCache_[slot]);
    // Buffered bytes must reach the file before the file system can report them.
    if (dirty && parts_[slot]) parts_[slot]->flush();
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(fsPath(partPath(index)), error);
    // Slots skipped by the resize get -1, which means unknown, so a later call for them still asks
    // the file system.
    if (partSizeCache_.size() <= slot) partSizeCache_.resize(slot + 1, -1);
    // A failed query is stored as -1, not 0, so the next call tries again.
    partSizeCache_[slot] = error ? -1 : static_cast<int64_t>(size);
    return error ? 0 : static_cast<uint64_t>(size);
}

void FileContainerStorage::flushPart()
{
    if (current_ >= 0 && static_cast<size_t>(current_) < parts_.size() && parts_[current_])
        parts_[current_]->flush();
    // Marked after the flush so that later size queries go past cached values to the file system.
    markSizesDirty();
}

// Opens one part and makes it current. When writing it may create the file and extend the part
// list; when reading it accepts listed, non-empty parts. Failures return before setPart, leaving
// the list and current_ as they were.
bool FileContainerStorage::openPart(int32_t index)
{
    if (!hasFileName() || index < 0) return false;
    // A part that is already open is reported as success without becoming current; current_ and
    // base_ keep their values.
    if (static_cast<size_t>(index) < parts_.size() && parts_[index]) return true;
    const bool writing = hasWriteBit();
    const bool beyondList = static_cast<size_t>(index) >= parts_.size();
    if (beyondList && !writing) return false;

    const std::u16string path = partPath(index);
    // Creating or emptying a part below changes sizes on disk, so cached values must not survive
    // this point.
    partSizeCache_.clear();
    if (writing) {
        std::error_code error;
        // A part beyond the recorded count holds nothing of this container: start it empty.
        if (beyondList || !std::filesystem::exists(fsPath(path), error)) {
            FileStorage create;
            if (!create.open(path, kModeWrite, partLockKind_)) return false;
            create.close();
        }
    }
    auto part = std::make_unique<FileStorage>();
    // This second open uses the container's own mode, which includes reading. The handle above
    // served to start the file empty and is closed first.
    if (!part->open(path, mode_, partLockKind_)) return false;
    if (!writing && part->size() == 0) return false;

    const size_t before = parts_.size();
    setPart(index, std::move(part));
    current_ = index;
    // Logical position of the part's first byte: the sum of the sizes of the parts before it. With
    // parts of 100 and 50 bytes, part 2 gets base 150.
    base_ = static_cast<int64_t>(sizeBefore(index));
    // The part count at the start of part 0 is rewritten once the current move is over.
    if (writing && parts_.size() != before) partHeaderStale_ = true;
    return true;
}

void FileContainerStorage::closeAll()
{
    // The nested parsers hold pointers to this storage and to their parent level, so they go
    // first, while the rest is still intact.
    child_.reset();
    tocs_.clear();
    metadataBlocks_.clear();
    metadataPositions_.clear();
    metadataEnd_ = 0;
    content_ = {};
    version_ = 1;
    tablesEnd_ = 0;
    folder_.clear();
    stem_.clear();
    extension_.clear();
    currentSubpath_.clear();
    containerName_.clear();
    partInfoValue_ = 0;
    metadataFlags_ = 0;
    totalSizeAtOpen_ = 0;
    highestId_ = 0;
    // A header rewrite still pending for the old container must not carry over to the next one
    // opened through this object.
    partHeaderStale_ = false;
    partSizeCache_.clear();
    MultiPartStorage::closeAll();
}

// Maps a logical position to a part and that part's starting position by walking the part
// capacities in order. With two parts of 100 and 50 bytes open for reading, position 120 gives
// part 1 starting at 100, position 100 also gives part 1, and position 150 is in no part. The
// outputs are set only on success.
bool FileContainerStorage::locatePart(uint64_t position, int32_t& partIndex, uint64_t& partStart)
{
    const bool writing = hasWriteBit();
    uint64_t start = 0;
    // The 64-bit counter can step past the largest int32_t and end the loop, where a 32-bit one
    // would overflow.
    for (int64_t walk = 0; walk <= std::numeric_limits<int32_t>::max(); ++walk) {
        const auto index = static_cast<int32_t>(walk);
        if (!writing && static_cast<size_t>(index) >= parts_.size()) return false;
        const uint64_t size = partCapacity(index);
        // A part without capacity cannot advance the walk, so the position counts as not found.
        if (size == 0) return false;
        // Cannot wrap: the walk goes on only after offset has reached at least size, so start
        // stays at or below position.
        const uint64_t offset = position - start;
        if (offset < size) {
            partIndex = index;
            partStart = start;
            return true;
        }
        // The end of a part is the start of the next one, when there is one
        // or one may be made; past the last part there is none.
        if (offset == size && (writing || static_cast<size_t>(index) + 1 < parts_.size())) {
            // When writing, this index may lie one past the current part list; openPart can then
            // create that part.
            partIndex = index + 1;
            partStart = start + size;
            return true;
        }
        start += size;
    }
    return false;
}

// --- opening

bool FileContainerStorage::open(const std::u16string& path, const std::string& subpath, int32_t mode,
                                int64_t /*reserved*/, int64_t maxPartSize)
{
    // Opening again through the same object drops the former container first, even when the checks
    // below then refuse the new request.
    if (hasFileName()) closeAll();
    if (mode < kModeRead || mode > kModeUpdate) return false;
    const bool writing = (mode & kModeWrite) != 0;
    const std::string fileText = toUTF8(path);
    if (writing) {
        // A part size limit is needed just for writing; a reading open ignores the argument.
        if (maxPartSize <= 0) return false;
        setMaxPartSize(maxPartSize);
    }
    std::error_code error;
    if (mode == kModeWrite) {
        // A new container replaces the file and the part files it recorded as its own.
        // Another container with the same stem (x.bin beside x.dat) keeps its parts.
        setNamesFromPath(path);
        std::vector<Fmt::MetadataBlock> oldBlocks;
        // With no recorded count the file is taken as its own single part, and the removal loop
        // below does not run.
        uint32_t oldPartCount = 1;
        if (isFileContainer(path, &oldBlocks))
            for (const Fmt::MetadataBlock& block : oldBlocks)
                if (Fmt::metadataKind(block) == Fmt::kMetadataKindPartInfo) oldPartCount = Fmt::metadataCount(block);
        // Returns false for a missing file or a directory, which also ends the part loop. A
        // recorded count of 3 for x.bin removes x.part1 and then x.part2, stopping early if one is
        // absent.
        const auto removeFile = [&](const std::filesystem::path& file) {
            if (!std::filesystem::exists(file, error) || std::filesystem::is_directory(file, error)) return false;
            return std::filesystem::remove(file, error);
        };
        removeFile(fsPath(path));
        for (uint32_t index = 1; index < oldPartCount && removeFile(fsPath(partPath(static_cast<int32_t>(index))));
             ++index) {
        }
        // The names were needed here to find the old part files. They are set again further down
        // once the path is accepted; until then a refused open must not leave a stem behind.
        stem_.clear();
    }

    std::vector<Fmt::MetadataBlock> blocks;
    // Done after the removal above, so it judges what is on disk now.
    const bool container = isFileContainer(path, &blocks);
    if (!container) {
        const bool exists = std::filesystem::exists(fsPath(path), error);
        // Reading needs an existing file, but the file need not be recognised as a container here.
        // An empty one is refused later by openPart.
        if (!writing && !exists) {
            diagnostic(fmt::format("Error: open failed (new file: {0}, subpath: {1}).", fileText, subpath));
            folder_.clear();
            stem_.clear();
            extension_.clear();
            return false;
        }
        // A part header written into a file that is not a container would destroy its first bytes.
        if (writing && exists && std::filesystem::file_size(fsPath(path), error) != 0) {
            diagnostic(fmt::format("Error: open failed - open part (new file: {0}).", fileText));
            return false;
        }
    }
    const std::string fileKind = container ? "existing file" : "new file";

    setNamesFromPath(path);
    if (!hasFileName()) return false;
    // The read bit is added even for a pure write. kModeWrite alone is the mode openPart uses to
    // start a part empty, and mode_ is what it uses to open parts for work.
    mode_ = mode | kModeRead;
    state_ = kStateGood;
    currentSubpath_ = subpath;
    if (container) {
        for (const Fmt::MetadataBlock& block : blocks) {
            if (Fmt::metadataKind(block) != Fmt::kMetadataKindPartInfo) continue;
            // Only part files that exist are listed: a count read from the file allocates nothing more.
            size_t count = 1;
            // With a recorded count of 4 and only part1 and part2 present, count stops at 3 and
            // the open is refused.
            while (count < Fmt::metadataCount(block) &&
                   std::filesystem::exists(fsPath(partPath(static_cast<int32_t>(count))), error))
                ++count;
            // A missing part file is no interrupted append: its bytes are somewhere else.
            if (count < Fmt::metadataCount(block)) {
                diagnostic(fmt::format("Error: open failed - missing part {0} (existing file: {1}).", count,
                                       fileText));
                closeAll();
                return false;
            }
            growPartList(count);
        }
    }
    // A new file, or a container without a part info block, still needs a slot for part 0.
    if (parts_.empty()) growPartList(1);

    bool ok = true;
    {
        // Keeps the seeks and reads of the integrity check from writing a part header into the
        // file being checked.
        HeaderDeferral defer(*this);
        if (container && !integrityCheck()) {
            diagnostic(fmt::format("Error: open failed - integrity check (existing file: {0}).", fileText));
            ok = false;
        } else if (!openPart(0)) {
            diagnostic(fmt::format("Error: open failed - open part ({0}: {1}).", fileKind, fileText));
            ok = false;
        }
    }
    // An existing container is left as it is until something is written: a save
    // given up after the open must not change the file.
    if (ok && writing && !container && !writePartHeader(-1, {})) {
        diagnostic(fmt::format("Error: open failed - open part ({0}: {1}).", fileKind, fileText));
        ok = false;
    }
    if (ok && container) scanHeaderBlocks();
    if (ok && !subpath.empty() && !openContentFromSubpath(subpath, kAnyRevision)) {
        diagnostic(fmt::format("Error: open failed - open subpath ({0}: {1}, subpath: {2}).", fileKind, fileText,
                               subpath));
        ok = false;
    }
    // Undoes names, part list and tables together, so a failed open leaves the object closed and
    // ready for another try.
    if (!ok) {
        closeAll();
        return false;
    }
    state_ = kStateGood;
    // Taken last, so for a new container it includes the part header just written.
    totalSizeAtOpen_ = totalSize();
    return true;
}

bool FileContainerStorage::openPath(const FilePath& path, int32_t mode, int64_t reserved, int64_t maxPartSize)
{
    return open(utf8ToWide(path.fullPath()), path.subPath(), mode, reserved, maxPartSize);
}

// Checks the layout without reading contents: after the TOC scan it seeks to the start of each
// TOC, the start of its data and the end of its data. A seek that ends in the error state means
// the parts do not cover what the TOC describes.
bool FileContainerStorage::integrityCheck()
{
    const int64_t saved = savePosition();
    bool ok = scanTocs();
    // The version of the first TOC fixes the block size for all of them. With no TOC the loop does
    // not run, so the value 0 is not used.
    const size_t blockSize = tocs_.empty() ? 0 : Fmt::blockSizeForVersion(tocs_.front().version);
    for (const FileContainerToc& toc : tocs_) {
        if (!ok) break;
        const uint64_t data = dataPosition(toc, blockSize);
        for (uint64_t target : {toc.position, data, data + toc.dataSize}) {
            seekImpl(static_cast<int64_t>(target), kSeekBegin);
            if (state_ == kStateError) {
                ok = false;
                break;
            }
        }
    }
    // The outcome travels through the return value. Resetting the state before restorePosition
    // matters, as that would otherwise put the error of a probing seek back.
    state_ = kStateGood;
    restorePosition(saved);
    return ok;
}

// --- lookups

bool FileContainerStorage::scanTocs() { return getAvailableTocsFromRange(0, kUnboundedLength); }

// Succeeds only for a full block. On success the position is just behind it, which forEachEntry
// relies on to read the following blocks without seeking.
bool FileContainerStorage::readBlockAt(uint64_t position, uint8_t* destination, size_t size)
{
    seekImpl(static_cast<int64_t>(position), kSeekBegin);
    if (!isUsable()) return false;
    return read(destination, size) == size;
}

// An entry stores where its data starts but no size, so the block after it is read too and the
// difference is the size. With offsets 0, 100 and 250 and a terminator of 400, the sizes are 100,
// 150 and 150.
bool FileContainerStorage::readEntryWithSize(const FileContainerToc& toc, size_t blockSize, uint64_t index,
                                             Fmt::TocEntry& entry, uint64_t& size)
{
    std::array<uint8_t, 2 * Fmt::kLargeBlockSize> blocks{};
    if (index >= toc.count) return false;
    if (!readBlockAt(firstEntryPosition(toc, blockSize) + index * blockSize, blocks.data(), 2 * blockSize))
        return false;
    if (!Fmt::decodeTocEntry(blocks.data(), blockSize, entry)) return false;
    uint64_t next = Fmt::readU64(blocks.data() + blockSize);
    // Only the terminator may leave the end offset out; an entry's 0 is a real offset.
    if (index + 1 == toc.count && next == 0) next = toc.dataSize;
    // Offsets must not decrease or pass the end of the TOC's data. This also keeps the unsigned
    // subtraction below from wrapping.
    if (entry.dataOffset > toc.dataSize || next < entry.dataOffset || next > toc.dataSize) return false;
    size = next - entry.dataOffset;
    return true;
}

FileContainerContentInfo FileContainerStorage::describeContent(const FileContainerToc& toc, size_t blockSize,
                                                               const Fmt::TocEntry& entry, uint64_t size)
{
    FileContainerContentInfo info;
    info.name = toUTF8(entry.name);
    info.id = entry.id;
    info.revision = entry.revision;
    info.userValue1 = entry.userValue1;
    info.userValue2 = entry.userValue2;
    // Entry offsets count from the start of the TOC's data area; this turns them into a logical
    // position in the whole container.
    info.dataPosition = dataPosition(toc, blockSize) + entry.dataOffset;
    info.size = size;
    info.tocPosition = toc.position;
    uint64_t partStart = 0;
    // Index -1 marks data that lies in no part. Callers decide whether that is an error:
    // fillContentInfo refuses it, while listContents accepts it for empty contents.
    if (!locatePart(info.dataPosition, info.partIndex, partStart)) info.partIndex = -1;
    return info;
}

// Strict form of describeContent: data in no part sets the error state, and out stays untouched.
bool FileContainerStorage::fillContentInfo(const FileContainerToc& toc, size_t blockSize, const Fmt::TocEntry& entry,
                                           uint64_t size, FileContainerContentInfo& out)
{
    FileContainerContentInfo info = describeContent(toc, blockSize, entry, size);
    if (info.partIndex < 0) {
        setErrorState();
        return false;
    }
    out = std::move(info);
    return true;
}

// Walks the entries of all TOCs in stored order and hands each consistent one to visit with its
// size. A visitor returning false ends the walk early, which still counts as success. The result
// is false when a content is open, no TOC is found or a block cannot be read in full.
bool FileContainerStorage::forEachEntry(
    const std::function<bool(const FileContainerToc&, size_t, const Fmt::TocEntry&, uint64_t)>& visit)
{
    // Lookups at this level are refused while a nested content is open, so openContent and
    // openContentFromSubpath close it first.
    if (child_) return false;
    if (tocs_.empty()) scanTocs();
    if (tocs_.empty()) return false;
    const size_t blockSize = Fmt::blockSizeForVersion(tocs_.front().version);
    // Two buffers are swapped as the walk advances, so a TOC with 3 entries costs 4 block reads,
    // though each entry needs its successor to get a size.
    std::vector<uint8_t> current(blockSize), following(blockSize);
    for (const FileContainerToc& toc : tocs_) {
        if (toc.count == 0) continue;
        if (!readBlockAt(firstEntryPosition(toc, blockSize), current.data(), blockSize)) return false;
        for (uint64_t index = 0; index < toc.count; ++index) {
            // The following block (next entry or terminator) ends this content.
            if (read(following.data(), blockSize) != blockSize) return false;
            Fmt::TocEntry entry;
            Fmt::decodeTocEntry(current.data(), blockSize, entry);
            uint64_t next = Fmt::readU64(following.data());
            if (index + 1 == toc.count && next == 0) next = toc.dataSize;
            // An inconsistent entry is skipped and the walk goes on, so one bad entry does not
            // hide the others.
            const bool consistent =
                entry.dataOffset <= toc.dataSize && next >= entry.dataOffset && next <= toc.dataSize;
            // Locating a part reads nothing, so the walk goes on where it is.
            if (consistent && !visit(toc, blockSize, entry, next - entry.dataOffset)) return true;
            current.swap(following);
        }
    }
    return true;
}

// With kAnyRevision the whole container is walked and the highest revision wins; for a given
// revision the first match ends the walk. Revisions 1, 3, 2 of a name yield 3.
bool FileContainerStorage::findContentByName(const std::string& name, int32_t revision, FileContainerContentInfo& out)
{
    bool found = false;
    bool failed = false;
    FileContainerContentInfo best;
    const bool walked = forEachEntry([&](const FileContainerToc& toc, size_t blockSize, const Fmt::TocEntry& entry,
                                         uint64_t size) {
        // Entries that cannot beat the best so far are rejected before the name is converted,
        // which is the costlier test. On equal revisions the earlier entry stays.
        if (!revisionMatches(revision, entry.revision) || (found && entry.revision <= best.revision) ||
            toUTF8(entry.name) != name)
            return true;
        failed = !fillContentInfo(toc, blockSize, entry, size, best);
        found = !failed;
        return !failed && revision == kAnyRevision;
    });
    // A match whose data lies in no part fails the lookup, even if an older revision was found
    // before it.
    if (!walked || failed) return false;
    if (found) out = best;
    return found;
}

// Returns the newest revision of each name, in the order the names first appear. Entries a r1, b
// r1, a r2 give a r2 followed by b r1.
bool FileContainerStorage::listContents(std::vector<FileContainerContentInfo>& out)
{
    std::vector<FileContainerContentInfo> newest;
    // Holds indexes into newest, which stay valid when the vector grows; references would not.
    std::unordered_map<std::string, size_t> indexOfName;
    bool failed = false;
    const bool walked = forEachEntry([&](const FileContainerToc& toc, size_t blockSize, const Fmt::TocEntry& entry,
                                         uint64_t size) {
        const std::string name = toUTF8(entry.name);
        const auto known = indexOfName.find(name);
        if (known != indexOfName.end() && entry.revision <= newest[known->second].revision)
            return true;
        // An empty content stored at the very end lies in no part; it is
        // listed all the same, as the newest revision of its name.
        FileContainerContentInfo info = describeContent(toc, blockSize, entry, size);
        failed = info.partIndex < 0 && size != 0;
        if (failed) {
            setErrorState();
            return false;
        }
        if (known != indexOfName.end()) {
            newest[known->second] = std::move(info);
        } else {
            indexOfName.emplace(name, newest.size());
            newest.push_back(std::move(info));
        }
        return true;
    });
    if (!walked || failed) return false;
    // The caller's list is replaced only after a complete walk, so a failure leaves it unchanged.
    out = std::move(newest);
    return true;
}

bool FileContainerStorage::findContentById(uint32_t id, int32_t revision, FileContainerContentInfo& out)
{
    if (child_) return false;
    if (tocs_.empty()) scanTocs();
    if (tocs_.empty()) return false;
    const size_t blockSize = Fmt::blockSizeForVersion(tocs_.front().version);

    bool found = false;
    FileContainerContentInfo best;
    // Returns -1 for an error that must end the search, 0 for an entry that does not qualify and 1
    // for one taken as the new best.
    auto consider = [&](const FileContainerToc& toc, uint64_t index) -> int {
        Fmt::TocEntry entry;
        uint64_t size = 0;
        // An entry with bad offsets is passed over, but a lookup that left the storage in the
        // error state stops the search.
        if (!readEntryWithSize(toc, blockSize, index, entry, size)) return state_ == kStateError ? -1 : 0;
        if (entry.id != id || !revisionMatches(revision, entry.revision)) return 0;
        if (found && entry.revision <= best.revision) return 0;
        if (!fillContentInfo(toc, blockSize, entry, size, best)) return -1;
        found = true;
        return 1;
    };
    for (const FileContainerToc& toc : tocs_) {
        if (toc.hasIdMap) {
            // The binary search needs the id map sorted by id. The record gives just the entry's
            // index; consider reads the entry and checks its id and revision again.
            const auto it = std::lower_bound(toc.idMap.begin(), toc.idMap.end(), id,
                                             [](const Fmt::IdMapRecord& r, uint32_t wanted) { return r.id < wanted; });
            if (it != toc.idMap.end() && it->id == id && consider(toc, it->index) < 0) return false;
        } else {
            for (uint64_t index = 0; index < toc.count; ++index) {
                const int result = consider(toc, index);
                if (result < 0) return false;
                if (result > 0) break; // ids are unique within a TOC
            }
        }
        // For a given revision one match is enough. With kAnyRevision the later TOCs are searched
        // too, since they may hold a higher revision.
        if (found && revision != kAnyRevision) break;
    }
    if (found) out = best;
    return found;
}

bool FileContainerStorage::openContentById(uint32_t id, int32_t revision, FileContainerLocation& out)
{
    // content_ is replaced as soon as the lookup succeeds, even if locateContent then refuses the
    // content; a failed lookup leaves it as it was. openContentByName behaves the same way.
    return findContentById(id, revision, content_) && locateContent(content_, out);
}

bool FileContainerStorage::openContentByName(const std::string& name, int32_t revision, FileContainerLocation& out)
{
    return findContentByName(name, revision, content_) && locateContent(content_, out);
}

bool FileContainerStorage::locateContent(const FileContainerContentInfo& content, FileContainerLocation& out)
{
    // Empty contents can be listed but not located. The check also keeps the size - 1 below from
    // wrapping.
    if (content.size == 0) return false;
    int32_t partIndex = -1;
    uint64_t partStart = 0;
    if (!locatePart(content.dataPosition, partIndex, partStart)) return false;
    FileContainerLocation location;
    location.partIndex = partIndex;
    location.offsetInPart = content.dataPosition - partStart;
    location.dataPosition = content.dataPosition;
    location.size = content.size;
    const uint64_t size = partSize(partIndex);
    if (size < content.size) {
        location.partSize = size;
        uint64_t lastStart = 0;
        // The last byte is located, not the position behind it, which could name the following
        // part. With parts of 100 bytes and a content of 200 at position 0, byte 199 lies in part
        // 1, while position 200 would belong to part 2.
        if (!locatePart(content.dataPosition + content.size - 1, location.spanPartIndex, lastStart)) return false;
    }
    out = location;
    return true;
}

// --- opened contents

const FileContainerContentInfo* FileContainerStorage::openedContent() const
{
    if (!child_) return nullptr;
    // Points into the chain of nested parsers, so the result must not be used after closeContent
    // or another open, which destroy that chain.
    return &innermost()->content();
}

bool FileContainerStorage::closeContent()
{
    // Each level owns the next one, so releasing the first child closes the whole chain.
    child_.reset();
    currentSubpath_.clear();
    return true;
}

// Hangs a new level below the given one, which takes ownership. Called with *this, it sets child_.
// The label is the subpath text of the level, such as "<name", and is empty for a content opened
// by id.
bool FileContainerStorage::attachChild(FileContainerParser& level, const FileContainerContentInfo& content,
                                       const std::string& label)
{
    auto child = std::make_unique<FileContainerParser>(this, &level);
    child->setContent(content);
    child->setLabel(label);
    level.setChained(std::move(child));
    return true;
}

bool FileContainerStorage::openContent(const std::string& requested, int32_t revision)
{
    // A copy: the request may name the opened content, which closing deletes.
    const std::string name = requested;
    // Must come before the lookup, which refuses to work while a child is open. A failed request
    // therefore leaves nothing open.
    closeContent();
    FileContainerLocation location;
    if (!openContentByName(name, revision, location)) {
        diagnostic(fmt::format("Error: openContent failed ({}).", name));
        return false;
    }
    attachChild(*this, content_, fmt::format("<{}", name));
    return child_->buildSubpath(currentSubpath_);
}

// Opens nested contents one segment at a time, each looked up inside the level attached before it.
// "<outer<<7>" opens the content named outer and then the one with id 7 within it. The same
// revision request applies to all segments.
bool FileContainerStorage::openContentFromSubpath(const std::string& requested, int32_t revision)
{
    // A copy: the request may be this storage's own current subpath, which closing clears.
    const std::string subpath = requested;
    closeContent();
    // Reports first and then closes, so levels already attached do not remain after a failure.
    auto fail = [&](const char* reason) {
        diagnostic(fmt::format("Error: openContentFromSubpath failed ({} - {}).", subpath, reason));
        closeContent();
        return false;
    };

    FileContainerParser* level = this;
    std::string text = subpath;
    while (!text.empty() && text.front() == '<') {
        FileContainerContentInfo info;
        FileContainerLocation location;
        // A second '<' directly after the first marks an id segment; elsewhere it starts the next
        // segment. With no further '<' the name runs to the end of the text.
        const size_t next = text.find('<', 1);
        if (next == 1) {
            const size_t close = text.find('>', 2);
            if (close == std::string::npos) return fail("malformed/no id sep");
            uint32_t id = 0;
            const char* first = text.data() + 2;
            const char* last = text.data() + close;
            const auto parsed = std::from_chars(first, last, id);
            // The text between "<<" and ">" must be entirely a decimal number that fits 32 bits:
            // "<<>", "<<12x>" and "<<4294967296>" are all refused.
            if (first == last || parsed.ec != std::errc() || parsed.ptr != last) return fail("malformed/no id");
            if (!level->findContentById(id, revision, info) || !locateContent(info, location))
                return fail("error/id not found");
            attachChild(*level, info, {});
            text.erase(0, close + 1);
        } else {
            const std::string segment = text.substr(0, next);
            if (!level->findContentByName(segment.substr(1), revision, info) || !locateContent(info, location))
                return fail("error/name not found");
            attachChild(*level, info, segment);
            text.erase(0, segment.size());
        }
        // The level just attached now does the lookup for the next segment.
        level = level->child();
    }
    // Reached without a child when the text is empty or does not begin with '<', as the loop then
    // never runs.
    if (!child_) return fail("error/no valid subpath");
    return child_->buildSubpath(currentSubpath_);
}

// --- recognising a container

namespace {

// The logical bytes of a container file and the part files beside it, read
// without opening the container: blocks may straddle tiny parts.
class PartChain {
public:
    explicit PartChain(const std::u16string& path) : first_(path)
    {
        names_.setNamesFromPath(path);
        std::error_code error;
        // The chain ends at the first part that is missing, empty or not a regular file. The
        // recorded part count is not consulted, since reading it is what this class is used for.
        for (int32_t index = 0;; ++index) {
            const std::filesystem::path part = fsPath(index == 0 ? path : names_.partPath(index));
            if (!std::filesystem::is_regular_file(part, error)) break;
            const uintmax_t size = std::filesystem::file_size(part, error);
            if (error || size == 0) break;
            sizes_.push_back(size);
            total_ += size;
        }
    }

    uint64_t size() const { return total_; }

    // All size bytes at position, or false.
    bool readAt(uint64_t position, uint8_t* destination, size_t size)
    {
        // Finds the part holding position and copies piece by piece across boundaries. With parts
        // of 10 and 100 bytes, 64 bytes from position 0 come as 10 from the first part and 54 from
        // the second.
        uint64_t start = 0;
        for (size_t index = 0; index < sizes_.size() && size > 0; ++index) {
            const uint64_t end = start + sizes_[index];
            if (position < end) {
                // Opened for one piece and released at the end of this scope, so no file stays
                // open between calls.
                FileStorage part;
                if (!part.open(index == 0 ? first_ : names_.partPath(static_cast<int32_t>(index)), kModeRead))
                    return false;
                part.seekImpl(static_cast<int64_t>(position - start), kSeekBegin);
                const uint64_t piece = std::min<uint64_t>(size, end - position);
                if (!part.isUsable() || part.read(destination, piece) != piece) return false;
                destination += piece;
                position += piece;
                size -= static_cast<size_t>(piece);
            }
            start = end;
        }
        // Bytes still wanted after the last part mean the range passed the end of the chain;
        // destination may then be partly filled.
        return size == 0;
    }

private:
    FileContainerStorage names_;
    std::u16string first_;
    std::vector<uint64_t> sizes_;
    uint64_t total_ = 0;
};

} // namespace

// Recognises a container either by a metadata block at its start or, failing that, by a TOC header
// there. The metadata blocks are followed one after another, each behind the payload of the one
// before, and collected when the caller asks for them.
bool isFileContainer(const std::u16string& path, std::vector<Fmt::MetadataBlock>* metadataBlocks)
{
    // Cleared up front, so the list is empty both for a file that is no container and for one that
    // starts directly with a TOC.
    if (metadataBlocks != nullptr) metadataBlocks->clear();
    PartChain chain(path);
    const uint64_t size = chain.size();
    uint64_t position = 0;
    bool found = false;
    Fmt::MetadataBlock block{};
    // The subtraction cannot wrap, because position advances only by amounts already checked
    // against the remaining size.
    while (size - position >= block.size()) {
        if (!chain.readAt(position, block.data(), block.size())) break;
        if (!Fmt::hasMetadataMarker(block.data(), block.size())) break;
        // One block with the marker is enough: a later unreadable or unmarked block ends the
        // collection without changing the answer.
        found = true;
        if (metadataBlocks != nullptr) metadataBlocks->push_back(block);
        position += block.size();
        const uint32_t payload = Fmt::metadataPayloadLength(block);
        if (payload > size - position) break; // the open's scan refuses it
        position += payload;
    }
    if (found) return true;
    std::array<uint8_t, Fmt::kSmallBlockSize> header{};
    if (size < header.size() || !chain.readAt(0, header.data(), header.size())) return false;
    return Fmt::isTocHeader(header.data(), header.size());
}

bool isFileContainer(const FilePath& path, std::vector<Fmt::MetadataBlock>* metadataBlocks)
{
    // Only the file part of the path is examined; a subpath in it has no influence on the result.
    return isFileContainer(utf8ToWide(path.fullPath()), metadataBlocks);
}

} // namespace OV::GP
