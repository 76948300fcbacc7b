#pragma once
// The systems a value of a product information file applies to: host targets,
// host application versions, a platform and operating-system windows; and the
// filter that decides whether an element applies to the running system.

#include "productregistry/Version.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace OV::XML {
class Node;
}

namespace OV::VT3 {

// Target bits: 1 "Standalone", 2 "VST", 4 "VST64", 8 "RTAS", 16 "AU", 32 "AAX", 64 "AAX64".
inline constexpr uint32_t kAllTargets = 4095;
// The mask of the target words of the text (split at blanks and punctuation).
uint32_t targetMaskOfText(std::string_view text);
// The names of the mask's bits, lowest first, joined by blanks.
std::string targetTextOfMask(uint32_t mask);

// The running system as the registry sees it: platform "PC" with a fixed
// operating-system version, so values narrowed to that platform resolve.
const Version& runningOSVersion();

struct PlatformRequirement {
    uint32_t target = kAllTargets;
    VersionRange version;
    int32_t platform = 0; // 0 any, 1 Windows, 2 Mac, 3 native, 4 Linux
    VersionRange osWin;
    VersionRange osMac;
    VersionRange osNative;
    VersionRange osLinux;
    Version osVersion = runningOSVersion();

    // From the element's attributes; an absent attribute changes nothing.
    void readFrom(const XML::Node& element);
    // As attributes of the element, each only when it narrows anything.
    void writeTo(XML::Node& element) const;
    void setPlatform(std::string_view text);

    bool matches(uint32_t targets, const Version& applicationVersion) const;
    // More narrowing counts higher; the most specific matching entry wins.
    uint32_t specificity() const;
};

// "minVersion" and "maxVersion" for the bounds that are set, four parts each.
void writeWindow(XML::Node& element, const VersionRange& window);

// False for an element narrowed to another platform or to operating-system
// versions that exclude the running one. `emptyPlatformRejects`: the product
// information files' form, where an empty "platform" names no platform.
bool appliesToRunningSystem(const XML::Node& element, bool emptyPlatformRejects = true);

} // namespace OV::VT3
