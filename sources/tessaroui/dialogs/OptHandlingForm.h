#pragma once
// The Handling page of the "Options" dialog: "Enable undo". Undo starts
// off, as it slows the interface on very large instruments; switched on,
// every loaded instrument's history starts from what it is now. And the
// external wave editor: the field shows the program chosen with the switch
// over it (typing into it is undone). UI thread.

#include "tessaroui/dialogs/OptSubForm.h"

class OptHandlingForm : public OptSubForm {
public:
    static constexpr const char* kTypeName = "OptHandlingForm";
    static constexpr int32_t kFormId = 186;
    static constexpr int32_t kEnableUndoId = 29;
    static constexpr int32_t kWaveEditorPathId = 3;
    static constexpr int32_t kChooseWaveEditorId = 43;
    static constexpr const char* kNotSet = "< not set >";

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    // The stored wave editor's path in the field, or "< not set >".
    void UpdateWaveEditorPath();

private:
    void switchUndo();
    // The file dialog, in the stored editor's folder; the program confirmed
    // becomes the wave editor.
    void chooseWaveEditor();
};
