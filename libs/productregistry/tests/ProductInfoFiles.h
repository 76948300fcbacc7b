#pragma once
// Product information files as installers leave them, for the registry's tests.

#include <filesystem>
#include <fstream>
#include <string>

namespace registry_test {

inline constexpr const char* kUpidA = "11111111-2222-4333-8444-555555555555";
inline constexpr const char* kUpidB = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";

// One product element; an empty UPID leaves the element out.
inline std::string productElement(const std::string& name, const std::string& upid, const std::string& regKey,
                                  unsigned formatVersion, const std::string& more = "")
{
    std::string element = "<Product version=\"" + std::to_string(formatVersion) + "\"><Name>" + name +
                          "</Name><Type>content</Type>";
    if (!upid.empty())
        element += "<UPID>" + upid + "</UPID>";
    if (!regKey.empty())
        element += "<RegKey>" + regKey + "</RegKey>";
    return element + more + "</Product>";
}

inline void writeHints(const std::filesystem::path& file, const std::string& products)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ProductHints version=\"1\" spec=\"1.0.16\">" << products
        << "</ProductHints>\n";
}

} // namespace registry_test
