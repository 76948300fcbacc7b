#pragma once
// Xerces types named in this library's headers, without the parser's headers.

#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMNode;
class XercesDOMParser;
XERCES_CPP_NAMESPACE_END

namespace ovxml {
using DOMNode = XERCES_CPP_NAMESPACE::DOMNode;
using DOMDocument = XERCES_CPP_NAMESPACE::DOMDocument;
} // namespace ovxml
