#include "formats/files/InstalledProducts.h"

#include "formats/files/BLibraryInfo.h"
#include "formats/files/BinPatchHeader.h"
#include "formats/files/LibraryFolders.h"
#include "gp/PathText.h"
#include "gp/Registry.h"
#include "gp/WorkUnderWay.h"
#include "productregistry/ApplicationNameTable.h"
#include "productregistry/Engine.h"
#include "productregistry/Notifications.h"
#include "productregistry/ProductPicture.h"
#include "productregistry/ProductScan.h"
#include "productregistry/StaticCommunicator.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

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

// Raised by the registry's listener on the scan's thread when a scan ended;
// the reports wait in the facade's queue until the UI thread takes them. Only
// this flag is touched there, and it outlives the facade.
constinit std::atomic<bool> gScanEnded{false};
constexpr int32_t kScanEndListener = 1;

// The scans the program started, as the UI thread learns of their ends.
struct ScanEnds {
    std::mutex mutex;
    // Started by a caller that waited for them, and so saw their ends itself.
    std::set<int32_t> waited;
    // The user's rescan, 0 when none runs, and the work it counts as.
    int32_t rescan = 0;
    std::unique_ptr<OV::GP::WorkUnderWay> rescanUnderWay;
};

ScanEnds& scanEnds()
{
    static ScanEnds ends;
    return ends;
}

// The scan a starter waited for, so that its end is not told again.
void NoteWaitedScan(int32_t scan)
{
    if (scan == 0)
        return;
    ScanEnds& ends = scanEnds();
    std::lock_guard lock(ends.mutex);
    ends.waited.insert(scan);
}

// The program's one facade of the product registry.
OV::VT3::StaticCommunicator& ProductRegistry()
{
    // Made first, so that it is still there while the facade closes at exit.
    scanEnds();
    static OV::VT3::StaticCommunicator facade;
    return facade;
}

// This program's version, as the products' relevance names versions.
OV::VT3::Version ProgramVersion()
{
    const uint32_t packed = GetAppVersionPacked();
    return OV::VT3::Version(packed >> 24, (packed >> 16) & 0xFF, (packed >> 8) & 0xFF);
}

// The registry's installed content products relevant to this version of the program.
std::vector<OV::VT3::ProductHandle> RelevantRegistryProducts()
{
    using namespace OV::VT3;
    std::vector<ProductHandle> relevant;
    const int32_t tessaro = ApplicationNameTable::instance().idOf("tessaro");
    if (ProductRegistry().getRelevantProducts(tessaro, ProgramVersion(), relevant, false) != kResultOk)
        relevant.clear();
    return relevant;
}

// Those that carry a library number. One the registry finds incompatible
// with the program's installed version is listed but cannot be added.
void AppendRegistryProducts(std::vector<InstalledProductRecord>& records)
{
    using namespace OV::VT3;
    StaticCommunicator& registry = ProductRegistry();
    const int32_t tessaro = ApplicationNameTable::instance().idOf("tessaro");
    for (const ProductHandle& product : RelevantRegistryProducts()) {
        int32_t number = 0;
        InstalledProductRecord record;
        if (registry.productGetProductValue(product.upid, number) != kResultOk ||
            number < static_cast<int32_t>(kFirstLibraryNumber) || number > static_cast<int32_t>(kLastLibraryNumber) ||
            registry.productGetRegistryKey(product.upid, record.name) != kResultOk ||
            registry.productGetDisplayName(product.upid, record.displayName) != kResultOk ||
            registry.productGetContentDir(product.upid, record.contentFolder) != kResultOk)
            continue;
        record.productId = ToLibraryBcd(static_cast<uint32_t>(number));
        bool compatible = false;
        record.usable = !record.contentFolder.empty() &&
                        (registry.productIsCompatible(product.upid, tessaro, compatible) != kResultOk || compatible);
        records.push_back(std::move(record));
    }
}

// The relevant product whose number is the library's.
std::optional<OV::VT3::ProductHandle> RegistryProductOfLibrary(uint32_t productId)
{
    using namespace OV::VT3;
    for (const ProductHandle& product : RelevantRegistryProducts()) {
        int32_t number = 0;
        if (ProductRegistry().productGetProductValue(product.upid, number) == kResultOk &&
            number >= static_cast<int32_t>(kFirstLibraryNumber) && number <= static_cast<int32_t>(kLastLibraryNumber) &&
            ToLibraryBcd(static_cast<uint32_t>(number)) == productId)
            return product;
    }
    return std::nullopt;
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

void RegistryProductInfoService::RefreshProduct(uint32_t productId)
{
    // A product the registry lists already is checked alone. Any other needs
    // the product information read (only changed files are), which a complete
    // scan does; it also starts the registry when the program's start did not.
    const std::optional<OV::VT3::ProductHandle> product = RegistryProductOfLibrary(productId);
    int32_t scan = 0;
    const bool scanned =
        product && ProductRegistry().startProductScan(scan, product->upid, true) == OV::VT3::kResultOk;
    NoteWaitedScan(scan);
    if (!scanned)
        StartProductRegistry();
}

void RegistryProductInfoService::RescanProducts()
{
    using namespace OV::VT3;
    StaticCommunicator& registry = ProductRegistry();
    ScanEnds& ends = scanEnds();
    // Not running: the program's start had it scan, or it could not start.
    if (registry.getEngineState() == 0)
        return;
    std::lock_guard lock(ends.mutex);
    // One at a time: the end of the running one shows what it finds.
    if (ends.rescan != 0)
        return;
    auto underWay = std::make_unique<OV::GP::WorkUnderWay>();
    int32_t scan = 0;
    if (registry.startCompleteScan(scan, false) != kResultOk)
        return;
    ends.rescan = scan;
    ends.rescanUnderWay = std::move(underWay);
}

bool RegistryProductInfoService::TakeScanEnds()
{
    using namespace OV::VT3;
    if (!gScanEnded.exchange(false, std::memory_order_acq_rel))
        return false;
    ScanEnds& ends = scanEnds();
    std::lock_guard lock(ends.mutex);
    bool changed = false;
    for (const OperationReport& report : ProductRegistry().takeNotifications()) {
        // Progress reports, and the ends of other operations, change nothing shown.
        if (report.event != kOperationFinished ||
            (report.kind != kLoadProductInfos && report.kind != kSingleProductScan && report.kind != kCompleteScan))
            continue;
        if (ends.waited.erase(report.operationId) != 0)
            continue;
        if (report.operationId == ends.rescan) {
            ends.rescan = 0;
            ends.rescanUnderWay.reset();
        }
        // A cancelled scan changed nothing.
        changed = changed || report.result == kResultOk;
    }
    return changed;
}

std::vector<InstalledProductRecord> RegistryProductInfoService::ListInstalledProducts()
{
    std::vector<InstalledProductRecord> records;
    AppendInstalledProducts(records);
    AppendRegistryProducts(records);
    return records;
}

std::vector<uint8_t> RegistryProductInfoService::ProductPicturePng(uint32_t productId)
{
    using namespace OV::VT3;
    const std::optional<ProductHandle> product = RegistryProductOfLibrary(productId);
    std::shared_ptr<const ProductPicture> picture;
    constexpr int32_t kHeader = 1;
    constexpr int32_t kIcon = 0;
    if (product && (ProductRegistry().productGetImage(product->upid, kHeader, picture) == kResultOk ||
                    ProductRegistry().productGetImage(product->upid, kIcon, picture) == kResultOk))
        return picture->bytes();
    return {};
}

std::string RegistryProductInfoService::ProductCompany(uint32_t productId)
{
    using namespace OV::VT3;
    const std::optional<ProductHandle> product = RegistryProductOfLibrary(productId);
    std::string company;
    if (product && (ProductRegistry().productGetCompany(product->upid, company) != kResultOk || company.empty()) &&
        ProductRegistry().productGetVendor(product->upid, company) != kResultOk)
        company.clear();
    return company;
}

std::vector<std::string> RegistryProductInfoService::ProductInstrumentCategories(uint32_t productId)
{
    using namespace OV::VT3;
    constexpr int32_t kInstruments = 2;
    const std::optional<ProductHandle> product = RegistryProductOfLibrary(productId);
    std::string name;
    std::vector<std::string> categories;
    if (!product || ProductRegistry().productGetProductName(product->upid, name) != kResultOk ||
        ProductRegistry().getProductCategories(name, kInstruments, categories) != kResultOk)
        categories.clear();
    // The cache gives them in no fixed order; a box shows them the same way each time.
    std::sort(categories.begin(), categories.end());
    return categories;
}

int32_t RegistryProductInfoService::RecordProductLocation(uint32_t productId, const std::string& libraryFile)
{
    using namespace OV::VT3;
    constexpr int32_t kUnknown = 2;
    const std::optional<ProductHandle> product = RegistryProductOfLibrary(productId);
    int32_t answer = kUnknown;
    if (!product || ProductRegistry().checkProductLocation(product->upid, libraryFile, answer) != kResultOk)
        return kUnknown;
    if (answer != 0)
        return answer;
    std::vector<ProductHandle> added;
    return ProductRegistry().addProducts(libraryFile, added) == kResultOk ? 0 : kUnknown;
}

int32_t RegistryProductInfoService::StoreProductContentFolder(uint32_t productId, const std::string& folder)
{
    using namespace OV::VT3;
    constexpr int32_t kNotListed = 1;
    constexpr int32_t kNotStored = 2;
    const std::optional<ProductHandle> product = RegistryProductOfLibrary(productId);
    if (!product)
        return kNotListed;
    return ProductRegistry().productSetContentDir(product->upid, folder) == kResultOk ? 0 : kNotStored;
}

void StartProductRegistry()
{
    using OV::VT3::StaticCommunicator;
    StaticCommunicator& registry = ProductRegistry();
    int32_t scan = 0;
    if (registry.getEngineState() != 0) {
        registry.startCompleteScan(scan, true);
        NoteWaitedScan(scan);
        return;
    }
    // No installer registers the program here: its own version is the
    // application record the products' relevance is checked against.
    registry.setRunningApplication(OV::VT3::ApplicationNameTable::instance().idOf("tessaro"), ProgramVersion());
    registry.open();
    if (registry.init() != OV::VT3::kResultOk ||
        registry.checkVersion(StaticCommunicator::interfaceVersion()) != OV::VT3::kResultOk)
        return;
    // Told on the scan's thread: it only raises the flag the UI thread takes.
    registry.addListener(kScanEndListener, [](uint32_t kind, OV::VT3::NotificationData&) {
        if (kind == OV::VT3::kNotifyScanFinished)
            gScanEnded.store(true, std::memory_order_release);
    });
    registry.startCompleteScan(scan, true);
    NoteWaitedScan(scan);
}

void StopProductRegistry()
{
    OV::VT3::StaticCommunicator& registry = ProductRegistry();
    // Closing waits for every scan's thread; no end is told after it.
    registry.close();
    registry.removeListener(kScanEndListener);
    ScanEnds& ends = scanEnds();
    std::lock_guard lock(ends.mutex);
    ends.waited.clear();
    ends.rescan = 0;
    ends.rescanUnderWay.reset();
    registry.takeNotifications();
    gScanEnded.store(false, std::memory_order_release);
}
