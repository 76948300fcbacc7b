// The engine dialog bridge with real job threads on the layer's stepped
// clock: the progress window shows only for a job still going after the
// dialog delay and stays at least half a second; a cancelled window returns
// only after its job, serving the job's message boxes meanwhile; a job's
// exception comes back; drops are refused while a job runs; the
// missing-samples dialog's results as the bridge hands them on.

#include "tessaroui/dialogs/MissingSamplesDialog.h"
#include "tessaroui/dialogs/ModalDialogs.h"
#include "tessaroui/dialogs/VUXProgressDialog.h"
#include "tessaroui/dialogs/tests/DialogTestEnvironment.h"
#include "tessaroui/frontend/TessaroEngineDialogs.h"
#include "tessaroui/frontend/TessaroFormManager.h"

#include "platform/Event.h"
#include "uia/BMessage.h"
#include "uia/InvokeInGuiThread.h"
#include "uia/Window.h"
#include "uia/WindowEvents.h"
#include "uia/WindowProperties.h"
#include "vux/core/src/lists/ListControl2.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace engine_dialog_bridge_test {

using dialog_test_support::waitUntil;

// Runs jobs on real threads while time stands still unless someone moves it: a job advances the
// stepped clock itself, and the replaced modal loop adds to it with its passes. That loop counts
// its runs and notes when the window came and went, so a test can compare the times once
// RunWithProgress has returned. A test steers the window through firstPass_, set before the job
// starts. ContentMissingBridge reuses the same loop and hook for the missing-samples dialog,
// adding a parent window and a file table.
class EngineDialogBridge : public dialog_test_support::DialogTestEnvironment {
protected:
    void SetUp() override
    {
        DialogTestEnvironment::SetUp();
        bridge_.SetResourceManager(&resources_);
        // Every modal loop: passes of 10 ms each; the first window's appearance and end are noted.
        OV::UIA::setNestedLoopRunner([this](const OV::UIA::LoopCondition& done) {
            ++modalLoops_;
            // Zero means nothing noted yet, so a later loop does not overwrite the first window's
            // time. shownAt counts clock ticks and is brought to milliseconds to compare with
            // clock_.ms().
            if (VUXProgressDialog* dialog = bridge_.ProgressDialog(); dialog != nullptr && shownMs_ == 0)
                shownMs_ = dialog->shownAt.load() / OV::UIA::MonotonicClock::kTicksPerMillisecond;
            // The hook is emptied before it is called, so it runs once even if it leads into
            // another modal loop.
            if (firstPass_)
                std::exchange(firstPass_, {})();
            // The condition is tested before each pass: a loop that is already done makes no pass,
            // yet its end is still noted.
            while (!done())
                Pass();
            endedMs_ = clock_.ms();
        });
    }
    // On the job's thread: the window of the job is up.
    bool windowShown() const
    {
        // The bridge has no dialog until the delay is over, so null counts as not yet shown and
        // the wait goes on.
        return waitUntil([this] {
            const VUXProgressDialog* dialog = bridge_.ProgressDialog();
            return dialog != nullptr && dialog->WasShown();
        });
    }

    TessaroEngineDialogs bridge_{true};
    std::function<void()> firstPass_;
    int32_t modalLoops_ = 0;
    int64_t shownMs_ = 0;
    int64_t endedMs_ = 0;
};

TEST_F(EngineDialogBridge, AJobOf300msShowsNoWindow)
{
    std::atomic<bool> ran{false};
    bridge_.RunWithProgress([&](VUXProgressDialogFrontend*) {
        // Moving the clock by hand makes this a 300 ms job without real waiting, short of the
        // dialog delay.
        clock_.advanceMs(300);
        ran = true;
    }, "Loading");
    EXPECT_TRUE(ran);
    EXPECT_EQ(modalLoops_, 0);
    EXPECT_FALSE(bridge_.IsProgressRunning());
    EXPECT_EQ(ModalDialogCount, 0);
    EXPECT_EQ(TessaroEngineDialogs::RunningJobCount(), 0);
}

TEST_F(EngineDialogBridge, AJobOf1200msShowsTheWindowAt1sForAtLeastHalfASecond)
{
    const int64_t startMs = clock_.ms();
    std::atomic<bool> shown{false};
    bridge_.RunWithProgress([&](VUXProgressDialogFrontend* progress) {
        EXPECT_NE(progress, nullptr);
        clock_.advanceMs(1000);
        // The job holds here until the window is up; if it ran on, it could end before there was a
        // window to measure.
        shown = windowShown();
        clock_.advanceMs(200);
    }, "Loading");
    EXPECT_TRUE(shown);
    EXPECT_EQ(modalLoops_, 1);
    EXPECT_GE(shownMs_ - startMs, TessaroEngineDialogs::kDialogDelayMs);
    // The job ends 200 ms of its own after the window came up. For a minimum of half a second the
    // loop's 10 ms passes must supply the rest, at most 300 ms or 30 passes.
    EXPECT_GE(endedMs_ - shownMs_, VUXProgressDialog::kMinimumShowMs);
    EXPECT_EQ(bridge_.ProgressDialog(), nullptr);
}

TEST_F(EngineDialogBridge, ACancelledWindowReturnsAfterTheJobAndServesItsMessageBoxMeanwhile)
{
    std::atomic<bool> ended{false};
    std::atomic<int32_t> answer{-1};
    // The window goes first, as when the user closed it.
    firstPass_ = [this] { bridge_.ProgressDialog()->endDialog(); };
    bridge_.RunWithProgress([&](VUXProgressDialogFrontend* progress) {
        clock_.advanceMs(1000);
        ASSERT_TRUE(windowShown());
        // Ending the window reaches the job as a cancel request. Waiting for it makes sure the
        // message box below is asked after the window was ended.
        ASSERT_TRUE(waitUntil([&] { return progress->TakeCancelRequest(1); }));
        answer = BMessage::ShowMessageBox("", "Stop here?", 3, 2, 0);
        ended = true;
    }, "Saving");
    EXPECT_TRUE(ended);
    // The service answers a worker's box only through the UI thread: the default, Yes.
    EXPECT_EQ(answer, 2);
    // The one loop is the progress window's; the message box was answered without entering
    // another.
    EXPECT_EQ(modalLoops_, 1);
}

TEST_F(EngineDialogBridge, WhileTheUiWaitsItAnswersTheJobsMessageBoxAndRefusesDrops)
{
    TessaroFormManager formManager;
    std::atomic<int32_t> answer{-1};
    std::atomic<int32_t> modalCount{-1};
    std::atomic<int32_t> jobs{-1};
    std::atomic<bool> dropRefused{false};
    bridge_.RunWithProgress([&](VUXProgressDialogFrontend*) {
        // The job never advances the clock, so the box has to be answered while the UI thread
        // waits for the job with no window up.
        answer = BMessage::ShowMessageBox("", "Replace?", 3, 2, 0);
        platform::Event seen;
        OV::UIA::InvokeInGuiThread::Invoke([&] {
            modalCount = ModalDialogCount;
            jobs = TessaroEngineDialogs::RunningJobCount();
            dropRefused = formManager.handleEvent(OV::UIA::WindowEvent::kDragFirst, nullptr);
            seen.set();
        }, false);
        // The callback uses this job's local event, so the job must not return before the callback
        // has run on the UI thread.
        seen.wait();
    }, "Loading");
    EXPECT_EQ(answer, 2);
    // A running job counts as a modal dialog even while no window shows.
    EXPECT_EQ(modalCount, 1);
    EXPECT_EQ(jobs, 1);
    EXPECT_TRUE(dropRefused);
    EXPECT_EQ(modalLoops_, 0);
    EXPECT_EQ(ModalDialogCount, 0);
}

TEST_F(EngineDialogBridge, AJobsExceptionComesBackAfterTheWindowClosed)
{
    EXPECT_THROW(bridge_.RunWithProgress([&](VUXProgressDialogFrontend*) {
        clock_.advanceMs(1000);
        EXPECT_TRUE(windowShown());
        // Thrown on the job's thread with the window up, the exception must close the window and
        // then reach the caller of RunWithProgress.
        throw std::runtime_error("no room");
    }, "Saving"), std::runtime_error);
    EXPECT_EQ(modalLoops_, 1);
    EXPECT_FALSE(bridge_.IsProgressRunning());
    EXPECT_EQ(ModalDialogCount, 0);
    EXPECT_EQ(TessaroEngineDialogs::RunningJobCount(), 0);
}

class ContentMissingBridge : public EngineDialogBridge {
protected:
    void SetUp() override
    {
        EngineDialogBridge::SetUp();
        OV::UIA::WindowProperties properties;
        properties.setTitle("Tessaro");
        mainWindow_ = std::make_unique<OV::UIA::StandaloneWindow>();
        mainWindow_->create(properties);
        ASSERT_NE(mainWindow_->impl(), nullptr);
        bridge_.SetParentWindow(mainWindow_.get());
        map_.emplace(missing_, PathMapEntry(missing_));
        map_.emplace(found_, PathMapEntry(found_));
        // Only this entry gets a resolved path, which is what marks it as found; its state stays
        // as constructed.
        map_.at(found_).resolvedPath = BPath::FromFileSystemPath("/tmp/D/s2.wav");
    }
    void TearDown() override
    {
        // The bridge holds a plain pointer to the window, so it is cleared before the window is
        // destroyed.
        bridge_.SetParentWindow(nullptr);
        mainWindow_.reset();
        EngineDialogBridge::TearDown();
    }

    std::unique_ptr<OV::UIA::StandaloneWindow> mainWindow_;
    const BPath start_ = BPath::FromFileSystemPath("/tmp/A", true);
    const BPath missing_ = BPath::FromFileSystemPath("/tmp/A/s1.wav");
    const BPath found_ = BPath::FromFileSystemPath("/tmp/A/s2.wav");
    MissingFileTable map_;
};

TEST_F(ContentMissingBridge, TheDialogsEndsAsTheBridgeHandsThemOn)
{
    const struct {
        bool abortSuppressed;
        bool ignore; // else the window ends by another way
        int32_t result;
    } cases[] = {
        {false, true, TessaroEngineDialogs::kContentMissingIgnored},
        {false, false, TessaroEngineDialogs::kContentMissingAbort},
        {true, false, TessaroEngineDialogs::kContentMissingGoOn},
    };
    for (const auto& c : cases) {
        // The first case leaves this entry ignored; without the reset the next case would not
        // start from a missing file.
        map_.at(missing_).state = PathMapEntry::kStateMissing;
        // Cleared for each case, so that the check after the call cannot pass on an earlier case's
        // dialog.
        bridge_.ClearContentMissingShown();
        bridge_.SetAbortSuppressed(c.abortSuppressed);
        firstPass_ = [&] {
            MissingSamplesDialog* dialog = bridge_.ContentMissingDialog();
            ASSERT_NE(dialog, nullptr);
            // The table has two entries, but the one with a resolved path is not listed.
            EXPECT_EQ(dialog->form().list()->getRowCount(), 1);
            if (c.ignore)
                dialog->onControlEvent(MissingSamplesDialogForm::kIgnoreId, OV::VUX::ControlNotice::kValueChanged,
                                       nullptr);
            else
                dialog->endDialog();
        };
        // A failure prints the two flags as digits, for example 10 for the case with abort
        // suppressed and no ignore.
        EXPECT_EQ(bridge_.ShowContentMissing(start_, map_), c.result) << c.abortSuppressed << c.ignore;
        EXPECT_TRUE(bridge_.WasContentMissingShown());
        // Ignore this time leaves out only the files still missing.
        EXPECT_EQ(map_.at(missing_).state, c.ignore ? PathMapEntry::kStateIgnored : PathMapEntry::kStateMissing);
        EXPECT_EQ(map_.at(found_).state, PathMapEntry::kStateMissing);
    }
    EXPECT_EQ(ModalDialogCount, 0);
}

TEST_F(ContentMissingBridge, WithoutAParentWindowNothingIsAsked)
{
    bridge_.SetParentWindow(nullptr);
    // With no parent the call returns before any modal loop starts, and the shown flag stays
    // unset.
    EXPECT_EQ(bridge_.ShowContentMissing(start_, map_), TessaroEngineDialogs::kContentMissingNotShown);
    EXPECT_FALSE(bridge_.WasContentMissingShown());
    EXPECT_FALSE(bridge_.MayShowDialog());
    EXPECT_EQ(modalLoops_, 0);
}

} // namespace engine_dialog_bridge_test
