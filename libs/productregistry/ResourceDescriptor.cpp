#include "productregistry/ResourceDescriptor.h"

#include "gp/TextConversion.h"
#include "ovxml/Node.h"
#include "productregistry/ElementReading.h"
#include "productregistry/PlatformRequirement.h"

#include <cctype>

namespace OV::VT3 {

namespace {

// The text of the last child of the name that applies; false when none does.
bool lastApplyingText(const XML::Node& root, const char* name, std::string& text)
{
    XML::Node child = root;
    if (!child.toFirstChildNamed(name))
        return false;
    bool found = false;
    do {
        if (appliesToRunningSystem(child, false)) {
            text = child.text();
            found = true;
        }
    } while (child.toNextSiblingNamed(name));
    return found;
}

bool equalIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool isAscii(const std::string& text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

std::string resourceKey(const ResourceRecord& record)
{
    return record.vendor.empty() ? record.name : record.vendor + "|" + record.name;
}

bool writeResourceDescriptor(const ResourceRecord& record, XML::Document& document)
{
    XML::Node root;
    if (!document.create("resource") || !root.setToRoot(document))
        return false;
    root.setAttribute("version", record.version.toString(4));
    if (!record.vendor.empty())
        root.appendChild("vendor", record.vendor.c_str());
    root.appendChild("name", record.name.c_str());
    root.appendChild("type", record.type.c_str());
    return true;
}

bool matchResourceDescriptor(ResourceRecord& record, const XML::Document& document)
{
    XML::Node root;
    std::string text;
    if (!root.setToRoot(document) || root.name() != "resource" || !root.getAttribute("version", text))
        return false;
    record.version = Version::parse(isAscii(text) ? text : std::string());
    std::string vendor;
    if (lastApplyingText(root, "vendor", vendor) && !vendor.empty() && !record.vendor.empty() &&
        !equalIgnoringCase(vendor, record.vendor))
        return false;
    std::string name;
    if (!lastApplyingText(root, "name", name) || lowerCased(name) != lowerCased(record.name))
        return false;
    std::string type;
    if (!lastApplyingText(root, "type", type))
        return false;
    std::string expected = record.type;
    GP::trimWhitespace(expected, true, true, true, true);
    return lowerCased(type) == lowerCased(expected);
}

} // namespace OV::VT3
