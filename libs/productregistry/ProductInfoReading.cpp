#include "productregistry/ProductInfo.h"

#include "gp/Base64.h"
#include "gp/Digest.h"
#include "ovxml/Node.h"
#include "productregistry/ApplicationNameTable.h"
#include "productregistry/ElementReading.h"
#include "productregistry/ProductRegistryNames.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <stdexcept>
#include <utility>

namespace OV::VT3 {

namespace {

constexpr std::array<std::pair<std::string_view, uint32_t>, 7> kTypeNames = {{
    {"app", kTypeApplication}, {"utility", kTypeUtility}, {"content", kTypeContent}, {"3rdparty", kTypeContent},
    {"plugin", kTypePlugin},   {"driver", kTypeDriver},   {"bundle", kTypeBundle},
}};

bool firstChild(const XML::Node& parent, const char* name, XML::Node& child)
{
    child = parent;
    return child.toFirstChildNamed(name);
}

// The image of a "Logo", "Icon" or "Header" child; false when there is none.
bool readElementImage(const XML::Node& parent, const char* name, ProductImage& image)
{
    XML::Node element;
    if (!findApplyingChild(parent, name, element))
        return false;
    image = ProductImage();
    XML::Node inner;
    if (firstChild(parent, "ProductFamily", inner)) {
        ProductFamilyRef family;
        family.readFrom(element);
        image.kind = ProductImage::kFamily;
        image.reference = family;
        return true;
    }
    if (firstChild(element, "Data", inner)) {
        const std::string text = inner.text();
        try {
            image.data = GP::decodeBase64(text);
            image.kind = ProductImage::kData;
        } catch (const std::logic_error&) {
            image.kind = ProductImage::kNone;
            image.data.clear();
        }
        return true;
    }
    image.kind = ProductImage::kPath;
    image.reference = element.text();
    return true;
}

bool hasNonAscii(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

} // namespace

uint32_t productTypeOfText(std::string_view text)
{
    const std::string lower = lowerCased(text);
    for (const auto& [name, type] : kTypeNames)
        if (name == lower)
            return type;
    return kTypeUndefined;
}

int32_t scanModeOfText(std::string_view text)
{
    const std::string lower = lowerCased(text);
    return lower == "user" ? 1 : (lower == "system" ? 2 : 0);
}

bool ProductFamilyRef::readFrom(const XML::Node& element)
{
    XML::Node child;
    if (!firstChild(element, "Name", child))
        return false;
    name = child.text();
    if (!firstChild(element, "Version", child))
        return false;
    const std::string text = child.text();
    uint32_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return false;
    version = parsed;
    return true;
}

void ProductInfoBase::report(const std::string& text, int32_t level, int32_t kind) const
{
    log(text, level);
    if (kind != 0 && problemReport)
        problemReport(kind, text);
}

bool ProductInfoBase::readCommonPart(const XML::Node& element)
{
    if (!readElementText(element, "Name", name))
        return false;
    shopLink.clear();
    readElementText(element, "ShopLink", shopLink);
    readElementInt(element, "Value", value);
    std::string mode;
    if (readElementText(element, "ScanMode", mode))
        scanMode = scanModeOfText(mode);
    binName.readFrom(element);
    readElementImage(element, "Logo", logo);
    XML::Node members;
    if (firstChild(element, "Members", members)) {
        XML::Node member = members;
        if (member.toFirstChildNamed("Member")) {
            do {
                bundleMemberKeys.insert(member.text());
            } while (member.toNextSiblingNamed("Member"));
        }
    }
    return true;
}

bool ProductFlavour::readFrom(const XML::Node& element)
{
    readElementInt(element, "FlavourValue", value);
    std::string upgrade;
    if (readElementText(element, "Upgrade", upgrade))
        value = upgrade == "Yes" ? -1 : 0;
    readFactoryLibraries(element, factoryLibraries);
    readSupersessions(element, supersessions);
    return readCommonPart(element);
}

void ProductInfo::resetForReading()
{
    const int32_t keptScanMode = scanMode;
    const bool keptResolved = regKey.resolved;
    std::string keptResolvedValue = regKey.resolvedValue;
    ProductInfo fresh;
    fresh.problemReport = problemReport;
    *this = std::move(fresh);
    scanMode = keptScanMode;
    regKey.resolved = keptResolved;
    regKey.resolvedValue = std::move(keptResolvedValue);
}

bool ProductInfo::readFrom(const XML::Node& element)
{
    log("ProductInfo::<<", 5);
    resetForReading();
    std::string text;
    if (element.getAttribute("version", text))
        parseUnsignedValue(text, formatVersion);
    if (!element.getAttribute("hash", hash))
        log("No checksum found in product info", 2);
    if (!readCommonPart(element))
        return false;

    if (readElementText(element, "UPID", text) && !text.empty()) {
        try {
            upid = uuidFromText(text);
        } catch (const std::invalid_argument&) {
            upid = Uuid{};
        }
    }
    if (upid.is_nil()) {
        log("Invalid or no UPID found in product info", 1);
        upidInvalid = true;
    }
    if (readElementText(element, "Type", text))
        type = productTypeOfText(text);
    if (!bundleMemberKeys.empty() && type == kTypeUndefined) {
        log("Detected bundle member declaration for product of undefined type", 7);
        type = kTypeBundle;
    }
    internalName = name;
    readElementText(element, "InternalName", internalName);
    if (!hash.empty())
        readElementText(element, "PS", ps);
    XML::Node familyElement = element;
    if (familyElement.toFirstChildNamed("ProductFamily")) {
        do {
            PlatformRequirement requirement;
            requirement.readFrom(familyElement);
            if (requirement.matches(1, Version())) {
                family.readFrom(familyElement);
                break;
            }
        } while (familyElement.toNextSiblingNamed("ProductFamily"));
    }
    readElementText(element, "Company", company);
    readElementText(element, "Vendor", vendor);
    readElementImage(element, "Icon", icon);
    readElementImage(element, "Header", header);
    regKey.readFrom(element);
    if (!regKey.resolved && type != kTypeDriver) {
        log("No RegKey given for product " + name, 2);
        regKey.resolvedValue = name;
        regKey.resolved = true;
    }

    if (!bundleMemberKeys.empty())
        readElementInt(element, "BundleValue", value);

    XML::Node flavourElement = element;
    if (flavourElement.toFirstChildNamed("Flavour")) {
        do {
            flavours.emplace_back(this);
            if (!flavours.back().readFrom(flavourElement))
                flavours.pop_back();
        } while (flavourElement.toNextSiblingNamed("Flavour"));
    }
    readProductSpecific(element);
    readSupersessions(element, supersessions);
    readByType(element);
    return true;
}

void ProductInfo::readByType(const XML::Node& element)
{
    switch (type) {
    case kTypeUndefined:
        report(name + "- no <Type> tag in product info.", 2, 1);
        [[fallthrough]];
    case kTypeContent: {
        readElementText(element, "Website", website);
        readRelevance(element, relevance);
        std::string error;
        if (!qzsEnabled.readFrom(element, error))
            log(error, 5);
        readPoweringApplication(element);
        return;
    }
    case kTypeApplication: {
        std::string mode;
        if (readElementText(element, "HostMode", mode))
            hostMode = hostModeOfName(lowerCased(mode)).value_or(0);
        [[fallthrough]];
    }
    case kTypePlugin:
        if (binName.entries.empty())
            report("No binary name defined for application " + name, 1, 2);
        applicationId = static_cast<uint32_t>(
            ApplicationNameTable::instance().idOf(family.name.empty() ? internalName : family.name));
        if (applicationId != 0) {
            readElementText(element, "FileExtension", fileExtension);
            if (fileExtension.empty())
                report(name + " - no file extension specified for application", 2, 1);
        }
        readPluginIds(element);
        readVst3Ids(element);
        readFactoryLibraries(element, factoryLibraries);
        return;
    case kTypeBundle:
        if (bundleMemberKeys.empty())
            report(name + "- no bundle members defined for bundle product", 2, 1);
        return;
    default:
        return;
    }
}

void ProductInfo::readPoweringApplication(const XML::Node& element)
{
    if (!relevance.empty()) {
        // The relevance declared decides; the visibility follows from it.
        const auto& [range, applications] = *relevance.begin();
        uint32_t bits = 0;
        for (const ApplicationRelevance& application : applications) {
            if (application.nativeContent) {
                poweredBy = application.applicationId;
                bits |= 1;
            }
            bits |= application.applicationId == 5 ? 2 : 0;
            bits |= application.applicationId == 10 ? 4 : 0;
        }
        Property<uint32_t>::Entry entry;
        entry.requirement.target = 1;
        entry.requirement.version = range;
        entry.value = bits;
        visibility.entries.push_back(entry);
        if (poweredBy == 0 && !applications.empty())
            poweredBy = applications.front().applicationId;
        return;
    }
    XML::Node child;
    if (firstChild(element, "PoweredBy", child)) {
        std::string application = child.text();
        XML::Node engine;
        if (firstChild(element, "Engine", engine)) {
            application = engine.text();
            std::string version;
            readElementText(element, "Version", version);
            engineVersion = Version::parse(hasNonAscii(version) ? std::string() : version);
        }
        poweredBy = static_cast<uint32_t>(ApplicationNameTable::instance().idOf(application));
    }
    visibility.readFrom(element);
    for (const auto& entry : visibility.entries) {
        VersionRange range = entry.requirement.version;
        if (!range.normalize())
            range = VersionRange();
        // Bit 1: native content of the powering application, when one is named.
        if ((entry.value & 1) != 0 && poweredBy != 0)
            relevance[range].push_back({poweredBy, VersionRange(), true});
        if ((entry.value & 2) != 0)
            relevance[range].push_back({5, VersionRange(), false});
    }
}

bool ProductInfo::isRelevantFor(uint32_t application, const Version& applicationVersion,
                                const Version& productVersion) const
{
    for (const auto& [range, applications] : relevance) {
        if (!range.contains(productVersion))
            continue;
        for (const ApplicationRelevance& entry : applications)
            if (entry.applicationId == application && entry.versions.contains(applicationVersion))
                return true;
    }
    return false;
}

} // namespace OV::VT3

namespace OV::VT3 {

void ProductInfo::readPluginIds(const XML::Node& element)
{
    XML::Node id = element;
    if (!id.toFirstChildNamed("PluginID"))
        return;
    do {
        std::string fx;
        const bool effect = id.getAttribute("fx", fx) && lowerCased(fx) == "true";
        uint32_t value = 0;
        if (parseUnsignedValue(id.text(), value))
            pluginIds.emplace(effect, value);
    } while (id.toNextSiblingNamed("PluginID"));
}

void ProductInfo::readVst3Ids(const XML::Node& element)
{
    XML::Node id = element;
    if (!id.toFirstChildNamed("VST3ID"))
        return;
    do {
        std::string fx;
        const bool effect = id.getAttribute("fx", fx) && lowerCased(fx) == "true";
        try {
            vst3Ids.emplace(effect, uuidFromText(id.text()));
        } catch (const std::invalid_argument& error) {
            log(std::string("Invalid VST3ID format detected: ") + error.what(), 2);
        }
    } while (id.toNextSiblingNamed("VST3ID"));
}

void ProductInfo::readProductSpecific(const XML::Node& element)
{
    XML::Node value;
    if (!firstChild(element, "ProductSpecific", value) || !value.toFirstChild())
        return;
    do {
        std::string type;
        const bool typed = value.getAttribute("type", type);
        if (!typed || type == "String") {
            productSpecific.insert_or_assign(value.name(), value.text());
        } else if (type == "Number") {
            int32_t number = 0;
            if (!parseSignedValue(value.text(), number))
                log("Cannot parse integer tag to number!", 2);
            productSpecific.insert_or_assign(value.name(), number);
        } else {
            log("Invalid type attribute in product specific tag!", 2);
        }
    } while (value.toNextSibling());
}

bool ProductInfo::verifyChecksum() const
{
    if (hash.empty() || computeChecksum() == hash)
        return true;
    log("Invalid checksum for " + internalName, 1);
    return false;
}

std::string ProductInfo::computeChecksum() const
{
    std::string text = std::to_string(formatVersion) + uuidToText(upid) + regKey.resolvedValue + name +
                       std::to_string(type);
    std::vector<std::string> parts;
    for (const auto& entry : regKey.entries)
        parts.push_back(entry.value + std::to_string(entry.requirement.platform));
    std::sort(parts.begin(), parts.end());
    for (const std::string& part : parts)
        text += part;
    parts.clear();
    if (!relevance.empty())
        for (const ApplicationRelevance& application : relevance.begin()->second)
            parts.push_back(std::to_string(application.applicationId) + (application.nativeContent ? "1" : "0") +
                            application.versions.min.toString(4) + application.versions.max.toString(4));
    std::sort(parts.begin(), parts.end());
    for (const std::string& part : parts)
        text += part;
    return GP::digestHexOfText(text + "OVPI5", GP::kDigestSHA1);
}

} // namespace OV::VT3
