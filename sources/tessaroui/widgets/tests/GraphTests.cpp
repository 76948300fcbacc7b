// The graphs drawn into a canvas: the graph display's fill and curve, its
// value range and resize, wild values; the frequency grids' lines; the morph
// arrangement's strips, labels and marker; and all of them together against
// their reference picture.

#include "tessaroui/widgets/DyxZoneArrangement.h"
#include "tessaroui/widgets/GraphDisplay.h"
#include "tessaroui/widgets/LogFreqGrid.h"

#include "WidgetTestSupport.h"
#include "vux/resource/Font.h"
#include "vux/resource/tests/FontTestResources.h"

#include <cmath>
#include <limits>
#include <memory>

namespace {

using widget_test::paintWhole;
using widget_test::pixel;
using widget_test::placeOnForm;
using widget_test::prepareCanvas;

// drawnOutside() takes every pixel of another colour as drawn, so a canvas has to be prepared with
// this colour before that check.
constexpr uint32_t kGraphBackground = 0xff203040;
constexpr uint32_t kGraphFontId = 7;

class GraphTest : public ::testing::Test {
protected:
    // The font is created from its resource before it moves into the stock, since the local
    // pointer is empty afterwards. The parent gets the stock last, so a control placed by a test
    // finds the font under kGraphFontId.
    void SetUp() override
    {
        font_test::registerFontResources();
        auto font = std::make_unique<OV::VUX::Font>();
        font->kind = OV::VUX::Font::kTrueTypeFont;
        font->fontDataId = 1;
        font->pixelSize = 9;
        font->textColour = 0xfff0f0f0;
        font->create(&pictures, &fonts);
        fonts.add(kGraphFontId, std::move(font));
        parent.fonts = &fonts;
    }

    // Every value of the graph at one level.
    static void fill(GraphDisplay& graph, float value)
    {
        for (int32_t i = 0; i < graph.ValueCount(); ++i) graph.SetValue(i, value, false);
    }

    // Whether anything differs from the background in the rows and columns
    // outside the rectangle.
    bool drawnOutside(const OV::GP::Rect& r) const
    {
        // The right and bottom edges count as outside. An empty rectangle such as {0, 0, 0, 0}
        // excludes no pixel, so with it the whole canvas must be background.
        for (int32_t y = 0; y < canvas.height(); ++y)
            for (int32_t x = 0; x < canvas.width(); ++x)
                if ((x < r.left || x >= r.right || y < r.top || y >= r.bottom) && pixel(canvas, x, y) != kGraphBackground)
                    return true;
        return false;
    }

    control_test::RecordingParent parent;
    OV::VUX::TESTS::StockPictures pictures;
    // Takes the address of the pictures, which are therefore declared before it.
    OV::VUX::TESTS::StockFonts fonts{&pictures};
    OV::UIA::Picture canvas;
};

// The first colour has red but zero alpha, and the second is the default fill. Row 38 is near the
// graph's bottom edge at 40, well below the curve, so it shows the fill or the bare background.
// The curve must appear in both cases.
TEST_F(GraphTest, AGraphWithoutFillAlphaDrawsOnlyItsCurve)
{
    for (const uint32_t fillColour : {0x00FF0000u, GraphDisplay::kDefaultFillColour}) {
        GraphDisplay graph;
        placeOnForm(graph, parent, {10, 10, 50, 40});
        graph.fillColour = fillColour;
        fill(graph, 0.5f);
        prepareCanvas(canvas, 60, 50, kGraphBackground);
        paintWhole(graph, canvas);
        // 0.5 x 0.98 of 30 rows: the curve about 15 rows above the bottom.
        const bool filled = (fillColour >> 24) != 0;
        EXPECT_EQ(pixel(canvas, 30, 38) == GraphDisplay::kDefaultFillColour, filled) << std::hex << fillColour;
        EXPECT_EQ(pixel(canvas, 30, 38) == kGraphBackground, !filled);
        // Sub-rows 71..77 of the 5 x 5 grid: four fifths of row 14, three of row 15.
        EXPECT_NE(pixel(canvas, 30, 26), kGraphBackground) << "the curve";
        EXPECT_NE(pixel(canvas, 30, 25), kGraphBackground);
        EXPECT_EQ(pixel(canvas, 30, 15), kGraphBackground) << "nothing above the curve";
        EXPECT_FALSE(drawnOutside(graph.getRect()));
    }
}

// A graph holds five values per pixel column, so a width of 20 gives indices 0 to 99, and both 100
// and -1 must be dropped. A unipolar value is stored scaled: 0.5 x 0.98 = 0.49.
TEST_F(GraphTest, ValuesOutsideTheColumnsAreIgnoredAndAResizeZeroesThem)
{
    GraphDisplay graph;
    placeOnForm(graph, parent, {0, 0, 20, 10});
    ASSERT_EQ(graph.ValueCount(), 100);
    // Without clearing the flags first, the zero expected below could not tell an ignored index
    // from an accepted one.
    graph.validate();
    graph.SetValue(100, 0.5f, true);
    graph.SetValue(-1, 0.5f, true);
    EXPECT_EQ(graph.dirtyFlags(), 0u) << "an index of 5 x width is no value";
    graph.SetValue(99, 0.5f, true);
    EXPECT_FLOAT_EQ(graph.StoredValue(99), 0.49f);
    EXPECT_NE(graph.dirtyFlags(), 0u);
    graph.bipolar = true;
    graph.SetValue(0, 0.5f, false);
    EXPECT_FLOAT_EQ(graph.StoredValue(0), 0.75f) << "0.5 x 0.46 + 0.52";
    // At a width of 30 there are 150 values. All must read zero, including 0 and 99, which were
    // set before the resize.
    graph.setRect({0, 0, 30, 10});
    ASSERT_EQ(graph.ValueCount(), 150);
    for (int32_t i = 0; i < graph.ValueCount(); ++i) ASSERT_EQ(graph.StoredValue(i), 0.0f) << i;
}

TEST_F(GraphTest, ABipolarValueIsABarBetweenTheCentreLineAndTheValue)
{
    GraphDisplay graph;
    placeOnForm(graph, parent, {0, 0, 20, 30});
    graph.bipolar = true;
    // A line colour without alpha keeps the curve off the canvas, so that each row shows either
    // the bar or the background.
    graph.lineColour = 0;
    fill(graph, 0.5f);
    prepareCanvas(canvas, 20, 30, kGraphBackground);
    paintWhole(graph, canvas);
    // 0.75 of 30 rows: u = 23 above the bottom, the centre at 15: rows 7..14.
    for (int32_t y = 0; y < 30; ++y)
        EXPECT_EQ(pixel(canvas, 5, y) == GraphDisplay::kDefaultFillColour, y >= 7 && y < 15) << y;
}

// The four values alternate from one index to the next, so the five values of a column always mix
// huge, NaN and infinite ones. The vertical offset is set as well, to show that shifting the
// drawing does not carry it past the rectangle.
TEST_F(GraphTest, WildValuesAndEmptyGraphsDrawNothingOutside)
{
    const float wild[] = {1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity()};
    GraphDisplay graph;
    placeOnForm(graph, parent, {5, 5, 45, 25});
    graph.verticalOffset = 3;
    for (int32_t i = 0; i < graph.ValueCount(); ++i) graph.SetValue(i, wild[i % 4], false);
    prepareCanvas(canvas, 50, 30, kGraphBackground);
    paintWhole(graph, canvas);
    EXPECT_FALSE(drawnOutside(graph.getRect()));
    // No width, no height, and an inverted rectangle whose right and bottom lie before its left
    // and top.
    for (const OV::GP::Rect rect : {OV::GP::Rect{5, 5, 5, 25}, OV::GP::Rect{5, 5, 45, 5}, OV::GP::Rect{9, 9, 3, 3}}) {
        GraphDisplay empty;
        placeOnForm(empty, parent, rect);
        prepareCanvas(canvas, 50, 30, kGraphBackground);
        paintWhole(empty, canvas);
        EXPECT_FALSE(drawnOutside({0, 0, 0, 0})) << "a graph without width or height draws nothing";
    }
}

// The grid is 40 rows high, so row 20 is the middle line and row 10 a quarter line. Dots fall on
// even coordinates: a vertical line is lit at y = 0 and not at y = 1, a horizontal one at x = 0
// and 2 and not at x = 1.
TEST_F(GraphTest, TheFrequencyGridsDrawDottedLinesAtTheirFrequencies)
{
    EXPECT_EQ(LogFreqGrid::ColumnOf(1000.0, 0, 500), 278);
    LogFreqGrid grid;
    placeOnForm(grid, parent, {0, 0, 500, 40});
    prepareCanvas(canvas, 500, 40, kGraphBackground);
    paintWhole(grid, canvas);
    EXPECT_EQ(pixel(canvas, 278, 0), grid.lineColour);
    EXPECT_EQ(pixel(canvas, 278, 1), grid.backgroundColour) << "one pixel in two";
    EXPECT_EQ(pixel(canvas, 0, 20), grid.lineColour) << "the middle line";
    EXPECT_EQ(pixel(canvas, 1, 20), grid.backgroundColour);
    EXPECT_EQ(pixel(canvas, 2, 10), 0xff383838u) << "the quarter lines at half alpha";
    LogFreqGridNoHorz decades;
    placeOnForm(decades, parent, {0, 0, 500, 40});
    prepareCanvas(canvas, 500, 40, kGraphBackground);
    paintWhole(decades, canvas);
    EXPECT_EQ(pixel(canvas, 278, 0), decades.decadeColour) << "1000 Hz is a decade";
    EXPECT_EQ(pixel(canvas, LogFreqGrid::ColumnOf(2000.0, 0, 500), 0), decades.lineColour);
    EXPECT_EQ(pixel(canvas, 0, 20), decades.backgroundColour) << "no horizontal lines";
    int32_t lines = 0;
    // Row 0 holds a dot of each vertical line, so counting its columns that differ from the
    // background counts the lines. The sum reaches 27 only if each line is one pixel wide and no
    // two share a column.
    for (int32_t x = 0; x < 500; ++x) lines += pixel(canvas, x, 0) != decades.backgroundColour ? 1 : 0;
    EXPECT_EQ(lines, 27) << "28 frequencies; 20 Hz lies left of the axis";
}

// Layer 0 is selected though there are no layers. The header and the area are still painted, but
// the selection colour must not appear anywhere down the middle column.
TEST_F(GraphTest, AnArrangementWithoutLayersShowsItsStripsAndNoMarker)
{
    DyxZoneArrangement arrangement;
    placeOnForm(arrangement, parent, {0, 0, 100, 80});
    arrangement.selectedLayer = 0;
    prepareCanvas(canvas, 100, 80, kGraphBackground);
    paintWhole(arrangement, canvas);
    EXPECT_EQ(pixel(canvas, 50, 5), DyxZoneArrangement::kHeaderColour);
    EXPECT_EQ(pixel(canvas, 50, 16), DyxZoneArrangement::kAreaColour) << "the area's first line is not shaded";
    EXPECT_EQ(pixel(canvas, 0, 70), 0xff393939u) << "the bevel starts at grey 57";
    for (int32_t y = 0; y < 80; ++y) ASSERT_NE(pixel(canvas, 50, y), DyxZoneArrangement::kSelectedColour) << y;
}

// The two x values run from 0 to 1 and read as "1 - 127" in the label. The same label is then
// asked for in 200, 30 and 4 pixels: whole, shortened, and empty.
TEST_F(GraphTest, ALayerLabelTooWideIsShortenedWithATildeOrLeftOut)
{
    DyxZoneArrangement arrangement;
    arrangement.SetFontId(DyxZoneArrangement::kEvenFont, kGraphFontId);
    placeOnForm(arrangement, parent, {0, 0, 200, 80});
    arrangement.layerCount = 1;
    arrangement.layers[0].x[1] = 0.0f;
    arrangement.layers[0].x[3] = 1.0f;
    EXPECT_EQ(arrangement.LabelOf(0, 200), "1 - 127");
    const std::string shortened = arrangement.LabelOf(0, 30);
    ASSERT_FALSE(shortened.empty());
    EXPECT_EQ(shortened.back(), '~');
    // rfind with position 0 can match only at the start, so this checks that the text before the
    // tilde is the beginning of the full label.
    EXPECT_EQ(std::string("1 - 127").rfind(shortened.substr(0, shortened.size() - 1), 0), 0u);
    EXPECT_EQ(arrangement.LabelOf(0, 4), "") << "not even one character and the tilde fit";
}

// Two grids, a filled sine over the plain one and an arrangement of three
// layers with the second selected and the position in the third.
TEST_F(GraphTest, TheGraphsLookAsTheirReference)
{
    // Everything is painted into one canvas, so the order counts: each grid fills its own
    // background and has to come before the graph that shares its rectangle.
    prepareCanvas(canvas, 320, 200, kGraphBackground);
    LogFreqGrid grid;
    placeOnForm(grid, parent, {0, 0, 160, 90});
    paintWhole(grid, canvas);
    GraphDisplay graph;
    placeOnForm(graph, parent, {0, 0, 160, 90});
    // The sine swings between 0.1 and 0.9, inside the unipolar range, and passes through about two
    // and a half periods over the 800 values.
    for (int32_t i = 0; i < graph.ValueCount(); ++i)
        graph.SetValue(i, 0.5f + 0.4f * std::sin(float(i) * 0.02f), false);
    paintWhole(graph, canvas);
    LogFreqGridNoHorz decades;
    placeOnForm(decades, parent, {160, 0, 320, 90});
    paintWhole(decades, canvas);
    XFadeGraph bipolar;
    placeOnForm(bipolar, parent, {160, 0, 320, 90});
    bipolar.bipolar = true;
    // With no fill alpha only the curve is drawn, and the decade grid stays visible behind it.
    bipolar.fillColour = 0;
    // The cosine covers the bipolar range from -1 to 1. The last argument is true for the final
    // value alone, so a repaint is asked for once, when all values are in.
    for (int32_t i = 0; i < bipolar.ValueCount(); ++i)
        bipolar.SetValue(i, std::cos(float(i) * 0.01f), i + 1 == bipolar.ValueCount());
    paintWhole(bipolar, canvas);
    DyxZoneArrangement arrangement;
    for (const auto role :
         {DyxZoneArrangement::kEvenFont, DyxZoneArrangement::kOddFont, DyxZoneArrangement::kSelectedFont})
        arrangement.SetFontId(role, kGraphFontId);
    placeOnForm(arrangement, parent, {0, 100, 320, 200});
    arrangement.layerCount = 3;
    // The ranges overlap on purpose: the first runs to 0.4 and the second starts at 0.2, the
    // second ends at 0.7 and the third starts at 0.5. The position 0.8 is past the second, so the
    // marker and the selection fall in different layers.
    arrangement.layers[0] = {1.0f, -1, -1, {0.0f, 0.0f, 0.2f, 0.3f, 0.4f}};
    arrangement.layers[1] = {1.0f, -1, -1, {0.2f, 0.3f, 0.45f, 0.6f, 0.7f}};
    arrangement.layers[2] = {1.0f, -1, -1, {0.5f, 0.6f, -1.0f, 1.0f, 1.0f}};
    arrangement.selectedLayer = 1;
    arrangement.position = 0.8f;
    paintWhole(arrangement, canvas);
    widget_test::expectMatchesGolden(canvas, "graphs");
}

} // namespace
