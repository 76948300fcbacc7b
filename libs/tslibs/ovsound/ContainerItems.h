#pragma once
// The items that hold other items: banks of presets, the lists of banks and of
// presets, modules and the banks of modules.

#include "tslibs/ovsound/LibraryItems.h"

#include <string>

namespace OV::SOUND {

// Its presets live in the preset container at key 0.
class Bank : public Item {
public:
    static constexpr uint32_t kType = kTypeBank;
    Bank();
    uint32_t getTypeId() const override { return kType; }
    std::string getItemName() const override { return "Bank"; }
    bool isKindOf(uint32_t typeId, uint32_t domain) const override
    {
        return (typeId == kType && domain == kDomain) || Item::isKindOf(typeId, domain);
    }
    Item* clone() const override { return new Bank(*this); }
    // Presets only, into the preset container.
    bool addChild(Item* child) override;
    Status write(GP::Stream& stream, WriteContext& context) const override;
    Status read(GP::Stream& stream, ReadContext& context) override;

    // A new preset in the preset container, or null.
    virtual Preset* addPreset();

    std::string name;
};

class BankContainer : public Item {
public:
    static constexpr uint32_t kType = kTypeBankContainer;
    uint32_t getTypeId() const override { return kType; }
    std::string getItemName() const override { return "BankContainer"; }
    bool isKindOf(uint32_t typeId, uint32_t domain) const override
    {
        return (typeId == kType && domain == kDomain) || Item::isKindOf(typeId, domain);
    }
    Item* clone() const override { return new BankContainer(*this); }
    // Banks only.
    bool addChild(Item* child) override;
    Status write(GP::Stream& stream, WriteContext& context) const override;
    Status read(GP::Stream& stream, ReadContext& context) override;

    // A new bank under the first free key from 100, or null.
    virtual Bank* addBank();

    int32_t value = -1;
};

class PresetContainer : public Item {
public:
    static constexpr uint32_t kType = kTypePresetContainer;
    uint32_t getTypeId() const override { return kType; }
    std::string getItemName() const override { return "PresetContainer"; }
    bool isKindOf(uint32_t typeId, uint32_t domain) const override
    {
        return (typeId == kType && domain == kDomain) || Item::isKindOf(typeId, domain);
    }
    Item* clone() const override { return new PresetContainer(*this); }
    // Presets only.
    bool addChild(Item* child) override;
    Status write(GP::Stream& stream, WriteContext& context) const override;
    Status read(GP::Stream& stream, ReadContext& context) override;

    virtual uint32_t getPresetCount() const { return getChildCount(); }
    // A new preset under the first free key from 100, or null (nothing is left over).
    virtual Preset* addPreset();
};

// Sound information at key 0 and, at key 1, a subtree item holding the module's binary chunk.
class Module : public OpaqueBlockItem {
public:
    static constexpr uint32_t kType = kTypeModule;
    Module();
    uint32_t getTypeId() const override { return kType; }
    std::string getItemName() const override { return "Module"; }
    bool isKindOf(uint32_t typeId, uint32_t domain) const override
    {
        return (typeId == kType && domain == kDomain) || OpaqueBlockItem::isKindOf(typeId, domain);
    }
    Item* clone() const override { return new Module(*this); }
    Status write(GP::Stream& stream, WriteContext& context) const override;
    Status read(GP::Stream& stream, ReadContext& context) override;

    uint32_t appCode = 0;
    GP::Version appVersion;
    uint32_t value = 0;
};

class ModuleBank : public Item {
public:
    static constexpr uint32_t kType = kTypeModuleBank;
    ModuleBank() = default;
    // The name stays behind: a copy starts unnamed.
    ModuleBank(const ModuleBank& other) : Item(other) {}
    uint32_t getTypeId() const override { return kType; }
    std::string getItemName() const override { return "ModuleBank"; }
    bool isKindOf(uint32_t typeId, uint32_t domain) const override
    {
        return (typeId == kType && domain == kDomain) || Item::isKindOf(typeId, domain);
    }
    Item* clone() const override { return new ModuleBank(*this); }
    // Modules only.
    bool addChild(Item* child) override;
    Status write(GP::Stream& stream, WriteContext& context) const override;
    Status read(GP::Stream& stream, ReadContext& context) override;

    std::string name;
};

} // namespace OV::SOUND
