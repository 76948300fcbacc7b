#pragma once
// Installs the resources the new and updated installations carry and records
// their versions, so that the next start skips them. Queued by the engine
// after a scan of the installed products.

#include "productregistry/OperationManager.h"
#include "productregistry/Uuid.h"
#include "productregistry/Version.h"

#include <memory>
#include <string>
#include <vector>

namespace OV::VT3 {

class EngineDB;
class Product;
class ResourceManager;

inline constexpr int32_t kResourceScanKind = 7;

// What the scan reads of an entry, taken under the product database's lock:
// the entry itself may change or go while the scan runs.
struct ResourceScanItem {
    explicit ResourceScanItem(const Product& entry);
    bool operator==(const ResourceScanItem& other) const;

    std::vector<std::string> folders; // the content and install folders
    std::vector<std::string> sharedNames; // tried below the shared folder
    Uuid upid;
    bool upidInvalid = false;
    bool changed = false;
    Version version;
};

class ProductResourceScanDef : public OperationDefinition {
public:
    ProductResourceScanDef(std::vector<ResourceScanItem> items, std::shared_ptr<ResourceManager> resources,
                           std::shared_ptr<EngineDB> engineDB, std::string sharedBase);
    std::shared_ptr<Operation2> createOperation() const override;

private:
    std::vector<ResourceScanItem> items_;
    std::shared_ptr<ResourceManager> resources_;
    std::shared_ptr<EngineDB> engineDB_;
    std::string sharedBase_;
};

class ProductResourceScan : public Operation2 {
public:
    // Without installed resources every item stays (and the recorded versions
    // are forgotten); else only the new and updated ones with a valid UPID.
    ProductResourceScan(std::vector<ResourceScanItem> items, std::shared_ptr<ResourceManager> resources,
                        std::shared_ptr<EngineDB> engineDB, std::string sharedBase);
    bool isSameRequest(const Operation2& other) const override;

private:
    void onStartImpl() override;
    void perform();
    // False when a folder's resources could not be installed.
    bool scanSharedFolder(const ResourceScanItem& item);

    std::vector<ResourceScanItem> items_;
    std::shared_ptr<ResourceManager> resources_;
    std::shared_ptr<EngineDB> engineDB_;
    std::string sharedBase_; // ends with "/"; empty when unknown
};

} // namespace OV::VT3
