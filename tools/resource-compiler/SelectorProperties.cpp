#include "ControlProperties.h"

#include "vux/core/src/controls/SelectorControl.h"

namespace OV::RESC {

// picture <id> (the handle), track picture|colour|fillMode, minimum, maximum, steps, fixedHandle,
// vertical, keyboard, disabledFrame, dragMode, sensitivity, grabInset, rotaryOffset <x> <y>, wrap,
// fineFactor, defaultValue, resetMode
void readSelectorProperties(VUX::Control& control, RescLine& words)
{
    using VUX::SelectorControl;
    auto& selector = dynamic_cast<SelectorControl&>(control);
    while (!words.atEnd()) {
        const std::string property = words.word("property");
        if (readPanelProperty(selector.getTrack(), property, words, "track")) continue;
        if (property == "picture") {
            selector.setHandlePictureId(words.id("picture id"));
        } else if (property == "minimum") {
            selector.setMinimum(words.real32("minimum"));
        } else if (property == "maximum") {
            selector.setMaximum(words.real32("maximum"));
        } else if (property == "steps") {
            const int32_t steps = words.int32("steps");
            if (steps < 0) throw RescFailure{"steps must not be negative"};
            selector.setSteps(steps);
        } else if (property == "fixedHandle") {
            selector.setFixedHandle(words.flag("fixedHandle"));
        } else if (property == "vertical") {
            selector.setVertical(words.flag("vertical"));
        } else if (property == "keyboard") {
            selector.setKeyboard(words.flag("keyboard"));
        } else if (property == "disabledFrame") {
            selector.setDisabledFrame(words.flag("disabledFrame"));
        } else if (property == "dragMode") {
            const int32_t mode = words.int32("drag mode");
            if (mode < SelectorControl::kRelativeDrag || mode > SelectorControl::kRotaryDrag)
                throw RescFailure{"drag mode must be 0 to 2"};
            selector.setDragMode(mode);
        } else if (property == "sensitivity") {
            selector.setSensitivity(words.real32("sensitivity"));
        } else if (property == "grabInset") {
            selector.setGrabInset(words.int32("grab inset"));
        } else if (property == "rotaryOffset") {
            const int32_t x = words.int32("rotary offset x");
            selector.setRotaryOffset(x, words.int32("rotary offset y"));
        } else if (property == "wrap") {
            selector.setWrap(words.flag("wrap"));
        } else if (property == "fineFactor") {
            selector.setFineFactor(words.real32("fine factor"));
        } else if (property == "defaultValue") {
            selector.setDefaultValue(words.real32("default value"));
        } else if (property == "resetMode") {
            const int32_t mode = words.int32("reset mode");
            if (mode < SelectorControl::kResetToZero || mode > SelectorControl::kResetOnRightButton)
                throw RescFailure{"reset mode must be 0 to 4"};
            selector.setResetMode(mode);
        } else {
            readControlProperty(control, property, words);
        }
    }
}

} // namespace OV::RESC
