/*
 * Draws panels and texts onto small pictures in memory and reads the pixels back. A canvas starts
 * in one background colour, and what differs from it is reduced to a bounding rectangle and a
 * count, so position, clipping and size compare as plain numbers. The text tests use a font whose
 * glyph boxes carry the character code in their colour, which lets the drawn string be read from
 * one row. Pictures and fonts come from stock managers that are declared before the items, so they
 * are still there when an item gives its resources back.
 */
#include "vux/core/src/detail/TextPanelItem.h"

#include "uia/Picture.h"
#include "vux/resource/tests/StockResources.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace panel_item_test {

using OV::GP::Rect;
using OV::UIA::Picture;
using OV::VUX::DETAIL::PanelItem;
using OV::VUX::DETAIL::TextItem;
using OV::VUX::DETAIL::TextPanelItem;

// Opaque black, as alpha is the top byte. Something drawn in exactly this colour would count as
// not drawn.
constexpr uint32_t kBackground = 0xFF000000;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;

std::unique_ptr<Picture> makeCanvas(int32_t width, int32_t height)
{
    auto picture = std::make_unique<Picture>();
    EXPECT_TRUE(picture->setSize(width, height, true));
    picture->clear(kBackground);
    return picture;
}

// Rows follow each other at the picture's width. There is no range check, so x and y must lie
// inside the picture.
uint32_t pixel(const Picture& picture, int32_t x, int32_t y)
{
    return picture.pixels()[y * picture.width() + x];
}

// The picture's pixels that are not the background, as a bounding rectangle and a count.
struct Coverage {
    Rect bounds;
    int32_t pixels = 0;
};

Coverage coverage(const Picture& picture)
{
    Coverage result;
    // Starts inside out, with the left edge at the far right, so the first pixel found sets all
    // four edges.
    result.bounds = {picture.width(), picture.height(), 0, 0};
    for (int32_t y = 0; y < picture.height(); ++y)
        for (int32_t x = 0; x < picture.width(); ++x)
            if (pixel(picture, x, y) != kBackground) {
                ++result.pixels;
                // Right and bottom are exclusive, hence the + 1: a single pixel at (3, 4) gives
                // {3, 4, 4, 5}.
                result.bounds = {std::min(result.bounds.left, x), std::min(result.bounds.top, y),
                                 std::max(result.bounds.right, x + 1), std::max(result.bounds.bottom, y + 1)};
            }
    // With nothing found the inside-out rectangle is replaced by an empty one, which equals the {}
    // of the no-fill case.
    if (result.pixels == 0) result.bounds = {};
    return result;
}

// Two 4 x 4 frames stacked: red above green.
std::unique_ptr<Picture> makeTwoFrames()
{
    auto picture = makeCanvas(4, 8);
    picture->fillRect(0, 0, 4, 4, kRed);
    picture->fillRect(0, 4, 4, 4, kGreen);
    picture->setFrameCount(2);
    return picture;
}

TEST(PanelItem, EachFillModeDrawsItsBackgroundWithinTheClip)
{
    struct Case {
        int32_t mode;
        int32_t frame;
        Rect clip;
        Rect covered;
        uint32_t colour;
    };
    // This is 10 x 8, larger than a 4 x 4 frame, so an unscaled picture covers only {2, 2, 6, 6}.
    // A clip that ends at x = 4 cuts that to {2, 2, 4, 6}, while the colour fill covers its whole
    // clip.
    const Rect rect{2, 2, 12, 10};
    const Case cases[] = {
        {PanelItem::kNoFill, 0, {0, 0, 16, 16}, {}, kBackground},
        {PanelItem::kColourFill, 0, {3, 4, 9, 6}, {3, 4, 9, 6}, kBlue},
        {PanelItem::kPictureFill, 0, {0, 0, 16, 16}, {2, 2, 6, 6}, kRed},
        {PanelItem::kPictureFill, 1, {0, 0, 4, 16}, {2, 2, 4, 6}, kGreen},
        // Without margins a stretched picture draws its frame once; a frame out of range is frame 0.
        {PanelItem::kStretchedPictureFill, 5, {0, 0, 16, 16}, {2, 2, 6, 6}, kRed},
    };
    OV::VUX::TESTS::StockPictures pictures;
    ASSERT_TRUE(pictures.add(7, makeTwoFrames()));
    for (const Case& c : cases) {
        PanelItem item;
        item.setFillMode(c.mode);
        item.setColour(kBlue);
        item.setPictureId(7, &pictures, false);
        auto canvas = makeCanvas(16, 16);
        item.draw(*canvas, rect, c.frame, c.clip);
        const Coverage drawn = coverage(*canvas);
        EXPECT_EQ(drawn.bounds, c.covered) << c.mode << " " << c.frame;
        // The count must equal the area, so the covered rectangle has no holes.
        EXPECT_EQ(drawn.pixels, c.covered.width() * c.covered.height()) << c.mode;
        if (drawn.pixels > 0) {
            EXPECT_EQ(pixel(*canvas, c.covered.left, c.covered.top), c.colour) << c.mode;
        }
        // The clip passed to draw must not stay set on the canvas afterwards.
        EXPECT_FALSE(canvas->isClipping());
    }
}

TEST(PanelItem, AStretchedPictureKeepsItsMarginsAndFillsTheRectangle)
{
    // A 3 x 3 picture: a green one-pixel border around a red middle.
    auto source = makeCanvas(3, 3);
    source->fillRect(0, 0, 3, 3, kGreen);
    source->fillRect(1, 1, 1, 1, kRed);
    source->setHorizontalSlicing(true);
    source->setVerticalSlicing(true);
    // Calls the four setters through member pointers, each with a margin of one pixel.
    for (auto margin : {&Picture::setTopMargin, &Picture::setBottomMargin, &Picture::setLeftMargin,
                        &Picture::setRightMargin})
        ((*source).*margin)(1);
    OV::VUX::TESTS::StockPictures pictures;
    ASSERT_TRUE(pictures.add(3, std::move(source)));

    PanelItem item;
    item.setFillMode(PanelItem::kStretchedPictureFill);
    item.setPictureId(3, &pictures, false);
    auto canvas = makeCanvas(12, 12);
    // The target is 10 x 8. Its border stays one pixel wide, so the red middle runs from (2, 2) to
    // (9, 7) and (10, 8) is the green corner.
    item.draw(*canvas, {1, 1, 11, 9}, 0, {0, 0, 12, 12});
    EXPECT_EQ(coverage(*canvas).bounds, (Rect{1, 1, 11, 9}));
    for (auto [x, y] : {std::pair{1, 1}, {10, 8}, {5, 1}, {1, 5}})
        EXPECT_EQ(pixel(*canvas, x, y), kGreen) << x << "," << y;
    for (auto [x, y] : {std::pair{2, 2}, {9, 7}, {5, 5}})
        EXPECT_EQ(pixel(*canvas, x, y), kRed) << x << "," << y;

    int32_t width = 50, height = 40;
    // A picture with margins can take any size, so the size passed in is kept; the frames without
    // margins in the next test set it to their own.
    item.fitSize(width, height);
    EXPECT_EQ(width, 50);
    EXPECT_EQ(height, 40);
}

TEST(PanelItem, TransparencyAndSizeFollowTheFill)
{
    OV::VUX::TESTS::StockPictures pictures;
    auto seeThrough = makeTwoFrames();
    seeThrough->setHasAlpha(true);
    ASSERT_TRUE(pictures.add(1, makeTwoFrames()));
    ASSERT_TRUE(pictures.add(2, std::move(seeThrough)));
    struct Case {
        int32_t mode;
        uint32_t colour;
        uint32_t pictureId;
        bool transparent;
        int32_t width, height;
    };
    // A colour fill is opaque only with an alpha of FF; FE already counts as transparent. A
    // picture fill without a picture, by id 0 or the unknown id 99, is transparent and keeps the
    // 50 x 40, as does the unknown mode 9. Where a picture is found, the size is that of one
    // frame, 4 x 4, not of the 4 x 8 stack.
    const Case cases[] = {
        {0, 0xFFFFFFFF, 1, true, 50, 40},  {1, 0xFFFFFFFF, 1, false, 50, 40}, {1, 0xFEFFFFFF, 1, true, 50, 40},
        {2, 0xFFFFFFFF, 1, false, 4, 4},   {2, 0xFFFFFFFF, 2, true, 4, 4},    {2, 0xFFFFFFFF, 0, true, 50, 40},
        {3, 0xFFFFFFFF, 1, false, 4, 4},   {3, 0xFFFFFFFF, 99, true, 50, 40}, {9, 0xFFFFFFFF, 1, true, 50, 40},
    };
    for (const Case& c : cases) {
        PanelItem item;
        item.setFillMode(c.mode);
        item.setColour(c.colour);
        item.setPictureId(c.pictureId, &pictures, true);
        EXPECT_EQ(item.isTransparent(), c.transparent) << c.mode << " " << c.pictureId;
        int32_t width = 50, height = 40;
        item.fitSize(width, height);
        EXPECT_EQ(width, c.width) << c.mode << " " << c.pictureId;
        EXPECT_EQ(height, c.height) << c.mode << " " << c.pictureId;
    }
}

TEST(PanelItem, APictureIsCountedWhileAnItemHoldsIt)
{
    OV::VUX::TESTS::StockPictures pictures;
    ASSERT_TRUE(pictures.add(1, makeTwoFrames()));
    ASSERT_TRUE(pictures.add(2, makeTwoFrames()));
    // An id that is already taken is refused.
    EXPECT_FALSE(pictures.add(2, makeTwoFrames()));
    {
        PanelItem item;
        EXPECT_TRUE(item.setPictureId(1, &pictures, true));
        EXPECT_TRUE(item.picture()->getAlphaMode());
        // Setting the same id again is no change and must not count the picture twice.
        EXPECT_FALSE(item.setPictureId(1, &pictures, true));
        EXPECT_EQ(pictures.useCount(1), 1);
        EXPECT_TRUE(item.setPictureId(2, &pictures, true));
        EXPECT_EQ(pictures.useCount(1), 0);
        EXPECT_EQ(pictures.useCount(2), 1);
        // The id has changed, so the answer is true although no picture has it. The picture held
        // before is given back all the same.
        EXPECT_TRUE(item.setPictureId(42, &pictures, true));
        EXPECT_EQ(item.picture(), nullptr);
        EXPECT_EQ(pictures.useCount(2), 0);
        // Takes a picture again just before the scope ends, so the check after it shows that the
        // destructor gives it back.
        item.setPictureId(1, &pictures, true);
    }
    EXPECT_EQ(pictures.useCount(1), 0);
}

// A picture font of 6 x 12 glyph boxes: each box is one colour that names its
// character, so the canvas tells which text was drawn. Highlighted text comes
// from a second strip in green in place of red.
constexpr int32_t kGlyphAdvance = 6;
// The low byte is zero in both colours, to leave room for the character code; the strips differ in
// the red and green bytes.
constexpr uint32_t kNormalGlyphs = 0xFF800000;
constexpr uint32_t kHighlightGlyphs = 0xFF008000;

std::unique_ptr<Picture> makeGlyphStrip(uint32_t base)
{
    auto strip = std::make_unique<Picture>();
    // One box for each of 256 codes, side by side: 1536 x 12 pixels.
    EXPECT_TRUE(strip->setSize(256 * kGlyphAdvance, 12, true));
    // The box of 'a', code 97, covers x = 582 to 587 and has the colour 0xFF800061 in the normal
    // strip.
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < strip->width(); ++x)
            strip->pixels()[y * strip->width() + x] = base | uint32_t(x / kGlyphAdvance);
    return strip;
}

// The characters of the boxes along row y from the first drawn pixel on.
std::string textAt(const Picture& picture, int32_t y)
{
    std::string text;
    int32_t x = 0;
    while (x < picture.width() && pixel(picture, x, y) == kBackground) ++x;
    // Reads one pixel per box and takes its low byte as the character. The first background pixel
    // ends the text, so boxes have to touch.
    for (; x < picture.width() && pixel(picture, x, y) != kBackground; x += kGlyphAdvance)
        text += char(pixel(picture, x, y) & 0xFF);
    return text;
}

// Holds a text panel whose font 5 draws the coloured boxes. Members are destroyed from last to
// first, so the item releases its font while the font manager exists, and the fonts go before the
// pictures they were given.
struct TextFixture {
    TextFixture()
    {
        pictures.add(1, makeGlyphStrip(kNormalGlyphs));
        pictures.add(2, makeGlyphStrip(kHighlightGlyphs));
        auto boxes = std::make_unique<OV::VUX::Font>();
        // Both strips are in the picture manager and named by id before create runs.
        boxes->stripPicture.setId(1);
        boxes->highlightStripPicture.setId(2);
        EXPECT_TRUE(boxes->create(&pictures, &fonts));
        fonts.add(5, std::move(boxes));
        item.setFontId(5, &fonts);
    }
    OV::VUX::TESTS::StockPictures pictures;
    OV::VUX::TESTS::StockFonts fonts{&pictures};
    TextPanelItem item;
};

TEST(TextItem, SettersAnswerWhetherAnythingChanged)
{
    TextItem item;
    // A new item has no second text, so an empty one is no change.
    EXPECT_FALSE(item.setSecondText(""));
    EXPECT_TRUE(item.setSecondText("..."));
    // Elision is switched by the second text alone: on with "...", off again with "".
    EXPECT_TRUE(item.elides());
    EXPECT_FALSE(item.setSecondText("..."));
    EXPECT_TRUE(item.setSecondText(""));
    EXPECT_FALSE(item.elides());
    EXPECT_FALSE(item.setHorizontalAlignment(0));
    EXPECT_TRUE(item.setHorizontalAlignment(2));
    EXPECT_FALSE(item.setHorizontalAlignment(2));

    struct Lines {
        const char* text;
        int32_t count;
    };
    // The count is the number of line feeds plus one, except that an empty text has no lines.
    for (const Lines& c : {Lines{"", 0}, Lines{"a", 1}, Lines{"a\nb", 2}, Lines{"a\n", 2}, Lines{"\n\n", 3}}) {
        TextItem lines;
        lines.setText(c.text);
        EXPECT_EQ(lines.lineCount(), c.count) << c.text;
    }
    EXPECT_FALSE(item.setText(""));

    TextFixture fixture;
    TextItem copy;
    fixture.item.setText("two\nlines");
    fixture.item.setVerticalAlignment(1);
    EXPECT_TRUE(copy.copyFrom(fixture.item));
    // The copy takes over the font's id without resolving it, so its font is null until a manager
    // is given.
    EXPECT_EQ(copy.fontId(), 5u);
    EXPECT_EQ(copy.getFont(), nullptr);
    EXPECT_EQ(copy.lineCount(), 2);
    // The first copy made both items equal, so the second finds nothing to change.
    EXPECT_FALSE(copy.copyFrom(fixture.item));
}

TEST(TextItem, WithoutAFontNothingIsDrawn)
{
    TextPanelItem item;
    // The panel keeps its defaults, so the zero count below also shows that a new panel draws no
    // background.
    item.setText("no face");
    auto canvas = makeCanvas(40, 20);
    item.draw(*canvas, {0, 0, 40, 20}, 0, {0, 0, 40, 20}, nullptr, false);
    EXPECT_EQ(coverage(*canvas).pixels, 0);

    // A font that was never created has a line height of 0, the value at which TextLines turns to
    // its fixed character width.
    OV::VUX::Font faceless;
    EXPECT_EQ(faceless.getLineHeight(), 0);
    EXPECT_EQ(faceless.getTextWidth("abc"), 0);
}

TEST(TextItem, LinesAreAlignedInTheRectangleInsideTheInsets)
{
    struct Case {
        const char* text;
        int32_t horizontal, vertical;
        Rect covered;
    };
    // The item's rectangle (0, 0, 62, 32) with its 1-pixel insets: text room (1, 1, 61, 31), 60 x 30.
    const Case cases[] = {
        {"ab\nabcd", 0, 1, {1, 4, 25, 28}}, // (30 - 24) / 2 = 3 below the top
        {"ab\nabcd", 0, 0, {1, 1, 25, 25}},
        {"ab\nabcd", 0, 2, {1, 7, 25, 31}},
        {"abcd", 1, 0, {19, 1, 43, 13}},
        {"abcd", 2, 0, {37, 1, 61, 13}},
    };
    // Glyph boxes are 6 x 12, so "abcd" is 24 wide. Centred it starts at 1 + (60 - 24) / 2 = 19,
    // and aligned to the end at 61 - 24 = 37. Two lines are 24 high and start at 31 - 24 = 7 when
    // aligned to the bottom.
    for (const Case& c : cases) {
        TextFixture fixture;
        fixture.item.setText(c.text);
        fixture.item.setHorizontalAlignment(c.horizontal);
        fixture.item.setVerticalAlignment(c.vertical);
        auto canvas = makeCanvas(64, 40);
        fixture.item.draw(*canvas, {0, 0, 62, 32}, 0, {0, 0, 62, 32}, nullptr, false);
        EXPECT_EQ(coverage(*canvas).bounds, c.covered) << c.text << " " << c.horizontal << c.vertical;
    }

    TextFixture fixture;
    fixture.item.setText("ignored\nhere");
    auto canvas = makeCanvas(64, 40);
    const std::string override = "xy";
    // The override replaces both lines, and the flag at the end picks the highlight strip.
    fixture.item.draw(*canvas, {0, 0, 62, 32}, 0, {0, 0, 62, 32}, &override, true);
    EXPECT_EQ(textAt(*canvas, 1), "xy");
    // The mask drops alpha and the character code, leaving the bytes that tell the strips apart.
    EXPECT_EQ(pixel(*canvas, 1, 1) & 0xFFFF00u, kHighlightGlyphs & 0xFFFF00u);
}

TEST(TextItem, ALineTooWideStartsLeftOrIsShortenedToTheWidth)
{
    struct Case {
        const char* second;
        int32_t mode;
        const char* drawn;
        int32_t left;
    };
    // The text is 8 x 6 = 48 wide and the room 30. Without a marker the line keeps its end
    // alignment and starts 18 pixels left of the rectangle, at x = 2. With "~" taking 6, the other
    // 24 pixels hold four letters: the first four in mode 0, the last four in mode 1.
    const Case cases[] = {
        {"", 0, "abcdefgh", 30 - 48},
        {"~", 0, "abcd~", 0},
        {"~", 1, "~efgh", 0},
        // A path without a separator loses its start.
        {"~", 4, "~efgh", 0},
    };
    for (const Case& c : cases) {
        TextFixture fixture;
        fixture.item.setText("abcdefgh");
        fixture.item.setHorizontalAlignment(TextItem::kEnd);
        fixture.item.setSecondText(c.second);
        fixture.item.setElisionMode(c.mode);
        // Without insets the room is exactly five boxes; the default pixel on each side would
        // leave 28 and cost one letter.
        fixture.item.setInsetLeft(0);
        fixture.item.setInsetTop(0);
        fixture.item.setInsetRight(0);
        fixture.item.setInsetBottom(0);
        // Unclipped, the line shows where it starts; clipped to the item, it stays inside.
        const Rect rect{20, 0, 50, 12};
        auto open = makeCanvas(64, 20);
        // The rectangle passed as the clip bounds the panel only, so a line that is too wide shows
        // outside it on this canvas.
        fixture.item.draw(*open, rect, 0, rect, nullptr, false);
        EXPECT_EQ(textAt(*open, 0), c.drawn) << c.second << c.mode;
        EXPECT_EQ(coverage(*open).bounds, (Rect{20 + c.left, 0, 50, 12})) << c.second << c.mode;
        auto clipped = makeCanvas(64, 20);
        // Here the canvas has its own clip, and that is what cuts the line at x = 20.
        clipped->setClipRect(rect);
        fixture.item.draw(*clipped, rect, 0, rect, nullptr, false);
        // The same rectangle is expected in all the cases: a shortened line fills the 30 pixels,
        // and one that is too wide is cut to them.
        EXPECT_EQ(coverage(*clipped).bounds, rect) << c.second << c.mode;
    }
}

} // namespace panel_item_test
