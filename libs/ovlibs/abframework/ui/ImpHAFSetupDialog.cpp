#include "abframework/ui/ImpHAFSetupDialog.h"

#include "abframework/AudioDevice.h"
#include "abframework/AudioDriver.h"
#include "abframework/InterfaceHAF.h"
#include "gp/FatalError.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/lists/ListControl2.h"
#include "vux/core/src/lists/ListEvents.h"

#include <string>

namespace OV::AB {

namespace setup_dialog_detail {

enum Column : int32_t { kNameColumn = 0, kDriverColumn = 1, kColumnCount = 2 };

// The form's control of that id when it is of that kind; the program's own
// form lacking it is past mending.
VUX::Control* requireControl(VUX::Form& form, int32_t id, const std::string& typeName)
{
    VUX::Control* control = form.findControl(id);
    if (control == nullptr || control->getTypeName() != typeName)
        GP::reportFatalError(__FILE__, __LINE__,
                             ("The audio settings form has no " + typeName + " " + std::to_string(id)).c_str());
    return control;
}

} // namespace setup_dialog_detail

ImpHAFSetupDialog::ImpHAFSetupDialog(InterfaceHAF& host, VUX::ManagerContainer* parent)
    : Dialog(parent, nullptr, true), host_(host)
{
}

ImpHAFSetupDialog::~ImpHAFSetupDialog()
{
    if (VUX::FormManager* manager = formManager(); manager != nullptr && manager->getFormRect(&form_) != nullptr)
        manager->removeForm(&form_);
    form_.release();
    // The fonts and pictures go with this object, before the dialog part.
    setResourceManager(nullptr);
}

void ImpHAFSetupDialog::prepare()
{
    using namespace setup_dialog_detail;
    VUX::FormManager* manager = formManager();
    if (manager == nullptr || manager->getFormRect(&form_) != nullptr) return;
    if (!resources_.isLoaded() && !resources_.load(kPictureSet, kFontSet))
        GP::reportFatalError(__FILE__, __LINE__, "The audio settings dialog's fonts and pictures are missing");
    setResourceManager(&resources_);
    form_.setResourceManager(&resources_);
    if (!manager->appendFormFromResource(&form_, kFormId, true))
        GP::reportFatalError(__FILE__, __LINE__, "The audio settings form is missing");

    list_ = static_cast<VUX::ListControl2*>(requireControl(form_, kDeviceListId, VUX::ListControl2::getTypeName()));
    const std::string label = VUX::LabelControl::kTypeName;
    auto* nameCaption = static_cast<VUX::LabelControl*>(requireControl(form_, kNameCaptionId, label));
    auto* driverCaption = static_cast<VUX::LabelControl*>(requireControl(form_, kDriverCaptionId, label));
    const std::string switchType = VUX::SwitchControl::kTypeName;
    requireControl(form_, kOkId, switchType)->addListener(this);
    requireControl(form_, kCancelId, switchType)->addListener(this);

    // The captions over the list are its header: each column under its own.
    list_->setColumnCount(kColumnCount);
    list_->setColumn(kNameColumn, nameCaption->getText(), nameCaption->getRect().width());
    list_->setColumn(kDriverColumn, driverCaption->getText(), driverCaption->getRect().width());
    list_->addListener(this);
}

void ImpHAFSetupDialog::fillList()
{
    using namespace setup_dialog_detail;
    devices_ = host_.getAudioDevices();
    list_->setRowCount(rowCount(), false);
    for (int32_t row = 0; row < rowCount(); ++row) {
        HAF::AudioDevice* device = devices_[size_t(row)];
        list_->setCellText(row, kNameColumn, device->getName());
        list_->setCellText(row, kDriverColumn, device->getDriver() != nullptr ? device->getDriver()->getName() : "");
    }
    list_->dataChanged();
}

int32_t ImpHAFSetupDialog::run()
{
    prepare();
    fillList();
    result_ = -1;
    UIA::WindowProperties properties;
    properties.setTitle(kTitle);
    runModal(properties);
    return result_;
}

int32_t ImpHAFSetupDialog::selectedRow() const
{
    for (int32_t row = 0; list_ != nullptr && row < list_->getRowCount(); ++row)
        if (list_->isRowSelected(row))
            return row;
    return -1;
}

void ImpHAFSetupDialog::selectRow(int32_t row)
{
    if (list_ == nullptr || row < -1 || row >= rowCount()) return;
    if (row >= 0) {
        list_->selectCell(row, setup_dialog_detail::kNameColumn, false, false, false);
        return;
    }
    for (int32_t other = 0; other < rowCount(); ++other)
        list_->selectRow(other, false, true);
}

void ImpHAFSetupDialog::accept()
{
    const int32_t row = selectedRow();
    if (row < 0) return;
    host_.chooseAudioDevice(devices_[size_t(row)]);
    result_ = 1;
    endDialog();
}

void ImpHAFSetupDialog::cancel()
{
    result_ = 0;
    endDialog();
}

bool ImpHAFSetupDialog::onEvent(int32_t code, void* record, intptr_t extra)
{
    const bool handled = Dialog::onEvent(code, record, extra);
    // Escape and the close box end the native dialog themselves: with Cancel's result.
    if ((code == UIA::WindowEvent::kCancelQuery || code == UIA::WindowEvent::kCloseQuery) && record != nullptr &&
        static_cast<UIA::QueryRecord*>(record)->allow && result_ < 0)
        result_ = 0;
    return handled;
}

bool ImpHAFSetupDialog::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (result_ >= 0) return false;
    if (code == VUX::ControlNotice::kValueChanged && controlId == kOkId) {
        accept();
        return true;
    }
    if (code == VUX::ControlNotice::kValueChanged && controlId == kCancelId) {
        cancel();
        return true;
    }
    if (code == VUX::ListNotice::kCellPressed && controlId == kDeviceListId && data != nullptr) {
        const auto* info = static_cast<const VUX::ListEventInfo*>(data);
        const auto* press = static_cast<const UIA::MouseButtonRecord*>(info->data);
        if (info->code != UIA::WindowEvent::kMouseButton || press == nullptr || press->click != UIA::kDoubleClick)
            return false;
        selectRow(info->row);
        accept();
        return true;
    }
    return false;
}

bool ImpHAFSetupDialog::SetupForm::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == UIA::WindowEvent::kKeyDown && record != nullptr) {
        const uint32_t key = static_cast<const UIA::KeyRecord*>(record)->key & UIA::kKeyPartMask;
        if (key == UIA::kKeyEnter) {
            dialog_.accept();
            return true;
        }
        if (key == UIA::kKeyEsc) {
            dialog_.cancel();
            return true;
        }
        // The list is all there is to steer by keys: they choose at once,
        // without a click into it first (the window's focus may have gone
        // and come back since).
        if (dialog_.list_ != nullptr && !dialog_.list_->isFocused()) setControlFocus(dialog_.list_, true);
    }
    return Form::onEvent(event, record, extra);
}

} // namespace OV::AB
