#pragma once
// The application's sound container: the library's repository with the
// application's two item classes (the sound preset, type 3, and its 222-byte
// sound header, type 4, both in the domain "OVT4"), and the accessors the
// patch readers and savers use.

#include "formats/files/ContainerPatchHeader.h"
#include "tslibs/ovsound/ItemFactory.h"
#include "tslibs/ovsound/ItemHandle.h"
#include "tslibs/ovsound/Repository.h"

#include <array>
#include <string>

inline constexpr uint32_t kAppCode = 2;

class BOVSoundHeader : public OV::SOUND::Item {
public:
    static constexpr uint32_t kType = kSoundHeaderItemType;
    static constexpr uint32_t kItemDomain = kAppItemDomain;
    static constexpr size_t kSize = 222;

    BOVSoundHeader() { header.fill(0); }
    uint32_t getDomain() const override { return kAppItemDomain; }
    uint32_t getTypeId() const override { return kType; }
    std::string getItemName() const override { return "BOVSoundHeader"; }
    bool isKindOf(uint32_t typeId, uint32_t domain) const override
    {
        return (typeId == kType && domain == kAppItemDomain) || OV::SOUND::Item::isKindOf(typeId, domain);
    }
    OV::SOUND::Item* clone() const override { return new BOVSoundHeader(*this); }
    OV::SOUND::Status write(OV::GP::Stream& stream, OV::SOUND::WriteContext& context) const override;
    OV::SOUND::Status read(OV::GP::Stream& stream, OV::SOUND::ReadContext& context) override;

    std::array<uint8_t, kSize> header;
};

class BOVSoundPreset : public OV::SOUND::Preset {
public:
    static constexpr uint32_t kType = 3;
    static constexpr uint32_t kItemDomain = kAppItemDomain;
    static constexpr int32_t kHeaderKey = 1001;

    BOVSoundPreset() = default;
    BOVSoundPreset(const BOVSoundPreset& other) : OV::SOUND::Preset(other) {}
    uint32_t getDomain() const override { return kAppItemDomain; }
    uint32_t getTypeId() const override { return kType; }
    std::string getItemName() const override { return "BOVSoundPreset"; }
    bool isKindOf(uint32_t typeId, uint32_t domain) const override
    {
        return (typeId == kType && domain == kAppItemDomain) || OV::SOUND::Preset::isKindOf(typeId, domain);
    }
    OV::SOUND::Item* clone() const override { return new BOVSoundPreset(*this); }
    OV::SOUND::Status write(OV::GP::Stream& stream, OV::SOUND::WriteContext& context) const override;
    OV::SOUND::Status read(OV::GP::Stream& stream, OV::SOUND::ReadContext& context) override;

    // The header child at key 1001, looked up again after copies and reads.
    BOVSoundHeader* GetSoundHeader() const { return dynamic_cast<BOVSoundHeader*>(findChild(kHeaderKey)); }
};

// A handle on an item of the application's or the library's kinds.
template <class T>
using SoundH = OV::SOUND::TypedHandle<T>;

class OVSItemFactory : public OV::SOUND::RepositoryFactory {
public:
    OV::SOUND::Item* create(uint32_t typeId, uint32_t domain) override;
};

class BOVSRepository : public OV::SOUND::Repository {
public:
    // Repository types: 1 built here, 2 read from a file.
    static constexpr uint32_t kTypeFromFile = 2;

    BOVSRepository();
    ~BOVSRepository() override;

    // Installs the application's factory once per process (start-up normally does).
    static void InstallItemFactory();

    // Whole-container operations; each reports success.
    bool Read(OV::GP::Stream& stream);
    bool Read(const OV::GP::FilePath& path);
    // With read options: filter mode (0 all, 1 skip, 2 only) and the kind it names.
    bool Read(const OV::GP::FilePath& path, uint32_t mode, uint32_t typeId, uint32_t domain);
    bool Write(OV::GP::Stream& stream);
    bool Write(const OV::GP::FilePath& path);
    // Loads the payload of an item a filtered read skipped, with its subtree.
    bool ReadItemData(OV::SOUND::Item* item);

    // A new item below the parent (the root when null), or null.
    OV::SOUND::Item* CreateItem(OV::SOUND::Item* parent, uint32_t typeId, uint32_t domain);

    // The first patch item (breadth first), its header item, its sound-information item.
    BOVSoundPreset* GetPatchItem() const;
    BOVSoundHeader* GetHeaderItem() const;
    OV::SOUND::SoundInfoItem* GetSoundInfoItem() const;
    OV::SOUND::ControllerAssignmentList* GetControllerPages() const;

    // The patch item's 16-byte identifier; false without a patch item.
    bool GetIdentifier(std::array<uint8_t, 16>& out) const;
    bool SetIdentifier(const std::array<uint8_t, 16>& identifier);

    uint32_t GetRepositoryType() const { return repositoryType_; }
    const std::string& GetFilePath() const { return filePath_; }

private:
    uint32_t repositoryType_ = 1;
    std::string filePath_;
    OV::SOUND::DeferredMap deferred_;
};
