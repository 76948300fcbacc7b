#include "formats/files/InstalledProducts.h"

#include "formats/files/BLibraryInfo.h"
#include "formats/files/LibraryFolders.h"
#include "gp/PathText.h"
#include "gp/Registry.h"
#include "productregistry/ApplicationNameTable.h"
#include "productregistry/Engine.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<ProductInfoService*> gInstalledService{nullptr};
const char kInstalledProductsKey[] = "Software\\Orvelle\\Installed Products";

// The products below "Installed Products", by their numbers.
void AppendInstalledProducts(std::vector<InstalledProductRecord>& records)
{
    using OV::GP::Registry;
    Registry content;
    if (!content.open(kInstalledProductsKey, Registry::KeyRead | Registry::KeyAllRoots))
        return;
    for (uint32_t n = kFirstLibraryNumber; n <= kLastLibraryNumber; ++n) {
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
}

// The registry's installed content products for this program that carry a
// library number.
void AppendRegistryProducts(std::vector<InstalledProductRecord>& records)
{
    using namespace OV::VT3;
    Engine& engine = Engine::instance();
    std::vector<Uuid> relevant;
    const auto tessaro = static_cast<uint32_t>(ApplicationNameTable::instance().idOf("tessaro"));
    if (engine.getRelevantProducts(tessaro, Version(), relevant, false) != kResultOk)
        return;
    for (const Uuid& upid : relevant) {
        int32_t number = 0;
        InstalledProductRecord record;
        std::string folder;
        if (engine.productGetProductValue(upid, number) != kResultOk ||
            number < static_cast<int32_t>(kFirstLibraryNumber) || number > static_cast<int32_t>(kLastLibraryNumber) || engine.productGetRegistryKey(upid, record.name) != kResultOk ||
            engine.productGetDisplayName(upid, record.displayName) != kResultOk ||
            engine.productGetContentDir(upid, folder) != kResultOk)
            continue;
        record.productId = ToLibraryBcd(static_cast<uint32_t>(number));
        record.usable = !folder.empty();
        record.contentFolder = OV::GP::utf8ToWidePath(folder);
        records.push_back(std::move(record));
    }
}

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
    // Started on first use when the program's start did not; only changed
    // product information files are read again.
    OV::VT3::Engine& engine = OV::VT3::Engine::instance();
    engine.init();
    engine.scanAllProducts();
}

std::vector<InstalledProductRecord> RegistryProductInfoService::ListInstalledProducts()
{
    std::vector<InstalledProductRecord> records;
    AppendInstalledProducts(records);
    AppendRegistryProducts(records);
    return records;
}

void StartProductRegistry()
{
    OV::VT3::Engine& engine = OV::VT3::Engine::instance();
    engine.init();
    engine.scanAllProducts();
}

void StopProductRegistry()
{
    OV::VT3::Engine::instance().deInit();
}
