#pragma once
// The Handling page of the "Options" dialog: "Enable undo". Undo starts
// off, as it slows the interface on very large instruments; switched on,
// every loaded instrument's history starts from what it is now. UI thread.

#include "tessaroui/dialogs/OptSubForm.h"

class OptHandlingForm : public OptSubForm {
public:
    static constexpr const char* kTypeName = "OptHandlingForm";
    static constexpr int32_t kFormId = 186;
    static constexpr int32_t kEnableUndoId = 29;

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
};
