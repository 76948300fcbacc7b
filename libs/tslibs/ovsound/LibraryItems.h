#pragma once
// The library's item classes that patch containers use: the repository root,
// presets with their sound information, controller pages and preset chunk, and
// the subtree items that keep part of a tree inside their own payload.

#include "gp/MemoryStream.h"
#include "gp/Version.h"
#include "tslibs/ovsound/ControllerAssignmentList.h"
#include "tslibs/ovsound/Item.h"
#include "tslibs/ovsound/SoundInfo.h"
#include "tslibs/ovsound/SubtreeItem.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace OV::SOUND {

// "a.b.c.d" of the version's four numbers.
std::string versionText(const GP::Version& version);
GP::Version parseVersionText(const std::string& text);
// u32 1 then the text; read gives false when the leading word is not 1.
void writeVersionText(GP::Stream& stream, const GP::Version& version);
bool readVersionText(GP::Stream& stream, GP::Version& version);

// The level of a class whose payload is the version word alone.
Status writeVersionOnlyLevel(const Item& item, uint32_t typeId, GP::Stream& stream, WriteContext& context);
Status readVersionOnlyLevel(Item& item, GP::Stream& stream, ReadContext& context);

// Bytes of a chunk: kept in a memory stream, `length` of them count.
class BinaryChunk {
public:
    BinaryChunk() = default;
    BinaryChunk(const BinaryChunk&) = delete;
    BinaryChunk& operator=(const BinaryChunk&) = delete;
    virtual ~BinaryChunk() = default;

    virtual bool write(GP::Stream& stream, WriteContext& context) const;
    virtual bool read(GP::Stream& stream, ReadContext& context);

    // The stream over the bytes, for reading; rewound on request.
    GP::MemoryStream& getStream(bool rewind);
    // The stream prepared for writing: emptied unless keepContent is set and it holds data.
    GP::MemoryStream& getWriteStream(bool keepContent);
    // Fixes the byte count at the write stream's position; false without storage.
    bool updateLength();
    // Replaces the bytes.
    bool assign(const void* data, uint64_t n);

    const uint8_t* data() const { return length_ != 0 ? stream_.memory().data() : nullptr; }
    uint64_t length() const { return length_; }

    // Writes the chunk's bytes straight to the stream at the next write, once,
    // in place of the bytes held here.
    using Producer = std::function<bool(GP::Stream&)>;
    void setProducer(Producer producer) { producer_ = std::move(producer); }
    // Takes the `length` bytes of the chunk from the stream as it is read, in place of this chunk.
    using Consumer = std::function<bool(GP::Stream&, uint64_t length)>;
    void setConsumer(Consumer consumer) { consumer_ = std::move(consumer); }
    // A read listener took the bytes when the chunk was read.
    bool isHandedOver() const { return handedOver_; }

protected:
    GP::MemoryStream stream_;
    uint64_t length_ = 0;
    mutable Producer producer_;
    Consumer consumer_;
    bool handedOver_ = false;
};

class PresetChunk : public BinaryChunk {
public:
    bool write(GP::Stream& stream, WriteContext& context) const override;
    bool read(GP::Stream& stream, ReadContext& context) override;
    uint32_t presetValue = 0;
};

// The level whose payload this program does not interpret: kept and written back.
class OpaqueBlockItem : public Item {
public:
    static constexpr uint32_t kType = kTypeOpaqueBlockItem;
    uint32_t getTypeId() const override { return kType; }
    std::string getItemName() const override { return "OpaqueBlockItem"; }
    bool isKindOf(uint32_t typeId, uint32_t domain) const override
    {
        return (typeId == kType && domain == kDomain) || Item::isKindOf(typeId, domain);
    }
    Item* clone() const override { return new OpaqueBlockItem(*this); }
    Status write(GP::Stream& stream, WriteContext& context) const override;
    Status read(GP::Stream& stream, ReadContext& context) override;

    std::vector<uint8_t> block;
};

// Where a file lies: a value and two texts, and the product whose content holds it.
struct Reference {
    uint32_t value = 0;
    std::string text1;
    std::string text2;
    std::string productCode; // its text form
    bool operator==(const Reference&) const = default;
};
// u32 1, value, both texts, product code; false when the stream cannot take or give them.
bool writeReference(GP::Stream& stream, const Reference& reference);
bool readReference(GP::Stream& stream, Reference& reference);

class RepositoryRoot : public OpaqueBlockItem {
public:
    static constexpr uint32_t kType = kTypeRepositoryRoot;
    static constexpr uint32_t kLibraryVersion = packedWriterVersion(kSoundLibraryVersionNumber);

    RepositoryRoot() = default;
    RepositoryRoot(const RepositoryRoot& other);
    uint32_t getTypeId() const override { return kType; }
    std::string getItemName() const override { return "RepositoryRoot"; }
    bool isKindOf(uint32_t typeId, uint32_t domain) const override
    {
        return (typeId == kType && domain == kDomain) || OpaqueBlockItem::isKindOf(typeId, domain);
    }
    Item* clone() const override { return new RepositoryRoot(*this); }
    Status write(GP::Stream& stream, WriteContext& context) const override;
    Status read(GP::Stream& stream, ReadContext& context) override;
    // Takes the identifier, payload and children of a root read elsewhere, so
    // that handles on this root see the new tree; `loaded` gets this root's
    // former children, to go with it.
    void takeContentOf(RepositoryRoot& loaded);

    uint32_t libraryVersion = kLibraryVersion;
    uint32_t repositoryMagic = 0;
    uint32_t repositoryType = 1;
    uint32_t repositoryVersion = 0;
    Reference reference;
    Uuid referencedItem{};
    // Held by the repository that owns the tree; a copy starts unheld.
    int32_t referenceCount = 0;
};

class SoundInfoItem : public Item {
public:
    static constexpr uint32_t kType = kTypeSoundInfoItem;
    uint32_t getTypeId() const override { return kType; }
    std::string getItemName() const override { return "SoundInfoItem"; }
    bool isKindOf(uint32_t typeId, uint32_t domain) const override
    {
        return (typeId == kType && domain == kDomain) || Item::isKindOf(typeId, domain);
    }
    Item* clone() const override { return new SoundInfoItem(*this); }
    Status write(GP::Stream& stream, WriteContext& context) const override;
    Status read(GP::Stream& stream, ReadContext& context) override;

    SoundInfo info;
};

// Controller pages as an item (the list record after the payload version).
class ControllerAssignments : public Item {
public:
    static constexpr uint32_t kType = kTypeControllerAssignments;
    uint32_t getTypeId() const override { return kType; }
    std::string getItemName() const override { return "ControllerAssignments"; }
    bool isKindOf(uint32_t typeId, uint32_t domain) const override
    {
        return (typeId == kType && domain == kDomain) || Item::isKindOf(typeId, domain);
    }
    Item* clone() const override { return new ControllerAssignments(*this); }
    Status write(GP::Stream& stream, WriteContext& context) const override;
    Status read(GP::Stream& stream, ReadContext& context) override;

    ControllerAssignmentList assignments;
};

// One automation entry: two texts and three values nothing here interprets.
struct AutomationParameter {
    std::string name;
    std::string secondText;
    float firstValue = 1.17549435e-38f;  // the smallest normal float
    float secondValue = 3.40282347e+38f; // the largest float
    float thirdValue = 1.17549435e-38f;
    bool operator==(const AutomationParameter&) const = default;
};

class AutomationParameters : public Item {
public:
    static constexpr uint32_t kType = kTypeAutomationParameters;
    uint32_t getTypeId() const override { return kType; }
    std::string getItemName() const override { return "AutomationParameters"; }
    bool isKindOf(uint32_t typeId, uint32_t domain) const override
    {
        return (typeId == kType && domain == kDomain) || Item::isKindOf(typeId, domain);
    }
    Item* clone() const override { return new AutomationParameters(*this); }
    Status write(GP::Stream& stream, WriteContext& context) const override;
    Status read(GP::Stream& stream, ReadContext& context) override;

    std::vector<AutomationParameter> entries;
};

class BinaryChunkItem : public Item {
public:
    static constexpr uint32_t kType = kTypeBinaryChunkItem;
    BinaryChunkItem() = default;
    BinaryChunkItem(const BinaryChunkItem& other);
    uint32_t getTypeId() const override { return kType; }
    std::string getItemName() const override { return "BinaryChunkItem"; }
    bool isKindOf(uint32_t typeId, uint32_t domain) const override
    {
        return (typeId == kType && domain == kDomain) || Item::isKindOf(typeId, domain);
    }
    Item* clone() const override { return new BinaryChunkItem(*this); }
    Status write(GP::Stream& stream, WriteContext& context) const override;
    Status read(GP::Stream& stream, ReadContext& context) override;

    BinaryChunk chunk;
    uint32_t value = 0; // carried and copied, not written
};

class PresetChunkItem : public Item {
public:
    static constexpr uint32_t kType = kTypePresetChunkItem;
    PresetChunkItem() = default;
    // A copy carries the chunk's value but not its bytes.
    PresetChunkItem(const PresetChunkItem& other);
    uint32_t getTypeId() const override { return kType; }
    std::string getItemName() const override { return "PresetChunkItem"; }
    bool isKindOf(uint32_t typeId, uint32_t domain) const override
    {
        return (typeId == kType && domain == kDomain) || Item::isKindOf(typeId, domain);
    }
    Item* clone() const override { return new PresetChunkItem(*this); }
    Status write(GP::Stream& stream, WriteContext& context) const override;
    Status read(GP::Stream& stream, ReadContext& context) override;

    PresetChunk chunk;
};

// A preset: sound information at key 0, controller pages at key 2 and, at
// key 1, a subtree item holding the preset chunk.
class Preset : public OpaqueBlockItem {
public:
    static constexpr uint32_t kType = kTypePreset;
    Preset();
    Preset(const Preset& other) = default;
    uint32_t getTypeId() const override { return kType; }
    std::string getItemName() const override { return "Preset"; }
    bool isKindOf(uint32_t typeId, uint32_t domain) const override
    {
        return (typeId == kType && domain == kDomain) || OpaqueBlockItem::isKindOf(typeId, domain);
    }
    Item* clone() const override { return new Preset(*this); }
    Status write(GP::Stream& stream, WriteContext& context) const override;
    Status read(GP::Stream& stream, ReadContext& context) override;

    PresetChunkItem* getPresetChunkItem() const;
    PresetChunk* getPresetChunk() const;
    SoundInfoItem* getSoundInfoItem() const;
    ControllerAssignments* getControllerAssignmentsItem() const;
    // The table of the item at key 2, or null.
    ControllerAssignmentList* getControllerAssignments() const;
    void setChunkCompressed(bool flag);

    uint8_t factoryFlag = 0;
    uint32_t appCode = 0;
    GP::Version appVersion;
};

} // namespace OV::SOUND
