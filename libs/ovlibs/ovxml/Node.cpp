#include "ovxml/Node.h"

#include "ovxml/NodeFunctions.h"
#include "ovxml/Text.h"

namespace OV::XML {

bool Node::setToRoot(const Document& document, int32_t index) { return document.root(node_, index); }

bool Node::toFirstChild() { return ovxml::firstChildElement(node_); }

bool Node::toFirstChildNamed(const char* name)
{
    ovxml::DOMNode* walk = node_;
    if (!ovxml::firstChildElement(walk)) return false;
    do {
        if (ovxml::nameIs(walk, name)) {
            node_ = walk;
            return true;
        }
    } while (ovxml::nextSiblingElement(walk));
    return false;
}

bool Node::toNextSibling() { return ovxml::nextSiblingElement(node_); }

bool Node::toNextSiblingNamed(const char* name)
{
    ovxml::DOMNode* walk = node_;
    while (ovxml::nextSiblingElement(walk)) {
        if (ovxml::nameIs(walk, name)) {
            node_ = walk;
            return true;
        }
    }
    return false;
}

bool Node::toParent() { return ovxml::toParent(node_); }

bool Node::isNamed(const char* name) const { return ovxml::nameIs(node_, name); }

std::string Node::name() const { return ovxml::getName(node_); }

std::string Node::text() const { return ovxml::getText(node_); }

bool Node::getAttribute(const char* name, std::string& value) const { return ovxml::getAttribute(node_, name, value); }

void Node::setAttribute(const char* name, const std::string& value) { ovxml::setAttribute(node_, name, value); }

bool Node::appendChild(const char* name, const char* text, Node* out)
{
    ovxml::DOMNode* created = nullptr;
    if (!ovxml::addChildElement(node_, name, text, &created)) return false;
    if (out != nullptr) out->node_ = created;
    return true;
}

int32_t toInt(const std::string& text) { return ovxml::parseInt(text); }

std::string toText(int32_t value)
{
    std::string text;
    ovxml::toDecimalText(value, text);
    return text;
}

} // namespace OV::XML
