#include "tessaroui/frontend/InstHeaderBase.h"

InstHeaderBase::InstHeaderBase() = default;

bool InstHeaderBase::onControlEvent(int32_t, int32_t, void*)
{
    return false;
}
