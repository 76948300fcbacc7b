#pragma once
// The MIDI page of the settings dialog: the host's MIDI inputs or outputs in
// a list, each switched off or on (inputs onto an instrument port) from a
// menu under its status; with the outputs, the switch that sends MIDI clock
// to them. UI thread.

#include "abframework/ui/ListPageControls.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"

#include <cstdint>
#include <vector>

namespace OV::VUX {
class LabelControl;
class ListControl2;
class PopupMenu;
class SwitchControl;
class ValueEditControl;
} // namespace OV::VUX

namespace OV::AB {

class InterfaceHAF;
class LockedMidiDevice;

class ImpHAFMidiForm : public VUX::Form, public VUX::ControlListener, public ListPageControls {
public:
    static constexpr int32_t kStatusMenuId = 5557;
    static constexpr int32_t kNameColumn = 0;
    static constexpr int32_t kStatusColumn = 1;
    // Page flags: the switch that stays disabled.
    static constexpr uint32_t kNoInputs = 2;
    static constexpr uint32_t kNoOutputs = 4;
    // The status menu's id for "Off".
    static constexpr int32_t kOffItem = -2;

    ImpHAFMidiForm(InterfaceHAF& host, uint32_t pageFlags) : host_(host), pageFlags_(pageFlags) {}
    ~ImpHAFMidiForm() override;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void initialize() override;
    void release() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // 0 the inputs, 1 the outputs.
    void showPage(int32_t page);
    void refresh();
    // The slots the list shows, by row.
    const std::vector<LockedMidiDevice*>& rows() const { return rows_; }
    // What a row's status column shows.
    std::string statusOf(LockedMidiDevice& slot);
    // Switches the slot off, or on to that port, as the status menu does.
    void applyStatus(LockedMidiDevice& slot, int32_t itemId);

private:
    void openStatusMenu(int32_t row);

    InterfaceHAF& host_;
    VUX::ListControl2* list_ = nullptr;
    VUX::SwitchControl* inputs_ = nullptr;
    VUX::SwitchControl* outputs_ = nullptr;
    VUX::SwitchControl* clockOut_ = nullptr;
    VUX::LabelControl* delayCaption_ = nullptr;
    VUX::ValueEditControl* delayEdit_ = nullptr;
    int32_t page_ = 0;
    VUX::PopupMenu* statusMenu_ = nullptr;
    LockedMidiDevice* menuSlot_ = nullptr;
    uint32_t pageFlags_ = 0;
    std::vector<LockedMidiDevice*> rows_;
    bool registered_ = false;
};

} // namespace OV::AB
