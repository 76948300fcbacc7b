#include "ovxml/Document.h"

#include "gp/FatalError.h"
#include "gp/FilePath.h"
#include "gp/FileStream.h"
#include "gp/Stream.h"
#include "ovxml/Text.h"
#include "ovxml/XmlModule.h"

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/dom/DOMNodeList.hpp>

#include <algorithm>

namespace ovxml {

namespace {

// Bytes still to come in the stream, or -1 when the storage cannot tell.
int64_t remainingOf(OV::GP::Stream& stream)
{
    return stream.storage() != nullptr ? stream.storage()->remaining() : -1;
}

// A storage that cannot tell its size (an inflating one) is read a piece at
// a time, so that a damaged length costs no more than the bytes that come.
bool readInPieces(OV::GP::Stream& stream, uint32_t length, std::vector<uint8_t>& bytes)
{
    constexpr uint32_t kPiece = 1u << 20;
    while (bytes.size() < length) {
        const size_t done = bytes.size();
        const uint32_t piece = std::min<uint32_t>(kPiece, length - uint32_t(done));
        bytes.resize(done + piece);
        if (stream.readBytes(bytes.data() + done, piece) != piece) return false;
    }
    return true;
}

} // namespace

Document::Document() = default;

Document::~Document() { release(); }

void Document::release()
{
    if (parser_ != nullptr || document_ != nullptr) xmlModule()->release(parser_, document_);
    parser_ = nullptr;
    document_ = nullptr;
}

bool Document::create(const char* rootName)
{
    release();
    const XmlModule* module = xmlModule();
    if (module == nullptr) return false;
    document_ = module->create(toXmlText(rootName).c_str());
    return document_ != nullptr;
}

bool Document::parse(const uint8_t* bytes, size_t length)
{
    release();
    const XmlModule* module = xmlModule();
    return module != nullptr && module->parse(bytes, length, parser_, document_);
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
    std::vector<uint8_t> bytes;
    if (remaining >= 0) {
        bytes.resize(length);
        if (stream.readBytes(bytes.data(), length) != length) return false;
    } else if (!readInPieces(stream, length, bytes)) {
        return false;
    }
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
    return document_ != nullptr && xmlModule()->serialize(document_, bytes);
}

bool Document::write(OV::GP::Stream& stream, bool withHeader) const
{
    std::vector<uint8_t> text;
    text.reserve(1023);
    if (!write(text)) return false;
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
