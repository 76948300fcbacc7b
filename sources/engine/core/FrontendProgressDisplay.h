#pragma once
// The loaders' progress (SER::ProgressGlue) shown in the progress window:
// their lines become the window's bars, their abort question its cancel
// request. On the job's worker thread.

#include "formats/serialization/ProgressGlue.h"

class VUXProgressDialogFrontend;

class FrontendProgressDisplay : public SER::ProgressDisplay {
public:
    // The frontend may be null: then nothing is shown and nothing aborts.
    explicit FrontendProgressDisplay(VUXProgressDialogFrontend* frontend) : frontend_(frontend) {}

    void Show(const float* progress, const char* const* labels, int32_t extra) override;
    // A cancel on the first row, or the window closed while the job still
    // runs (the second row's request).
    bool IsAbortRequested() override;

private:
    VUXProgressDialogFrontend* frontend_;
};
