/*
 * Edits one output channel on a working copy. LoadOutput copies name, width and targets from the
 * engine into the form's fields, the control events change those fields, ShowOutput redraws from
 * them, and ApplyOutput writes them back. OK applies the copy and Cancel drops it, but channels
 * already applied by previous or next stay changed. In targets, a value from 0 up is a device
 * output, kNotConnected (128) is a channel without one, and -1 marks entries beyond the width.
 */
#include "tessaroui/dialogs/OutputDialog.h"

#include "engine/face/BEngineOperations.h"
#include "engine/editing/OutputChannelEdits.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "gp/MessageBox.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "uia/BMessage.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/lists/ListControl2.h"
#include "vux/core/src/menus/PopupMenu.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

BOutputConfiguration* dialogOutputs(BEngine& engine)
{
    // Looked up again by each method that needs it and never kept; null while there is no rack.
    BBank* rack = FaceOf(engine).GetRack();
    return rack != nullptr ? &rack->GetOutputConfiguration() : nullptr;
}

} // namespace

void OutputDialogForm::LoadOutput(int32_t index)
{
    BOutputConfiguration* outputs = dialogOutputs(engine_);
    // Asking for the channel already loaded does nothing, so pending edits are not overwritten.
    // The range check must stay ahead of the access to partitions below.
    if (outputs == nullptr || index == output || index < 0 || index > 127) return;
    const BOutputConfiguration::OutputPartition& partition = outputs->partitions[index];
    if (index >= outputs->GetUsedOutputCount() || partition.numChannels < 1) return;
    output = index;
    channelCount = partition.numChannels;
    name = partition.name;
    // The channels of an output lie side by side in channelMap. With first 4 and a width of 2,
    // targets[0] and targets[1] take entries 4 and 5, and the rest become -1.
    const int32_t first = outputs->FirstChannelOf(index);
    for (int32_t c = 0; c < 128; ++c)
        targets[c] = c < channelCount && first + c < 128 ? outputs->channelMap[first + c] : -1;
}

void OutputDialogForm::SetChannelCount(int32_t count)
{
    // A count of 0 becomes 1 and 40 becomes 16.
    count = std::clamp(count, 1, 16);
    // Growing from 2 to 4 leaves targets 0 and 1 alone and sets 2 and 3 to not connected.
    // Shrinking overwrites the dropped targets with -1, so growing again does not bring them back.
    for (int32_t c = channelCount; c < count; ++c) targets[c] = kNotConnected;
    for (int32_t c = count; c < 128; ++c) targets[c] = -1;
    channelCount = count;
}

void OutputDialogForm::SetTarget(int32_t channel, int32_t target)
{
    if (channel >= 0 && channel < channelCount) targets[channel] = target;
}

bool OutputDialogForm::ApplyOutput()
{
    BOutputConfiguration* outputs = dialogOutputs(engine_);
    if (outputs == nullptr || output < 0 || output > 127) return false;
    if (outputs->partitions[output].numChannels < 1) return false;
    // Only growth needs free channels: going from 2 to 6 takes 4, while shrinking gives a negative
    // difference.
    const int32_t old = outputs->partitions[output].numChannels;
    // Checked before anything changes: a refused count keeps the targets and
    // the name of this channel and of the ones after it.
    if (channelCount - old > outputs->GetFreeChannelCount()) {
        BMessage::ShowMessageBox("", kNotEnoughChannels, OV::GP::kIconError, OV::GP::kButtonsOK, OV::GP::kButtonOK);
        return false;
    }
    // An unchanged width skips the resize, and the resize itself can still refuse.
    if (channelCount != old && !ResizeOutputChannel(engine_, output, channelCount)) {
        BMessage::ShowMessageBox("", kNotEnoughChannels, OV::GP::kIconError, OV::GP::kButtonsOK, OV::GP::kButtonOK);
        return false;
    }
    // The mapping follows the resize, so that added channels exist before they get their targets.
    const int32_t first = outputs->FirstChannelOf(output);
    for (int32_t c = 0; c < channelCount && first + c < 128; ++c) SetDeviceMapping(engine_, first + c, targets[c]);
    if (name != outputs->partitions[output].name) SetOutputName(engine_, output, name);
    return true;
}

bool OutputDialogForm::Step(bool next)
{
    BOutputConfiguration* outputs = dialogOutputs(engine_);
    if (outputs == nullptr || output < 0) return false;
    const int32_t used = outputs->GetUsedOutputCount();
    const int32_t to = next ? output + 1 : output - 1;
    if (to < 0 || to >= used) return false;
    // Applied before loading, since LoadOutput overwrites the fields. A refusal keeps the edits in
    // the form and the current channel shown.
    if (!ApplyOutput()) return false;
    LoadOutput(to);
    return true;
}

std::string OutputDialogForm::ChannelLine(int32_t channel, int32_t deviceOutputs) const
{
    char number[16];
    std::snprintf(number, sizeof number, "%02d", channel + 1);
    const int32_t target = channel >= 0 && channel < 128 ? targets[channel] : -1;
    // kNotConnected is tested first, because with more than 128 device outputs it would pass as a
    // real one. With 2 device outputs, target 1 reads "Output 2" and target 5 is unavailable.
    std::string text = target == kNotConnected ? "-- not connected --"
                       : target >= 0 && target < deviceOutputs ? "Output " + std::to_string(target + 1)
                                                               : "<unavailable hardware output>";
    return std::string(number) + " " + text;
}

void OutputDialogForm::initialize()
{
    OV::VUX::Form::initialize();
    for (const int32_t id : {kNameId, kCountId, kPreviousId, kNextId, kAssignMenuId, kListId})
        if (OV::VUX::Control* control = findControl(id)) control->addListener(this);
    if (auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(findControl(kAssignMenuId))) {
        OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
        popup.clear();
        // The item's id is the device output counted from 0, its text counts from 1: "Output 1"
        // has id 0. The id goes to SetTarget unchanged, as does kNotConnected below.
        for (int32_t d = 0; d < deviceOutputs_; ++d) popup.addItem("Output " + std::to_string(d + 1), d);
        popup.addSeparator();
        popup.addItem("-- not connected --", kNotConnected);
    }
    if (auto* list = dynamic_cast<OV::VUX::ListControl2*>(findControl(kListId))) {
        list->setColumnCount(2);
        list->setSelectionMode(0);
    }
    ShowOutput();
}

void OutputDialogForm::ShowOutput()
{
    if (auto* edit = dynamic_cast<OV::VUX::TextEditControl*>(findControl(kNameId))) edit->setText(name);
    if (auto* edit = dynamic_cast<OV::VUX::TextEditControl*>(findControl(kCountId)))
        edit->setText(std::to_string(channelCount));
    auto* list = dynamic_cast<OV::VUX::ListControl2*>(findControl(kListId));
    if (list == nullptr) return;
    list->clearRows();
    for (int32_t c = 0; c < channelCount; ++c) {
        const std::string line = ChannelLine(c, deviceOutputs_);
        const int32_t row = list->addRow();
        // Splits the line at fixed places: "03 Output 5" gives "03" and "Output 5". This relies on
        // a channel number of two digits and one space.
        list->setCellText(row, 0, line.substr(0, 2));
        list->setCellText(row, 1, line.substr(3));
    }
    list->setColumn(0, "ch#", 40);
    // Takes the width the first column leaves, but at least 40: a list 300 wide gives 259.
    list->setColumn(1, "physical out", std::max(list->getRect().width() - 41, 40));
    list->dataChanged();
    list->invalidate(0);
}

bool OutputDialogForm::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    switch (controlId) {
    case kNameId:
        if (auto* edit = dynamic_cast<OV::VUX::TextEditControl*>(findControl(kNameId))) name = edit->getText();
        return true;
    case kCountId:
        if (auto* edit = dynamic_cast<OV::VUX::TextEditControl*>(findControl(kCountId))) {
            char* end = nullptr;
            const long count = std::strtol(edit->getText().c_str(), &end, 10);
            if (end != edit->getText().c_str()) SetChannelCount(int32_t(count));
        }
        // Puts the count in force back into the edit, whatever was typed.
        ShowOutput();
        return true;
    case kPreviousId:
    case kNextId:
        if (Step(controlId == kNextId)) ShowOutput();
        return true;
    case kAssignMenuId: {
        auto* list = dynamic_cast<OV::VUX::ListControl2*>(findControl(kListId));
        auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(findControl(kAssignMenuId));
        if (list == nullptr || menu == nullptr) return true;
        OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
        const OV::VUX::PopupMenu::Item* item = popup.getItem(popup.selectedIndex());
        // The rows are added in channel order, so the selected row's number is the channel.
        // Nothing is assigned without both a chosen item and a selected row.
        if (item != nullptr && list->getSelectedRow() >= 0) SetTarget(list->getSelectedRow(), int32_t(item->id));
        ShowOutput();
        return true;
    }
    default: return false;
    }
}

OutputDialog::OutputDialog(OV::VUX::ResourceManager* resources, BEngine& engine, int32_t output, int32_t deviceOutputs)
    : Dialog(nullptr, nullptr, true)
    , form_(engine, deviceOutputs)
{
    // Loaded before the form is appended, so that the fields are filled when initialize shows
    // them.
    form_.LoadOutput(output);
    setResourceManager(resources);
    form_.setResourceManager(resources);
    OV::VUX::FormManager* manager = formManager();
    if (manager == nullptr) return;
    formLoaded_ = manager->appendFormFromResource(&form_, OutputDialogForm::kFormId, true);
    for (const int32_t id : {kOkId, kCancelId})
        if (OV::VUX::Control* button = formLoaded_ ? form_.findControl(id) : nullptr) button->addListener(this);
}

OutputDialog::~OutputDialog()
{
    // The manager was given a pointer to a member of this dialog, so the form is taken out before
    // that member is destroyed.
    if (OV::VUX::FormManager* manager = formManager(); formLoaded_ && manager != nullptr) manager->removeForm(&form_);
    setResourceManager(nullptr);
}

bool OutputDialog::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    if (controlId == kOkId) {
        // On a refusal the event still counts as handled, and the result stays 0.
        if (!form_.ApplyOutput()) return true;
        result_ = 1;
    } else if (controlId == kCancelId) {
        result_ = 2;
    } else {
        return false;
    }
    endDialog();
    return true;
}
