#pragma once
// The minimised header of a slot that holds an instrument bank (form 153).

#include "tessaroui/frontend/InstHeaderBase.h"

class InstContainerSmall : public InstHeaderBase {
public:
    static constexpr const char* kTypeName = "InstContainerSmall";
    static constexpr int32_t kFormId = 153;
    static constexpr int32_t kEntryLabelId = 19;

    InstContainerSmall() { bankHeader_ = true; }

    void initialize() override;
    void RefreshFromEngine() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    void UpdateState() override;
};
