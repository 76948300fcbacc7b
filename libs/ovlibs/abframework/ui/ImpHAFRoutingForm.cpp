/*
 * Shows one row for each input or output channel of the host with the device channel it is routed
 * to, and lets the user pick another from a menu. Routes count device channels from 0 with -1 for
 * none, while the choices have "not connected" at index 0, so a route's choice is always route +
 * 1. A press on a route cell stores the row and opens the menu; the choice comes back through
 * onControlEvent, goes to the host, and refresh reads the result from the host's maps.
 */
#include "abframework/ui/ImpHAFRoutingForm.h"

#include "abframework/InterfaceHAF.h"
#include "abframework/ui/SetupFormControls.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/ValueEditControl.h"
#include "vux/core/src/lists/ListControl2.h"
#include "vux/core/src/lists/ListEvents.h"
#include "vux/core/src/menus/PopupMenu.h"

namespace OV::AB {

namespace routing_form_detail {

constexpr int32_t kChannelWidth = 200;
constexpr int32_t kRouteWidth = 235;
constexpr int32_t kMenuHeight = 200;

} // namespace routing_form_detail

ImpHAFRoutingForm::~ImpHAFRoutingForm()
{
    // Needed only if the form goes without release, which clears the flag.
    if (registered_) host_.removeListener(this);
}

void ImpHAFRoutingForm::initialize()
{
    using namespace routing_form_detail;
    // Running twice would double the listeners and the menu.
    if (isInitialised()) return;
    Form::initialize();
    // The page shares its form with the MIDI page; the delay edit and the
    // clock switch are not its own.
    requireSetupControl<VUX::LabelControl>(*this, kDelayCaptionId, VUX::LabelControl::kTypeName)->setVisible(false);
    requireSetupControl<VUX::SwitchControl>(*this, kClockOutId, VUX::SwitchControl::kTypeName)->setVisible(false);
    auto* delay = requireSetupControl<VUX::ValueEditControl>(*this, kDelayEditId, VUX::ValueEditControl::kTypeName);
    delay->setVisible(false);
    delay->setEnabled(false);
    list_ = requireSetupControl<VUX::ListControl2>(*this, kListId, VUX::ListControl2::getTypeName());
    outputs_ = requireSetupControl<VUX::SwitchControl>(*this, kOutputsId, VUX::SwitchControl::kTypeName);
    inputs_ = requireSetupControl<VUX::SwitchControl>(*this, kInputsId, VUX::SwitchControl::kTypeName);
    list_->addListener(this);
    list_->setColumnCount(2);
    list_->setColumn(kChannelColumn, "", kChannelWidth);
    list_->setColumn(kRouteColumn, "", kRouteWidth);
    outputs_->addListener(this);
    inputs_->addListener(this);
    // One of the page's controls, so that the pointer reaches it while open.
    choiceMenu_ = new VUX::PopupMenu();
    choiceMenu_->setId(kChoiceMenuId);
    choiceMenu_->setFontId(setup_menu::kFontId);
    choiceMenu_->setMaxHeight(kMenuHeight);
    choiceMenu_->addListener(this);
    addControl(choiceMenu_);
    // A direction in which the host has no channels cannot be chosen.
    if (host_.getChannelCount(true) == 0) disableSetupSwitch(*inputs_);
    if (host_.getChannelCount(false) == 0) outputs_->setEnabled(false);
    // The page opens on the outputs. The list is filled here, before host events can ask for a
    // refresh.
    showDirection(false);
    host_.addListener(this);
    registered_ = true;
}

void ImpHAFRoutingForm::release()
{
    if (choiceMenu_ != nullptr && choiceMenu_->isOpen()) choiceMenu_->closeAll();
    if (registered_) host_.removeListener(this);
    registered_ = false;
    // Forgets the row of a menu that was still open, so no late choice is applied to it.
    menuRow_ = -1;
    Form::release();
}

void ImpHAFRoutingForm::showDirection(bool inputs)
{
    // Set before refresh, which takes the direction from it. The switches are set here too, so
    // exactly one is on whichever was pressed.
    inputPage_ = inputs;
    if (inputs_ != nullptr) inputs_->setState(inputs ? 1 : 0);
    if (outputs_ != nullptr) outputs_->setState(inputs ? 0 : 1);
    refresh();
}

// The host's count includes the "not connected" entry: a count of 3 with channels named Left and
// Right gives that entry, "1: Left" and "2: Right". A count of 0 or 1 leaves the first entry
// alone.
std::vector<std::string> ImpHAFRoutingForm::getChoices(bool inputs)
{
    std::vector<std::string> choices{kNotConnected};
    LockedAudioDevice& device = host_.getCurrentDevice();
    const int32_t count = host_.getDeviceChannelChoices(inputs);
    for (int32_t k = 1; k < count; ++k) {
        std::string name;
        const bool named =
            inputs ? device.getInputChannelName(k - 1, name) : device.getOutputChannelName(k - 1, name);
        // A channel without a name still gets its entry; skipping it would shift the later ones
        // off their index.
        choices.push_back(std::to_string(k) + ": " + (named ? name : std::string(kNotConnected)));
    }
    return choices;
}

// The result refers into `choices` or to the static text, so the vector must outlive its use.
const std::string& ImpHAFRoutingForm::choiceFor(const std::vector<std::string>& choices, int32_t route)
{
    static const std::string notConnected = kNotConnected;
    // Computed in 64 bits, so that the largest route cannot overflow. With three choices, route -1
    // gives index 0 and route 1 gives index 2; route 5, left from a device with more channels for
    // instance, gives 6 and reads as not connected.
    const int64_t index = int64_t(route) + 1;
    if (index < 0 || index >= int64_t(choices.size())) return notConnected;
    return choices[size_t(index)];
}

void ImpHAFRoutingForm::refresh()
{
    if (list_ == nullptr) return;
    const int32_t rows = host_.getChannelCount(inputPage_);
    // Read before setRowCount changes it.
    const int32_t before = list_->getRowCount();
    const GP::Point scroll = list_->getScrollOffset();
    // Built once for all rows, since each build asks the device for every channel name.
    const std::vector<std::string> choices = getChoices(inputPage_);
    const std::vector<int32_t>& routes = inputPage_ ? host_.getInputMap() : host_.getOutputMap();
    list_->setRowCount(rows, false);
    for (int32_t row = 0; row < rows; ++row) {
        std::string name;
        // The bus name, and for all but mono buses the speaker of the channel.
        if (inputPage_)
            host_.getInputChannelName(row, &name);
        else
            host_.getOutputChannelName(row, &name);
        list_->setCellText(row, kChannelColumn, name);
        // The map may be shorter than the list; rows beyond its end count as not connected.
        const int32_t route = size_t(row) < routes.size() ? routes[size_t(row)] : -1;
        list_->setCellText(row, kRouteColumn, " " + choiceFor(choices, route));
    }
    // The user's place is kept only while the number of rows stays the same, as it does after a
    // route change but may not after a change of direction.
    if (rows == before) list_->setScrollPosition(scroll, true);
    list_->dataChanged();
}

void ImpHAFRoutingForm::openChoiceMenu(int32_t row)
{
    if (row < 0 || row >= list_->getRowCount()) return;
    menuRow_ = row;
    // With "not connected" as the only choice there is nothing to pick, so no menu opens.
    if (host_.getDeviceChannelChoices(inputPage_) <= 1) return;
    choiceMenu_->clear();
    const std::vector<std::string> choices = getChoices(inputPage_);
    // Items are added in the order of getChoices, so an item's index is its choice index; its id
    // is the route, -1 for the first item.
    for (size_t i = 0; i < choices.size(); ++i) choiceMenu_->addItem(choices[i], int32_t(i) - 1);
    const GP::Rect cell = list_->getCellRect(row, kRouteColumn);
    const GP::Rect& at = list_->getRect();
    // The cells lie below the header.
    const int32_t header = list_->isHeaderVisible() ? list_->getHeaderHeight() : 0;
    // Opens at the lower left corner of the pressed cell: the cell's offsets are added to the
    // list's position and the header's height.
    choiceMenu_->open({at.left + cell.left, at.top + header + cell.bottom}, this, true, true);
}

bool ImpHAFRoutingForm::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (controlId == kInputsId && code == VUX::ControlNotice::kValueChanged) {
        showDirection(true);
        return true;
    }
    if (controlId == kOutputsId && code == VUX::ControlNotice::kValueChanged) {
        showDirection(false);
        return true;
    }
    if (controlId == kListId && code == VUX::ListNotice::kCellPressed && data != nullptr) {
        const auto* info = static_cast<const VUX::ListEventInfo*>(data);
        const auto* press = static_cast<const UIA::MouseButtonRecord*>(info->data);
        // Only a single mouse press on the route column goes on to the menu.
        if (info->code != UIA::WindowEvent::kMouseButton || press == nullptr || press->click == UIA::kDoubleClick ||
            info->column != kRouteColumn)
            return false;
        openChoiceMenu(info->row);
        return true;
    }
    if (controlId == kChoiceMenuId && code == VUX::PopupMenuNotice::kChosen && data != nullptr) {
        const auto* choice = static_cast<const VUX::PopupMenuChoiceRecord*>(data);
        // The row is cleared before the route is set, so a second notice finds -1 and changes
        // nothing.
        const int32_t row = menuRow_;
        menuRow_ = -1;
        if (row < 0 || choice->index < 0) return true;
        // Passes the menu index and not the route: index 0 disconnects, index 2 means device
        // channel 1 by the numbering of getChoices.
        host_.setRouteFromMenu(uint32_t(row), choice->index, inputPage_);
        refresh();
        return true;
    }
    return false;
}

bool ImpHAFRoutingForm::onEvent(int32_t event, void* record, intptr_t extra)
{
    // A device change can alter the names and the number of choices as well as the routes, so the
    // whole list is read again.
    if (event == AudioDeviceAdded || event == AudioDeviceRemoved || event == ConfigurationChanged) {
        refresh();
        return true;
    }
    return Form::onEvent(event, record, extra);
}

} // namespace OV::AB
