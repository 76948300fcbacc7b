#pragma once
// The Handling page of the "Options" dialog: playing from the computer
// keyboard, solo mode, the browser's double click and order, the root key
// of new zones, the MIDI channel of loaded instruments, "Enable undo" and
// the external wave editor. Undo starts off, as it slows the interface on
// very large instruments; switched on, every loaded instrument's history
// starts from what it is now. The wave editor field shows the program
// chosen with the switch over it (typing into it is undone). UI thread.

#include "tessaroui/dialogs/OptPageControls.h"
#include "tessaroui/dialogs/OptSubForm.h"

class OptHandlingForm : public OptSubForm {
public:
    static constexpr const char* kTypeName = "OptHandlingForm";
    static constexpr int32_t kFormId = 186;
    static constexpr int32_t kKeyboardMidiId = 33;
    static constexpr int32_t kVelocityId = 62;
    static constexpr int32_t kSoloInPlaceId = 37;
    static constexpr int32_t kSoloLatchId = 38;
    static constexpr int32_t kDoubleClickLoadsId = 25;
    static constexpr int32_t kFilesFirstId = 27;
    static constexpr int32_t kRootKeyId = 66;
    static constexpr int32_t kChannelMenuId = 45;
    static constexpr int32_t kEnableUndoId = 29;
    static constexpr int32_t kWaveEditorPathId = 3;
    static constexpr int32_t kChooseWaveEditorId = 43;
    // Menu 45's command ids: the assignment modes, and the check entry.
    static constexpr int32_t kFirstFreeChannel = 0;
    static constexpr int32_t kOmniChannel = 1;
    static constexpr int32_t kKeepTs1Channel = 2;
    static constexpr const char* kNotSet = kOptNotSet;

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    // The stored wave editor's path in the field, or "< not set >".
    void UpdateWaveEditorPath();
    // The check entry and the selected mode as stored.
    void UpdateChannelMenu();
    // One lit for "soloMode" 0 or 1; another value leaves both.
    void UpdateSoloButtons();

private:
    void switchUndo();
    // The file dialog, in the stored editor's folder; the program confirmed
    // becomes the wave editor.
    void chooseWaveEditor();
};
