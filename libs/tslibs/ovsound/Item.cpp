#include "tslibs/ovsound/Item.h"

#include "tslibs/ovsound/ItemFactory.h"

#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <random>

namespace OV::SOUND {

namespace {

constexpr uint32_t kAppDomain = 0x4F565434;
constexpr uint64_t kMinChildRecord = kItemHeaderSize + 24 + 8;

} // namespace

Uuid newRandomUuid()
{
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    Uuid uuid;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (size_t i = 0; i < uuid.size(); i += 8) {
            const uint64_t value = engine();
            for (size_t j = 0; j < 8; ++j) uuid[i + j] = uint8_t(value >> (8 * j));
        }
    }
    uuid[6] = uint8_t((uuid[6] & 0x0F) | 0x40); // version 4
    uuid[8] = uint8_t((uuid[8] & 0x3F) | 0x80); // RFC 4122 variant
    return uuid;
}

// ---- contexts ----

ReadContext::ReadContext() : owned_(std::make_unique<DeferredMap>()) { deferredItems = owned_.get(); }

ReadContext::ReadContext(DeferredMap* borrowed) { deferredItems = borrowed; }

void ReadContext::setFilter(uint32_t typeId, uint32_t domain, uint32_t mode)
{
    filterKinds.clear();
    filterMode = mode;
    if (mode != 0) filterKinds.insert({typeId, domain});
}

bool ReadContext::admits(const Item& item) const
{
    if (filterMode == 0) return true;
    bool matched = false;
    for (const auto& [typeId, domain] : filterKinds) matched = matched || item.isKindOf(typeId, domain);
    if (filterMode == 2) return matched;
    if (filterMode == 1) return !matched;
    return true;
}

// ---- frame writers ----

StreamSizePatcher::StreamSizePatcher(GP::Stream& stream, bool includeOwnSize)
    : stream_(stream), start_(stream.storage() != nullptr ? stream.storage()->tell() : -1),
      includeOwnSize_(includeOwnSize)
{
}

StreamSizePatcher::~StreamSizePatcher()
{
    GP::IStorage* storage = stream_.storage();
    if (storage == nullptr || start_ < 0 || !stream_.isGood()) return;
    const int64_t end = storage->tell();
    const int64_t n = end - start_;
    if (n < 8) return;
    storage->seekImpl(start_, GP::kSeekBegin);
    stream_.writeUInt64(uint64_t(includeOwnSize_ ? n : n - 8));
    storage->seekImpl(end, GP::kSeekBegin);
}

ItemFrameWriter::ItemFrameWriter(GP::Stream& stream, uint32_t domain, uint32_t typeId)
    : StreamSizePatcher(stream, true)
{
    stream.writeUInt64(0);
    stream.writeUInt32(domain);
    stream.writeUInt32(typeId);
    stream.writeUInt32(1);
}

ItemHeaderWriter::ItemHeaderWriter(GP::Stream& stream, const Uuid& uuid) : StreamSizePatcher(stream, true)
{
    stream.writeUInt64(0);
    stream.writeUInt32(1);
    stream.writeUInt32(kItemTag);
    stream.writeUInt32(1);
    stream.writeUInt32(0);
    writeUuid(uuid, stream);
}

// ---- child list ----

Container::~Container() { clear(); }

bool Container::insertChild(int32_t key, Item* child)
{
    for (const auto& entry : entries_)
        if (entry.first == key) return false;
    entries_.emplace_back(key, child);
    return true;
}

bool Container::removeChild(const Item* child)
{
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->second == child) {
            entries_.erase(it);
            return true;
        }
    }
    return false;
}

void Container::clear()
{
    auto entries = std::move(entries_);
    entries_.clear();
    for (auto& entry : entries) delete entry.second;
}

Item* Container::find(int32_t key) const
{
    for (const auto& entry : entries_)
        if (entry.first == key) return entry.second;
    return nullptr;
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

// ---- item ----

Item::Item() : children_(std::make_unique<Container>()), uuid_(newRandomUuid()) {}

Item::Item(const Item& other) : children_(std::make_unique<Container>()), flags_(other.flags_), uuid_(newRandomUuid())
{
    for (size_t i = 0; i < other.children_->size(); ++i) {
        Item* copy = other.children_->at(i)->clone();
        if (children_->insertChild(other.children_->keyAt(i), copy))
            copy->parent_ = this;
        else
            delete copy;
    }
}

Item::~Item() = default;

bool Item::addChild(Item* child)
{
    if (child == nullptr) return false;
    const int32_t key = nextFreeKey(int32_t(getChildCount()));
    if (key == -1 || !children_->insertChild(key, child)) return false;
    child->parent_ = this;
    return true;
}

bool Item::insertChildAt(int32_t key, Item* child)
{
    if (child == nullptr || !children_->insertChild(key, child)) return false;
    child->parent_ = this;
    return true;
}

int32_t Item::getChildKey(const Item* child) const
{
    for (size_t i = 0; i < children_->size(); ++i)
        if (children_->at(i) == child) return children_->keyAt(i);
    return -1;
}

int32_t Item::nextFreeKey(int32_t start) const
{
    int32_t key = start;
    while (children_->find(key) != nullptr) {
        if (key == -2) return -1;
        ++key;
    }
    return key;
}

bool Item::moveTo(Item* newParent)
{
    int32_t key = -1;
    if (parent_ != nullptr) {
        key = parent_->getChildKey(this);
        if (!parent_->children_->removeChild(this)) return false;
        parent_ = nullptr;
    }
    if (newParent == nullptr) return true;
    if (key == -1) return newParent->addChild(this);
    if (!newParent->children_->insertChild(key, this)) return false;
    parent_ = newParent;
    return true;
}

Item* Item::createChild(uint32_t typeId, uint32_t domain)
{
    Item* item = installedFactory().create(typeId, domain);
    if (item == nullptr) return nullptr;
    if (!addChild(item)) {
        delete item;
        return nullptr;
    }
    return item;
}

Item* Item::createChildAt(uint32_t typeId, uint32_t domain, int32_t key)
{
    Item* item = installedFactory().create(typeId, domain);
    if (item == nullptr) return nullptr;
    if (!insertChildAt(key, item)) {
        delete item;
        return nullptr;
    }
    return item;
}

Item* Item::findFirstOfKind(uint32_t typeId, uint32_t domain) const
{
    std::deque<const Item*> queue{this};
    while (!queue.empty()) {
        const Item* item = queue.front();
        queue.pop_front();
        if (item != this && item->isKindOf(typeId, domain)) return const_cast<Item*>(item);
        for (uint32_t i = 0; i < item->getChildCount(); ++i) queue.push_back(item->getChildAt(i));
        if (const Item* hidden = item->hiddenRoot()) queue.push_back(hidden);
    }
    return nullptr;
}

uint64_t Item::readEntrySize(GP::Stream& stream)
{
    const uint64_t size = stream.readUInt64();
    stream.readUInt32();
    stream.readUInt32();
    stream.readUInt32();
    return size;
}

uint64_t Item::remainingBytesOf(GP::Stream& stream)
{
    const int64_t left = stream.storage() != nullptr ? stream.storage()->remaining() : 0;
    return left < 0 ? std::numeric_limits<uint64_t>::max() : uint64_t(left);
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
