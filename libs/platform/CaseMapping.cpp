#include "platform/CaseMapping.h"

#include <cwctype>
#include <locale.h>

namespace platform {

namespace {

// C.UTF-8 carries the full Unicode case tables and never changes with the user's
// settings; made once and kept for the process.
locale_t caseLocale()
{
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return locale;
}

char32_t mapAscii(char32_t codePoint, bool upper)
{
    if (upper && codePoint >= U'a' && codePoint <= U'z')
        return codePoint - (U'a' - U'A');
    if (!upper && codePoint >= U'A' && codePoint <= U'Z')
        return codePoint + (U'a' - U'A');
    return codePoint;
}

} // namespace

char32_t toUpperCodePoint(char32_t codePoint)
{
    const locale_t locale = caseLocale();
    if (locale == locale_t{})
        return mapAscii(codePoint, true);
    return static_cast<char32_t>(towupper_l(static_cast<wint_t>(codePoint), locale));
}

char32_t toLowerCodePoint(char32_t codePoint)
{
    const locale_t locale = caseLocale();
    if (locale == locale_t{})
        return mapAscii(codePoint, false);
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(codePoint), locale));
}

} // namespace platform
