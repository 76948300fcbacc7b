/*
 * Shows the state of the engine's rack in the list view's strip and passes the user's actions on
 * to the owner or the engine. Refresh reads the name, the page and the slots anew, and
 * onControlEvent sorts the notices, including those of the quick-load popup, to which the form
 * attaches itself as a listener. Stepping to a neighbouring multi file is done here in full: it
 * asks, suspends the engine, loads, queues the notifications and resumes. Without an owner or
 * engine these paths do nothing.
 */
#include "tessaroui/frontend/MultiControlsNonEditForm.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgramContainer.h"
#include "gp/MessageBox.h"
#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/frontend/Multi.h"
#include "tessaroui/frontend/QuickLoadViews.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"

#include <string>

namespace {

int32_t multiStripAsk(const std::string& text, int32_t buttons, int32_t defaultButton, int32_t icon)
{
    return OV::GP::showMessageBox(text.c_str(), text.size(), buttons, defaultButton, icon, nullptr);
}

} // namespace

void MultiControlsNonEditForm::initialize()
{
    Form::initialize();
    nameEdit_ = dynamic_cast<OV::VUX::TextEditControl*>(findControlOfType(kNameEditId, OV::VUX::TextEditControl::kTypeName));
    if (nameEdit_ != nullptr) nameEdit_->addListener(this);
    // The four page switches have consecutive ids, 15 to 18, and the default case of
    // onControlEvent relies on it to turn an id into a page.
    for (const int32_t id : {kPreviousMultiId, kNextMultiId, kFirstPageId, kFirstPageId + 1, kFirstPageId + 2,
                             kFirstPageId + 3, kAuxSendsId, kSmallHeadersId, kMultiScriptId, kQuickLoadListId})
        if (OV::VUX::Control* control = findControlOfType(id, OV::VUX::SwitchControl::kTypeName)) control->addListener(this);
}

void MultiControlsNonEditForm::Refresh()
{
    const BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    if (engine == nullptr || engine->GetRack() == nullptr) return;
    if (nameEdit_ != nullptr) {
        const std::string name = engine->GetMultiName();
        // The text is written only when it differs, so a refresh with an unchanged name leaves the
        // field alone.
        if (nameEdit_->getText() != name) nameEdit_->setText(name);
    }
    const BBank& rack = *engine->GetRack();
    const int32_t page = owner_->GetPage();
    for (int32_t p = 0; p < Multi::kPageCount; ++p)
        if (auto* button = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kFirstPageId + p))) {
            button->setState(p == page ? 1 : 0);
            button->setFontId(p == page ? kLitFont : kPlainFont);
        }
    bool occupied = false;
    // Stays true until a used slot without aux sends turns up, so it is also true on an empty
    // page; that is why it is paired with occupied below.
    bool allAux = true;
    for (int32_t i = 0; i < Multi::kSlotsPerPage; ++i) {
        // Slots are numbered through the whole rack: on page 2, i = 5 is slot 2 * 16 + 5 = 37.
        const BProgramContainer* container = rack.GetSlot(page * Multi::kSlotsPerPage + i);
        if (container == nullptr || !container->IsInUse()) continue;
        occupied = true;
        allAux = allAux && container->auxSendsVisible != 0;
    }
    if (auto* aux = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kAuxSendsId))) {
        aux->setEnabled(occupied);
        aux->setState(occupied && allAux ? 1 : 0);
        aux->setFontId(occupied && allAux ? kLitFont : kPlainFont);
    }
    // Only enabled or disabled here; the switch's own state is left as it is.
    if (OV::VUX::Control* small = findControl(kSmallHeadersId)) small->setEnabled(occupied);
    if (auto* script = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kMultiScriptId)))
        script->setState(rack.showMultiScript != 0 ? 1 : 0);
}

bool MultiControlsNonEditForm::LoadNeighbourMulti(bool forward)
{
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    if (engine == nullptr || engine->GetRack() == nullptr) return false;
    BBank& rack = *engine->GetRack();
    const std::string name = engine->GetMultiName();
    // A copy of the folder, since Append below turns it into the file's full path and the rack's
    // setting must stay a folder.
    BPath current = rack.multiSaveSettings.patchFolder;
    if (current.IsEmpty() || name.empty()) return false;
    BPath leaf(name.c_str(), false);
    // The file is found by the multi's current name. After a rename without a save no such file
    // need exist, and there is then no place in the folder to step from.
    if (!leaf.AddExtension("qzm") || !current.Append(leaf) || !current.Exists()) return false;
    const BPath neighbour = engine->FindAdjacentFile(current, forward);
    // Getting the same file back means there is no other multi to go to, so the loaded one is not
    // loaded again.
    if (neighbour.IsEmpty() || neighbour.IsEqual(current, false)) return false;
    // Asked before anything is replaced.
    if (engine->IsProgramModified(-1) &&
        multiStripAsk("Really replace? (changes will be lost)", OV::GP::kButtonsYesNo, OV::GP::kButtonNo,
                      OV::GP::kIconQuestion) != OV::GP::kButtonYes)
        return false;
    // From here to ResumeProgram there must be no early return, or the engine would stay
    // suspended. The result is therefore kept and judged after the resume.
    engine->SuspendProgram(-1);
    const int32_t result = engine->LoadInstrument(-1, 0, neighbour, 0);
    if (ModuleHost* host = owner_->GetHost()) {
        // Queued whether or not the load worked. The rack as a whole is announced first with -1,
        // then each used slot by the index of its first program.
        host->QueueNotification({-1, 0}, nullptr);
        for (int32_t s = 0; s < BBank::kSlotCount; ++s)
            if (rack.GetSlot(s)->IsInUse())
                host->QueueNotification({static_cast<int32_t>(s * BBank::kProgramsPerSlot), 0}, nullptr);
    }
    // No box while the engine is held.
    engine->ResumeProgram(-1);
    // Negative results and 2 to 6 are failures; 0, 1 and anything from 7 up count as loaded. A
    // result of 4 shows the message, a result of 1 does not.
    const bool failed = result < 0 || (result >= 2 && result <= 6);
    if (failed)
        multiStripAsk("\"" + neighbour.ToFileSystemPath().filename().string() +
                          "\" could not be loaded.\n\nThe file format is not supported or corrupt.",
                      OV::GP::kButtonsOK, OV::GP::kButtonOK, OV::GP::kIconError);
    return !failed;
}

bool MultiControlsNonEditForm::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    if (engine == nullptr) return false;
    TessaroFormManager* manager = owner_->GetFormManager();
    QuickLoadViews* views = manager != nullptr ? manager->GetQuickLoadViews() : nullptr;
    // The popup is no control of this form, so its id is handled before the form's own switches.
    if (controlId == QuickLoadViews::kPopupIds[QuickLoadViews::kMultisPopup]) {
        if (code != OV::VUX::ControlNotice::kValueChanged || data == nullptr || views == nullptr) return false;
        const BPath item = views->getChosenLeaf(QuickLoadViews::kMultisPopup,
                                                *static_cast<const OV::VUX::MenuPathNoticeRecord*>(data));
        if (item.IsEmpty()) return false;
        owner_->LoadQuickLoadItem(item, -1);
        return true;
    }
    // Comes before the general test for value changes, because the name field also needs the
    // gesture notices which that test drops.
    if (controlId == kNameEditId && nameEdit_ != nullptr) {
        if (code == OV::VUX::ControlNotice::kValueChanged) {
            engine->SetMultiName(nameEdit_->getText());
            return true;
        }
        // An edit starts and ends on the rack's name.
        if (code == OV::VUX::ControlNotice::kGestureBegan || code == OV::VUX::ControlNotice::kGestureEnded) {
            Refresh();
            return true;
        }
        return false;
    }
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    // Ids without a switch read as off; the state matters only to the three toggles below.
    const auto* button = dynamic_cast<const OV::VUX::SwitchControl*>(findControl(controlId));
    const bool on = button != nullptr && button->getState() != 0;
    switch (controlId) {
    case kPreviousMultiId:
    case kNextMultiId: LoadNeighbourMulti(controlId == kNextMultiId); return true;
    case kSmallHeadersId: owner_->ShowSmallHeaders(on); return true;
    case kMultiScriptId: owner_->ShowMultiScript(on); return true;
    case kQuickLoadListId:
        if (views != nullptr && button != nullptr) {
            // The popup opens at the button's lower left corner, converted from form to window
            // coordinates.
            OV::GP::Point at{button->getRect().left, button->getRect().bottom};
            formPointToWindow(at);
            // Attached before the popup shows, since the choice comes back through onControlEvent.
            views->attachListener(QuickLoadViews::kMultisPopup, this);
            views->showPopup(QuickLoadViews::kMultisPopup, at, manager);
        }
        return true;
    case kAuxSendsId: owner_->ShowAuxSends(on); return true;
    default:
        // Id 17 is page 17 - 15 = 2. The refresh after it sets all four switches from the owner's
        // page, so exactly the current one is lit even if it was clicked again.
        if (controlId >= kFirstPageId && controlId < kFirstPageId + Multi::kPageCount) {
            owner_->SetPage(controlId - kFirstPageId);
            Refresh();
            return true;
        }
        return false;
    }
}
