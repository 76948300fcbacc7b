#include "uia/KeyCodes.h"

namespace OV::UIA {

// Placeholder until the key tables exist.
TranslatedKey translateKey(int32_t, bool)
{
    return {};
}

uint32_t currentModifiers()
{
    return 0;
}

} // namespace OV::UIA
