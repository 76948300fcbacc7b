#include "productregistry/PlatformRequirement.h"

#include "ovxml/Node.h"
#include "productregistry/ElementReading.h"

#include <array>
#include <cctype>
#include <utility>

namespace OV::VT3 {

namespace {

constexpr std::array<std::pair<std::string_view, uint32_t>, 7> kTargets = {{
    {"Standalone", 1}, {"VST", 2}, {"VST64", 4}, {"RTAS", 8}, {"AU", 16}, {"AAX", 32}, {"AAX64", 64},
}};

constexpr const char* kRunningPlatform = "PC";
constexpr const char* kRunningMinBound = "minOSVersionWin";
constexpr const char* kRunningMaxBound = "maxOSVersionWin";

bool isWordCharacter(char c)
{
    return !std::isspace(static_cast<unsigned char>(c)) && !std::ispunct(static_cast<unsigned char>(c));
}

bool attributeVersion(const XML::Node& element, const char* name, Version& version)
{
    std::string text;
    if (!element.getAttribute(name, text))
        return false;
    version = Version::parse(text);
    return true;
}

} // namespace

uint32_t targetMaskOfText(std::string_view text)
{
    uint32_t mask = 0;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && !isWordCharacter(text[at]))
            ++at;
        const size_t begin = at;
        while (at < text.size() && isWordCharacter(text[at]))
            ++at;
        const std::string_view word = text.substr(begin, at - begin);
        for (const auto& [name, bit] : kTargets)
            if (name == word)
                mask |= bit;
    }
    return mask;
}

std::string targetTextOfMask(uint32_t mask)
{
    std::string text;
    for (const auto& [name, bit] : kTargets) {
        if ((mask & bit) == 0)
            continue;
        if (!text.empty())
            text += ' ';
        text += name;
    }
    return text;
}

const Version& runningOSVersion()
{
    static const Version version(10, 0, 0);
    return version;
}

void PlatformRequirement::setPlatform(std::string_view text)
{
    const std::string lower = lowerCased(text);
    if (lower == "win" || lower == "pc")
        platform = 1;
    else if (lower == "mac")
        platform = 2;
    else if (lower == "nativeos")
        platform = 3;
    else if (lower == "linux")
        platform = 4;
    else
        platform = 0;
}

void PlatformRequirement::readFrom(const XML::Node& element)
{
    std::string text;
    if (element.getAttribute("target", text))
        target = targetMaskOfText(text);
    Version bound;
    if (attributeVersion(element, "minVersion", bound))
        version.setMin(bound);
    if (attributeVersion(element, "maxVersion", bound))
        version.setMax(bound);
    if (element.getAttribute("platform", text))
        setPlatform(text);
    const std::pair<const char*, VersionRange*> windows[] = {
        {"Win", &osWin}, {"Mac", &osMac}, {"NativeOS", &osNative}, {"Linux", &osLinux}};
    for (const auto& [suffix, window] : windows) {
        if (attributeVersion(element, (std::string("minOSVersion") + suffix).c_str(), bound))
            window->setMin(bound);
        if (attributeVersion(element, (std::string("maxOSVersion") + suffix).c_str(), bound))
            window->setMax(bound);
    }
    // The platform's own window, or all four for any platform.
    const std::pair<const char*, bool> shared[] = {{"os_max", false}, {"os_min", true}};
    for (const auto& [name, isMin] : shared) {
        if (!attributeVersion(element, name, bound))
            continue;
        for (int code = 1; code <= 4; ++code) {
            if (platform != 0 && platform != code)
                continue;
            VersionRange& window = *windows[code - 1].second;
            if (isMin)
                window.setMin(bound);
            else
                window.setMax(bound);
        }
    }
}

void PlatformRequirement::writeTo(XML::Node& element) const
{
    if (target != kAllTargets)
        element.setAttribute("target", targetTextOfMask(target));
    writeWindow(element, version);
    static const char* const kPlatformNames[] = {"", "Win", "Mac", "nativeos", "linux"};
    if (platform > 0 && platform <= 4)
        element.setAttribute("platform", kPlatformNames[platform]);
    // All four windows: a written-back file must read as the one it came from.
    const std::pair<const char*, const VersionRange*> windows[] = {
        {"Win", &osWin}, {"Mac", &osMac}, {"NativeOS", &osNative}, {"Linux", &osLinux}};
    for (const auto& [suffix, window] : windows) {
        if (!window->min.isUnset())
            element.setAttribute((std::string("minOSVersion") + suffix).c_str(), window->min.toString(4));
        if (!window->max.isUnset())
            element.setAttribute((std::string("maxOSVersion") + suffix).c_str(), window->max.toString(4));
    }
}

void writeWindow(XML::Node& element, const VersionRange& window)
{
    if (!window.min.isUnset())
        element.setAttribute("minVersion", window.min.toString(4));
    if (!window.max.isUnset())
        element.setAttribute("maxVersion", window.max.toString(4));
}

bool PlatformRequirement::matches(uint32_t targets, const Version& applicationVersion) const
{
    if (platform != 0 && platform != 1)
        return false;
    if (!osWin.contains(osVersion) || (target & targets) == 0)
        return false;
    return version.contains(applicationVersion);
}

uint32_t PlatformRequirement::specificity() const
{
    uint32_t score = 0;
    for (uint32_t bit = 1; bit <= 128; bit <<= 1)
        score += (target & bit) == 0 ? 1 : 0;
    for (const Version* bound : {&version.min, &version.max, &osWin.min, &osWin.max})
        score += bound->isUnset() ? 0 : 1;
    return score;
}

bool appliesToRunningSystem(const XML::Node& element, bool emptyPlatformRejects)
{
    std::string text;
    if (element.getAttribute("platform", text) && (emptyPlatformRejects || !text.empty()) && text != "All" &&
        text != kRunningPlatform)
        return false;
    const Version& running = runningOSVersion();
    Version bound;
    if (attributeVersion(element, "minOSVersion", bound) && running < bound)
        return false;
    if (attributeVersion(element, "maxOSVersion", bound) && bound < running)
        return false;
    if (attributeVersion(element, kRunningMinBound, bound) && running < bound)
        return false;
    return !(attributeVersion(element, kRunningMaxBound, bound) && bound < running);
}

} // namespace OV::VT3
