// Metadata blocks at the start of a file container: the payload block with the
// container name and the part-information block with the number of part files.

#include "gp/FileContainerStorage.h"

#include "gp/TextConversion.h"
#include "gp/TextEncoding.h"

#include <filesystem>
#include <limits>
#include <system_error>

namespace OV::GP {

namespace Fmt = FileContainerFormat;

bool FileContainerStorage::scanHeaderBlocks()
{
    metadataBlocks_.clear();
    metadataPositions_.clear();
    metadataFlags_ &= ~static_cast<uint32_t>(kHasPayloadBlock | kHasPartInfoBlock);
    metadataEnd_ = 0;
    const int64_t saved = savePosition();
    if (parts_.empty()) growPartList(1);
    seekImpl(0, kSeekBegin);
    if (!isUsable()) {
        restorePosition(saved);
        return false;
    }

    const uint64_t total = totalSize();
    uint64_t position = 0;
    bool ok = true;
    Fmt::MetadataBlock block{};
    while (total - position >= block.size()) {
        if (read(block.data(), block.size()) != block.size()) {
            ok = false;
            break;
        }
        if (!Fmt::hasMetadataMarker(block.data(), block.size())) break;
        metadataBlocks_.push_back(block);
        metadataPositions_.push_back(position);
        position += block.size();
        switch (Fmt::metadataKind(block)) {
        case Fmt::kMetadataKindPartInfo: {
            metadataFlags_ |= kHasPartInfoBlock;
            partInfoValue_ = Fmt::metadataValue(block);
            // Parts listed by the block are added only as far as their files exist.
            size_t count = parts_.size();
            std::error_code error;
            while (count < Fmt::metadataCount(block) &&
                   std::filesystem::exists(std::filesystem::path(toUTF8(partPath(static_cast<int32_t>(count)))),
                                           error))
                ++count;
            growPartList(count);
            break;
        }
        case Fmt::kMetadataKindPayload:
            metadataFlags_ |= kHasPayloadBlock;
            containerName_ = toUTF8(Fmt::metadataName(block));
            break;
        default:
            metadataFlags_ |= kHasOtherBlock;
            break;
        }
        const uint32_t payload = Fmt::metadataPayloadLength(block);
        if (payload > total - position) {
            ok = false;
            break;
        }
        if (payload != 0) {
            seekImpl(payload, kSeekCurrent);
            if (!isUsable()) {
                ok = false;
                break;
            }
            position += payload;
        }
    }
    metadataEnd_ = position;
    restorePosition(saved);
    return ok;
}

bool FileContainerStorage::writePartHeader(int64_t value, const std::string& name)
{
    HeaderDeferral defer(*this);
    std::u16string wideName;
    if (!name.empty()) {
        wideName = utf8ToWide(name);
        if (wideName.size() > Fmt::kMaxContainerNameUnits) return false;
    }
    if (!scanHeaderBlocks()) return false;
    if (!hasWriteBit()) return true;

    const int64_t saved = savePosition();
    auto fail = [&] {
        partHeaderStale_ = false;
        restorePosition(saved);
        return false;
    };
    int64_t partInfoIndex = -1;
    for (size_t i = 0; i < metadataBlocks_.size(); ++i) {
        Fmt::MetadataBlock& block = metadataBlocks_[i];
        const uint32_t kind = Fmt::metadataKind(block);
        if (kind == Fmt::kMetadataKindPayload) {
            metadataFlags_ |= kHasPayloadBlock;
            if (wideName.empty()) continue;
            Fmt::setMetadataName(block, wideName);
            // Each block is rewritten where it stands.
            seekImpl(static_cast<int64_t>(metadataPositions_[i]), kSeekBegin);
            if (!isUsable() || write(block.data(), block.size()) != block.size()) return fail();
            containerName_ = name;
        } else if (kind == Fmt::kMetadataKindPartInfo) {
            partInfoIndex = static_cast<int64_t>(i);
        }
    }

    uint64_t position = metadataEnd_;
    if (partInfoIndex >= 0) {
        position = metadataPositions_[static_cast<size_t>(partInfoIndex)];
    } else if (metadataEnd_ < totalSize()) {
        // Contents follow the metadata: a new block there would overwrite them.
        return fail();
    }
    const uint32_t newValue = value < 0 ? partInfoValue_ : static_cast<uint32_t>(value);
    Fmt::MetadataBlock block{};
    // Writing the block may itself open a new part (tiny part sizes): write again with the new count.
    do {
        partHeaderStale_ = false;
        block = Fmt::makePartInfoBlock(newValue, static_cast<uint32_t>(parts_.size()));
        seekImpl(static_cast<int64_t>(position), kSeekBegin);
        if (!isUsable() || write(block.data(), block.size()) != block.size()) return fail();
    } while (partHeaderStale_);

    if (partInfoIndex >= 0) {
        metadataBlocks_[static_cast<size_t>(partInfoIndex)] = block;
    } else {
        metadataBlocks_.push_back(block);
        metadataPositions_.push_back(position);
        metadataFlags_ |= kHasPartInfoBlock;
        metadataEnd_ = position + block.size();
    }
    partInfoValue_ = newValue;
    flushPart();
    restorePosition(saved);
    return true;
}

const std::string& FileContainerStorage::containerName()
{
    if (containerName_.empty() && hasFileName()) scanHeaderBlocks();
    return containerName_;
}

bool FileContainerStorage::setContainerName(const std::string& name)
{
    if (!hasFileName() || !hasWriteBit() || name.empty()) return false;
    if (utf8ToWide(name).size() > Fmt::kMaxContainerNameUnits) return false;
    // The name lives in the payload block; without one there is nowhere to keep it.
    if (!scanHeaderBlocks() || (metadataFlags_ & kHasPayloadBlock) == 0) return false;
    return writePartHeader(-1, name);
}

bool FileContainerStorage::readMetadata(std::vector<uint8_t>& out, bool force)
{
    if (!hasFileName()) return false;
    if (child_ && !force) return false;
    Fmt::MetadataBlock block{};
    if (!readBlockAt(0, block.data(), block.size())) return false;
    if (!Fmt::hasMetadataMarker(block.data(), block.size()) || Fmt::metadataKind(block) != Fmt::kMetadataKindPayload)
        return false;
    const uint32_t length = Fmt::metadataCount(block);
    if (length == 0 || length != Fmt::metadataPayloadLength(block)) return false;
    if (length > totalSize() - block.size()) return false;
    out.resize(length);
    return read(out.data(), length) == length;
}

bool FileContainerStorage::writeMetadata(const std::vector<uint8_t>& bytes, bool force)
{
    if (!hasFileName() || !hasWriteBit()) return false;
    if (bytes.size() > std::numeric_limits<uint32_t>::max()) return false;
    const auto length = static_cast<uint32_t>(bytes.size());
    if (child_ && !force) return writeContentMetadata(bytes);

    {
        HeaderDeferral defer(*this);
        if (!scanHeaderBlocks()) return false;
        const bool inPlace = !metadataBlocks_.empty() && metadataPositions_.front() == 0 &&
                             Fmt::metadataKind(metadataBlocks_.front()) == Fmt::kMetadataKindPayload;
        if (inPlace) {
            // A payload block is rewritten only with a payload of the same size.
            if (Fmt::metadataPayloadLength(metadataBlocks_.front()) != length) return false;
        } else {
            // A new payload block goes in front of everything: only while the file holds
            // nothing but its part-information block.
            if (metadataBlocks_.size() > 1 || metadataEnd_ < totalSize()) return false;
            if (!metadataBlocks_.empty() && Fmt::metadataKind(metadataBlocks_.front()) != Fmt::kMetadataKindPartInfo)
                return false;
        }
        const Fmt::MetadataBlock block = Fmt::makePayloadBlock(length);
        seekImpl(0, kSeekBegin);
        if (!isUsable() || write(block.data(), block.size()) != block.size()) return false;
        flushPart();
        if (length != 0 && writeLarge(bytes.data(), length) != length) return false;
        if (!inPlace) {
            // The part-information block moves behind the payload.
            const Fmt::MetadataBlock partInfo =
                Fmt::makePartInfoBlock(partInfoValue_, static_cast<uint32_t>(parts_.size()));
            if (write(partInfo.data(), partInfo.size()) != partInfo.size()) return false;
        }
    }
    if (!writePartHeader(-1, {})) return false;
    if ((metadataFlags_ & kHasPartInfoBlock) != 0) {
        seekImpl(static_cast<int64_t>(Fmt::kMetadataBlockSize) + length + Fmt::kMetadataBlockSize, kSeekBegin);
    }
    flushPart();
    return true;
}

bool FileContainerStorage::writeContentMetadata(const std::vector<uint8_t>& bytes)
{
    // Only a payload block already at the content's start is rewritten: anything
    // else there is the content's own data, and it stays.
    const FileContainerContentInfo content = innermost()->content();
    const auto length = static_cast<uint32_t>(bytes.size());
    if (Fmt::kMetadataBlockSize + static_cast<uint64_t>(length) > content.size) return false;
    Fmt::MetadataBlock existing{};
    if (!readBlockAt(content.dataPosition, existing.data(), existing.size())) return false;
    if (!Fmt::hasMetadataMarker(existing.data(), existing.size()) ||
        Fmt::metadataKind(existing) != Fmt::kMetadataKindPayload || Fmt::metadataPayloadLength(existing) != length)
        return false;
    const Fmt::MetadataBlock block = Fmt::makePayloadBlock(length);
    seekImpl(static_cast<int64_t>(content.dataPosition), kSeekBegin);
    if (!isUsable() || write(block.data(), block.size()) != block.size()) return false;
    flushPart();
    if (length != 0 && writeLarge(bytes.data(), length) != length) return false;
    if (!writePartHeader(-1, {})) return false;
    flushPart();
    return true;
}

} // namespace OV::GP
