/*
 * Keeps one settings object in step with four text fields and hands it to a packing job that works
 * in the background. Control notices write into the settings, ShowSettings copies them back to the
 * fields, and TakeFields reads the fields once more before a packing starts or a settings file is
 * named or written. The job's progress is polled: each toolkit tick compares its state with what
 * is on screen and updates the status line and the two buttons. The message of the last save or
 * load shares that status line and takes precedence over the job's own text while no packing runs.
 */
#include "tessaroui/browser/BrowserCreateLib.h"

#include "formats/files/BPath.h"
#include "formats/patch/LibraryCreationSettingsFile.h"
#include "tessaroui/dialogs/CustomFileDialog.h"
#include "tessaroui/panels/PanelFormServices.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/menus/MenuHost.h"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <utility>

BrowserCreateLib::~BrowserCreateLib()
{
    // A packing under way ends with the page; what it staged goes.
    job_.Cancel();
    // Cancelling is a request, and the job can still be running afterwards, so the destructor
    // waits here before the members are destroyed.
    job_.Wait();
}

void BrowserCreateLib::initialize()
{
    // A second run would repeat the addListener calls below.
    if (isInitialised()) return;
    Module::initialize();
    AttachControl(sourceEdit_, kSourceEditId);
    AttachControl(destinationEdit_, kDestinationEditId);
    AttachControl(libraryNameEdit_, kLibraryNameId);
    AttachControl(monolithNameEdit_, kMonolithNameId);
    AttachControl(create_, kCreateId);
    AttachControl(cancel_, kCancelId);
    // These buttons have no member to attach, so the page registers itself as their listener and
    // tells them apart by id in onControlEvent.
    for (const int32_t id : {kSaveSettingsId, kLoadSettingsId})
        if (OV::VUX::Control* control = findControl(id)) control->addListener(this);
    // Null when the form has no such control or it is of another type, hence the null checks
    // wherever the status line is used.
    status_ = dynamic_cast<OV::VUX::TextEditControl*>(findControl(kStatusId));
    if (status_ != nullptr) {
        status_->setWordWrap(true);
        status_->setEnabled(false);
    }
    for (const int32_t id : {kClearSourceId, kChooseSourceId, kClearDestinationId, kChooseDestinationId})
        if (OV::VUX::Control* control = findControl(id)) control->addListener(this);
    // Nothing can be cancelled yet; ShowProgress enables the button while a packing runs.
    if (cancel_ != nullptr) cancel_->setEnabled(false);
    ShowSettings();
}

void BrowserCreateLib::ShowSettings()
{
    if (sourceEdit_ != nullptr) sourceEdit_->setText(settings_.sourceFolder);
    if (destinationEdit_ != nullptr) destinationEdit_->setText(settings_.destinationFolder);
    if (libraryNameEdit_ != nullptr) libraryNameEdit_->setText(settings_.libraryName);
    if (monolithNameEdit_ != nullptr) monolithNameEdit_->setText(settings_.monolithName);
}

void BrowserCreateLib::TakeFields()
{
    // Pairs each field with a pointer to its setting, so the assignment reaches settings_ itself
    // and not a copy. A field missing from the form leaves its setting alone.
    for (const auto& [edit, text] : {std::pair{sourceEdit_, &settings_.sourceFolder},
                                     std::pair{destinationEdit_, &settings_.destinationFolder},
                                     std::pair{libraryNameEdit_, &settings_.libraryName},
                                     std::pair{monolithNameEdit_, &settings_.monolithName}})
        if (edit != nullptr) *text = edit->getText();
}

bool BrowserCreateLib::Create()
{
    TakeFields();
    // When the job does not start, the note and the buttons stay as they are.
    if (!job_.Start(settings_)) return false;
    // StatusText returns the note again as soon as the job stops, so an old "Settings saved" left
    // here would hide the outcome of this packing.
    note_.clear();
    if (cancel_ != nullptr) cancel_->setEnabled(true);
    if (create_ != nullptr) create_->setEnabled(false);
    ShowProgress();
    return true;
}

void BrowserCreateLib::Cancel()
{
    job_.Cancel();
    // Shows "Cancelling..." at once instead of at the next tick.
    ShowProgress();
}

bool BrowserCreateLib::SaveSettingsTo(const BPath& file)
{
    TakeFields();
    // The writer returns the reason for a failure, and an empty string means success; the reader
    // used by LoadSettingsFrom follows the same convention.
    const std::string failed = packaging::WriteLibraryCreationSettings(file, settings_);
    note_ = failed.empty() ? fmt::format("Settings saved to \"{}\".", file.GetFileName().ToString()) : failed;
    ShowProgress();
    return failed.empty();
}

bool BrowserCreateLib::LoadSettingsFrom(const BPath& file)
{
    const std::string refused = packaging::ReadLibraryCreationSettings(file, settings_);
    note_ = refused.empty() ? fmt::format("Settings loaded from \"{}\".", file.GetFileName().ToString())
                            : refused + " The fields are as they were.";
    // The edit fields are rewritten on success alone, which is what the refusal message promises.
    if (refused.empty()) ShowSettings();
    ShowProgress();
    return refused.empty();
}

std::string BrowserCreateLib::StatusText() const
{
    // One snapshot serves all the tests below, so the answer cannot mix two moments of a running
    // job.
    const packaging::PackProgress progress = job_.GetProgress();
    if (!note_.empty() && !progress.running) return note_;
    if (progress.state.state == 0) return std::string();
    if (progress.running && progress.cancelling) return "Cancelling...";
    // A step without a name falls back to the job's message. The fraction is rounded to the
    // nearest percent: 0.426 gives 43%.
    if (progress.running)
        return fmt::format("{} ({}%)", progress.step.empty() ? progress.state.message : progress.step,
                           int(std::lround(progress.done * 100.0)));
    // The first failure is appended unless the message already contains it, so the same reason is
    // not shown twice.
    if (progress.failures.empty() || progress.state.message.find(progress.failures.front()) != std::string::npos)
        return progress.state.message;
    return fmt::format("{} {}", progress.state.message, progress.failures.front());
}

void BrowserCreateLib::ShowProgress()
{
    const std::string text = StatusText();
    // Ticks call this over and over; comparing with the last text shown means the control is set
    // only when the wording changes.
    if (text != shownStatus_) {
        shownStatus_ = text;
        if (status_ != nullptr) status_->setText(text);
    }
    const packaging::PackProgress progress = job_.GetProgress();
    const bool cancellable = progress.running && !progress.cancelling;
    if (cancel_ != nullptr && cancel_->isEnabled() != cancellable) cancel_->setEnabled(cancellable);
    // Enabled while running, or disabled while idle, is the wrong state, so equality of the two
    // flags is the cue to flip the button.
    if (create_ != nullptr && create_->isEnabled() == progress.running) create_->setEnabled(!progress.running);
}

bool BrowserCreateLib::onEvent(int32_t event, void* record, intptr_t extra)
{
    // Ticks before initialize are skipped here, but the event goes on to the base class in either
    // case.
    if (event == OV::VUX::ToolkitEvent::kTick && isInitialised()) ShowProgress();
    return Module::onEvent(event, record, extra);
}

void BrowserCreateLib::ChooseFolder(std::string& folder, const char* title)
{
    auto* forms = dynamic_cast<PanelFormServices*>(OV::VUX::DETAIL::formManagerOf(this));
    const BPath chosen = BrowseForFolder(forms != nullptr ? forms->Forms().getWindowingFrame() : nullptr,
                                         getResourceManager(), BPath(), title);
    std::filesystem::path plain;
    // The setting changes only when a folder was chosen and it has a file-system path, so a
    // cancelled dialog keeps the old one.
    if (!chosen.IsEmpty() && chosen.ToFileSystemPath(plain)) folder = plain.string();
}

BPath BrowserCreateLib::ChooseSettingsFile(int32_t kind)
{
    auto* forms = dynamic_cast<PanelFormServices*>(OV::VUX::DETAIL::formManagerOf(this));
    CustomFileDialog dialog(forms != nullptr ? forms->Forms().getWindowingFrame() : nullptr, getResourceManager());
    dialog.SetKind(kind);
    // The proposed file name is built from the library name, so the fields are read first to pick
    // up the current one.
    TakeFields();
    const BPath proposed(packaging::LibraryCreationSettingsFileName(settings_.libraryName).c_str(), false);
    return dialog.Show(proposed) ? dialog.GetResultPath(0) : BPath();
}

// Returns false on all paths, for notices it has acted on too.
bool BrowserCreateLib::onControlEvent(int32_t controlId, int32_t code, void* /*data*/)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    const auto textOf = [](const OV::VUX::TextEditControl* edit) { return edit != nullptr ? edit->getText() : ""; };
    switch (controlId) {
    case kSourceEditId: settings_.sourceFolder = textOf(sourceEdit_); break;
    case kDestinationEditId: settings_.destinationFolder = textOf(destinationEdit_); break;
    case kLibraryNameId: settings_.libraryName = textOf(libraryNameEdit_); break;
    case kMonolithNameId: settings_.monolithName = textOf(monolithNameEdit_); break;
    // The setting is emptied first and the fields are then redrawn from the settings; clearing the
    // field alone would leave the old folder in settings_.
    case kClearSourceId: settings_.sourceFolder.clear(); ShowSettings(); break;
    case kClearDestinationId: settings_.destinationFolder.clear(); ShowSettings(); break;
    case kChooseSourceId: ChooseFolder(settings_.sourceFolder, "choose source folder"); ShowSettings(); break;
    case kChooseDestinationId:
        ChooseFolder(settings_.destinationFolder, "choose destination folder");
        ShowSettings();
        break;
    case kCreateId: Create(); break;
    case kCancelId: Cancel(); break;
    case kSaveSettingsId:
        if (const BPath file = ChooseSettingsFile(CustomFileDialog::kKindSaveTextFile); !file.IsEmpty())
            SaveSettingsTo(file);
        break;
    case kLoadSettingsId:
        if (const BPath file = ChooseSettingsFile(CustomFileDialog::kKindLocateTextFile); !file.IsEmpty())
            LoadSettingsFrom(file);
        break;
    default: return false;
    }
    return false;
}
