#include "tessaroui/frontend/InstHeaderBigBase.h"

InstHeaderBigBase::InstHeaderBigBase() = default;
