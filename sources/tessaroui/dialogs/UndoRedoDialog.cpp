/*
 * Lists the undoable or redoable steps of one program and hands back the signed count the user
 * picks. The form's initialize reads the steps from BUndoBufferStore and keeps each row's count as
 * row user data. Form and dialog both listen to the list: on a press the form records the count
 * and the dialog closes. Escape and the close button go through Dismiss, which sets the count to
 * 0, and ShowUndoRedoDialog reads the count once the modal run is over.
 */
#include "tessaroui/dialogs/UndoRedoDialog.h"

#include "engine/face/BUndoSteps.h"
#include "engine/parameters/ParameterDescriptorTable.h"
#include "formats/files/BUndoBufferStore.h"
#include "tessaroui/dialogs/ModalDialogs.h"
#include "tessaroui/widgets/ControlParameterTable.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "uia/WindowProperties.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/lists/ListControl2.h"
#include "vux/core/src/lists/ListEvents.h"

#include <algorithm>
#include <optional>

namespace {

constexpr const char* kUndoInstruction = "click on an item to undo until that particular action";
constexpr const char* kRedoInstruction = "click on an item to redo until that particular action";

} // namespace

// Action 0 is the changed value, the only one for which the two ids are looked up and a name is
// put into the text.
std::string UndoEntryText(int32_t action, int32_t formId, int32_t controlId)
{
    const std::string text = BUndoSteps::GetUndoActionText(action);
    if (action != 0)
        return text;
    const char* name = nullptr;
    if (const int32_t parameter = LookupControlParameter(formId, controlId).parameterId; parameter > 0)
        name = GetParameterLabel(parameter);
    // A control behind no named parameter: the action without a name.
    if (name == nullptr || *name == '\0')
        return "value changed";
    std::string filled = text;
    // The text of action 0 must contain "%s": find would otherwise give npos, and replace would
    // throw std::out_of_range.
    filled.replace(filled.find("%s"), 2, name);
    return filled;
}

void UndoRedoDialogForm::initialize()
{
    Form::initialize();
    list_ = static_cast<OV::VUX::ListControl2*>(findControlOfType(kListId, OV::VUX::ListControl2::getTypeName()));
    if (OV::VUX::LabelControl* label = nullptr; getControlAs(label, kInstructionId), label != nullptr)
        label->setText(dialog_.IsRedo() ? kRedoInstruction : kUndoInstruction);
    if (list_ == nullptr)
        return;
    SetUpDialogList(list_, true, kListColour);
    list_->addListener(this);
    list_->setColumnCount(1);
    list_->setSelectionMode(0);
    list_->setColumn(0, "action", list_->getRect().width() - 1);

    const BUndoBufferStore& store = BUndoBufferStore::Instance();
    const int32_t slot = dialog_.GetSlot();
    const int32_t count = store.GetStepCount(slot);
    const int32_t position = store.GetPosition(slot);
    // The position splits the history: steps below it can be undone, the rest redone. With 5 steps
    // and position 3 the undo list shows indices 0 to 2 with counts -3, -2 and -1, and the redo
    // list indices 3 and 4 with counts 1 and 2.
    const int32_t first = dialog_.IsRedo() ? position : 0;
    const int32_t end = dialog_.IsRedo() ? count : std::min(count, position);
    for (int32_t index = std::max(first, 0); index < end; ++index) {
        const std::optional<BUndoBufferStore::Step> step = store.GetStep(slot, index);
        // A step the store cannot give adds no row, so row numbers and history indices can differ.
        if (!step)
            continue;
        const int32_t row = list_->addRow();
        // For action 0 the step's parameter and value serve as the form id and control id of the
        // changed control.
        list_->setCellText(row, 0, UndoEntryText(step->action, step->parameter, step->value));
        // The count comes from the entry's place in the history, not the row's.
        list_->setRowUserData(row, int64_t{dialog_.IsRedo() ? index - position + 1 : index - position});
    }
    list_->dataChanged();
    // The newest undoable (or last redoable) action is in view.
    if (list_->getRowCount() > 0)
        list_->ensureRowVisible(list_->getRowCount() - 1);
    list_->invalidate(0);
}

void UndoRedoDialogForm::release()
{
    // Dropped before the base releases the form; a list event that comes later finds null and is
    // ignored.
    list_ = nullptr;
    Form::release();
}

bool UndoRedoDialogForm::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (controlId != kListId || code != OV::VUX::ListNotice::kCellPressed || data == nullptr || list_ == nullptr)
        return false;
    const int32_t row = static_cast<const OV::VUX::ListEventInfo*>(data)->row;
    if (row < 0 || row >= list_->getRowCount())
        return false;
    dialog_.SetSteps(int32_t(list_->getRowUserData(row)));
    // False although the press was used: the dialog listens to the same list and ends itself on
    // this notice.
    return false;
}

bool UndoRedoDialogForm::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::UIA::WindowEvent::kKeyDown && record != nullptr &&
        (static_cast<const OV::UIA::KeyRecord*>(record)->key & OV::UIA::kKeyPartMask) == OV::UIA::kKeyEsc) {
        dialog_.Dismiss();
        return true;
    }
    return Form::onEvent(event, record, extra);
}

UndoRedoDialog::UndoRedoDialog(OV::VUX::ResourceManager* resources, int32_t redo, int32_t slot)
    : Dialog(nullptr, nullptr, true)
    , redo_(redo)
    , slot_(slot)
    , form_(*this)
{
    setResourceManager(resources);
    form_.setResourceManager(resources);
    OV::VUX::FormManager* manager = formManager();
    if (manager == nullptr)
        return;
    // redo_ and slot_ are set by now, as the form's initialize needs both to choose its rows.
    formLoaded_ = manager->appendFormFromResource(&form_, UndoRedoDialogForm::kFormId, true);
    if (!formLoaded_)
        return;
    if (OV::VUX::Control* list = form_.findControl(UndoRedoDialogForm::kListId))
        list->addListener(this);
    if (OV::VUX::Control* close = form_.findControl(UndoRedoDialogForm::kCloseId))
        close->addListener(this);
}

UndoRedoDialog::~UndoRedoDialog()
{
    if (OV::VUX::FormManager* manager = formManager(); formLoaded_ && manager != nullptr)
        manager->removeForm(&form_);
    setResourceManager(nullptr);
}

bool UndoRedoDialog::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (controlId == UndoRedoDialogForm::kListId) {
        if (code != OV::VUX::ListNotice::kCellPressed)
            return false;
        endDialog();
        return true;
    }
    // Any notice but the start and end of a gesture counts as a press of Close.
    if (controlId != UndoRedoDialogForm::kCloseId || code == OV::VUX::ControlNotice::kGestureBegan ||
        code == OV::VUX::ControlNotice::kGestureEnded)
        return false;
    Dismiss();
    return true;
}

void UndoRedoDialog::Dismiss()
{
    // Clears a count that a row press may have set earlier, so that the caller gets 0.
    steps_ = 0;
    endDialog();
}

int32_t ShowUndoRedoDialog(OV::VUX::ResourceManager* resources, int32_t slot, bool redo)
{
    UndoRedoDialog dialog(resources, redo ? 1 : 0, slot);
    if (!dialog.IsReady())
        return 0;
    OV::UIA::WindowProperties properties;
    properties.setTitle(redo ? "Redo List" : "Undo List");
    if (RunDialogModalCounted(dialog, properties) < 0)
        return 0;
    return dialog.GetSteps();
}
