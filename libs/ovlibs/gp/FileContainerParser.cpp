#include "gp/FileContainerParser.h"

#include "gp/FileContainerStorage.h"

#include <algorithm>
#include <array>

namespace OV::GP {

namespace Fmt = FileContainerFormat;

namespace {

// Scans one range of the owner's bytes; the caller saves and restores the position.
class TocScanner {
public:
    TocScanner(IStorage& source, uint64_t offset, uint64_t end, std::vector<FileContainerToc>& tocs,
               int32_t& version, uint64_t& tablesEnd)
        : source_(source), position_(offset), end_(end), tocs_(tocs), version_(version), tablesEnd_(tablesEnd)
    {
        tablesEnd_ = offset;
    }

    bool run()
    {
        source_.seekImpl(static_cast<int64_t>(position_), kSeekBegin);
        if (!source_.isUsable()) return false;
        if (!skipMetadata()) return false;
        if (done_) return true;
        return readTocs();
    }

private:
    uint64_t left() const { return end_ > position_ ? end_ - position_ : 0; }

    // Reads size bytes at the current position. Fewer bytes left than asked for is
    // the cut end of an interrupted append: done_ is set and nothing is read.
    bool readFull(uint8_t* destination, size_t size)
    {
        if (left() < size) {
            done_ = true;
            return source_.state() != kStateError;
        }
        const uint64_t got = source_.read(destination, size);
        if (got != size) return false;
        position_ += size;
        return true;
    }

    bool skipMetadata()
    {
        std::array<uint8_t, Fmt::kMetadataBlockSize> block{};
        if (left() == 0) return false; // an empty range holds no container
        while (left() >= block.size()) {
            const uint64_t got = source_.read(block.data(), block.size());
            if (got != block.size()) return false;
            if (!Fmt::hasMetadataMarker(block.data(), block.size())) {
                source_.seekImpl(-static_cast<int64_t>(block.size()), kSeekCurrent);
                return source_.isUsable();
            }
            position_ += block.size();
            const uint32_t payload = Fmt::readU32(block.data() + Fmt::kMetadataPayloadOffset);
            if (payload != 0) {
                if (payload > left()) return false;
                source_.seekImpl(payload, kSeekCurrent);
                if (!source_.isUsable()) return false;
                position_ += payload;
            }
            tablesEnd_ = position_;
        }
        if (left() == 0) {
            done_ = true;
            return source_.state() != kStateError;
        }
        // Fewer bytes than a block remain: only a TOC header of the small size can start here.
        return true;
    }

    // A header block that an append had not yet written: it writes zeros first and
    // the real header only once the table's data is out.
    static bool isUnwrittenHeader(const uint8_t* block, size_t size)
    {
        return std::all_of(block, block + size, [](uint8_t byte) { return byte == 0; });
    }

    bool readTocs()
    {
        std::array<uint8_t, Fmt::kLargeBlockSize> block{};
        if (!readFull(block.data(), Fmt::kSmallBlockSize)) return false;
        if (done_) return true;
        // One block size for the whole container, taken from its first table.
        const size_t blockSize = Fmt::blockSizeForVersion(Fmt::tocVersion(block.data()));
        if (blockSize > Fmt::kSmallBlockSize &&
            !readFull(block.data() + Fmt::kSmallBlockSize, blockSize - Fmt::kSmallBlockSize))
            return false;
        if (done_) return true;

        // Every table ends where the next begins. What follows the last whole table
        // and cannot be one (cut short, never finished, another block size) is the
        // damaged tail of an interrupted append: the scan ends there with success.
        for (;;) {
            const uint64_t position = position_ - blockSize;
            if (isUnwrittenHeader(block.data(), blockSize)) return true;
            Fmt::TocHeader header;
            if (!Fmt::decodeTocHeader(block.data(), blockSize, header)) return false;
            if (Fmt::blockSizeForVersion(header.version) != blockSize) return true;
            FileContainerToc toc;
            toc.position = position;
            toc.count = header.count;
            toc.dataSize = header.dataSize;
            toc.hasIdMap = header.hasIdMap;
            toc.version = header.version;

            // Everything the header announces must fit into what remains.
            const uint64_t perEntry = blockSize + (header.hasIdMap ? Fmt::kIdMapRecordSize : 0);
            const uint64_t available = left();
            if (toc.count > available / perEntry) return true;
            const uint64_t blocksAfterHeader = toc.count * perEntry + blockSize; // entries, map, terminator
            if (blocksAfterHeader > available || toc.dataSize > available - blocksAfterHeader) return true;

            if (header.hasIdMap) {
                std::vector<uint8_t> map(toc.count * Fmt::kIdMapRecordSize);
                if (!map.empty() && source_.read(map.data(), map.size()) != map.size()) return false;
                position_ += map.size();
                toc.idMap = Fmt::decodeIdMap(map.data(), toc.count);
            }
            const uint64_t skip = toc.dataSize + blockSize * (toc.count + 1);
            source_.seekImpl(static_cast<int64_t>(skip), kSeekCurrent);
            if (!source_.isUsable()) return false;
            position_ += skip;
            version_ = toc.version;
            tablesEnd_ = position_;
            tocs_.push_back(std::move(toc));

            if (!readFull(block.data(), blockSize)) return false;
            if (done_) return true;
        }
    }

    IStorage& source_;
    uint64_t position_;
    uint64_t end_;
    std::vector<FileContainerToc>& tocs_;
    int32_t& version_;
    uint64_t& tablesEnd_;
    bool done_ = false;
};

} // namespace

FileContainerParser::FileContainerParser(FileContainerStorage* owner, FileContainerParser* parent)
    : owner_(owner), parent_(parent)
{
}

FileContainerParser::~FileContainerParser() = default;

IStorage& FileContainerParser::source() const { return *owner_; }

bool FileContainerParser::scanTocs()
{
    return getAvailableTocsFromRange(content_.dataPosition, content_.size);
}

bool FileContainerParser::findContentById(uint32_t, int32_t, FileContainerContentInfo&) { return false; }

bool FileContainerParser::findContentByName(const std::string&, int32_t, FileContainerContentInfo&) { return false; }

bool FileContainerParser::openContentById(uint32_t, int32_t, FileContainerLocation&) { return false; }

bool FileContainerParser::openContentByName(const std::string&, int32_t, FileContainerLocation&) { return false; }

bool FileContainerParser::parentSubpath(std::string& out)
{
    return parent_ != nullptr && parent_->buildSubpath(out);
}

bool FileContainerParser::buildSubpath(std::string& text)
{
    // The top level names no content of its own: it stands for the file.
    if (parent_ == nullptr) return false;
    const size_t before = text.size();
    text += "<" + content_.name;
    std::string prefix;
    for (const FileContainerParser* level = parent_; level != nullptr && level->parent_ != nullptr;
         level = level->parent_)
        prefix.insert(0, "<" + level->content_.name);
    text.insert(before, prefix);
    return text.size() >= before + 2;
}

bool FileContainerParser::getAvailableTocsFromRange(uint64_t offset, uint64_t length)
{
    IStorage& storage = source();
    tocs_.clear();
    const uint64_t sourceSize = owner_->totalSize();
    uint64_t end = sourceSize;
    if (length != kUnboundedLength && length <= sourceSize && offset <= sourceSize - length) end = offset + length;
    if (offset > end) return false;

    int64_t saved = storage.tellImpl();
    if (saved < 0) saved = 0;
    TocScanner scanner(storage, offset, end, tocs_, version_, tablesEnd_);
    const bool ok = scanner.run();
    const bool failedState = storage.state() == kStateError;
    storage.seekImpl(saved, kSeekBegin);
    if (failedState) storage.setErrorState();
    return ok;
}

void FileContainerParser::setChained(std::unique_ptr<FileContainerParser> child)
{
    child_ = std::move(child);
    if (child_) child_->parent_ = this;
}

const FileContainerParser* FileContainerParser::innermost() const
{
    const FileContainerParser* level = this;
    while (level->child_) level = level->child_.get();
    return level;
}

} // namespace OV::GP
