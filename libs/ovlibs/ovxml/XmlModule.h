#pragma once
// The parser library is loaded with its module on the first document, not at
// start: it and the network and crypto libraries it links cost megabytes of
// resident memory in a process that may never read XML.

#include "ovxml/XercesFwd.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ovxml {

// What the module does with the parser's own classes; nodes are then walked
// through their virtual functions, which need no link to the library.
struct XmlModule {
    // A parsed document and the parser that owns it; both null when the text is refused.
    bool (*parse)(const uint8_t* bytes, size_t length, XERCES_CPP_NAMESPACE::XercesDOMParser*& parser,
                  DOMDocument*& document);
    DOMDocument* (*create)(const char16_t* rootName);
    bool (*serialize)(DOMDocument* document, std::vector<uint8_t>& bytes);
    void (*release)(XERCES_CPP_NAMESPACE::XercesDOMParser* parser, DOMDocument* document);
};

// The module's file name: in the build's folder, else on the system's search path.
inline constexpr const char* kXmlModuleFile = "libtessaro-xml.so";

// Null, and why in `error`, when the file is missing or is not the module.
const XmlModule* loadXmlModule(const std::string& fileName, std::string& error);

// The process's module, loaded on the first call; null (reported once on
// stderr) when it cannot be loaded.
const XmlModule* xmlModule();

} // namespace ovxml
