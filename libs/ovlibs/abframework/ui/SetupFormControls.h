#pragma once
// Finding the settings forms' controls by id. The forms are the program's
// own: a control that is missing or of another kind is past mending.

#include "gp/FatalError.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/forms/Form.h"

#include <string>

namespace OV::AB {

// Menu colours and limits all the settings menus share.
namespace setup_menu {
constexpr uint32_t kFontId = 5003;
constexpr uint32_t kBackground = 0xFFE6E6E6;
constexpr uint32_t kText = 0xFF505050;
constexpr int32_t kMaximumHeight = 140;
} // namespace setup_menu

// The dialog's own font for the tabs and switches the page flags keep off.
constexpr uint32_t kDimmedFontId = 5004;

// A tab or switch the flags keep off: disabled, in the dimmed tab font.
inline void disableSetupSwitch(VUX::SwitchControl& control)
{
    control.setEnabled(false);
    control.setFontId(kDimmedFontId);
}

template <class Kind> Kind* requireSetupControl(VUX::Form& form, int32_t id, const std::string& typeName)
{
    auto* control = dynamic_cast<Kind*>(form.findControl(id));
    if (control == nullptr)
        GP::reportFatalError(__FILE__, __LINE__,
                             ("The audio settings form has no " + typeName + " " + std::to_string(id)).c_str());
    return control;
}

} // namespace OV::AB
