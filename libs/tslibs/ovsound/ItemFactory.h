#pragma once
// Item creation by identity (type id, domain tag), and the generic fallback
// that keeps the levels of an unknown class so they survive a read and a write.

#include "tslibs/ovsound/Item.h"

namespace OV::SOUND {

class ItemFactory {
public:
    virtual ~ItemFactory() = default;
    // A detached new item, or null for an unknown identity.
    virtual Item* create(uint32_t typeId, uint32_t domain);
    virtual Item* createGeneric(const HeaderEntries& entries);
};

class RepositoryFactory : public ItemFactory {
public:
    Item* create(uint32_t typeId, uint32_t domain) override;
    Item* createGeneric(const HeaderEntries& entries) override;
};

RepositoryFactory& getRepositoryFactory();
// Replaces the installed factory (not owned).
void setItemFactory(ItemFactory* factory);
// The installed factory; the repository factory until one is installed.
ItemFactory& installedFactory();

// True when some entry has the library domain and the type id (searched from the last).
bool containsType(const HeaderEntries& entries, uint32_t typeId);

} // namespace OV::SOUND
