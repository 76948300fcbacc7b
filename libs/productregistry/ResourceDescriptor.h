#pragma once
// The descriptor document (".meta") that names one product resource by
// vendor, name and type and gives its version.

#include "ovxml/Node.h"
#include "productregistry/Version.h"

#include <string>

namespace OV::VT3 {

struct ResourceRecord {
    Version version;
    std::string vendor;
    std::string name;
    std::string type;
};

// "vendor|name", or the name alone without a vendor.
std::string resourceKey(const ResourceRecord& record);

// A new document with the root "resource" filled from the record.
bool writeResourceDescriptor(const ResourceRecord& record, XML::Document& document);
// Whether the document describes the record's resource; the record takes the
// document's version on the way.
bool matchResourceDescriptor(ResourceRecord& record, const XML::Document& document);

} // namespace OV::VT3
