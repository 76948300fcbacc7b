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

    bool hideChildren();
    bool unhideChildren();
    bool setCompressed(bool flag)
    {
        compressed_ = flag;
        return true;
    }
    bool isCompressed() const { return compressed_; }
    Status expand(ReadContext& context);
    Item& innerRoot() { return *innerRoot_; }

protected:
    std::unique_ptr<Item> innerRoot_;
    bool compressed_ = true;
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
