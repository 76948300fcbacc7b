#include "platform/MachineFacts.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sched.h>
#include <fstream>
#include <set>
#include <thread>
#include <sys/utsname.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// The first line of a small sysfs file; empty when it cannot be read.
std::string sysfsLine(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
        line.pop_back();
    return line;
}

bool sysfsNumber(const std::filesystem::path& path, uint64_t& out, int base = 10)
{
    const std::string text = sysfsLine(path);
    if (text.empty())
        return false;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, base);
    if (end == text.c_str() || *end != '\0')
        return false;
    out = value;
    return true;
}

std::string languageOf(std::initializer_list<const char*> variables)
{
    for (const char* name : variables) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0')
            continue;
        std::string locale(value);
        if (locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0)
            return "en";
        const size_t end = locale.find_first_of("_.@");
        return locale.substr(0, end);
    }
    return "en";
}

// The number after "card" of a DRM entry that is a card itself, not one of its connectors.
bool cardNumber(const std::string& name, uint32_t& number)
{
    if (name.rfind("card", 0) != 0 || name.size() == 4 || name.size() > 9)
        return false;
    if (!std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    number = uint32_t(std::stoul(name.substr(4)));
    return true;
}

} // namespace

std::vector<uint32_t> parseProcessorList(const std::string& text)
{
    std::vector<uint32_t> processors;
    size_t position = 0;
    while (position < text.size()) {
        size_t comma = text.find(',', position);
        if (comma == std::string::npos)
            comma = text.size();
        const std::string part = text.substr(position, comma - position);
        char* end = nullptr;
        const unsigned long first = std::strtoul(part.c_str(), &end, 10);
        if (part.empty() || end == part.c_str())
            return {};
        unsigned long last = first;
        if (*end == '-') {
            const char* from = end + 1;
            last = std::strtoul(from, &end, 10);
            if (end == from || last < first)
                return {};
        }
        // A range beyond any machine's processors is not a list the kernel writes.
        if (*end != '\0' || last - first > 65536)
            return {};
        for (unsigned long cpu = first; cpu <= last; ++cpu)
            processors.push_back(uint32_t(cpu));
        position = comma + 1;
    }
    return processors;
}

ProcessorTopology readProcessorTopology(const std::string& cpuFolder)
{
    ProcessorTopology topology;
    const std::filesystem::path folder(cpuFolder);
    const std::vector<uint32_t> online = parseProcessorList(sysfsLine(folder / "online"));
    if (online.empty())
        return topology;
    std::set<uint64_t> packages;
    std::set<std::pair<uint64_t, uint64_t>> cores;
    for (uint32_t cpu : online) {
        const std::filesystem::path topologyFolder = folder / ("cpu" + std::to_string(cpu)) / "topology";
        uint64_t package = 0;
        uint64_t core = cpu;
        // Without topology files each processor counts as a core of package 0.
        sysfsNumber(topologyFolder / "physical_package_id", package);
        sysfsNumber(topologyFolder / "core_id", core);
        packages.insert(package);
        cores.emplace(package, core);
    }
    topology.packages = uint32_t(packages.size());
    topology.cores = uint32_t(cores.size());
    topology.logicalProcessors = uint32_t(online.size());
    uint64_t kiloHertz = 0;
    if (sysfsNumber(folder / ("cpu" + std::to_string(online.front())) / "cpufreq" / "cpuinfo_max_freq", kiloHertz))
        topology.maxClockMHz = uint32_t(std::min<uint64_t>(kiloHertz / 1000, UINT32_MAX));
    return topology;
}

uint32_t usableProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return uint32_t(count);
    }
    // A set larger than cpu_set_t holds, or no answer: the online count.
    return std::max(std::thread::hardware_concurrency(), 1u);
}

uint64_t installedMemoryBytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
}

bool hasBattery(const std::string& powerSupplyFolder)
{
    std::error_code error;
    for (std::filesystem::directory_iterator entry(powerSupplyFolder, error), end; !error && entry != end;
         entry.increment(error))
        if (sysfsLine(entry->path() / "type") == "Battery")
            return true;
    return false;
}

std::vector<GraphicsAdapter> graphicsAdapters(const std::string& drmFolder)
{
    std::vector<std::pair<uint32_t, GraphicsAdapter>> cards;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(drmFolder, error), end; !error && entry != end;
         entry.increment(error)) {
        uint32_t number = 0;
        if (!cardNumber(entry->path().filename().string(), number))
            continue;
        const std::filesystem::path device = entry->path() / "device";
        std::error_code linkError;
        const std::string driver = std::filesystem::read_symlink(device / "driver", linkError).filename().string();
        std::string vendor = sysfsLine(device / "vendor");
        std::string model = sysfsLine(device / "device");
        for (std::string* id : {&vendor, &model})
            if (id->rfind("0x", 0) == 0)
                id->erase(0, 2);
        GraphicsAdapter adapter;
        adapter.name = driver.empty() ? entry->path().filename().string() : driver;
        if (!vendor.empty() && !model.empty())
            adapter.name += " (" + vendor + ":" + model + ")";
        sysfsNumber(device / "mem_info_vram_total", adapter.videoMemoryBytes);
        cards.emplace_back(number, std::move(adapter));
    }
    std::sort(cards.begin(), cards.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<GraphicsAdapter> adapters;
    for (auto& card : cards)
        adapters.push_back(std::move(card.second));
    return adapters;
}

KernelVersion kernelVersion()
{
    KernelVersion version;
    struct utsname names {};
    if (::uname(&names) != 0)
        return version;
    char* end = nullptr;
    version.major = uint32_t(std::strtoul(names.release, &end, 10));
    if (*end == '.')
        version.minor = uint32_t(std::strtoul(end + 1, nullptr, 10));
    return version;
}

std::string hostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof(name) - 1) != 0)
        return {};
    return name;
}

std::string messagesLanguage() { return languageOf({"LC_ALL", "LC_MESSAGES", "LANG"}); }

std::string formatsLanguage() { return languageOf({"LC_ALL", "LC_CTYPE", "LANG"}); }

bool runsElevated() { return ::geteuid() == 0; }

} // namespace platform
