#include "productregistry/ProductResourceScan.h"

#include "productregistry/EngineDB.h"
#include "productregistry/Product.h"
#include "productregistry/ResourceManager.h"

#include <fmt/format.h>

namespace OV::VT3 {

ResourceScanItem::ResourceScanItem(const Product& entry)
    : upid(entry.info->upid),
      upidInvalid(entry.info->upidInvalid),
      changed(entry.installChange == kChangeNew || entry.installChange == kChangeUpdated),
      version(entry.currentVersion())
{
    if (!entry.contentDir.empty())
        folders.push_back(entry.contentDir);
    if (const auto target = entry.targets.find(1); target != entry.targets.end() && !target->second.folder.empty())
        folders.push_back(target->second.folder);
    sharedNames.push_back(entry.info->name);
    for (const std::string& name : {entry.info->internalName, entry.baseInfo->name})
        if (name != sharedNames.back())
            sharedNames.push_back(name);
}

bool ResourceScanItem::operator==(const ResourceScanItem& other) const
{
    return upid == other.upid && version == other.version && folders == other.folders &&
           sharedNames == other.sharedNames;
}

ProductResourceScanDef::ProductResourceScanDef(std::vector<ResourceScanItem> items,
                                               std::shared_ptr<ResourceManager> resources,
                                               std::shared_ptr<EngineDB> engineDB, std::string sharedBase)
    : items_(std::move(items)),
      resources_(std::move(resources)),
      engineDB_(std::move(engineDB)),
      sharedBase_(std::move(sharedBase))
{
}

std::shared_ptr<Operation2> ProductResourceScanDef::createOperation() const
{
    return std::make_shared<ProductResourceScan>(items_, resources_, engineDB_, sharedBase_);
}

ProductResourceScan::ProductResourceScan(std::vector<ResourceScanItem> items,
                                         std::shared_ptr<ResourceManager> resources,
                                         std::shared_ptr<EngineDB> engineDB, std::string sharedBase)
    : Operation2(kResourceScanKind),
      resources_(std::move(resources)),
      engineDB_(std::move(engineDB)),
      sharedBase_(std::move(sharedBase))
{
    GP::FilePath local;
    local.setFolderPath(resources_->localFolder(), true);
    if (!local.folderExists()) {
        engineDB_->clearResourceCache();
        items_ = std::move(items);
    } else {
        for (ResourceScanItem& item : items)
            if (!item.upidInvalid && item.changed)
                items_.push_back(std::move(item));
    }
    log(fmt::format("ProductResourceScan::ProductResourceScan : {} products need rescan", items_.size()), 5);
}

bool ProductResourceScan::isSameRequest(const Operation2& other) const
{
    const auto* scan = dynamic_cast<const ProductResourceScan*>(&other);
    return scan != nullptr && scan->engineDB_ == engineDB_ && scan->items_ == items_;
}

void ProductResourceScan::onStartImpl()
{
    log("ProductResourceScan::onStartImpl", 5);
    perform();
}

void ProductResourceScan::perform()
{
    log("ProductResourceScan::perform : started product resource scan", 5);
    for (const ResourceScanItem& item : items_) {
        // A scan started meanwhile waits for this one: it stops between products.
        if (cancelRequested())
            break;
        bool failed = false;
        GP::FilePath folder;
        for (const std::string& text : item.folders) {
            log(fmt::format("ProductResourceScan::perform : {}", text), 5);
            folder.setFolderPath(text, true);
            failed = !resources_->scan(folder) || failed;
        }
        if (!scanSharedFolder(item))
            continue;
        if (!failed && !item.upidInvalid)
            engineDB_->setInstalledVersion(item.upid, item.version);
    }
    log("ProductResourceScan::perform : end of product resource scan", 5);
    finish(0, nullptr, false);
}

bool ProductResourceScan::scanSharedFolder(const ResourceScanItem& item)
{
    // No base folder, no scan: a bare name would be a folder of the working directory.
    if (sharedBase_.empty())
        return true;
    GP::FilePath folder;
    for (const std::string& name : item.sharedNames) {
        // A name is one folder below the base, never a way out of it.
        if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
            name == "." || name == "..")
            continue;
        folder.setFolderPath(sharedBase_ + name, true);
        if (folder.folderExists()) {
            log(fmt::format("ProductResourceScan::perform : {}", folder.text()), 5);
            return resources_->scan(folder);
        }
        log(fmt::format("ProductResourceScan::perform : {} does not exist", folder.text()), 2);
    }
    return true;
}

} // namespace OV::VT3
