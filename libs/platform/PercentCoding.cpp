/*
 * Decodes in one pass, checking both digits of each escape through hexDigitValue; on failure, out
 * keeps what was decoded before the broken escape.
 */
#include "platform/PercentCoding.h"

namespace platform {

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool percentDecode(std::string_view text, std::string& out)
{
    out.clear();
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%4" has size 2 and fails here.
        if (i + 2 >= text.size())
            return false;
        const int high = hexDigitValue(text[i + 1]);
        const int low = hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        // "%4a" gives 4 * 16 + 10 = 74, 'J'.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

} // namespace platform
