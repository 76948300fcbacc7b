#include "productregistry/ProductRelations.h"

#include "ovxml/Node.h"
#include "productregistry/ApplicationNameTable.h"
#include "productregistry/PlatformRequirement.h"

#include <vector>

namespace OV::VT3 {

void writeRelevance(XML::Node& element, const RelevanceMap& relevance)
{
    for (const auto& [window, applications] : relevance) {
        XML::Node block;
        if (!element.appendChild("Relevance", nullptr, &block))
            continue;
        writeWindow(block, window);
        for (const ApplicationRelevance& application : applications) {
            const std::string name = ApplicationNameTable::instance().nameOf(static_cast<int32_t>(application.applicationId));
            XML::Node child;
            if (!block.appendChild("Application", name.c_str(), &child))
                continue;
            writeWindow(child, application.versions);
            if (application.nativeContent)
                child.setAttribute("nativeContent", "true");
        }
    }
}

void writeFactoryLibraries(XML::Node& element, const std::map<VersionRange, FactoryLibrary>& libraries)
{
    for (const auto& [window, library] : libraries) {
        XML::Node declaration;
        if (!element.appendChild("FactoryLibrary", library.structured ? nullptr : library.name.c_str(), &declaration))
            continue;
        writeWindow(declaration, window);
        if (!library.structured)
            continue;
        declaration.appendChild("Name", library.name.c_str());
        XML::Node directory;
        if (declaration.appendChild("Directory", library.directory.c_str(), &directory))
            directory.setAttribute("mode", library.directoryFromRegistry ? "registry" : "subdir");
        writeRelevance(declaration, library.relevance);
    }
}

void writeSupersessions(XML::Node& element, const std::multimap<Uuid, Supersession>& supersessions)
{
    std::map<VersionRange, std::vector<const Supersession*>> groups;
    for (const auto& entry : supersessions)
        groups[entry.second.versions].push_back(&entry.second);
    for (const auto& [window, declarations] : groups) {
        XML::Node block;
        if (!element.appendChild("Supersession", nullptr, &block))
            continue;
        writeWindow(block, window);
        for (const Supersession* declaration : declarations) {
            XML::Node upid;
            if (block.appendChild("UPID", uuidToText(declaration->upid).c_str(), &upid))
                writeWindow(upid, declaration->upidVersions);
        }
    }
}

} // namespace OV::VT3
