#pragma once
// Strict conversion of path texts between UTF-8 and UTF-16. Unlike the lenient
// text conversions, input that is not valid Unicode raises std::system_error.

#include <string>

namespace OV::GP {

std::u16string utf8ToWidePath(const std::string& text);
std::string widePathToUtf8(const std::u16string& text);

} // namespace OV::GP
