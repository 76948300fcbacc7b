#pragma once
// The engine's progress window: up to four rows of a bar and a cancel button,
// a title line and a list of item lines, filled by a job on its worker
// thread through VUXProgressDialogFrontend. The worker never touches a
// control: its calls are recorded under a mutex and the form shows them on
// its next tick (UI thread). The window cannot be cancelled by Escape or its
// close box; it closes on the first tick after the worker asked for it that
// lies at least minimumShowMs after the window appeared, on the layer's clock.

#include "engine/core/VUXProgressDialogFrontend.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/Dialog.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class ProgressBar;
class VUXProgressDialog;

namespace OV::VUX {
class LabelControl;
class ListControl2;
class ResourceManager;
class SwitchControl;
} // namespace OV::VUX

class VUXProgressDialogForm : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    static constexpr int32_t kFormId = 116;
    static constexpr int32_t kTitleLabelId = 2;
    static constexpr int32_t kListId = 21;
    static constexpr std::array<int32_t, 4> kBarIds{1, 3, 4, 5};
    static constexpr std::array<int32_t, 4> kBarBackgroundIds{14, 15, 16, 17};
    static constexpr std::array<int32_t, 4> kCancelIds{23, 24, 25, 26};
    static constexpr std::array<int32_t, 4> kButtonBackgroundIds{13, 18, 19, 20};
    static constexpr uint32_t kBarColour = 0xFF1E1E1E;
    // The program's dialog font (its font set has no 132).
    static constexpr uint32_t kBarFontId = 1;
    static constexpr uint32_t kListColour = 0xFF2F2F2F;
    static constexpr const char* kVerifyingLine = "Verifying Files ...";
    static constexpr const char* kVerifiedLine = "Verifying Files ... done";

    explicit VUXProgressDialogForm(VUXProgressDialog& dialog) : dialog_(dialog) {}

    void initialize() override;
    void release() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // UI thread: puts what the worker reported into the controls.
    void ApplyReported();

    ProgressBar* bar(int32_t row) const { return bars_[size_t(row)]; }
    OV::VUX::SwitchControl* cancelButton(int32_t row) const { return cancelButtons_[size_t(row)]; }
    OV::VUX::ListControl2* list() const { return list_; }
    OV::VUX::LabelControl* titleLabel() const { return title_; }

private:
    friend class VUXProgressDialog;

    // What the worker reported; guarded by mutex_.
    struct Line {
        std::string text;
        bool done = false;
    };
    struct Reported {
        int32_t rows = 0;
        int32_t cancelButtons = 0;
        bool rowsChanged = false;
        std::array<double, 4> values{-1.0, -1.0, -1.0, -1.0};
        std::array<std::string, 4> texts;
        std::array<bool, 4> barChanged{};
        std::string title;
        bool titleChanged = false;
        std::vector<Line> lines;
        int32_t scrollRow = -1;
        bool linesChanged = false;
        bool busy = false;
        int32_t busyStep = 0;
        bool busyChanged = false;
        bool verifying = false;
    };

    void ShowRows(int32_t rows, int32_t cancelButtons);
    void ShowLines();

    VUXProgressDialog& dialog_;
    std::array<ProgressBar*, 4> bars_{};
    std::array<OV::VUX::LabelControl*, 4> barBackgrounds_{};
    std::array<OV::VUX::SwitchControl*, 4> cancelButtons_{};
    std::array<OV::VUX::LabelControl*, 4> buttonBackgrounds_{};
    OV::VUX::ListControl2* list_ = nullptr;
    OV::VUX::LabelControl* title_ = nullptr;
    std::mutex mutex_;
    Reported reported_;
};

class VUXProgressDialog : public OV::VUX::Dialog, public OV::VUX::ControlListener, public VUXProgressDialogFrontend {
public:
    static constexpr int32_t kMinimumShowMs = 500;

    explicit VUXProgressDialog(OV::VUX::ResourceManager* resources);
    ~VUXProgressDialog() override;

    // UI thread: loads form 116 into the dialog; false when the resources lack it.
    bool CreateForm();
    VUXProgressDialogForm& form() { return form_; }

    // Any thread.
    void SetRowCount(int32_t rows, int32_t cancelButtons) override;
    void AddLines(const std::vector<std::string>& lines) override;
    void AddLine(const std::string& text) override;
    void SetProgress(const double values[kRows], const char* const texts[kRows], int32_t doneRows) override;
    void SetProgressAnsi(const double values[kRows], const char* const texts[kRows], int32_t doneRows) override;
    bool TakeCancelRequest(int32_t row) override;
    void SetTitle(const std::string& text) override;
    void SetBusyMode(bool on, int32_t step) override;

    // The worker's end: the window closes once it has been up long enough.
    void RequestClose() { closeRequested.store(1, std::memory_order_release); }
    // The row's cancel request, as its button sets it.
    void RequestCancel(int32_t row);
    // True from the window's creation on.
    bool WasShown() const { return shownAt.load(std::memory_order_acquire) != 0; }

    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    bool onEvent(int32_t code, void* record, intptr_t extra) override;

    std::array<std::atomic<bool>, 4> cancelRequested{};
    std::atomic<int32_t> closeRequested{0};
    int32_t minimumShowMs = kMinimumShowMs;
    // The layer's clock (100 ns ticks) when the window was created; 0 before.
    std::atomic<int64_t> shownAt{0};

private:
    friend class VUXProgressDialogForm;

    // The tick's close: true when the modal run was ended.
    bool CloseWhenDue();

    VUXProgressDialogForm form_{*this};
    bool formLoaded_ = false;
};
