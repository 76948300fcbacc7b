#pragma once
// Upper and lower case of a single code point, locale-independent (Unicode tables).
// Code points without a case pair come back unchanged.

namespace platform {

char32_t toUpperCodePoint(char32_t codePoint);
char32_t toLowerCodePoint(char32_t codePoint);

} // namespace platform
