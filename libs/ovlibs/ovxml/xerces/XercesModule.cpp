// The one part of the XML layer that links the parser library: parsing,
// creating, writing and freeing documents. Built as a module of its own.
#include "ovxml/XmlModule.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLFormatter.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>

#include <cstdio>
#include <exception>

using namespace xercesc;

namespace {

// The serializer's output appended to a caller's byte vector.
class VectorFormatTarget : public XMLFormatTarget {
public:
    explicit VectorFormatTarget(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    void writeChars(const XMLByte* const toWrite, const XMLSize_t count, XMLFormatter* const) override
    {
        bytes_.insert(bytes_.end(), toWrite, toWrite + count);
    }

private:
    std::vector<uint8_t>& bytes_;
};

// Bounds entity expansion, so that a small hostile document cannot grow without end.
SecurityManager& securityManager()
{
    static SecurityManager* manager = [] {
        auto* m = new SecurityManager();
        m->setEntityExpansionLimit(10000);
        return m;
    }();
    return *manager;
}

bool isLayoutWhitespace(const DOMNode* node)
{
    if (node->getNodeType() != DOMNode::TEXT_NODE) return false;
    for (const XMLCh* c = node->getNodeValue(); *c != 0; ++c)
        if (*c != chSpace && *c != chHTab && *c != chLF && *c != chCR) return false;
    return true;
}

bool hasElementChild(const DOMNode* node)
{
    for (const DOMNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling())
        if (child->getNodeType() == DOMNode::ELEMENT_NODE) return true;
    return false;
}

// Pretty-printing puts line breaks and indents between elements. Read back as
// texts of their own they would hide an element's text from the readers, who
// take its last text, and pile up with every save.
void dropLayoutWhitespace(DOMDocument* document)
{
    // A walk without recursion: a hostile document may nest deeply.
    DOMNode* node = document->getDocumentElement();
    while (node != nullptr) {
        if (hasElementChild(node)) {
            for (DOMNode* child = node->getFirstChild(); child != nullptr;) {
                DOMNode* next = child->getNextSibling();
                if (isLayoutWhitespace(child)) node->removeChild(child)->release();
                child = next;
            }
        }
        DOMNode* step = node->getFirstChild();
        while (step == nullptr && node != nullptr) {
            if (node == document->getDocumentElement()) {
                node = nullptr;
                break;
            }
            step = node->getNextSibling();
            if (step == nullptr) node = node->getParentNode();
        }
        if (node != nullptr) node = step;
    }
}

bool parseDocument(const uint8_t* bytes, size_t length, XercesDOMParser*& parser, DOMDocument*& document)
{
    parser = nullptr;
    document = nullptr;
    try {
        parser = new XercesDOMParser(nullptr, XMLPlatformUtils::fgMemoryManager);
        parser->setValidationScheme(XercesDOMParser::Val_Never);
        parser->setLoadExternalDTD(false);
        parser->setDisableDefaultEntityResolution(true);
        // Internal entities become the text they stand for, which the readers look at.
        parser->setCreateEntityReferenceNodes(false);
        parser->setSecurityManager(&securityManager());
        MemBufInputSource source(bytes, length, "XMLParser", false);
        parser->parse(source);
        if (parser->getErrorCount() == 0) document = parser->getDocument();
        if (document != nullptr) dropLayoutWhitespace(document);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "exception during Document::read: %s\n", e.what());
    } catch (...) {
        // Parser and DOM exceptions: the document could not be read.
    }
    if (document == nullptr) {
        delete parser;
        parser = nullptr;
        return false;
    }
    return true;
}

DOMDocument* createDocument(const char16_t* rootName)
{
    static const XMLCh core[] = {chLatin_C, chLatin_o, chLatin_r, chLatin_e, chNull};
    DOMImplementation* implementation = DOMImplementationRegistry::getDOMImplementation(core);
    if (implementation == nullptr) return nullptr;
    const std::basic_string<XMLCh> name(rootName, rootName + std::char_traits<char16_t>::length(rootName));
    return implementation->createDocument(nullptr, name.c_str(), nullptr);
}

bool serializeDocument(DOMDocument* document, std::vector<uint8_t>& bytes)
{
    if (document == nullptr) return false;
    VectorFormatTarget target(bytes);
    static const XMLCh ls[] = {chLatin_L, chLatin_S, chNull};
    DOMImplementation* implementation = DOMImplementationRegistry::getDOMImplementation(ls);
    if (implementation == nullptr) return false;
    DOMLSSerializer* serializer = implementation->createLSSerializer(XMLPlatformUtils::fgMemoryManager);
    DOMLSOutput* output = implementation->createLSOutput(XMLPlatformUtils::fgMemoryManager);
    bool written = false;
    try {
        DOMConfiguration* config = serializer->getDomConfig();
        if (config->canSetParameter(XMLUni::fgDOMWRTFormatPrettyPrint, true))
            config->setParameter(XMLUni::fgDOMWRTFormatPrettyPrint, true);
        output->setByteStream(&target);
        written = serializer->write(document, output);
    } catch (...) {
        written = false;
    }
    output->release();
    serializer->release();
    return written;
}

void releaseDocument(XercesDOMParser* parser, DOMDocument* document)
{
    if (parser != nullptr)
        delete parser;
    else if (document != nullptr)
        document->release();
}

} // namespace

extern "C" __attribute__((visibility("default"))) const ovxml::XmlModule* tessaroXmlModule()
{
    // Up once for the process and never ended: documents may outlive any owner.
    static const bool started = [] {
        try {
            XMLPlatformUtils::Initialize("en_US");
        } catch (const XMLException&) {
            // The platform keeps working with its default messages.
        }
        return true;
    }();
    static const ovxml::XmlModule module{parseDocument, createDocument, serializeDocument, releaseDocument};
    return started ? &module : nullptr;
}
