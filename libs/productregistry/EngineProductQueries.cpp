#include "productregistry/Engine.h"

#include "gp/TextConversion.h"
#include "productregistry/Product.h"
#include "productregistry/ProductDB.h"
#include "productregistry/ProductPicture.h"

namespace OV::VT3 {

namespace {

template <class T>
int32_t give(T& out, T value)
{
    out = std::move(value);
    return kResultOk;
}

} // namespace

const char* const Engine::kMakerWebAddress = "https://www.orvelle.com/";

int32_t Engine::answer(const char* query, const Uuid& upid, const std::function<int32_t(const Product&)>& read)
{
    if (isLogging(4))
        log(std::string("Engine::") + query + " (UPID=" + uuidToText(upid) + ")", 4);
    // Read under the lock: the folder setters change entries in place.
    std::unique_lock<std::recursive_mutex> lock;
    if (const int32_t entered = enterProductQuery(lock); entered != kResultOk)
        return entered;
    const std::shared_ptr<const Product> product = productDB_->find(upid);
    return product != nullptr ? read(*product) : kResultNoSuchProduct;
}

int32_t Engine::productGetProductName(const Uuid& upid, std::string& name)
{
    return answer("productGetProductName", upid, [&name](const Product& p) { return give(name, p.info->name); });
}

int32_t Engine::productGetDisplayName(const Uuid& upid, std::string& name)
{
    return answer("productGetDisplayName", upid, [&name](const Product& p) { return give(name, p.displayName()); });
}

int32_t Engine::productGetInternalName(const Uuid& upid, std::string& name)
{
    return answer("productGetInternalName", upid,
                  [&name](const Product& p) { return give(name, p.info->internalName); });
}

int32_t Engine::productGetFamilyName(const Uuid& upid, std::string& name)
{
    return answer("productGetFamilyName", upid, [&name](const Product& p) { return give(name, p.info->family.name); });
}

int32_t Engine::productGetType(const Uuid& upid, int32_t& type)
{
    return answer("productGetType", upid,
                  [&type](const Product& p) { return give(type, static_cast<int32_t>(p.info->type)); });
}

int32_t Engine::productGetPoweredBy(const Uuid& upid, int32_t& application)
{
    return answer("productGetPoweredBy", upid, [&application](const Product& p) {
        return give(application, isContentType(p.info->type) ? static_cast<int32_t>(p.info->poweredBy) : 0);
    });
}

int32_t Engine::productGetProductValue(const Uuid& upid, int32_t& value)
{
    return answer("productGetProductValue", upid, [&value](const Product& p) { return give(value, p.info->value); });
}

int32_t Engine::productGetRegistryKey(const Uuid& upid, std::string& key)
{
    return answer("productGetRegistryKey", upid, [this, &key](const Product& p) {
        key = p.registryKey;
        log("Registry Key: " + key, 7);
        return kResultOk;
    });
}

int32_t Engine::productIsBundle(const Uuid& upid, bool& bundle)
{
    return answer("productIsBundle", upid, [this, &bundle](const Product& p) {
        bundle = p.info->isBundle();
        log(std::string("productIsBundle: ") + (bundle ? "true" : "false"), 7);
        return kResultOk;
    });
}

int32_t Engine::productGetCompany(const Uuid& upid, std::string& company)
{
    return answer("productGetCompany", upid, [&company](const Product& p) { return give(company, p.info->company); });
}

int32_t Engine::productGetVendor(const Uuid& upid, std::string& vendor)
{
    return answer("productGetVendor", upid, [&vendor](const Product& p) { return give(vendor, p.info->vendor); });
}

int32_t Engine::productGetWebsite(const Uuid& upid, std::string& website)
{
    return answer("productGetWebsite", upid, [&website](const Product& p) { return give(website, p.info->website); });
}

int32_t Engine::productGetShopLink(const Uuid& upid, std::string& link)
{
    return answer("productGetShopLink", upid, [&link](const Product& p) {
        std::string shop = p.baseInfo->shopLink;
        if (!shop.empty()) {
            if (shop.rfind("http", 0) != 0)
                shop = kMakerWebAddress + shop;
        } else if (!p.info->family.name.empty()) {
            std::string family = p.info->family.name;
            GP::toLowerUTF8(family);
            shop = kMakerWebAddress + family + "pricing";
        } else if (p.info->company == "Orvelle") {
            shop = std::string(kMakerWebAddress) + "products";
        } else if (!p.info->website.empty()) {
            const size_t slash = p.info->website.find('/', 8);
            shop = p.info->website.substr(0, slash);
        }
        // The address keeps its case: paths of web servers may tell cases apart.
        return give(link, shop);
    });
}

int32_t Engine::productIsQZSEnabled(const Uuid& upid, bool& enabled)
{
    return answer("productIsQZSEnabled", upid, [this, &enabled](const Product& p) {
        const Version installed = p.targets.count(1) != 0 ? p.targets.at(1).version : p.installedVersion();
        const QZSEnabled& standard = p.info->qzsEnabled;
        enabled = installed.isUnset() || standard.versions.contains(installed) ? standard.enabled : !standard.enabled;
        log(std::string("productIsQZSEnabled: ") + (enabled ? "true" : "false"), 7);
        return kResultOk;
    });
}

int32_t Engine::productIsFactoryLibrary(const Uuid& upid, bool& factoryLibrary)
{
    return answer("productIsFactoryLibrary", upid, [this, &factoryLibrary](const Product& p) {
        factoryLibrary = p.installState == kFactoryLibrary;
        log(std::string("productIsFactoryLibrary: ") + (factoryLibrary ? "true" : "false"), 7);
        return kResultOk;
    });
}

int32_t Engine::productGetInstallName(const Uuid& upid, std::string& name)
{
    return answer("productGetInstallName", upid, [&name](const Product& p) { return give(name, p.baseInfo->name); });
}

int32_t Engine::productGetContentDir(const Uuid& upid, std::string& folder)
{
    return answer("productGetContentDir", upid, [&folder](const Product& p) { return give(folder, p.contentDir); });
}

int32_t Engine::productGetInstalledVersion(const Uuid& upid, int32_t platform, Version& version)
{
    return answer("productGetInstalledVersion", upid, [platform, &version](const Product& p) {
        Version installed;
        const uint32_t type = p.info->type;
        if (type == kTypeApplication || type == kTypePlugin) {
            if (platform == 4096)
                installed = p.versionOfAllTargets();
            else if (const auto target = p.targets.find(platform); target != p.targets.end())
                installed = target->second.version;
        } else if ((platform == 1 || platform == 4095 || platform == 4096) && !p.targets.empty()) {
            installed = p.targets.begin()->second.version;
        }
        return give(version, installed);
    });
}

int32_t Engine::productGetProductSpecificValue(const Uuid& upid, const std::string& key, int32_t& value)
{
    return answer("productGetProductSpecificValue", upid, [&key, &value](const Product& p) {
        const auto found = p.info->productSpecific.find(key);
        if (found == p.info->productSpecific.end() || !std::holds_alternative<int32_t>(found->second))
            return static_cast<int32_t>(kResultNotPresent);
        return give(value, std::get<int32_t>(found->second));
    });
}

int32_t Engine::productGetProductSpecificValue(const Uuid& upid, const std::string& key, std::string& value)
{
    return answer("productGetProductSpecificValue", upid, [&key, &value](const Product& p) {
        const auto found = p.info->productSpecific.find(key);
        if (found == p.info->productSpecific.end() || !std::holds_alternative<std::string>(found->second))
            return static_cast<int32_t>(kResultNotPresent);
        return give(value, std::get<std::string>(found->second));
    });
}

int32_t Engine::productGetNumProductSpecificValue(const Uuid& upid, int32_t& count)
{
    return answer("productGetNumProductSpecificValue", upid, [&count](const Product& p) {
        return give(count, static_cast<int32_t>(p.info->productSpecific.size()));
    });
}

int32_t Engine::productGetImage(const Uuid& upid, int32_t kind, std::shared_ptr<const ProductPicture>& image)
{
    if (isLogging(4))
        log("Engine::productGetImage (UPID=" + uuidToText(upid) + ", kind=" + std::to_string(kind) + ")", 4);
    // Held while the image loads: the image maps are the product database's.
    std::unique_lock<std::recursive_mutex> lock;
    if (const int32_t entered = enterProductQuery(lock); entered != kResultOk)
        return entered;
    if (productDB_->find(upid) == nullptr)
        return kResultNoSuchProduct;
    std::shared_ptr<const ProductPicture> found = productDB_->imageOf(upid, kind);
    if (found == nullptr)
        return kResultNotPresent;
    image = std::move(found);
    return kResultOk;
}

} // namespace OV::VT3
