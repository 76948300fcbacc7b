#include "gp/SystemInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <unistd.h>

namespace {

using OV::GP::CpuIdentity;
using platform::CpuIdRegisters;

// A processor as a table of its identification leaves; leaves it lacks read as zeros.
class LeafTable {
public:
    LeafTable(const char* vendor, uint32_t highestBasic, uint32_t highestExtended)
    {
        CpuIdRegisters& zero = leaves_[{0, 0}];
        zero.eax = highestBasic;
        std::memcpy(&zero.ebx, vendor, 4);
        std::memcpy(&zero.edx, vendor + 4, 4);
        std::memcpy(&zero.ecx, vendor + 8, 4);
        leaves_[{0x80000000u, 0}].eax = highestExtended;
    }
    LeafTable& set(uint32_t leaf, CpuIdRegisters registers)
    {
        leaves_[{leaf, 0}] = registers;
        return *this;
    }
    // The 48 bytes of leaves 0x80000002 to 0x80000004.
    LeafTable& brand(const std::string& text)
    {
        char bytes[48] = {};
        std::memcpy(bytes, text.data(), std::min<size_t>(text.size(), 48));
        for (uint32_t i = 0; i < 3; ++i) {
            CpuIdRegisters registers;
            std::memcpy(&registers, bytes + 16 * i, 16);
            leaves_[{0x80000002u + i, 0}] = registers;
        }
        return *this;
    }
    OV::GP::CpuIdLeafReader reader() const
    {
        return [this](uint32_t leaf, uint32_t subLeaf) {
            const auto found = leaves_.find({leaf, subLeaf});
            return found == leaves_.end() ? CpuIdRegisters{} : found->second;
        };
    }

private:
    std::map<std::pair<uint32_t, uint32_t>, CpuIdRegisters> leaves_;
};

constexpr uint32_t cpuBit(int n) { return 1u << n; }

TEST(SystemInfo, ProcessorIdentificationByLeafTable)
{
    // Family 6 model 14 stepping 3; MMX, SSE, SSE2, hyper-threading; SSE3, SSSE3, cx16.
    const uint32_t intelLeaf1Eax = (6u << 8) | (14u << 4) | 3u;
    const uint32_t intelEdx = cpuBit(23) | cpuBit(25) | cpuBit(26) | cpuBit(28);
    const uint32_t intelEcx = cpuBit(0) | cpuBit(9) | cpuBit(13);

    const struct {
        const char* name;
        LeafTable leaves;
        CpuIdentity expected;
    } cases[] = {
        {"Intel, 16 logical per package, leaf 4 cores field 7",
         LeafTable("GenuineIntel", 4, 0x80000004u)
             .set(1, {intelLeaf1Eax, 16u << 16, intelEcx, intelEdx})
             .set(4, {7u << 26, 0, 0, 0})
             .set(0x80000001u, {0, 0, 0, cpuBit(29) | cpuBit(20)})
             .brand("       Intel(R) Core(TM) i7"),
         {OV::GP::kCpuMmx | OV::GP::kCpuSse | OV::GP::kCpuSse2 | OV::GP::kCpuSse3 | OV::GP::kCpuSsse3,
          OV::GP::kCpuSeveralThreadsPerCore | OV::GP::kCpuSeveralCoresPerPackage | OV::GP::kCpuLongMode |
              OV::GP::kCpuNoExecute | OV::GP::kCpuCompareExchange16,
          8, 2, OV::GP::kVendorIntel, 3, 6, 14, 3, "Intel(R) Core(TM) i7"}},
        {"Intel without hyper-threading flag keeps one core and one thread",
         LeafTable("GenuineIntel", 4, 0).set(1, {(15u << 8) | (2u << 4), 16u << 16, 0, cpuBit(25)}).set(4, {7u << 26, 0, 0, 0}),
         {OV::GP::kCpuSse, 0, 1, 1, OV::GP::kVendorIntel, 2, 15, 2, 0, "<Unkown>"}},
        {"Intel with leaf 4 out of reach divides by one core",
         LeafTable("GenuineIntel", 3, 0).set(1, {(6u << 8) | (9u << 4), 2u << 16, 0, cpuBit(28)}),
         {0, OV::GP::kCpuSeveralThreadsPerCore, 1, 2, OV::GP::kVendorIntel, 1, 6, 9, 0, "<Unkown>"}},
        {"AMD, leaf 0x80000008 ECX 0x4007: 2^4 cores",
         LeafTable("AuthenticAMD", 1, 0x80000008u)
             .set(1, {15u << 8, 0, cpuBit(19) | cpuBit(20) | cpuBit(28), cpuBit(26)})
             .set(0x80000001u, {0, 0, cpuBit(6), cpuBit(30)})
             .set(0x80000008u, {0, 0, 0x4007, 0}),
         {OV::GP::kCpuSse2 | OV::GP::kCpuSse41 | OV::GP::kCpuSse42 | OV::GP::kCpuAvx | OV::GP::kCpuSse4a |
              OV::GP::kCpu3DNowExtensions,
          OV::GP::kCpuSeveralCoresPerPackage, 16, 1, OV::GP::kVendorAmd, 5, 15, 0, 0, "<Unkown>"}},
        {"AMD, ECX 0x0003: low byte plus one",
         LeafTable("AuthenticAMD", 1, 0x80000008u).set(1, {6u << 8, 0, 0, 0}).set(0x80000008u, {0, 0, 0x0003, 0}),
         {0, OV::GP::kCpuSeveralCoresPerPackage, 4, 1, OV::GP::kVendorAmd, 4, 6, 0, 0, "<Unkown>"}},
        {"AMD below leaf 0x80000008 keeps one core",
         LeafTable("AuthenticAMD", 1, 0x80000004u).set(1, {0x10u << 8, 0, 0, 0}).brand("AMD EPYC"),
         {0, 0, 1, 1, OV::GP::kVendorAmd, 0, 0, 0, 0, "AMD EPYC"}},
        {"Only the leaves up to the highest fill the brand text",
         LeafTable("CyrixInstead", 0, 0x80000002u).brand(std::string(16, 'A') + std::string(16, 'B')),
         {0, 0, 1, 1, OV::GP::kVendorCyrix, 0, 0, 0, 0, std::string(16, 'A')}},
        {"Brand of blanks only", LeafTable("GenuineTMx86", 0, 0x80000004u).brand(std::string(48, ' ')),
         {0, 0, 1, 1, OV::GP::kVendorTransmeta, 0, 0, 0, 0, "<Unkown>"}},
        {"Apple's virtual processor", LeafTable("VirtualApple", 0, 0), {0, 0, 1, 1, OV::GP::kVendorAppleVirtual, 0, 0, 0, 0, "<Unkown>"}},
        {"No identification at all", LeafTable("\0\0\0\0\0\0\0\0\0\0\0", 0, 0), {0, 0, 1, 1, 0, 0, 0, 0, 0, "<Unkown>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CpuIdentity cpu = OV::GP::identifyCPU(c.leaves.reader());
        EXPECT_EQ(cpu.features, c.expected.features);
        EXPECT_EQ(cpu.extendedFeatures, c.expected.extendedFeatures);
        EXPECT_EQ(cpu.coresPerPackage, c.expected.coresPerPackage);
        EXPECT_EQ(cpu.threadsPerCore, c.expected.threadsPerCore);
        EXPECT_EQ(cpu.vendor, c.expected.vendor);
        EXPECT_EQ(cpu.processorClass, c.expected.processorClass);
        EXPECT_EQ(cpu.family, c.expected.family);
        EXPECT_EQ(cpu.model, c.expected.model);
        EXPECT_EQ(cpu.stepping, c.expected.stepping);
        EXPECT_EQ(cpu.name, c.expected.name);
    }
}

TEST(SystemInfo, BrandStringIsTrimmedAtBothEndsAndNeedsAllThreeLeaves)
{
    EXPECT_EQ(OV::GP::getCPUBrandString(LeafTable("GenuineIntel", 1, 0x80000004u).brand("  Xeon 2.4GHz   ").reader()),
              "Xeon 2.4GHz");
    EXPECT_EQ(OV::GP::getCPUBrandString(LeafTable("GenuineIntel", 1, 0x80000003u).brand("Xeon").reader()), "");
    EXPECT_EQ(OV::GP::getCPUBrandString(LeafTable("GenuineIntel", 1, 0x80000004u).reader()), "");
}

TEST(SystemInfo, TopologyThatDoesNotAddUpLeavesTheEstimateFromIdentification)
{
    CpuIdentity cpu;
    cpu.coresPerPackage = 4;
    cpu.threadsPerCore = 2;
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    const struct {
        platform::ProcessorTopology topology;
        uint32_t packages, cores, logical, coresPerPackage, threadsPerCore;
    } cases[] = {
        {{2, 8, 16, 0}, 2, 8, 16, 4, 2},
        {{1, 6, 6, 0}, 1, 6, 6, 6, 1},
        // No package, more packages than cores, fewer threads than cores: estimated.
        {{0, 8, 16, 0}, 0, 0, 0, 4, 2},
        {{4, 2, 16, 0}, 0, 0, 0, 4, 2},
        {{1, 8, 4, 0}, 0, 0, 0, 4, 2},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(OV::GP::collectSystemInfo(cpu, c.topology));
        const OV::GP::SystemSnapshot& info = OV::GP::systemInfo();
        if (c.packages == 0) {
            const uint32_t cores = std::max<uint32_t>(uint32_t(online) / 2, 1);
            EXPECT_EQ(info.logicalProcessors, uint32_t(online));
            EXPECT_EQ(info.processorCores, cores);
            EXPECT_EQ(info.processorPackages, std::max<uint32_t>(cores / 4, 1));
        } else {
            EXPECT_EQ(info.processorPackages, c.packages);
            EXPECT_EQ(info.processorCores, c.cores);
            EXPECT_EQ(info.logicalProcessors, c.logical);
        }
        EXPECT_EQ(info.cpu.coresPerPackage, c.coresPerPackage);
        EXPECT_EQ(info.cpu.threadsPerCore, c.threadsPerCore);
    }
}

TEST(SystemInfo, ThisMachinesSnapshot)
{
    ASSERT_TRUE(OV::GP::collectSystemInfo());
    const OV::GP::SystemSnapshot& info = OV::GP::systemInfo();
    const platform::ProcessorTopology topology = platform::readProcessorTopology();
    EXPECT_EQ(info.logicalProcessors, uint32_t(::sysconf(_SC_NPROCESSORS_ONLN)));
    if (topology.packages != 0) {
        EXPECT_EQ(info.processorPackages, topology.packages);
        EXPECT_EQ(info.processorCores, topology.cores);
    }
    EXPECT_EQ(info.elevated, ::geteuid() == 0);
    EXPECT_EQ(info.computerName, platform::hostName());
    EXPECT_EQ(info.osGeneration, 2);
    EXPECT_GE(info.osMajor, 3);
    EXPECT_FALSE(info.cpu.name.empty());
#if defined(__x86_64__)
    EXPECT_NE(info.cpu.features & OV::GP::kCpuSse2, 0u);
    EXPECT_NE(info.cpu.extendedFeatures & OV::GP::kCpuLongMode, 0u);
#endif
    // The slow probes answer once and keep what they found.
    EXPECT_EQ(&OV::GP::getProcessorTopology(), &OV::GP::getProcessorTopology());
    EXPECT_TRUE(OV::GP::getFormFactor() == 1 || OV::GP::getFormFactor() == 2);
    EXPECT_GT(OV::GP::getInstalledMemory(), 0u);
    EXPECT_FALSE(OV::GP::getComputerModel().empty());
}

TEST(SystemInfo, LanguageCodes)
{
    const std::pair<const char*, int32_t> cases[] = {{"en", 0}, {"fr", 1}, {"de", 2}, {"ja", 3}, {"es", 4},
                                                     {"it", 6}, {"pt", 5}, {"", 5},  {"EN", 5}};
    for (const auto& [language, code] : cases)
        EXPECT_EQ(OV::GP::languageCodeOf(language), code) << language;
    const std::pair<const char*, const char*> threeLetters[] = {{"de", "DEU"}, {"es", "SPA"}, {"fr", "FRA"},
                                                                {"it", "ITA"}, {"ja", "JPN"}, {"en", "ENG"},
                                                                {"pt", "ENG"}, {"", "ENG"}};
    for (const auto& [language, code] : threeLetters)
        EXPECT_STREQ(OV::GP::threeLetterLanguageCode(language), code) << language;
}

TEST(SystemInfo, CodeNamesAndTickDifferences)
{
    const std::pair<int32_t, const char*> formFactors[] = {{0, "unknown"}, {1, "Desktop"}, {2, "Laptop"},
                                                           {3, "Mobile"},  {4, "unknown"}, {-1, "unknown"}};
    for (const auto& [code, name] : formFactors)
        EXPECT_STREQ(OV::GP::formFactorName(code), name) << code;
    const std::pair<int32_t, const char*> architectures[] = {{0, "unknown"}, {1, "ia32"},  {2, "x64"},
                                                             {3, "armv7"},   {4, "armv8"}, {7, "unknown"}};
    for (const auto& [code, name] : architectures)
        EXPECT_STREQ(OV::GP::architectureName(code), name) << code;
#if defined(__x86_64__)
    EXPECT_STREQ(OV::GP::architectureName(OV::GP::architectureCode()), "x64");
#endif
    static_assert(OV::GP::tickDifference(0xFFFFFFF0u, 0x10u) == 0x20u);
    static_assert(OV::GP::tickDifference(5, 5) == 0);
    static_assert(OV::GP::tickDifference(0x10u, 0xFFFFFFF0u) == 0xFFFFFFE0u);
}

} // namespace
