/*
 * Brings the engine up and down and answers the product queries. init builds the databases in the
 * order in which they need each other; deInit ends the scans before it drops them. The product
 * queries go in through enterProductQuery, which waits out a running scan and hands the caller
 * productDbMutex_ locked, and they answer kResultNotScanned until a product scan has succeeded.
 * Clients are plain pointers, called back through notifyClients.
 */
#include "productregistry/Engine.h"

#include "productregistry/EngineDB.h"
#include "productregistry/JSONDistDBCategoryCache.h"
#include "productregistry/ProductDB.h"
#include "productregistry/ProductInfoDB.h"
#include "productregistry/ProductScan.h"
#include "productregistry/TaskScheduler.h"
#include "productregistry/ResourceManager.h"

#include <utility>

namespace OV::VT3 {

// Lives as long as the engine: deInit clears it but keeps the object, so a later init can hand it
// to a new ProductDB.
Engine::Engine() : productInfoDB_(std::make_shared<ProductInfoDB>()) {}

Engine::~Engine() = default;

void Engine::init()
{
    std::lock_guard lock(productDbMutex_);
    if (initialised_)
        return;
    setUpLogging();
    log("Engine::init", 4);
    engineDB_ = std::make_shared<EngineDB>(engineDatabasePath());
    resourceManager_ = std::make_shared<ResourceManager>(engineDB_, std::string());
    resourceManager_->addFileResourceType("image", {"png", "jpg"});
    resourceManager_->addFileResourceType("database", {"db"});
    resourceManager_->addFileResourceType("dist_database", {"json"});
    productDB_ = std::make_unique<ProductDB>(productInfoDB_, engineDB_, resourceManager_);
    setState(kStateInitialising, true);
    // One worker at first; it grows only when work waits for a free one.
    TaskScheduler::instance().start(4);
    OperationManager::instance().enable();
    OperationManager::instance().registerClient(this);
    // Set before the ready state is announced, so a client that reacts with a query gets past the
    // initialised_ check.
    initialised_ = true;
    log("Engine initialized", 6);
    setState(kStateReady, true);
}

// A step passes when the old or the new state is kStateReady: kStateReady to kStateDeInitialising
// is accepted, kStateDeInitialising to kStateNotInitialised is refused and logged.
bool Engine::setState(int32_t state, bool notify)
{
    log("Engine::setState " + std::to_string(state), 4);
    int32_t previous = kStateNotInitialised;
    {
        std::lock_guard lock(stateMutex_);
        previous = state_;
        if (previous != kStateReady && state != kStateReady) {
            log("Engine::setState - could not set state", 2);
            return false;
        }
        state_ = state;
    }
    // Runs after stateMutex_ is released, so a client may call back into code that takes it.
    if (previous != state && notify) {
        NotificationData changed;
        notifyClients(kNotifyStateChanged, changed);
    }
    return true;
}

void Engine::deInit()
{
    log("Engine::deInit", 4);
    setState(kStateDeInitialising, false);
    // No scan runs once this returns.
    cancelOperations(true);
    // Comes after the product scans have ended, because a scan that succeeds starts a resource
    // scan from its finish handler.
    OperationManager::instance().stop();
    resourceScanOperationId_ = 0;
    {
        // Must not be held while cancelOperations waits: scanProducts needs this mutex to get to
        // its end, so both threads would hang.
        std::lock_guard lock(productDbMutex_);
        initialised_ = false;
        productsScanned_ = false;
        productInfosLoaded_ = false;
        productDB_.reset();
        resourceManager_.reset();
        engineDB_.reset();
        productInfoDB_->clear();
    }
    {
        // A later start may find other resources: its first query makes a new cache.
        std::lock_guard lock(categoryMutex_);
        categoryCache_.reset();
    }
    // Its last handlers hold the databases: they go before the log ends.
    TaskScheduler::instance().stop();
    StandardLogger::instance().endLog();
    // Written directly, since setState refuses this step.
    state_ = kStateNotInitialised;
}

// The gate comes before the mutex, as in changeInstalledProduct. A scan holds the gate and then
// takes productDbMutex_, so a query waiting at the gate with the mutex in hand would block it for
// good. The caller's lock stays held until it goes out of scope.
int32_t Engine::enterProductQuery(std::unique_lock<std::recursive_mutex>& lock)
{
    // Waits for a running scan; under the lock a de-initialisation cannot take
    // the databases away meanwhile.
    accessGate_.passShared();
    lock = std::unique_lock(productDbMutex_);
    if (!initialised_)
        return kResultNotInitialised;
    return productsScanned_ ? kResultOk : kResultNotScanned;
}

int32_t Engine::getRelevantProducts(uint32_t applicationId, const Version& applicationVersion, std::vector<Uuid>& list,
                                    bool includeSuperseded)
{
    if (isLogging(4))
        log("Engine::getRelevantProducts (" + std::to_string(applicationId) + ", " +
                (includeSuperseded ? "true" : "false") + ")",
            4);
    std::unique_lock<std::recursive_mutex> lock;
    if (const int32_t entered = enterProductQuery(lock); entered != kResultOk)
        return entered;
    list = productDB_->getRelevantProducts(applicationId, applicationVersion, includeSuperseded);
    return kResultOk;
}

int32_t Engine::findProduct(const Uuid& upid, std::shared_ptr<const Product>& product)
{
    std::unique_lock<std::recursive_mutex> lock;
    if (const int32_t entered = enterProductQuery(lock); entered != kResultOk)
        return entered;
    std::shared_ptr<const Product> found = productDB_->find(upid);
    if (found == nullptr)
        return kResultNoSuchProduct;
    product = std::move(found);
    return kResultOk;
}

int32_t Engine::getNumInstalledProducts(uint64_t& count, bool includeSuperseded)
{
    log(std::string("Engine::getNumInstalledProducts (getSuperseded=") + (includeSuperseded ? "true" : "false") + ")", 4);
    std::unique_lock<std::recursive_mutex> lock;
    if (const int32_t entered = enterProductQuery(lock); entered != kResultOk)
        return entered;
    uint64_t installed = 0;
    // With three entries, one of them superseded, this gives 2, or 3 with includeSuperseded.
    for (const std::shared_ptr<Product>& entry : productDB_->installedEntries())
        installed += includeSuperseded || !entry->superseded ? 1 : 0;
    count = installed;
    return kResultOk;
}

// More than a lookup: a product known only by its info record gets an entry in productDB_ made
// from that record, so this call can change the database.
int32_t Engine::getProduct(const Uuid& upid)
{
    log("Engine::getProduct (UPID=" + uuidToText(upid) + ")", 4);
    std::unique_lock<std::recursive_mutex> lock;
    if (const int32_t entered = enterProductQuery(lock); entered != kResultOk)
        return entered;
    if (productDB_->find(upid) != nullptr)
        return kResultOk;
    const ProductInfo* record = productInfoDB_->findByUpid(upid);
    if (record == nullptr)
        return kResultNoSuchProduct;
    productDB_->addProductEntry(std::make_shared<Product>(record));
    return kResultOk;
}

// The caller keeps ownership and has to unregister before the client is destroyed. Registering the
// same client twice gives kResultNotApplicable.
int32_t Engine::registerClient(RegistryClient* client)
{
    std::lock_guard lock(clientsMutex_);
    return clients_.insert(client).second ? kResultOk : kResultNotApplicable;
}

int32_t Engine::unregisterClient(RegistryClient* client)
{
    std::lock_guard lock(clientsMutex_);
    return clients_.erase(client) != 0 ? kResultOk : kResultNotApplicable;
}

// The mutex is held through the whole round, so an unregisterClient on another thread returns only
// when no call to that client from here is still running.
void Engine::notifyClients(uint32_t kind, NotificationData& data)
{
    std::lock_guard lock(clientsMutex_);
    for (RegistryClient* client : clients_)
        client->notify(kind, data);
}

int32_t Engine::getResource(const std::string& type, const std::string& productKey, const std::string& name,
                            std::string& path, bool hierarchical)
{
    std::shared_ptr<ResourceManager> resources;
    {
        std::lock_guard lock(productDbMutex_);
        if (!initialised_)
            return kResultNotInitialised;
        // The copied handle keeps the manager alive if deInit runs during the lookup, which then
        // needs no lock.
        resources = resourceManager_;
    }
    return resources->getResource(type, productKey, name, path, hierarchical);
}

} // namespace OV::VT3
