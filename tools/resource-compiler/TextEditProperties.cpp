#include "ControlProperties.h"

#include "vux/core/src/controls/TextEditControl.h"

namespace OV::RESC {

// text "..." | font <id> | horizontalAlignment <0-2> | insets <l> <r> <t> <b> | multiLine | editMode <0|1>
// | password | wordWrap | hasDisabledFrame; the insets become the pane's margins when the record is read.
void readTextEditProperties(VUX::Control& control, RescLine& words)
{
    auto& edit = static_cast<VUX::TextEditControl&>(control);
    while (!words.atEnd()) {
        const std::string property = words.word("property");
        if (property == "text") {
            edit.setText(words.word("text"));
        } else if (property == "font") {
            edit.setFontId(words.id("font id"));
        } else if (property == "horizontalAlignment") {
            const int32_t alignment = words.int32("alignment");
            if (alignment < 0 || alignment > 2) throw RescFailure{"alignment must be 0 to 2"};
            edit.setHorizontalAlignment(alignment);
        } else if (property == "insets") {
            // The record carries the pane's margins as the text's insets.
            edit.setMarginLeft(rescCoordinate(words, "left inset"));
            edit.setMarginRight(rescCoordinate(words, "right inset"));
            edit.setMarginTop(rescCoordinate(words, "top inset"));
            edit.setMarginBottom(rescCoordinate(words, "bottom inset"));
        } else if (property == "multiLine") {
            edit.setMultiLine(words.flag("multiLine"));
        } else if (property == "editMode") {
            // The record holds one byte: edit in place or not.
            edit.setEditMode(words.flag("editMode") ? 1 : 0);
        } else if (property == "password") {
            edit.setPassword(words.flag("password"));
        } else if (property == "wordWrap") {
            edit.setWordWrap(words.flag("wordWrap"));
        } else if (property == "hasDisabledFrame") {
            edit.setHasDisabledFrame(words.flag("hasDisabledFrame"));
        } else {
            readControlProperty(control, property, words);
        }
    }
}

} // namespace OV::RESC
