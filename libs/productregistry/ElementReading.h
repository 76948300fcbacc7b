#pragma once
// Single values of a product information file: the first child element of a
// name that applies to the running system, read by its syntax.

#include <cstdint>
#include <string>
#include <string_view>

namespace OV::XML {
class Node;
}

namespace OV::VT3 {

// The first applying child of the name; false when there is none.
bool findApplyingChild(const XML::Node& parent, const char* name, XML::Node& child);
bool readElementText(const XML::Node& parent, const char* name, std::string& text);
// An optional sign and decimal digits, the whole text, within 32 bits;
// anything else leaves `value` unchanged and answers false.
bool readElementInt(const XML::Node& parent, const char* name, int32_t& value);

// "0x" and hexadecimal digits, or decimal digits: the whole text, 32 bits.
bool parseUnsignedValue(std::string_view text, uint32_t& value);
bool parseSignedValue(std::string_view text, int32_t& value);
// The text lower-cased as UTF-8.
std::string lowerCased(std::string_view text);

} // namespace OV::VT3
