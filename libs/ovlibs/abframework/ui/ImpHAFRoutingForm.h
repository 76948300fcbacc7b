#pragma once
// The Routing page of the settings dialog: the instrument's input or output
// channels in a list, each connected to a device channel chosen from a menu
// under its second column. UI thread.

#include "abframework/ui/ListPageControls.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"

#include <cstdint>
#include <string>
#include <vector>

namespace OV::VUX {
class ListControl2;
class PopupMenu;
class SwitchControl;
} // namespace OV::VUX

namespace OV::AB {

class InterfaceHAF;

class ImpHAFRoutingForm : public VUX::Form, public VUX::ControlListener, public ListPageControls {
public:
    static constexpr int32_t kChoiceMenuId = 5556;
    static constexpr int32_t kChannelColumn = 0;
    static constexpr int32_t kRouteColumn = 1;
    static constexpr const char* kNotConnected = "- not connected -";

    explicit ImpHAFRoutingForm(InterfaceHAF& host) : host_(host) {}
    ~ImpHAFRoutingForm() override;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void initialize() override;
    void release() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // The instrument's inputs (true) or outputs.
    void showDirection(bool inputs);
    bool showsInputs() const { return inputPage_; }
    void refresh();
    // "- not connected -", then "k: name" for every device channel k.
    std::vector<std::string> getChoices(bool inputs);
    // What a routing value shows: choice route + 1, beyond the list "- not connected -".
    static const std::string& choiceFor(const std::vector<std::string>& choices, int32_t route);

private:
    void openChoiceMenu(int32_t row);

    bool inputPage_ = false;
    InterfaceHAF& host_;
    VUX::PopupMenu* choiceMenu_ = nullptr;
    int32_t menuRow_ = -1;
    VUX::ListControl2* list_ = nullptr;
    VUX::SwitchControl* inputs_ = nullptr;
    VUX::SwitchControl* outputs_ = nullptr;
    bool registered_ = false;
};

} // namespace OV::AB
