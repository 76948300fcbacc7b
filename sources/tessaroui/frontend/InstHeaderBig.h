#pragma once
// The full header of a slot that holds one instrument (form 134).

#include "tessaroui/frontend/InstHeaderBigBase.h"

class InstHeaderBig : public InstHeaderBigBase {
public:
    static constexpr const char* kTypeName = "InstHeaderBig";
    static constexpr int32_t kFormId = 134;
};
