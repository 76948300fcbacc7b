#include "productregistry/ProductRegistryNames.h"

#include <fmt/format.h>

#include <array>
#include <stdexcept>
#include <utility>

namespace OV::VT3 {

namespace {

constexpr std::array<std::pair<std::string_view, int32_t>, 3> kHostModes = {{{"host", 1}, {"engine", 2}, {"both", 3}}};

} // namespace

const std::map<int32_t, std::string>& contentKindNames()
{
    static const std::map<int32_t, std::string> names = {
        {0, "Projects"}, {1, "Groups"}, {2, "Instruments"}, {3, "FX"},
        {4, "Sounds"},   {5, "Samples"}, {6, "Loops"},      {7, "Oneshots"},
    };
    return names;
}

const std::string& contentKindName(int32_t kind)
{
    const auto found = contentKindNames().find(kind);
    if (found == contentKindNames().end())
        throw std::out_of_range("invalid map<K, T> key");
    return found->second;
}

std::optional<int32_t> hostModeOfName(std::string_view name)
{
    for (const auto& [text, mode] : kHostModes)
        if (text == name)
            return mode;
    return std::nullopt;
}

std::string hostModeName(int32_t mode)
{
    for (const auto& [text, number] : kHostModes)
        if (number == mode)
            return std::string(text);
    return {};
}

std::string normaliseProductKey(std::string_view key)
{
    const std::string_view ours = vendorPrefix;
    if (key.substr(0, ours.size()) == ours)
        return std::string(key.substr(ours.size()));
    if (key.empty() || key.front() != keySeparator[0])
        return std::string(key);
    return std::string(key.substr(1));
}

std::string productDatabasePath(std::string_view databaseRoot, std::string_view databaseName)
{
    return fmt::format("{0}{1}{2}{3}{2}{3}.db", databaseRoot, databaseFolderSuffix, pathSeparator, databaseName);
}

std::string defaultResourceFolder(std::string_view knownFolder)
{
    return fmt::format("{0}{1}{2}", knownFolder, resourcesFolderName, pathSeparator);
}

bool parseQZSEnabled(std::string_view text, bool& enabled, std::string& error)
{
    if (text == "true" || text == "false") {
        enabled = text == "true";
        return true;
    }
    error = fmt::format("QZSEnabled::operator<< : Invalid QZSEnabled Tag: {} should be either \"true\" or \"false\"",
                        text);
    return false;
}

} // namespace OV::VT3
