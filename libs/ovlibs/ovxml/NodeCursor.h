#pragma once
// A node variable that remembers what it looked for and did not find, named
// by the path from the document down, for readers that report every missing
// element at once.

#include "ovxml/XercesFwd.h"

#include <string>
#include <vector>

namespace ovxml {

class NodeCursor {
public:
    explicit NodeCursor(DOMNode* anchor = nullptr, bool recordErrors = true)
        : current_(anchor), anchor_(anchor), recordErrors_(recordErrors)
    {
    }

    // The anchor's first element child of the name becomes anchor and current.
    bool child(const char* name);
    // From node, the next following element sibling of the name.
    bool nextSibling(DOMNode*& node, const char* name);
    void up();
    void text(std::string& out) const;
    void recordError(const std::string& text);

    DOMNode* current() const { return current_; }
    DOMNode* anchor() const { return anchor_; }
    const std::vector<std::string>& errors() const { return errors_; }

private:
    std::vector<std::string> errors_;
    DOMNode* current_;
    DOMNode* anchor_;
    bool recordErrors_;
};

} // namespace ovxml
