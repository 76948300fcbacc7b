/*
 * Checks how a panel item shows a selected or disabled cell, through the pixels it leaves and the
 * font it hands out. A draw is always beginDraw(), which switches the item to the state's frame,
 * fill mode and font, then the cell's drawing if any, then endDraw(), which puts the item's own
 * values back. One item can serve many cells only if nothing of a state survives endDraw().
 */
#include "vux/core/src/detail/SelectableTextPanelItem.h"

#include "uia/Picture.h"
#include "vux/resource/Font.h"
#include "vux/resource/tests/StockResources.h"

#include <gtest/gtest.h>

#include <memory>

namespace selectable_item_test {

using OV::GP::Rect;
using OV::UIA::Picture;
using OV::VUX::DETAIL::PanelItem;
using OV::VUX::DETAIL::SelectableTextPanelItem;

// Opaque colours that differ from each other and from the black canvas, so one pixel tells which
// fill was painted last.
constexpr uint32_t kPanel = 0xFFC00000;
constexpr uint32_t kSelected = 0xFF0000C0;
constexpr uint32_t kDisabled = 0xFF00C000;

std::unique_ptr<Picture> selectableCanvas()
{
    auto canvas = std::make_unique<Picture>();
    EXPECT_TRUE(canvas->setSize(20, 10, true));
    canvas->clear(0xFF000000);
    return canvas;
}

// Disabled takes precedence when both states are set, in the frame number as well as in the
// colour.
TEST(SelectableTextPanelItem, TheStateColourFillsUnderOrOverTheCellAndTheFillModeComesBack)
{
    struct Case {
        const char* name;
        bool selected;
        bool disabled;
        bool onTop;
        int32_t frame;
        uint32_t result;
    };
    const Case cases[] = {
        {"normal", false, false, false, 0, kPanel},
        // Under the text: the panel's own colour must not paint over it.
        {"selected", true, false, false, 1, kSelected},
        {"selected on top", true, false, true, 1, kSelected},
        {"disabled wins over selected", true, true, false, 2, kDisabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectableTextPanelItem item;
        item.setFillMode(PanelItem::kColourFill);
        item.setColour(kPanel);
        item.setHighlightColour(kSelected);
        item.setDisabledColour(kDisabled);
        item.setHighlightOnTop(c.onTop);
        auto canvas = selectableCanvas();
        const Rect cell{0, 0, 20, 10};
        item.beginDraw(*canvas, cell, c.selected, c.disabled);
        EXPECT_EQ(item.stateFrame(), c.frame);
        // With the state colour underneath, the item's own opaque fill is switched off for this
        // draw, or it would cover the highlight. On top the fill can stay, as the highlight is
        // painted later.
        EXPECT_EQ(item.fillMode(), c.selected && !c.onTop ? PanelItem::kNoFill : PanelItem::kColourFill);
        item.draw(*canvas, cell, item.stateFrame(), cell, nullptr, false);
        item.endDraw(*canvas, cell);
        // Row 5, column 5 of a canvas 20 pixels wide, well inside the cell.
        EXPECT_EQ(canvas->pixels()[5 * 20 + 5], c.result);
        EXPECT_EQ(item.fillMode(), PanelItem::kColourFill);
        EXPECT_EQ(item.stateFrame(), 0);
    }
}

// State fonts are known by id first and take effect only once resolveStateFonts() has fetched
// them. Until then the item's own font serves every state.
TEST(SelectableTextPanelItem, TheStatesFontReplacesTheItemsOwnWhileItIsResolved)
{
    OV::VUX::TESTS::StockPictures pictures;
    OV::VUX::TESTS::StockFonts fonts{&pictures};
    for (uint32_t id : {1u, 2u, 3u}) fonts.add(id, std::make_unique<OV::VUX::Font>());
    SelectableTextPanelItem item;
    item.setFontId(1, &fonts);
    // Without a manager only the id is kept.
    item.setHighlightFontId(2, nullptr);
    item.setDisabledFontId(3, nullptr);
    auto canvas = selectableCanvas();
    item.beginDraw(*canvas, {0, 0, 20, 10}, true, false);
    EXPECT_EQ(item.getFont(), item.getDrawFontRef());
    OV::VUX::Font* own = item.getFont();
    EXPECT_NE(own, nullptr) << "not resolved yet: the item's own";
    item.endDraw(*canvas, {0, 0, 20, 10});

    item.resolveStateFonts(&fonts);
    item.beginDraw(*canvas, {0, 0, 20, 10}, true, false);
    EXPECT_NE(item.getFont(), own);
    OV::VUX::Font* selected = item.getFont();
    item.endDraw(*canvas, {0, 0, 20, 10});
    // Both states at once, to show that the disabled font wins just as the disabled colour does.
    item.beginDraw(*canvas, {0, 0, 20, 10}, true, true);
    EXPECT_NE(item.getFont(), selected) << "disabled and selected draws disabled";
    EXPECT_NE(item.getFont(), own);
    item.endDraw(*canvas, {0, 0, 20, 10});
    EXPECT_EQ(item.getFont(), own);
    // Fonts are counted by use, so the item has to give back the state fonts as well as its own.
    item.releaseStateFonts();
    item.releaseFont();
    EXPECT_EQ(fonts.useCount(2), 0);
}

} // namespace selectable_item_test
