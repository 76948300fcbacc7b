#pragma once
// A modal window that shows a long job's text and progress: the progress
// indicator timer jobs report to. Runs on the UI thread; finish may come
// from any thread.

#include "uia/ProgressIndicator.h"
#include "vux/core/src/frames/Dialog.h"

#include <memory>

namespace OV::VUX {

class ProgressFormBase;

class ProgressDialogBase : public Dialog, public UIA::ProgressIndicator {
public:
    explicit ProgressDialogBase(ManagerContainer* parent);
    ~ProgressDialogBase() override;

    // Places the form in the dialog's form manager from its resource; a
    // null form changes nothing.
    void setProgressForm(ProgressFormBase* form, int32_t resourceId, bool owns);
    ProgressFormBase* getProgressForm() const { return form_; }

    // Runs the dialog modally over the primary work area's centre; only with
    // a form and while not open.
    void show() override;
    void setText(const std::string& text) override;
    void setProgress(double value) override;
    // Another thread's finish is carried out on the UI thread: the window is
    // closed there, or a dialog meant to delete itself is deleted there.
    void finish() override;
    bool isOpen() const override { return impl() != nullptr; }

    virtual void adjustWindowProperties(UIA::WindowProperties&) {}
    virtual void onFinish() {}

private:
    void finishOnUiThread();

    ProgressFormBase* form_ = nullptr;
    bool ownsForm_ = false;
    // A finish posted from another thread finds the dialog gone through this.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace OV::VUX
