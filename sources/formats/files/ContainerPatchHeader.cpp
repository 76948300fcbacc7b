#include "formats/files/ContainerPatchHeader.h"

#include "formats/files/BFile.h"
#include "formats/files/BinPatchHeader.h"
#include "gp/ByteOrder.h"
#include "gp/MemoryStream.h"
#include "tslibs/ovsound/Repository.h"

#include <cstring>
#include <vector>

bool ReadContainerPatchHeader(const BPath& path, uint8_t* header)
{
    using namespace OV::SOUND;
    BFile file;
    uint64_t size = 0;
    if (file.Open(path, false, false, BFileBase::kAnyType, &size, nullptr) != 0) return false;
    if (size == 0 || size > Repository::kInMemoryLimit) return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    const uint64_t got = file.Read(bytes.data(), size);
    file.Close();
    if (got != size) return false;

    OV::GP::MemoryStream stream;
    if (!stream.openConstBuffer(bytes.data(), bytes.size())) return false;
    stream.setByteOrder(OV::GP::Stream::kNativeOrder);
    if (!isItemStream(stream)) return false;
    // Only the header is wanted: the patch data itself stays unread.
    Repository repository;
    ReadContext context;
    context.setFilter(kTypePresetChunkItem, kDomain, 1);
    if (!isOk(repository.load(stream, context))) return false;
    const Item* item = repository.getRoot()->findFirstOfKind(kSoundHeaderItemType, kAppItemDomain);
    if (item == nullptr || !item->isLoaded()) return false;

    // The item is the application's class or, where only the library's factory
    // is installed, a generic one; both write the same frames, so the header
    // bytes are taken from the item's own record: item header, its level
    // (entry and header bytes), the Item level.
    OV::GP::MemoryStream record;
    if (!record.open(OV::GP::kModeUpdate, 512, 1.0f)) return false;
    record.setByteOrder(OV::GP::Stream::kNativeOrder);
    WriteContext writeContext;
    if (!isOk(writeItem(*item, record, writeContext))) return false;
    constexpr size_t kLevelAt = kItemHeaderSize;
    constexpr size_t kItemLevelAt = kLevelAt + kHeaderEntrySize;
    constexpr size_t kHeaderAt = kItemLevelAt + 24;
    const uint8_t* written = record.memory().data();
    if (uint64_t(record.memory().tell()) < kHeaderAt + BinPatchHeader::kSize) return false;
    if (OV::GP::loadLE64(written + kLevelAt) != kHeaderEntrySize + 24 + BinPatchHeader::kSize ||
        OV::GP::loadLE64(written + kItemLevelAt) != 24)
        return false;
    if (!IsContainerPatchHeader(written + kHeaderAt)) return false;
    std::memcpy(header, written + kHeaderAt, BinPatchHeader::kSize);
    return true;
}
