#pragma once
// The minimised header of a slot that holds an instrument bank (form 153).

#include "tessaroui/frontend/InstHeaderBase.h"

class InstContainerSmall : public InstHeaderBase {
public:
    static constexpr const char* kTypeName = "InstContainerSmall";
    static constexpr int32_t kFormId = 153;

    InstContainerSmall() { bankHeader_ = true; }
};
