/*
 * Puts the placeholder in place of a protected source on export; on import any other text, even an
 * empty one, replaces the source.
 */
#include "scrivointegration/ScriptSlotExchange.h"

namespace ov::scrivo {

std::string exportedScriptSource(std::string_view source, bool isProtected)
{
    return std::string(isProtected ? OV::scriptProtectedPlaceholder : source);
}

std::string importedScriptSource(std::string_view current, std::string_view incoming)
{
    return std::string(incoming == OV::scriptProtectedPlaceholder ? current : incoming);
}

} // namespace ov::scrivo
