#pragma once
// The process-wide snapshot of the machine: processor identity, features and
// topology, the user's languages, the host name and whether the process runs
// elevated. Library start-up fills it once before other threads run; it is
// read-only afterwards. Beside it the machine's slower answers (memory,
// adapters, power, OpenGL), each probed once on first request.

#include "platform/CpuIdentification.h"
#include "platform/MachineFacts.h"
#include "platform/OpenGLVersion.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace OV::GP {

enum CpuFeature : uint32_t {
    kCpuMmx = 0x1,
    kCpuSse = 0x2,
    kCpu3DNowExtensions = 0x4,
    kCpuSse2 = 0x8,
    kCpuSse3 = 0x10,
    kCpuSsse3 = 0x20,
    kCpuSse4a = 0x40,
    kCpuSse41 = 0x80,
    kCpuSse42 = 0x100,
    kCpuAvx = 0x200,
};

enum CpuExtendedFeature : uint32_t {
    kCpuSeveralThreadsPerCore = 0x1,
    kCpuLongMode = 0x2,
    kCpuNoExecute = 0x4,
    kCpuSeveralCoresPerPackage = 0x8,
    kCpuCompareExchange16 = 0x10,
};

enum CpuVendor : int32_t {
    kVendorUnknown = 0,
    kVendorIntel = 1,
    kVendorAmd = 2,
    kVendorCyrix = 5,
    kVendorTransmeta = 6,
    kVendorAppleVirtual = 7,
};

// What the identification leaves tell.
struct CpuIdentity {
    uint32_t features = 0;
    uint32_t extendedFeatures = 0;
    uint32_t coresPerPackage = 1;
    uint32_t threadsPerCore = 1;
    int32_t vendor = kVendorUnknown;
    int32_t processorClass = 0;
    int32_t family = 0;
    int32_t model = 0;
    int32_t stepping = 0;
    std::string name;
};

using CpuIdLeafReader = std::function<platform::CpuIdRegisters(uint32_t leaf, uint32_t subLeaf)>;

// Decodes the leaves the reader answers; by default the processor's own.
CpuIdentity identifyCPU(const CpuIdLeafReader& read = platform::readCpuIdLeaf);
// The brand text of leaves 0x80000002 to 0x80000004, trimmed at both ends;
// empty when the processor has no such leaves.
std::string getCPUBrandString(const CpuIdLeafReader& read = platform::readCpuIdLeaf);

// The library's language codes: 0 English, 1 French, 2 German, 3 Japanese,
// 4 Spanish, 5 any other, 6 Italian; from a language name such as "de".
int32_t languageCodeOf(const std::string& language);
// The three-letter code of the library's language code for a language name:
// "DEU", "SPA", "FRA", "ITA", "JPN", any other "ENG".
const char* threeLetterLanguageCode(const std::string& language);
// That of the user's language for messages: what an empty language code
// stands for.
const char* userLanguageCode();

struct SystemSnapshot {
    int32_t osGeneration = 0;
    int32_t osMajor = 0;
    int32_t osMinor = 0;
    int32_t osBuild = 0;
    int32_t uiLanguage = 0;
    int32_t localeLanguage = 0;
    uint32_t logicalProcessors = 0;
    uint32_t processorCores = 0;
    uint32_t processorPackages = 0;
    CpuIdentity cpu;
    std::string computerName;
    bool elevated = false;
};

// Fills the snapshot (called once by library start-up). The topology comes
// from the machine unless one is given; one that does not add up (no
// package, fewer cores than packages or threads than cores) leaves the
// estimate from the identification leaves.
bool collectSystemInfo();
bool collectSystemInfo(const CpuIdentity& cpu, const platform::ProcessorTopology& topology);
const SystemSnapshot& systemInfo();

// The process-wide probes, each run on first request.
const platform::ProcessorTopology& getProcessorTopology();
// 1 desktop, 2 portable (a battery exists).
int32_t getFormFactor();
// Maker and model, "unknown" when the machine does not tell.
const std::string& getComputerModel();
uint64_t getInstalledMemory();
const std::vector<platform::GraphicsAdapter>& getGraphicsAdapters();
// The kernel's major and minor version.
const platform::KernelVersion& getOSVersion();
const platform::OpenGLVersion& getOpenGLVersion();

// 1 "Desktop", 2 "Laptop", 3 "Mobile", else "unknown".
const char* formFactorName(int32_t code);
// 1 "ia32", 2 "x64", 3 "armv7", 4 "armv8", else "unknown".
const char* architectureName(int32_t code);
// The code of the architecture this program was built for.
int32_t architectureCode();

// end - start, wrapping modulo 2^32.
constexpr uint32_t tickDifference(uint32_t start, uint32_t end) { return end - start; }

} // namespace OV::GP
