#include "tslibs/ovsound/ItemFactory.h"

#include "tslibs/ovsound/GenericItem.h"
#include "tslibs/ovsound/ContainerItems.h"
#include "tslibs/ovsound/LibraryItems.h"
#include "tslibs/ovsound/ResourceItems.h"

#include <atomic>

namespace OV::SOUND {

namespace {

std::atomic<ItemFactory*> gInstalled{nullptr};
AuthoringApp gAuthoringApp;
bool gInitialised = false;

template <class T>
Item* makeGeneric(const HeaderEntries& entries)
{
    return new GenericItem<T>(entries);
}

} // namespace

bool containsType(const HeaderEntries& entries, uint32_t typeId)
{
    for (size_t i = entries.size(); i-- > 0;)
        if (entries[i].domain == kDomain && entries[i].typeId == typeId) return true;
    return false;
}

Item* ItemFactory::create(uint32_t typeId, uint32_t domain)
{
    return typeId == kTypeItem && domain == kDomain ? new Item() : nullptr;
}

Item* ItemFactory::createGeneric(const HeaderEntries& entries)
{
    return makeGeneric<Item>(entries);
}

Item* RepositoryFactory::create(uint32_t typeId, uint32_t domain)
{
    if (domain != kDomain) return nullptr;
    switch (typeId) {
    case kTypeItem: return new Item();
    case kTypeBank: return new Bank();
    case kTypePreset: return new Preset();
    case kTypeBankContainer: return new BankContainer();
    case kTypePresetContainer: return new PresetContainer();
    case kTypeBinaryChunkItem: return new BinaryChunkItem();
    case kTypeOpaqueBlockItem: return new OpaqueBlockItem();
    case kTypeSoundInfoItem: return new SoundInfoItem();
    case kTypePresetChunkItem: return new PresetChunkItem();
    case kTypeExternalFileReference: return new ExternalFileReference();
    case kTypeResources: return new Resources();
    case kTypeAudioSampleItem: return new AudioSampleItem();
    case kTypeInternalResourceReferenceItem: return new InternalResourceReferenceItem();
    case kTypePictureItem: return new PictureItem();
    case kTypeSubtreeItem: return new SubtreeItem();
    case kTypeAppSpecific: return new AppSpecific();
    case kTypeRepositoryRoot: return new RepositoryRoot();
    case kTypeAutomationParameters: return new AutomationParameters();
    case kTypeControllerAssignments: return new ControllerAssignments();
    case kTypeModule: return new Module();
    case kTypeModuleBank: return new ModuleBank();
    default: return nullptr;
    }
}

Item* RepositoryFactory::createGeneric(const HeaderEntries& entries)
{
    // The order decides, not the nearness of the base class: an unknown class
    // derived from a picture is carried as a binary chunk item.
    using Maker = Item* (*)(const HeaderEntries&);
    static const std::pair<uint32_t, Maker> order[] = {
        {kTypePreset, makeGeneric<Preset>},
        {kTypeBank, makeGeneric<Bank>},
        {kTypeBankContainer, makeGeneric<BankContainer>},
        {kTypePresetContainer, makeGeneric<PresetContainer>},
        {kTypePresetChunkItem, makeGeneric<PresetChunkItem>},
        {kTypeBinaryChunkItem, makeGeneric<BinaryChunkItem>},
        {kTypeOpaqueBlockItem, makeGeneric<OpaqueBlockItem>},
        {kTypeSoundInfoItem, makeGeneric<SoundInfoItem>},
        {kTypeExternalFileReference, makeGeneric<ExternalFileReference>},
        {kTypeResources, makeGeneric<Resources>},
        {kTypeInternalResourceReferenceItem, makeGeneric<InternalResourceReferenceItem>},
        {kTypeAudioSampleItem, makeGeneric<AudioSampleItem>},
        {kTypePictureItem, makeGeneric<PictureItem>},
        {kTypeSubtreeItem, makeGeneric<SubtreeItem>},
        {kTypeAppSpecific, makeGeneric<AppSpecific>},
        {kTypeRepositoryRoot, makeGeneric<RepositoryRoot>},
        {kTypeAutomationParameters, makeGeneric<AutomationParameters>},
        {kTypeControllerAssignments, makeGeneric<ControllerAssignments>},
        {kTypeModule, makeGeneric<Module>},
        {kTypeModuleBank, makeGeneric<ModuleBank>},
    };
    for (const auto& [typeId, maker] : order)
        if (containsType(entries, typeId)) return maker(entries);
    return ItemFactory::createGeneric(entries);
}

RepositoryFactory& getRepositoryFactory()
{
    static RepositoryFactory factory;
    return factory;
}

void setItemFactory(ItemFactory* factory) { gInstalled.store(factory); }

ItemFactory& installedFactory()
{
    ItemFactory* factory = gInstalled.load();
    return factory != nullptr ? *factory : getRepositoryFactory();
}

void init(uint32_t appCode, const GP::Version& version, ItemFactory* factory)
{
    gAuthoringApp.code = appCode;
    gAuthoringApp.version = version;
    gInitialised = true;
    if (factory != nullptr) setItemFactory(factory);
}

void shutdown()
{
    gInitialised = false;
    gAuthoringApp = AuthoringApp{};
}

const AuthoringApp& authoringApp() { return gAuthoringApp; }

} // namespace OV::SOUND
