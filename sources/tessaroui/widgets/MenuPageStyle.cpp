#include "tessaroui/widgets/MenuPageStyle.h"

#include "vux/core/src/menus/MenuEntry.h"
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
constexpr int32_t kMenuPageNarrowInset = 6;
constexpr int32_t kMenuPageWideInset = 21;

bool menuPageLevelHolds(const StandardMenuControl& page, int32_t kind)
{
    for (int32_t row = 0; row < page.getRowCount(); ++row) {
        const MenuEntry* entry = page.rowEntry(row);
        if (entry != nullptr && entry->getKind() == kind) return true;
    }
    return false;
}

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
    page.setCellInsetLeft(menuPageLevelHolds(page, MenuEntry::kCheckbox) ? kMenuPageNarrowInset : kMenuPageWideInset);
    page.setCellInsetRight(menuPageLevelHolds(page, MenuEntry::kSubMenu) ? kMenuPageNarrowInset : kMenuPageWideInset);
    // The rows show the page's picture; only the highlighted one is filled.
    page.setCellBackgroundMode(kMenuPageNoFill);
    // A row kept off shows the page under its grey text too.
    page.getCellItem(0).setDisabledColour(kMenuPageNoColour);
    page.setCellInsetTop(1);
    page.setCellInsetBottom(1);
    page.setSeparatorFillMode(kMenuPagePictureFill);
    page.setSeparatorPictureId(kMenuPageSeparatorPicture);
    if (pictures == nullptr) return;
    page.setCheckPictureId(kMenuPageCheckPicture, pictures);
    page.setCheckOffset(kMenuPageCheckOffset);
    page.setArrowPictureId(kMenuPageArrowPicture, pictures);
    page.setArrowOffset(kMenuPageArrowOffset);
}
