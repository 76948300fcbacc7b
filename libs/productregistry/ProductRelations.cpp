#include "productregistry/ProductRelations.h"

#include "gp/TextConversion.h"
#include "ovxml/Node.h"
#include "productregistry/ApplicationNameTable.h"
#include "productregistry/ElementReading.h"
#include "productregistry/PlatformRequirement.h"
#include "productregistry/ProductRegistryNames.h"

#include <charconv>
#include <stdexcept>

namespace OV::VT3 {

namespace {

// The element's "minVersion" and "maxVersion"; false for an inverted window.
bool readWindow(const XML::Node& element, VersionRange& range)
{
    std::string text;
    if (element.getAttribute("minVersion", text))
        range.min = Version::parse(text);
    if (element.getAttribute("maxVersion", text))
        range.max = Version::parse(text);
    return range.normalize();
}

template <class Visit>
void forEachChild(const XML::Node& parent, const char* name, Visit visit)
{
    XML::Node child = parent;
    if (!child.toFirstChildNamed(name))
        return;
    do {
        if (!visit(child))
            return;
    } while (child.toNextSiblingNamed(name));
}

// A decimal number from 1 to 2147483648, the whole text; else the name's id.
uint32_t applicationIdOfText(const std::string& text)
{
    if (!text.empty() && !std::isspace(static_cast<unsigned char>(text.front()))) {
        uint64_t number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error == std::errc() && end == text.data() + text.size())
            return number >= 1 && number <= 2147483648u ? static_cast<uint32_t>(number) : 0;
    }
    return static_cast<uint32_t>(ApplicationNameTable::instance().idOf(text));
}

Uuid uuidOrNil(const std::string& text)
{
    try {
        return uuidFromText(text);
    } catch (const std::invalid_argument&) {
        return Uuid{};
    }
}

} // namespace

void readRelevance(const XML::Node& element, RelevanceMap& relevance)
{
    forEachChild(element, "Relevance", [&relevance](const XML::Node& block) {
        VersionRange window;
        if (!readWindow(block, window))
            return true;
        std::vector<ApplicationRelevance>& applications = relevance[window];
        forEachChild(block, "Application", [&applications](const XML::Node& application) {
            ApplicationRelevance entry;
            if (!readWindow(application, entry.versions))
                return true;
            std::string native;
            entry.nativeContent = application.getAttribute("nativeContent", native) && lowerCased(native) == "true";
            entry.applicationId = applicationIdOfText(application.text());
            if (entry.applicationId != 0)
                applications.push_back(entry);
            return true;
        });
        return true;
    });
}

bool FactoryLibrary::readFrom(const XML::Node& element)
{
    structured = true;
    if (!readWindow(element, versions))
        return false;
    std::string text;
    if (readElementText(element, "UPID", text) && !text.empty())
        upid = uuidOrNil(text);
    if (upid.is_nil())
        upid = newRandomUuid();
    XML::Node child = element;
    if (!child.toFirstChildNamed("Name") || child.text().empty())
        return false;
    name = child.text();
    child = element;
    if (child.toFirstChildNamed("Directory")) {
        directory = child.text();
        std::string mode;
        if (child.getAttribute("mode", mode) && lowerCased(mode) == "registry") {
            if (directory.empty())
                return false;
            directoryFromRegistry = true;
        }
    }
    readRelevance(element, relevance);
    return true;
}

void readFactoryLibraries(const XML::Node& element, std::map<VersionRange, FactoryLibrary>& libraries)
{
    forEachChild(element, "FactoryLibrary", [&libraries](const XML::Node& declaration) {
        VersionRange window;
        if (!readWindow(declaration, window))
            return true;
        FactoryLibrary library;
        library.upid = newRandomUuid();
        XML::Node name = declaration;
        if (!name.toFirstChildNamed("Name")) {
            std::string text = declaration.text();
            GP::trimWhitespace(text, true, true, true, true);
            if (text.empty())
                return true;
            library.name = std::move(text);
        } else if (!library.readFrom(declaration)) {
            return true;
        }
        libraries.insert_or_assign(window, std::move(library));
        return true;
    });
}

void readSupersessions(const XML::Node& element, std::multimap<Uuid, Supersession>& supersessions)
{
    forEachChild(element, "Supersession", [&supersessions](const XML::Node& block) {
        VersionRange versions;
        if (!readWindow(block, versions))
            return true;
        forEachChild(block, "UPID", [&](const XML::Node& upidElement) {
            Supersession declaration;
            declaration.versions = versions;
            if (!readWindow(upidElement, declaration.upidVersions))
                return false;
            declaration.upid = uuidOrNil(upidElement.text());
            if (declaration.upid.is_nil())
                return false;
            supersessions.emplace(declaration.upid, declaration);
            return true;
        });
        return true;
    });
}

bool QZSEnabled::readFrom(const XML::Node& product, std::string& error)
{
    XML::Node element = product;
    if (!element.toFirstChildNamed(qzsEnabledKey))
        return true;
    bool flag = true;
    if (!parseQZSEnabled(element.text(), flag, error))
        return false;
    enabled = flag;
    VersionRange window = versions;
    if (!readWindow(element, window))
        window = VersionRange();
    versions = window;
    return true;
}

} // namespace OV::VT3
