// The two product operations that change where a product lies: its install
// folder per platform and its content folder, in the entry and in the
// product's settings key.

#include "productregistry/Engine.h"

#include "productregistry/Product.h"
#include "productregistry/ProductDB.h"

#include <map>

namespace OV::VT3 {

int32_t Engine::changeInstalledProduct(const char* operation, const Uuid& upid,
                                       const std::function<int32_t(Product&)>& change)
{
    if (isLogging(4))
        log(std::string("Engine::") + operation + " (UPID=" + uuidToText(upid) + ")", 4);
    if (!initialised_)
        return kResultNotInitialised;
    // Held for the whole change: no scan or query sees it half done.
    accessGate_.takeExclusive();
    int32_t result = kResultNotInitialised;
    {
        std::lock_guard lock(productDbMutex_);
        if (initialised_) {
            Product* entry = productDB_->findForChange(upid);
            const bool installed =
                entry != nullptr && (entry->installState == kInstalled || entry->installState == kFactoryLibrary);
            result = installed ? change(*entry) : kResultNoSuchProduct;
        }
    }
    accessGate_.releaseExclusive();
    return result;
}

int32_t Engine::productSetInstallDir(const Uuid& upid, int32_t platform, const std::string& folder)
{
    return changeInstalledProduct("productSetInstallDir", upid, [platform, &folder](Product& p) {
        static const std::map<int32_t, const char*> kValueNames = {
            {1, "InstallDir"}, {2, "InstallVSTDir"}, {4, "InstallVST64Dir"}};
        const auto name = kValueNames.find(platform);
        // The entry changes only once its setting is stored.
        if (name == kValueNames.end())
            return static_cast<int32_t>(kResultNotApplicable);
        const std::string text = Product::folderText(folder);
        if (!p.writeSetting(name->second, text))
            return static_cast<int32_t>(kResultStoreNotWritable);
        p.targets[platform].folder = text;
        return static_cast<int32_t>(kResultOk);
    });
}

int32_t Engine::productSetContentDir(const Uuid& upid, const std::string& folder)
{
    return changeInstalledProduct("productSetContentDir", upid, [&folder](Product& p) {
        const std::string text = Product::folderText(folder);
        if (!p.writeSetting("ContentDir", text))
            return static_cast<int32_t>(kResultStoreNotWritable);
        p.contentDir = text;
        // A content product's first target is its content folder.
        if (isContentType(p.info->type))
            p.targets[1].folder = text;
        return static_cast<int32_t>(kResultOk);
    });
}

} // namespace OV::VT3
