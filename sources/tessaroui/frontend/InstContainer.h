#pragma once
// The expanded header of a slot that holds an instrument bank (form 114):
// the shared layers with the current entry's number and name, stepping
// through the used entries, and the switch that opens the entry table.

#include "tessaroui/frontend/InstHeaderBigBase.h"

class InstTableSubForm;

class InstContainer : public InstHeaderBigBase {
public:
    static constexpr const char* kTypeName = "InstContainer";
    static constexpr int32_t kFormId = 114;
    static constexpr int32_t kEntryLabelId = 15;
    static constexpr int32_t kTableId = 19;
    // The header's controls without the table below them.
    static constexpr int32_t kCollapsedHeight = 68;

    InstContainer() { bankHeader_ = true; }

    void initialize() override;
    void RefreshFromEngine() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    void UpdateState() override;

    // Collapsed, the header shows no entry table and is only its controls' height.
    void SetCollapsed(bool collapsed);
    bool IsCollapsed() const { return collapsed_; }
    // Null without the table.
    InstTableSubForm* GetTable() const;

private:
    bool collapsed_ = false;
    int32_t fullHeight_ = 0;
};
