/*
 * Reads the rest of one control line into a value edit control, a property name at a time, each
 * followed by its own values. A name goes first to the text panel's reader, then to the names
 * matched here, and last to the reader shared with other controls. The range is held back until
 * the line ends.
 */
#include "ControlProperties.h"

#include "vux/core/src/controls/ValueEditControl.h"

#include <optional>

namespace OV::RESC {

// The text panel's properties and: valueType <0-4>, minimum, maximum, format "...", textEntry,
// blankWhenZero, dragMode, pixelStep, keyStepping, hasDisabledFrame
void readValueEditProperties(VUX::Control& control, RescLine& words)
{
    using VUX::AlphaNumericalValue;
    // A reference cast throws std::bad_cast on another kind of control, so the caller must pair
    // this reader with value edits.
    auto& edit = dynamic_cast<VUX::ValueEditControl&>(control);
    // Applied after the line's value type, whatever their order.
    std::optional<double> minimum;
    std::optional<double> maximum;
    while (!words.atEnd()) {
        const std::string property = words.word("property");
        if (readTextPanelProperty(edit.getTextItem(), property, words)) continue;
        if (property == "valueType") {
            const int32_t type = words.int32("value type");
            // Checked before it is set: 5 stops the compile and never reaches the control.
            if (type < AlphaNumericalValue::kFloat || type > AlphaNumericalValue::kDouble)
                throw RescFailure{"value type must be 0 to 4"};
            edit.setValueType(type);
        } else if (property == "minimum") {
            minimum = words.real("minimum");
        } else if (property == "maximum") {
            maximum = words.real("maximum");
        } else if (property == "format") {
            edit.setFormat(words.word("format"));
        } else if (property == "textEntry") {
            edit.setTextEntry(words.flag("textEntry"));
        } else if (property == "blankWhenZero") {
            edit.setBlankWhenZero(words.flag("blankWhenZero"));
        } else if (property == "dragMode") {
            edit.setDragMode(words.int32("drag mode"));
        } else if (property == "pixelStep") {
            edit.setPixelStep(words.real32("pixel step"));
        } else if (property == "keyStepping") {
            edit.setKeyStepping(words.flag("keyStepping"));
        } else if (property == "hasDisabledFrame") {
            edit.setHasDisabledFrame(words.flag("hasDisabledFrame"));
        } else {
            readControlProperty(control, property, words);
        }
    }
    // A bound the line leaves out is not set, so the control keeps its own.
    if (minimum) edit.setMinimum(AlphaNumericalValue::fromDouble(*minimum));
    if (maximum) edit.setMaximum(AlphaNumericalValue::fromDouble(*maximum));
}

} // namespace OV::RESC
