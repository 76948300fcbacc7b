// Appending contents as a new table of contents, and extracting one to a file.

#include "gp/FileContainerStorage.h"

#include "gp/FilePath.h"

#include "gp/TextConversion.h"
#include "gp/TextEncoding.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

namespace OV::GP {

namespace Fmt = FileContainerFormat;

namespace {

constexpr uint64_t kFileCopyPiece = 65536;
constexpr uint64_t kExtractPiece = 1 << 20;

std::filesystem::path fsPath(const std::string& utf8) { return std::filesystem::path(utf8); }

// A stored name becomes a file name only when it cannot leave the target folder:
// one path component (no separator), and not "." or ".."; dots inside a name
// ("a..b.wav") are ordinary characters.
bool isSafeFileName(const std::string& name)
{
    if (name.find_first_not_of(" \t\r\n") == std::string::npos) return false;
    if (name == "." || name == "..") return false;
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

} // namespace

void FileContainerStorage::setProgressListener(std::unique_ptr<FileContainerProgressListener> listener,
                                               uint32_t listenerId)
{
    listener_ = std::move(listener);
    listenerId_ = listenerId;
}

void FileContainerStorage::setProgress(int32_t percent, int32_t phase)
{
    if (percent == percent_ && phase == phase_) return;
    percent_ = percent;
    phase_ = phase;
    if (listener_) listener_->progressChanged(listenerId_);
}

bool FileContainerStorage::findHighestId(uint32_t& highest)
{
    highest = 0;
    if (tocs_.empty()) return true;
    const size_t blockSize = Fmt::blockSizeForVersion(tocs_.front().version);
    std::vector<uint8_t> block(blockSize);
    for (const FileContainerToc& toc : tocs_) {
        if (toc.count == 0) continue;
        seekImpl(static_cast<int64_t>(toc.position + blockSize + (toc.hasIdMap ? toc.count * 8 : 0)), kSeekBegin);
        for (uint64_t index = 0; index < toc.count; ++index) {
            if (!isUsable() || read(block.data(), blockSize) != blockSize) return false;
            highest = std::max(highest, Fmt::readU32(block.data() + 8));
        }
    }
    return true;
}

bool FileContainerStorage::copyFileContent(const FileContainerContentSource& content)
{
    const auto readError = [&] {
        diagnostic(fmt::format(
            "Error: appendContentList failed (stream read file data error), content name = {0}, id = {1}",
            content.name, content.callerId));
        return false;
    };
    FileStorage source;
    // An unopenable source fails like a short read: its bytes cannot follow the TOC.
    if (!source.open(content.sourcePath, kModeRead, kLockNone)) return readError();
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min(content.size, kFileCopyPiece)));
    uint64_t left = content.size;
    while (left > 0) {
        const uint64_t piece = std::min(left, kFileCopyPiece);
        if (source.read(buffer.data(), piece) != piece) return readError();
        if (write(buffer.data(), piece) != piece) {
            diagnostic(fmt::format(
                "Error: appendContentList failed (stream write file data error), content name = {0}, id = {1}",
                content.name, content.callerId));
            return false;
        }
        left -= piece;
    }
    return true;
}

void FileContainerStorage::cutParts(const std::vector<uint64_t>& keptSizes)
{
    // Close every part first so that no buffered byte reaches a file after it was cut.
    const size_t grownCount = parts_.size();
    for (size_t index = 0; index < grownCount; ++index) closePart(static_cast<int32_t>(index));
    current_ = -1;
    base_ = 0;
    partSizeCache_.clear();
    std::error_code error;
    const size_t keptCount = keptSizes.size();
    for (size_t index = keptCount; index < grownCount; ++index)
        std::filesystem::remove(std::filesystem::path(toUTF8(partPath(static_cast<int32_t>(index)))), error);
    if (parts_.size() > keptCount) parts_.resize(keptCount);
    for (size_t index = 0; index < keptCount; ++index) {
        const std::filesystem::path path(toUTF8(partPath(static_cast<int32_t>(index))));
        const uintmax_t size = std::filesystem::file_size(path, error);
        if (!error && size != keptSizes[index]) std::filesystem::resize_file(path, keptSizes[index], error);
    }
    partSizeCache_.clear();
    if (grownCount != keptCount) writePartHeader(-1, {});
}

bool FileContainerStorage::cutDamagedTail(uint64_t end)
{
    const uint64_t total = totalSize();
    if (total <= end) return true;
    // The parts keep their bytes up to end; parts wholly behind it go.
    std::vector<uint64_t> kept;
    uint64_t start = 0;
    for (size_t index = 0; index < parts_.size(); ++index) {
        const uint64_t size = partSize(static_cast<int32_t>(index));
        if (index > 0 && start >= end) break;
        kept.push_back(std::min(size, end - start));
        start += size;
    }
    cutParts(kept);
    return totalSize() == end;
}

void FileContainerStorage::rollbackAppend(const AppendRollback& rollback)
{
    cutParts(rollback.partSizes);
    seekImpl(static_cast<int64_t>(rollback.tocPosition), kSeekBegin);
    setErrorState();
}

void FileContainerStorage::flushAllParts()
{
    for (const auto& part : parts_)
        if (part) part->flush();
    markSizesDirty();
}

std::vector<uint32_t> FileContainerStorage::appendContentList(const std::vector<FileContainerContentSource>& list,
                                                              bool withIdMap, bool closeOpenedContent)
{
    setProgress(0, kPhaseRunning);
    const auto finish = [&](int32_t phase) { setProgress(100, phase); };
    const auto refuse = [&] {
        finish(kPhaseFailed);
        return std::vector<uint32_t>();
    };
    if (!hasFileName() || !hasWriteBit()) {
        finish(list.empty() ? kPhaseDone : kPhaseNothingToDo);
        return {};
    }
    if (closeOpenedContent && child_) closeContent();
    if (metadataBlocks_.empty() && !writePartHeader(-1, {})) return refuse();
    if (!scanHeaderBlocks()) return refuse();
    // A fresh scan: the new table goes right after the last whole one.
    if (!scanTocs()) return refuse();
    uint32_t highest = 0;
    if (!findHighestId(highest) || state_ == kStateError) return refuse();
    highestId_ = highest;
    setProgress(1, kPhaseRunning);

    // Everything the TOC will say is checked before a byte is written.
    const size_t blockSize = Fmt::blockSizeForVersion(version_);
    const uint64_t count = list.size();
    if (count > std::numeric_limits<uint32_t>::max() - static_cast<uint64_t>(highest)) return refuse();
    std::vector<std::u16string> names;
    names.reserve(list.size());
    uint64_t dataSize = 0;
    for (const FileContainerContentSource& content : list) {
        names.push_back(utf8ToWide(content.name));
        if (names.back().size() > Fmt::maxEntryNameUnits(blockSize)) {
            diagnostic(fmt::format("Error: appendContentList failed (name too long), content name = {0}, id = {1}",
                                   content.name, content.callerId));
            return refuse();
        }
        if (!content.fromFile && content.data == nullptr && content.size != 0) return refuse();
        if (content.size > std::numeric_limits<uint64_t>::max() - dataSize) return refuse();
        dataSize += content.size;
    }

    // What an interrupted append left behind no table describes: it goes.
    if (!cutDamagedTail(tablesEnd())) return refuse();
    seekImpl(0, kSeekEnd);
    const int64_t tocPosition = tellImpl();
    if (!isUsable() || tocPosition < 0 || static_cast<uint64_t>(tocPosition) != tablesEnd()) return refuse();
    AppendRollback rollback;
    rollback.tocPosition = static_cast<uint64_t>(tocPosition);
    for (size_t index = 0; index < parts_.size(); ++index)
        rollback.partSizes.push_back(partSize(static_cast<int32_t>(index)));
    const auto fail = [&] {
        rollbackAppend(rollback);
        return refuse();
    };

    std::vector<uint32_t> ids(list.size());
    for (size_t index = 0; index < list.size(); ++index) ids[index] = highest + 1 + static_cast<uint32_t>(index);
    setProgress(2, kPhaseRunning);

    Fmt::TocHeader header;
    header.version = version_;
    header.count = static_cast<uint32_t>(count);
    header.hasIdMap = withIdMap;
    header.dataSize = dataSize;
    const std::vector<uint8_t> headerBlock = Fmt::encodeTocHeader(header);
    // The header stays zero until everything it announces is out of this process:
    // an append cut off before that leaves a tail the scan passes over.
    const std::vector<uint8_t> unwrittenHeader(headerBlock.size(), 0);
    if (write(unwrittenHeader.data(), unwrittenHeader.size()) != unwrittenHeader.size()) return fail();
    setProgress(3, kPhaseRunning);

    std::vector<Fmt::IdMapRecord> idMap;
    if (withIdMap) {
        for (size_t index = 0; index < list.size(); ++index)
            idMap.push_back({static_cast<uint32_t>(index), ids[index]});
        const std::vector<uint8_t> mapBytes = Fmt::encodeIdMap(idMap);
        if (!mapBytes.empty() && write(mapBytes.data(), mapBytes.size()) != mapBytes.size()) return fail();
    }
    setProgress(4, kPhaseRunning);

    uint64_t offset = 0;
    std::vector<uint8_t> block;
    for (size_t index = 0; index < list.size(); ++index) {
        const FileContainerContentSource& content = list[index];
        Fmt::TocEntry entry;
        entry.dataOffset = offset;
        entry.id = ids[index];
        entry.revision = content.revision;
        entry.userValue1 = content.userValue1;
        entry.userValue2 = content.userValue2;
        entry.name = names[index];
        Fmt::encodeTocEntry(entry, blockSize, block);
        if (write(block.data(), block.size()) != block.size()) return fail();
        offset += content.size;
    }
    block = Fmt::encodeTerminator(dataSize, blockSize);
    if (write(block.data(), block.size()) != block.size()) return fail();
    setProgress(6, kPhaseRunning);

    double progress = 0.0;
    for (const FileContainerContentSource& content : list) {
        if (content.fromFile) {
            if (!copyFileContent(content)) return fail();
        } else if (content.size != 0 && writeLarge(content.data, content.size) != content.size) {
            diagnostic(fmt::format(
                "Error: appendContentList failed (stream write file data error), content name = {0}, id = {1}",
                content.name, content.callerId));
            return fail();
        }
        progress += 93.0 / static_cast<double>(count);
        setProgress(6 + static_cast<int32_t>(progress), kPhaseRunning);
    }
    flushAllParts();
    seekImpl(static_cast<int64_t>(rollback.tocPosition), kSeekBegin);
    if (!isUsable() || write(headerBlock.data(), headerBlock.size()) != headerBlock.size()) return fail();
    flushAllParts();

    FileContainerToc toc;
    toc.position = rollback.tocPosition;
    toc.count = count;
    toc.dataSize = dataSize;
    toc.hasIdMap = withIdMap;
    toc.idMap = std::move(idMap);
    toc.version = version_;
    tocs_.push_back(std::move(toc));
    if (!ids.empty()) highestId_ = ids.back();
    tablesEnd_ = rollback.tocPosition + (count + 2) * blockSize + (withIdMap ? count * Fmt::kIdMapRecordSize : 0) +
                 dataSize;
    seekImpl(static_cast<int64_t>(tablesEnd_), kSeekBegin);
    setProgress(99, kPhaseRunning);
    finish(kPhaseDone);
    return ids;
}

bool FileContainerStorage::extractContent(const std::u16string& folder, std::u16string& writtenPath,
                                          const std::u16string& fileName)
{
    setProgress(0, kPhaseRunning);
    const auto finish = [&](int32_t phase) {
        setProgress(100, phase);
        return phase == kPhaseDone;
    };
    if (!hasFileName() || !child_) return finish(kPhaseNothingToDo);
    const FileContainerContentInfo content = innermost()->content();

    const std::string name = fileName.empty() ? content.name : toUTF8(fileName);
    if (!isSafeFileName(name)) {
        diagnostic(fmt::format("Error: extractContent refused the file name ({}).", name));
        return finish(kPhaseNothingToDo);
    }
    const std::string folderText = folder.empty() ? folder_ : toUTF8(folder);
    std::error_code error;
    if (!folderText.empty() && !std::filesystem::is_directory(fsPath(folderText), error))
        return finish(kPhaseNothingToDo);
    const std::string destination =
        folderText.empty() ? name : (folderText.back() == '/' ? folderText + name : folderText + "/" + name);
    // Only a plain file may be replaced: a link could lead out of the folder.
    const auto status = std::filesystem::symlink_status(fsPath(destination), error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return finish(kPhaseNothingToDo);

    seekImpl(static_cast<int64_t>(content.dataPosition), kSeekBegin);
    if (!isUsable()) return finish(kPhaseFailed);
    FileStorage target;
    if (!target.open(utf8ToWide(destination), kModeWrite, kLockNone)) return finish(kPhaseFailed);
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min(content.size, kExtractPiece)));
    uint64_t left = content.size;
    bool ok = true;
    while (ok && left > 0) {
        const uint64_t piece = std::min(left, kExtractPiece);
        ok = readLarge(buffer.data(), piece) == piece && target.write(buffer.data(), piece) == piece;
        left -= ok ? piece : 0;
        const double done = static_cast<double>(content.size - left) / static_cast<double>(content.size);
        setProgress(static_cast<int32_t>(99.0 * done), kPhaseRunning);
    }
    target.close();
    if (!ok) {
        std::filesystem::remove(fsPath(destination), error);
        return finish(kPhaseFailed);
    }
    writtenPath = utf8ToWide(destination);
    return finish(kPhaseDone);
}

bool FileContainerStorage::extractContent(const FilePath& folder, FilePath* writtenPath, const std::u16string& fileName)
{
    std::u16string written;
    if (!extractContent(utf8ToWide(folder.fullPath()), written, fileName)) return false;
    if (writtenPath != nullptr) *writtenPath = FilePath(written);
    return true;
}

} // namespace OV::GP
