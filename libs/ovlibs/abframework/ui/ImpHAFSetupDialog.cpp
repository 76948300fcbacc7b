#include "abframework/ui/ImpHAFSetupDialog.h"

#include "abframework/AudioDevice.h"
#include "abframework/InterfaceHAF.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/detail/PanelItem.h"

namespace OV::AB {

namespace setup_dialog_detail {

// Row controls carry their row's number plus this, so that no id is 0.
constexpr int32_t kFirstRowId = 1;

int32_t rowTop(int32_t row)
{
    return ImpHAFSetupDialog::kRowGap + row * (ImpHAFSetupDialog::kRowHeight + ImpHAFSetupDialog::kRowGap);
}

} // namespace setup_dialog_detail

ImpHAFSetupDialog::ImpHAFSetupDialog(InterfaceHAF& host, VUX::ManagerContainer* parent)
    : Dialog(parent, nullptr, true), host_(host)
{
    form_.setBackgroundMode(VUX::DETAIL::PanelItem::kColourFill);
    form_.setBackgroundColor(kBackgroundColour);
}

ImpHAFSetupDialog::~ImpHAFSetupDialog()
{
    if (VUX::FormManager* manager = formManager(); manager != nullptr && manager->getFormRect(&form_) != nullptr)
        manager->removeForm(&form_);
    form_.release();
}

void ImpHAFSetupDialog::buildRows()
{
    using namespace setup_dialog_detail;
    form_.deleteAllControls();
    devices_ = host_.getAudioDevices();
    selected_ = -1;
    const auto count = int32_t(devices_.size());
    for (int32_t row = 0; row < count; ++row) {
        auto* label = new VUX::LabelControl();
        label->setId(kFirstRowId + row);
        label->setRect({kRowGap, rowTop(row), kRowGap + kRowWidth, rowTop(row) + kRowHeight});
        label->item().setFillMode(VUX::DETAIL::PanelItem::kColourFill);
        label->item().setColour(kRowColour);
        label->setText(devices_[size_t(row)]->getName());
        form_.addControl(label);
    }
    const UIA::Size size{kRowWidth + 2 * kRowGap, rowTop(count)};
    VUX::FormManager* manager = formManager();
    if (manager == nullptr) return;
    // Placed at its size, so that the dialog takes the rows' size.
    if (manager->getFormRect(&form_) == nullptr) {
        form_.setSize(size);
        manager->appendForm(&form_, true);
    } else {
        manager->resizeForm(&form_, size.width, size.height);
    }
}

int32_t ImpHAFSetupDialog::run()
{
    buildRows();
    result_ = -1;
    UIA::WindowProperties properties;
    properties.setTitle(kTitle);
    runModal(properties);
    return result_;
}

void ImpHAFSetupDialog::paintRow(int32_t row)
{
    auto* label = static_cast<VUX::LabelControl*>(form_.findControl(setup_dialog_detail::kFirstRowId + row));
    if (label == nullptr) return;
    if (label->item().setColour(row == selected_ ? kSelectedRowColour : kRowColour)) label->invalidate(0);
}

void ImpHAFSetupDialog::selectRow(int32_t row)
{
    if (row < -1 || row >= rowCount() || row == selected_) return;
    const int32_t previous = selected_;
    selected_ = row;
    if (previous >= 0) paintRow(previous);
    if (row >= 0) paintRow(row);
}

void ImpHAFSetupDialog::accept()
{
    if (selected_ < 0) return;
    host_.chooseAudioDevice(devices_[size_t(selected_)]);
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

bool ImpHAFSetupDialog::RowsForm::onEvent(int32_t event, void* record, intptr_t extra)
{
    using namespace setup_dialog_detail;
    if (event == UIA::WindowEvent::kMouseButton && record != nullptr) {
        const auto* button = static_cast<const UIA::MouseButtonRecord*>(record);
        if (button->button == UIA::kLeftButton && button->click == UIA::kButtonDown) {
            for (int32_t row = 0; row < dialog_.rowCount(); ++row)
                if (button->y >= rowTop(row) && button->y < rowTop(row) + kRowHeight && button->x >= kRowGap &&
                    button->x < kRowGap + kRowWidth)
                    dialog_.selectRow(row);
            return true;
        }
    }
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
    }
    return Form::onEvent(event, record, extra);
}

} // namespace OV::AB
