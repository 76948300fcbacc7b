#include "productregistry/ProductDB.h"

#include "productregistry/Engine.h"
#include "productregistry/EngineDB.h"
#include "productregistry/ProductInfoDB.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace OV::VT3 {

ProductDB::ProductDB(std::shared_ptr<ProductInfoDB> infos, std::shared_ptr<EngineDB> engineDB)
    : infos_(std::move(infos)), engineDB_(std::move(engineDB))
{
}

void ProductDB::clear()
{
    registryKeys_.clear();
    entries_.clear();
}

void ProductDB::rescanAll(const std::function<void(const std::string&, size_t, size_t)>& progress)
{
    clear();
    scanInstalledProducts(progress);
}

void ProductDB::scanInstalledProducts(const std::function<void(const std::string&, size_t, size_t)>& progress)
{
    log("ProductDB::scanInstalledProducts", 5);
    std::vector<const ProductInfo*> records = infos_->products();
    std::stable_sort(records.begin(), records.end(),
                     [](const ProductInfo* a, const ProductInfo* b) { return a->internalName < b->internalName; });
    for (size_t index = 0; index < records.size(); ++index) {
        checkProductInstallation(*records[index]);
        if (progress)
            progress(records[index]->name, index, records.size());
    }
    std::erase_if(entries_, [](const auto& entry) {
        return entry.second->installState == kNotInstalled || entry.second->installState == kBundleMember;
    });
    evaluateSupersessions();
}

void ProductDB::evaluateSupersessions()
{
    for (const auto& [upid, entry] : entries_) {
        if (entry->installState != kInstalled || entry->baseInfo->supersessions.empty())
            continue;
        const Version v = entry->versionOfAllTargets();
        for (const auto& [supersededUpid, declaration] : entry->baseInfo->supersessions) {
            const auto other = entries_.find(supersededUpid);
            if (other != entries_.end() && entry->supersedes(supersededUpid, v, other->second->versionOfAllTargets()))
                entry->supersededEntries.insert(other->second.get());
        }
    }
    for (const auto& [upid, entry] : entries_) {
        for (Product* supersededEntry : entry->supersededEntries) {
            supersededEntry->superseded = true;
            log(fmt::format("Found supersession: installed product '{}' (version = {}, UPID = {}) is superseded by "
                            "installed product '{}' (version = {}, UPID = {})",
                            supersededEntry->info->name, supersededEntry->versionOfAllTargets().toString(),
                            uuidToText(supersededEntry->info->upid), entry->info->name,
                            entry->versionOfAllTargets().toString(), uuidToText(entry->info->upid)),
                3);
        }
    }
}

void ProductDB::scanProduct(const Uuid& upid)
{
    const ProductInfo* record = infos_->findByUpid(upid);
    for (const int32_t kind : {kPathSharedFolder, kPathSharedFolderX86}) {
        GP::FilePath folder;
        if (record != nullptr || !Engine::instance().getPath(kind, folder))
            continue;
        infos_->loadProductInfosFromDirectory(folder, true);
        record = infos_->findByUpid(upid);
    }
    if (record != nullptr)
        checkProductInstallation(*record);
}

bool ProductDB::checkProductInstallation(const ProductInfo& record)
{
    if (const auto found = entries_.find(record.upid); found != entries_.end()) {
        found->second->scanProductInstallation();
        return true;
    }
    auto entry = std::make_shared<Product>(&record);
    entry->scanProductInstallation();
    if (entry->installState == kNotInstalled)
        return false;
    addProductEntry(std::move(entry));
    return true;
}

void ProductDB::addProductEntry(std::shared_ptr<Product> entry)
{
    log("adding product to db (id=" + uuidToText(entry->info->upid) + "): " + entry->info->internalName, 6);
    registerProduct(entry);
}

void ProductDB::registerProduct(const std::shared_ptr<Product>& entry)
{
    const std::string upid = uuidToText(entry->info->upid);
    const Version current = entry->currentVersion();
    std::string text;
    Version recorded;
    if (entry->installState == kBundleMember) {
        entry->installChange = kChangeBundleMember;
        text = "Product is part of a bundle but is not installed (id=" + upid + " v.0.0.0.0 -> v." +
               current.toString() + "): ";
    } else if (engineDB_ == nullptr || engineDB_->getInstalledVersion(entry->info->upid, recorded) != 0) {
        entry->installChange = kChangeNew;
        text = "Product is a new installation (id=" + upid + " v" + current.toString() + "): ";
    } else if (recorded < current) {
        entry->installChange = kChangeUpdated;
        text = "Product was updated (id=" + upid + " v." + recorded.toString() + " -> v." + current.toString() + "): ";
    } else {
        entry->installChange = kChangeNone;
        text = "Product was already installed (id=" + upid + " v." + current.toString() + "): ";
    }
    log(text + entry->info->internalName, 6);
    registryKeys_.insert(entry->registryKey);
    entries_.emplace(entry->info->upid, entry);
}

int32_t ProductDB::removeProduct(const Uuid& upid)
{
    log("ProductDB::removeProduct: " + uuidToText(upid), 5);
    return entries_.erase(upid) != 0 ? 0 : 12;
}

std::vector<std::shared_ptr<Product>> ProductDB::installedEntries() const
{
    std::vector<std::shared_ptr<Product>> list;
    for (const auto& [upid, entry] : entries_)
        if (entry->installState == kInstalled || entry->installState == kFactoryLibrary)
            list.push_back(entry);
    return list;
}

std::shared_ptr<const Product> ProductDB::find(const Uuid& upid) const
{
    const auto found = entries_.find(upid);
    return found == entries_.end() ? nullptr : found->second;
}

std::vector<Uuid> ProductDB::getRelevantProducts(uint32_t applicationId, const Version& applicationVersion,
                                                 bool includeSuperseded) const
{
    log("ProductDB::getRelevantProducts", 5);
    std::vector<const Product*> relevant;
    for (const auto& [upid, entry] : entries_) {
        const uint32_t type = entry->info->type;
        if (type != kTypeUndefined && type != kTypeContent)
            continue;
        if (entry->installState != kInstalled && entry->installState != kFactoryLibrary)
            continue;
        if ((entry->superseded && !includeSuperseded) ||
            !entry->info->isRelevantFor(applicationId, applicationVersion, entry->installedVersion()))
            continue;
        relevant.push_back(entry.get());
    }
    std::stable_sort(relevant.begin(), relevant.end(),
                     [](const Product* a, const Product* b) { return a->displayName() < b->displayName(); });
    std::vector<Uuid> list;
    for (const Product* entry : relevant)
        list.push_back(entry->info->upid);
    return list;
}

} // namespace OV::VT3
