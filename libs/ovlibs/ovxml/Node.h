#pragma once
// A cursor over element nodes, for readers and writers that walk a document
// one element at a time: each move answers false, without moving, when there
// is no such element. Copying a cursor copies its position.

#include "ovxml/Document.h"
#include "ovxml/XercesFwd.h"

#include <cstdint>
#include <string>

namespace OV::XML {

using Document = ovxml::Document;

class Node {
public:
    Node() = default;
    explicit Node(ovxml::DOMNode* node) : node_(node) {}

    // The document's root element (index -1) or its element child at index.
    bool setToRoot(const Document& document, int32_t index = -1);

    bool toFirstChild();
    bool toFirstChildNamed(const char* name);
    bool toNextSibling();
    bool toNextSiblingNamed(const char* name);
    bool toParent();

    bool isNull() const { return node_ == nullptr; }
    bool isNamed(const char* name) const;
    std::string name() const;
    // The last text child's value; empty when there is none.
    std::string text() const;
    bool getAttribute(const char* name, std::string& value) const;
    void setAttribute(const char* name, const std::string& value);
    bool appendChild(const char* name, const char* text = nullptr, Node* out = nullptr);

    ovxml::DOMNode* get() const { return node_; }

private:
    ovxml::DOMNode* node_ = nullptr;
};

// The decimal number at the text's start; 0 for an empty or non-numeric text.
int32_t toInt(const std::string& text);
std::string toText(int32_t value);

} // namespace OV::XML
