#pragma once
// The installed-product registry's fixed names: attribute keys, separators,
// folder names, and its two tables, the content kinds and the host modes.
// Constant from before the main routine; any thread reads them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace OV::VT3 {

inline constexpr const char* qzsEnabledKey = "QZSEnabled";
inline constexpr const char* vendorPrefix = "|Orvelle|";
inline constexpr const char* keySeparator = "|";
inline constexpr const char* pathSeparator = "\\";
inline constexpr const char* locationSeparator = "[location-separator]";
inline constexpr const char* databaseFolderSuffix = "_DatabaseResources";
inline constexpr const char* resourcesFolderName = "OV Resources";
inline constexpr const char* minOSVersionKey = "minOSVersionWin";
inline constexpr const char* maxOSVersionKey = "maxOSVersionWin";

// 0 "Projects" .. 7 "Oneshots"; built on first use, never written.
const std::map<int32_t, std::string>& contentKindNames();
// The kind's name; throws std::out_of_range "invalid map<K, T> key" for a
// kind the table does not hold.
const std::string& contentKindName(int32_t kind);

// "HostMode": "host" 1, "engine" 2, "both" 3; none, or an empty text, for
// anything else.
std::optional<int32_t> hostModeOfName(std::string_view name);
std::string hostModeName(int32_t mode);

// A product key as the lookup by vendor and product takes it: the product
// alone for one of ours ("|Orvelle|<product>"), the key without its leading
// "|" for another vendor's, a key without a leading "|" as it is.
std::string normaliseProductKey(std::string_view key);

// "<root>_DatabaseResources\<name>\<name>.db".
std::string productDatabasePath(std::string_view databaseRoot, std::string_view databaseName);
// "<known folder>OV Resources\".
std::string defaultResourceFolder(std::string_view knownFolder);

// The QZSEnabled attribute's text: "true" or "false" only. False, with the
// message in `error`, for anything else.
bool parseQZSEnabled(std::string_view text, bool& enabled, std::string& error);

} // namespace OV::VT3
