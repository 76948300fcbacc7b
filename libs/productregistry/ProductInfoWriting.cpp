#include "productregistry/ProductInfo.h"

#include "gp/Base64.h"
#include "ovxml/Node.h"
#include "productregistry/ApplicationNameTable.h"
#include "productregistry/ProductRegistryNames.h"

#include <cctype>
#include <stdexcept>
#include <type_traits>

namespace OV::VT3 {

namespace {

std::string capitalised(std::string text)
{
    if (!text.empty())
        text.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(text.front())));
    return text;
}

std::string typeName(uint32_t type)
{
    switch (type) {
    case kTypeApplication: return "App";
    case kTypeUtility: return "Utility";
    case kTypeContent: return "Content";
    case kTypePlugin: return "Plugin";
    case kTypeDriver: return "Driver";
    case kTypeBundle: return "Bundle";
    default: return {};
    }
}

void appendText(XML::Node& parent, const char* name, const std::string& text)
{
    parent.appendChild(name, text.c_str());
}

void appendWhenSet(XML::Node& parent, const char* name, const std::string& text)
{
    if (!text.empty())
        appendText(parent, name, text);
}

void writeFamily(XML::Node& element, const ProductFamilyRef& family)
{
    if (family.name.empty())
        return;
    appendText(element, "Name", family.name);
    appendText(element, "Version", std::to_string(family.version));
}

void writeImage(XML::Node& parent, const char* name, const ProductImage& image)
{
    if (image.kind == ProductImage::kNone)
        return;
    if (image.kind == ProductImage::kPath) {
        appendText(parent, name, image.path() != nullptr ? *image.path() : std::string());
        return;
    }
    XML::Node element;
    if (!parent.appendChild(name, nullptr, &element))
        return;
    if (image.kind == ProductImage::kData) {
        try {
            appendText(element, "Data", GP::encodeBase64(image.data.data(), image.data.size()));
        } catch (const std::logic_error&) {
            // An image the coder cannot encode is left out, as an unreadable one is.
        }
        return;
    }
    // In the image element itself, where reading takes the family from.
    if (const auto* reference = std::get_if<ProductFamilyRef>(&image.reference))
        writeFamily(element, *reference);
}

template <class T>
void writeEntries(XML::Node& parent, const Property<T>& property)
{
    for (const auto& entry : property.entries) {
        XML::Node element;
        std::string text;
        if constexpr (std::is_same_v<T, std::string>)
            text = entry.value;
        else
            text = std::to_string(entry.value);
        if (parent.appendChild(property.name.c_str(), text.c_str(), &element))
            entry.requirement.writeTo(element);
    }
}

void writeIds(XML::Node& parent, const char* name, bool effect, const std::string& text)
{
    XML::Node element;
    if (parent.appendChild(name, text.c_str(), &element) && effect)
        element.setAttribute("fx", "true");
}

} // namespace

void ProductInfoBase::writeCommonPart(XML::Node& element) const
{
    appendWhenSet(element, "ShopLink", shopLink);
    writeEntries(element, binName);
    writeImage(element, "Logo", logo);
    writeFactoryLibraries(element, factoryLibraries);
    writeSupersessions(element, supersessions);
}

void ProductFlavour::writeTo(XML::Node& element) const
{
    appendText(element, "Name", name);
    if (value != -1)
        appendText(element, "Value", std::to_string(value));
    writeCommonPart(element);
}

void ProductInfo::writeTo(XML::Node& element) const
{
    if (formatVersion != 0)
        element.setAttribute("version", std::to_string(formatVersion));
    if (!hash.empty())
        element.setAttribute("hash", hash);
    appendWhenSet(element, "PS", ps);
    if (!upid.is_nil() && !upidInvalid)
        appendText(element, "UPID", uuidToText(upid));
    appendText(element, "Name", name);
    if (internalName != name)
        appendWhenSet(element, "InternalName", internalName);
    appendWhenSet(element, "Type", typeName(type));
    XML::Node child;
    if (!family.name.empty() && element.appendChild("ProductFamily", nullptr, &child))
        writeFamily(child, family);
    for (const auto& [effect, id] : pluginIds)
        writeIds(element, "PluginID", effect, std::to_string(id));
    for (const auto& [effect, id] : vst3Ids)
        writeIds(element, "VST3ID", effect, uuidToText(id));
    if (element.appendChild(qzsEnabledKey, qzsEnabled.enabled ? "true" : "false", &child))
        writeWindow(child, qzsEnabled.versions);
    writeRelevance(element, relevance);
    if (!relevance.empty() && !relevance.begin()->second.empty()) {
        const int32_t first = static_cast<int32_t>(relevance.begin()->second.front().applicationId);
        appendText(element, "PoweredBy", capitalised(ApplicationNameTable::instance().nameOf(first)));
    }
    writeEntries(element, visibility);
    appendWhenSet(element, "Company", company);
    appendWhenSet(element, "Vendor", vendor);
    appendWhenSet(element, "Website", website);
    if (value != 0)
        appendText(element, "Value", std::to_string(value));
    writeCommonPart(element);
    if (hostMode != 0)
        appendText(element, "HostMode", capitalised(hostModeName(hostMode)));
    if (regKey.resolved)
        writeEntries(element, regKey);
    appendWhenSet(element, "FileExtension", fileExtension);
    writeImage(element, "Icon", icon);
    writeImage(element, "Header", header);
    XML::Node specific;
    if (!productSpecific.empty() && element.appendChild("ProductSpecific", nullptr, &specific)) {
        for (const auto& [key, stored] : productSpecific) {
            if (const auto* number = std::get_if<int32_t>(&stored)) {
                if (specific.appendChild(key.c_str(), std::to_string(*number).c_str(), &child))
                    child.setAttribute("type", "Number");
            } else {
                appendText(specific, key.c_str(), std::get<std::string>(stored));
            }
        }
    }
    for (const ProductFlavour& flavour : flavours)
        if (element.appendChild("Flavour", nullptr, &child))
            flavour.writeTo(child);
}

} // namespace OV::VT3
