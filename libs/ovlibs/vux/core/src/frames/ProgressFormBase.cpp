/*
 * Connects a progress dialog's text and value to two controls of its form. initialize looks the
 * controls up by id and release forgets them, so updates outside that span are dropped without
 * effect. A close request is only a flag until the form's next timer event, which ends the dialog.
 */
#include "vux/core/src/frames/ProgressFormBase.h"

#include "uia/EventTarget.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SelectorControl.h"
#include "vux/core/src/frames/ProgressDialogBase.h"

namespace OV::VUX {

ProgressFormBase::ProgressFormBase(int32_t textLabelId, int32_t barId) : textLabelId_(textLabelId), barId_(barId) {}

void ProgressFormBase::initialize()
{
    Form::initialize();
    // A control of another kind under the id is left alone: its fact is not shown.
    Control* text = findControl(textLabelId_);
    // The type name is compared before the static_cast, which checks nothing itself; a missing or
    // different control leaves the pointer null.
    textLabel_ = text != nullptr && text->getTypeName() == LabelControl::kTypeName ? static_cast<LabelControl*>(text)
                                                                                  : nullptr;
    Control* bar = findControl(barId_);
    bar_ = bar != nullptr && bar->getTypeName() == SelectorControl::kTypeName ? static_cast<SelectorControl*>(bar)
                                                                              : nullptr;
}

// The pointers are cleared before the base releases the form, so a later setText or setProgress
// finds null and not a control that may be gone.
void ProgressFormBase::release()
{
    textLabel_ = nullptr;
    bar_ = nullptr;
    Form::release();
}

bool ProgressFormBase::onEvent(int32_t event, void* record, intptr_t extra)
{
    // The flag is cleared before endDialog, so one request ends the dialog once. Without a dialog
    // the request stays pending and the tick goes to the base form.
    if (event == UIA::EventTarget::kTimerEvent && closeRequested_ && dialog_ != nullptr) {
        closeRequested_ = false;
        dialog_->endDialog();
        return true;
    }
    return Form::onEvent(event, record, extra);
}

void ProgressFormBase::setText(const std::string& text)
{
    if (textLabel_ != nullptr) textLabel_->setText(text);
}

void ProgressFormBase::setProgress(double value)
{
    if (bar_ != nullptr) bar_->setValue(value);
}

} // namespace OV::VUX
