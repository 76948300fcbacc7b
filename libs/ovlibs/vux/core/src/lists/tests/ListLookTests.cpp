#include "../../controls/tests/RecordingParent.h"

#include "BesideProgram.h"
#include "GoldenPicture.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/lists/ListControl2.h"
#include "vux/resource/Font.h"
#include "vux/resource/tests/StockResources.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace list_look_test {

namespace UIA = OV::UIA;
namespace VUX = OV::VUX;
using OV::GP::Rect;
using OV::UIA::Picture;

std::unique_ptr<Picture> listSolid(int32_t width, int32_t height, uint32_t colour)
{
    auto picture = std::make_unique<Picture>();
    EXPECT_TRUE(picture->setSize(width, height, true));
    picture->clear(colour);
    return picture;
}

// A picture font of 6 x 10 boxes: each glyph a block of ink on its paper with
// a gap to the next, so widths and placement show in the picture.
std::unique_ptr<Picture> listGlyphStrip(uint32_t ink, uint32_t paper)
{
    auto strip = listSolid(256 * 6, 10, paper);
    for (int32_t y = 2; y < 9; ++y)
        for (int32_t x = 0; x < strip->width(); ++x)
            if (x % 6 < 4) strip->pixels()[y * strip->width() + x] = ink;
    return strip;
}

// Pictures and fonts of a form: font 1 black on the cells' colour, font 2
// white on the selection's.
struct ListResources {
    ListResources()
    {
        pictures.add(1, listGlyphStrip(0xFF000000, 0xFFE8E8E0));
        pictures.add(2, listGlyphStrip(0xFFFFFFFF, 0xFF2050A0));
        for (uint32_t id : {1u, 2u}) {
            auto font = std::make_unique<VUX::Font>();
            font->stripPicture.setId(id);
            EXPECT_TRUE(font->create(&pictures, &fonts));
            fonts.add(id, std::move(font));
        }
        form.pictures = &pictures;
        form.fonts = &fonts;
    }
    VUX::TESTS::StockPictures pictures;
    VUX::TESTS::StockFonts fonts{&pictures};
    control_test::RecordingParent form;
};

class LookList : public VUX::ListControl2 {
public:
    LookList()
    {
        rect_ = {4, 4, 156, 76};
        OV::VUX::Control::enabled_ = true;
        visible_ = true;
        setColumnCount(2);
        setColumn(0, "Device", 70);
        setColumn(1, "Driver", 60);
        const char* names[][2] = {{"hw:0", "alsa"}, {"pulse", "pulse"}, {"jack", "jack"},
                                  {"hw:1", "alsa"}, {"null", "dummy"}, {"usb", "alsa"}};
        setRowCount(6, false);
        for (int32_t row = 0; row < 6; ++row)
            for (int32_t column = 0; column < 2; ++column) setCellText(row, column, names[row][column]);
        setHeaderFontId(1);
        setHeaderBackgroundMode(1);
        headerItem.setColour(0xFF6070A0);
        setCellFontId(1);
        setCellHighlightFontId(2);
        setHighlightColor(0xFF2050A0);
        cellItem.setColour(0xFFE8E8E0);
        background.setColour(0xFF808890);
        setBarsFillMode(1);
        setVerticalBarColor(0xFFC0C8D0);
        setColor(0xFF405060);
    }
    using VUX::ListControl2::rows;
};

// The canvas against tests/data/<name>.png, exactly.
void expectListMatchesGolden(const Picture& canvas, const std::string& name)
{
    testing_support::expectMatchesGoldenPicture(canvas.pixels(), canvas.width(), canvas.height(),
                                                testing_support::besideProgramText(OVVUX_LIST_TEST_DATA), name,
                                                "ovvux_tests");
}

uint32_t listPixel(const Picture& picture, int32_t x, int32_t y)
{
    return picture.pixels()[y * picture.width() + x];
}

TEST(CellListLook, HeaderRowsSelectionDisabledRowAndBars)
{
    OV::GP::initRegionNodeAllocator();
    ListResources resources;
    LookList list;
    list.attach(&resources.form);
    list.rows[2]->enabled = 0;
    list.selectCell(1, 0, false, false, false);
    // Header 10 + 1 + 1, rows 10 + 1 + 1 and 2 apart: six rows overflow 72 pixels.
    EXPECT_EQ(list.getHeaderHeight(), 12);
    EXPECT_EQ(list.getDefaultRowHeight(), 12);
    list.updateLayout();
    EXPECT_TRUE(list.isVerticalShown());

    auto canvas = listSolid(160, 80, 0xFF202020);
    list.paint(*canvas, OV::GP::Region(Rect{0, 0, 160, 80}));
    expectListMatchesGolden(*canvas, "cell-list");

    // The selected row has the selection colour behind the white font, the
    // disabled one the disabled grey; the gaps show the background.
    const Rect selected = list.getCellScreenRect(1, 0);
    const Rect disabled = list.getCellScreenRect(2, 1);
    EXPECT_EQ(listPixel(*canvas, selected.right - 2, selected.top), 0xFF2050A0u);
    EXPECT_EQ(listPixel(*canvas, disabled.right - 2, disabled.top), 0xFF7D7D7Du);
    EXPECT_EQ(listPixel(*canvas, selected.right + 1, selected.top), 0xFF808890u);
    list.detach();
    EXPECT_EQ(resources.fonts.useCount(1), 0);
    EXPECT_EQ(resources.fonts.useCount(2), 0);
}

// A cell's text may hold bytes that are no UTF-8 (a name read from a file):
// each is one character, measured and drawn as the font's "?" (a picture font
// has no U+FFFD), and painting the list goes on.
TEST(CellListLook, EachByteOfACellThatIsNoUTF8IsOneCharacter)
{
    OV::GP::initRegionNodeAllocator();
    ListResources resources;
    LookList list;
    list.attach(&resources.form);
    const auto painted = [&](const char* name) {
        list.setCellText(0, 0, name);
        auto canvas = listSolid(160, 80, 0xFF202020);
        list.paint(*canvas, OV::GP::Region(Rect{0, 0, 160, 80}));
        return std::vector<uint32_t>(canvas->pixels(), canvas->pixels() + 160 * 80);
    };
    const std::vector<uint32_t> questionMarks = painted("caf???");
    EXPECT_EQ(painted("caf\xE9\xC0\x80"), questionMarks);
    // Six glyphs of 6 pixels and the insets: wider than "pulse", the widest other cell.
    EXPECT_EQ(list.getOptimalColumnWidth(0), 6 * 6 + 2);
    list.detach();
}

TEST(CellListLook, NothingButTheBackgroundWithoutRowsUnlessEmptyRowsArePainted)
{
    OV::GP::initRegionNodeAllocator();
    ListResources resources;
    LookList list;
    list.attach(&resources.form);
    list.setRowCount(0, false);
    auto canvas = listSolid(160, 80, 0xFF202020);
    list.paint(*canvas, OV::GP::Region(Rect{0, 0, 160, 80}));
    const Rect firstRow = list.getCellScreenRect(0, 0);
    const Rect header = list.getCellScreenRect(-1, 0);
    EXPECT_EQ(listPixel(*canvas, firstRow.left + 1, firstRow.top + 1), 0xFF808890u);
    EXPECT_EQ(listPixel(*canvas, header.right - 1, header.top), 0xFF6070A0u) << "the header stays";

    list.setPaintPastLastRow(true);
    list.paint(*canvas, OV::GP::Region(Rect{0, 0, 160, 80}));
    EXPECT_EQ(listPixel(*canvas, firstRow.left + 1, firstRow.top + 1), 0xFFE8E8E0u);
    list.detach();
}

} // namespace list_look_test

namespace list_look_test {

TEST(CellListLook, ADividerDoubleClickGivesTheColumnItsWidestTextInTheCellFont)
{
    OV::GP::initRegionNodeAllocator();
    ListResources resources;
    LookList list;
    list.attach(&resources.form);
    const Rect header = list.getCellScreenRect(-1, 0);
    UIA::MouseMoveRecord onDivider{header.right + 1, header.top + 2, 0};
    UIA::MouseButtonRecord twice{header.right + 1, header.top + 2, 0, UIA::kLeftButton, UIA::kDoubleClick};
    ASSERT_TRUE(list.handleEvent(UIA::WindowEvent::kMouseMove, &onDivider, 0));
    ASSERT_TRUE(list.handleEvent(UIA::WindowEvent::kMouseButton, &twice, 0));
    // "pulse": five glyphs of 6 pixels and the insets of 1 on either side.
    EXPECT_EQ(list.getColumnWidth(0), 5 * 6 + 2);

    list.setColumnMinimumWidth(1, 45);
    EXPECT_EQ(list.getOptimalColumnWidth(1), 45) << "never below the column's minimum";
    list.detach();
}

} // namespace list_look_test
