/*
 * Reads a label's line one property at a time until the words run out, passing whatever is not a
 * text panel property or a frame to the shared control reader.
 */
#include "ControlProperties.h"

#include "vux/core/src/controls/LabelControl.h"

namespace OV::RESC {

// The text panel's properties and: frame <n>
void readLabelProperties(VUX::Control& control, RescLine& words)
{
    // Throws std::bad_cast if the control is not a label.
    auto& label = dynamic_cast<VUX::LabelControl&>(control);
    while (!words.atEnd()) {
        const std::string property = words.word("property");
        if (readTextPanelProperty(label.item(), property, words)) continue;
        if (property == "frame")
            label.setFrame(words.int32("frame"));
        else
            readControlProperty(control, property, words);
    }
}

} // namespace OV::RESC
