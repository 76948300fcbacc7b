#pragma once
// Walking and editing a DOM tree through a node variable held by the caller.
// The navigation functions move it, and leave it as it was when they answer
// false. Names and texts are UTF-8, compared byte for byte.

#include "ovxml/XercesFwd.h"

#include <cstdint>
#include <string>

namespace ovxml {

bool firstChildElement(DOMNode*& node);
bool nextSiblingElement(DOMNode*& node);
bool toParent(DOMNode*& node);

bool nameIs(const DOMNode* node, const char* name);
std::string getName(const DOMNode* node);

// The value of the LAST text child; false when there is none.
bool getText(const DOMNode* node, std::string& text);
std::string getText(const DOMNode* node);
// Sets the FIRST text child, or appends one when there is none.
void setText(DOMNode* node, const std::string& text);
void setText(DOMNode* node, const char* text);
void setText(DOMNode* node, int32_t value);
void setText(DOMNode* node, uint32_t value);

bool getAttribute(const DOMNode* node, const char* name, std::string& value);
void setAttribute(DOMNode* node, const char* name, const std::string& value);
void setAttribute(DOMNode* node, const char* name, const char* value);

// Appends an element (with a text child when text is given); out receives it.
bool addChildElement(DOMNode* parent, const char* name, const char* text, DOMNode** out);

} // namespace ovxml
