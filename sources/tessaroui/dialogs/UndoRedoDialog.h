#pragma once
// The undo and redo history of one instrument: one row per action that can
// be undone (or redone), oldest first; a click on a row gives the signed step
// count that takes the instrument to before (or past) that action. The dialog
// changes nothing itself; its caller hands the count to the engine. UI thread.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/Dialog.h"

#include <cstdint>
#include <string>

namespace OV::VUX {
class ListControl2;
class ResourceManager;
} // namespace OV::VUX

// The row text of a history entry: the action's text, for a changed value
// with the name of the engine parameter behind the control; "" for code 10
// and codes outside 0..36.
std::string UndoEntryText(int32_t action, int32_t formId, int32_t controlId);

class UndoRedoDialog;

class UndoRedoDialogForm : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    static constexpr int32_t kFormId = 64;
    static constexpr int32_t kInstructionId = 14;
    static constexpr int32_t kListId = 19;
    static constexpr int32_t kCloseId = 32;
    static constexpr uint32_t kListColour = 0xFF2F2F2F;

    explicit UndoRedoDialogForm(UndoRedoDialog& dialog) : dialog_(dialog) {}

    void initialize() override;
    void release() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    // Escape closes the list as Close does: nothing is undone.
    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    OV::VUX::ListControl2* list() const { return list_; }

private:
    UndoRedoDialog& dialog_;
    OV::VUX::ListControl2* list_ = nullptr;
};

class UndoRedoDialog : public OV::VUX::Dialog, public OV::VUX::ControlListener {
public:
    // The program index whose history is listed; redo non-zero lists the
    // actions that can be redone.
    UndoRedoDialog(OV::VUX::ResourceManager* resources, int32_t redo, int32_t slot);
    ~UndoRedoDialog() override;

    bool IsReady() const { return formLoaded_; }
    UndoRedoDialogForm& form() { return form_; }
    bool IsRedo() const { return redo_ != 0; }
    int32_t GetSlot() const { return slot_; }
    // Negative: undo that many actions; positive: redo them; 0: nothing.
    int32_t GetSteps() const { return steps_; }
    void SetSteps(int32_t steps) { steps_ = steps; }
    // Ends the dialog with nothing chosen.
    void Dismiss();

    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

private:
    int32_t redo_;
    int32_t slot_;
    int32_t steps_ = 0;
    UndoRedoDialogForm form_;
    bool formLoaded_ = false;
};

// Runs the "Undo List" (or "Redo List") of the program index modally and
// returns the chosen step count; 0 when nothing was chosen or the dialog
// could not open.
int32_t ShowUndoRedoDialog(OV::VUX::ResourceManager* resources, int32_t slot, bool redo);
