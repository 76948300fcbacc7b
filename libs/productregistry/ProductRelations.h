#pragma once
// How a product relates to others and to hosts, as its product information
// file declares it: factory libraries, supersessions, the content standard.

#include "productregistry/Uuid.h"
#include "productregistry/Version.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace OV::XML {
class Node;
}

namespace OV::VT3 {

struct ApplicationRelevance {
    uint32_t applicationId = 0;
    VersionRange versions;
    bool nativeContent = false;
};

// Per window of versions, the applications a product is relevant for.
using RelevanceMap = std::map<VersionRange, std::vector<ApplicationRelevance>>;

// Appends the "Relevance" children's applications; inverted windows and
// applications the name table does not know are dropped.
void readRelevance(const XML::Node& element, RelevanceMap& relevance);
// One "Relevance" child per window, ascending, each with its applications by name.
void writeRelevance(XML::Node& element, const RelevanceMap& relevance);

struct FactoryLibrary {
    VersionRange versions;
    Uuid upid{};
    std::string name;
    std::string directory;
    bool directoryFromRegistry = false;
    RelevanceMap relevance;
    bool structured = false;

    // The structured form (a "Name" child); false when it declares nothing usable.
    bool readFrom(const XML::Node& element);
};

// Every "FactoryLibrary" child under its version window; an equal window's
// declaration is replaced.
void readFactoryLibraries(const XML::Node& element, std::map<VersionRange, FactoryLibrary>& libraries);
// The declarations' own UPIDs are not written: each reading makes new ones.
void writeFactoryLibraries(XML::Node& element, const std::map<VersionRange, FactoryLibrary>& libraries);

struct Supersession {
    Uuid upid{};
    VersionRange versions;     // of the superseding product
    VersionRange upidVersions; // of the superseded one
};

void readSupersessions(const XML::Node& element, std::multimap<Uuid, Supersession>& supersessions);
// One "Supersession" child per window of the superseding product, ascending.
void writeSupersessions(XML::Node& element, const std::multimap<Uuid, Supersession>& supersessions);

struct QZSEnabled {
    VersionRange versions;
    bool enabled = true;

    // The product's "QZSEnabled" child: exactly "true" or "false"; false (the
    // record unchanged, `error` told) for any other text.
    bool readFrom(const XML::Node& product, std::string& error);
};

} // namespace OV::VT3
