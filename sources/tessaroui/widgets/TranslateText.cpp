/*
 * Looks a source text up in the application catalogue; null gives an empty string.
 */
#include "tessaroui/widgets/TranslateText.h"

#include "gp/Translator.h"

const std::string& TranslateText(const char* source)
{
    // Static because the function returns a reference, which must outlive the call.
    static const std::string empty;
    return source != nullptr ? OV::GP::getApplicationCatalogue().translate(source) : empty;
}
