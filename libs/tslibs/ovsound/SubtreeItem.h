#pragma once
// Items that keep part of their tree inside their own payload.

#include "gp/Version.h"
#include "tslibs/ovsound/Item.h"

#include <memory>
#include <vector>

namespace OV::SOUND {

// Keeps part of its tree below an inner root that is not in its child list,
// stored inside its own payload, plain or FastLZ-compressed.
class SubtreeItem : public Item {
public:
    static constexpr uint32_t kType = kTypeSubtreeItem;
    SubtreeItem();
    SubtreeItem(const SubtreeItem& other);
    uint32_t getTypeId() const override { return kType; }
    std::string getItemName() const override { return "SubtreeItem"; }
    bool isKindOf(uint32_t typeId, uint32_t domain) const override
    {
        return (typeId == kType && domain == kDomain) || Item::isKindOf(typeId, domain);
    }
    Item* clone() const override { return new SubtreeItem(*this); }
    Status write(GP::Stream& stream, WriteContext& context) const override;
    Status read(GP::Stream& stream, ReadContext& context) override;
    const Item* hiddenRoot() const override { return innerRoot_.get(); }

    // Overridable in this order behind the item's own operations.
    virtual bool hideChildren();
    virtual bool unhideChildren();
    virtual bool setCompressed(bool flag)
    {
        compressed_ = flag ? 1 : 0;
        return true;
    }
    virtual uint32_t isCompressed() const { return compressed_; }
    virtual bool shouldExpandOnRead(ReadContext&) { return true; }
    // FastLZ: level 1 below 65536 bytes, level 2 otherwise; 0 when it does not fit.
    virtual uint32_t compressBlock(const uint8_t* source, uint32_t length, uint8_t* destination,
                                   uint32_t capacity);
    // The level comes from the top three bits of the first byte; 0 for any level but 1 or 2.
    virtual uint32_t decompressBlock(const uint8_t* source, uint32_t length, uint8_t* destination,
                                     uint32_t capacity);

    Status expand(ReadContext& context);
    Item& innerRoot() { return *innerRoot_; }
    // Still packed: the block as read, not yet (or not successfully) expanded.
    bool isPacked() const { return !storedBlock_.empty(); }

protected:
    std::unique_ptr<Item> innerRoot_;
    uint32_t compressed_ = 1;
    std::vector<uint8_t> storedBlock_;
    uint32_t plainSize_ = 0;
};

// An application's own subtree: its children are shown only to that application.
class AppSpecific : public SubtreeItem {
public:
    static constexpr uint32_t kType = kTypeAppSpecific;
    AppSpecific();
    AppSpecific(const AppSpecific& other);
    uint32_t getTypeId() const override { return kType; }
    std::string getItemName() const override { return "AppSpecific"; }
    bool isKindOf(uint32_t typeId, uint32_t domain) const override
    {
        return (typeId == kType && domain == kDomain) || SubtreeItem::isKindOf(typeId, domain);
    }
    Item* clone() const override { return new AppSpecific(*this); }
    Status write(GP::Stream& stream, WriteContext& context) const override;
    Status read(GP::Stream& stream, ReadContext& context) override;
    void onWriteBegin(GP::Stream& stream, WriteContext& context) const override;
    void onWriteEnd(GP::Stream& stream, WriteContext& context) const override;
    void onReadEnd(GP::Stream& stream, ReadContext& context) override;

    uint32_t appCode = 0;
    GP::Version appVersion;
};

} // namespace OV::SOUND
