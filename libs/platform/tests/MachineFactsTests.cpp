/*
 * Checks what the platform layer reports about the machine: processors, memory, battery, graphics
 * adapters, languages, host and OpenGL version. Many readers take a folder, so their tests build a
 * small tree like the one in /sys inside a TempFolder and expect fixed numbers; other tests
 * compare the real system with what its own calls report. Environment variables and processor
 * affinity outlive a test, so changes to them are confined to a scope object or a separate thread,
 * and the OpenGL probe runs in a child process.
 */
#include "platform/MachineFacts.h"
#include "platform/OpenGLVersion.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sched.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using testing_support::TempFolder;

// A /sys/devices/system/cpu tree: one entry per processor (package, core),
// the online list written as given.
void writeCpuTree(const TempFolder& folder, const std::string& online,
                  const std::vector<std::pair<int, int>>& packageAndCore, const std::string& maxKiloHertz = {})
{
    // The files end in a newline as the kernel's do, so the readers have to cope with it.
    folder.write("online", online + "\n");
    for (size_t cpu = 0; cpu < packageAndCore.size(); ++cpu) {
        // The position in packageAndCore is the processor's number. Each entry gets its topology
        // files whether or not the online list names it, which is how a test makes an offline
        // processor.
        const std::string base = "cpu" + std::to_string(cpu);
        std::filesystem::create_directories(folder.path() / base / "topology");
        folder.write(base + "/topology/physical_package_id", std::to_string(packageAndCore[cpu].first) + "\n");
        folder.write(base + "/topology/core_id", std::to_string(packageAndCore[cpu].second) + "\n");
    }
    // An empty string leaves the frequency file out; otherwise only cpu0 gets one, in kilohertz.
    if (!maxKiloHertz.empty()) {
        std::filesystem::create_directories(folder.path() / "cpu0" / "cpufreq");
        folder.write("cpu0/cpufreq/cpuinfo_max_freq", maxKiloHertz + "\n");
    }
}

TEST(MachineFacts, TopologyCountsPackagesCoresAndOnlineThreads)
{
    // Two packages of two cores with two threads each; cpu 7 is offline.
    TempFolder folder;
    // Core numbers repeat in each package, so counting them alone would give 2; the distinct pairs
    // (0,0), (0,1), (1,0) and (1,1) give 4. The offline cpu 7 shares its core with cpu 6, so it
    // lowers only the thread count, to 7. The clock is 3600000 kHz / 1000 = 3600 MHz.
    writeCpuTree(folder, "0-6", {{0, 0}, {0, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 0}, {1, 1}, {1, 1}}, "3600000");
    const platform::ProcessorTopology topology = platform::readProcessorTopology(folder.path().string());
    EXPECT_EQ(topology.packages, 2u);
    EXPECT_EQ(topology.cores, 4u);
    EXPECT_EQ(topology.logicalProcessors, 7u);
    EXPECT_EQ(topology.maxClockMHz, 3600u);
}

TEST(MachineFacts, DamagedOrMissingTopologyGivesZerosOrOneCorePerProcessor)
{
    TempFolder empty;
    const platform::ProcessorTopology none = platform::readProcessorTopology(empty.path().string());
    EXPECT_EQ(none.packages + none.cores + none.logicalProcessors + none.maxClockMHz, 0u);

    TempFolder noTopology;
    noTopology.write("online", "0-2\n");
    // Without topology files, each of the three online processors counts as a core of its own, all
    // in one package.
    const platform::ProcessorTopology flat = platform::readProcessorTopology(noTopology.path().string());
    EXPECT_EQ(flat.packages, 1u);
    EXPECT_EQ(flat.cores, 3u);
    EXPECT_EQ(flat.logicalProcessors, 3u);

    TempFolder damaged;
    // The range starts with a readable 0 but has no valid end, and the whole list is then dropped
    // rather than counted as one processor.
    damaged.write("online", "0-\xff\n");
    EXPECT_EQ(platform::readProcessorTopology(damaged.path().string()).logicalProcessors, 0u);
}

TEST(MachineFacts, ProcessorLists)
{
    // A malformed list gives an empty result, not the part that could be read: "0,,1" yields
    // nothing although 0 and 1 are readable, and a reversed range is malformed too. The last range
    // would expand to 4294967296 entries, 16 GiB at four bytes each, so it has to be refused
    // rather than filled in.
    const struct {
        const char* text;
        std::vector<uint32_t> processors;
    } cases[] = {
        {"0", {0}},
        {"0-3", {0, 1, 2, 3}},
        {"0-1,4,6-7", {0, 1, 4, 6, 7}},
        {"", {}},
        {"3-1", {}},
        {"0-x", {}},
        {"0,,1", {}},
        {"0-4294967295", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::parseProcessorList(c.text), c.processors) << c.text;
}

TEST(MachineFacts, ThisMachineCountsWhatTheSystemReportsOnline)
{
    const platform::ProcessorTopology topology = platform::readProcessorTopology();
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    // Without an online list the counts read as zeros, which would fail the lower bounds below.
    if (!std::filesystem::exists(std::string(platform::kCpuFolder) + "/online"))
        GTEST_SKIP() << "no processor list in /sys";
    EXPECT_EQ(long(topology.logicalProcessors), online);
    EXPECT_GE(topology.cores, topology.packages);
    EXPECT_GE(topology.logicalProcessors, topology.cores);
    EXPECT_GE(topology.packages, 1u);
    EXPECT_GT(platform::installedMemoryBytes(), 0u);
}

// A thread pinned to one processor of the process's set counts one; the
// process counts its whole set, not every processor online.
TEST(MachineFacts, UsableProcessorsAreTheAffinitySet)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(platform::usableProcessorCount(), uint32_t(CPU_COUNT(&set)));
    // The processor must come from the allowed set, which need not contain 0; pinning to one
    // outside it would fail. The search ends because a running thread has at least one processor
    // in its set.
    int first = 0;
    while (!CPU_ISSET(first, &set))
        ++first;
    uint32_t pinned = 0;
    // Affinity belongs to a thread, so pinning a short-lived one leaves the test's own thread as
    // it was. If the pinning fails, pinned stays 0 and the expectation below fails.
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (sched_setaffinity(0, sizeof one, &one) == 0)
            pinned = platform::usableProcessorCount();
    }).join();
    EXPECT_EQ(pinned, 1u);
}

TEST(MachineFacts, PortableWhenABatteryIsThere)
{
    TempFolder supplies;
    EXPECT_FALSE(platform::hasBattery(supplies.path().string()));
    EXPECT_FALSE(platform::hasBattery(supplies.file("missing")));
    // The type file decides, not the mere presence of a supply: Mains alone leaves the answer
    // false, and the battery added later turns it true with AC still there.
    std::filesystem::create_directories(supplies.path() / "AC");
    supplies.write("AC/type", "Mains\n");
    EXPECT_FALSE(platform::hasBattery(supplies.path().string()));
    std::filesystem::create_directories(supplies.path() / "BAT0");
    supplies.write("BAT0/type", "Battery\n");
    EXPECT_TRUE(platform::hasBattery(supplies.path().string()));
}

TEST(MachineFacts, GraphicsAdaptersAreTheCardsInNumberOrderWithoutTheirConnectors)
{
    TempFolder drm;
    // The entries to be left out get a device folder as well, so that folder cannot be what marks
    // an adapter.
    for (const char* card : {"card10", "card1", "card1-HDMI-A-1", "renderD128", "version"})
        std::filesystem::create_directories(drm.path() / card / "device");
    drm.write("card1/device/vendor", "0x1002\n");
    drm.write("card1/device/device", "0x73bf\n");
    drm.write("card1/device/mem_info_vram_total", "17163091968\n");
    std::filesystem::create_directories(drm.path() / "drivers" / "amdgpu");
    // The driver's name comes from the last part of this link's target, and the ids lose their 0x,
    // which gives "amdgpu (1002:73bf)". card10 has neither link nor ids, so its folder name is
    // used and its memory is 0.
    std::filesystem::create_directory_symlink(drm.path() / "drivers" / "amdgpu", drm.path() / "card1/device/driver");
    const std::vector<platform::GraphicsAdapter> adapters = platform::graphicsAdapters(drm.path().string());
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_EQ(adapters[0].name, "amdgpu (1002:73bf)");
    EXPECT_EQ(adapters[0].videoMemoryBytes, 17163091968u);
    EXPECT_EQ(adapters[1].name, "card10");
    EXPECT_EQ(adapters[1].videoMemoryBytes, 0u);
    EXPECT_TRUE(platform::graphicsAdapters(drm.file("missing")).empty());
}

// Sets the locale variables for one case and puts the old ones back.
class LocaleVariables {
public:
    LocaleVariables()
    {
        for (const char* name : kNames)
            if (const char* value = std::getenv(name))
                saved_.emplace_back(name, value);
    }
    ~LocaleVariables()
    {
        // All four are cleared first because saved_ holds no entry for a variable that was unset
        // at the start; a value set by the case would otherwise stay behind.
        for (const char* name : kNames)
            ::unsetenv(name);
        for (const auto& [name, value] : saved_)
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    // The arguments follow the order of kNames. Null unsets a variable, while "" sets it to an
    // empty value, and the cases below need both.
    void set(const char* all, const char* messages, const char* ctype, const char* lang)
    {
        const char* values[] = {all, messages, ctype, lang};
        for (size_t i = 0; i < 4; ++i) {
            if (values[i] != nullptr)
                ::setenv(kNames[i], values[i], 1);
            else
                ::unsetenv(kNames[i]);
        }
    }

private:
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG"};
    // Holds copies, because a later setenv or unsetenv may invalidate the text getenv returned.
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST(MachineFacts, LanguagesComeFromTheLocaleVariablesInTheirOrder)
{
    // LC_ALL goes first for both languages, then LC_MESSAGES for messages or LC_CTYPE for formats,
    // then LANG. An empty value is passed over, so "" falls through to nl_NL. C and POSIX do count
    // as set and mean English: POSIX in LC_MESSAGES gives "en" even though LANG says pt_BR.
    const struct {
        const char* all;
        const char* messages;
        const char* ctype;
        const char* lang;
        const char* messagesLanguage;
        const char* formatsLanguage;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, "en", "en"},
        {nullptr, nullptr, nullptr, "de_AT.UTF-8", "de", "de"},
        {nullptr, "fr_FR.UTF-8", nullptr, "de_DE.UTF-8", "fr", "de"},
        {nullptr, "ja_JP", "it_IT.UTF-8", "de_DE", "ja", "it"},
        {"es_ES@euro", "fr_FR", "it_IT", "de_DE", "es", "es"},
        {nullptr, nullptr, nullptr, "C", "en", "en"},
        {nullptr, nullptr, nullptr, "C.UTF-8", "en", "en"},
        {nullptr, "POSIX", nullptr, "pt_BR", "en", "pt"},
        {nullptr, "", nullptr, "nl_NL", "nl", "nl"},
    };
    for (const auto& c : cases) {
        LocaleVariables variables;
        variables.set(c.all, c.messages, c.ctype, c.lang);
        EXPECT_EQ(platform::messagesLanguage(), c.messagesLanguage) << (c.lang ? c.lang : "(none)");
        EXPECT_EQ(platform::formatsLanguage(), c.formatsLanguage) << (c.lang ? c.lang : "(none)");
    }
}

TEST(MachineFacts, KernelHostAndUser)
{
    EXPECT_GE(platform::kernelVersion().major, 3u);
    char name[256] = {};
    // The size passed leaves out the last byte, which stays zero: gethostname need not terminate a
    // name it had to cut.
    ASSERT_EQ(::gethostname(name, sizeof(name) - 1), 0);
    EXPECT_EQ(platform::hostName(), name);
    EXPECT_EQ(platform::runsElevated(), ::geteuid() == 0);
}

TEST(OpenGLVersion, VersionTexts)
{
    // Text before the number is skipped, as in "OpenGL ES 3.2", but both parts are needed: "4" and
    // "4.x" give 0.0, not 4.0. Null is a case because glGetString returns it on failure.
    const struct {
        const char* text;
        int32_t major;
        int32_t minor;
    } cases[] = {
        {"4.6 (Compatibility Profile) Mesa 23.2.1", 4, 6},
        {"3.3.0 NVIDIA 535.54", 3, 3},
        {"OpenGL ES 3.2 Mesa 23.2.1", 3, 2},
        {"", 0, 0},
        {"Mesa", 0, 0},
        {"4", 0, 0},
        {"4.x", 0, 0},
        {nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        const platform::OpenGLVersion version = platform::parseOpenGLVersion(c.text);
        EXPECT_EQ(version.major, c.major) << (c.text ? c.text : "(null)");
        EXPECT_EQ(version.minor, c.minor) << (c.text ? c.text : "(null)");
    }
}

// Whatever the machine's driver does, the probe answers the same each time.
// In a child: the drivers keep allocations past their unloading, which the
// leak checker would count against this program.
TEST(OpenGLVersion, ProbeAnswersOnAnyMachine)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const platform::OpenGLVersion version = platform::probeOpenGLVersion();
        const platform::OpenGLVersion again = platform::probeOpenGLVersion();
        // 0.0 stands for no version found; any other answer needs a major of at least 1, so 0.3
        // would fail.
        const bool sane = (version.major == 0 && version.minor == 0) || (version.major >= 1 && version.minor >= 0);
        // The verdict travels in the exit status, since a failed expectation in the child would
        // not reach the parent's results. _exit skips the exit handlers inherited from the test
        // program.
        const bool same = again.major == version.major && again.minor == version.minor;
        ::_exit(sane && same ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // If a driver crashes, a signal ends the child and this fails, while the test program itself
    // goes on.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
