/*
 * Runs the password prompt modally and hands back the typed text as bytes. AskPassword builds the
 * dialog, records it as the open one, runs it and turns its result into a password or nothing. The
 * OK handler checks the input in set mode, converts it with PasswordBytes and ends the dialog. The
 * mode decides whether the retype controls show, whether OK compares the two texts, and what
 * closing the box returns.
 */
#include "tessaroui/dialogs/PasswordDialog.h"

#include "formats/files/BPathElement.h"
#include "gp/MessageBox.h"
#include "tessaroui/dialogs/ModalDialogs.h"
#include "uia/WindowProperties.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/TextEditControl.h"

#include <utility>

namespace {

// Does not own the dialog, which lives on the stack of AskPassword.
PasswordDialog* openPasswordDialog = nullptr;

// On the UI thread, over the dialog.
int32_t ask(std::string_view text, int32_t buttons, int32_t icon)
{
    return OV::GP::showMessageBox(text.data(), text.size(), buttons, OV::GP::kButtonNo, icon, nullptr);
}

} // namespace

std::string PasswordBytes(const std::string& utf8)
{
    std::string ansi;
    AssignAnsiFromUtf8(ansi, utf8);
    std::string back;
    // Converting back shows whether anything was lost. A character the code page lacks comes back
    // as '_', the texts differ, and the UTF-8 is used.
    AssignUtf8FromAnsi(back, ansi.c_str());
    return back == utf8 ? ansi : utf8;
}

void PasswordDialogForm::initialize()
{
    if (isInitialised()) return;
    OV::VUX::Form::initialize();
    const bool shown = !dialog_.IsCheckMode();
    auto show = [shown](OV::VUX::Control* control) {
        if (control == nullptr) return;
        control->setVisible(shown);
        control->setEnabled(shown);
    };
    show(findControl(kRetypeId));
    show(findControl(kRetypeFrameId));
    for (int32_t id : kRetypeCaptionIds) show(findControl(id));
}

PasswordDialog::PasswordDialog(OV::VUX::ResourceManager* resources, bool checkMode)
    : Dialog(nullptr, nullptr, true)
    , checkMode_(checkMode)
    , form_(*this)
{
    setResourceManager(resources);
    form_.setResourceManager(resources);
    OV::VUX::FormManager* manager = formManager();
    if (manager == nullptr) return;
    // The form's initialize asks the dialog for its mode, so checkMode_ must be set before this.
    formLoaded_ = manager->appendFormFromResource(&form_, PasswordDialogForm::kFormId, true);
    if (!formLoaded_) return;
    for (const int32_t id : {PasswordDialogForm::kOkId, PasswordDialogForm::kCancelId})
        if (OV::VUX::Control* control = form_.findControl(id)) control->addListener(this);
}

PasswordDialog::~PasswordDialog()
{
    if (OV::VUX::FormManager* manager = formManager(); formLoaded_ && manager != nullptr) manager->removeForm(&form_);
    setResourceManager(nullptr);
}

std::string PasswordDialog::editText(int32_t id) const
{
    const auto* edit = dynamic_cast<const OV::VUX::TextEditControl*>(form_.findControl(id));
    return edit != nullptr ? edit->getText() : std::string();
}

void PasswordDialog::End(int32_t result)
{
    result_ = result;
    endDialog();
}

bool PasswordDialog::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    if (controlId == PasswordDialogForm::kCancelId) {
        End(kCancel);
        return true;
    }
    if (controlId != PasswordDialogForm::kOkId) return false;
    const std::string typed = editText(PasswordDialogForm::kPasswordId);
    if (!checkMode_) {
        const std::string retyped = editText(PasswordDialogForm::kRetypeId);
        // Compared as typed, before any conversion. A mismatch leaves the dialog open for another
        // try.
        if (typed != retyped) {
            ask(kMismatchText, OV::GP::kButtonsOK, OV::GP::kIconError);
            return true;
        }
        // Only "Yes" lets an empty pair through; check mode accepts an empty text without asking.
        if (typed.empty() && ask(kRemoveText, OV::GP::kButtonsYesNo, OV::GP::kIconQuestion) != OV::GP::kButtonYes)
            return true;
    }
    // Stored before End, so that a result of kOk comes with its password.
    password_ = PasswordBytes(typed);
    End(kOk);
    return true;
}

std::optional<std::string> AskPassword(OV::VUX::ResourceManager* resources, bool checkMode)
{
    PasswordDialog dialog(resources, checkMode);
    if (!dialog.IsReady()) return std::nullopt;
    OV::UIA::WindowProperties properties;
    properties.setTitle(PasswordDialog::kTitle);
    {
        // Also when the run ends by an exception.
        struct Shown {
            PasswordDialog* outer;
            // Puts back the pointer that was set before this run, so a nested prompt gives way to
            // the outer one and not to null.
            ~Shown() { openPasswordDialog = outer; }
        } shown{std::exchange(openPasswordDialog, &dialog)};
        // A dialog that could not open was never answered: a cancel.
        if (RunDialogModalCounted(dialog, properties) < 0) return std::nullopt;
    }
    switch (dialog.GetResult()) {
    case PasswordDialog::kOk: return dialog.GetPassword();
    case PasswordDialog::kCancel: return std::nullopt;
    // Closed without an answer. In set mode an empty text would mean removing the password, so
    // nothing is returned there.
    default: return checkMode ? std::optional<std::string>(std::string()) : std::nullopt;
    }
}

PasswordDialog* OpenPasswordDialog()
{
    return openPasswordDialog;
}
