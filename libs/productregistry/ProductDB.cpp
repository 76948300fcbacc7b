#include "productregistry/ProductDB.h"

#include "productregistry/Engine.h"
#include "productregistry/EngineDB.h"
#include "productregistry/ProductInfoDB.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace OV::VT3 {

ProductDB::ProductDB(std::shared_ptr<ProductInfoDB> infos, std::shared_ptr<EngineDB> engineDB,
                     std::shared_ptr<ResourceManager> resources)
    : infos_(std::move(infos)), engineDB_(std::move(engineDB)), resources_(std::move(resources))
{
}

void ProductDB::clear()
{
    registryKeys_.clear();
    // Entries handed out outlive the database's: none keeps pointers to the others.
    for (const auto& [upid, entry] : entries_)
        entry->forgetRelations();
    entries_.clear();
    imagePaths_.clear();
    images_.clear();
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
    assignBundleMembers();
    const bool hostInstalled = std::any_of(entries_.begin(), entries_.end(), [](const auto& entry) {
        return entry.second->info->hostMode == 1;
    });
    for (const auto& [upid, entry] : entries_)
        if (entry->installState == kEngineOnly)
            entry->installState = hostInstalled ? kInsideHost : kNotInstalled;
    std::set<const Product*> erased;
    std::erase_if(entries_, [&erased](const auto& entry) {
        if (entry.second->installState != kNotInstalled && entry.second->installState != kBundleMember)
            return false;
        entry.second->forgetRelations();
        erased.insert(entry.second.get());
        return true;
    });
    // The entries left keep no pointer to an erased one.
    for (const auto& [upid, entry] : entries_) {
        std::erase_if(entry->members, [&erased](const Product* member) { return erased.count(member) != 0; });
        if (erased.count(entry->bundle) != 0)
            entry->bundle = nullptr;
    }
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
    resolveDisplayNameConflict(*entry);
    const std::string& name = entry->baseInfo->name;
    entry->legacyBundle =
        entry->info->isBundle() && (name == "OV Totalia 2" || name == "Totalia 3" || name == "OV Totalia Essentials");
    // An entry of a UPID present already is dropped, and makes nothing more.
    if (registerProduct(entry))
        addFactoryLibraryProduct(*entry);
}

namespace {

// 0 the internal name is the name, 1 it differs on a bundle, 2 it differs otherwise.
int nameRank(const Product& product)
{
    if (product.info->internalName == product.info->name)
        return 0;
    return product.info->isBundle() ? 1 : 2;
}

} // namespace

void ProductDB::resolveDisplayNameConflict(Product& added)
{
    const std::string name = added.displayName();
    Product* other = nullptr;
    for (const auto& [upid, entry] : entries_)
        if (entry.get() != &added && entry->displayName() == name)
            other = entry.get();
    if (other == nullptr)
        return;
    log("Naming conflict: " + name, 6);
    int n = nameRank(added);
    int x = nameRank(*other);
    if (n == x && n != 0) {
        if (added.info->value > other->info->value)
            ++x;
        else
            ++n;
    }
    if (n == 0 && x == 0) {
        log("No internal names given for conflicting products", 1);
        return;
    }
    if (n > x) {
        added.useInternalName = true;
        log("Setting display name for new product: " + added.displayName(), 7);
    } else {
        other->useInternalName = true;
        log("Setting display name for existing product: " + other->displayName(), 7);
    }
}

void ProductDB::assignBundleMembers()
{
    log("ProductDB::assignBundleMembers", 5);
    for (const auto& [upid, bundle] : entries_) {
        if (!bundle->info->isBundle())
            continue;
        log("ProductDB::assignBundleMembers: " + bundle->displayName(), 5);
        // A member key names a product by its registry key or its name.
        for (const std::string& key : bundle->baseInfo->bundleMemberKeys) {
            for (const auto& [memberUpid, member] : entries_) {
                if (member == bundle || (member->registryKey != key && member->info->name != key))
                    continue;
                log("assigning member to bundle: " + member->displayName(), 7);
                if (member->bundle != nullptr)
                    member->bundle->members.erase(member.get());
                bundle->members.insert(member.get());
                member->bundle = bundle.get();
                if (bundle->installState == kPossiblyBundle)
                    bundle->installState = kInstalled;
                if (member->installState == kNotInstalled || member->installState == kEngineOnly)
                    member->installState = kBundleMember;
            }
        }
    }
    for (const auto& [upid, bundle] : entries_) {
        if (!bundle->info->isBundle())
            continue;
        const bool memberInstalled = std::any_of(bundle->members.begin(), bundle->members.end(),
                                                 [](const Product* member) { return member->installState == kInstalled; });
        if (memberInstalled || bundle->legacyBundle) {
            bundle->installState = kInstalled;
        } else {
            log("No bundle members detected for " + bundle->info->internalName, 7);
            bundle->installState = kNotInstalled;
        }
    }
}

bool ProductDB::registerProduct(const std::shared_ptr<Product>& entry)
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
    return entries_.emplace(entry->info->upid, entry).second;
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

Product* ProductDB::findForChange(const Uuid& upid)
{
    const auto found = entries_.find(upid);
    return found == entries_.end() ? nullptr : found->second.get();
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
