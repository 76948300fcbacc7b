#pragma once
// The minimised one-line header of a slot that holds one instrument (form 148).

#include "tessaroui/frontend/InstHeaderBase.h"

class InstHeaderSmall : public InstHeaderBase {
public:
    static constexpr const char* kTypeName = "InstHeaderSmall";
    static constexpr int32_t kFormId = 148;
};
