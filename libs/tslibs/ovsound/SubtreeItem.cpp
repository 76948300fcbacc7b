#include "tslibs/ovsound/SubtreeItem.h"

#include "gp/FastLZ.h"
#include "tslibs/ovsound/ItemFactory.h"
#include "tslibs/ovsound/init_sound.h"

#include <algorithm>
#include <new>

namespace OV::SOUND {

namespace {

// FastLZ expands one stored byte to at most this many: bounds a stored plain size before allocating.
constexpr uint64_t kMaxExpansion = 264;

// Room for FastLZ's output: its worst case stays below 1.05 n from 66 bytes up.
size_t packedCapacity(uint64_t n) { return size_t(std::max<uint64_t>(66, (n * 105 + 99) / 100)); }

} // namespace

SubtreeItem::SubtreeItem() : innerRoot_(installedFactory().create(kTypeItem, kDomain))
{
    if (!innerRoot_) innerRoot_ = std::make_unique<Item>();
}

// A copy of a packed item keeps the packed block: nothing else holds its subtree.
SubtreeItem::SubtreeItem(const SubtreeItem& other)
    : Item(other), innerRoot_(std::make_unique<Item>(*other.innerRoot_)), compressed_(other.compressed_),
      storedBlock_(other.storedBlock_), plainSize_(other.plainSize_)
{
}

bool SubtreeItem::hideChildren()
{
    const uint32_t count = getChildCount();
    for (uint32_t i = 0; i < count; ++i)
        if (!getChildAt(0)->moveTo(innerRoot_.get())) return false;
    return true;
}

bool SubtreeItem::unhideChildren()
{
    const uint32_t count = innerRoot_->getChildCount();
    for (uint32_t i = 0; i < count; ++i)
        if (!innerRoot_->getChildAt(0)->moveTo(this)) return false;
    return true;
}

uint32_t SubtreeItem::compressBlock(const uint8_t* source, uint32_t length, uint8_t* destination, uint32_t capacity)
{
    const auto packed = GP::FastLZ::compress(GP::FastLZ::levelForSize(length), source, length, destination, capacity);
    return packed ? uint32_t(*packed) : 0;
}

uint32_t SubtreeItem::decompressBlock(const uint8_t* source, uint32_t length, uint8_t* destination,
                                      uint32_t capacity)
{
    const auto plain = GP::FastLZ::decompress(source, length, destination, capacity);
    return plain ? uint32_t(*plain) : 0;
}

Status SubtreeItem::write(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriterT<SubtreeItem> frame(stream);
    const Status status = Item::write(stream, context);
    if (!isOk(status)) return status;
    stream.writeUInt32(1);
    stream.writeUInt8(compressed_ != 0 ? 1 : 0);
    if (compressed_ == 0) return writeItem(*innerRoot_, stream, context);
    if (!storedBlock_.empty()) {
        // Never expanded: written back as it was read.
        stream.writeUInt32(plainSize_);
        stream.writeUInt32(uint32_t(storedBlock_.size()));
        stream.writeBytes(storedBlock_.data(), storedBlock_.size());
        return kStatusOk;
    }
    GP::MemoryStream plain;
    if (!plain.open(GP::kModeUpdate, 1024, 1.0f)) return kStatusMalformed;
    plain.setByteOrder(stream.byteOrder());
    const Status inner = writeItem(*innerRoot_, plain, context);
    if (!isOk(inner)) return inner;
    const uint64_t n = uint64_t(plain.memory().tell());
    if (n == 0 || n > 0xFFFFFFFFu) return kStatusMalformed;
    std::vector<uint8_t> packed;
    try {
        packed.resize(packedCapacity(n));
    } catch (const std::bad_alloc&) {
        return kStatusMalformed;
    }
    const uint32_t c = const_cast<SubtreeItem*>(this)->compressBlock(plain.memory().data(), uint32_t(n), packed.data(),
                                                                     uint32_t(packed.size()));
    if (c == 0) return kStatusMalformed;
    stream.writeUInt32(uint32_t(n));
    stream.writeUInt32(c);
    stream.writeBytes(packed.data(), c);
    return kStatusOk;
}

Status SubtreeItem::read(GP::Stream& stream, ReadContext& context)
{
    readEntrySize(stream);
    const Status status = Item::read(stream, context);
    if (!isOk(status)) return status;
    const uint32_t version = stream.readUInt32();
    const uint8_t flag = stream.readUInt8();
    if (!stream.isGood()) return kStatusMalformed;
    if (version != 1) return kStatusVersion;
    compressed_ = flag != 0 ? 1 : 0;
    storedBlock_.clear();
    plainSize_ = 0;
    if (compressed_ == 0) return readItem(*innerRoot_, stream, context);
    const uint32_t plainSize = stream.readUInt32();
    const uint32_t storedSize = stream.readUInt32();
    if (!stream.isGood() || !readCheckedBlock(stream, context, storedBlock_, storedSize)) {
        storedBlock_.clear();
        return kStatusMalformed;
    }
    plainSize_ = plainSize;
    return shouldExpandOnRead(context) ? expand(context) : kStatusOk;
}

Status SubtreeItem::expand(ReadContext& context)
{
    if (storedBlock_.empty() || plainSize_ == 0) return kStatusMalformed;
    // A plain size the stored bytes cannot reach is an expansion that will not match.
    if (plainSize_ > storedBlock_.size() * kMaxExpansion) return kStatusExpand;
    if (plainSize_ > kMaxExpandedBytes - std::min(context.expandedBytes, kMaxExpandedBytes)) return kStatusMalformed;
    std::vector<uint8_t> plain;
    try {
        plain.resize(plainSize_);
    } catch (const std::bad_alloc&) {
        return kStatusMalformed;
    }
    context.expandedBytes += plainSize_;
    const uint32_t produced =
        decompressBlock(storedBlock_.data(), uint32_t(storedBlock_.size()), plain.data(), uint32_t(plain.size()));
    if (produced != plainSize_) return kStatusExpand;
    GP::MemoryStream memory;
    if (!memory.openConstBuffer(plain.data(), plain.size())) return kStatusMalformed;
    memory.setByteOrder(GP::Stream::kNativeOrder);
    // The expanded record is a stream of its own: the outer record's end does
    // not apply, and nothing in it can be loaded later from the file, so the
    // kind filter does not skip anything inside.
    const uint64_t outerEnd = context.recordEnd;
    const uint32_t outerFilter = context.filterMode;
    context.recordEnd = UINT64_MAX;
    context.filterMode = 0;
    const Status status = readItem(*innerRoot_, memory, context);
    context.recordEnd = outerEnd;
    context.filterMode = outerFilter;
    if (!isOk(status)) return status;
    storedBlock_.clear();
    storedBlock_.shrink_to_fit();
    plainSize_ = 0;
    return status;
}

AppSpecific::AppSpecific() : appCode(authoringApp().code), appVersion(authoringApp().version)
{
    compressed_ = false;
}

AppSpecific::AppSpecific(const AppSpecific& other)
    : SubtreeItem(other), appCode(other.appCode), appVersion(other.appVersion)
{
    compressed_ = false;
}

Status AppSpecific::write(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriterT<AppSpecific> frame(stream);
    const Status status = SubtreeItem::write(stream, context);
    if (!isOk(status)) return status;
    stream.writeUInt32(1);
    stream.writeUInt32(appCode);
    stream.writeWString(versionText(appVersion));
    return kStatusOk;
}

Status AppSpecific::read(GP::Stream& stream, ReadContext& context)
{
    readEntrySize(stream);
    const Status status = SubtreeItem::read(stream, context);
    if (!isOk(status)) return kStatusMalformed;
    if (stream.readUInt32() != 1) return kStatusVersion;
    appCode = stream.readUInt32();
    appVersion = parseVersionText(stream.readWString());
    return stream.isGood() ? kStatusOk : kStatusMalformed;
}

void AppSpecific::onWriteBegin(GP::Stream& stream, WriteContext& context) const
{
    Item::onWriteBegin(stream, context);
    // Children travel inside the payload; onWriteEnd shows them again to their own application.
    const_cast<AppSpecific*>(this)->hideChildren();
}

void AppSpecific::onWriteEnd(GP::Stream& stream, WriteContext& context) const
{
    Item::onWriteEnd(stream, context);
    if (appCode == authoringApp().code) const_cast<AppSpecific*>(this)->unhideChildren();
}

void AppSpecific::onReadEnd(GP::Stream& stream, ReadContext& context)
{
    Item::onReadEnd(stream, context);
    if (appCode == authoringApp().code) unhideChildren();
}

} // namespace OV::SOUND
