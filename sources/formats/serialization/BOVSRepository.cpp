#include "formats/serialization/BOVSRepository.h"

#include "tslibs/ovsound/init_sound.h"

#include <mutex>

using namespace OV::SOUND;

Status BOVSoundHeader::write(OV::GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriter frame(stream, kAppItemDomain, kType);
    const Status status = Item::write(stream, context);
    if (!isOk(status)) return status;
    stream.writeBytes(header.data(), header.size());
    return stream.isGood() ? status : kStatusMalformed;
}

Status BOVSoundHeader::read(OV::GP::Stream& stream, ReadContext& context)
{
    readEntrySize(stream);
    const Status status = Item::read(stream, context);
    if (!isOk(status)) return status;
    if (remainingBytesOf(stream) < header.size()) return kStatusMalformed;
    if (stream.readBytes(header.data(), header.size()) != header.size()) return kStatusMalformed;
    return status;
}

Status BOVSoundPreset::write(OV::GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriter frame(stream, kAppItemDomain, kType);
    const Status status = Preset::write(stream, context);
    if (!isOk(status)) return status;
    stream.writeUInt16(0);
    return stream.isGood() ? status : kStatusMalformed;
}

Status BOVSoundPreset::read(OV::GP::Stream& stream, ReadContext& context)
{
    readEntrySize(stream);
    const Status status = Preset::read(stream, context);
    if (!isOk(status)) return status;
    if (stream.readUInt16() != 0) return kStatusVersion;
    return stream.isGood() ? status : kStatusMalformed;
}

Item* OVSItemFactory::create(uint32_t typeId, uint32_t domain)
{
    if (domain == kAppItemDomain && typeId == BOVSoundPreset::kType) {
        auto* preset = new BOVSoundPreset();
        preset->createChildAt(BOVSoundHeader::kType, kAppItemDomain, BOVSoundPreset::kHeaderKey);
        return preset;
    }
    if (domain == kAppItemDomain && typeId == BOVSoundHeader::kType) return new BOVSoundHeader();
    return RepositoryFactory::create(typeId, domain);
}

void BOVSRepository::InstallItemFactory()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static OVSItemFactory factory;
        OV::GP::Version version;
        version.majorNumber = 7;
        version.hasBuild = true;
        // The application module starts the library with the program's own record.
        if (!isInitialised())
            init(kAppCode, version, &getRepositoryFactory());
        setItemFactory(&factory);
    });
}

// The library's own factory makes the root; the application's items are made
// while reading and building, after this.
BOVSRepository::BOVSRepository() { InstallItemFactory(); }

BOVSRepository::~BOVSRepository() = default;

bool BOVSRepository::Read(OV::GP::Stream& stream)
{
    ReadContext context(&deferred_);
    return isOk(load(stream, context));
}

bool BOVSRepository::Read(const OV::GP::FilePath& path)
{
    return Read(path, 0, 0, 0);
}

bool BOVSRepository::Read(const OV::GP::FilePath& path, uint32_t mode, uint32_t typeId, uint32_t domain)
{
    ReadContext context(&deferred_);
    context.setFilter(typeId, domain, mode);
    if (!isOk(load(path, context))) return false;
    repositoryType_ = kTypeFromFile;
    // With the subpath: the items a filtered read left are read later from
    // the same element, not from the container that holds it.
    filePath_ = path.fullPath() + path.subPath();
    return true;
}

bool BOVSRepository::Write(OV::GP::Stream& stream) { return isOk(save(stream)); }

bool BOVSRepository::Write(const OV::GP::FilePath& path) { return isOk(save(path)); }

bool BOVSRepository::ReadItemData(Item* item)
{
    if (item == nullptr || filePath_.empty()) return false;
    return loadDeferred(OV::SOUND::HItem(item), OV::GP::FilePath(filePath_), deferred_, -1);
}

Item* BOVSRepository::CreateItem(Item* parent, uint32_t typeId, uint32_t domain)
{
    return (parent != nullptr ? parent : getRoot().get())->createChild(typeId, domain);
}

BOVSoundPreset* BOVSRepository::GetPatchItem() const
{
    return dynamic_cast<BOVSoundPreset*>(getRoot()->findFirstOfKind(BOVSoundPreset::kType, kAppItemDomain));
}

BOVSoundHeader* BOVSRepository::GetHeaderItem() const
{
    if (BOVSoundPreset* preset = GetPatchItem())
        if (BOVSoundHeader* header = preset->GetSoundHeader()) return header;
    return dynamic_cast<BOVSoundHeader*>(getRoot()->findFirstOfKind(BOVSoundHeader::kType, kAppItemDomain));
}

SoundInfoItem* BOVSRepository::GetSoundInfoItem() const
{
    if (BOVSoundPreset* preset = GetPatchItem())
        if (SoundInfoItem* info = preset->getSoundInfoItem()) return info;
    return dynamic_cast<SoundInfoItem*>(getRoot()->findFirstOfKind(kTypeSoundInfoItem, kDomain));
}

ControllerAssignmentList* BOVSRepository::GetControllerPages() const
{
    BOVSoundPreset* preset = GetPatchItem();
    return preset != nullptr ? preset->getControllerAssignments() : nullptr;
}

bool BOVSRepository::GetIdentifier(std::array<uint8_t, 16>& out) const
{
    BOVSoundPreset* preset = GetPatchItem();
    if (preset == nullptr) return false;
    out = preset->getUuid();
    return true;
}

bool BOVSRepository::SetIdentifier(const std::array<uint8_t, 16>& identifier)
{
    BOVSoundPreset* preset = GetPatchItem();
    if (preset == nullptr) return false;
    preset->setUuid(identifier);
    return true;
}
