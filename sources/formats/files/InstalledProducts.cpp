#include "formats/files/InstalledProducts.h"

#include "formats/files/BLibraryInfo.h"
#include "formats/files/LibraryFolders.h"
#include "gp/PathText.h"
#include "gp/Registry.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<ProductInfoService*> gInstalledService{nullptr};
const char kInstalledProductsKey[] = "Software\\Orvelle\\Installed Products";

} // namespace

ProductInfoService& ProductInfoService::Get()
{
    static RegistryProductInfoService registryService;
    ProductInfoService* installed = gInstalledService.load();
    return installed != nullptr ? *installed : registryService;
}

void ProductInfoService::Install(ProductInfoService* service)
{
    gInstalledService.store(service);
}

void RegistryProductInfoService::RefreshProduct(uint32_t /*productId*/)
{
    // Every listing reads the registry afresh.
}

std::vector<InstalledProductRecord> RegistryProductInfoService::ListInstalledProducts()
{
    using OV::GP::Registry;
    std::vector<InstalledProductRecord> records;
    Registry content;
    if (!content.open(kInstalledProductsKey, Registry::KeyRead | Registry::KeyAllRoots))
        return records;
    for (uint32_t n = 10; n <= 999; ++n) {
        char valueName[16];
        std::snprintf(valueName, sizeof(valueName), "%04u", n);
        std::string name;
        if (!content.readString(valueName, name) || name.empty())
            continue;
        InstalledProductRecord record;
        record.productId = ToLibraryBcd(n);
        record.name = name;
        Registry key;
        if (key.open(std::string(BLibraryInfo::kMakerKey) + name, Registry::KeyRead | Registry::KeyAllRoots)) {
            std::string folder;
            record.usable = key.readString("ContentDir", folder) && !folder.empty();
            record.contentFolder = OV::GP::utf8ToWidePath(folder);
            key.readString("DisplayName", record.displayName);
        }
        records.push_back(std::move(record));
    }
    return records;
}
