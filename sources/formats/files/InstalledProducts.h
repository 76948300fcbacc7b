#pragma once
// The installed content products as their installers register them: the least
// the libraries list needs to add a product that is installed but not listed.

#include <cstdint>
#include <string>
#include <vector>

struct InstalledProductRecord {
    bool usable = false;
    uint32_t productId = 0; // the library id (binary-coded decimal)
    std::string name;
    std::string displayName;    // may be empty
    std::u16string contentFolder;
};

class ProductInfoService {
public:
    virtual ~ProductInfoService() = default;
    // Reads the product's information again (the records answered next show it).
    virtual void RefreshProduct(uint32_t productId) = 0;
    virtual std::vector<InstalledProductRecord> ListInstalledProducts() = 0;
    // The PNG bytes of the picture the product's information names for the
    // library (its header, else its icon); empty when there is none.
    virtual std::vector<uint8_t> ProductPicturePng(uint32_t /*productId*/) { return {}; }
    // The company its product information names for the library (else its
    // vendor); empty when there is none.
    virtual std::string ProductCompany(uint32_t /*productId*/) { return {}; }
    // The instrument categories the product registry's category cache holds
    // for the library's product, sorted; empty when there are none.
    virtual std::vector<std::string> ProductInstrumentCategories(uint32_t /*productId*/) { return {}; }
    // The library's file the user found (a monolith carrying the product's
    // information, or "<library>_info.qzx") becomes where the product is
    // installed: 0 recorded, 1 the file is another product's, 2 nothing
    // known of the product or the file.
    virtual int32_t RecordProductLocation(uint32_t /*productId*/, const std::string& /*libraryFile*/) { return 2; }
    // The library's content folder the user chose, stored as the product's
    // own setting so that the registry's record follows at once: 0 stored,
    // 1 no product of the registry is the library's (the caller stores it),
    // 2 it could not be stored. UI thread; waits for a running scan.
    virtual int32_t StoreProductContentFolder(uint32_t /*productId*/, const std::string& /*folder*/) { return 1; }
    // The user asked for the installed products to be looked at again: a
    // complete scan starts on the registry's own thread and is not waited for
    // (nothing while the registry does not run).
    virtual void RescanProducts() {}
    // UI thread: whether a scan of product information or products that the
    // caller did not wait for ended since the last call (what the lists show
    // may differ).
    virtual bool TakeScanEnds() { return false; }

    // The process-wide service: the registry's one unless another is installed
    // (null brings the registry's back).
    static ProductInfoService& Get();
    static void Install(ProductInfoService* service);
};

// Products their installers registered below "Installed Products": each value,
// named by the library number ("0456"), holds the product's name, whose key holds
// its "ContentDir" and, optionally, "DisplayName". Then the installed content
// products the product registry finds relevant to this program, from their
// product information files; their "Value" is the library number. Unlike the
// "Content" list these are not listed until the user adds them.
class RegistryProductInfoService final : public ProductInfoService {
public:
    void RefreshProduct(uint32_t productId) override;
    std::vector<InstalledProductRecord> ListInstalledProducts() override;
    std::vector<uint8_t> ProductPicturePng(uint32_t productId) override;
    int32_t RecordProductLocation(uint32_t productId, const std::string& libraryFile) override;
    int32_t StoreProductContentFolder(uint32_t productId, const std::string& folder) override;
    std::string ProductCompany(uint32_t productId) override;
    std::vector<std::string> ProductInstrumentCategories(uint32_t productId) override;
    // The scan's thread tells its end to the registry's listener; the UI
    // thread takes the queued reports here. A rescan counts as work under way
    // until its end was taken, so that the window is not taken for settled
    // before it shows what the scan found.
    void RescanProducts() override;
    bool TakeScanEnds() override;
};

// The product registry at the program's start: its log opened when the user asks
// for one, and one complete scan of the installed products (once it runs, a
// start scans again). Stopping forgets them.
void StartProductRegistry();
void StopProductRegistry();
