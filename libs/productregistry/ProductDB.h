#pragma once
// The products the registry counts as present: one entry per product
// information record whose settings show an installation. Every operation
// runs under the engine's product-database mutex.

#include "productregistry/Product.h"
#include "productregistry/RegistryLog.h"
#include "productregistry/Uuid.h"
#include "productregistry/Version.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace OV::GP {
class FilePath;
}

namespace OV::VT3 {

class EngineDB;
class ProductInfoDB;
class ProductPicture;
class ResourceManager;

class ProductDB : public SupportsLogging {
public:
    ProductDB(std::shared_ptr<ProductInfoDB> infos, std::shared_ptr<EngineDB> engineDB,
              std::shared_ptr<ResourceManager> resources = nullptr);

    void clear();
    // A complete scan: every record's installation read afresh.
    void rescanAll(const std::function<void(const std::string&, size_t index, size_t count)>& progress = {});
    void scanInstalledProducts(const std::function<void(const std::string&, size_t, size_t)>& progress);
    // True when the record's product has an entry afterwards.
    bool checkProductInstallation(const ProductInfo& record);
    // One product; its information is looked for in the shared folders when unknown.
    void scanProduct(const Uuid& upid);
    void addProductEntry(std::shared_ptr<Product> entry);
    // 0 removed, 12 no such entry.
    int32_t removeProduct(const Uuid& upid);

    // Whether a library's file (a monolith, or "<library>_info.qzx") belongs
    // to the product: 0 it does, 1 it belongs to another, 2 no product or an
    // unusable path. A nil UPID asks only for the file's product, handed out
    // in `found`. A question: nothing is merged, written or installed.
    int32_t checkProductLocationImpl(const Uuid& upid, const GP::FilePath& file, Uuid& found, Version& version);
    // The monolith's own information read into `into` (with `install`, the
    // registry's own database, the record written back and the monolith's
    // resources installed), else that of the library the information file
    // names (version 1.0.0); null when neither.
    const ProductInfo* getProductInfoForLocation(const GP::FilePath& file, ProductInfoDB& into, bool install,
                                                 Version& version);
    // The record whose registry key, else whose name, is the library's.
    const ProductInfo* findLibraryProductInfo(const GP::FilePath& file) const;
    // Installs the file's content product at its folder in the product's
    // settings and gives it a fresh entry: 0, 12 no product found, 13 not
    // content, 22 the settings could not be written.
    int32_t addProduct(const GP::FilePath& file, std::shared_ptr<const Product>& added);

    // Shared, so that a query's answer outlives a rescan.
    std::shared_ptr<const Product> find(const Uuid& upid) const;
    // The entry to change in place; null when unknown.
    Product* findForChange(const Uuid& upid);
    // Installed content products relevant to the application, in display-name order.
    std::vector<Uuid> getRelevantProducts(uint32_t applicationId, const Version& applicationVersion,
                                          bool includeSuperseded) const;
    size_t size() const { return entries_.size(); }
    // The installed entries, in UPID order.
    std::vector<std::shared_ptr<Product>> installedEntries() const;

    // Marks every entry an installed entry supersedes.
    void evaluateSupersessions();
    // Bundles take the entries their members name; a bundle without any
    // installed member (and not one of the legacy bundles) is not installed.
    void assignBundleMembers();
    // Of two products with one display name, the one that gives way shows its
    // internal name.
    void resolveDisplayNameConflict(Product& added);

    // The image of a product's entry as the queries answer it: the one of its
    // recorded id, else loaded by `getImage`. Null for an unknown product too.
    std::shared_ptr<const ProductPicture> imageOf(const Uuid& upid, int32_t kind);
    // The entry's image of the kind (0 icon, 1 header, 2 logo); a content
    // product without an icon or header of its own borrows those of the
    // application that powers it. Null when there is none.
    std::shared_ptr<const ProductPicture> getImage(Product& entry, int32_t kind);
    // Image ids: 0 when nothing loads.
    uint32_t loadImage(const ProductImage& image);
    // "<shared folder>/icons/<name>.png", each name read once; the clients are
    // asked for a file that is not there or not a PNG image.
    uint32_t loadImageFromFile(const std::string& name);
    uint32_t loadImageFromData(const std::vector<uint8_t>& bytes);
    std::shared_ptr<const ProductPicture> findImage(uint32_t id) const;

private:
    // The content product of the factory library the installed application
    // comes with at its version, as an entry of state 6; none when the
    // application declares none or its folder cannot be told.
    void addFactoryLibraryProduct(const Product& application);
    uint32_t storeImage(std::shared_ptr<const ProductPicture> picture);
    int32_t checkLocation(const Uuid& upid, const GP::FilePath& file, ProductInfoDB& into, bool install,
                          const ProductInfo*& info, Version& version);
    // False when an entry of the UPID is there already.
    bool registerProduct(const std::shared_ptr<Product>& entry);

    std::shared_ptr<ProductInfoDB> infos_;
    std::shared_ptr<EngineDB> engineDB_;
    std::shared_ptr<ResourceManager> resources_;
    std::map<Uuid, std::shared_ptr<Product>> entries_;
    std::set<std::string> registryKeys_;
    std::map<std::string, uint32_t> imagePaths_;
    std::map<uint32_t, std::shared_ptr<const ProductPicture>> images_;
};

} // namespace OV::VT3
