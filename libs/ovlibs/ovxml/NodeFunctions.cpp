#include "ovxml/NodeFunctions.h"

#include "ovxml/Text.h"

// Only the DOM's interfaces: their virtual functions need no link to the parser library.
#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNamedNodeMap.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/dom/DOMText.hpp>

#include <cstring>

using namespace xercesc;

namespace ovxml {

namespace {

bool isElement(const DOMNode* node) { return node != nullptr && node->getNodeType() == DOMNode::ELEMENT_NODE; }

bool isText(const DOMNode* node)
{
    return node != nullptr &&
           (node->getNodeType() == DOMNode::TEXT_NODE || node->getNodeType() == DOMNode::CDATA_SECTION_NODE);
}

} // namespace

namespace {

// Moves `node` to the first element from `candidate` on along its siblings;
// false, `node` unchanged, when there is none.
bool moveToElementFrom(DOMNode*& node, DOMNode* candidate)
{
    while (candidate != nullptr && !isElement(candidate))
        candidate = candidate->getNextSibling();
    if (candidate == nullptr) return false;
    node = candidate;
    return true;
}

} // namespace

bool firstChildElement(DOMNode*& node)
{
    return node != nullptr && moveToElementFrom(node, node->getFirstChild());
}

bool nextSiblingElement(DOMNode*& node)
{
    return node != nullptr && moveToElementFrom(node, node->getNextSibling());
}

bool toParent(DOMNode*& node)
{
    if (node == nullptr || node->getParentNode() == nullptr) return false;
    node = node->getParentNode();
    return true;
}

bool nameIs(const DOMNode* node, const char* name)
{
    return node != nullptr && name != nullptr && getName(node) == name;
}

std::string getName(const DOMNode* node) { return node != nullptr ? fromXml(node->getNodeName()) : std::string(); }

bool getText(const DOMNode* node, std::string& text)
{
    if (node == nullptr) return false;
    for (const DOMNode* child = node->getLastChild(); child != nullptr; child = child->getPreviousSibling()) {
        if (isText(child)) {
            text = fromXml(child->getNodeValue());
            return true;
        }
    }
    return false;
}

std::string getText(const DOMNode* node)
{
    std::string text;
    getText(node, text);
    return text;
}

void setText(DOMNode* node, const std::string& text)
{
    if (node == nullptr || node->getOwnerDocument() == nullptr) return;
    const auto value = toXml(text);
    for (DOMNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        if (isText(child)) {
            child->setNodeValue(value.c_str());
            return;
        }
    }
    node->appendChild(node->getOwnerDocument()->createTextNode(value.c_str()));
}

void setText(DOMNode* node, const char* text) { setText(node, std::string(text != nullptr ? text : "")); }

void setText(DOMNode* node, int32_t value)
{
    std::string text;
    toDecimalText(value, text);
    setText(node, text);
}

void setText(DOMNode* node, uint32_t value) { setText(node, std::to_string(value)); }

bool getAttribute(const DOMNode* node, const char* name, std::string& value)
{
    if (!isElement(node) || name == nullptr) return false;
    const DOMNamedNodeMap* attributes = node->getAttributes();
    if (attributes == nullptr) return false;
    for (XMLSize_t i = 0; i < attributes->getLength(); ++i) {
        const DOMNode* attribute = attributes->item(i);
        if (getName(attribute) == name) {
            value = fromXml(attribute->getNodeValue());
            return true;
        }
    }
    return false;
}

void setAttribute(DOMNode* node, const char* name, const std::string& value)
{
    if (!isElement(node) || name == nullptr) return;
    DOMDocument* document = node->getOwnerDocument();
    DOMAttr* attribute = document->createAttribute(toXml(name).c_str());
    attribute->setValue(toXml(value).c_str());
    // A replaced attribute of the same name is handed back and belongs to us.
    if (DOMAttr* old = static_cast<DOMElement*>(node)->setAttributeNode(attribute)) old->release();
}

void setAttribute(DOMNode* node, const char* name, const char* value)
{
    setAttribute(node, name, std::string(value != nullptr ? value : ""));
}

bool addChildElement(DOMNode* parent, const char* name, const char* text, DOMNode** out)
{
    if (parent == nullptr || name == nullptr) return false;
    DOMDocument* document =
        parent->getNodeType() == DOMNode::DOCUMENT_NODE ? static_cast<DOMDocument*>(parent) : parent->getOwnerDocument();
    if (document == nullptr) return false;
    DOMElement* element = document->createElement(toXml(name).c_str());
    parent->appendChild(element);
    if (text != nullptr) element->appendChild(document->createTextNode(toXml(text).c_str()));
    if (out != nullptr) *out = element;
    return true;
}

} // namespace ovxml
