// The progress window as long jobs drive it: the window set up for each
// activity, a job run on the "Progress" worker while its caller waits, and
// a prompt the job shows answered by the UI thread that waits for it.

#include "engine/core/BEngineDialogs.h"
#include "engine/core/FrontendProgressDisplay.h"
#include "engine/core/tests/RecordingProgressFrontend.h"
#include "engine/core/BEngineLifecycle.h"
#include "gp/MessageBox.h"
#include "platform/ConsoleMessageBox.h"
#include "platform/ThreadName.h"
#include "uia/BMessage.h"
#include "uia/InvokeInGuiThread.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

namespace progress_activity_test {

using Calls = std::vector<std::string>;
using engine_test::RecordingProgressFrontend;

Calls CallsOfActivity(int32_t code, int32_t& storedCode)
{
    RecordingProgressFrontend frontend;
    frontend.activity = -7;
    SetProgressActivity(&frontend, code);
    storedCode = frontend.activity;
    return frontend.TakeCalls();
}

Calls Without(Calls calls, const std::string& removed)
{
    std::erase(calls, removed);
    return calls;
}

// Every code as the activity table has it; later codes change only the
// stored code, and a null frontend is left alone.
TEST(ProgressActivity, EachCodeSetsUpTheWindowAsTheTableSays)
{
    const std::string hint = "...Please resave the currently loaded patch to speed up loading times...";
    const struct {
        int32_t code;
        int32_t rows, lines;
        std::string title;
        bool busy;
    } table[] = {
        {0, 1, 0, "", false},
        {1, 0, 0, "Verifying Files ...", true},
        {2, 1, 1, "Loading...", false},
        {3, 1, 1, hint, false},
        {4, 2, 1, "Loading ...", false},
        {5, 2, 1, hint, false},
        {6, 2, 1, "Loading ...", false},
        {7, 2, 1, hint, false},
        {8, 1, 0, "Loading Patch ...", false},
        {9, 1, 1, "Loading Patch ...", false},
        {10, 2, 1, "Rebuilding Quicksearch DB", false},
        {11, 1, 0, "Reloading Samples", false},
        {12, 1, 0, "Analyzing Samples", false},
        {13, 1, 0, "Sample Purge", false},
        {14, 1, 1, "Writing Samples", false},
        {15, 1, 1, "Compressing and Writing Samples", false},
        {16, 1, 0, "Batch Processing Samples", false},
        {17, 1, 1, "Re-saving Patches ...", false},
        {18, 1, 1, "Reading Patches ...", false},
        {19, 1, 1, "Exporting Sounds ...", false},
        {20, 1, 0, "Working on sample data cache. Please wait...", false},
        {21, 1, 0, "Resolving Sample References", true},
        {22, 1, 0, "Scanning Directory", true},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.code);
        Calls expected = {"SetRowCount " + std::to_string(row.rows) + " " + std::to_string(row.lines),
                          "SetTitle " + row.title};
        if (row.busy)
            expected.push_back("SetBusyMode on 6");
        int32_t stored = 0;
        EXPECT_EQ(CallsOfActivity(row.code, stored), expected);
        EXPECT_EQ(stored, row.code);
    }

    int32_t stored = 0;
    const Calls four = CallsOfActivity(4, stored);
    EXPECT_EQ(CallsOfActivity(6, stored), four);
    const Calls three = CallsOfActivity(3, stored);
    EXPECT_EQ(Without(CallsOfActivity(5, stored), "SetRowCount 2 1"), Without(three, "SetRowCount 1 1"));
    EXPECT_EQ(CallsOfActivity(7, stored), CallsOfActivity(5, stored));
    EXPECT_EQ(Without(CallsOfActivity(8, stored), "SetRowCount 1 0"),
              Without(CallsOfActivity(9, stored), "SetRowCount 1 1"));

    for (const int32_t code : {23, 24, 1000, -1}) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(CallsOfActivity(code, stored).empty());
        EXPECT_EQ(stored, code);
    }
    SetProgressActivity(nullptr, 11);
}

// A job's record, as a thunk takes it.
struct CountingJob {
    std::vector<std::string> paths;
    int32_t done = 0;
    std::string threadName;
    std::thread::id thread;
};

// Reports each item as long jobs do and stops at a cancel request.
int32_t RunCountingJob(VUXProgressDialogFrontend* progress, void* params)
{
    auto& job = *static_cast<CountingJob*>(params);
    job.thread = std::this_thread::get_id();
    job.threadName = platform::getCurrentThreadName();
    SetProgressActivity(progress, 14);
    const auto n = int32_t(job.paths.size());
    for (int32_t i = 0; i < n; ++i) {
        const std::string text = "writing sample " + std::to_string(i + 1) + " / " + std::to_string(n);
        const double values[VUXProgressDialogFrontend::kRows] = {double(i) / n, 0, 0, 0};
        const char* const texts[VUXProgressDialogFrontend::kRows] = {text.c_str(), nullptr, nullptr, nullptr};
        progress->SetProgress(values, texts, -1);
        progress->AddPathLine(BPath::FromFileSystemPath(job.paths[size_t(i)]));
        ++job.done;
        if (progress->TakeCancelRequest(0))
            break;
    }
    return 0;
}

// The job runs on the "Progress" worker with the dialogs' frontend, its
// calls arrive in order, it sees the cancel request after the second item,
// and the caller gets control back only when the job has ended.
TEST(ProgressRun, AJobRunsOnTheWorkerWhileTheCallerWaitsAndStopsAtACancel)
{
    BEngineDialogs dialogs;
    RecordingProgressFrontend frontend;
    dialogs.SetProgressFrontend(&frontend);
    frontend.AnswerCancel({false, true});

    CountingJob job;
    job.paths = {"/samples/a.wav", "/samples/b.wav", "/samples/c.wav"};
    dialogs.RunWithProgress(RunCountingJob, &job, "Progress");
    EXPECT_EQ(job.done, 2);
    EXPECT_NE(job.thread, std::this_thread::get_id());
    EXPECT_EQ(job.threadName, "Progress");
    EXPECT_FALSE(dialogs.IsProgressRunning());
    EXPECT_EQ(frontend.activity, 14);
    EXPECT_EQ(frontend.TakeCalls(), (Calls{
                                        "SetRowCount 1 1",
                                        "SetTitle Writing Samples",
                                        "SetProgress 0:0:writing sample 1 / 3 -1",
                                        "AddPathLine /samples/a.wav",
                                        "AddLine a.wav",
                                        "TakeCancelRequest 0",
                                        "SetProgress 0:0.333333:writing sample 2 / 3 -1",
                                        "AddPathLine /samples/b.wav",
                                        "AddLine b.wav",
                                        "TakeCancelRequest 0",
                                    }));
}

// A job that asks the user while the UI thread waits for it, through the
// library's box as the engine does: the prompt is shown on the UI thread, the
// answer reaches the job and the run ends.
TEST(ProgressRun, APromptFromTheJobIsAnsweredOnTheWaitingUiThread)
{
    std::thread::id answeredOn;
    testing::internal::CaptureStderr(); // the box prints itself
    platform::setConsoleMessageBoxAnswer([&](const platform::ConsoleMessageBoxRequest&) {
        answeredOn = std::this_thread::get_id();
        return int32_t(OV::GP::kButtonNo);
    });
    std::thread::id uiThread;
    std::thread::id jobThread;
    int32_t answer = -1;
    // The UI thread of its own, so that no other test runs as the UI thread.
    std::thread ui([&] {
        uiThread = std::this_thread::get_id();
        OV::UIA::InvokeInGuiThread::create();
        BMessage::StartService(uiThread, "Tessaro");
        BEngineDialogs dialogs;
        dialogs.RunWithProgress(
            [&] {
                jobThread = std::this_thread::get_id();
                const std::string text = "Continue loading?";
                answer = OV::GP::showMessageBox(text.data(), text.size(), OV::GP::kButtonsYesNo, OV::GP::kButtonYes,
                                                OV::GP::kIconQuestion, nullptr);
            },
            "Progress");
        BMessage::DestroyMessageService();
        OV::UIA::InvokeInGuiThread::destroy();
    });
    ui.join();
    platform::setConsoleMessageBoxAnswer({});
    testing::internal::GetCapturedStderr();
    OV::GP::setMessageBoxCaption("Orvelle");
    EXPECT_EQ(answer, OV::GP::kButtonNo);
    EXPECT_EQ(answeredOn, uiThread);
    EXPECT_NE(jobThread, uiThread);
}

} // namespace progress_activity_test

namespace progress_activity_test {

// The loaders' progress reaches the window: their counters as bars with
// their labels, and a cancel as their abort, once.
TEST(ProgressRun, TheLoadersProgressReachesTheFrontend)
{
    RecordingProgressFrontend frontend;
    FrontendProgressDisplay display(&frontend);
    SER::ProgressGlue glue(&display);
    glue.Begin("Piano", 2);
    glue.BeginPart("zones", 4);
    glue.StepPart();
    glue.StepMain();
    EXPECT_EQ(frontend.TakeCalls(), (Calls{"SetProgress 0:0:Piano 1:0.25:zones -1",
                                           "SetProgress 0:0.5:Piano 1:0.25:zones -1"}));
    frontend.AnswerCancel({true});
    EXPECT_TRUE(glue.IsAbortRequested());
    EXPECT_FALSE(glue.IsAbortRequested());

    SER::ProgressGlue silent(nullptr);
    FrontendProgressDisplay none(nullptr);
    none.Show(std::array<float, 4>{}.data(), std::array<const char*, 4>{}.data(), -1);
    EXPECT_FALSE(none.IsAbortRequested());
}

} // namespace progress_activity_test
