#include "tslibs/ovsound/Item.h"

#include "tslibs/ovsound/ItemFactory.h"
#include "tslibs/ovsound/ItemReference.h"
#include "tslibs/ovsound/SubtreeItem.h"

#include "gp/InplaceFunction.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace OV::SOUND {

namespace {

constexpr uint64_t kMinChildRecord = kItemHeaderSize + 24 + 8;
constexpr uint64_t kChildEntrySize = 12;

// Runs an end hook on every way out of the walker that called the begin hook.
class EndHookGuard {
public:
    template <class F>
    explicit EndHookGuard(F&& hook) : hook_(std::forward<F>(hook))
    {
    }
    EndHookGuard(const EndHookGuard&) = delete;
    EndHookGuard& operator=(const EndHookGuard&) = delete;
    ~EndHookGuard() { hook_(); }

private:
    ov::inplace_function<void(), 48> hook_;
};

// Counts one level of record nesting for as long as it lives.
class NestingGuard {
public:
    explicit NestingGuard(ReadContext& context) : context_(context) { ++context_.nesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    ~NestingGuard() { --context_.nesting; }

private:
    ReadContext& context_;
};

// Narrows the context's record end for as long as it lives.
class RecordEndGuard {
public:
    RecordEndGuard(ReadContext& context, uint64_t end) : context_(context), saved_(context.recordEnd)
    {
        context_.recordEnd = std::min(saved_, end);
    }
    RecordEndGuard(const RecordEndGuard&) = delete;
    RecordEndGuard& operator=(const RecordEndGuard&) = delete;
    ~RecordEndGuard() { context_.recordEnd = saved_; }

private:
    ReadContext& context_;
    uint64_t saved_;
};

template <class Event>
void tellListeners(ItemListener* first, ItemListener* second, Event event)
{
    if (first != nullptr) event(*first);
    if (second != nullptr) event(*second);
}

} // namespace

uint64_t bytesLeft(GP::Stream& stream, const ReadContext& context)
{
    const uint64_t left = Item::remainingBytesOf(stream);
    GP::IStorage* storage = stream.storage();
    if (storage == nullptr || context.recordEnd == UINT64_MAX) return left;
    const int64_t at = storage->tell();
    if (at < 0 || uint64_t(at) >= context.recordEnd) return 0;
    return std::min(left, context.recordEnd - uint64_t(at));
}

bool readCheckedBlock(GP::Stream& stream, const ReadContext& context, std::vector<uint8_t>& bytes, uint64_t n)
{
    if (n > bytesLeft(stream, context)) return false;
    bytes.assign(size_t(n), 0);
    return n == 0 || stream.readBytes(bytes.data(), n) == n;
}

Status Container::read(GP::Stream& stream, ReadContext& context)
{
    clear();
    const uint32_t version = stream.readUInt32();
    const uint32_t count = stream.readUInt32();
    if (!stream.isGood()) return kStatusMalformed;
    if (version != 1) return kStatusVersion;
    // Each child needs its entry and a minimal record: a lying count ends
    // here, before the loop.
    if (uint64_t(count) * (kChildEntrySize + kMinChildRecord) > bytesLeft(stream, context)) return kStatusMalformed;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t key = stream.readInt32();
        const uint32_t domain = stream.readUInt32();
        const uint32_t typeId = stream.readUInt32();
        if (!stream.isGood()) return kStatusMalformed;
        ItemFactory& factory = installedFactory();
        std::unique_ptr<Item> child(factory.create(typeId, domain));
        if (!child) {
            const HeaderEntries entries = peekHeaderEntries(stream);
            // A generic item is written under its record's first class; a list
            // entry naming another one would not read back as it was read.
            if (!entries.empty() && (entries.front().domain != domain || entries.front().typeId != typeId))
                return kStatusMalformed;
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

// ---- hooks ----

// The write side tells the item listener of an item's start with onItemBegin
// too, so both listeners see the same four events in the same order.
void Item::onWriteBegin(GP::Stream&, WriteContext& context) const
{
    tellListeners(context.writeListener, context.itemListener, [this](ItemListener& l) { l.onItemBegin(*this); });
}

void Item::onWriteEnd(GP::Stream&, WriteContext& context) const
{
    tellListeners(context.writeListener, context.itemListener, [this](ItemListener& l) { l.onItemEnd(*this); });
}

void Item::onReadBegin(GP::Stream&, ReadContext& context)
{
    tellListeners(context.readListener, context.itemListener, [this](ItemListener& l) { l.onItemBegin(*this); });
}

void Item::onReadEnd(GP::Stream&, ReadContext& context)
{
    tellListeners(context.readListener, context.itemListener, [this](ItemListener& l) { l.onItemEnd(*this); });
}

void Item::onWriteChildrenBegin(GP::Stream&, WriteContext& context) const
{
    tellListeners(context.writeListener, context.itemListener, [this](ItemListener& l) { l.onChildrenBegin(*this); });
}

void Item::onWriteChildrenEnd(GP::Stream&, WriteContext& context) const
{
    tellListeners(context.writeListener, context.itemListener, [this](ItemListener& l) { l.onChildrenEnd(*this); });
}

void Item::onReadChildrenBegin(GP::Stream&, ReadContext& context)
{
    tellListeners(context.readListener, context.itemListener, [this](ItemListener& l) { l.onChildrenBegin(*this); });
}

void Item::onReadChildrenEnd(GP::Stream&, ReadContext& context)
{
    tellListeners(context.readListener, context.itemListener, [this](ItemListener& l) { l.onChildrenEnd(*this); });
}

// ---- writing ----

Status writeItem(const Item& item, GP::Stream& stream, WriteContext& context)
{
    item.onWriteBegin(stream, context);
    EndHookGuard endHook([&item, &stream, &context] { item.onWriteEnd(stream, context); });
    Status status = kStatusNotLoaded;
    {
        ItemHeaderWriter header(stream, item.getUuid());
        ++context.depth;
        if (item.isLoaded()) {
            status = item.write(stream, context);
            if (isOk(status)) status = writeChildren(item, stream, context);
        }
        --context.depth;
    }
    // The typed writes do not report; bytes that did not reach the storage make the record a failure.
    if (isOk(status) && !stream.isGood()) status = kStatusMalformed;
    return status;
}

Status writeChildren(const Item& item, GP::Stream& stream, WriteContext& context)
{
    item.onWriteChildrenBegin(stream, context);
    EndHookGuard endHook([&item, &stream, &context] { item.onWriteChildrenEnd(stream, context); });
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

// ---- reading ----

Status readItem(Item& item, GP::Stream& stream, ReadContext& context)
{
    item.onReadBegin(stream, context);
    EndHookGuard endHook([&item, &stream, &context] { item.onReadEnd(stream, context); });
    if (context.nesting >= kMaxNesting) return kStatusMalformed;
    NestingGuard nesting(context);

    GP::IStorage* storage = stream.storage();
    if (storage == nullptr || !stream.isGood()) return kStatusMalformed;
    const int64_t start = storage->tell();
    const uint64_t available = bytesLeft(stream, context);
    if (start < 0 || available < kItemHeaderSize) return kStatusMalformed;
    ItemHeader header;
    if (!readItemHeader(stream, header)) return kStatusWrongTag;
    // The record must hold its header, one level and the children block, and
    // stay inside the data: every later length is measured against it.
    if (header.itemSize < kMinChildRecord || header.itemSize > available) return kStatusMalformed;
    const uint64_t itemEnd = uint64_t(start) + header.itemSize;
    item.setUuid(header.uuid);

    const uint32_t outerDepth = context.depth;
    const ItemHeader* outerHeader = context.currentHeader;
    ++context.depth;
    context.currentHeader = &header;
    struct DepthGuard {
        ReadContext& context;
        uint32_t depth;
        const ItemHeader* header;
        ~DepthGuard()
        {
            context.depth = depth;
            context.currentHeader = header;
        }
    } depthGuard{context, outerDepth, outerHeader};
    RecordEndGuard record(context, itemEnd);

    const int64_t levelsStart = storage->tell();
    const uint64_t levelsSize = stream.readUInt64();
    storage->seekImpl(levelsStart, GP::kSeekBegin);
    if (levelsSize < 24 || levelsSize > header.itemSize - kItemHeaderSize - 8) return kStatusMalformed;
    const uint64_t levelsEnd = uint64_t(levelsStart) + levelsSize;

    if (context.admits(item)) {
        RecordEndGuard levels(context, levelsEnd);
        const Status status = item.read(stream, context);
        if (!isOk(status)) return status;
        // A level that read more or less than its frame holds has lied about a size.
        if (!stream.isGood() || uint64_t(storage->tell()) != levelsEnd) return kStatusMalformed;
    } else {
        storage->seekImpl(int64_t(levelsEnd), GP::kSeekBegin);
        item.setFlags(item.flags() | Item::kFlagNotLoaded);
        if (context.deferredItems != nullptr)
            (*context.deferredItems)[&item] =
                DeferredItem{&item, uint64_t(levelsStart), levelsSize - kHeaderEntrySize, header, context.depth};
    }

    if (context.depth < context.maxDepth) {
        const Status status = readChildren(item, stream, context);
        if (isOk(status) && uint64_t(storage->tell()) != itemEnd) return kStatusMalformed;
        return status;
    }
    storage->seekImpl(int64_t(itemEnd), GP::kSeekBegin);
    return kStatusDepthLimit;
}

Status readChildren(Item& item, GP::Stream& stream, ReadContext& context)
{
    item.onReadChildrenBegin(stream, context);
    EndHookGuard endHook([&item, &stream, &context] { item.onReadChildrenEnd(stream, context); });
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
    std::optional<EndHookGuard> endHook;
    if (!item.isLoaded()) {
        if (context.deferredItems == nullptr) return kStatusUnknownDeferred;
        auto found = context.deferredItems->find(&item);
        if (found == context.deferredItems->end()) return kStatusUnknownDeferred;
        const DeferredItem record = found->second;
        context.depth = record.depth;
        context.currentHeader = &record.header;
        context.maxDepth = uint32_t(levels);
        if (context.admits(item)) {
            item.onReadBegin(stream, context);
            endHook.emplace([&item, &stream, &context] { item.onReadEnd(stream, context); });
            GP::IStorage* storage = stream.storage();
            if (storage == nullptr || !stream.isGood()) return kStatusMalformed;
            storage->seekImpl(int64_t(record.position), GP::kSeekBegin);
            // The file may have changed since the record was taken: its levels must still be there.
            const uint64_t levelsEnd = record.position + kHeaderEntrySize + record.levelsSize;
            if (!stream.isGood() || uint64_t(storage->tell()) != record.position ||
                Item::remainingBytesOf(stream) < record.levelsSize + kHeaderEntrySize)
                return kStatusMalformed;
            Status status = kStatusOk;
            {
                RecordEndGuard levelsRecord(context, levelsEnd);
                status = item.read(stream, context);
            }
            context.currentHeader = nullptr;
            // The base level clears the flag as it reads; a later level that fails leaves the item not loaded.
            if (isOk(status) && (!stream.isGood() || uint64_t(storage->tell()) != levelsEnd)) status = kStatusMalformed;
            if (!isOk(status)) {
                item.setFlags(item.flags() | Item::kFlagNotLoaded);
                return status;
            }
            item.setFlags(item.flags() & ~Item::kFlagNotLoaded);
        }
        context.currentHeader = nullptr;
    }
    if (levels != 0) {
        item.onReadChildrenBegin(stream, context);
        EndHookGuard childrenEnd([&item, &stream, &context] { item.onReadChildrenEnd(stream, context); });
        for (uint32_t i = 0; i < item.getChildCount(); ++i) {
            const Status status = readDeferred(*item.getChildAt(i), stream, context, levels - 1);
            if (!isOk(status)) return status;
        }
        // Items another application keeps hidden were skipped too; the item cannot be written without them.
        if (auto* subtree = dynamic_cast<SubtreeItem*>(&item)) {
            const Status status = readDeferred(subtree->innerRoot(), stream, context, levels - 1);
            if (!isOk(status)) return status;
        }
    }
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

bool readFileItemReference(GP::Stream& stream, ItemReference& reference)
{
    if (stream.readUInt32() != 1 || !stream.isGood()) return false;
    GP::FilePath path;
    if (!path.read(stream)) return false;
    const Uuid uuid = readUuid(stream);
    if (!stream.isGood()) return false;
    reference.path = path;
    reference.uuid = uuid;
    return true;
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

} // namespace OV::SOUND
