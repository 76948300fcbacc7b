#include "tessaroui/frontend/TessaroEngineDialogs.h"

#include "platform/Event.h"
#include "platform/ThreadName.h"
#include "uia/Application.h"
#include "uia/InvokeInGuiThread.h"
#include "vux/core/src/frames/ProgressDialogBase.h"
#include "vux/core/src/frames/ProgressFormBase.h"

#include <chrono>
#include <exception>
#include <thread>
#include <utility>

namespace {
constexpr int32_t kProgressTextLabel = 1;
constexpr int32_t kProgressBar = 2;
constexpr std::chrono::milliseconds kProgressUiPollInterval{5};

// The job's title is the window's.
class TitledProgressDialog : public OV::VUX::ProgressDialogBase {
public:
    explicit TitledProgressDialog(std::string title) : ProgressDialogBase(nullptr), title_(std::move(title)) {}
    void adjustWindowProperties(OV::UIA::WindowProperties& properties) override { properties.setTitle(title_); }

private:
    std::string title_;
};
} // namespace

TessaroEngineDialogs::TessaroEngineDialogs(bool showsWindows) : showsWindows_(showsWindows) {}

void TessaroEngineDialogs::RunWithProgress(const ProgressJob& job, const std::string& title)
{
    // A nested run, a worker's run and a run without windows are the engine's.
    if (!job || !showsWindows_ || IsProgressRunning() || !OV::UIA::InvokeInGuiThread::isGuiThread()) {
        BEngineDialogs::RunWithProgress(job, title);
        return;
    }
    TitledProgressDialog dialog(title);
    dialog.setProgressForm(new OV::VUX::ProgressFormBase(kProgressTextLabel, kProgressBar), kProgressFormId, true);
    dialog.setText(title);
    // The engine's run does the worker's part; the window only shows it.
    std::exception_ptr failure;
    platform::Event done;
    std::thread worker([this, &job, &title, &failure, &done, &dialog] {
        platform::setCurrentThreadName("Progress");
        try {
            BEngineDialogs::RunWithProgress(job, title);
        } catch (...) {
            failure = std::current_exception();
        }
        done.set();
        dialog.finish();
    });
    dialog.show();
    // The window closed early (or never opened): the job still runs, and
    // its prompts still need the UI thread.
    while (!done.waitFor(kProgressUiPollInterval)) {
        OV::UIA::deliverPostedUiMessages();
        OV::UIA::InvokeInGuiThread::ProcessPending();
    }
    worker.join();
    // The finish the worker posted finds the dialog gone once this returns.
    OV::UIA::InvokeInGuiThread::ProcessPending();
    if (failure)
        std::rethrow_exception(failure);
}
