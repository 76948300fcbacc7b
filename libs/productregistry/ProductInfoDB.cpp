#include "productregistry/ProductInfoDB.h"

#include "gp/FileInfo.h"
#include "gp/FilePath.h"
#include "gp/FileType.h"
#include "gp/FolderIterator.h"
#include "ovxml/Document.h"
#include "ovxml/Node.h"
#include "productregistry/ElementReading.h"
#include "productregistry/Engine.h"

#include <fmt/format.h>

namespace OV::VT3 {

namespace {

boost::posix_time::ptime lastWriteTime(const GP::FilePath& file)
{
    GP::FileInfo info;
    return file.getFileInfo(info) ? info.lastWriteTime : boost::posix_time::ptime();
}

} // namespace

const Version& registryEngineVersion()
{
    static const Version version(1, 0, 0, 0, true);
    return version;
}

bool ProductInfoDB::hintsFileFound() const
{
    std::lock_guard lock(mutex_);
    return hintsFileFound_;
}

bool ProductInfoDB::loadProductInfoDB(const std::string& reason)
{
    log("ProductInfoDB::loadProductInfoDB " + reason, 5);
    Engine& engine = Engine::instance();
    GP::FilePath folder;
    if (engine.getPath(kPathInstallerFolder, folder) && loadProductInfosFromDirectory(folder, true) && hintsFileFound())
        return true;
    for (const int32_t kind : {kPathSharedFolder, kPathSharedFolderX86})
        if (engine.getPath(kind, folder))
            loadProductInfosFromDirectory(folder, true);
    return true;
}

bool ProductInfoDB::loadProductInfosFromDirectory(const GP::FilePath& folder, bool updateMode)
{
    log("ProductInfoDB::loadProductInfosFromDirectory: " + folder.text(), 5);
    if (!folder.folderExists())
        return false;
    bool any = false;
    GP::FolderIterator files(GP::FolderIterator::kQuiet, GP::FileType::get(GP::FileType::kXml), folder);
    for (GP::FilePath file; files.next(file);) {
        if (file.kind() != GP::FilePath::kFile || !readProductInfo(file, updateMode))
            continue;
        any = true;
        const std::string name = file.getFileName(true);
        if (name == "ProductHints.xml" || name == "Portavo.xml") {
            std::lock_guard lock(mutex_);
            hintsFileFound_ = true;
        }
    }
    return any;
}

bool ProductInfoDB::checkInfoFileTime(const GP::FilePath& file)
{
    std::lock_guard lock(mutex_);
    auto known = fileTimes_.find(file.text());
    if (known == fileTimes_.end()) {
        log("Product info file unknown", 7);
        known = fileTimes_.emplace(file.text(), boost::posix_time::ptime()).first;
    }
    const boost::posix_time::ptime time = lastWriteTime(file);
    if (!time.is_not_a_date_time() && time == known->second) {
        log("Known info file w/ unchanged timestamp", 7);
        return true;
    }
    known->second = time;
    log("Updating file info", 7);
    return false;
}

bool ProductInfoDB::readProductInfo(const GP::FilePath& file, bool updateMode)
{
    log("ProductInfoDB::readProductInfo - File: " + file.text(), 5);
    if (checkInfoFileTime(file) && updateMode) {
        log("Update mode - info file already known", 6);
        return true;
    }
    if (lowerCased(file.getExtension(false)) != "xml") {
        log("not a valid product info file!", 1);
        return false;
    }
    XML::Document document;
    XML::Node root;
    if (!document.read(file) || !root.setToRoot(document))
        return false;
    return readProductInfoDocument(root, lastWriteTime(file), nullptr, false, false);
}

bool ProductInfoDB::validateProductHints(const XML::Node& root) const
{
    if (root.name() != "ProductHints") {
        log("invalid product hints file!", 1);
        return false;
    }
    std::string version = "not set";
    std::string spec = "not set";
    root.getAttribute("version", version);
    root.getAttribute("spec", spec);
    log("Product hint file version:" + version, 8);
    log("Product hint spec version:" + spec, 8);
    XML::Node product = root;
    if (!product.toFirstChildNamed("Product")) {
        log("invalid product hints file!", 1);
        return false;
    }
    return true;
}

bool ProductInfoDB::isHintForThisEngine(const XML::Node& product) const
{
    std::string text;
    if (product.getAttribute("minVTVersion", text) && registryEngineVersion() < Version::parse(text)) {
        log("Engine version smaller than minimum required for hint!", 6);
        return false;
    }
    if (product.getAttribute("maxVTVersion", text) && Version::parse(text) < registryEngineVersion()) {
        log("Engine version greater than maximum allowed for hint!", 6);
        return false;
    }
    return true;
}

bool ProductInfoDB::readProductInfoDocument(const XML::Node& root, const boost::posix_time::ptime& fileTime,
                                            const ProductInfo** added, bool singleProduct, bool writeBack)
{
    if (!validateProductHints(root))
        return false;
    bool anyAdded = false;
    XML::Node element = root;
    element.toFirstChildNamed("Product");
    do {
        if (!isHintForThisEngine(element))
            continue;
        if (singleProduct && anyAdded) {
            log("More than one valid product info node in monolith file!", 1);
            break;
        }
        auto record = std::make_unique<ProductInfo>();
        if (!record->readFrom(element)) {
            log("Could not read product info data", 1);
            continue;
        }
        if (!record->verifyChecksum()) {
            log(fmt::format("Invalid checksum ({} - UPID: {})", record->name, uuidToText(record->upid)), 1);
            continue;
        }
        if (singleProduct && record->type != kTypeContent)
            return false;
        record->fileTime = fileTime;
        const ProductInfo* kept = addProductInfo(std::move(record), writeBack);
        if (added != nullptr)
            *added = kept;
        anyAdded = true;
    } while (element.toNextSiblingNamed("Product"));
    return true;
}

int32_t ProductInfoDB::assignUpid(ProductInfo& record)
{
    std::lock_guard lock(mutex_);
    const auto known = productsByRegKey_.find(record.regKey.resolvedValue);
    if (record.upid.is_nil()) {
        if (known != productsByRegKey_.end()) {
            log("Setting UPID to " + uuidToText(known->second->upid), 6);
            record.upid = known->second->upid;
            return 0;
        }
        log("Generating random UPID", 6);
        record.upid = newRandomUuid();
        record.upidInvalid = true;
        return 1;
    }
    if (known == productsByRegKey_.end())
        return 1;
    ProductInfo& stored = *known->second;
    if (stored.upid == record.upid)
        return 0;
    if (stored.upidInvalid) {
        log("Re-setting UPID to " + uuidToText(record.upid), 6);
        products_.erase(stored.upid);
        stored.upid = record.upid;
        stored.upidInvalid = false;
        products_.emplace(stored.upid, &stored);
        return 0;
    }
    log("Two products with different upids but the same reg-key!", 1);
    return 2;
}

const ProductInfo* ProductInfoDB::addProductInfo(std::unique_ptr<ProductInfo> record, bool writeBack)
{
    std::lock_guard lock(mutex_);
    ProductInfo* kept = mergeProductInfo(std::move(record), writeBack);
    if (kept != nullptr && writeBack)
        storeProductInfoFile(*kept);
    return kept;
}

ProductInfo* ProductInfoDB::mergeProductInfo(std::unique_ptr<ProductInfo> record, bool& writeBack)
{
    log("ProductInfoDB::addProductInfo: " + record->internalName, 5);
    auto found = products_.find(record->upid);
    if (found == products_.end()) {
        log("UPID not in db yet", 6);
        const int32_t known = assignUpid(*record);
        if (known == 2)
            return nullptr;
        if (known == 1) {
            log("adding new product to db: " + uuidToText(record->upid), 6);
            log("storing known reg key: " + record->regKey.resolvedValue, 6);
            ProductInfo* stored = record.get();
            records_.push_back(std::move(record));
            productsByRegKey_[stored->regKey.resolvedValue] = stored;
            products_.emplace(stored->upid, stored);
            return stored;
        }
        found = products_.find(record->upid);
        if (found == products_.end()) {
            log("Known product without UPID", 1);
            return nullptr;
        }
    }
    ProductInfo& stored = *found->second;
    if (stored.formatVersion >= record->formatVersion) {
        log("Product info with higher version already in db", 6);
        writeBack = false;
        return &stored;
    }
    log("Product info in db has lower version", 6);
    log("updating existing product in db: " + uuidToText(stored.upid), 6);
    std::erase_if(productsByRegKey_, [&stored](const auto& entry) { return entry.first == stored.regKey.resolvedValue; });
    productsByRegKey_[record->regKey.resolvedValue] = &stored;
    stored = *record;
    for (ProductFlavour& flavour : stored.flavours)
        flavour.parent = &stored;
    return &stored;
}

void ProductInfoDB::clear()
{
    std::lock_guard lock(mutex_);
    fileTimes_.clear();
    products_.clear();
    productsByRegKey_.clear();
}

const ProductInfo* ProductInfoDB::findByUpid(const Uuid& upid) const
{
    std::lock_guard lock(mutex_);
    const auto found = products_.find(upid);
    return found == products_.end() ? nullptr : found->second;
}

const ProductInfo* ProductInfoDB::findByRegKey(const std::string& regKey) const
{
    std::lock_guard lock(mutex_);
    const auto found = productsByRegKey_.find(regKey);
    return found == productsByRegKey_.end() ? nullptr : found->second;
}

std::vector<const ProductInfo*> ProductInfoDB::products() const
{
    std::lock_guard lock(mutex_);
    std::vector<const ProductInfo*> list;
    list.reserve(products_.size());
    for (const auto& entry : products_)
        list.push_back(entry.second);
    return list;
}

} // namespace OV::VT3
