#pragma once
// The progress of a sound-database background job: the toolkit's progress
// dialog on form 237 (text label 1, bar 2) with a cancel switch (26) shown
// only for a job that can be cancelled. The job reports through the
// dialog's progress indicator; the caller hands in how to cancel it before
// running it. UI thread.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/frames/ProgressDialogBase.h"

#include <cstdint>
#include <functional>

namespace OV::VUX {
class SwitchControl;
}

class DBJobProgressDialog : public OV::VUX::ProgressDialogBase, public OV::VUX::ControlListener {
public:
    static constexpr int32_t kFormId = 237;
    static constexpr int32_t kTextLabelId = 1;
    static constexpr int32_t kBarId = 2;
    static constexpr int32_t kCancelId = 26;

    DBJobProgressDialog(OV::VUX::ManagerContainer* owner, bool cancelable);

    // The database's jobs show this dialog over the owner from now on; a
    // null owner: they run unseen again.
    static void ShowDatabaseJobsOn(OV::VUX::ManagerContainer* owner);

    // The job's cancel (its CancelableJobBase::Cancel); empty: nothing to cancel.
    void SetJobCancel(std::function<void()> cancel) { cancel_ = std::move(cancel); }

    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    OV::VUX::SwitchControl* cancelSwitch() const { return cancelSwitch_; }

private:
    OV::VUX::SwitchControl* cancelSwitch_ = nullptr;
    int32_t cancelable_ = 0;
    std::function<void()> cancel_;
};
