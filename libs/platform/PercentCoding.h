#pragma once
// "%XX" escapes, shared by the settings files and file URLs.

#include <string>
#include <string_view>

namespace platform {

// 0-15 for a hexadecimal digit of either case, -1 for anything else.
int hexDigitValue(char c);
// Decodes "%XX" escapes; false for a broken escape.
bool percentDecode(std::string_view text, std::string& out);

} // namespace platform
