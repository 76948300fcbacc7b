/*
 * Turns the words of a resource line into settings on a list control. A property name is offered
 * in turn to the readers for the header, the cells and the background, then to the list's own
 * names, and last to the shared control reader. A reader that returns true has taken the property
 * together with its values, so the loop goes straight on to the next name.
 */
#include "ControlProperties.h"

#include "vux/core/src/lists/ListControlDefImpl.h"

namespace OV::RESC {

namespace {

// insets, font, horizontalAlignment, verticalAlignment after the item's prefix.
bool readListTextProperty(VUX::DETAIL::TextPanelItem& item, const std::string& prefix, const std::string& property,
                          RescLine& words)
{
    // The prefix is joined to the name, so one reader serves both parts: with "cell" it matches
    // "cellFont", while "cellSelectedFont" is not matched here and is handled by the caller.
    if (property == prefix + "Font") {
        item.setFontId(words.id("font id"), nullptr);
    } else if (property == prefix + "HorizontalAlignment" || property == prefix + "VerticalAlignment") {
        // Both directions share the same range check, and the value is read once before the name
        // decides which setter gets it.
        const int32_t alignment = words.int32("alignment");
        if (alignment < 0 || alignment > 2) throw RescFailure{"alignment must be 0 to 2"};
        if (property == prefix + "HorizontalAlignment")
            item.setHorizontalAlignment(alignment);
        else
            item.setVerticalAlignment(alignment);
    } else if (property == prefix + "Insets") {
        // The values have no names of their own, so these four reads fix their order in the line:
        // left, right, top, bottom.
        item.setInsetLeft(rescCoordinate(words, "left inset"));
        item.setInsetRight(rescCoordinate(words, "right inset"));
        item.setInsetTop(rescCoordinate(words, "top inset"));
        item.setInsetBottom(rescCoordinate(words, "bottom inset"));
    } else {
        // Panel properties are tried last, and their result is returned so that the caller knows
        // whether any words were used.
        return readPanelProperty(item, property, words, prefix);
    }
    return true;
}

} // namespace

// header... and cell... (Font, HorizontalAlignment, VerticalAlignment, Insets, Picture, Colour,
// FillMode), cellSelectedFont, cellDisabledFont, selectedColour, disabledColour, selectedOnTop,
// disabledOnTop, background... (Picture, Colour, FillMode), headerVisible, gridColour,
// selectionMode <0-2>, columnWidth, columnSpacing, rowSpacing, sortable, rowIcons <a> <b>,
// rowIconSpacing
void readList2Properties(VUX::Control& control, RescLine& words)
{
    // Throws std::bad_cast if the control is not a list of this kind.
    auto& list = dynamic_cast<VUX::DETAIL::ListControlDefImpl&>(control);
    // The cell properties all go to cell item 0. It is taken by reference, so the setters change
    // the list's item and not a copy.
    VUX::DETAIL::SelectableTextPanelItem& cells = list.getCellItem(0);
    while (!words.atEnd()) {
        const std::string property = words.word("property");
        // Must come before the chain below, which ends by treating any name it does not know as a
        // common control property.
        if (readListTextProperty(list.getHeaderItem(), "header", property, words)) continue;
        if (readListTextProperty(cells, "cell", property, words)) continue;
        if (readPanelProperty(list.getBackground(), property, words, "background")) continue;
        if (property == "cellSelectedFont") {
            cells.setHighlightFontId(words.id("font id"), nullptr);
        } else if (property == "cellDisabledFont") {
            cells.setDisabledFontId(words.id("font id"), nullptr);
        } else if (property == "selectedColour") {
            cells.setHighlightColour(words.uint32("colour"));
        } else if (property == "disabledColour") {
            cells.setDisabledColour(words.uint32("colour"));
        } else if (property == "selectedOnTop") {
            cells.setHighlightOnTop(words.flag("selectedOnTop"));
        } else if (property == "disabledOnTop") {
            cells.setDisabledOnTop(words.flag("disabledOnTop"));
        } else if (property == "headerVisible") {
            // The line states visibility but the list stores the opposite, so a true flag sets
            // hidden to false.
            list.setHeaderHidden(!words.flag("headerVisible"));
        } else if (property == "gridColour") {
            list.setGridColor(words.uint32("colour"));
        } else if (property == "selectionMode") {
            const int32_t mode = words.int32("selection mode");
            // Refused before the setter runs; 0, 1 and 2 are the modes let through.
            if (mode < 0 || mode > 2) throw RescFailure{"selection mode must be 0 to 2"};
            list.setSelectionMode(mode);
        } else if (property == "columnWidth") {
            list.setDefaultColumnWidth(words.int32("column width"));
        } else if (property == "columnSpacing") {
            list.setColumnSpacing(words.int32("column spacing"));
        } else if (property == "rowSpacing") {
            list.setRowSpacing(words.int32("row spacing"));
        } else if (property == "sortable") {
            list.storeSortable(words.flag("sortable"));
        } else if (property == "rowIcons") {
            // Two ids follow the one name and are read in this order, so swapping the statements
            // would swap the icons.
            list.setRowIconPictureIdA(words.id("first icon picture id"));
            list.setRowIconPictureIdB(words.id("second icon picture id"));
        } else if (property == "rowIconSpacing") {
            list.setRowIconSpacing(words.int32("row icon spacing"));
        } else {
            readControlProperty(control, property, words);
        }
    }
}

} // namespace OV::RESC
