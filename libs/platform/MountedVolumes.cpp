#include "platform/MountedVolumes.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <sstream>

namespace platform {
namespace {

constexpr std::array<std::string_view, 21> kMountPseudoFileSystems = {
    "proc",    "sysfs",   "devtmpfs",   "devpts", "cgroup",      "cgroup2",    "securityfs",
    "pstore",  "debugfs", "tracefs",    "configfs", "fusectl",   "mqueue",     "hugetlbfs",
    "bpf",     "autofs",  "binfmt_misc", "rpc_pipefs", "nsfs",   "efivarfs",   "selinuxfs"};

bool mountIsOctal(char c) { return c >= '0' && c <= '7'; }

// Mount points escape blanks, tabs, new lines and backslashes as octal "\040".
std::string mountUnescaped(std::string_view field)
{
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && mountIsOctal(field[i + 1]) && mountIsOctal(field[i + 2]) &&
            mountIsOctal(field[i + 3])) {
            text += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

} // namespace

std::vector<std::string> FileSystemMountPoints(std::string_view mountinfo)
{
    std::vector<std::string> points;
    std::istringstream lines{std::string(mountinfo)};
    for (std::string line; std::getline(lines, line);) {
        // "id parent major:minor root mount-point options [optional...] - type source super-options"
        std::istringstream fields(line);
        std::vector<std::string> words{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
        const auto separator = std::find(words.begin(), words.end(), "-");
        if (words.size() < 5 || separator == words.end() || separator + 1 == words.end()) continue;
        const std::string_view type = *(separator + 1);
        if (std::find(kMountPseudoFileSystems.begin(), kMountPseudoFileSystems.end(), type) != kMountPseudoFileSystems.end()) continue;
        std::string point = mountUnescaped(words[4]);
        if (std::find(points.begin(), points.end(), point) == points.end()) points.push_back(std::move(point));
    }
    return points;
}

std::vector<std::string> FileSystemMountPoints()
{
    std::ifstream file("/proc/self/mountinfo");
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<std::string> points = FileSystemMountPoints(text);
    if (points.empty()) points.push_back("/");
    return points;
}

} // namespace platform
