#include "tessaroui/widgets/MenuPageStyle.h"

#include "vux/core/src/menus/StandardMenuControl.h"

using namespace OV::VUX::DETAIL;

namespace {

constexpr uint32_t kMenuPageBackgroundPicture = 1128;
constexpr uint32_t kMenuPageHorizontalThumbPicture = 979;
constexpr uint32_t kMenuPageVerticalThumbPicture = 978;
constexpr uint32_t kMenuPageSeparatorPicture = 977;
constexpr uint32_t kMenuPageCheckPicture = 976;
constexpr uint32_t kMenuPageArrowPicture = 261;
constexpr OV::GP::Point kMenuPageCheckOffset{6, 5};
constexpr OV::GP::Point kMenuPageArrowOffset{8, 0};
constexpr int32_t kMenuPagePictureFill = 3;
constexpr int32_t kMenuPageNoFill = 0;
// Fully transparent: nothing is filled.
constexpr uint32_t kMenuPageNoColour = 0x00000000;
// Labels start this far beyond a check mark (and end before an arrow), and
// this far from the row's edge on a level without them.
constexpr int32_t kMenuPageLabelBeside = 6;
constexpr int32_t kMenuPageLabelPlain = 21;

} // namespace

void StyleMenuPage(StandardMenuControl& page, OV::VUX::PictureManager* pictures, uint32_t colour)
{
    page.setHighlightColor(colour);
    page.setBackgroundMode(kMenuPagePictureFill);
    page.setBackgroundPictureId(kMenuPageBackgroundPicture);
    page.setRevealSelection(true);
    page.setButtonsFromPictures(true);
    page.setHorizontalScrollBarMode(0);
    page.setVerticalScrollBarMode(1);
    page.setPart0FillMode(kMenuPagePictureFill);
    page.setPart0PictureId(kMenuPageHorizontalThumbPicture);
    page.setPart2FillMode(kMenuPagePictureFill);
    page.setPart2PictureId(kMenuPageVerticalThumbPicture);
    page.setBarThickness(7);
    page.setHorizontalBarFillMode(kMenuPageNoFill);
    page.setVerticalBarFillMode(kMenuPageNoFill);
    page.setPart4FillMode(kMenuPageNoFill);
    page.setPart5FillMode(kMenuPageNoFill);
    page.setPart6FillMode(kMenuPageNoFill);
    page.setPart7FillMode(kMenuPageNoFill);
    page.setMarginLeft(4);
    page.setMarginRight(4);
    page.setMarginTop(8);
    page.setMarginBottom(8);
    // The rows show the page's picture; only the highlighted one is filled.
    page.setCellBackgroundMode(kMenuPageNoFill);
    // A row kept off shows the page under its grey text too.
    page.getCellItem(0).setDisabledColour(kMenuPageNoColour);
    page.setCellInsetTop(1);
    page.setCellInsetBottom(1);
    page.setSeparatorFillMode(kMenuPagePictureFill);
    page.setSeparatorPictureId(kMenuPageSeparatorPicture);
    if (pictures != nullptr) {
        page.setCheckPictureId(kMenuPageCheckPicture, pictures);
        page.setCheckOffset(kMenuPageCheckOffset);
        page.setArrowPictureId(kMenuPageArrowPicture, pictures);
        page.setArrowOffset(kMenuPageArrowOffset);
    }
    page.setLabelInsets(kMenuPageLabelBeside, kMenuPageLabelPlain);
}
