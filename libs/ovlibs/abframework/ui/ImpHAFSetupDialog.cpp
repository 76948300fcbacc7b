#include "abframework/ui/ImpHAFSetupDialog.h"

#include "abframework/InterfaceHAF.h"
#include "gp/FatalError.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/FormManager.h"

namespace OV::AB {

ImpHAFSetupDialog::ImpHAFSetupDialog(InterfaceHAF& host, VUX::ManagerContainer* parent, uint32_t pageFlags,
                                     std::string title)
    : Dialog(parent, nullptr, true), host_(host), title_(std::move(title)), form_(*this, host, pageFlags)
{
}

ImpHAFSetupDialog::~ImpHAFSetupDialog()
{
    form_.release();
    if (VUX::FormManager* manager = formManager(); manager != nullptr && manager->getFormRect(&form_) != nullptr)
        manager->removeForm(&form_);
    // The fonts and pictures go with this object, before the dialog part.
    setResourceManager(nullptr);
}

void ImpHAFSetupDialog::prepare()
{
    VUX::FormManager* manager = formManager();
    if (manager == nullptr || manager->getFormRect(&form_) != nullptr) return;
    if (!resources_.isLoaded() && !resources_.load(kPictureSet, kFontSet))
        GP::reportFatalError(__FILE__, __LINE__, "The audio settings dialog's fonts and pictures are missing");
    setResourceManager(&resources_);
    form_.setResourceManager(&resources_);
    if (!manager->appendFormFromResource(&form_, MainSetupForm::kFormId, true))
        GP::reportFatalError(__FILE__, __LINE__, "The audio settings form is missing");
}

int32_t ImpHAFSetupDialog::run()
{
    // Before the Audio page opens a device of its own where none is current.
    const SetupDialogSnapshot opened = SetupDialogSnapshot::take(host_);
    prepare();
    result_ = -1;
    UIA::WindowProperties properties;
    properties.setTitle(title_.empty() ? kTitle : title_);
    runModal(properties);
    // Reopening the saved device would restart a device the user left alone
    // (a recording begins anew) or drop the one the program chose itself.
    if (result_ == 0)
        opened.restore(host_);
    else
        host_.saveSettings();
    return result_;
}

void ImpHAFSetupDialog::accept()
{
    if (result_ >= 0) return;
    result_ = 1;
    endDialog();
}

void ImpHAFSetupDialog::cancel()
{
    if (result_ >= 0) return;
    result_ = 0;
    endDialog();
}

bool ImpHAFSetupDialog::onEvent(int32_t code, void* record, intptr_t extra)
{
    const bool handled = Dialog::onEvent(code, record, extra);
    // Escape ends the native dialog itself: with Cancel's result. The close
    // box leaves -1, which keeps the changes as OK does.
    if (code == UIA::WindowEvent::kCancelQuery && record != nullptr &&
        static_cast<UIA::QueryRecord*>(record)->allow && result_ < 0)
        result_ = 0;
    return handled;
}

int32_t showAudioMidiSettingsDialog(InterfaceHAF& host, VUX::ManagerContainer* parent, const std::string& title,
                                    uint32_t pageFlags)
{
    ImpHAFSetupDialog dialog(host, parent, pageFlags, title);
    return dialog.run();
}

} // namespace OV::AB
