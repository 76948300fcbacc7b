#pragma once
// What a long engine job reports to while the progress window is up: up to
// four rows (a bar and an optional cancel button each), a title line and a
// list of item lines. The progress dialog implements it; a job without a
// window gets none (null). Called from the job's worker thread: an
// implementation serialises its own updates.

#include "formats/files/BPath.h"

#include <cstdint>
#include <string>
#include <vector>

class VUXProgressDialogFrontend {
public:
    static constexpr int32_t kRows = 4;

    virtual ~VUXProgressDialogFrontend() = default;

    // Shows the first `rows` bars and the first min(rows, cancelButtons)
    // cancel buttons; hides the rest.
    virtual void SetRowCount(int32_t rows, int32_t cancelButtons)
    {
        (void)rows;
        (void)cancelButtons;
    }
    virtual void AddLines(const std::vector<std::string>& lines) { (void)lines; }
    // A file path shows as its file name, any other path whole.
    virtual void AddPathLine(const BPath& path);
    virtual void AddLine(const std::string& text) { (void)text; }
    // For every row whose text is not null: its text and, when the value is
    // 0 or more, its fraction (0..1). doneRows >= 0 marks the item lines
    // before it done, the others pending, and scrolls to it.
    virtual void SetProgress(const double values[kRows], const char* const texts[kRows], int32_t doneRows)
    {
        (void)values;
        (void)texts;
        (void)doneRows;
    }
    // The same with texts in the system's 8-bit code page.
    virtual void SetProgressAnsi(const double values[kRows], const char* const texts[kRows], int32_t doneRows)
    {
        SetProgress(values, texts, doneRows);
    }
    // Whether the row's cancel button was pressed since the last call.
    virtual bool TakeCancelRequest(int32_t row)
    {
        (void)row;
        return false;
    }
    virtual void SetTitle(const std::string& text) { (void)text; }
    // The bouncing busy display on all four bars, `step` pixels per tick.
    virtual void SetBusyMode(bool on, int32_t step)
    {
        (void)on;
        (void)step;
    }

    // The job's activity code (what the window is set up for).
    int32_t activity = 0;
};
