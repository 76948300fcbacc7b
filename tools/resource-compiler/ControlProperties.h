#pragma once
// The properties after a control line's anchors: "word value ..." pairs that
// set the fields of the control's record. Each kind reads its own in its own
// file; the words are the fields' names.

#include "RescLine.h"

#include <string>

namespace OV::VUX {
class Control;
namespace DETAIL {
class PanelItem;
class TextPanelItem;
} // namespace DETAIL
} // namespace OV::VUX

namespace OV::RESC {

// Reads the rest of the line into the control, by its class.
void readControlProperties(VUX::Control& control, RescLine& words);

// A rectangle edge or an inset: within the bound the program reads records to, so
// that no layout sum overflows. A value past it is a slip the author must see.
int32_t rescCoordinate(RescLine& words, const char* what);

// The shared parts; each answers whether it knew the property.
// picture <id> | colour <argb> | fillMode <n>, after a prefix in lower camel case (trackPicture)
bool readPanelProperty(VUX::DETAIL::PanelItem& panel, const std::string& property, RescLine& words,
                       const std::string& prefix = "");
// text "..." | font <id> | horizontalAlignment <n> | verticalAlignment <n> | insets <l> <r> <t> <b>, and the panel's
bool readTextPanelProperty(VUX::DETAIL::TextPanelItem& item, const std::string& property, RescLine& words);
// The Control record's own: transparent 0|1 | hint "..."; else "unknown property".
void readControlProperty(VUX::Control& control, const std::string& property, RescLine& words);

// One per kind, each given a control of its class.
void readLabelProperties(VUX::Control& control, RescLine& words);
void readSwitchProperties(VUX::Control& control, RescLine& words);
void readSelectorProperties(VUX::Control& control, RescLine& words);
void readShadeAreaProperties(VUX::Control& control, RescLine& words);
void readScopeProperties(VUX::Control& control, RescLine& words);
void readLevelMonitorProperties(VUX::Control& control, RescLine& words);
void readSubFormProperties(VUX::Control& control, RescLine& words);
void readValueEditProperties(VUX::Control& control, RescLine& words);
void readTextEditProperties(VUX::Control& control, RescLine& words);
void readList2Properties(VUX::Control& control, RescLine& words);

} // namespace OV::RESC
