// Where a library lies: a monolith carrying its own product information, or
// "<library>_info.qzx" beside the library; and adding a library from there.

#include "productregistry/ProductDB.h"

#include "gp/FileInfo.h"
#include "gp/FilePath.h"
#include "ovxml/Document.h"
#include "ovxml/Node.h"
#include "productregistry/ProductInfoDB.h"
#include "productregistry/ResourceManager.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace OV::VT3 {

namespace {

constexpr std::string_view kLibraryInfoSuffix = "_info.qzx";

// The values the registry reads itself stay its own to write.
bool isRegistryOwnValue(const std::string& name)
{
    static constexpr std::array<std::string_view, 6> kOwn = {"ContentDir",    "SystemContentDir", "ContentVersion",
                                                             "InstallDir",    "InstallVSTDir",    "InstallVST64Dir"};
    for (const std::string_view own : kOwn)
        if (own.size() == name.size() && std::equal(own.begin(), own.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return true;
    return false;
}

} // namespace

int32_t Product::installFromLocation(const GP::FilePath& location, const Version& contentVersion)
{
    if (info->type != kTypeContent) {
        log("Product is of wrong type", 1);
        return 13;
    }
    if (!writeSetting("ContentDir", location.getDirectory(true)) ||
        !writeSetting("ContentVersion", contentVersion.toString(3)))
        return 22;
    for (const auto& [name, value] : info->productSpecific) {
        if (isRegistryOwnValue(name))
            continue;
        const std::string* text = std::get_if<std::string>(&value);
        if (text != nullptr ? !writeSetting(name.c_str(), *text)
                            : !writeNumberSetting(name.c_str(), static_cast<uint32_t>(std::get<int32_t>(value))))
            return 22;
    }
    scanProductInstallation();
    return 0;
}

int32_t ProductDB::checkProductLocationImpl(const Uuid& upid, const GP::FilePath& file, Uuid& found,
                                            Version& version)
{
    // A question: a monolith's information is read aside, never into the registry's own.
    ProductInfoDB scratch;
    const ProductInfo* info = nullptr;
    const int32_t result = checkLocation(upid, file, scratch, false, info, version);
    if (info != nullptr)
        found = info->upid;
    return result;
}

int32_t ProductDB::checkLocation(const Uuid& upid, const GP::FilePath& file, ProductInfoDB& into, bool install,
                                 const ProductInfo*& info, Version& version)
{
    log("ProductDB::checkProductLocationImpl: " + file.text(), 5);
    // Only a full path names one file wherever the program runs from.
    if (file.kind() != GP::FilePath::kFile || file.text().empty() || file.text().front() != '/') {
        log("Invalid monolith-file name: " + file.text(), 1);
        return 2;
    }
    Version found;
    const ProductInfo* record = getProductInfoForLocation(file, into, install, found);
    if (record == nullptr)
        return 2;
    // A monolith naming no UPID is the product its registry key names.
    if (const ProductInfo* known = record->upidInvalid ? infos_->findByRegKey(record->regKey.resolvedValue) : nullptr)
        record = known;
    if (!upid.is_nil() && upid != record->upid)
        return 1;
    info = record;
    version = found;
    return 0;
}

const ProductInfo* ProductDB::getProductInfoForLocation(const GP::FilePath& file, ProductInfoDB& into, bool install,
                                                        Version& version)
{
    XML::Document document;
    XML::Node root;
    Version monolithVersion;
    if (into.readMonolithInfo(file, document, monolithVersion) && root.setToRoot(document)) {
        GP::FileInfo fileInfo;
        file.getFileInfo(fileInfo);
        const ProductInfo* record = nullptr;
        if (into.readProductInfoDocument(root, fileInfo.lastWriteTime, &record, true, install) && record != nullptr) {
            if (install && resources_ != nullptr)
                resources_->scanMonolith(file);
            version = monolithVersion;
            return record;
        }
    }
    if (const ProductInfo* record = findLibraryProductInfo(file)) {
        version = Version(1, 0, 0);
        return record;
    }
    return nullptr;
}

const ProductInfo* ProductDB::findLibraryProductInfo(const GP::FilePath& file) const
{
    if (file.getExtension(false) != "qzx")
        return nullptr;
    const std::string name = file.getFileName(true);
    const size_t at = name.rfind(kLibraryInfoSuffix);
    if (at == std::string::npos || at == 0)
        return nullptr;
    const std::string library = name.substr(0, at);
    const std::vector<const ProductInfo*> records = infos_->products();
    for (const ProductInfo* record : records)
        if (record->regKey.resolvedValue == library)
            return record;
    for (const ProductInfo* record : records)
        if (record->name == library)
            return record;
    log("No product info for library: " + library, 7);
    return nullptr;
}

int32_t ProductDB::addProduct(const GP::FilePath& file, std::shared_ptr<const Product>& added)
{
    log("ProductDB::addProduct: " + file.text(), 5);
    const ProductInfo* info = nullptr;
    Version version;
    if (checkLocation(Uuid{}, file, *infos_, true, info, version) != 0)
        return 12;
    auto entry = std::make_shared<Product>(info);
    if (const int32_t result = entry->installFromLocation(file, version); result != 0)
        return result;
    removeProduct(info->upid);
    registerProduct(entry);
    added = entry;
    return 0;
}

} // namespace OV::VT3
