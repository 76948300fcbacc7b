#pragma once
// The one look of the scroll panes of the browser's and the dialogs' lists
// and scrolled forms.

#include <cstdint>

namespace OV::VUX::DETAIL {
class ScrollablePane;
}

namespace BrowserLook {
constexpr uint32_t kDefaultPaneColour = 0xff2f2f2f;
constexpr uint32_t kVerticalThumbPicture = 1037;
constexpr uint32_t kHorizontalThumbPicture = 1039;
constexpr int32_t kBarThickness = 15;
} // namespace BrowserLook

// Colour 0 stands for the default colour; applying it twice changes nothing.
void SetupListScrollBars(OV::VUX::DETAIL::ScrollablePane& pane, uint32_t colour);
