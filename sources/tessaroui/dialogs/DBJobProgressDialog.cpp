/*
 * Ties a database job's cancel function to a switch in the progress dialog, and gives the database
 * a factory that makes one dialog per request. The constructor loads the form and listens to the
 * switch only for a cancelable job; SetJobCancel then supplies what a press calls.
 */
#include "tessaroui/dialogs/DBJobProgressDialog.h"

#include "tessaroui/database/DatabaseStartup.h"

#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/frames/ProgressFormBase.h"

DBJobProgressDialog::DBJobProgressDialog(OV::VUX::ManagerContainer* owner, bool cancelable)
    : ProgressDialogBase(owner)
    , cancelable_(cancelable ? 1 : 0)
{
    setProgressForm(new OV::VUX::ProgressFormBase(kTextLabelId, kBarId), kFormId, true);
    OV::VUX::ProgressFormBase* form = getProgressForm();
    if (form == nullptr || !form->getControlAs(cancelSwitch_, kCancelId))
        return;
    cancelSwitch_->setVisible(cancelable);
    cancelSwitch_->setEnabled(cancelable);
    if (cancelable)
        cancelSwitch_->addListener(this);
}

bool DBJobProgressDialog::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (controlId != kCancelId || code != OV::VUX::ControlNotice::kValueChanged)
        return false;
    if (cancelable_ != 0 && cancel_)
        cancel_();
    return true;
}

void DBJobProgressDialog::ShowDatabaseJobsOn(OV::VUX::ManagerContainer* owner)
{
    if (owner == nullptr) {
        SetDatabaseJobDisplay({});
        return;
    }
    // The factory keeps the bare owner pointer, so the owner has to live until another call
    // replaces or clears the display.
    SetDatabaseJobDisplay([owner](std::function<void()> cancel) -> std::unique_ptr<OV::UIA::ProgressIndicator> {
        // Tested before the move below empties it.
        auto dialog = std::make_unique<DBJobProgressDialog>(owner, static_cast<bool>(cancel));
        dialog->SetJobCancel(std::move(cancel));
        return dialog;
    });
}
