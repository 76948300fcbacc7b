#include "tslibs/ovsound/SubtreeItem.h"

#include "gp/FastLZ.h"
#include "tslibs/ovsound/ItemFactory.h"
#include "tslibs/ovsound/init_sound.h"

namespace OV::SOUND {

namespace {

// FastLZ expands at most this much; bounds a stored plain size before allocating.
constexpr uint64_t kMaxExpansion = 264;

} // namespace

SubtreeItem::SubtreeItem() : innerRoot_(installedFactory().create(kTypeItem, kDomain))
{
    if (!innerRoot_) innerRoot_ = std::make_unique<Item>();
}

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

Status SubtreeItem::write(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriter frame(stream, kDomain, kType);
    const Status status = Item::write(stream, context);
    if (!isOk(status)) return status;
    stream.writeUInt32(1);
    stream.writeUInt8(compressed_ ? 1 : 0);
    if (!compressed_) return writeItem(*innerRoot_, stream, context);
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
    if (n > 0xFFFFFFFFu) return kStatusMalformed;
    std::vector<uint8_t> packed(std::max<size_t>(GP::FastLZ::maxCompressedSize(size_t(n)), size_t(double(n) * 1.05)));
    const auto c = GP::FastLZ::compress(GP::FastLZ::levelForSize(size_t(n)), plain.memory().data(), size_t(n),
                                        packed.data(), packed.size());
    if (!c) return kStatusMalformed;
    stream.writeUInt32(uint32_t(n));
    stream.writeUInt32(uint32_t(*c));
    stream.writeBytes(packed.data(), *c);
    return kStatusOk;
}

Status SubtreeItem::read(GP::Stream& stream, ReadContext& context)
{
    readEntrySize(stream);
    const Status status = Item::read(stream, context);
    if (!isOk(status)) return status;
    if (stream.readUInt32() != 1) return kStatusVersion;
    compressed_ = stream.readUInt8() != 0;
    if (!stream.isGood()) return kStatusMalformed;
    if (!compressed_) {
        // The hidden tree is read with no depth limit of its own making.
        return readItem(*innerRoot_, stream, context) > kStatusDepthLimit ? kStatusMalformed : kStatusOk;
    }
    plainSize_ = stream.readUInt32();
    const uint32_t storedSize = stream.readUInt32();
    if (!stream.isGood() || !readCheckedBlock(stream, storedBlock_, storedSize)) {
        storedBlock_.clear();
        return kStatusMalformed;
    }
    return expand(context);
}

Status SubtreeItem::expand(ReadContext& context)
{
    if (storedBlock_.empty() || plainSize_ == 0 || plainSize_ > storedBlock_.size() * kMaxExpansion)
        return kStatusMalformed;
    std::vector<uint8_t> plain(plainSize_);
    const auto produced = GP::FastLZ::decompress(storedBlock_.data(), storedBlock_.size(), plain.data(), plain.size());
    if (!produced || *produced != plainSize_) return kStatusExpand;
    GP::MemoryStream memory;
    if (!memory.openConstBuffer(plain.data(), plain.size())) return kStatusMalformed;
    // The enclosing read's depth and header must survive the inner walk.
    const uint32_t depth = context.depth;
    const ItemHeader* header = context.currentHeader;
    const Status status = readItem(*innerRoot_, memory, context);
    context.depth = depth;
    context.currentHeader = header;
    if (!isOk(status)) return status;
    storedBlock_.clear();
    storedBlock_.shrink_to_fit();
    plainSize_ = 0;
    return status == kStatusDepthLimit ? kStatusOk : status;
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
    ItemFrameWriter frame(stream, kDomain, kType);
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

void AppSpecific::onWriteBegin(GP::Stream&, WriteContext&) const
{
    // Children travel inside the payload; the tree is put back in onWriteEnd.
    const_cast<AppSpecific*>(this)->hideChildren();
}

void AppSpecific::onWriteEnd(GP::Stream&, WriteContext&) const
{
    if (appCode == authoringApp().code) const_cast<AppSpecific*>(this)->unhideChildren();
}

void AppSpecific::onReadEnd(GP::Stream&, ReadContext&)
{
    if (appCode == authoringApp().code) unhideChildren();
}

} // namespace OV::SOUND
