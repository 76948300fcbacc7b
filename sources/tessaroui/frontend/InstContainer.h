#pragma once
// The expanded header of a slot that holds an instrument bank (form 114).

#include "tessaroui/frontend/InstHeaderBigBase.h"

class InstContainer : public InstHeaderBigBase {
public:
    static constexpr const char* kTypeName = "InstContainer";
    static constexpr int32_t kFormId = 114;

    InstContainer() { bankHeader_ = true; }
};
