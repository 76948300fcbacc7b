#pragma once
// The form of a progress dialog: a text label and a bar, found by id once the
// form is initialised; a close asked for ends the dialog on the form's next
// tick. UI thread.

#include "vux/core/src/forms/Form.h"

namespace OV::VUX {

class LabelControl;
class ProgressDialogBase;
class SelectorControl;

class ProgressFormBase : public Form {
public:
    ProgressFormBase(int32_t textLabelId, int32_t barId);

    void initialize() override;
    void release() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    virtual void setText(const std::string& text);
    // The bar's value, 0 to 1.
    virtual void setProgress(double value);

    void setDialog(ProgressDialogBase* dialog) { dialog_ = dialog; }
    ProgressDialogBase* getDialog() const { return dialog_; }
    void requestClose() { closeRequested_ = true; }
    void clearCloseRequest() { closeRequested_ = false; }
    bool isCloseRequested() const { return closeRequested_; }
    LabelControl* getTextLabel() const { return textLabel_; }
    SelectorControl* getBar() const { return bar_; }

private:
    int32_t textLabelId_;
    LabelControl* textLabel_ = nullptr;
    int32_t barId_;
    SelectorControl* bar_ = nullptr;
    ProgressDialogBase* dialog_ = nullptr;
    bool closeRequested_ = false;
};

} // namespace OV::VUX
