/*
 * Runs the product scans and the resource scan that follows them. startScan takes accessGate_,
 * lists the operation and starts a ProductScan, whose phases call back into loadProductInfos and
 * scanProducts; handleScanFinished sets the flags the queries read, gives the gate back and tells
 * the clients. The gate is thus taken in one method and released in another, and every way out of
 * startScan before the scan runs has to release it itself. The resource scan works outside the
 * gate on copied data.
 */
#include "productregistry/Engine.h"

#include "productregistry/EngineDB.h"
#include "productregistry/Product.h"
#include "productregistry/ProductDB.h"
#include "productregistry/ProductInfoDB.h"
#include "productregistry/ProductResourceScan.h"
#include "productregistry/ProductScan.h"
#include "productregistry/ResourceManager.h"

#include <fmt/format.h>

#include <utility>

namespace OV::VT3 {

int32_t Engine::startCompleteScan(RegistryClient* client, int32_t& operationId, bool wait)
{
    log("Engine::startCompleteScan", 4);
    return startScan(client, operationId, kCompleteScan, std::string(), Uuid{}, wait);
}

int32_t Engine::startLoadProductInfos(RegistryClient* client, int32_t& operationId, const std::string& path, bool wait)
{
    log("Engine::startLoadProductInfos", 4);
    return startScan(client, operationId, kLoadProductInfos, path, Uuid{}, wait);
}

int32_t Engine::startProductScan(RegistryClient* client, int32_t& operationId, const Uuid& upid, bool wait)
{
    log("Engine::startProductScan", 4);
    // Before init this check is passed over, so that startScan gives the more exact
    // kResultNotInitialised.
    if (initialised_ && !productInfosLoaded_)
        return kResultNothingLoaded;
    return startScan(client, operationId, kSingleProductScan, std::string(), upid, wait);
}

int32_t Engine::startScan(RegistryClient* client, int32_t& operationId, int32_t kind, const std::string& path,
                          const Uuid& target, bool wait)
{
    if (!initialised_)
        return kResultNotInitialised;
    // Does not wait: while another scan or a change of an installed product holds the gate, the
    // caller gets kResultBusy at once.
    if (!accessGate_.tryTakeExclusive())
        return kResultBusy;
    // The gate does not hold back a resource scan, so one still at work has to be cancelled
    // explicitly.
    abortResourceScan();
    // Can be true although the gate was free: handleScanFinished releases the gate before it takes
    // its operation off the list.
    if (findOperationOfKind(kind) != nullptr) {
        accessGate_.releaseExclusive();
        return kResultSameKindRunning;
    }
    ProductScan::Phases phases;
    // Path and target are captured by value, because without wait the caller's arguments may be
    // gone when the phase runs.
    phases.loadProductInfos = [this, path] { loadProductInfos(path); };
    phases.scanProducts = [this, kind, target] { scanProducts(kind, target); };
    phases.finished = [this](ProductScan& scan, int32_t result) { handleScanFinished(scan, result); };
    auto scan = std::make_shared<ProductScan>(kind, std::move(phases));
    {
        std::lock_guard lock(operationsMutex_);
        // Listed before the start: a quick scan could otherwise finish first, find no entry and
        // leave its client without a message.
        operations_[scan->id()] = {scan, client};
    }
    if (const int32_t started = scan->start(); started != 0) {
        {
            std::lock_guard lock(operationsMutex_);
            operations_.erase(scan->id());
        }
        accessGate_.releaseExclusive();
        return started;
    }
    operationId = scan->id();
    if (!wait)
        return kResultOk;
    // The shared handle keeps the scan whole while its result is read.
    scan->wait();
    return scan->result();
}

void Engine::loadProductInfos(const std::string& path)
{
    if (!path.empty()) {
        const GP::FilePath given(path);
        GP::FilePath folder;
        folder.setFolderPath(path, true);
        // Read as a single file when something exists at the path and it is no folder. Anything
        // else, a missing path included, is taken as a folder.
        if (given.exists() && !folder.folderExists())
            productInfoDB_->readProductInfo(given, false);
        else
            productInfoDB_->loadProductInfosFromDirectory(folder, false);
        return;
    }
    GP::FilePath database;
    getPath(kPathProductsDatabase, database);
    productInfoDB_->loadProductInfoDB(database.text());
    GP::FilePath conf;
    // The conf folder is a fallback, read when loading the database found no hints file.
    if (!productInfoDB_->hintsFileFound() && getPath(kPathConfFolder, conf))
        productInfoDB_->loadProductInfosFromDirectory(conf, false);
}

void Engine::scanProducts(int32_t kind, const Uuid& target)
{
    // Held for the whole scan, so getResource, which does not pass the gate, waits here as well.
    std::lock_guard lock(productDbMutex_);
    if (productDB_ == nullptr)
        return;
    if (kind == kCompleteScan)
        productDB_->rescanAll();
    else
        productDB_->scanProduct(target);
}

void Engine::handleScanFinished(ProductScan& scan, int32_t result)
{
    // Flags only for a scan that ran to its end: a cancelled one leaves the
    // queries answering that nothing was scanned yet.
    if (result == kResultOk) {
        if (scan.kind() == kLoadProductInfos || scan.kind() == kCompleteScan)
            productInfosLoaded_ = true;
        if (scan.kind() == kSingleProductScan || scan.kind() == kCompleteScan) {
            productsScanned_ = true;
            startResourceScan();
        }
    }
    // The flags are set by now, so a query let through here already sees the new scan. Releasing
    // before the clients are told lets them query from their callback.
    accessGate_.releaseExclusive();
    std::shared_ptr<ProductScan> previous;
    {
        std::lock_guard lock(operationsMutex_);
        const auto entry = operations_.find(scan.id());
        // The entry is gone when cancelOperations removed it; then no client is told.
        if (entry == operations_.end())
            return;
        if (entry->second.client != nullptr)
            entry->second.client->queueNotification({scan.id(), scan.kind(), 3, result});
        // The scan is still inside this handler, so its handle is parked here and not dropped; the
        // one parked before it is let go instead.
        previous = std::exchange(lastFinishedOperation_, entry->second.scan);
        operations_.erase(entry);
    }
    // Dropped outside the lock: dropping waits for that scan's thread.
    previous.reset();
    if (scan.kind() == kLoadProductInfos || scan.kind() == kSingleProductScan || scan.kind() == kCompleteScan) {
        NotificationData finished;
        notifyClients(kNotifyScanFinished, finished);
    }
}

// Without remove the scans are just asked to stop and still finish through handleScanFinished.
// With remove the list is emptied and the call returns after they have ended.
int32_t Engine::cancelOperations(bool remove)
{
    std::vector<std::shared_ptr<ProductScan>> removed;
    {
        std::lock_guard lock(operationsMutex_);
        for (auto& [id, entry] : operations_) {
            entry.scan->requestCancel();
            if (remove)
                removed.push_back(entry.scan);
        }
        if (remove) {
            operations_.clear();
            if (lastFinishedOperation_ != nullptr)
                removed.push_back(std::move(lastFinishedOperation_));
        }
    }
    // Waits outside operationsMutex_, which handleScanFinished needs before a scan can end.
    for (const std::shared_ptr<ProductScan>& scan : removed)
        scan->wait();
    return kResultOk;
}

std::shared_ptr<ProductScan> Engine::findOperationOfKind(int32_t kind)
{
    std::lock_guard lock(operationsMutex_);
    for (const auto& [id, entry] : operations_)
        if (entry.scan->kind() == kind)
            return entry.scan;
    return nullptr;
}

int32_t Engine::startResourceScan()
{
    log("Engine::startResourceScan", 4);
    if (!initialised_)
        return kResultNotInitialised;
    if (!productsScanned_)
        return kResultNothingLoaded;
    std::vector<ResourceScanItem> items;
    std::string sharedBase;
    std::shared_ptr<ResourceManager> resources;
    std::shared_ptr<EngineDB> engineDB;
    {
        std::lock_guard lock(productDbMutex_);
        // A de-initialisation may have come between the check of initialised_ and this lock.
        if (productDB_ == nullptr)
            return kResultNotInitialised;
        // The entries are copied into items, so the job needs neither the lock nor the live
        // products.
        for (const std::shared_ptr<Product>& entry : productDB_->installedEntries())
            items.emplace_back(*entry);
        GP::FilePath base;
        if (getPath(kPathMakerSharedFolder, base))
            sharedBase = base.getDirectory(true);
        resources = resourceManager_;
        engineDB = engineDB_;
    }
    int32_t id = 0;
    const int32_t queued = OperationManager::instance().start(
        this, ProductResourceScanDef(std::move(items), std::move(resources), std::move(engineDB), sharedBase), id);
    if (queued == 0)
        resourceScanOperationId_ = id;
    // Turns the answer of OperationManager into a registry result: 3 and 4 both become
    // kResultNothingLoaded, and a value not listed gives 1.
    switch (queued) {
    case 0:
        return kResultOk;
    case 2:
        return kResultNotApplicable;
    case 3:
    case 4:
        return kResultNothingLoaded;
    case 5:
        return kResultSameKindRunning;
    case 6:
        return 24;
    default:
        return 1;
    }
}

void Engine::abortResourceScan()
{
    // 0 means none was started since init. The id of a scan that has ended stays stored, so the
    // abort is logged only when cancel returns 0.
    const int32_t id = resourceScanOperationId_.load();
    if (id != 0 && OperationManager::instance().cancel(this, id, true) == 0)
        log("ResourceScan aborted", 6);
}

// Nothing to do here, but init registers the engine as a client of OperationManager, which calls
// for a handler.
void Engine::onOperationEvent(uint64_t /*key*/, int32_t /*event*/, int32_t /*status*/,
                              std::shared_ptr<const OperationData> /*data*/)
{
}

} // namespace OV::VT3
