/*
 * Widens a loader's float progress to the window's doubles and turns the window's two cancel
 * requests into one abort answer.
 */
#include "engine/core/FrontendProgressDisplay.h"

#include "engine/core/VUXProgressDialogFrontend.h"

// Show copies kRows values out of the caller's array, so a smaller kLines would let it read past
// the lines a loader supplies.
static_assert(SER::ProgressDisplay::kLines == VUXProgressDialogFrontend::kRows);

void FrontendProgressDisplay::Show(const float* progress, const char* const* labels, int32_t extra)
{
    if (frontend_ == nullptr)
        return;
    double values[VUXProgressDialogFrontend::kRows];
    for (int32_t i = 0; i < VUXProgressDialogFrontend::kRows; ++i)
        values[i] = double(progress[i]);
    frontend_->SetProgress(values, labels, extra);
}

bool FrontendProgressDisplay::IsAbortRequested()
{
    if (frontend_ == nullptr)
        return false;
    // Both requests are taken, so that neither stops a later job.
    const bool cancelled = frontend_->TakeCancelRequest(0);
    const bool closed = frontend_->TakeCancelRequest(1);
    return cancelled || closed;
}
