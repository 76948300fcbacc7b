#pragma once
// The small text beside a picture file that says how it is drawn: transparency,
// animation frames and the borders kept when it is stretched.

#include <string_view>

namespace OV::UIA {
class PictureProperties;
}

// What the program writes when a user's picture has no text yet, byte for byte
// as earlier versions wrote it (blanks included).
inline constexpr std::string_view kDefaultPicturePropertiesText =
    "Has Alpha Channel: no \nNumber of Animations: 0\nHorizontal Animation:  no\nVertical Resizable: no\n"
    "Horizontal Resizable: no\nFixed Top: 0\nFixed Bottom: 0\nFixed Left: 0\nFixed Right:  0\n";

// Sets each value as it is read. False at the first key that is missing or whose
// value does not read; the properties then keep what was set before it.
bool ParsePicturePropertiesText(std::string_view text, OV::UIA::PictureProperties& properties);
