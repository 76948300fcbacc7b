#pragma once
// The engine's dialogs with the program's windows: a long job runs on a
// worker while the UI thread runs the progress window's modal loop, which
// closes when the job ends. Without a display (or off the UI thread) the
// engine's own headless run takes over.

#include "engine/core/BEngineDialogs.h"

#include <cstdint>

class TessaroEngineDialogs : public BEngineDialogs {
public:
    // The progress window's form resource (text label 1, bar 2).
    static constexpr int32_t kProgressFormId = 102;

    // True when the program shows windows (the UI thread's loop has video).
    explicit TessaroEngineDialogs(bool showsWindows);

    using BEngineDialogs::RunWithProgress;
    // The job's exception comes out here, after the window has closed.
    void RunWithProgress(const ProgressJob& job, const std::string& title) override;
    bool HasMainWindow() const override { return showsWindows_; }

private:
    bool showsWindows_;
};
