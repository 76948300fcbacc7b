/*
 * Shows the progress of a running job with up to four bars, their cancel buttons, a title and a
 * list of lines. The calls that report progress, such as SetProgress and AddLine, touch no
 * control: they store values and change flags in form_.reported_ under form_.mutex_. On a timer
 * event the form's ApplyReported carries the flagged parts to the controls, and CloseWhenDue then
 * ends the dialog if that was asked for and it has been shown long enough. Cancel presses go the
 * other way, through one atomic flag per row that TakeCancelRequest reads and clears.
 */
#include "tessaroui/dialogs/VUXProgressDialog.h"

#include "formats/files/BPathElement.h"
#include "tessaroui/dialogs/ModalDialogs.h"
#include "tessaroui/widgets/ProgressBar.h"
#include "uia/Application.h"
#include "uia/EventTarget.h"
#include "uia/MonotonicClock.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/lists/ListControl2.h"

#include <algorithm>

namespace {

const OV::UIA::MonotonicClock& progressDialogClock()
{
    // shownAt and CloseWhenDue both take their time from here, since a difference between two
    // clocks would mean nothing.
    const OV::UIA::Application* application = OV::UIA::Application::instance();
    return application != nullptr ? application->clock() : OV::UIA::MonotonicClock::system();
}

template <typename T> T* progressControl(const OV::VUX::Form& form, int32_t id, const char* typeName)
{
    return static_cast<T*>(form.findControlOfType(id, typeName));
}

} // namespace

void VUXProgressDialogForm::initialize()
{
    Form::initialize();
    for (size_t row = 0; row < 4; ++row) {
        bars_[row] = progressControl<ProgressBar>(*this, kBarIds[row], ProgressBar::TypeName());
        if (bars_[row] != nullptr) {
            bars_[row]->barColor = kBarColour;
            bars_[row]->setFontId(kBarFontId);
        }
        getControlAs(barBackgrounds_[row], kBarBackgroundIds[row]);
        getControlAs(cancelButtons_[row], kCancelIds[row]);
        if (cancelButtons_[row] != nullptr)
            cancelButtons_[row]->addListener(this);
        getControlAs(buttonBackgrounds_[row], kButtonBackgroundIds[row]);
    }
    list_ = progressControl<OV::VUX::ListControl2>(*this, kListId, OV::VUX::ListControl2::getTypeName());
    if (list_ != nullptr) {
        SetUpDialogList(list_, false, kListColour);
        list_->setHorizontalScrollBarMode(0);
        list_->setColumnCount(1);
        list_->setColumn(0, "items", std::max(0, list_->getRect().width() - 1));
    }
    getControlAs(title_, kTitleLabelId);
    ShowRows(0, 0);
}

void VUXProgressDialogForm::release()
{
    // The pointers are cleared before the base releases the form, so an update that comes later
    // finds null and skips the controls.
    bars_.fill(nullptr);
    barBackgrounds_.fill(nullptr);
    cancelButtons_.fill(nullptr);
    buttonBackgrounds_.fill(nullptr);
    list_ = nullptr;
    title_ = nullptr;
    Form::release();
}

bool VUXProgressDialogForm::onEvent(int32_t event, void* record, intptr_t extra)
{
    const bool handled = Form::onEvent(event, record, extra);
    if (event != OV::UIA::EventTarget::kTimerEvent)
        return handled;
    // In this order the last report reaches the controls before the dialog may close.
    ApplyReported();
    dialog_.CloseWhenDue();
    return true;
}

bool VUXProgressDialogForm::onControlEvent(int32_t, int32_t code, void*)
{
    // The dialog acts on the cancel buttons.
    return code != OV::VUX::ControlNotice::kGestureBegan && code != OV::VUX::ControlNotice::kGestureEnded;
}

void VUXProgressDialogForm::ShowRows(int32_t rows, int32_t cancelButtons)
{
    // A row that is not shown gets no button: 2 rows with 4 cancel buttons show 2 buttons.
    const int32_t buttons = std::min(rows, cancelButtons);
    for (int32_t row = 0; row < 4; ++row) {
        const bool shown = row < rows;
        const size_t i = size_t(row);
        if (bars_[i] != nullptr) {
            bars_[i]->setEnabled(shown);
            bars_[i]->setVisible(shown);
        }
        if (barBackgrounds_[i] != nullptr)
            barBackgrounds_[i]->setVisible(shown);
        const bool button = row < buttons;
        if (cancelButtons_[i] != nullptr) {
            cancelButtons_[i]->setEnabled(button);
            cancelButtons_[i]->setVisible(button);
        }
        if (buttonBackgrounds_[i] != nullptr)
            buttonBackgrounds_[i]->setVisible(button);
    }
}

void VUXProgressDialogForm::ShowLines()
{
    if (list_ == nullptr)
        return;
    // The list is rebuilt whole from the report. ApplyReported holds mutex_ during this, and the
    // mutex is not recursive, so nothing here may lock it again.
    list_->clearRows();
    for (const Line& line : reported_.lines) {
        const int32_t row = list_->addRow();
        list_->setCellText(row, 0, line.text);
        // Frame 1 of the row icon marks a done line, frame 0 a pending one.
        list_->setRowIconA(row, line.done ? 1 : 0);
    }
    list_->dataChanged();
    if (reported_.scrollRow >= 0 && list_->getRowCount() > 0) {
        int32_t top = 0;
        // SetProgress sets scrollRow to the number of done lines, which is one past the last row
        // once all are done; hence the limit.
        const int32_t last = std::min(reported_.scrollRow, list_->getRowCount() - 1);
        for (int32_t row = 0; row < last; ++row)
            top += list_->getRowHeight(row) + list_->getRowSpacing();
        const int32_t visible = list_->getRect().height() - list_->getHeaderHeight();
        const int32_t bottom = top + list_->getRowHeight(last);
        // Puts the row at the bottom of the view: with rows 20 high, no spacing, scrollRow 9 and
        // 100 visible, top is 180, bottom 200 and the position 100. A row that already fits below
        // the top gives 0.
        list_->setScrollPosition({0, std::max(0, bottom - visible)}, false);
    }
    list_->invalidate(0);
}

void VUXProgressDialogForm::ApplyReported()
{
    // Held to the end, so a report made meanwhile waits and its flag is not wiped by the clearing
    // below.
    std::lock_guard<std::mutex> lock(mutex_);
    if (reported_.rowsChanged)
        ShowRows(reported_.rows, reported_.cancelButtons);
    for (size_t row = 0; row < 4; ++row) {
        if (!reported_.barChanged[row] || bars_[row] == nullptr)
            continue;
        bars_[row]->SetProgress(static_cast<float>(reported_.values[row]), reported_.texts[row]);
        // Marks the value as shown. If the next report changes just the text, the bar gets -1 and
        // not the old value again.
        reported_.values[row] = -1;
    }
    if (reported_.busyChanged) {
        for (ProgressBar* bar : bars_) {
            if (bar == nullptr)
                continue;
            bar->busy = reported_.busy ? 1 : 0;
            bar->busyOffset = 0;
            bar->busyStep = reported_.busyStep;
            bar->invalidate(0);
        }
    }
    if (reported_.titleChanged && title_ != nullptr)
        title_->setText(reported_.title);
    if (reported_.linesChanged)
        ShowLines();
    reported_.rowsChanged = reported_.titleChanged = reported_.linesChanged = reported_.busyChanged = false;
    reported_.barChanged.fill(false);
}

VUXProgressDialog::VUXProgressDialog(OV::VUX::ResourceManager* resources) : Dialog(nullptr, nullptr, true)
{
    setResourceManager(resources);
    form_.setResourceManager(resources);
    // Neither Escape nor the close box ends it: the job does.
    setCloseFlags(0);
}

VUXProgressDialog::~VUXProgressDialog()
{
    if (OV::VUX::FormManager* manager = formManager(); formLoaded_ && manager != nullptr)
        manager->removeForm(&form_);
    setResourceManager(nullptr);
}

bool VUXProgressDialog::CreateForm()
{
    OV::VUX::FormManager* manager = formManager();
    if (formLoaded_ || manager == nullptr)
        return formLoaded_;
    formLoaded_ = manager->appendFormFromResource(&form_, VUXProgressDialogForm::kFormId, true);
    if (!formLoaded_)
        return false;
    for (OV::VUX::SwitchControl* button : form_.cancelButtons_)
        if (button != nullptr)
            button->addListener(this);
    return true;
}

void VUXProgressDialog::SetRowCount(int32_t rows, int32_t cancelButtons)
{
    {
        // The lock is taken in separate blocks because AddLine locks the same mutex and would
        // deadlock under it.
        std::lock_guard<std::mutex> lock(form_.mutex_);
        form_.reported_.rows = std::clamp(rows, 0, kRows);
        form_.reported_.cancelButtons = std::clamp(cancelButtons, 0, kRows);
        form_.reported_.rowsChanged = true;
    }
    // Loading an instrument: the check of its files is the first line.
    if (activity != 8 && activity != 9)
        return;
    {
        std::lock_guard<std::mutex> lock(form_.mutex_);
        form_.reported_.verifying = true;
    }
    AddLine(VUXProgressDialogForm::kVerifyingLine);
    std::lock_guard<std::mutex> lock(form_.mutex_);
    auto& lines = form_.reported_.lines;
    // AddLine adds lines as done, but the check is still running, so its line is set back to
    // pending.
    lines.back().done = false;
}

void VUXProgressDialog::AddLines(const std::vector<std::string>& lines)
{
    std::lock_guard<std::mutex> lock(form_.mutex_);
    for (const std::string& text : lines)
        form_.reported_.lines.push_back({text, false});
    form_.reported_.linesChanged = true;
}

void VUXProgressDialog::AddLine(const std::string& text)
{
    std::lock_guard<std::mutex> lock(form_.mutex_);
    auto& reported = form_.reported_;
    reported.lines.push_back({text, true});
    // The second line means the check is over: the first line, added by SetRowCount, is replaced
    // by the verified text.
    if (reported.verifying && reported.lines.size() == 2)
        reported.lines[0] = {VUXProgressDialogForm::kVerifiedLine, true};
    reported.scrollRow = int32_t(reported.lines.size()) - 1;
    reported.linesChanged = true;
}

void VUXProgressDialog::SetProgress(const double values[kRows], const char* const texts[kRows], int32_t doneRows)
{
    std::lock_guard<std::mutex> lock(form_.mutex_);
    auto& reported = form_.reported_;
    for (size_t row = 0; row < size_t(kRows); ++row) {
        // A row without a text is skipped together with its value, so a new value needs a text as
        // well.
        if (texts == nullptr || texts[row] == nullptr)
            continue;
        reported.texts[row] = texts[row];
        // A negative value changes only the text (and keeps a value not shown yet).
        if (values != nullptr && values[row] >= 0)
            reported.values[row] = std::min(values[row], 1.0);
        reported.barChanged[row] = true;
    }
    if (doneRows < 0)
        return;
    const size_t done = std::min(size_t(doneRows), reported.lines.size());
    for (size_t line = 0; line < reported.lines.size(); ++line)
        reported.lines[line].done = line < done;
    reported.scrollRow = int32_t(done);
    reported.linesChanged = true;
}

void VUXProgressDialog::SetProgressAnsi(const double values[kRows], const char* const texts[kRows], int32_t doneRows)
{
    std::array<std::string, kRows> converted;
    // Null from the start, so rows without a text reach SetProgress as null and are skipped there.
    std::array<const char*, kRows> pointers{};
    for (size_t row = 0; row < size_t(kRows); ++row) {
        if (texts == nullptr || texts[row] == nullptr)
            continue;
        AssignUtf8FromAnsi(converted[row], texts[row]);
        pointers[row] = converted[row].c_str();
    }
    SetProgress(values, pointers.data(), doneRows);
}

bool VUXProgressDialog::TakeCancelRequest(int32_t row)
{
    if (row < 0 || row >= kRows)
        return false;
    // Reads and clears in one step, so a press is reported once and one made at the same moment is
    // not lost.
    return cancelRequested[size_t(row)].exchange(false, std::memory_order_acq_rel);
}

void VUXProgressDialog::SetTitle(const std::string& text)
{
    std::lock_guard<std::mutex> lock(form_.mutex_);
    form_.reported_.title = text;
    form_.reported_.titleChanged = true;
}

void VUXProgressDialog::SetBusyMode(bool on, int32_t step)
{
    std::lock_guard<std::mutex> lock(form_.mutex_);
    form_.reported_.busy = on;
    form_.reported_.busyStep = step;
    form_.reported_.busyChanged = true;
}

void VUXProgressDialog::RequestCancel(int32_t row)
{
    if (row >= 0 && row < kRows)
        cancelRequested[size_t(row)].store(true, std::memory_order_release);
}

bool VUXProgressDialog::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code == OV::VUX::ControlNotice::kGestureBegan || code == OV::VUX::ControlNotice::kGestureEnded)
        return false;
    const auto& ids = VUXProgressDialogForm::kCancelIds;
    const auto found = std::find(ids.begin(), ids.end(), controlId);
    // The place of the id in kCancelIds is the row: the third id cancels row 2.
    if (found != ids.end())
        RequestCancel(int32_t(found - ids.begin()));
    return true;
}

bool VUXProgressDialog::onEvent(int32_t code, void* record, intptr_t extra)
{
    const bool handled = Dialog::onEvent(code, record, extra);
    if (code == OV::UIA::WindowEvent::kCreated) {
        // What the job reported before the window came (its activity, and a
        // title it set after it) is kept for the form: shown as it stands.
        form_.ApplyReported();
        // The minimum show time counts from here, after the first content is in place.
        shownAt.store(progressDialogClock().now(), std::memory_order_release);
    }
    return handled;
}

bool VUXProgressDialog::CloseWhenDue()
{
    if (closeRequested.load(std::memory_order_acquire) == 0)
        return false;
    const int64_t shownFor =
        (progressDialogClock().now() - shownAt.load(std::memory_order_acquire)) / OV::UIA::MonotonicClock::kTicksPerMillisecond;
    // The UI thread never sleeps the rest of the half second: a later tick closes it.
    if (shownFor < minimumShowMs || !endDialog())
        return false;
    // Cleared only after endDialog has succeeded; a refused close is tried again on the next timer
    // event.
    closeRequested.store(0, std::memory_order_release);
    return true;
}
