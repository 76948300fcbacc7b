#include "gp/SystemInfo.h"

#include "gp/ComputerProduct.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace OV::GP {

namespace {

SystemSnapshot gSnapshot;

bool bitSet(uint32_t word, int bit) { return ((word >> bit) & 1u) != 0; }

// Leaf-1 EDX and ECX bits copied into the feature set.
struct FeatureSource {
    uint32_t feature;
    bool inEdx;
    int bit;
};

constexpr FeatureSource kLeafOneFeatures[] = {
    {kCpuMmx, true, 23},    {kCpuSse, true, 25},    {kCpuSse2, true, 26},   {kCpuSse3, false, 0},
    {kCpuSsse3, false, 9},  {kCpuSse41, false, 19}, {kCpuSse42, false, 20}, {kCpuAvx, false, 28},
};

// Up to 48 bytes of brand text; stops at the first leaf above the highest.
std::string brandText(const CpuIdLeafReader& read, uint32_t highestExtended)
{
    char text[49] = {};
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t leaf = 0x80000002u + i;
        if (leaf > highestExtended)
            break;
        const platform::CpuIdRegisters r = read(leaf, 0);
        const uint32_t words[4] = {r.eax, r.ebx, r.ecx, r.edx};
        std::memcpy(text + i * 16, words, 16);
    }
    return std::string(text);
}

int32_t intelClass(int32_t family, int32_t model)
{
    if (family == 15)
        return 2;
    if (family == 6)
        return model < 13 ? 1 : 3;
    return 0;
}

// Threads per core and cores per package from the counts when they add up,
// else from identification.
void applyTopology(SystemSnapshot& snapshot, const platform::ProcessorTopology& topology)
{
    const uint32_t packages = topology.packages;
    const uint32_t cores = topology.cores;
    const uint32_t logical = topology.logicalProcessors;
    if (packages != 0 && cores >= packages && logical >= cores) {
        snapshot.processorPackages = packages;
        snapshot.processorCores = cores;
        snapshot.logicalProcessors = logical;
        snapshot.cpu.coresPerPackage = cores / packages;
        snapshot.cpu.threadsPerCore = logical / cores;
        return;
    }
    uint32_t estimatedCores = snapshot.logicalProcessors;
    if (snapshot.cpu.threadsPerCore > 1)
        estimatedCores /= snapshot.cpu.threadsPerCore;
    snapshot.processorCores = std::max(estimatedCores, 1u);
    uint32_t estimatedPackages = snapshot.processorCores;
    if (snapshot.cpu.coresPerPackage > 1)
        estimatedPackages /= snapshot.cpu.coresPerPackage;
    snapshot.processorPackages = std::max(estimatedPackages, 1u);
}

} // namespace

CpuIdentity identifyCPU(const CpuIdLeafReader& read)
{
    CpuIdentity cpu;
    const platform::CpuIdRegisters leaf0 = read(0, 0);
    const uint32_t highestBasic = leaf0.eax;
    char vendorText[13] = {};
    std::memcpy(vendorText, &leaf0.ebx, 4);
    std::memcpy(vendorText + 4, &leaf0.edx, 4);
    std::memcpy(vendorText + 8, &leaf0.ecx, 4);
    const std::string vendor(vendorText);

    platform::CpuIdRegisters leaf1;
    if (highestBasic >= 1) {
        leaf1 = read(1, 0);
        cpu.family = int32_t((leaf1.eax >> 8) & 0xF);
        cpu.model = int32_t((leaf1.eax >> 4) & 0xF);
        cpu.stepping = int32_t(leaf1.eax & 0xF);
        for (const FeatureSource& source : kLeafOneFeatures)
            if (bitSet(source.inEdx ? leaf1.edx : leaf1.ecx, source.bit))
                cpu.features |= source.feature;
        if (bitSet(leaf1.ecx, 13))
            cpu.extendedFeatures |= kCpuCompareExchange16;
    }

    const uint32_t highestExtended = read(0x80000000u, 0).eax;
    platform::CpuIdRegisters extended1;
    std::string brand;
    if (highestExtended != 0) {
        extended1 = read(0x80000001u, 0);
        if (bitSet(extended1.edx, 29))
            cpu.extendedFeatures |= kCpuLongMode;
        if (bitSet(extended1.edx, 20))
            cpu.extendedFeatures |= kCpuNoExecute;
        brand = brandText(read, highestExtended);
    }

    if (vendor == "GenuineIntel") {
        cpu.vendor = kVendorIntel;
        cpu.processorClass = intelClass(cpu.family, cpu.model);
        if (bitSet(leaf1.edx, 28)) {
            cpu.threadsPerCore = (leaf1.ebx >> 16) & 0xFF;
            if (highestBasic > 3) {
                cpu.coresPerPackage = (read(4, 0).eax >> 26) + 1;
                if (cpu.coresPerPackage > 1)
                    cpu.extendedFeatures |= kCpuSeveralCoresPerPackage;
            }
            cpu.threadsPerCore /= cpu.coresPerPackage;
            if (cpu.threadsPerCore > 1)
                cpu.extendedFeatures |= kCpuSeveralThreadsPerCore;
            // A leaf that reports no logical processors still has one thread per core.
            cpu.threadsPerCore = std::max(cpu.threadsPerCore, 1u);
        }
    } else if (vendor == "AuthenticAMD") {
        cpu.vendor = kVendorAmd;
        cpu.processorClass = cpu.family == 6 ? 4 : cpu.family == 15 ? 5 : 0;
        if (bitSet(extended1.ecx, 6))
            cpu.features |= kCpuSse4a;
        if (bitSet(extended1.edx, 30))
            cpu.features |= kCpu3DNowExtensions;
        if (highestExtended >= 0x80000008u) {
            const uint32_t ecx = read(0x80000008u, 0).ecx;
            const uint32_t sizeBits = (ecx >> 12) & 0xF;
            cpu.coresPerPackage = sizeBits != 0 ? 1u << sizeBits : (ecx & 0xFF) + 1;
            if (cpu.coresPerPackage > 1)
                cpu.extendedFeatures |= kCpuSeveralCoresPerPackage;
        }
    } else if (vendor == "CyrixInstead") {
        cpu.vendor = kVendorCyrix;
    } else if (vendor == "GenuineTMx86") {
        cpu.vendor = kVendorTransmeta;
    } else if (vendor == "VirtualApple") {
        cpu.vendor = kVendorAppleVirtual;
    }

    const size_t first = brand.find_first_not_of(' ');
    cpu.name = first == std::string::npos ? "<Unkown>" : brand.substr(first);
    return cpu;
}

std::string getCPUBrandString(const CpuIdLeafReader& read)
{
    const uint32_t highestExtended = read(0x80000000u, 0).eax;
    if (highestExtended < 0x80000004u)
        return {};
    const std::string brand = brandText(read, highestExtended);
    const size_t first = brand.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return brand.substr(first, brand.find_last_not_of(" \t\r\n") - first + 1);
}

int32_t languageCodeOf(const std::string& language)
{
    static const std::pair<const char*, int32_t> kCodes[] = {{"en", 0}, {"fr", 1}, {"de", 2},
                                                             {"ja", 3}, {"es", 4}, {"it", 6}};
    for (const auto& [name, code] : kCodes)
        if (language == name)
            return code;
    return 5;
}

const char* threeLetterLanguageCode(const std::string& language)
{
    static const std::pair<const char*, const char*> kCodes[] = {
        {"de", "DEU"}, {"es", "SPA"}, {"fr", "FRA"}, {"it", "ITA"}, {"ja", "JPN"}};
    for (const auto& [name, code] : kCodes)
        if (language == name)
            return code;
    return "ENG";
}

const char* userLanguageCode() { return threeLetterLanguageCode(platform::messagesLanguage()); }

bool collectSystemInfo() { return collectSystemInfo(identifyCPU(), getProcessorTopology()); }

bool collectSystemInfo(const CpuIdentity& cpu, const platform::ProcessorTopology& topology)
{
    SystemSnapshot snapshot;
    const platform::KernelVersion kernel = platform::kernelVersion();
    // This process runs natively: the second generation of the table.
    snapshot.osGeneration = 2;
    snapshot.osMajor = int32_t(kernel.major);
    snapshot.osMinor = int32_t(kernel.minor);
    snapshot.uiLanguage = languageCodeOf(platform::messagesLanguage());
    snapshot.localeLanguage = languageCodeOf(platform::formatsLanguage());
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    snapshot.logicalProcessors = online > 0 ? uint32_t(online) : 1u;
    snapshot.cpu = cpu;
    applyTopology(snapshot, topology);
    snapshot.computerName = platform::hostName();
    snapshot.elevated = platform::runsElevated();
    gSnapshot = std::move(snapshot);
    return true;
}

const SystemSnapshot& systemInfo() { return gSnapshot; }

const platform::ProcessorTopology& getProcessorTopology()
{
    static const platform::ProcessorTopology topology = platform::readProcessorTopology();
    return topology;
}

int32_t getFormFactor()
{
    static const int32_t formFactor = platform::hasBattery() ? 2 : 1;
    return formFactor;
}

const std::string& getComputerModel()
{
    static const std::string model = getComputerProduct();
    return model;
}

uint64_t getInstalledMemory()
{
    static const uint64_t bytes = platform::installedMemoryBytes();
    return bytes;
}

const std::vector<platform::GraphicsAdapter>& getGraphicsAdapters()
{
    static const std::vector<platform::GraphicsAdapter> adapters = platform::graphicsAdapters();
    return adapters;
}

const platform::KernelVersion& getOSVersion()
{
    static const platform::KernelVersion version = platform::kernelVersion();
    return version;
}

const platform::OpenGLVersion& getOpenGLVersion()
{
    static const platform::OpenGLVersion version = platform::probeOpenGLVersion();
    return version;
}

const char* formFactorName(int32_t code)
{
    switch (code) {
    case 1:
        return "Desktop";
    case 2:
        return "Laptop";
    case 3:
        return "Mobile";
    default:
        return "unknown";
    }
}

const char* architectureName(int32_t code)
{
    switch (code) {
    case 1:
        return "ia32";
    case 2:
        return "x64";
    case 3:
        return "armv7";
    case 4:
        return "armv8";
    default:
        return "unknown";
    }
}

int32_t architectureCode()
{
#if defined(__x86_64__)
    return 2;
#elif defined(__i386__)
    return 1;
#elif defined(__aarch64__)
    return 4;
#elif defined(__arm__)
    return 3;
#else
    return 0;
#endif
}

} // namespace OV::GP
