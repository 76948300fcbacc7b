#pragma once
// The look of the application's menu pages: pictures for the background,
// scroll thumbs, separators, check marks and sub-menu arrows, and the insets
// that leave room for the mark and arrow columns only where a level has them.
// UI thread only.

#include <cstdint>

namespace OV::VUX {
class PictureManager;
namespace DETAIL {
class StandardMenuControl;
}
} // namespace OV::VUX

// Without a picture manager the check and arrow pictures stay as they were.
void StyleMenuPage(OV::VUX::DETAIL::StandardMenuControl& page, OV::VUX::PictureManager* pictures, uint32_t colour);
