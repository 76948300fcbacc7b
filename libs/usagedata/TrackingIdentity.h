#pragma once
// Who sends usage data: the machine id shared by the maker's programs, the
// hashed distinct id and the per-run session id, and the system properties
// every event carries.

#include <cstdint>
#include <string>

namespace ov::zelk {

struct AppVersion {
    int32_t major = 0;
    int32_t minor = 0;
    int32_t micro = 0;
    int32_t build = 0;
};

struct DistinctIdentity {
    // "machine" or "random".
    std::string hashing;
    // "UID" and 64 lower-case hexadecimal digits.
    std::string distinctId;
};

// Not a secret: a fixed text every installation shares, so one machine id
// gives one distinct id.
inline constexpr const char* kDistinctIdSalt = "Lp4Rz9KwTd2XmNb6Gc8HfA==";

// The value under "Shared"; else the application key's, copied to "Shared";
// else a new UUID stored there. Empty when "Shared" cannot be written.
std::string loadSharedIdentifier(const std::string& name);
// Hashes the stored random id; other programs' user names are never read.
DistinctIdentity computeDistinctId();
// "UID" + SHA-256 hex of the salt and the ASCII-lower-cased id.
std::string hashDistinctId(const std::string& id);
// A random version-4 UUID in lower-case text.
std::string newIdentifierText();

} // namespace ov::zelk
