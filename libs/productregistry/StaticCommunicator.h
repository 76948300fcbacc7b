#pragma once
// The one object through which the program talks to the product registry:
// every operation checks that the facade is initialised (4 otherwise) and
// forwards to the engine, which answers by UPID with a result code and never
// throws.

#include "productregistry/Engine.h"
#include "productregistry/Uuid.h"
#include "productregistry/Version.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace OV::VT3 {

class StaticCommunicator;

// A product as the facade's lists give it; valid with a facade and a UPID.
struct ProductHandle {
    StaticCommunicator* facade = nullptr;
    Uuid upid{};

    bool isValid() const { return facade != nullptr && !upid.is_nil(); }
};

class StaticCommunicator final : public RegistryClient {
public:
    // The registry's interface version, 0.11.16.
    static Version interfaceVersion();

    StaticCommunicator() = default;
    ~StaticCommunicator() override;
    StaticCommunicator(const StaticCommunicator&) = delete;
    StaticCommunicator& operator=(const StaticCommunicator&) = delete;

    int32_t open();
    int32_t close();
    // 3 before `open`; the engine's code when it cannot start; 12 when this
    // facade is registered already.
    int32_t init();
    int32_t deInit();
    // 9 when the registry is older than the version asked for.
    int32_t checkVersion(const Version& requested) const;
    // 0 while the facade or the engine is down, 1 when the engine is ready,
    // 2 while it starts or stops.
    int32_t getEngineState() const;

    // Every engine notification goes to each listener, in key order, on the
    // thread that caused it; a listener must not call back into the registry.
    using Listener = std::function<void(uint32_t kind, NotificationData& data)>;
    // 12 when the key has a listener already.
    int32_t addListener(int32_t key, Listener listener);
    int32_t removeListener(int32_t key);
    void notify(uint32_t kind, NotificationData& data) override;

    // The scans start on threads of their own; their ends are queued as
    // notifications. With `wait` the caller gets the scan's result.
    int32_t startCompleteScan(int32_t& operationId, bool wait);
    int32_t startLoadProductInfos(int32_t& operationId, const std::string& path, bool wait);
    int32_t startProductScan(int32_t& operationId, const Uuid& upid, bool wait);
    // Kind 0: every running scan asked to stop. Else the running scan of that
    // kind, waited for with `wait`; 0 when none runs.
    int32_t cancelOperations(int32_t kind, bool wait);

    // Whether the file (a monolith or "<library>_info.qzx") belongs to the
    // product: `answer` 0 it does, 1 another product's, 2 none or unusable.
    int32_t checkProductLocation(const Uuid& upid, const std::string& path, int32_t& answer);
    // Adds the library the file names, waiting for a running scan; appends
    // one handle per product added.
    int32_t addProducts(const std::string& path, std::vector<ProductHandle>& products);

    // A product resource's file; the product key as "|Vendor|Product".
    int32_t getResource(const std::string& type, const std::string& productKey, const std::string& name,
                        std::string& path, bool hierarchical);

    // The categories of installed products by device type (0 projects, 1
    // groups, 2 instruments, 3 effects, 4 sounds, 5 samples, 6 loops, 7
    // one-shots), from a cache the first of them makes: 22 when it cannot be
    // made, 25 a failed query, 18 no rows (but for `getCategories`). Lists are
    // replaced; with `withVendor` a product reads "|vendor|product".
    int32_t getProductCategories(const std::string& product, int32_t deviceType, std::vector<std::string>& list);
    int32_t getCategories(int32_t deviceType, std::vector<std::string>& list);
    int32_t getProducts(int32_t deviceType, std::vector<std::string>& list, bool withVendor);
    int32_t getCategoryProducts(const std::string& category, int32_t deviceType, std::vector<std::string>& list,
                                bool withVendor);

    void queueNotification(const OperationReport& report) override;
    // The notifications queued so far, oldest first; the queue is emptied.
    std::list<OperationReport> takeNotifications();

    int32_t getNumInstalledProducts(uint64_t& count, bool includeSuperseded);
    // Emptied on failure.
    int32_t getProduct(const Uuid& upid, ProductHandle& product);
    int32_t getRelevantProducts(int32_t applicationId, const Version& version, std::vector<ProductHandle>& products,
                                bool includeSuperseded);

    int32_t productGetProductName(const Uuid& upid, std::string& name);
    int32_t productGetDisplayName(const Uuid& upid, std::string& name);
    int32_t productGetInternalName(const Uuid& upid, std::string& name);
    int32_t productGetFamilyName(const Uuid& upid, std::string& name);
    int32_t productGetType(const Uuid& upid, int32_t& type);
    int32_t productGetPoweredBy(const Uuid& upid, int32_t& application);
    int32_t productGetProductValue(const Uuid& upid, int32_t& value);
    int32_t productGetRegistryKey(const Uuid& upid, std::string& key);
    int32_t productIsBundle(const Uuid& upid, bool& bundle);
    int32_t productGetCompany(const Uuid& upid, std::string& company);
    int32_t productGetVendor(const Uuid& upid, std::string& vendor);
    int32_t productGetWebsite(const Uuid& upid, std::string& website);
    int32_t productGetShopLink(const Uuid& upid, std::string& link);
    int32_t productIsQZSEnabled(const Uuid& upid, bool& enabled);
    int32_t productIsFactoryLibrary(const Uuid& upid, bool& factoryLibrary);
    int32_t productGetInstallName(const Uuid& upid, std::string& name);
    int32_t productGetContentDir(const Uuid& upid, std::string& folder);
    int32_t productGetInstalledVersion(const Uuid& upid, int32_t platform, Version& version);
    int32_t productGetProductSpecificValue(const Uuid& upid, const std::string& key, int32_t& value);
    int32_t productGetProductSpecificValue(const Uuid& upid, const std::string& key, std::string& value);
    int32_t productGetNumProductSpecificValue(const Uuid& upid, int32_t& count);
    // Kind 0 the icon, 1 the header, 2 the logo, as PNG bytes the caller decodes.
    int32_t productGetImage(const Uuid& upid, int32_t kind, std::shared_ptr<const ProductPicture>& image);
    int32_t productGetFlavourName(const Uuid& upid, uint32_t flavour, std::string& name);
    int32_t productGetBinaryName(const Uuid& upid, int32_t format, std::string& name);
    int32_t productSetInstallDir(const Uuid& upid, int32_t platform, const std::string& folder);
    int32_t productSetContentDir(const Uuid& upid, const std::string& folder);
    int32_t productGetFlavourValue(const Uuid& upid, int32_t& value);
    int32_t productGetParentUPID(const Uuid& upid, Uuid& parent);
    int32_t productGetInstallDir(const Uuid& upid, int32_t platform, std::string& folder);
    int32_t productGetContentDir(const Uuid& upid, std::u16string& folder);
    int32_t productHasNativeContent(const Uuid& upid, uint32_t applicationId, const Version& version, bool& native);
    int32_t productHasNativeContentForVersionsFrom(const Uuid& upid, uint32_t applicationId, const Version& version,
                                                   bool& native);
    int32_t productGetProductSpecificKeyAndStringValue(const Uuid& upid, uint32_t index, std::string& key,
                                                       std::string& value);
    int32_t productGetProductSpecificKeyAndIntValue(const Uuid& upid, uint32_t index, std::string& key,
                                                    int32_t& value);
    int32_t productIsInstalledAsBundleMember(const Uuid& upid, bool& member);
    int32_t productGetVST3ID(const Uuid& upid, Uuid& id, uint32_t format);
    int32_t productGetPluginID(const Uuid& upid, int32_t& id, uint32_t format);
    // The flag is cleared before any check.
    int32_t productIsCompatible(const Uuid& upid, int32_t applicationId, bool& compatible);
    // The running program's own application record, kept across `init`.
    void setRunningApplication(int32_t applicationId, const Version& version);
    // These two append to the list.
    int32_t productGetBundleMembers(const Uuid& upid, std::vector<ProductHandle>& members);
    int32_t productGetPartsOfBundle(const Uuid& upid, std::vector<ProductHandle>& parts);
    int32_t productGetBundleMemberFlavourName(const Uuid& bundleUpid, const Uuid& memberUpid, std::string& name);

private:
    // Handles of the UPIDs `list` gives, appended when it answers 0.
    int32_t appendHandles(std::vector<ProductHandle>& handles, const std::function<int32_t(std::vector<Uuid>&)>& list);

    std::mutex listenersMutex_;
    std::map<int32_t, Listener> listeners_;
    std::mutex notificationMutex_;
    std::list<OperationReport> notifications_;
    bool opened_ = false;
    bool initialised_ = false;
};

} // namespace OV::VT3
