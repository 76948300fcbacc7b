// The database job's progress dialog: its cancel switch is there, and cancels
// the job, only for a job that can be cancelled.

#include "tessaroui/dialogs/DBJobProgressDialog.h"
#include "tessaroui/dialogs/tests/DialogTestEnvironment.h"

#include "vux/core/src/controls/SwitchControl.h"

#include <gtest/gtest.h>

namespace db_job_progress_dialog_test {

using DBJobProgressDialogForm = dialog_test_support::DialogTestEnvironment;

TEST_F(DBJobProgressDialogForm, OnlyACancelableJobHasACancelSwitchThatCancelsIt)
{
    for (const bool cancelable : {false, true}) {
        DBJobProgressDialog dialog(nullptr, cancelable);
        ASSERT_NE(dialog.cancelSwitch(), nullptr) << cancelable;
        EXPECT_EQ(dialog.cancelSwitch()->isVisible(), cancelable);
        EXPECT_EQ(dialog.cancelSwitch()->isEnabled(), cancelable);
        int32_t cancels = 0;
        dialog.SetJobCancel([&cancels] { ++cancels; });
        EXPECT_EQ(dialog.onControlEvent(DBJobProgressDialog::kCancelId, OV::VUX::ControlNotice::kValueChanged,
                                        nullptr),
                  true);
        EXPECT_FALSE(dialog.onControlEvent(DBJobProgressDialog::kCancelId, OV::VUX::ControlNotice::kGestureBegan,
                                           nullptr));
        EXPECT_EQ(cancels, cancelable ? 1 : 0);
    }
}

} // namespace db_job_progress_dialog_test
