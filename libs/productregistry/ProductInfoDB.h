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

namespace OV::XML {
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

private:
    bool readProductInfoDocument(const XML::Node& root, const boost::posix_time::ptime& fileTime);
    bool validateProductHints(const XML::Node& root) const;
    bool isHintForThisEngine(const XML::Node& product) const;
    // The record's storage moves into the database or is dropped.
    void addProductInfo(std::unique_ptr<ProductInfo> record);

    // Guards everything below: scans fill the database while queries read it.
    mutable std::recursive_mutex mutex_;
    std::map<std::string, boost::posix_time::ptime> fileTimes_;
    std::map<Uuid, ProductInfo*> products_;
    std::map<std::string, ProductInfo*> productsByRegKey_;
    std::deque<std::unique_ptr<ProductInfo>> records_;
    bool hintsFileFound_ = false;
};

} // namespace OV::VT3
