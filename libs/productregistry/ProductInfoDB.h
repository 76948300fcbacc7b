#pragma once
// Every product information record the registry has read, from the product
// information files of its folders: each file read once per change of its
// time stamp, records merged by UPID and indexed by UPID and registry key.
// Records keep their address for the life of the database.

#include "productregistry/ProductInfo.h"
#include "productregistry/RegistryLog.h"
#include "productregistry/Uuid.h"

#include <boost/date_time/posix_time/ptime.hpp>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace OV::GP {
class FilePath;
}

namespace ovxml {
class Document;
}

namespace OV::XML {
using Document = ovxml::Document;
class Node;
}

namespace OV::VT3 {

// The engine version the product elements' "minVTVersion" and "maxVTVersion" test.
const Version& registryEngineVersion();

class ProductInfoDB : public SupportsLogging {
public:
    // The installer's folder, then (unless it held the hints file) the two
    // shared folders; always true.
    bool loadProductInfoDB(const std::string& reason);
    // True when at least one file of the folder was read or skipped as unchanged.
    bool loadProductInfosFromDirectory(const GP::FilePath& folder, bool updateMode);
    bool readProductInfo(const GP::FilePath& file, bool updateMode);
    // True when the file's last-write time is the one seen before; keeps it current.
    bool checkInfoFileTime(const GP::FilePath& file);
    void clear();

    bool hintsFileFound() const;
    // The stored record of the UPID; null when unknown.
    const ProductInfo* findByUpid(const Uuid& upid) const;
    const ProductInfo* findByRegKey(const std::string& regKey) const;
    // The stored records by UPID.
    std::vector<const ProductInfo*> products() const;

    // 0 known product, 1 new product, 2 refused.
    int32_t assignUpid(ProductInfo& record);

    // The document's "Product" elements merged in; `added` names the record
    // the database keeps of the last one added. A monolith's document
    // (`singleProduct`) holds one content product, and `writeBack` stores a
    // record it adds as a product information file of its own.
    bool readProductInfoDocument(const XML::Node& root, const boost::posix_time::ptime& fileTime,
                                 const ProductInfo** added, bool singleProduct, bool writeBack);
    // The information part of a monolith file, and the container's name as its
    // version (unset, with a warning, when it names none).
    bool readMonolithInfo(const GP::FilePath& monolith, XML::Document& document, Version& version);

    // Written to the download folder's "vt3.tmp", then moved into the shared
    // folder as "<name>.xml", or "<name> <n>.xml" when that exists: a file
    // there is never replaced.
    bool storeProductInfoFile(const ProductInfo& record);
    bool writeProductInfoFile(const GP::FilePath& target, const ProductInfo& record);
    // "ProductHints" with "spec" 1.0.16 holding the record's one "Product".
    bool buildProductHintsDocument(XML::Document& document, const ProductInfo& record);

private:
    bool validateProductHints(const XML::Node& root) const;
    bool isHintForThisEngine(const XML::Node& product) const;
    // The record's storage moves into the database or is dropped; the record
    // the database keeps of it, null when refused.
    const ProductInfo* addProductInfo(std::unique_ptr<ProductInfo> record, bool writeBack);
    // `writeBack` is turned off when a stored record of a higher version wins.
    ProductInfo* mergeProductInfo(std::unique_ptr<ProductInfo> record, bool& writeBack);

    // Guards everything below: scans fill the database while queries read it.
    mutable std::recursive_mutex mutex_;
    std::map<std::string, boost::posix_time::ptime> fileTimes_;
    std::map<Uuid, ProductInfo*> products_;
    std::map<std::string, ProductInfo*> productsByRegKey_;
    std::deque<std::unique_ptr<ProductInfo>> records_;
    bool hintsFileFound_ = false;
};

} // namespace OV::VT3
