#pragma once
// A version number, also from its packed decimal form
// major * 10,000,000 + minor * 100,000 + patch.

#include <cstdint>

namespace OV::GP {

class Version {
public:
    Version() = default;
    explicit Version(uint32_t packed);

    bool operator==(const Version&) const = default;

    uint32_t majorNumber = 0;
    uint32_t minorNumber = 0;
    uint32_t patchNumber = 0;
    uint32_t buildNumber = 0;
    bool hasBuild = false;
};

} // namespace OV::GP
