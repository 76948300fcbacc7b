#pragma once
// An XML document read from bytes, a stream or a file and written back
// pretty-printed. A document that was read belongs to its parser; one that was
// created is owned directly.

#include "ovxml/XercesFwd.h"

#include <cstdint>
#include <vector>

namespace OV::GP {
class FilePath;
class Stream;
} // namespace OV::GP

namespace ovxml {

class Document {
public:
    // The frame of the stream form: " XML" as a big-endian code, version, length.
    static constexpr uint32_t kStreamMagic = 0x584D4C20;
    static constexpr uint32_t kStreamVersion = 1;

    Document();
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // A new document whose root element has the name.
    bool create(const char* rootName);

    bool read(const std::vector<uint8_t>& bytes);
    // length 0: the stream holds the framed form.
    bool read(OV::GP::Stream& stream, uint32_t length);
    bool read(const OV::GP::FilePath& path);

    // Appends the serialised text.
    bool write(std::vector<uint8_t>& bytes) const;
    bool write(OV::GP::Stream& stream, bool withHeader) const;
    // The text alone, without the frame; replaces the file.
    bool write(const OV::GP::FilePath& path) const;

    bool empty() const { return document_ == nullptr; }
    DOMDocument* document() const { return document_; }
    // The child of the document at index when it is an element; -1: the root element.
    bool root(DOMNode*& node, int32_t index = -1) const;

    void release();

private:
    bool parse(const uint8_t* bytes, size_t length);

    DOMDocument* document_ = nullptr;
    XERCES_CPP_NAMESPACE::XercesDOMParser* parser_ = nullptr;
};

bool getDocumentChild(const Document& document, DOMNode*& node, int32_t index);

} // namespace ovxml
