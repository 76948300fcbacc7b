#include "ControlProperties.h"

#include "vux/core/src/lists/ListControl2.h"

namespace OV::RESC {

// header 0|1 | sortable 0|1 | selection 0|1|2 | rowGap <n> | colour <argb> | headerFont <id> |
// cellFont <id> | highlightFont <id> | highlightColour <argb> | cellInsets <l> <r> <t> <b>
void readListProperties(VUX::Control& control, RescLine& words)
{
    auto& list = dynamic_cast<VUX::ListControl2&>(control);
    while (!words.atEnd()) {
        const std::string property = words.word("property");
        if (property == "header") {
            list.setHeaderHidden(!words.flag("header"));
        } else if (property == "sortable") {
            list.setSortable(words.flag("sortable"));
        } else if (property == "selection") {
            const int32_t mode = words.int32("selection mode");
            if (mode < 0 || mode > 2) throw RescFailure{"selection mode must be 0 to 2"};
            list.setSelectionMode(mode);
        } else if (property == "rowGap") {
            list.setRowSpacing(words.int32("row gap"));
        } else if (property == "colour") {
            list.setBackgroundMode(VUX::DETAIL::PanelItem::kColourFill);
            list.setBackgroundColor(words.uint32("colour"));
        } else if (property == "headerFont") {
            list.setHeaderFontId(words.id("font id"));
        } else if (property == "cellFont") {
            list.setCellFontId(words.id("font id"));
        } else if (property == "highlightFont") {
            list.setCellHighlightFontId(words.id("font id"));
        } else if (property == "highlightColour") {
            list.setHighlightColor(words.uint32("colour"));
        } else if (property == "cellInsets") {
            list.setCellInsetLeft(words.int32("left inset"));
            list.setCellInsetRight(words.int32("right inset"));
            list.setCellInsetTop(words.int32("top inset"));
            list.setCellInsetBottom(words.int32("bottom inset"));
        } else {
            readControlProperty(control, property, words);
        }
    }
}

} // namespace OV::RESC
