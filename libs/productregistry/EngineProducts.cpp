#include "productregistry/Engine.h"

#include "productregistry/EngineDB.h"
#include "productregistry/ProductDB.h"
#include "productregistry/ProductInfoDB.h"

namespace OV::VT3 {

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
    productDB_ = std::make_unique<ProductDB>(productInfoDB_, engineDB_);
    initialised_ = true;
    log("Engine initialized", 6);
}

void Engine::deInit()
{
    log("Engine::deInit", 4);
    {
        std::lock_guard lock(productDbMutex_);
        initialised_ = false;
        productsScanned_ = false;
        productDB_.reset();
        engineDB_.reset();
        productInfoDB_->clear();
    }
    StandardLogger::instance().endLog();
}

int32_t Engine::scanAllProducts()
{
    log("Engine::startCompleteScan", 4);
    std::lock_guard lock(productDbMutex_);
    if (!initialised_)
        return kResultNotInitialised;
    productInfoDB_->loadProductInfoDB("complete scan");
    GP::FilePath conf;
    if (!productInfoDB_->hintsFileFound() && getPath(kPathConfFolder, conf))
        productInfoDB_->loadProductInfosFromDirectory(conf, false);
    productDB_->rescanAll();
    productsScanned_ = true;
    log("Operation complete scan succeeded", 6);
    recordInstalledVersions();
    return kResultOk;
}

void Engine::recordInstalledVersions()
{
    for (const std::shared_ptr<Product>& entry : productDB_->installedEntries()) {
        const bool changed = entry->installChange == kChangeNew || entry->installChange == kChangeUpdated;
        if (changed && !entry->info->upidInvalid)
            engineDB_->setInstalledVersion(entry->info->upid, entry->currentVersion());
    }
}

int32_t Engine::getRelevantProducts(uint32_t applicationId, const Version& applicationVersion, std::vector<Uuid>& list,
                                    bool includeSuperseded)
{
    log("Engine::getRelevantProducts (" + std::to_string(applicationId) + ", " + (includeSuperseded ? "true" : "false") +
            ")",
        4);
    // Under the lock: a de-initialisation cannot take the databases away meanwhile.
    std::lock_guard lock(productDbMutex_);
    if (!initialised_)
        return kResultNotInitialised;
    if (!productsScanned_)
        return kResultNotScanned;
    list = productDB_->getRelevantProducts(applicationId, applicationVersion, includeSuperseded);
    return kResultOk;
}

int32_t Engine::findProduct(const Uuid& upid, std::shared_ptr<const Product>& product)
{
    std::lock_guard lock(productDbMutex_);
    if (!initialised_)
        return kResultNotInitialised;
    if (!productsScanned_)
        return kResultNotScanned;
    std::shared_ptr<const Product> found = productDB_->find(upid);
    if (found == nullptr)
        return kResultNoSuchProduct;
    product = std::move(found);
    return kResultOk;
}

int32_t Engine::getNumInstalledProducts(uint64_t& count, bool includeSuperseded)
{
    log(std::string("Engine::getNumInstalledProducts (getSuperseded=") + (includeSuperseded ? "true" : "false") + ")", 4);
    std::lock_guard lock(productDbMutex_);
    if (!initialised_)
        return kResultNotInitialised;
    if (!productsScanned_)
        return kResultNotScanned;
    uint64_t installed = 0;
    for (const std::shared_ptr<Product>& entry : productDB_->installedEntries())
        installed += includeSuperseded || !entry->superseded ? 1 : 0;
    count = installed;
    return kResultOk;
}

int32_t Engine::getProduct(const Uuid& upid)
{
    log("Engine::getProduct (UPID=" + uuidToText(upid) + ")", 4);
    std::lock_guard lock(productDbMutex_);
    if (!initialised_)
        return kResultNotInitialised;
    if (!productsScanned_)
        return kResultNotScanned;
    if (productDB_->find(upid) != nullptr)
        return kResultOk;
    const ProductInfo* record = productInfoDB_->findByUpid(upid);
    if (record == nullptr)
        return kResultNoSuchProduct;
    productDB_->addProductEntry(std::make_shared<Product>(record));
    return kResultOk;
}

int32_t Engine::registerClient(const void* client)
{
    std::lock_guard lock(productDbMutex_);
    return clients_.insert(client).second ? kResultOk : kResultNotApplicable;
}

int32_t Engine::unregisterClient(const void* client)
{
    std::lock_guard lock(productDbMutex_);
    return clients_.erase(client) != 0 ? kResultOk : kResultNotApplicable;
}

} // namespace OV::VT3
