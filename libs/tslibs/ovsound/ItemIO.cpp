#include "tslibs/ovsound/Item.h"

#include "tslibs/ovsound/ItemFactory.h"

#include <cstring>
#include <limits>

namespace OV::SOUND {

namespace {

constexpr uint32_t kAppDomain = 0x4F565434;
constexpr uint64_t kMinChildRecord = kItemHeaderSize + 24 + 8;

} // namespace

bool readCheckedBlock(GP::Stream& stream, std::vector<uint8_t>& bytes, uint64_t n)
{
    if (n > Item::remainingBytesOf(stream)) return false;
    bytes.assign(size_t(n), 0);
    return n == 0 || stream.readBytes(bytes.data(), n) == n;
}

Status Container::read(GP::Stream& stream, ReadContext& context)
{
    clear();
    const uint32_t version = stream.readUInt32();
    if (version != 1) return kStatusVersion;
    const uint32_t count = stream.readUInt32();
    if (!stream.isGood()) return kStatusMalformed;
    // Each child needs its 12-byte entry and a minimal record: a lying count
    // ends here, before the loop.
    const int64_t left = stream.storage()->remaining();
    if (left >= 0 && uint64_t(count) * (12 + kMinChildRecord) > uint64_t(left)) return kStatusMalformed;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t key = stream.readInt32();
        const uint32_t domain = stream.readUInt32();
        const uint32_t typeId = stream.readUInt32();
        if (!stream.isGood()) return kStatusMalformed;
        ItemFactory& factory = installedFactory();
        std::unique_ptr<Item> child(factory.create(typeId, domain));
        if (!child) {
            const HeaderEntries entries = peekHeaderEntries(stream);
            if (!entries.empty()) child.reset(factory.createGeneric(entries));
        }
        if (!child) return kStatusNoItem;
        const Status status = readItem(*child, stream, context);
        if (!isOk(status)) return status;
        // A key used twice keeps the first child only.
        if (insertChild(key, child.get())) child.release();
    }
    return kStatusOk;
}

Status Item::write(GP::Stream& stream, WriteContext&) const
{
    ItemFrameWriter frame(stream, kDomain, kTypeItem);
    stream.writeUInt32(1);
    return kStatusOk;
}

Status Item::read(GP::Stream& stream, ReadContext&)
{
    readEntrySize(stream);
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood()) return kStatusMalformed;
    if (version != 1) return kStatusVersion;
    flags_ &= ~kFlagNotLoaded;
    return kStatusOk;
}

// ---- walkers ----

void writeUuid(const Uuid& uuid, GP::Stream& stream)
{
    // u32, u16, u16 and eight bytes, as the block stands in memory.
    uint32_t a = 0;
    uint16_t b = 0, c = 0;
    std::memcpy(&a, uuid.data(), 4);
    std::memcpy(&b, uuid.data() + 4, 2);
    std::memcpy(&c, uuid.data() + 6, 2);
    stream.writeUInt32(a);
    stream.writeUInt16(b);
    stream.writeUInt16(c);
    stream.writeBytes(uuid.data() + 8, 8);
}

Uuid readUuid(GP::Stream& stream)
{
    Uuid uuid{};
    const uint32_t a = stream.readUInt32();
    const uint16_t b = stream.readUInt16();
    const uint16_t c = stream.readUInt16();
    std::memcpy(uuid.data(), &a, 4);
    std::memcpy(uuid.data() + 4, &b, 2);
    std::memcpy(uuid.data() + 6, &c, 2);
    stream.readBytes(uuid.data() + 8, 8);
    return uuid;
}

Status writeItem(const Item& item, GP::Stream& stream, WriteContext& context)
{
    struct EndHook {
        const Item& item;
        GP::Stream& stream;
        WriteContext& context;
        ~EndHook() { item.onWriteEnd(stream, context); }
    };
    item.onWriteBegin(stream, context);
    EndHook endHook{item, stream, context};
    ItemHeaderWriter header(stream, item.getUuid());
    ++context.depth;
    Status status = kStatusNotLoaded;
    if (item.isLoaded()) {
        status = item.write(stream, context);
        if (isOk(status)) status = writeChildren(item, stream, context);
    }
    --context.depth;
    return status;
}

Status writeChildren(const Item& item, GP::Stream& stream, WriteContext& context)
{
    const Container& children = item.children();
    stream.writeUInt32(1);
    stream.writeUInt32(uint32_t(children.size()));
    for (size_t i = 0; i < children.size(); ++i) {
        const Item* child = children.at(i);
        stream.writeUInt32(uint32_t(children.keyAt(i)));
        stream.writeUInt32(child->getDomain());
        stream.writeUInt32(child->getTypeId());
        const Status status = writeItem(*child, stream, context);
        if (!isOk(status)) return status;
    }
    return kStatusOk;
}

bool readItemHeader(GP::Stream& stream, ItemHeader& header)
{
    header.itemSize = stream.readUInt64();
    header.headerValueA = stream.readUInt32();
    header.tag = stream.readUInt32();
    header.headerValueB = stream.readUInt32();
    header.headerValueC = stream.readUInt32();
    header.uuid = readUuid(stream);
    return header.tag == kItemTag;
}

Status readItem(Item& item, GP::Stream& stream, ReadContext& context)
{
    struct EndHook {
        Item& item;
        GP::Stream& stream;
        ReadContext& context;
        ~EndHook() { item.onReadEnd(stream, context); }
    } endHook{item, stream, context};

    GP::IStorage* storage = stream.storage();
    if (storage == nullptr || !stream.isGood()) return kStatusMalformed;
    const int64_t start = storage->tell();
    const uint64_t available = Item::remainingBytesOf(stream);
    ItemHeader header;
    if (available < kItemHeaderSize) return kStatusMalformed;
    if (!readItemHeader(stream, header)) return kStatusWrongTag;
    // The record must hold its header, one level and the children block, and
    // stay inside the data: every later length is measured against it.
    if (header.itemSize < kMinChildRecord || header.itemSize > available) return kStatusMalformed;
    item.setUuid(header.uuid);
    ++context.depth;
    context.currentHeader = &header;
    struct DepthGuard {
        ReadContext& context;
        ~DepthGuard()
        {
            --context.depth;
            context.currentHeader = nullptr;
        }
    } depthGuard{context};

    const int64_t levelsStart = storage->tell();
    const uint64_t levelsSize = stream.readUInt64();
    storage->seekImpl(levelsStart, GP::kSeekBegin);
    if (levelsSize < 24 || levelsSize > header.itemSize - kItemHeaderSize - 8) return kStatusMalformed;
    const int64_t levelsEnd = levelsStart + int64_t(levelsSize);

    if (context.admits(item)) {
        const Status status = item.read(stream, context);
        if (!isOk(status)) return status;
        // A level that read more or less than its frame holds has lied about a size.
        if (!stream.isGood() || storage->tell() != levelsEnd) return kStatusMalformed;
    } else {
        storage->seekImpl(levelsEnd, GP::kSeekBegin);
        item.setFlags(item.flags() | Item::kFlagNotLoaded);
        if (context.deferredItems != nullptr)
            (*context.deferredItems)[&item] =
                DeferredItem{&item, uint64_t(levelsStart), levelsSize - kHeaderEntrySize, header, context.depth};
    }

    if (context.depth < context.maxDepth) {
        const Status status = readChildren(item, stream, context);
        if (isOk(status) && storage->tell() != start + int64_t(header.itemSize)) return kStatusMalformed;
        return status;
    }
    storage->seekImpl(start + int64_t(header.itemSize), GP::kSeekBegin);
    return kStatusDepthLimit;
}

Status readChildren(Item& item, GP::Stream& stream, ReadContext& context)
{
    Container& children = item.children();
    const Status status = children.read(stream, context);
    if (!isOk(status)) {
        children.clear();
        return status;
    }
    for (size_t i = 0; i < children.size(); ++i) children.at(i)->setParent(&item);
    return status;
}

Status readDeferred(Item& item, GP::Stream& stream, ReadContext& context, int32_t levels)
{
    bool readHere = false;
    if (!item.isLoaded()) {
        if (context.deferredItems == nullptr) return kStatusUnknownDeferred;
        auto found = context.deferredItems->find(&item);
        if (found == context.deferredItems->end()) return kStatusUnknownDeferred;
        const DeferredItem record = found->second;
        context.depth = record.depth;
        context.currentHeader = &record.header;
        context.maxDepth = uint32_t(levels);
        if (context.admits(item)) {
            if (stream.storage() == nullptr) return kStatusMalformed;
            stream.storage()->seekImpl(int64_t(record.position), GP::kSeekBegin);
            if (Item::remainingBytesOf(stream) < record.levelsSize + kHeaderEntrySize) return kStatusMalformed;
            const Status status = item.read(stream, context);
            context.currentHeader = nullptr;
            if (!isOk(status)) return status;
            item.setFlags(item.flags() & ~Item::kFlagNotLoaded);
            readHere = true;
        }
        context.currentHeader = nullptr;
    }
    if (levels != 0) {
        for (uint32_t i = 0; i < item.getChildCount(); ++i) {
            const Status status = readDeferred(*item.getChildAt(i), stream, context, levels - 1);
            if (!isOk(status)) return status;
        }
    }
    if (readHere) item.onReadEnd(stream, context);
    return kStatusOk;
}

HeaderEntries peekHeaderEntries(GP::Stream& stream)
{
    HeaderEntries entries;
    GP::IStorage* storage = stream.storage();
    if (storage == nullptr || !stream.isGood()) return entries;
    const int64_t start = storage->tell();
    ItemHeader header;
    if (Item::remainingBytesOf(stream) >= kItemHeaderSize && readItemHeader(stream, header)) {
        // Entries stop at the base level; a record cannot hold more entries than bytes.
        while (stream.isGood() && Item::remainingBytesOf(stream) >= kHeaderEntrySize) {
            ItemHeaderEntry entry;
            entry.size = stream.readUInt64();
            entry.domain = stream.readUInt32();
            entry.typeId = stream.readUInt32();
            entry.version = stream.readUInt32();
            entries.push_back(entry);
            if (entry.domain == kDomain && entry.typeId == kTypeItem) break;
            if (entries.size() > 64) {
                entries.clear();
                break;
            }
        }
        if (entries.empty() || entries.back().domain != kDomain || entries.back().typeId != kTypeItem) entries.clear();
    }
    storage->seekImpl(start, GP::kSeekBegin);
    return entries;
}

bool isItemStream(GP::Stream& stream)
{
    GP::IStorage* storage = stream.storage();
    if (storage == nullptr || !stream.isGood()) return false;
    const int64_t start = storage->tell();
    ItemHeader header;
    const bool ok = Item::remainingBytesOf(stream) >= kItemHeaderSize && readItemHeader(stream, header);
    storage->seekImpl(start, GP::kSeekBegin);
    return ok;
}

bool isSoundContainer(GP::Stream& stream)
{
    GP::IStorage* storage = stream.storage();
    if (storage == nullptr || !stream.isGood()) return false;
    const int64_t start = storage->tell();
    bool ok = false;
    ItemHeader header;
    if (Item::remainingBytesOf(stream) >= kItemHeaderSize + kHeaderEntrySize && readItemHeader(stream, header)) {
        stream.readUInt64();
        const uint32_t domain = stream.readUInt32();
        ok = stream.isGood() && (domain == kDomain || domain == kAppDomain);
    }
    storage->seekImpl(start, GP::kSeekBegin);
    return ok;
}

} // namespace OV::SOUND
