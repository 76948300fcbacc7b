/*
 * Shows a progress form in a modal dialog centred on the primary work area and forwards text and
 * progress to that form. setProgressForm must come before show, which does nothing without a form
 * or while the dialog is open. finish may be called from any thread: it ends in finishOnUiThread,
 * which closes an open window or deletes a closed dialog that deletes itself. The shared alive_
 * flag keeps a posted finish from touching a dialog that is gone.
 */
#include "vux/core/src/frames/ProgressDialogBase.h"

#include "uia/InvokeInGuiThread.h"
#include "uia/Monitors.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/frames/ProgressFormBase.h"

namespace OV::VUX {

namespace progress_dialog_detail {
constexpr uint32_t kWindowOptions = UIA::WindowOption::kPopupStyle | UIA::WindowOption::kNoSystemMenu;
} // namespace progress_dialog_detail

ProgressDialogBase::ProgressDialogBase(ManagerContainer* parent) : Dialog(parent, nullptr, true) {}

// The flag drops first, so a posted finish that still finds it reads false. The form leaves the
// manager before it may be deleted, so the manager, which outlives this body, keeps no pointer to
// it.
ProgressDialogBase::~ProgressDialogBase()
{
    *alive_ = false;
    if (form_ == nullptr) return;
    if (FormManager* manager = formManager()) manager->removeForm(form_);
    if (ownsForm_) delete form_;
}

void ProgressDialogBase::setProgressForm(ProgressFormBase* form, int32_t resourceId, bool owns)
{
    if (form == nullptr) return;
    form_ = form;
    ownsForm_ = owns;
    if (FormManager* manager = formManager()) manager->appendFormFromResource(form, resourceId, true);
    form->setDialog(this);
}

void ProgressDialogBase::show()
{
    if (form_ == nullptr || isOpen()) return;
    // A close request left from an earlier run would otherwise end the new one at its first tick.
    form_->clearCloseRequest();
    UIA::WindowProperties properties;
    properties.options = progress_dialog_detail::kWindowOptions;
    const UIA::Rect area = UIA::getPrimaryWorkArea();
    const UIA::Size size = form_->getSize();
    // Half of the spare room goes on each side: an area 1920 wide from 0 and a form 400 wide give
    // left 760.
    properties.left = area.left + (area.width() - size.width) / 2;
    properties.top = area.top + (area.height() - size.height) / 2;
    properties.right = properties.left + size.width;
    properties.bottom = properties.top + size.height;
    // The size is not flagged as given, so completeProperties works out right and bottom again
    // from the forms' bounding size, unless adjustWindowProperties sets kSizeGiven.
    properties.flags |= UIA::WindowProperties::kPositionGiven | UIA::WindowProperties::kClientPosition;
    adjustWindowProperties(properties);
    runModal(properties);
}

void ProgressDialogBase::setText(const std::string& text)
{
    if (form_ != nullptr) form_->setText(text);
}

void ProgressDialogBase::setProgress(double value)
{
    if (form_ != nullptr) form_->setProgress(value);
}

void ProgressDialogBase::finish()
{
    if (UIA::InvokeInGuiThread::isGuiThread()) {
        finishOnUiThread();
        return;
    }
    // Deleting here would free the window under the UI thread's feet.
    std::weak_ptr<bool> alive = alive_;
    UIA::InvokeInGuiThread::Invoke(
        [this, alive] {
            // The lock fails once the dialog's members are gone, and the flag covers the time its
            // destructor runs.
            if (const std::shared_ptr<bool> still = alive.lock(); still && *still) finishOnUiThread();
        },
        false);
}

void ProgressDialogBase::finishOnUiThread()
{
    onFinish();
    if (isOpen()) {
        close();
        return;
    }
    // Nothing may touch a member after this, so it stays the last statement.
    if (autoDelete()) delete this;
}

} // namespace OV::VUX
