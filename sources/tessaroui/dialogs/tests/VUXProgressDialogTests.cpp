// The engine's progress window as its form shows what a job reports: rows,
// the "Verifying Files ..." line of an instrument load, bar texts and values,
// done rows; and a window that neither Escape nor its close box ends.

#include "tessaroui/dialogs/VUXProgressDialog.h"
#include "tessaroui/dialogs/tests/DialogTestEnvironment.h"
#include "tessaroui/widgets/ProgressBar.h"

#include "uia/WindowEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/lists/ListControl2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace progress_dialog_test {

class ProgressDialogForm : public dialog_test_support::DialogTestEnvironment {
protected:
    void SetUp() override
    {
        DialogTestEnvironment::SetUp();
        dialog_ = std::make_unique<VUXProgressDialog>(&resources_);
        ASSERT_TRUE(dialog_->CreateForm());
        form_ = &dialog_->form();
        ASSERT_NE(form_->list(), nullptr);
        for (int32_t row = 0; row < 4; ++row) {
            ASSERT_NE(form_->bar(row), nullptr) << row;
            ASSERT_NE(form_->cancelButton(row), nullptr) << row;
        }
    }
    void TearDown() override
    {
        dialog_.reset();
        DialogTestEnvironment::TearDown();
    }

    // The list's lines as text, each with "+" when done and "-" when pending.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        OV::VUX::ListControl2& list = *form_->list();
        for (int32_t row = 0; row < list.getRowCount(); ++row)
            out.push_back((list.getRowIconA(row) == 1 ? "+" : "-") + list.getCellText(row, 0));
        return out;
    }

    std::unique_ptr<VUXProgressDialog> dialog_;
    VUXProgressDialogForm* form_ = nullptr;
};

TEST_F(ProgressDialogForm, AnInstrumentLoadsVerifyingLineIsDoneWithTheFirstLineAfterIt)
{
    dialog_->activity = 9;
    dialog_->SetRowCount(2, 1);
    form_->ApplyReported();
    EXPECT_EQ(lines(), (std::vector<std::string>{"-Verifying Files ..."}));
    EXPECT_TRUE(form_->bar(0)->isVisible());
    EXPECT_TRUE(form_->bar(1)->isVisible());
    EXPECT_FALSE(form_->bar(2)->isVisible());
    EXPECT_TRUE(form_->cancelButton(0)->isVisible());
    EXPECT_FALSE(form_->cancelButton(1)->isVisible());

    dialog_->AddLine("piano.qzi");
    dialog_->AddLine("strings.qzi");
    form_->ApplyReported();
    EXPECT_EQ(lines(), (std::vector<std::string>{"+Verifying Files ... done", "+piano.qzi", "+strings.qzi"}));
}

// The window comes a while after the job started: what the job reported
// before (here a push of the authoring tool, which sets no activity, its
// title and one row) is what the window shows once created.
TEST_F(ProgressDialogForm, TheWindowShowsTheTitleAndRowsTheJobSetBeforeItWasCreated)
{
    auto* title = dynamic_cast<OV::VUX::LabelControl*>(form_->findControl(VUXProgressDialogForm::kTitleLabelId));
    ASSERT_NE(title, nullptr);
    dialog_->SetTitle("Building linked");
    dialog_->SetRowCount(1, 0);
    dialog_->onEvent(OV::UIA::WindowEvent::kCreated, nullptr, 0);
    EXPECT_EQ(title->getText(), "Building linked");
    EXPECT_TRUE(form_->bar(0)->isVisible());
    EXPECT_FALSE(form_->bar(1)->isVisible());
}

TEST_F(ProgressDialogForm, BarsTakeOnlyTheGivenTextsAndValuesAndDoneRowsStopAtTheList)
{
    dialog_->SetRowCount(4, 0);
    const double first[4] = {0.25, 0.5, 0.75, 1.0};
    const char* const firstTexts[4] = {"a", "b", "c", "d"};
    dialog_->SetProgress(first, firstTexts, -1);
    // Row 1 keeps everything (null text); row 2 only changes its text (negative value).
    const double second[4] = {0.4, 0.9, -1.0, 0.1};
    const char* const secondTexts[4] = {"a2", nullptr, "c2", "d2"};
    dialog_->SetProgress(second, secondTexts, -1);
    form_->ApplyReported();
    const struct {
        float progress;
        const char* text;
    } expected[4] = {{0.4f, "a2"}, {0.5f, "b"}, {0.75f, "c2"}, {0.1f, "d2"}};
    for (int32_t row = 0; row < 4; ++row) {
        EXPECT_FLOAT_EQ(form_->bar(row)->progress, expected[row].progress) << row;
        EXPECT_EQ(form_->bar(row)->text, expected[row].text) << row;
    }
    // No cancel buttons were asked for.
    EXPECT_FALSE(form_->cancelButton(0)->isVisible());

    dialog_->AddLines({"one", "two", "three"});
    dialog_->SetProgress(second, secondTexts, 1);
    form_->ApplyReported();
    EXPECT_EQ(lines(), (std::vector<std::string>{"+one", "-two", "-three"}));
    dialog_->SetProgress(second, secondTexts, 99);
    form_->ApplyReported();
    EXPECT_EQ(lines(), (std::vector<std::string>{"+one", "+two", "+three"}));
}

TEST_F(ProgressDialogForm, ACancelButtonsRequestIsTakenOnce)
{
    dialog_->SetRowCount(2, 2);
    form_->ApplyReported();
    dialog_->onControlEvent(VUXProgressDialogForm::kCancelIds[1], OV::VUX::ControlNotice::kValueChanged, nullptr);
    EXPECT_FALSE(dialog_->TakeCancelRequest(0));
    EXPECT_TRUE(dialog_->TakeCancelRequest(1));
    EXPECT_FALSE(dialog_->TakeCancelRequest(1));
    EXPECT_FALSE(dialog_->TakeCancelRequest(7));
}

TEST_F(ProgressDialogForm, EscapeAndTheCloseBoxAreRefused)
{
    for (int32_t query : {OV::UIA::WindowEvent::kCancelQuery, OV::UIA::WindowEvent::kCloseQuery}) {
        OV::UIA::QueryRecord record;
        dialog_->onEvent(query, &record, 0);
        EXPECT_FALSE(record.allow) << query;
    }
}

TEST_F(ProgressDialogForm, TheWindowClosesNoEarlierThanHalfASecondAfterItAppeared)
{
    int64_t shownMs = 0;
    int64_t closedMs = 0;
    OV::UIA::setNestedLoopRunner([&](const OV::UIA::LoopCondition& done) {
        shownMs = dialog_->shownAt.load() / OV::UIA::MonotonicClock::kTicksPerMillisecond;
        // The job ends at once; the window stays on for the rest of the half second.
        dialog_->RequestClose();
        while (!done()) {
            application_.runPass(std::chrono::milliseconds(1));
            clock_.advanceMs(10);
        }
        closedMs = clock_.ms();
    });
    dialog_->runModal(OV::UIA::WindowProperties{});
    ASSERT_NE(shownMs, 0);
    EXPECT_GE(closedMs - shownMs, VUXProgressDialog::kMinimumShowMs);
    EXPECT_LT(closedMs - shownMs, VUXProgressDialog::kMinimumShowMs + 200);
}

} // namespace progress_dialog_test
