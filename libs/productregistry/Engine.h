#pragma once
// The registry's process-wide engine: its settings keys, its folders and its
// log. Reached through `instance`; the lookups may run on any registry thread.

#include "gp/FilePath.h"
#include "productregistry/AccessGate.h"
#include "productregistry/Notifications.h"
#include "productregistry/OperationManager.h"
#include "productregistry/RegistryLog.h"
#include "productregistry/Uuid.h"
#include "productregistry/Version.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <mutex>
#include <string>
#include <vector>

namespace OV::VT3 {

class EngineDB;
class JSONDistDBCategoryCache;
class Product;
class ProductDB;
class ProductInfo;
class ProductInfoDB;
class ProductPicture;
class ProductScan;
class ResourceManager;

// What an operation tells the client that started it.
struct OperationReport {
    int32_t operationId = 0;
    int32_t kind = 0;  // 1 product information, 2 one product, 3 complete scan
    int32_t event = 0; // 3 finished
    int32_t result = 0;
};

class RegistryClient {
public:
    virtual ~RegistryClient() = default;
    // On the operation's thread.
    virtual void queueNotification(const OperationReport& report) = 0;
    // On the thread that caused it, the client set held: the client must not
    // call back into the engine.
    virtual void notify(uint32_t /*kind*/, NotificationData& /*data*/) {}
};

// Result codes of the registry's operations.
enum ResultCode : int32_t {
    kResultOk = 0,
    kResultNotInitialised = 3,
    kResultFacadeNotInitialised = 4,
    kResultNotScanned = 7,
    kResultVersionTooLow = 9,
    kResultBusy = 11,
    kResultNotApplicable = 12,
    kResultNothingLoaded = 13,
    kResultNoFacade = 14,
    kResultNotPresent = 18,
    kResultNoSuchProduct = 20,
    kResultSameKindRunning = 21,
    kResultStoreNotWritable = 22,
    kResultNoCategoryDatabase = 22,
    kResultQueryFailed = 25,
};

enum EngineState : int32_t {
    kStateNotInitialised = 0,
    kStateInitialising = 1,
    kStateDeInitialising = 2,
    kStateReady = 3,
};

// The kinds `Engine::getPath` answers.
enum PathKind : int32_t {
    kPathInstallFolder = 0,
    kPathConfFolder = 1,
    kPathSharedFolder = 2,
    kPathSharedFolderX86 = 3,
    kPathUserDataFolder = 4,
    kPathDownloadFolder = 5,
    kPathLogFile = 6,
    kPathProductsDatabase = 7,
    kPathMakerSharedFolder = 8,
    kPathMakerSharedFolderX86 = 9,
    kPathTempFolder = 10,
    kPathInstallerFolder = 11,
};

class Engine : public SupportsLogging, public OperationManager::Client {
public:
    static Engine& instance();

    // The path is emptied first; false (after its message) when the kind's
    // source is unavailable.
    bool getPath(int32_t kind, GP::FilePath& path);
    // "pal.db" beside the products database file.
    GP::FilePath engineDatabasePath();

    // Opens the log when the user's "LogLevel" asks for one.
    void setUpLogging();

    // Opens the log and the engine state database of the current settings.
    void init();
    bool isInitialised() const { return initialised_; }
    int32_t state() const { return state_; }
    // Only a ready engine leaves its state for another, and any state may
    // become ready; a change tells the clients (kind 0) when asked to.
    bool setState(int32_t state, bool notify);
    // Forgets the products, closes the databases and ends the log.
    void deInit();

    // The scans, each on the task scheduler holding the access gate from its
    // start to its end: 11 while another holds it, 21 while one of the same
    // kind runs, 3 before `init`. With `wait`, the scan's result (23 when it
    // was cancelled). A complete scan loads the changed product information
    // files of the registry's folders, checks every product's installation
    // and records the installed versions for the next start.
    int32_t startCompleteScan(RegistryClient* client, int32_t& operationId, bool wait);
    // An empty path: the registry's folders; else that file or folder.
    int32_t startLoadProductInfos(RegistryClient* client, int32_t& operationId, const std::string& path, bool wait);
    // 13 before product information was loaded.
    int32_t startProductScan(RegistryClient* client, int32_t& operationId, const Uuid& upid, bool wait);
    // Every running scan is asked to stop; with `remove`, returns once none runs.
    int32_t cancelOperations(bool remove);
    // The running scan of that kind, shared so that it outlives its end.
    std::shared_ptr<ProductScan> findOperationOfKind(int32_t kind);
    // Queues the resource scan of the installed products: 0 (or joined an
    // equal one), 3 before `init`, 13 before a scan of the products.
    int32_t startResourceScan();
    // Asks the queued resource scan to stop and waits for its end.
    void abortResourceScan();
    // The reports of the resource scan; nothing to do with them here.
    void onOperationEvent(uint64_t key, int32_t event, int32_t status,
                          std::shared_ptr<const OperationData> data) override;

    // Installed content products relevant to the application; 7 before a scan.
    int32_t getRelevantProducts(uint32_t applicationId, const Version& applicationVersion, std::vector<Uuid>& list,
                                bool includeSuperseded);
    // The product's entry, shared so that it outlives the next scan;
    // 7 before a scan, 20 for an unknown product.
    int32_t findProduct(const Uuid& upid, std::shared_ptr<const Product>& product);
    // Installed products (3 or 6) counted, superseded ones only when asked.
    int32_t getNumInstalledProducts(uint64_t& count, bool includeSuperseded);
    // Also a product known only from its information file: it gets an entry
    // that is not installed. 20 when neither knows the UPID.
    int32_t getProduct(const Uuid& upid);

    // The clients whose reports the engine sends; 12 registering twice or
    // unregistering an unknown one.
    int32_t registerClient(RegistryClient* client);
    int32_t unregisterClient(RegistryClient* client);
    // Every registered client in address order.
    void notifyClients(uint32_t kind, NotificationData& data);

    // The product queries: the answer of the product's entry or information.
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
    // Ends with "/"; empty when the product has none.
    int32_t productGetContentDir(const Uuid& upid, std::string& folder);
    int32_t productGetInstalledVersion(const Uuid& upid, int32_t platform, Version& version);
    // 18 when the product has no such value, or not of that kind.
    int32_t productGetProductSpecificValue(const Uuid& upid, const std::string& key, int32_t& value);
    int32_t productGetProductSpecificValue(const Uuid& upid, const std::string& key, std::string& value);
    int32_t productGetNumProductSpecificValue(const Uuid& upid, int32_t& count);
    // Kind 0 the icon, 1 the header, 2 the installed flavour's logo; 18 when
    // the product has no image of that kind. Shared, so that it outlives a rescan.
    int32_t productGetImage(const Uuid& upid, int32_t kind, std::shared_ptr<const ProductPicture>& image);
    // The name of the product's flavour of that value; the display name for
    // flavour 0 or a value no flavour has.
    int32_t productGetFlavourName(const Uuid& upid, uint32_t flavour, std::string& name);
    // The folder, ending with "/", stored under the product's settings key as
    // "InstallDir" (platform 1), "InstallVSTDir" (2) or "InstallVST64Dir"
    // (4), and then taken by the entry. 12 for another platform, 22 when the
    // setting cannot be written (the entry unchanged either way), 20 unless
    // the product is installed. Waits for a running scan.
    int32_t productSetInstallDir(const Uuid& upid, int32_t platform, const std::string& folder);
    // The same for "ContentDir".
    int32_t productSetContentDir(const Uuid& upid, const std::string& folder);
    // The binary's file name for a plug-in format (1 standalone, 2 and 4 VST,
    // 8 RTAS, 32 and 64 AAX, 128 DXi, 256 VST3); empty for another format or
    // when the product names no binary for it.
    int32_t productGetBinaryName(const Uuid& upid, int32_t format, std::string& name);
    // The installed flavour's value; 0 for a product installed without one.
    int32_t productGetFlavourValue(const Uuid& upid, int32_t& value);
    // Nil unless the registry derived the product's record from another product.
    int32_t productGetParentUPID(const Uuid& upid, Uuid& parent);
    // Applications and plug-ins: the folder of that platform's target; other
    // kinds: the first target's, whatever the platform. Empty without one.
    int32_t productGetInstallDir(const Uuid& upid, int32_t platform, std::string& folder);
    int32_t productGetContentDir(const Uuid& upid, std::u16string& folder);
    // Whether the relevance block of the product's installed version marks
    // the application's entry as native content: one whose window holds the
    // version, or (ForVersionsFrom) one that does not end before it. False
    // but for content products.
    int32_t productHasNativeContent(const Uuid& upid, uint32_t applicationId, const Version& version, bool& native);
    int32_t productHasNativeContentForVersionsFrom(const Uuid& upid, uint32_t applicationId, const Version& version,
                                                   bool& native);
    // The index-th product-specific value in key order; 18 past the end or
    // for a value of the other kind.
    int32_t productGetProductSpecificKeyAndStringValue(const Uuid& upid, uint32_t index, std::string& key,
                                                       std::string& value);
    int32_t productGetProductSpecificKeyAndIntValue(const Uuid& upid, uint32_t index, std::string& key,
                                                    int32_t& value);
    int32_t productIsInstalledAsBundleMember(const Uuid& upid, bool& member);
    // The ids hosts list the product under: format 0 asks for the
    // instrument's, any other for the effect's (the information keeps one of
    // each). The UUID answers 18 when there is none; the number answers 0
    // with the id 0.
    int32_t productGetVST3ID(const Uuid& upid, Uuid& id, uint32_t format);
    int32_t productGetPluginID(const Uuid& upid, int32_t& id, uint32_t format);
    // Whether the relevance of the product's installed version admits the
    // installed version of the application: 12 unless it is a content
    // product, 20 when the application has no record. The flag is cleared
    // first, whatever the answer.
    int32_t productIsCompatible(const Uuid& upid, int32_t applicationId, bool& compatible);
    // The running program as an installed application: on systems where no
    // installer registers it, its records are its own id and version.
    void setRunningApplication(uint32_t applicationId, const Version& version);
    // Appends the members the bundle's information lists, each given an
    // entry; 1, and nothing appended, when one cannot have one. Nothing for
    // a product that is no bundle.
    int32_t productGetBundleMembers(const Uuid& upid, std::vector<Uuid>& members);
    // Appends the parts the installed flavour lists that are installed.
    int32_t productGetPartsOfBundle(const Uuid& upid, std::vector<Uuid>& parts);
    // The name under which the bundle lists the member: the flavour its key
    // names, else the member's own. From the product information alone: 20
    // for an unknown bundle or a member it does not list, 12 for no bundle.
    int32_t productGetBundleMemberFlavourName(const Uuid& bundleUpid, const Uuid& memberUpid, std::string& name);

    // Adds the library a monolith or "<library>_info.qzx" file names, with
    // its folder and version in the product's settings; appends its UPID.
    // 2 not a file, 11 busy when the flags' low byte asks not to wait, else
    // `ProductDB::addProduct`'s code.
    int32_t addProducts(const std::string& path, std::vector<Uuid>& added, uint32_t flags);
    // 0 with the answer of `ProductDB::checkProductLocationImpl`; 7 before a scan.
    int32_t checkProductLocationImpl(const Uuid& upid, const std::string& path, int32_t& answer);

    // A product resource's file: 0 found, 18 not found, 3 before `init`.
    int32_t getResource(const std::string& type, const std::string& productKey, const std::string& name,
                        std::string& path, bool hierarchical);

    // The category queries, over a cache made at the first of them: 3 before
    // `init`, 22 when the cache cannot be made, else the cache's answer (25
    // a failed statement, 18 no rows but for `getCategories`, 12 a device
    // type outside 0 to 7).
    int32_t getProductCategories(const std::string& product, int32_t deviceType, std::vector<std::string>& list);
    int32_t getCategories(int32_t deviceType, std::vector<std::string>& list);
    int32_t getProducts(int32_t deviceType, std::vector<std::string>& list, bool withVendor);
    int32_t getCategoryProducts(const std::string& category, int32_t deviceType, std::vector<std::string>& list,
                                bool withVendor);

    // The maker's web address the shop links are made from.
    static const char* const kMakerWebAddress;

    // The key paths of the registry's own settings, below the maker's key.
    static const char* const kSettingsKey;

private:
    Engine();
    ~Engine() override;
    // The settings keys are opened for each lookup: the stores they live in
    // may be reloaded meanwhile, and a key missing now may be there next time.
    bool readUserPath(const char* value, GP::FilePath& path, bool asFile) const;

    int32_t startScan(RegistryClient* client, int32_t& operationId, int32_t kind, const std::string& path,
                      const Uuid& target, bool wait);
    void loadProductInfos(const std::string& path);
    void scanProducts(int32_t kind, const Uuid& target);
    // On the worker that ran the scan, as it ends.
    void handleScanFinished(ProductScan& scan, int32_t result);
    // The common course of a product query: traced, 3 and 7 checked, the
    // entry looked up (20 when none) and handed to `read` for the answer.
    int32_t answer(const char* query, const Uuid& upid, const std::function<int32_t(const Product&)>& read);
    // Runs `change` on the installed entry, holding the access gate and the
    // product database; 20 when the product is not installed.
    int32_t changeInstalledProduct(const char* operation, const Uuid& upid,
                                   const std::function<int32_t(Product&)>& change);
    // Runs `work` holding the access gate; 11 when it may not wait for it.
    int32_t withLocationGate(bool wait, const std::function<int32_t()>& work);
    // The record a bundle's member key names; null when none does.
    const ProductInfo* bundleMemberInfo(const std::string& key) const;

    // Holds the product database for a query once no scan runs: 0, or the
    // answer a query gives before `init` or the first scan.
    int32_t enterProductQuery(std::unique_lock<std::recursive_mutex>& lock);
    // Guards both databases: scans fill them while queries read them.
    std::recursive_mutex productDbMutex_;
    std::shared_ptr<ProductInfoDB> productInfoDB_;
    std::shared_ptr<EngineDB> engineDB_;
    std::shared_ptr<ResourceManager> resourceManager_;
    std::unique_ptr<ProductDB> productDB_;
    std::atomic<bool> initialised_{false};
    // The running program's application record; id 0 when none was given.
    uint32_t runningApplicationId_ = 0;
    Version runningApplicationVersion_;
    // The installed version for platform 1 of the application, from the
    // running program's record or an installed application product; 20
    // when neither is that application. `productDbMutex_` held.
    int32_t installedApplicationVersion(uint32_t applicationId, Version& version) const;
    // Held while the category cache is made or handed out; taken before,
    // never inside, the product database's mutex.
    std::mutex categoryMutex_;
    std::shared_ptr<JSONDistDBCategoryCache> categoryCache_;
    // Builds the category cache from the category database resource ("pal",
    // "categories") and the distribution database of the local resources
    // folder, in place of any earlier one; false when the resource is not
    // found. On the client's thread, `categoryMutex_` held.
    bool createCategoryCache();
    // The cache, made when there is none: 0, 3 or 22.
    int32_t categoryCache(std::shared_ptr<JSONDistDBCategoryCache>& cache);
    std::mutex stateMutex_;
    std::atomic<int32_t> state_{kStateNotInitialised};
    std::atomic<bool> productsScanned_{false};
    std::atomic<bool> productInfosLoaded_{false};
    // Innermost: nothing else is locked while it is held.
    std::mutex clientsMutex_;
    std::set<RegistryClient*> clients_;

    AccessGate accessGate_;
    struct RunningOperation {
        std::shared_ptr<ProductScan> scan;
        RegistryClient* client = nullptr;
    };
    std::mutex operationsMutex_;
    std::map<int32_t, RunningOperation> operations_;
    // Kept until the next scan ends: its handler may still be returning.
    std::shared_ptr<ProductScan> lastFinishedOperation_;
    std::atomic<int32_t> resourceScanOperationId_{0};
};

} // namespace OV::VT3
