#include "ovxml/NodeCursor.h"

#include "ovxml/NodeFunctions.h"

#include <xercesc/dom/DOMNode.hpp>

namespace ovxml {

bool NodeCursor::child(const char* name)
{
    current_ = anchor_;
    DOMNode* node = anchor_;
    if (firstChildElement(node)) {
        do {
            if (nameIs(node, name)) {
                anchor_ = current_ = node;
                return true;
            }
        } while (nextSiblingElement(node));
    }
    recordError(name);
    current_ = anchor_;
    return false;
}

bool NodeCursor::nextSibling(DOMNode*& node, const char* name)
{
    DOMNode* walk = node;
    while (nextSiblingElement(walk)) {
        if (nameIs(walk, name)) {
            node = anchor_ = current_ = walk;
            return true;
        }
    }
    recordError(name);
    return false;
}

void NodeCursor::up()
{
    if (anchor_ != nullptr && anchor_->getParentNode() != nullptr) anchor_ = anchor_->getParentNode();
    current_ = anchor_;
}

void NodeCursor::text(std::string& out) const
{
    out.clear();
    getText(current_, out);
}

void NodeCursor::recordError(const std::string& text)
{
    if (!recordErrors_) return;
    std::vector<std::string> names;
    for (DOMNode* node = anchor_; node != nullptr; node = node->getParentNode()) names.push_back(getName(node));
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) path += *it + ":";
    errors_.push_back(path + text);
}

} // namespace ovxml
