#include "ovxml/Document.h"

#include "gp/FatalError.h"
#include "gp/FilePath.h"
#include "gp/FileStream.h"
#include "gp/Stream.h"
#include "ovxml/Library.h"
#include "ovxml/Text.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLFormatter.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>

#include <cstdio>
#include <exception>

using namespace xercesc;

namespace ovxml {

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

bool serialize(DOMDocument* document, XMLFormatTarget& target)
{
    if (document == nullptr) return false;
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

// Bytes still to come in the stream, or -1 when the storage cannot tell.
int64_t remainingOf(OV::GP::Stream& stream)
{
    return stream.storage() != nullptr ? stream.storage()->remaining() : -1;
}

} // namespace

Document::Document() { ensurePlatform(); }

Document::~Document() { release(); }

void Document::release()
{
    if (parser_ != nullptr)
        delete parser_;
    else if (document_ != nullptr)
        document_->release();
    parser_ = nullptr;
    document_ = nullptr;
}

bool Document::create(const char* rootName)
{
    release();
    static const XMLCh core[] = {chLatin_C, chLatin_o, chLatin_r, chLatin_e, chNull};
    DOMImplementation* implementation = DOMImplementationRegistry::getDOMImplementation(core);
    if (implementation == nullptr) return false;
    document_ = implementation->createDocument(nullptr, toXml(rootName).c_str(), nullptr);
    return document_ != nullptr;
}

bool Document::parse(const uint8_t* bytes, size_t length)
{
    release();
    try {
        parser_ = new XercesDOMParser(nullptr, XMLPlatformUtils::fgMemoryManager);
        parser_->setValidationScheme(XercesDOMParser::Val_Never);
        parser_->setLoadExternalDTD(false);
        parser_->setDisableDefaultEntityResolution(true);
        parser_->setSecurityManager(&securityManager());
        MemBufInputSource source(bytes, length, "XMLParser", false);
        parser_->parse(source);
        if (parser_->getErrorCount() == 0) document_ = parser_->getDocument();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "exception during Document::read: %s\n", e.what());
    } catch (...) {
        // Parser and DOM exceptions: the document could not be read.
    }
    if (document_ == nullptr) {
        release();
        return false;
    }
    return true;
}

bool Document::read(const std::vector<uint8_t>& bytes) { return parse(bytes.data(), bytes.size()); }

bool Document::read(OV::GP::Stream& stream, uint32_t length)
{
    release();
    if (!stream.isGood()) return false;
    if (length == 0) {
        const uint32_t magic = stream.readUInt32();
        const uint32_t version = stream.readUInt32();
        length = stream.readUInt32();
        if (!stream.isGood() || magic != kStreamMagic || version > kStreamVersion) return false;
    }
    // The length comes from the data: believe it only as far as the stream reaches.
    const int64_t remaining = remainingOf(stream);
    if (remaining >= 0 && uint64_t(length) > uint64_t(remaining)) {
        stream.storage()->setErrorState();
        return false;
    }
    std::vector<uint8_t> bytes(length);
    if (stream.readBytes(bytes.data(), length) != length) return false;
    return parse(bytes.data(), bytes.size());
}

bool Document::read(const OV::GP::FilePath& path)
{
    release();
    OV::GP::FileStream file;
    if (!file.open(path, OV::GP::kModeRead)) return false;
    const int64_t size = file.storage()->remaining();
    if (size < 0 || size > int64_t(UINT32_MAX)) return false;
    // An empty file is taken as a framed stream, and fails.
    return read(file, uint32_t(size));
}

bool Document::write(std::vector<uint8_t>& bytes) const
{
    VectorFormatTarget target(bytes);
    return serialize(document_, target);
}

bool Document::write(OV::GP::Stream& stream, bool withHeader) const
{
    std::vector<uint8_t> text;
    text.reserve(1023);
    VectorFormatTarget target(text);
    if (!serialize(document_, target)) return false;
    if (withHeader) {
        if (text.size() > UINT32_MAX) OV::GP::reportFatalError("ovxml", 950, "XML document too long");
        stream.writeUInt32(kStreamMagic);
        stream.writeUInt32(kStreamVersion);
        stream.writeUInt32(uint32_t(text.size()));
    }
    return stream.writeBytes(text.data(), text.size()) == text.size();
}

bool Document::write(const OV::GP::FilePath& path) const
{
    OV::GP::FileStream file;
    if (!file.open(path, OV::GP::kModeWrite)) return false;
    const bool written = write(file, false) && file.isGood();
    file.close();
    return written;
}

bool Document::root(DOMNode*& node, int32_t index) const { return getDocumentChild(*this, node, index); }

bool getDocumentChild(const Document& document, DOMNode*& node, int32_t index)
{
    DOMDocument* dom = document.document();
    if (dom == nullptr) return false;
    if (index < 0) {
        for (DOMNode* child = dom->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
            if (child->getNodeType() == DOMNode::ELEMENT_NODE) {
                node = child;
                return true;
            }
        }
        return false;
    }
    DOMNode* child = dom->getChildNodes()->item(XMLSize_t(index));
    if (child == nullptr || child->getNodeType() != DOMNode::ELEMENT_NODE) return false;
    node = child;
    return true;
}

} // namespace ovxml
