#include "tessaroui/dialogs/ModNameDialog.h"

#include "formats/files/BPathElement.h"
#include "tessaroui/dialogs/ModalDialogs.h"
#include "tessaroui/dialogs/OptionalAnsiString.h"
#include "uia/WindowProperties.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/TextEditControl.h"

#include <utility>

namespace {

ModNameDialog* openModNameDialog = nullptr;

} // namespace

ModNameDialog::ModNameDialog(OV::VUX::ResourceManager* resources, const char* currentName)
    : Dialog(nullptr, nullptr, true)
{
    setResourceManager(resources);
    form_.setResourceManager(resources);
    OV::VUX::FormManager* manager = formManager();
    if (manager == nullptr) return;
    formLoaded_ = manager->appendFormFromResource(&form_, ModNameDialogForm::kFormId, true);
    if (!formLoaded_) return;
    for (const int32_t id : {ModNameDialogForm::kOkId, ModNameDialogForm::kCancelId})
        if (OV::VUX::Control* control = form_.findControl(id)) control->addListener(this);
    auto* edit = dynamic_cast<OV::VUX::TextEditControl*>(form_.findControl(ModNameDialogForm::kNameId));
    if (edit != nullptr && currentName != nullptr) {
        std::string utf8;
        AssignUtf8FromAnsi(utf8, currentName);
        edit->setText(utf8);
    }
}

ModNameDialog::~ModNameDialog()
{
    if (OV::VUX::FormManager* manager = formManager(); formLoaded_ && manager != nullptr) manager->removeForm(&form_);
    setResourceManager(nullptr);
}

std::string ModNameDialog::GetName() const
{
    const auto* edit = dynamic_cast<const OV::VUX::TextEditControl*>(form_.findControl(ModNameDialogForm::kNameId));
    return edit != nullptr ? OptionalAnsiString(edit->getText().c_str()).GetString() : std::string();
}

bool ModNameDialog::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    if (controlId != ModNameDialogForm::kOkId && controlId != ModNameDialogForm::kCancelId) return false;
    result_ = controlId == ModNameDialogForm::kOkId ? kOk : kCancel;
    endDialog();
    return true;
}

std::optional<std::string> AskModulatorName(OV::VUX::ResourceManager* resources, const std::string& currentName)
{
    ModNameDialog dialog(resources, currentName.c_str());
    if (!dialog.IsReady()) return std::nullopt;
    OV::UIA::WindowProperties properties;
    properties.setTitle(ModNameDialog::kTitle);
    {
        // Also when the run ends by an exception.
        struct Shown {
            ModNameDialog* outer;
            ~Shown() { openModNameDialog = outer; }
        } shown{std::exchange(openModNameDialog, &dialog)};
        if (RunDialogModal(dialog, properties) < 0) return std::nullopt;
    }
    if (dialog.GetResult() != ModNameDialog::kOk) return std::nullopt;
    return dialog.GetName();
}

ModNameDialog* OpenModNameDialog()
{
    return openModNameDialog;
}
