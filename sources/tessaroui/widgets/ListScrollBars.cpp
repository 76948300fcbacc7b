/*
 * Gives a scroll pane its thumb pictures, bar colour and bar thickness, and lays it out once after
 * all of them are set, so that the layout sees the new thickness.
 */
#include "tessaroui/widgets/ListScrollBars.h"

#include "vux/core/src/detail/ScrollablePane.h"

void SetupListScrollBars(OV::VUX::DETAIL::ScrollablePane& pane, uint32_t colour)
{
    const uint32_t shown = colour != 0 ? colour : BrowserLook::kDefaultPaneColour;
    pane.setPart2FillMode(3);
    pane.setPart2PictureId(BrowserLook::kVerticalThumbPicture);
    pane.setPart0FillMode(3);
    pane.setPart0PictureId(BrowserLook::kHorizontalThumbPicture);
    pane.setVerticalBarFillMode(1);
    pane.setHorizontalBarFillMode(1);
    pane.setHorizontalBarColor(shown);
    pane.setVerticalBarColor(shown);
    pane.setBarThickness(BrowserLook::kBarThickness);
    pane.updateLayout();
}
