#include "tessaroui/widgets/MenuPageStyle.h"

#include "vux/core/src/menus/MenuEntry.h"
#include "vux/core/src/menus/StandardMenuControl.h"

using namespace OV::VUX::DETAIL;

namespace {

constexpr uint32_t kPageBackgroundPicture = 1128;
constexpr uint32_t kHorizontalThumbPicture = 979;
constexpr uint32_t kVerticalThumbPicture = 978;
constexpr uint32_t kSeparatorPicture = 977;
constexpr uint32_t kCheckPicture = 976;
constexpr uint32_t kArrowPicture = 261;
constexpr int32_t kPictureFill = 3;
constexpr int32_t kNoFill = 0;
constexpr int32_t kNarrowInset = 6;
constexpr int32_t kWideInset = 21;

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
    page.setBackgroundMode(kPictureFill);
    page.setBackgroundPictureId(kPageBackgroundPicture);
    page.setRevealSelection(true);
    page.setButtonsFromPictures(true);
    page.setHorizontalScrollBarMode(0);
    page.setVerticalScrollBarMode(1);
    page.setPart0FillMode(kPictureFill);
    page.setPart0PictureId(kHorizontalThumbPicture);
    page.setPart2FillMode(kPictureFill);
    page.setPart2PictureId(kVerticalThumbPicture);
    page.setBarThickness(7);
    page.setHorizontalBarFillMode(kNoFill);
    page.setVerticalBarFillMode(kNoFill);
    page.setPart4FillMode(kNoFill);
    page.setPart5FillMode(kNoFill);
    page.setPart6FillMode(kNoFill);
    page.setPart7FillMode(kNoFill);
    page.setMarginLeft(4);
    page.setMarginRight(4);
    page.setMarginTop(8);
    page.setMarginBottom(8);
    page.setCellInsetLeft(menuPageLevelHolds(page, MenuEntry::kCheckbox) ? kNarrowInset : kWideInset);
    page.setCellInsetRight(menuPageLevelHolds(page, MenuEntry::kSubMenu) ? kNarrowInset : kWideInset);
    page.setCellInsetTop(1);
    page.setCellInsetBottom(1);
    page.setSeparatorFillMode(kPictureFill);
    page.setSeparatorPictureId(kSeparatorPicture);
    if (pictures == nullptr) return;
    page.setCheckPictureId(kCheckPicture, pictures);
    page.setArrowPictureId(kArrowPicture, pictures);
}
