#include "ControlProperties.h"

#include "vux/core/src/controls/SwitchControl.h"

namespace OV::RESC {

// The text panel's properties and: state, toggles, hoverFrames, pressedFrames, disabledFrame,
// leftOnly, clickMode, repeatPeriod, repeatDelay, doubleAsClick, url, pressOffset <x> <y>
void readSwitchProperties(VUX::Control& control, RescLine& words)
{
    auto& button = dynamic_cast<VUX::SwitchControl&>(control);
    while (!words.atEnd()) {
        const std::string property = words.word("property");
        if (readTextPanelProperty(button.getPanelItem(), property, words)) continue;
        if (property == "state") {
            button.setState(words.int32("state"));
        } else if (property == "toggles") {
            button.setToggles(words.flag("toggles"));
        } else if (property == "hoverFrames") {
            button.setHasHoverFrames(words.flag("hoverFrames"));
        } else if (property == "pressedFrames") {
            button.setHasPressedFrames(words.flag("pressedFrames"));
        } else if (property == "disabledFrame") {
            button.setHasDisabledFrame(words.flag("disabledFrame"));
        } else if (property == "leftOnly") {
            button.setLeftButtonOnly(words.flag("leftOnly"));
        } else if (property == "clickMode") {
            const int32_t mode = words.int32("click mode");
            if (mode < VUX::SwitchControl::kToggle || mode > VUX::SwitchControl::kLink)
                throw RescFailure{"click mode must be 0 to 5"};
            button.setClickMode(mode);
        } else if (property == "repeatPeriod") {
            button.setRepeatPeriod(words.int32("repeat period"));
        } else if (property == "repeatDelay") {
            button.setRepeatDelay(words.int32("repeat delay"));
        } else if (property == "doubleAsClick") {
            button.setDoubleClickAsClick(words.flag("doubleAsClick"));
        } else if (property == "url") {
            button.setUrl(words.word("url"));
        } else if (property == "pressOffset") {
            const int32_t x = words.int32("press offset x");
            button.setPressOffset(x, words.int32("press offset y"));
        } else {
            readControlProperty(control, property, words);
        }
    }
}

} // namespace OV::RESC
