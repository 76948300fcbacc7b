#include "productregistry/StaticCommunicator.h"

#include "productregistry/Engine.h"
#include "productregistry/ProductScan.h"

#include <utility>

namespace OV::VT3 {

namespace {

Engine& engine()
{
    return Engine::instance();
}

} // namespace

// Queries before `init` never reach the engine.
#define OV_VT3_FORWARD(call)                                                                                           \
    do {                                                                                                               \
        if (!initialised_)                                                                                             \
            return kResultFacadeNotInitialised;                                                                        \
        return engine().call;                                                                                          \
    } while (false)

Version StaticCommunicator::interfaceVersion()
{
    return Version(0, 11, 16);
}

StaticCommunicator::~StaticCommunicator()
{
    close();
}

int32_t StaticCommunicator::open()
{
    opened_ = true;
    return kResultOk;
}

int32_t StaticCommunicator::close()
{
    if (opened_ && initialised_)
        deInit();
    opened_ = false;
    return kResultOk;
}

int32_t StaticCommunicator::init()
{
    if (!opened_)
        return kResultNotInitialised;
    engine().init();
    if (const int32_t registered = engine().registerClient(this); registered != kResultOk)
        return registered;
    initialised_ = true;
    return kResultOk;
}

int32_t StaticCommunicator::deInit()
{
    if (!opened_)
        return kResultNotInitialised;
    if (!initialised_)
        return kResultOk;
    if (const int32_t unregistered = engine().unregisterClient(this); unregistered != kResultOk)
        return unregistered;
    // Later queries reach the engine and learn it is down (3).
    engine().deInit();
    return kResultOk;
}

int32_t StaticCommunicator::checkVersion(const Version& requested) const
{
    return interfaceVersion() < requested ? kResultVersionTooLow : kResultOk;
}

int32_t StaticCommunicator::getEngineState() const
{
    const int32_t state = engine().state();
    if (!initialised_ || state == kStateNotInitialised)
        return 0;
    return state == kStateReady ? 1 : 2;
}

int32_t StaticCommunicator::addListener(int32_t key, Listener listener)
{
    std::lock_guard lock(listenersMutex_);
    return listeners_.emplace(key, std::move(listener)).second ? kResultOk : kResultNotApplicable;
}

int32_t StaticCommunicator::removeListener(int32_t key)
{
    std::lock_guard lock(listenersMutex_);
    return listeners_.erase(key) != 0 ? kResultOk : kResultNotApplicable;
}

void StaticCommunicator::notify(uint32_t kind, NotificationData& data)
{
    std::lock_guard lock(listenersMutex_);
    for (auto& [key, listener] : listeners_)
        listener(kind, data);
}

int32_t StaticCommunicator::startCompleteScan(int32_t& operationId, bool wait)
{
    OV_VT3_FORWARD(startCompleteScan(this, operationId, wait));
}

int32_t StaticCommunicator::startLoadProductInfos(int32_t& operationId, const std::string& path, bool wait)
{
    OV_VT3_FORWARD(startLoadProductInfos(this, operationId, path, wait));
}

int32_t StaticCommunicator::startProductScan(int32_t& operationId, const Uuid& upid, bool wait)
{
    OV_VT3_FORWARD(startProductScan(this, operationId, upid, wait));
}

int32_t StaticCommunicator::cancelOperations(int32_t kind, bool wait)
{
    if (!initialised_)
        return kResultFacadeNotInitialised;
    if (kind == 0)
        return engine().cancelOperations(false);
    // Held by a shared handle: the scan may end and be dropped meanwhile.
    const std::shared_ptr<ProductScan> scan = engine().findOperationOfKind(kind);
    if (scan == nullptr)
        return kResultOk;
    scan->requestCancel();
    if (wait)
        scan->wait();
    return kResultOk;
}

int32_t StaticCommunicator::getResource(const std::string& type, const std::string& productKey, const std::string& name,
                                        std::string& path, bool hierarchical)
{
    OV_VT3_FORWARD(getResource(type, productKey, name, path, hierarchical));
}

int32_t StaticCommunicator::getProductCategories(const std::string& product, int32_t deviceType,
                                                 std::vector<std::string>& list)
{
    OV_VT3_FORWARD(getProductCategories(product, deviceType, list));
}

int32_t StaticCommunicator::getCategories(int32_t deviceType, std::vector<std::string>& list)
{
    OV_VT3_FORWARD(getCategories(deviceType, list));
}

int32_t StaticCommunicator::getProducts(int32_t deviceType, std::vector<std::string>& list, bool withVendor)
{
    OV_VT3_FORWARD(getProducts(deviceType, list, withVendor));
}

int32_t StaticCommunicator::getCategoryProducts(const std::string& category, int32_t deviceType,
                                                std::vector<std::string>& list, bool withVendor)
{
    OV_VT3_FORWARD(getCategoryProducts(category, deviceType, list, withVendor));
}

int32_t StaticCommunicator::checkProductLocation(const Uuid& upid, const std::string& path, int32_t& answer)
{
    OV_VT3_FORWARD(checkProductLocationImpl(upid, path, answer));
}

int32_t StaticCommunicator::addProducts(const std::string& path, std::vector<ProductHandle>& products)
{
    constexpr uint32_t kWaitForScan = 1;
    return appendHandles(products,
                         [&](std::vector<Uuid>& added) { return engine().addProducts(path, added, kWaitForScan); });
}

void StaticCommunicator::queueNotification(const OperationReport& report)
{
    std::lock_guard lock(notificationMutex_);
    notifications_.push_back(report);
}

std::list<OperationReport> StaticCommunicator::takeNotifications()
{
    std::lock_guard lock(notificationMutex_);
    return std::exchange(notifications_, {});
}

int32_t StaticCommunicator::getNumInstalledProducts(uint64_t& count, bool includeSuperseded)
{
    OV_VT3_FORWARD(getNumInstalledProducts(count, includeSuperseded));
}

int32_t StaticCommunicator::getProduct(const Uuid& upid, ProductHandle& product)
{
    product = ProductHandle();
    if (!initialised_)
        return kResultFacadeNotInitialised;
    const int32_t found = engine().getProduct(upid);
    if (found == kResultOk)
        product = ProductHandle{this, upid};
    return found;
}

int32_t StaticCommunicator::getRelevantProducts(int32_t applicationId, const Version& version,
                                                std::vector<ProductHandle>& products, bool includeSuperseded)
{
    if (initialised_)
        products.clear();
    return appendHandles(products, [&](std::vector<Uuid>& relevant) {
        return engine().getRelevantProducts(static_cast<uint32_t>(applicationId), version, relevant,
                                            includeSuperseded);
    });
}

int32_t StaticCommunicator::appendHandles(std::vector<ProductHandle>& handles,
                                          const std::function<int32_t(std::vector<Uuid>&)>& list)
{
    if (!initialised_)
        return kResultFacadeNotInitialised;
    std::vector<Uuid> upids;
    const int32_t result = list(upids);
    if (result == kResultOk)
        for (const Uuid& upid : upids)
            handles.push_back(ProductHandle{this, upid});
    return result;
}

int32_t StaticCommunicator::productGetProductName(const Uuid& upid, std::string& name)
{
    OV_VT3_FORWARD(productGetProductName(upid, name));
}

int32_t StaticCommunicator::productGetDisplayName(const Uuid& upid, std::string& name)
{
    OV_VT3_FORWARD(productGetDisplayName(upid, name));
}

int32_t StaticCommunicator::productGetInternalName(const Uuid& upid, std::string& name)
{
    OV_VT3_FORWARD(productGetInternalName(upid, name));
}

int32_t StaticCommunicator::productGetFamilyName(const Uuid& upid, std::string& name)
{
    OV_VT3_FORWARD(productGetFamilyName(upid, name));
}

int32_t StaticCommunicator::productGetType(const Uuid& upid, int32_t& type)
{
    OV_VT3_FORWARD(productGetType(upid, type));
}

int32_t StaticCommunicator::productGetPoweredBy(const Uuid& upid, int32_t& application)
{
    OV_VT3_FORWARD(productGetPoweredBy(upid, application));
}

int32_t StaticCommunicator::productGetProductValue(const Uuid& upid, int32_t& value)
{
    OV_VT3_FORWARD(productGetProductValue(upid, value));
}

int32_t StaticCommunicator::productGetRegistryKey(const Uuid& upid, std::string& key)
{
    OV_VT3_FORWARD(productGetRegistryKey(upid, key));
}

int32_t StaticCommunicator::productIsBundle(const Uuid& upid, bool& bundle)
{
    OV_VT3_FORWARD(productIsBundle(upid, bundle));
}

int32_t StaticCommunicator::productGetCompany(const Uuid& upid, std::string& company)
{
    OV_VT3_FORWARD(productGetCompany(upid, company));
}

int32_t StaticCommunicator::productGetVendor(const Uuid& upid, std::string& vendor)
{
    OV_VT3_FORWARD(productGetVendor(upid, vendor));
}

int32_t StaticCommunicator::productGetWebsite(const Uuid& upid, std::string& website)
{
    OV_VT3_FORWARD(productGetWebsite(upid, website));
}

int32_t StaticCommunicator::productGetShopLink(const Uuid& upid, std::string& link)
{
    OV_VT3_FORWARD(productGetShopLink(upid, link));
}

int32_t StaticCommunicator::productIsQZSEnabled(const Uuid& upid, bool& enabled)
{
    OV_VT3_FORWARD(productIsQZSEnabled(upid, enabled));
}

int32_t StaticCommunicator::productIsFactoryLibrary(const Uuid& upid, bool& factoryLibrary)
{
    OV_VT3_FORWARD(productIsFactoryLibrary(upid, factoryLibrary));
}

int32_t StaticCommunicator::productGetInstallName(const Uuid& upid, std::string& name)
{
    OV_VT3_FORWARD(productGetInstallName(upid, name));
}

int32_t StaticCommunicator::productGetContentDir(const Uuid& upid, std::string& folder)
{
    OV_VT3_FORWARD(productGetContentDir(upid, folder));
}

int32_t StaticCommunicator::productGetInstalledVersion(const Uuid& upid, int32_t platform, Version& version)
{
    OV_VT3_FORWARD(productGetInstalledVersion(upid, platform, version));
}

int32_t StaticCommunicator::productGetProductSpecificValue(const Uuid& upid, const std::string& key, int32_t& value)
{
    OV_VT3_FORWARD(productGetProductSpecificValue(upid, key, value));
}

int32_t StaticCommunicator::productGetProductSpecificValue(const Uuid& upid, const std::string& key,
                                                           std::string& value)
{
    OV_VT3_FORWARD(productGetProductSpecificValue(upid, key, value));
}

int32_t StaticCommunicator::productGetNumProductSpecificValue(const Uuid& upid, int32_t& count)
{
    OV_VT3_FORWARD(productGetNumProductSpecificValue(upid, count));
}

int32_t StaticCommunicator::productGetImage(const Uuid& upid, int32_t kind, std::shared_ptr<const ProductPicture>& image)
{
    OV_VT3_FORWARD(productGetImage(upid, kind, image));
}

int32_t StaticCommunicator::productGetFlavourName(const Uuid& upid, uint32_t flavour, std::string& name)
{
    OV_VT3_FORWARD(productGetFlavourName(upid, flavour, name));
}

int32_t StaticCommunicator::productGetBinaryName(const Uuid& upid, int32_t format, std::string& name)
{
    OV_VT3_FORWARD(productGetBinaryName(upid, format, name));
}

int32_t StaticCommunicator::productSetInstallDir(const Uuid& upid, int32_t platform, const std::string& folder)
{
    OV_VT3_FORWARD(productSetInstallDir(upid, platform, folder));
}

int32_t StaticCommunicator::productSetContentDir(const Uuid& upid, const std::string& folder)
{
    OV_VT3_FORWARD(productSetContentDir(upid, folder));
}

int32_t StaticCommunicator::productGetFlavourValue(const Uuid& upid, int32_t& value)
{
    OV_VT3_FORWARD(productGetFlavourValue(upid, value));
}

int32_t StaticCommunicator::productGetParentUPID(const Uuid& upid, Uuid& parent)
{
    OV_VT3_FORWARD(productGetParentUPID(upid, parent));
}

int32_t StaticCommunicator::productGetInstallDir(const Uuid& upid, int32_t platform, std::string& folder)
{
    OV_VT3_FORWARD(productGetInstallDir(upid, platform, folder));
}

int32_t StaticCommunicator::productGetContentDir(const Uuid& upid, std::u16string& folder)
{
    OV_VT3_FORWARD(productGetContentDir(upid, folder));
}

int32_t StaticCommunicator::productHasNativeContent(const Uuid& upid, uint32_t applicationId, const Version& version,
                                                    bool& native)
{
    OV_VT3_FORWARD(productHasNativeContent(upid, applicationId, version, native));
}

int32_t StaticCommunicator::productHasNativeContentForVersionsFrom(const Uuid& upid, uint32_t applicationId,
                                                                   const Version& version, bool& native)
{
    OV_VT3_FORWARD(productHasNativeContentForVersionsFrom(upid, applicationId, version, native));
}

int32_t StaticCommunicator::productGetProductSpecificKeyAndStringValue(const Uuid& upid, uint32_t index,
                                                                       std::string& key, std::string& value)
{
    OV_VT3_FORWARD(productGetProductSpecificKeyAndStringValue(upid, index, key, value));
}

int32_t StaticCommunicator::productGetProductSpecificKeyAndIntValue(const Uuid& upid, uint32_t index,
                                                                    std::string& key, int32_t& value)
{
    OV_VT3_FORWARD(productGetProductSpecificKeyAndIntValue(upid, index, key, value));
}

int32_t StaticCommunicator::productIsInstalledAsBundleMember(const Uuid& upid, bool& member)
{
    OV_VT3_FORWARD(productIsInstalledAsBundleMember(upid, member));
}

int32_t StaticCommunicator::productGetVST3ID(const Uuid& upid, Uuid& id, uint32_t format)
{
    OV_VT3_FORWARD(productGetVST3ID(upid, id, format));
}

int32_t StaticCommunicator::productGetPluginID(const Uuid& upid, int32_t& id, uint32_t format)
{
    OV_VT3_FORWARD(productGetPluginID(upid, id, format));
}

int32_t StaticCommunicator::productIsCompatible(const Uuid& upid, int32_t applicationId, bool& compatible)
{
    compatible = false;
    OV_VT3_FORWARD(productIsCompatible(upid, applicationId, compatible));
}

void StaticCommunicator::setRunningApplication(int32_t applicationId, const Version& version)
{
    engine().setRunningApplication(static_cast<uint32_t>(applicationId), version);
}

int32_t StaticCommunicator::productGetBundleMembers(const Uuid& upid, std::vector<ProductHandle>& members)
{
    return appendHandles(members, [&](std::vector<Uuid>& list) { return engine().productGetBundleMembers(upid, list); });
}

int32_t StaticCommunicator::productGetPartsOfBundle(const Uuid& upid, std::vector<ProductHandle>& parts)
{
    return appendHandles(parts, [&](std::vector<Uuid>& list) { return engine().productGetPartsOfBundle(upid, list); });
}

int32_t StaticCommunicator::productGetBundleMemberFlavourName(const Uuid& bundleUpid, const Uuid& memberUpid,
                                                              std::string& name)
{
    OV_VT3_FORWARD(productGetBundleMemberFlavourName(bundleUpid, memberUpid, name));
}

#undef OV_VT3_FORWARD

} // namespace OV::VT3
