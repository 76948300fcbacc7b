#include "gp/UuidText.h"

#include <boost/uuid/string_generator.hpp>

#include <stdexcept>

namespace OV::GP {

namespace {

// The classic locale's digits, whatever locale the process runs in.
bool isClassicHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

} // namespace

boost::uuids::uuid uuidFromString(const std::string& text)
{
    std::string digits;
    digits.reserve(32);
    for (char c : text)
        if (isClassicHexDigit(c)) digits.push_back(c);
    if (digits.size() != 32)
        throw std::invalid_argument("input string cannot be interpreted as UUID (must contain exactly 32 hex digits)");
    return boost::uuids::string_generator()(digits);
}

boost::uuids::uuid uuidFromString(const char* text) { return uuidFromString(std::string(text != nullptr ? text : "")); }

} // namespace OV::GP
