#pragma once
// The rack's header strip in the edit view: the menu of the edited
// instrument's groups (with the commands on them) and whether one, several
// or all are edited, undo and redo with their history lists, the quick save
// and stepping to the previous or next instrument of the rack. Its owner is the multi rack, through which
// it reaches the engine. UI thread only.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"

#include <cstdint>

class ButtonMenuControl2;
class Multi;

namespace OV::VUX {
class LabelControl;
class SwitchControl;
} // namespace OV::VUX

class MultiControlsEditForm : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    static constexpr const char* kTypeName = "MultiControlsEditForm";
    static constexpr int32_t kFormId = 147;
    static constexpr int32_t kEditAllId = 3;
    static constexpr int32_t kGroupMenuId = 4;
    static constexpr int32_t kEditedLabelId = 5;
    static constexpr int32_t kUndoId = 6;
    static constexpr int32_t kUndoListId = 7;
    static constexpr int32_t kPreviousInstrumentId = 8;
    static constexpr int32_t kQuickSaveId = 9;
    static constexpr int32_t kNextInstrumentId = 14;
    static constexpr int32_t kRedoId = 16;
    static constexpr int32_t kRedoListId = 17;
    // Shown in place of the undo and redo pairs while undo is disabled.
    static constexpr int32_t kUndoOffId = 22;
    static constexpr int32_t kRedoOffId = 23;
    // The group menu's entries of the group commands: this plus the command.
    static constexpr int32_t kGroupCommandIdBase = 100000;
    static constexpr uint32_t kLitFont = 4;
    static constexpr uint32_t kPlainFont = 1;
    static constexpr const char* kEnableUndoQuestion =
        "undo is disabled by default\nto ensure optimal performance.\n\nWould you like to enable undo in\nthe "
        "options dialog now?";

    void initialize() override;
    // Ctrl+Z, Ctrl+Y and Escape while the strip shows.
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    void SetOwner(Multi* owner) { owner_ = owner; }
    // The undo switches for the undo setting, then the group menu.
    void Refresh();
    void UpdateGroupMenu();
    // Asks to turn undo on; true when the user did.
    bool PromptEnableUndo();
    // One step (or the list's steps) of undo or redo on the edited instrument.
    bool StepHistory(int32_t steps);

private:
    int32_t editedProgram() const;

    Multi* owner_ = nullptr;
    ButtonMenuControl2* groupMenu_ = nullptr;
    OV::VUX::SwitchControl* editAll_ = nullptr;
    OV::VUX::LabelControl* editedLabel_ = nullptr;
};
