#pragma once
// What the option pages do alike with their controls: find them by id,
// listen to them, show a setting and read back what the user chose.

#include "tessaroui/widgets/BasicValueEdit.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/forms/Form.h"

#include <cstdint>

class BPath;

// A path field's text while no path is set.
inline constexpr const char* kOptNotSet = "< not set >";

// The switch with the id, the page listening to it; null when absent.
OV::VUX::SwitchControl* OptListenToSwitch(OV::VUX::Form& page, int32_t id, bool state);
bool OptSwitchIsOn(const OV::VUX::Form& page, int32_t id);
void OptShowSwitch(const OV::VUX::Form& page, int32_t id, bool on);

// A whole-number edit from minimum to maximum showing the value.
BasicValueEdit* OptListenToValueEdit(OV::VUX::Form& page, int32_t id, int32_t minimum, int32_t maximum,
                                     int32_t value);
// The edit's value, or the fallback without an edit.
int32_t OptValueOf(const OV::VUX::Form& page, int32_t id, int32_t fallback);

// The menu button, emptied, its caption following the chosen entry.
ButtonMenuControlWrapper* OptListenToMenu(OV::VUX::Form& page, int32_t id);
ButtonMenuControlWrapper* OptMenu(const OV::VUX::Form& page, int32_t id);
// Selects the entry with the command id and shows its caption; an id no
// entry has leaves the button's own caption.
void OptShowMenuChoice(ButtonMenuControlWrapper* menu, int32_t commandId);
// The command id of the entry chosen, or -1.
int32_t OptChosenCommand(ButtonMenuControlWrapper* menu);

// The file dialog of the kind owned by the page's window, opened in `start`
// (its own default place when empty); the first path confirmed, or empty.
// For the folder kind `title` heads it.
BPath OptChoosePath(OV::VUX::Form& page, int32_t kind, const char* title, const BPath& start);
// The path's text in the field, or "< not set >" for an empty path.
void OptShowPath(const OV::VUX::Form& page, int32_t fieldId, const BPath& path);
