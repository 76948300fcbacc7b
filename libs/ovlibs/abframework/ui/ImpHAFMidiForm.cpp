/*
 * Lists the host's MIDI slots of one direction and lets the user switch each off or onto a port.
 * Everything shown is read back from the host by refresh, which runs after each change made here
 * and on each device or configuration event, so the form keeps no settings of its own. A press on
 * a status cell opens the menu and remembers the slot; the menu's choice comes back through
 * onControlEvent and goes to applyStatus. The form listens to the host from the end of initialize
 * until release or destruction.
 */
#include "abframework/ui/ImpHAFMidiForm.h"

#include "ab/IInstrument.h"
#include "abframework/InterfaceHAF.h"
#include "abframework/LockedMidiDevice.h"
#include "abframework/MidiDevice.h"
#include "abframework/ui/SetupFormControls.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/ValueEditControl.h"
#include "vux/core/src/lists/ListControl2.h"
#include "vux/core/src/lists/ListEvents.h"
#include "vux/core/src/menus/PopupMenu.h"

#include <list>
#include <map>

namespace OV::AB {

namespace midi_form_detail {

constexpr int32_t kNameWidth = 365;
constexpr int32_t kStatusWidth = 90;
constexpr int32_t kMenuHeight = 200;
// The clock switch shows that it is on in the list's selection colour; off
// it keeps the form's grey.
constexpr uint32_t kClockOffColour = 0xFFC8C8C8;
constexpr uint32_t kClockOnColour = 0xFFA8C4E8;

} // namespace midi_form_detail

ImpHAFMidiForm::~ImpHAFMidiForm()
{
    // Covers a form destroyed without release; after release the flag is false and the listener is
    // not removed twice.
    if (registered_) host_.removeListener(this);
}

void ImpHAFMidiForm::initialize()
{
    using namespace midi_form_detail;
    // A second run would add the listeners again and make a second menu.
    if (isInitialised()) return;
    Form::initialize();
    list_ = requireSetupControl<VUX::ListControl2>(*this, kListId, VUX::ListControl2::getTypeName());
    outputs_ = requireSetupControl<VUX::SwitchControl>(*this, kOutputsId, VUX::SwitchControl::kTypeName);
    inputs_ = requireSetupControl<VUX::SwitchControl>(*this, kInputsId, VUX::SwitchControl::kTypeName);
    clockOut_ = requireSetupControl<VUX::SwitchControl>(*this, kClockOutId, VUX::SwitchControl::kTypeName);
    delayCaption_ = requireSetupControl<VUX::LabelControl>(*this, kDelayCaptionId, VUX::LabelControl::kTypeName);
    delayEdit_ = requireSetupControl<VUX::ValueEditControl>(*this, kDelayEditId, VUX::ValueEditControl::kTypeName);
    // A switch barred by the page flags gets no listener either, so its page cannot be reached
    // through it.
    if ((pageFlags_ & kNoOutputs) != 0)
        disableSetupSwitch(*outputs_);
    else
        outputs_->addListener(this);
    if ((pageFlags_ & kNoInputs) != 0)
        disableSetupSwitch(*inputs_);
    else
        inputs_->addListener(this);
    list_->addListener(this);
    clockOut_->addListener(this);
    delayEdit_->addListener(this);
    list_->setColumnCount(2);
    list_->setColumn(kNameColumn, "Device name", kNameWidth);
    list_->setColumn(kStatusColumn, "Status", kStatusWidth);
    refresh();
    // One of the page's controls, so that the pointer reaches it while open.
    statusMenu_ = new VUX::PopupMenu();
    statusMenu_->setId(kStatusMenuId);
    statusMenu_->setFontId(setup_menu::kFontId);
    statusMenu_->setMaxHeight(kMenuHeight);
    statusMenu_->addListener(this);
    addControl(statusMenu_);
    // Comes last, so that a host event finds the list filled and the menu made.
    host_.addListener(this);
    registered_ = true;
}

void ImpHAFMidiForm::release()
{
    // The menu is closed and the host's events are cut off before the base class releases the
    // form, so neither calls into a form half taken down.
    if (statusMenu_ != nullptr && statusMenu_->isOpen()) statusMenu_->closeAll();
    if (registered_) host_.removeListener(this);
    registered_ = false;
    menuSlot_ = nullptr;
    Form::release();
}

void ImpHAFMidiForm::showPage(int32_t page)
{
    page_ = page;
    refresh();
}

// A stopped slot is "Off". A running one shows the instrument's name for its port, or plain "On"
// if there is no instrument, it names no ports, or this port is not among them: with names for
// ports 0 and 1, a slot on port 2 reads "On".
std::string ImpHAFMidiForm::statusOf(LockedMidiDevice& slot)
{
    if (!slot.isRunning()) return "Off";
    const bool outputs = slot.getType() == HAF::MidiDevice::kOutput;
    std::map<int32_t, std::string> names;
    IInstrument* instrument = host_.getInstrument();
    if (instrument != nullptr && instrument->getMidiPortNames(names, outputs)) {
        const auto name = names.find(slot.getPort());
        if (name != names.end()) return name->second;
    }
    return "On";
}

void ImpHAFMidiForm::refresh()
{
    // showPage may be called before initialize; the page number is kept and the list is filled
    // later.
    if (list_ == nullptr) return;
    inputs_->setState(page_ == 0 ? 1 : 0);
    outputs_->setState(page_ == 1 ? 1 : 0);
    clockOut_->setVisible(page_ == 1);
    clockOut_->setState(host_.getMidiClockOut() ? 1 : 0);
    clockOut_->setBackgroundColor(host_.getMidiClockOut() ? midi_form_detail::kClockOnColour
                                                          : midi_form_detail::kClockOffColour);
    delayCaption_->setVisible(false);
    delayEdit_->setVisible(false);
    const int32_t type = page_ == 0 ? HAF::MidiDevice::kInput : HAF::MidiDevice::kOutput;
    std::list<LockedMidiDevice*> slots;
    host_.getMidiDevices(slots);
    // Row count and scroll offset are taken before the rebuild, to be compared and put back at its
    // end.
    const size_t before = rows_.size();
    const GP::Point scroll = list_->getScrollOffset();
    // rows_ and the list are filled in the same order, so a row number from a list event is the
    // index of its slot in rows_.
    rows_.clear();
    // A slot whose device is unplugged has no row until it returns.
    for (LockedMidiDevice* slot : slots)
        if (slot->getDevice() != nullptr && slot->getType() == type) rows_.push_back(slot);
    list_->setRowCount(int32_t(rows_.size()), false);
    for (size_t row = 0; row < rows_.size(); ++row) {
        list_->setCellText(int32_t(row), kNameColumn, rows_[row]->getName());
        list_->setCellText(int32_t(row), kStatusColumn, statusOf(*rows_[row]));
    }
    // The old offset is put back only if the number of rows is unchanged; after going from eight
    // rows to seven it might point past the end.
    if (rows_.size() == before) list_->setScrollPosition(scroll, true);
    list_->dataChanged();
}

void ImpHAFMidiForm::openStatusMenu(int32_t row)
{
    if (row < 0 || size_t(row) >= rows_.size()) return;
    // The slot is remembered and not the row, as a refresh while the menu is open can move the
    // slot to another row.
    menuSlot_ = rows_[size_t(row)];
    statusMenu_->clear();
    statusMenu_->addItem("Off", kOffItem);
    std::map<int32_t, std::string> names;
    IInstrument* instrument = host_.getInstrument();
    // Each item's id is the port it stands for, which applyStatus takes as it is; kOffItem is
    // negative to stay apart from them.
    if (instrument != nullptr && instrument->getMidiPortNames(names, page_ == 1)) {
        statusMenu_->addSeparator();
        for (const auto& [port, name] : names) statusMenu_->addItem(name, port);
    } else {
        // Without port names the single "On" item carries the slot's present port, so choosing it
        // switches the slot on and leaves the port as it was.
        statusMenu_->addItem("On", menuSlot_->getPort());
    }
    const GP::Rect cell = list_->getCellRect(row, kStatusColumn);
    const GP::Rect& at = list_->getRect();
    // The cells lie below the header.
    const int32_t header = list_->isHeaderVisible() ? list_->getHeaderHeight() : 0;
    // Cell coordinates are relative to the list's cell area: with the list's top at 100, a header
    // of 20 and a cell bottom of 36, the menu opens at 156, just under the cell.
    statusMenu_->open({at.left + cell.left, at.top + header + cell.bottom}, this, true, true);
}

void ImpHAFMidiForm::applyStatus(LockedMidiDevice& slot, int32_t itemId)
{
    // No buffer runs while the port is opened, started, re-ported or closed.
    host_.suspend(true);
    // Goes only through the steps still needed: a running slot just changes its port, a closed one
    // is opened and started first. If the start fails the slot is closed again and not left open
    // without running. Failures are not reported; the refresh below shows the state the slot ended
    // in.
    if (itemId == kOffItem) {
        if (slot.isRunning()) slot.stop();
        if (slot.isOpen()) slot.close();
    } else if (slot.isOpen() || slot.open()) {
        if (slot.isRunning() || slot.start())
            slot.setPort(itemId);
        else
            slot.close();
    }
    host_.suspend(false);
    refresh();
}

bool ImpHAFMidiForm::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (controlId == kInputsId && code == VUX::ControlNotice::kValueChanged) {
        // showPage sets both switches from the page number, so a press on the switch that is
        // already on cannot leave both off.
        showPage(0);
        return true;
    }
    if (controlId == kOutputsId && code == VUX::ControlNotice::kValueChanged) {
        showPage(1);
        return true;
    }
    if (controlId == kClockOutId && code == VUX::ControlNotice::kValueChanged) {
        host_.setMidiClockOut(clockOut_->getState() != 0);
        refresh();
        return true;
    }
    if (controlId == kListId && code == VUX::ListNotice::kCellPressed && data != nullptr) {
        const auto* info = static_cast<const VUX::ListEventInfo*>(data);
        const auto* press = static_cast<const UIA::MouseButtonRecord*>(info->data);
        // Only a single press in the status column opens the menu; other presses are returned as
        // not handled.
        if (info->code != UIA::WindowEvent::kMouseButton || press == nullptr || press->click == UIA::kDoubleClick ||
            info->column != kStatusColumn)
            return false;
        openStatusMenu(info->row);
        return true;
    }
    if (controlId == kStatusMenuId && code == VUX::PopupMenuNotice::kChosen && data != nullptr) {
        const auto* choice = static_cast<const VUX::PopupMenuChoiceRecord*>(data);
        const VUX::PopupMenu::Item* item = choice->menu != nullptr ? choice->menu->getItem(choice->index) : nullptr;
        // Taken and cleared before use, so one opening of the menu yields at most one change.
        LockedMidiDevice* slot = menuSlot_;
        menuSlot_ = nullptr;
        if (item == nullptr || slot == nullptr) return true;
        applyStatus(*slot, int32_t(item->id));
        return true;
    }
    return false;
}

bool ImpHAFMidiForm::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == MidiDeviceAdded || event == MidiDeviceRemoved || event == MidiConfigurationChanged) {
        refresh();
        return true;
    }
    return Form::onEvent(event, record, extra);
}

} // namespace OV::AB
