/*
 * Converts the text once, at construction, keeping null apart from empty.
 */
#include "tessaroui/dialogs/OptionalAnsiString.h"

#include "formats/files/BPathElement.h"

OptionalAnsiString::OptionalAnsiString(const char* utf8) : null_(utf8 == nullptr)
{
    if (utf8 != nullptr) AssignAnsiFromUtf8(text_, utf8);
}
