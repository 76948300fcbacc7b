// The text edit's record, its drags out and its look with a real strip font.

#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/detail/RecordIO.h"
#include "vux/core/src/detail/TextPanelItem.h"

#include "RecordingParent.h"
#include "StripPictures.h"

#include "uia/DragDropSupport.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/tests/RecordBytes.h"
#include "vux/resource/Font.h"
#include "vux/resource/tests/StockResources.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace text_edit_record_test {

using namespace record_bytes;
using control_test::RecordingParent;
using OV::UIA::KeyRecord;
using OV::UIA::MouseButtonRecord;
using OV::UIA::MouseMoveRecord;
using OV::VUX::TextEditControl;
namespace WindowEvent = OV::UIA::WindowEvent;

// Builds a version 6 record in reading order: control header, version word, text panel with its
// insets, then the flag bytes. The insets go in as left, right, top, bottom. The tests below show
// five flag bytes: multi-line, edit mode, password, word wrap, disabled frame. Passing fewer than
// five makes a record that does not load.
Bytes textEdit6(uint32_t left, uint32_t right, uint32_t top, uint32_t bottom, std::vector<uint8_t> flags)
{
    Bytes b = control7(4, 6, 124, 26, 0, 0, 1, "Name");
    b.u32(6).add(textPanel2(panel1(1, 0xFF202020, 0), text2(3, 1, 2, "first"), left, right, top, bottom));
    for (uint8_t flag : flags) b.u8(flag);
    return b;
}

TEST(TextEditRecord, InsetsBecomeThePaneMarginsAndAreWrittenBack)
{
    const Bytes record = textEdit6(2, 3, 4, 5, {1, 0, 0, 1, 1});
    TextEditControl edit;
    ASSERT_TRUE(loadFrom(edit, record));
    // Edges lists left, top, right, bottom while the record stores left, right, top, bottom, so
    // the insets 2, 3, 4, 5 come back here as 2, 4, 3, 5.
    EXPECT_EQ(edit.getMargins(), (OV::VUX::DETAIL::ScrollablePane::Edges{2, 4, 3, 5}));
    EXPECT_EQ(edit.getBarEndInsets(), (OV::VUX::DETAIL::ScrollablePane::Edges{0, 0, 0, 0}));
    const auto& item = edit.getTextItem();
    // The insets have moved into the pane's margins, so the text item has to hold 0; otherwise the
    // same distance would count twice.
    EXPECT_EQ(item.insetLeft() + item.insetRight() + item.insetTop() + item.insetBottom(), 0);
    EXPECT_EQ(edit.text(), "first");
    EXPECT_EQ(item.fontId(), 3u);
    EXPECT_EQ(item.horizontalAlignment(), 1);
    EXPECT_TRUE(edit.multiLine());
    EXPECT_TRUE(edit.wordWrap());
    EXPECT_TRUE(edit.hasDisabledFrame());
    EXPECT_EQ(edit.editMode(), 0);
    EXPECT_EQ(savedBytes(edit), record.data);
    // Saving must write 2, 3, 4, 5 into the text item's inset fields again although the item holds
    // 0. Asking once more after the save shows that writing the record leaves the control as it
    // was.
    EXPECT_EQ(item.insetLeft() + item.insetRight() + item.insetTop() + item.insetBottom(), 0);
}

// Loads one record for each earlier version, checks what the fields became, then saves and
// reloads. The second save must equal the first byte for byte, so a converted record does not
// change further on later round trips.
TEST(TextEditRecord, OlderLayoutsConvertToTheNewest)
{
    const Bytes head = control7(4, 6, 124, 26, 0, 0, 1, "Name");
    struct Case {
        const char* name;
        Bytes record;
        std::string text;
        uint32_t fontId;
        int32_t horizontal;
        int32_t vertical;
        bool pending;
        int32_t editMode;
        int32_t margin;
    };
    // The margin column follows the record where it carries insets: 1 for version 5 and 0 for
    // version 4. Versions 3, 2 and 1 carry none and end with 1. In version 5 the second flag byte
    // is 2 and the edit mode reads as 1, so the stored byte and the mode are not the same number.
    const Case cases[] = {
        {"5 has no disabled frame byte",
         Bytes(head).u32(5).add(textPanel2(panel1(0, 0, 0), text2(3, 0, 0, "v5"), 1, 1, 1, 1)).u8(0).u8(2).u8(0).u8(0),
         "v5", 3, 0, 0, false, 1, 1},
        {"4 holds the text item only", Bytes(head).u32(4).add(textPanel2(panel1(0, 0, 0), text2(8, 2, 1, "v4"), 0, 0, 0, 0)),
         "v4", 8, 2, 1, false, 0, 0},
        {"3 starts with a discarded word", Bytes(head).u32(3).u32(77).u32(6).str("v3").u8(2).u8(1), "v3", 6, 2, 1, false, 0, 1},
        {"2 carries a pending font look", Bytes(head).u32(2).u32(6).u32(21).u32(0x123456).u32(22).str("v2").u8(1).u8(0),
         "v2", 6, 1, 0, true, 0, 1},
        {"1 is the plainest", Bytes(head).u32(1).u32(5).str("v1").u8(0).u8(2), "v1", 5, 0, 2, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextEditControl edit;
        ASSERT_TRUE(loadFrom(edit, c.record));
        EXPECT_EQ(edit.text(), c.text);
        EXPECT_EQ(edit.getTextItem().fontId(), c.fontId);
        EXPECT_EQ(edit.getTextItem().horizontalAlignment(), c.horizontal);
        EXPECT_EQ(edit.getTextItem().verticalAlignment(), c.vertical);
        // Only version 2 holds a font look of its own. It cannot be applied while the edit has no
        // parent to give it fonts, so loading just marks it as pending.
        EXPECT_EQ(edit.fontOverridePending(), c.pending);
        EXPECT_EQ(edit.editMode(), c.editMode);
        // The older layouts keep the text item's own insets of 1 as the margins.
        EXPECT_EQ(edit.getMargins().left, c.margin);
        EXPECT_EQ(edit.getTextItem().insetLeft(), 0);
        // Written back as the newest layout, which reads back to the same.
        const std::vector<uint8_t> saved = savedBytes(edit);
        TextEditControl again;
        ASSERT_TRUE(loadFrom(again, saved.data(), saved.size()));
        EXPECT_EQ(savedBytes(again), saved);
        EXPECT_EQ(again.text(), c.text);
    }
}

TEST(TextEditRecord, MultiLineWithPasswordGivesASingleLinePassword)
{
    TextEditControl edit;
    // The first and third flag bytes ask for multi-line and password together. Password wins and
    // multi-line is dropped on load, so the two are not both on afterwards.
    ASSERT_TRUE(loadFrom(edit, textEdit6(0, 0, 0, 0, {1, 0, 1, 0, 0})));
    EXPECT_FALSE(edit.multiLine());
    EXPECT_TRUE(edit.password());
}

TEST(TextEditRecord, VersionZeroFailsAndANewerOneEndsTheProgram)
{
    const Bytes head = control7(0, 0, 10, 10, 0, 0, 0, "");
    TextEditControl edit;
    EXPECT_FALSE(loadFrom(edit, Bytes(head).u32(0)));
    EXPECT_FALSE(loadFrom(edit, Bytes(head).u32(6).add(textPanel2(panel1(0, 0, 0), text2(0, 0, 0, ""), 0, 0, 0, 0))))
        << "the five bytes are missing";
    // EXPECT_EXIT runs the load in a child process, so the exit with code 1 ends that process and
    // not the test run. The message is matched against what the child wrote to stderr.
    EXPECT_EXIT(loadFrom(edit, Bytes(head).u32(7)), testing::ExitedWithCode(1),
                testing::HasSubstr("Invalid TextEdit control resource version!"));
}

// Rectangles, insets and margins come from resources: values at the ends of
// 32 bits are bounded where they are read, so the layout's sums stay in range.
TEST(TextEditRecord, ExtremeRectanglesAndInsetsAreBoundedWhenRead)
{
    constexpr int32_t kBound = OV::VUX::DETAIL::kMaxRecordCoordinate;
    struct Case {
        const char* name;
        int32_t left, top, right, bottom;
        uint32_t inset;
    };
    // 0x80000000 is INT32_MIN when read as a signed word, which makes the third case's insets
    // negative. In the second case left lies beyond right and top beyond bottom.
    const Case cases[] = {
        {"widest", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0x7FFFFFFFu},
        {"inside out", INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, 0x7FFFFFFFu},
        {"negative insets", INT32_MIN, 0, INT32_MAX, 20, 0x80000000u},
        {"a small field with the widest insets", 0, 0, 100, 20, 0x7FFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes record = control7(c.left, c.top, c.right, c.bottom, 0, 0, 1, "");
        record.u32(6).add(textPanel2(panel1(0, 0, 0), text2(0, 0, 0, "one two three\nfour five six seven"), c.inset,
                                     c.inset, c.inset, c.inset));
        for (const uint8_t flag : {1, 0, 0, 1, 0}) record.u8(flag); // multi-line, wrapping
        TextEditControl edit;
        ASSERT_TRUE(loadFrom(edit, record)); // lays the pane out
        // A look read with the same insets lays the text out inside the view.
        OV::VUX::DETAIL::TextPanelItem look;
        ASSERT_TRUE(loadFrom(look, textPanel2(panel1(0, 0, 0), text2(0, 0, 0, ""), c.inset, c.inset, c.inset, c.inset)));
        edit.copyTextStyle(look); // lays out again: lines, content size, bars (UBSan ends the test on an overflow)
        int32_t width = 0;
        int32_t height = 0;
        edit.getContentSize(width, height);
        EXPECT_EQ(width, 1);

        const OV::GP::Rect& rect = edit.getRect();
        // Each edge is bounded by itself. Nothing here asks that right lies beyond left, so the
        // inside-out rectangle is held only to the range of its four values.
        for (const int32_t edge : {rect.left, rect.top, rect.right, rect.bottom}) {
            EXPECT_GE(edge, -kBound);
            EXPECT_LE(edge, kBound);
        }
        const auto& margins = edit.getMargins();
        for (const int32_t margin : {margins.left, margins.top, margins.right, margins.bottom}) {
            EXPECT_GE(margin, 0);
            EXPECT_LE(margin, kBound);
        }
        // The lower limits differ: the edit's margins may not go below 0, while a text item read
        // by itself may keep negative insets down to -kBound.
        for (const int32_t inset : {look.insetLeft(), look.insetRight(), look.insetTop(), look.insetBottom()}) {
            EXPECT_GE(inset, -kBound);
            EXPECT_LE(inset, kBound);
        }
    }
}

TEST(TextEditRecord, APendingFontLookIsAppliedWhenAttached)
{
    OV::VUX::TESTS::StockPictures pictures;
    OV::VUX::TESTS::StockFonts fonts{&pictures};
    auto font = std::make_unique<OV::VUX::Font>();
    // A font of this kind is added without a glyph strip; the test needs only a font object on
    // which the look can be set.
    font->kind = OV::VUX::Font::kNoGlyphs;
    ASSERT_TRUE(fonts.add(6, std::move(font)));
    RecordingParent parent;
    parent.fonts = &fonts;

    TextEditControl edit;
    const Bytes head = control7(0, 0, 100, 20, 0, 0, 0, "");
    // After the version come font 6, strip picture 21, the colour 0x00123456 and cursor picture
    // 22. Pictures 21 and 22 are not in the store, since only their ids are compared.
    ASSERT_TRUE(loadFrom(edit, Bytes(head).u32(2).u32(6).u32(21).u32(0x00123456).u32(22).str("x").u8(0).u8(0)));
    // Attaching is the first moment the edit can reach the parent's fonts, so the look that was
    // read earlier takes effect here.
    edit.attach(&parent);
    OV::VUX::Font* attached = edit.getTextItem().getFont();
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached->highlightStripPicture.id(), 21u);
    EXPECT_EQ(attached->cursorPicture.id(), 22u);
    // The record has one colour, and it becomes both the background and the cursor colour. Its top
    // byte is set to FF on the way, so 0x00123456 turns into 0xFF123456.
    EXPECT_EQ(attached->backgroundColour, 0xFF123456u);
    EXPECT_EQ(attached->cursorColour, 0xFF123456u);
    EXPECT_FALSE(edit.fontOverridePending());
    edit.detach();
}

// A clock the test moves; never 0.
class SteppedClock : public OV::UIA::MonotonicClock {
public:
    int64_t now() const override { return ticks; }
    // Time stands still between calls, so a delay in a test is exact: after 200 ms now() gives 1 +
    // 200 * kTicksPerMillisecond.
    void advanceMilliseconds(int64_t ms) { ticks += ms * kTicksPerMillisecond; }
    int64_t ticks = 1;
};

// Stands in for the platform's drag and drop and writes one line for each text drag. It holds the
// log by reference, so the test has to uninstall the delegate before the vector goes away.
class DragRecorder : public OV::UIA::NOPDragDropDelegate {
public:
    explicit DragRecorder(std::vector<std::string>& log) : log_(log) {}
    // Logs the text, the effects and the picture's width, as in "ab cd 1 40"; the width is -1 when
    // no picture came along. The finished callback is not called, so the control hears nothing
    // about the drag's end.
    void startTextDrag(const std::string& text, uint32_t effects, OV::UIA::DragDropSupport::DragImageRef image,
                       OV::UIA::DragFinishedCallback) override
    {
        log_.push_back(text + " " + std::to_string(effects) + " " +
                       std::to_string(image && image->picture ? image->picture->width() : -1));
    }

private:
    std::vector<std::string>& log_;
};

// Presses inside a selection and moves twice, once with no time passed and once at 200 ms. A drag
// may start only at the second move, and only if the edit is being edited or is read-only, is no
// password and has dragging on.
TEST(TextEditDrag, TheSelectionIsDraggedOutAfterTheDelay)
{
    struct Case {
        const char* name;
        int32_t editMode;
        bool editing;
        bool password;
        bool dragEnabled;
        bool drags;
    };
    const Case cases[] = {
        {"read-only and idle", 2, false, false, true, true},
        {"editable while editing", 0, true, false, true, true},
        {"editable but idle", 0, false, false, true, false},
        {"a password", 2, false, true, true, false},
        {"dragging switched off", 2, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        OV::UIA::installDragDropDelegate(std::make_unique<DragRecorder>(log));
        SteppedClock clock;
        RecordingParent parent;
        TextEditControl edit(clock);
        edit.setRect({0, 0, 200, 40});
        edit.attach(&parent);
        edit.setTextDragEnabled(c.dragEnabled);
        edit.setPassword(c.password);
        edit.setText("ab cd");
        // Editing starts before the case's edit mode is set, and the selection is set after both,
        // so the press finds all five bytes of "ab cd" selected whatever startEditingAt selected.
        if (c.editing) {
            ASSERT_TRUE(edit.startEditingAt({5, 5}));
        }
        edit.setEditMode(c.editMode);
        edit.setSelection({0, 5});
        // Without a font a byte is 8 pixels wide from the inset of 1, so x 17 is the start of byte
        // 2, inside the selection 0 to 5.
        MouseButtonRecord press{1 + 2 * 8, 5, 0, OV::UIA::kLeftButton, OV::UIA::kButtonDown};
        edit.handleEvent(WindowEvent::kMouseButton, &press, 0);
        MouseMoveRecord early{40, 5, 0};
        edit.handleEvent(WindowEvent::kMouseMove, &early, 0);
        EXPECT_TRUE(log.empty()) << "not before 200 ms";
        // Exactly 200 ms is already enough; the delay does not have to be exceeded.
        clock.advanceMilliseconds(200);
        MouseMoveRecord late{44, 5, 0};
        edit.handleEvent(WindowEvent::kMouseMove, &late, 0);
        if (c.drags) {
            // Without a font the picture is 8 pixels a byte.
            EXPECT_EQ(log, (std::vector<std::string>{"ab cd 1 40"}));
            EXPECT_EQ(edit.getSelection().length, 5) << "the selection stays";
        } else {
            EXPECT_TRUE(log.empty());
        }
        // The log is local to this round of the loop and the installed recorder refers to it, so
        // the recorder is removed before the round ends.
        OV::UIA::installDragDropDelegate(nullptr);
        edit.detach();
    }

    // Line breaks do not travel with the text.
    std::vector<std::string> log;
    OV::UIA::installDragDropDelegate(std::make_unique<DragRecorder>(log));
    SteppedClock clock;
    RecordingParent parent;
    TextEditControl edit(clock);
    edit.setRect({0, 0, 200, 40});
    edit.attach(&parent);
    edit.setMultiLine(true);
    edit.setEditMode(2);
    edit.setText("ab\ncd");
    edit.setSelection({0, 5});
    MouseButtonRecord press{1 + 8, 5, 0, OV::UIA::kLeftButton, OV::UIA::kButtonDown};
    edit.handleEvent(WindowEvent::kMouseButton, &press, 0);
    clock.advanceMilliseconds(250);
    // This drag starts from kMouseDrag where the cases above use kMouseMove; either event leads to
    // it. The five selected bytes lose their line break, which leaves "abcd" and a picture 4 * 8 =
    // 32 wide.
    MouseMoveRecord move{40, 5, 0};
    edit.handleEvent(WindowEvent::kMouseDrag, &move, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"abcd 1 32"}));
    OV::UIA::installDragDropDelegate(nullptr);
    edit.detach();
}

// Fixed cells 10 wide and 9 high that draw nothing themselves: what shows is
// the selection's fill and the caret.
class TextEditLookTest : public ::testing::Test {
protected:
    static constexpr uint32_t kBlack = 0xFF000000;
    static constexpr uint32_t kFill = 0xFF00FF00;
    static constexpr uint32_t kCaret = 0xFFFF0000;

    void SetUp() override
    {
        auto strip = std::make_unique<OV::UIA::Picture>();
        // 2560 pixels are 256 cells of 10. Cleared to 0 with alpha on, the cells are transparent
        // and leave the fill below them visible.
        ASSERT_TRUE(strip->setSize(2560, 9, true));
        strip->clear(0);
        strip->setHasAlpha(true);
        pictures.add(1, std::move(strip));
        auto font = std::make_unique<OV::VUX::Font>();
        font->stripPicture.setId(1);
        font->backgroundColour = kFill;
        font->cursorColour = kCaret;
        // create() is given the picture store, so the strip must already be in it under id 1. The
        // font in turn is added under id 5 before the edit is attached.
        ASSERT_TRUE(font->create(&pictures, &fonts));
        fonts.add(5, std::move(font));
        parent.pictures = &pictures;
        parent.fonts = &fonts;
        edit.setRect({0, 0, 100, 20});
        edit.setFontId(5);
        edit.attach(&parent);
        ASSERT_TRUE(canvas.setSize(100, 20, true));
    }
    void TearDown() override { edit.detach(); }
    // Clears the canvas and draws the whole edit again, so one probe does not see what an earlier
    // one painted. Pixels lie row by row: (15, 5) on a canvas 100 wide is index 515. The point
    // must lie on the canvas, as it is not checked.
    uint32_t paintedAt(int32_t x, int32_t y)
    {
        canvas.clear(kBlack);
        edit.draw(canvas);
        return canvas.pixels()[y * canvas.width() + x];
    }

    // The order matters on destruction: fonts points to pictures and parent to both, so the edit
    // goes first and the stores last.
    OV::VUX::TESTS::StockPictures pictures;
    OV::VUX::TESTS::StockFonts fonts{&pictures};
    RecordingParent parent;
    TextEditControl edit;
    OV::UIA::Picture canvas;
};

TEST_F(TextEditLookTest, TheSelectionIsFilledAndTheCaretBlinks)
{
    edit.setText("abcdef");
    ASSERT_TRUE(edit.startEditingAt({5, 5}));
    // The two numbers are start and length. Setting them does not move the caret, which stays at x
    // 1 where the tick below makes it show.
    edit.setSelection({1, 2});
    // Characters 1 and 2 lie at x 11 to 30 from the inset 1.
    EXPECT_EQ(paintedAt(15, 5), kFill);
    EXPECT_EQ(paintedAt(25, 5), kFill);
    EXPECT_EQ(paintedAt(5, 5), kBlack);
    EXPECT_EQ(paintedAt(35, 5), kBlack);
    EXPECT_EQ(paintedAt(1, 3), kBlack) << "the caret is in its dark phase";
    edit.handleEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0);
    EXPECT_EQ(paintedAt(1, 3), kCaret);
}

TEST_F(TextEditLookTest, TheScrollStartFollowsTheCaretAndPressesCountFromIt)
{
    edit.setText("abcdefghijklmno");
    ASSERT_TRUE(edit.startEditingAt({5, 5}));
    KeyRecord end{11, -1, 1};
    edit.handleEvent(WindowEvent::kKeyDown, &end, 0);
    // Called for its drawing; the pixel is not used. The scroll start is read only after the edit
    // has been drawn with the caret at the end.
    paintedAt(0, 0);
    // 98 pixels hold the last nine characters.
    EXPECT_EQ(edit.scrollStart(), 6);
    // x 26 less the inset is 25, which falls in the third visible cell, number 2 from 0. With the
    // scroll start of 6 that gives character 8.
    MouseButtonRecord press{1 + 25, 5, 0, OV::UIA::kLeftButton, OV::UIA::kButtonDown};
    edit.handleEvent(WindowEvent::kMouseButton, &press, 0);
    EXPECT_EQ(edit.caret(), 8);
}

TEST_F(TextEditLookTest, AlignmentMovesTheTextOnlyWhileItFits)
{
    edit.setText("ab");
    edit.setHorizontalAlignment(2);
    ASSERT_TRUE(edit.startEditingAt({5, 5}));
    // Right aligned: "ab" takes x 79 to 98.
    EXPECT_EQ(paintedAt(85, 5), kFill);
    EXPECT_EQ(paintedAt(75, 5), kBlack);
    bool atLineEnd = false;
    // x 90 lies 11 pixels into the text that starts at 79, so it falls in cell 1. The line end
    // flag is needed for the call but not checked.
    EXPECT_EQ(edit.indexAtPoint({90, 5}, atLineEnd), 1);
}

TEST_F(TextEditLookTest, LinesAreDrawnWithTheirSelectedPartsAndTheCaret)
{
    edit.setRect({0, 0, 100, 40});
    ASSERT_TRUE(canvas.setSize(100, 40, true));
    edit.setMultiLine(true);
    edit.setText("ab\ncd");
    ASSERT_TRUE(edit.startEditingAt({5, 5}));
    // Three characters from 1 are "b", the line break and "c", so the fill has to continue at the
    // start of the next line.
    edit.setSelection({1, 3});
    // Lines are 11 high: "b" at x 11 on the first, "c" at x 1 on the second.
    EXPECT_EQ(paintedAt(15, 5), kFill);
    EXPECT_EQ(paintedAt(5, 5), kBlack);
    EXPECT_EQ(paintedAt(5, 16), kFill);
    EXPECT_EQ(paintedAt(15, 16), kBlack);
    KeyRecord down{15, -1, 1};
    edit.handleEvent(WindowEvent::kKeyDown, &down, 0);
    // The caret starts in its dark phase, so one tick is needed before it can be seen. The second
    // line begins at y 12, and the probe at y 14 lies inside it.
    edit.handleEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0);
    EXPECT_EQ(paintedAt(1, 14), kCaret) << "the caret went down to the start of the second line";
    EXPECT_EQ(paintedAt(1, 3), kBlack);
}

TEST_F(TextEditLookTest, LineSpacingSetsTheLineHeight)
{
    struct Case {
        int32_t spacing;
        int32_t height;
    };
    // The font is 9 high.
    for (const Case& c : {Case{0, 11}, Case{TextEditControl::kFontHeightSpacing, 9}, Case{3, 12}, Case{-2, 7}}) {
        edit.setLineSpacing(c.spacing);
        EXPECT_EQ(edit.lineHeight(), c.height) << c.spacing;
    }
}

TEST_F(TextEditLookTest, TheBackgroundFrameFollowsTheState)
{
    pictures.add(2, control_test::makeStrip(3, 100, 20));
    edit.setBackgroundMode(OV::VUX::DETAIL::PanelItem::kPictureFill);
    edit.setBackgroundPictureId(2);
    struct Case {
        const char* name;
        bool disabledFrame;
        bool focusFrame;
        bool enabled;
        bool focused;
        int32_t override;
        int32_t frame;
    };
    // The special frames are the last of the strip's three. One alone takes frame 2; with both,
    // focus takes 1 and disabled keeps 2. A state without its frame shows frame 0, and an override
    // of 0 means none.
    const Case cases[] = {
        {"plain", false, false, true, false, 0, 0},
        {"disabled with a disabled frame", true, false, false, false, 0, 2},
        {"disabled without one", false, true, false, false, 0, 0},
        {"focused with a focus frame", false, true, true, true, 0, 2},
        {"focused before the disabled frame", true, true, true, true, 0, 1},
        {"focused without a focus frame", true, false, true, true, 0, 0},
        {"an override wins", true, true, false, true, 1, 1},
    };
    // Every round sets all five properties, so nothing is left over from the case before.
    for (const Case& c : cases) {
        edit.setHasDisabledFrame(c.disabledFrame);
        edit.setHasFocusFrame(c.focusFrame);
        edit.setEnabled(c.enabled);
        edit.setFocused(c.focused);
        edit.setFrameOverride(c.override);
        EXPECT_EQ(control_test::frameOfColour(paintedAt(50, 18)), c.frame) << c.name;
    }
}

} // namespace text_edit_record_test
