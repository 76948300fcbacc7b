// The product queries about a product's flavours, its installation folders,
// the applications it has native content for and its bundle.

#include "productregistry/Engine.h"

#include "gp/PathText.h"
#include "productregistry/Product.h"
#include "productregistry/ProductDB.h"
#include "productregistry/ProductInfoDB.h"

#include <fmt/format.h>

#include <map>

namespace OV::VT3 {

namespace {

// The relevance entry of the application that the product's installed
// version declares, the first that `fits`; null when there is none.
template <class Fits>
const ApplicationRelevance* relevanceFor(const Product& product, uint32_t applicationId, Fits fits)
{
    const RelevanceMap& relevance = product.info->relevance;
    const Version installed = product.installedVersion();
    auto block = relevance.begin();
    if (!installed.isUnset())
        while (block != relevance.end() && !block->first.contains(installed))
            ++block;
    if (block == relevance.end())
        return nullptr;
    for (const ApplicationRelevance& entry : block->second)
        if (entry.applicationId == applicationId && fits(entry.versions))
            return &entry;
    return nullptr;
}

// The index-th product-specific value in key order, when it is a T.
template <class T>
int32_t productSpecificAt(const Product& product, uint32_t index, std::string& key, T& value)
{
    const auto& values = product.info->productSpecific;
    if (index >= values.size())
        return kResultNotPresent;
    const auto& [name, stored] = *std::next(values.begin(), static_cast<std::ptrdiff_t>(index));
    if (!std::holds_alternative<T>(stored))
        return kResultNotPresent;
    key = name;
    value = std::get<T>(stored);
    return kResultOk;
}

// The first flavour of that name and its product; null when none has it.
const ProductFlavour* flavourNamed(const ProductInfoDB& infos, const std::string& name, const ProductInfo*& owner)
{
    for (const ProductInfo* record : infos.products())
        for (const ProductFlavour& flavour : record->flavours)
            if (flavour.name == name) {
                owner = record;
                return &flavour;
            }
    return nullptr;
}

} // namespace

const ProductInfo* Engine::bundleMemberInfo(const std::string& key) const
{
    // As the bundles take their members: by registry key, else by name.
    if (const ProductInfo* byKey = productInfoDB_->findByRegKey(key))
        return byKey;
    for (const ProductInfo* record : productInfoDB_->products())
        if (record->name == key)
            return record;
    return nullptr;
}

int32_t Engine::productGetFlavourName(const Uuid& upid, uint32_t flavour, std::string& name)
{
    return answer("productGetFlavourName", upid, [flavour, &name](const Product& p) {
        for (const ProductFlavour& candidate : p.info->flavours) {
            if (flavour != 0 && candidate.value == static_cast<int32_t>(flavour)) {
                name = candidate.name;
                return kResultOk;
            }
        }
        name = p.displayName();
        return kResultOk;
    });
}

int32_t Engine::productGetBinaryName(const Uuid& upid, int32_t format, std::string& name)
{
    return answer("productGetBinaryName", upid, [format, &name](const Product& p) {
        static const std::map<int32_t, const char*> kExtensions = {
            {1, "exe"}, {2, "dll"}, {4, "dll"}, {8, "dpm"}, {32, "aaxplugin"}, {64, "aaxplugin"}, {128, "dll"}, {256, "vst3"}};
        name.clear();
        const auto extension = kExtensions.find(format);
        if (extension == kExtensions.end())
            return kResultOk;
        // No name for the format gives none, not a bare extension.
        const auto* entry = p.info->binName.bestFor(static_cast<uint32_t>(format));
        if (entry != nullptr && !entry->value.empty())
            name = entry->value + "." + extension->second;
        return kResultOk;
    });
}

int32_t Engine::productGetFlavourValue(const Uuid& upid, int32_t& value)
{
    return answer("productGetFlavourValue", upid, [&value](const Product& p) {
        value = p.baseInfo != p.info ? p.baseInfo->value : 0;
        return kResultOk;
    });
}

int32_t Engine::productGetParentUPID(const Uuid& upid, Uuid& parent)
{
    return answer("productGetParentUPID", upid, [this, &parent](const Product& p) {
        parent = p.info->parentUpid;
        log(fmt::format("Parent UPID: {}", uuidToText(parent)), 7);
        return kResultOk;
    });
}

int32_t Engine::productGetInstallDir(const Uuid& upid, int32_t platform, std::string& folder)
{
    return answer("productGetInstallDir", upid, [platform, &folder](const Product& p) {
        folder.clear();
        if (p.targets.empty())
            return kResultOk;
        if (p.info->type != kTypeApplication && p.info->type != kTypePlugin)
            folder = p.targets.begin()->second.folder;
        else if (const auto target = p.targets.find(platform); target != p.targets.end())
            folder = target->second.folder;
        return kResultOk;
    });
}

int32_t Engine::productGetContentDir(const Uuid& upid, std::u16string& folder)
{
    return answer("productGetContentDir", upid, [&folder](const Product& p) {
        folder = GP::utf8ToWidePath(p.contentDir);
        return kResultOk;
    });
}

int32_t Engine::productHasNativeContent(const Uuid& upid, uint32_t applicationId, const Version& version,
                                        bool& native)
{
    return answer("productHasNativeContent", upid, [this, applicationId, &version, &native](const Product& p) {
        const ApplicationRelevance* entry = relevanceFor(p, applicationId, [&version](const VersionRange& range) {
            return version.isUnset() || range.contains(version);
        });
        native = p.info->type == kTypeContent && entry != nullptr && entry->nativeContent;
        log(std::string("productHasNativeContent: ") + (native ? "true" : "false"), 7);
        return kResultOk;
    });
}

int32_t Engine::productHasNativeContentForVersionsFrom(const Uuid& upid, uint32_t applicationId,
                                                       const Version& version, bool& native)
{
    return answer("productHasNativeContentForVersionsFrom", upid, [this, applicationId, &version,
                                                                    &native](const Product& p) {
        const ApplicationRelevance* entry = relevanceFor(p, applicationId, [&version](const VersionRange& range) {
            return version.isUnset() || range.max.isUnset() || !(range.max < version);
        });
        native = p.info->type == kTypeContent && entry != nullptr && entry->nativeContent;
        log(std::string("productHasNativeContentForVersionsFrom: ") + (native ? "true" : "false"), 7);
        return kResultOk;
    });
}

int32_t Engine::productGetProductSpecificKeyAndStringValue(const Uuid& upid, uint32_t index, std::string& key,
                                                           std::string& value)
{
    return answer("productGetProductSpecificKeyAndStringValue", upid,
                  [index, &key, &value](const Product& p) { return productSpecificAt(p, index, key, value); });
}

int32_t Engine::productGetProductSpecificKeyAndIntValue(const Uuid& upid, uint32_t index, std::string& key,
                                                        int32_t& value)
{
    return answer("productGetProductSpecificKeyAndIntValue", upid,
                  [index, &key, &value](const Product& p) { return productSpecificAt(p, index, key, value); });
}

int32_t Engine::productIsInstalledAsBundleMember(const Uuid& upid, bool& member)
{
    return answer("productIsInstalledAsBundleMember", upid, [&member](const Product& p) {
        member = p.bundle != nullptr;
        return kResultOk;
    });
}

int32_t Engine::productGetBundleMembers(const Uuid& upid, std::vector<Uuid>& members)
{
    // The members' UPIDs taken under the lock; entries are given outside it,
    // where a scan may be waited for.
    std::vector<Uuid> listed;
    if (const int32_t found = answer("productGetBundleMembers", upid, [this, &upid, &listed](const Product&) {
            const ProductInfo* bundle = productInfoDB_->findByUpid(upid);
            if (bundle == nullptr)
                return static_cast<int32_t>(kResultNoSuchProduct);
            if (bundle->isBundle())
                for (const std::string& key : bundle->bundleMemberKeys)
                    if (const ProductInfo* member = bundleMemberInfo(key))
                        listed.push_back(member->upid);
            return static_cast<int32_t>(kResultOk);
        });
        found != kResultOk)
        return found;
    // All or none: a member the registry cannot give an entry leaves the list as it was.
    for (const Uuid& member : listed)
        if (getProduct(member) != kResultOk)
            return 1;
    members.insert(members.end(), listed.begin(), listed.end());
    return kResultOk;
}

int32_t Engine::productGetPartsOfBundle(const Uuid& upid, std::vector<Uuid>& parts)
{
    return answer("productGetPartsOfBundle", upid, [this, &parts](const Product& p) {
        for (const std::string& key : p.baseInfo->bundleMemberKeys) {
            const ProductInfo* part = bundleMemberInfo(key);
            const std::shared_ptr<const Product> entry = part != nullptr ? productDB_->find(part->upid) : nullptr;
            if (entry != nullptr && (entry->installState == kInstalled || entry->installState == kFactoryLibrary))
                parts.push_back(part->upid);
        }
        return kResultOk;
    });
}

int32_t Engine::productGetBundleMemberFlavourName(const Uuid& bundleUpid, const Uuid& memberUpid, std::string& name)
{
    if (isLogging(4))
        log("Engine::productGetBundleMemberFlavourName (bundleId=" + uuidToText(bundleUpid) +
                ", bundleMemberId=" + uuidToText(memberUpid) + ")",
            4);
    // Straight from the product information: the member need not be installed.
    const ProductInfo* bundle = productInfoDB_->findByUpid(bundleUpid);
    if (bundle == nullptr)
        return kResultNoSuchProduct;
    if (!bundle->isBundle())
        return kResultNotApplicable;
    for (const std::string& key : bundle->bundleMemberKeys) {
        const ProductInfo* member = bundleMemberInfo(key);
        // A key may name one of a product's flavours.
        const ProductFlavour* flavour = member == nullptr ? flavourNamed(*productInfoDB_, key, member) : nullptr;
        if (member == nullptr || member->upid != memberUpid)
            continue;
        name = flavour != nullptr ? flavour->name : member->name;
        return kResultOk;
    }
    return kResultNoSuchProduct;
}

int32_t Engine::productGetVST3ID(const Uuid& upid, Uuid& id, uint32_t format)
{
    return answer("productGetVST3ID", upid, [&id, format](const Product& p) {
        const auto found = p.info->vst3Ids.find(format != 0);
        if (found == p.info->vst3Ids.end())
            return static_cast<int32_t>(kResultNotPresent);
        id = found->second;
        return static_cast<int32_t>(kResultOk);
    });
}

int32_t Engine::productGetPluginID(const Uuid& upid, int32_t& id, uint32_t format)
{
    return answer("productGetPluginID", upid, [&id, format](const Product& p) {
        const auto found = p.info->pluginIds.find(format != 0);
        id = found != p.info->pluginIds.end() ? static_cast<int32_t>(found->second) : 0;
        return static_cast<int32_t>(kResultOk);
    });
}

void Engine::setRunningApplication(uint32_t applicationId, const Version& version)
{
    std::lock_guard lock(productDbMutex_);
    runningApplicationId_ = applicationId;
    runningApplicationVersion_ = version;
}

int32_t Engine::installedApplicationVersion(uint32_t applicationId, Version& version) const
{
    if (applicationId != 0 && applicationId == runningApplicationId_) {
        version = runningApplicationVersion_;
        return kResultOk;
    }
    for (const std::shared_ptr<Product>& entry : productDB_->installedEntries()) {
        if (entry->info == nullptr || entry->info->type != kTypeApplication ||
            entry->info->applicationId != applicationId)
            continue;
        const auto target = entry->targets.find(1);
        version = target != entry->targets.end() ? target->second.version : Version();
        return kResultOk;
    }
    return kResultNoSuchProduct;
}

int32_t Engine::productIsCompatible(const Uuid& upid, int32_t applicationId, bool& compatible)
{
    compatible = false;
    std::unique_lock<std::recursive_mutex> lock;
    if (const int32_t entered = enterProductQuery(lock); entered != kResultOk)
        return entered;
    const std::shared_ptr<const Product> product = productDB_->find(upid);
    if (product == nullptr)
        return kResultNoSuchProduct;
    if (!isContentType(product->info->type))
        return kResultNotApplicable;
    Version installed;
    if (const int32_t found = installedApplicationVersion(static_cast<uint32_t>(applicationId), installed);
        found != kResultOk)
        return found;
    compatible = relevanceFor(*product, static_cast<uint32_t>(applicationId), [&installed](const VersionRange& range) {
                     return installed.isUnset() || range.contains(installed);
                 }) != nullptr;
    log(std::string("productIsCompatible: ") + (compatible ? "true" : "false"), 7);
    return kResultOk;
}

} // namespace OV::VT3
