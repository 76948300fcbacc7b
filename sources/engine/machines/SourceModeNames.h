#pragma once
// The texts of the ten source modes: the source panel's choices and the
// names the authoring-tool data model uses.

#include <cstdint>
#include <string>

// The panel's choice text of a mode, followed by three blanks as the list
// shows it ("re zar" for duvu duzavud evu with `shortForm`); empty outside 0..9.
std::string SourceModeChoiceText(int32_t mode, bool shortForm = false);
// "Sampler" ... "DuvuDuzavudEvu"; empty outside 0..9.
const char* SourceModeDataModelName(int32_t mode);
// The modes in the order of the panel's list.
inline constexpr int32_t kSourceModePanelOrder[10] = {0, 4, 2, 1, 3, 6, 9, 5, 7, 8};
