#include "productregistry/ElementReading.h"

#include "gp/TextConversion.h"
#include "ovxml/Node.h"
#include "productregistry/PlatformRequirement.h"

#include <charconv>

namespace OV::VT3 {

bool findApplyingChild(const XML::Node& parent, const char* name, XML::Node& child)
{
    XML::Node at = parent;
    if (!at.toFirstChildNamed(name))
        return false;
    do {
        if (appliesToRunningSystem(at)) {
            child = at;
            return true;
        }
    } while (at.toNextSiblingNamed(name));
    return false;
}

bool readElementText(const XML::Node& parent, const char* name, std::string& text)
{
    XML::Node child;
    if (!findApplyingChild(parent, name, child))
        return false;
    text = child.text();
    return true;
}

bool readElementInt(const XML::Node& parent, const char* name, int32_t& value)
{
    XML::Node child;
    return findApplyingChild(parent, name, child) && parseSignedValue(child.text(), value);
}

bool parseUnsignedValue(std::string_view text, uint32_t& value)
{
    int base = 10;
    if (text.substr(0, 2) == "0x") {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty() || text.front() == '-' || text.front() == '+')
        return false;
    uint32_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed, base);
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    value = parsed;
    return true;
}

bool parseSignedValue(std::string_view text, int32_t& value)
{
    const bool plus = !text.empty() && text.front() == '+';
    if (plus)
        text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || (plus && text.front() == '-'))
        return false;
    int32_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    value = parsed;
    return true;
}

std::string lowerCased(std::string_view text)
{
    std::string lower(text);
    GP::toLowerUTF8(lower);
    return lower;
}

} // namespace OV::VT3
