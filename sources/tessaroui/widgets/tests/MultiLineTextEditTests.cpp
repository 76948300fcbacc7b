// The multi-line edit on a recording form with a box font (8 pixels a
// character, lines 12 + 2 high): its line table, keys, mouse, the edits'
// notices and what a long script or one very long line does to it.

#include "WidgetTestSupport.h"

#include "memory/BPoolString.h"
#include "tessaroui/widgets/MultiLineTextEdit.h"
#include "uia/KeyCodes.h"
#include "vux/core/src/menus/PopupMenuControl.h"
#include "vux/resource/BasicFont.h"
#include "vux/resource/Font.h"
#include "vux/resource/tests/StockResources.h"

#include <memory>
#include <string>

namespace {

namespace UIA = OV::UIA;
namespace VUX = OV::VUX;
using widget_test::press;

constexpr int32_t kCell = 8;
constexpr int32_t kLine = 14;
constexpr uint32_t kMainFontId = 29;
constexpr uint32_t kBraceFontId = 30;
constexpr uint32_t kCtrl = UIA::kKeyCtrl;
constexpr uint32_t kShift = UIA::kKeyShift;

// Every glyph a box a cell wide, so that a character's place is its column.
class BoxFont : public VUX::DETAIL::BasicFont {
public:
    BoxFont()
    {
        cellWidth = kCell;
        lineHeight = 12;
    }
    void drawChar(uint32_t codePoint, UIA::Picture& picture, int32_t x, int32_t y, uint32_t colour) override
    {
        if (codePoint != ' ') picture.fillRect(x + 1, y + 2, kCell - 2, 8, colour);
    }
};

std::unique_ptr<VUX::Font> boxFont(uint32_t colour)
{
    auto font = std::make_unique<VUX::Font>();
    font->normalFont = std::make_unique<BoxFont>();
    font->textColour = colour;
    return font;
}

class Notices : public VUX::ControlListener {
public:
    bool onControlEvent(int32_t /*id*/, int32_t code, void* data) override
    {
        if (code == VUX::ControlNotice::kValueChanged) {
            const auto* record = static_cast<const VUX::NoticeTrigger*>(data);
            ++changes;
            zeroRecords += record != nullptr && record->code == 0 && record->event == nullptr ? 1 : 0;
        }
        return false;
    }
    int32_t changes = 0;
    int32_t zeroRecords = 0;
};

class MultiLineTextEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fonts.add(kMainFontId, boxFont(0xFFE0E0E0));
        fonts.add(kBraceFontId, boxFont(0xFF40A0FF));
        parent.fonts = &fonts;
        parent.pictures = &pictures;
        edit.SetFontId(kMainFontId);
        edit.SetBraceFontId(kBraceFontId);
        widget_test::placeOnForm(edit, parent, {10, 10, 210, 110});
        edit.setFocused(true);
        edit.addListener(&notices);
    }
    void TearDown() override
    {
        edit.removeListener(&notices);
        edit.detach();
    }

    bool key(uint32_t value)
    {
        UIA::KeyRecord record{value};
        return edit.handleEvent(UIA::WindowEvent::kKeyDown, &record, 0);
    }
    bool type(const char* text) { return edit.handleEvent(UIA::WindowEvent::kTextInput, const_cast<char*>(text), 0); }
    std::string text() const { return edit.GetText().c_str(); }
    void setText(const std::string& text) { edit.SetText(BPoolString(text.c_str())); }
    // A point of the content (column, line) in form coordinates.
    OV::GP::Point at(int32_t x, int32_t line) const
    {
        const OV::GP::Rect& view = edit.getView();
        const OV::GP::Point offset = edit.getScrollOffset();
        return {view.left + offset.x + MultiLineTextEdit::kContentInset + x,
                view.top + offset.y + MultiLineTextEdit::kContentInset + line * kLine + 3};
    }
    bool click(int32_t x, int32_t line, int32_t kind = UIA::kButtonDown)
    {
        const OV::GP::Point point = at(x, line);
        return press(edit, point.x, point.y, kind);
    }

    control_test::RecordingParent parent;
    VUX::TESTS::StockPictures pictures;
    VUX::TESTS::StockFonts fonts{&pictures};
    MultiLineTextEdit edit;
    Notices notices;
};

TEST_F(MultiLineTextEditTest, AnEmptyTextIsOneLineAndTheSmallestContent)
{
    setText("abc\ndef");
    setText("");
    EXPECT_EQ(edit.GetLineCount(), 1);
    int32_t width = 0;
    int32_t height = 0;
    edit.getContentSize(width, height);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, kLine + 3);
    EXPECT_EQ(notices.changes, 0) << "setting the text sends nothing";
}

TEST_F(MultiLineTextEditTest, SetTextDropsControlCharactersAndBadBytesAndMeasuresTabsAsFourSpaces)
{
    setText("a\r\n\tb\x01\xFF" "c");
    EXPECT_EQ(text(), "a\n\tbc");
    EXPECT_EQ(edit.GetLineCount(), 2);
    int32_t width = 0;
    int32_t height = 0;
    edit.getContentSize(width, height);
    EXPECT_EQ(width, 3 + 6 * kCell) << "a tab is four spaces";
    EXPECT_EQ(edit.PositionOfIndex(3).x, 4 * kCell);
    EXPECT_FALSE(edit.modified);
}

// The editor takes the notice as the user's edit, also when nothing changed.
TEST_F(MultiLineTextEditTest, BackspaceAtTheStartAndDeleteAtTheEndStillCountAsAnEdit)
{
    for (const uint32_t pressed : {UIA::kKeyBackspace, UIA::kKeyDelete}) {
        setText("ab\ncd");
        edit.SetErrorLine(pressed == UIA::kKeyBackspace ? 0 : 1);
        if (pressed == UIA::kKeyDelete) key(UIA::kKeyEnd | kCtrl);
        const int32_t before = notices.changes;
        EXPECT_TRUE(key(pressed));
        EXPECT_EQ(text(), "ab\ncd");
        EXPECT_TRUE(edit.modified);
        EXPECT_EQ(notices.changes, before + 1);
        EXPECT_EQ(edit.GetErrorLine(), -1);
    }
    EXPECT_EQ(notices.zeroRecords, notices.changes);

    // A read-only edit takes the key and changes nothing.
    edit.editable = false;
    edit.modified = false;
    EXPECT_TRUE(key(UIA::kKeyBackspace));
    EXPECT_FALSE(edit.modified);
}

TEST_F(MultiLineTextEditTest, TypedTextIsStoredAsUtf8AndControlKeysFollowTheirRules)
{
    setText("");
    EXPECT_TRUE(type("a"));
    EXPECT_TRUE(type("\xC3\xA9"));
    EXPECT_EQ(text(), "a\xC3\xA9");
    EXPECT_EQ(edit.GetCaret(), 2) << "one character, two bytes";
    EXPECT_TRUE(key(UIA::kKeyTab | kCtrl));
    EXPECT_FALSE(key(UIA::kKeyEnter | kCtrl));
    EXPECT_TRUE(key(UIA::kKeyEnter));
    EXPECT_EQ(text(), "a\xC3\xA9\t\n");
    EXPECT_EQ(edit.GetLineCount(), 2);
    EXPECT_FALSE(type("\x01")) << "a control character alone is nothing";

    edit.editable = false;
    EXPECT_FALSE(type("x"));
    EXPECT_FALSE(key(UIA::kKeyEnter));
    EXPECT_EQ(text(), "a\xC3\xA9\t\n");

    // Keys go to the focused edit only, and not while they are disabled.
    edit.editable = true;
    edit.keysDisabled = true;
    EXPECT_FALSE(type("x"));
    edit.keysDisabled = false;
    edit.setFocused(false);
    EXPECT_FALSE(type("x"));
}

TEST_F(MultiLineTextEditTest, MovementKeysWalkLinesAndWordsAndExtendWithShift)
{
    setText("abc def\nxy");
    key(UIA::kKeyHome | kCtrl);
    EXPECT_FALSE(key(UIA::kKeyUp)) << "the first line has nothing above";
    EXPECT_FALSE(key(UIA::kKeyLeft));
    key(UIA::kKeyRight);
    EXPECT_TRUE(key(UIA::kKeyRight | kCtrl));
    EXPECT_EQ(edit.GetCaret(), 3) << "the end of the first word";
    EXPECT_TRUE(key(UIA::kKeyLeft | kCtrl));
    EXPECT_EQ(edit.GetCaret(), 0);

    // Down keeps the column where the next line has one; on the last line it stays there.
    key(UIA::kKeyEnd);
    EXPECT_TRUE(key(UIA::kKeyDown));
    EXPECT_EQ(edit.GetCaret(), 10);
    EXPECT_TRUE(key(UIA::kKeyDown));
    EXPECT_EQ(edit.GetCaret(), 10);
    EXPECT_TRUE(key(UIA::kKeyUp));
    EXPECT_EQ(edit.GetCaret(), 2);

    EXPECT_TRUE(key(UIA::kKeyEnd | kShift));
    EXPECT_EQ(edit.GetAnchor(), 2);
    EXPECT_EQ(edit.GetSelectionLength(), 5);
    EXPECT_TRUE(key(UIA::kKeyLeft | kShift | kCtrl));
    EXPECT_EQ(edit.GetSelectionLength(), 2);
    EXPECT_TRUE(key(UIA::kKeyRight));
    EXPECT_EQ(edit.GetAnchor(), -1) << "a move without Shift drops the selection";

    EXPECT_TRUE(key('a' | kCtrl));
    EXPECT_EQ(edit.GetSelectionLength(), 10);
    setText("");
    edit.SelectAll();
    EXPECT_EQ(edit.GetAnchor(), -1) << "an empty text has nothing to select";
}

TEST_F(MultiLineTextEditTest, ClicksAndDoubleClicksFindCharactersAndWords)
{
    setText("a ab_cd!\nxyz");
    struct Case {
        int32_t x;
        int32_t line;
        int32_t caret;
    };
    // Right of a line's end: before its "\n"; the left half of the last character: before it.
    for (const Case& c : {Case{300, 0, 8}, Case{7 * kCell + 3, 0, 7}, Case{7 * kCell + 5, 0, 8}, Case{-5, 1, 9},
                          Case{11, 5, 10}}) {
        EXPECT_TRUE(click(c.x, c.line));
        click(c.x, c.line, UIA::kButtonUp);
        EXPECT_EQ(edit.GetCaret(), c.caret) << c.x << ", " << c.line;
    }
    struct Word {
        int32_t x;
        int32_t anchor;
        int32_t caret;
    };
    // On a letter of the word, on the blank's left half, on its right half.
    for (const Word& w : {Word{4 * kCell + 2, 2, 8}, Word{kCell + 2, 1, 2}, Word{kCell + 6, 2, 8}}) {
        click(w.x, 0);
        click(w.x, 0, UIA::kButtonUp);
        click(w.x, 0, UIA::kDoubleClick);
        EXPECT_EQ(edit.GetAnchor(), w.anchor) << w.x;
        EXPECT_EQ(edit.GetCaret(), w.caret) << w.x;
    }

    // A drag selects; the release lets go of the mouse.
    click(kCell, 0);
    const OV::GP::Point to = at(3 * kCell, 1);
    widget_test::move(edit, to.x, to.y);
    EXPECT_EQ(edit.GetAnchor(), 1);
    EXPECT_EQ(edit.GetCaret(), 12);
    EXPECT_TRUE(click(3 * kCell, 1, UIA::kButtonUp));
    EXPECT_EQ(parent.capture, nullptr);
    EXPECT_EQ(edit.GetSelectionLength(), 11);
}

TEST_F(MultiLineTextEditTest, TheErrorLineMovesTheCaretAndAnyEditClearsIt)
{
    setText("a\nb\nc\nd\ne");
    edit.SetErrorLine(3);
    EXPECT_EQ(edit.GetCaret(), 6);
    edit.SetErrorLine(-1);
    EXPECT_EQ(edit.GetCaret(), 6) << "removing the mark leaves the caret";
    edit.SetErrorLine(2);
    type("x");
    EXPECT_EQ(edit.GetErrorLine(), -1);
    edit.SetErrorLine(99);
    EXPECT_EQ(edit.GetCaret(), 10) << "a line past the text: the caret goes to its end";
}

TEST_F(MultiLineTextEditTest, AWheelNotchScrollsTwoStepsAndTheCaretBlinksEverySecondTimerCall)
{
    std::string lines;
    for (int32_t i = 0; i < 50; ++i) lines += "line\n";
    setText(lines);
    const OV::GP::Point inside = at(0, 1);
    UIA::WheelRecord wheel{inside.x, inside.y, 0, -120, 1};
    EXPECT_TRUE(edit.handleEvent(UIA::WindowEvent::kMouseWheel, &wheel, 0));
    EXPECT_EQ(edit.getScrollOffset().y, -2 * edit.getVerticalLineStep());

    // The timer runs on every eleventh tick of the window.
    ASSERT_TRUE(edit.IsCaretShown());
    widget_test::windowTicks(parent, 11);
    EXPECT_TRUE(edit.IsCaretShown());
    widget_test::windowTicks(parent, 11);
    EXPECT_FALSE(edit.IsCaretShown());
}

// The menu's entries stay offered on a read-only edit; Cut and Paste do nothing there.
TEST_F(MultiLineTextEditTest, TheMenuChoicesRunTheirCommandsAndReadOnlyKeepsTheText)
{
    setText("keep me");
    edit.editable = false;
    EasyPopupMenuControl& menu = edit.GetContextMenu();
    ASSERT_EQ(menu.entryCount({}), 4);
    const auto choose = [&](int32_t entry) {
        const VUX::DETAIL::MenuPath path{entry};
        VUX::MenuPathNoticeRecord record;
        record.path = &path;
        return edit.onControlEvent(MultiLineTextEdit::kContextMenuId, VUX::MenuControlNotice::kActivated, &record);
    };
    EXPECT_TRUE(choose(MultiLineTextEdit::kSelectAllCommand));
    EXPECT_EQ(edit.GetSelectionLength(), 7);
    EXPECT_TRUE(choose(MultiLineTextEdit::kCutCommand));
    EXPECT_EQ(text(), "keep me");
    EXPECT_EQ(notices.changes, 0);

    edit.editable = true;
    EXPECT_TRUE(choose(MultiLineTextEdit::kCutCommand));
    EXPECT_EQ(text(), "") << "an editable edit cuts";
    EXPECT_EQ(notices.changes, 1);
}

// A long script: the view follows the caret to its end, and typing there
// keeps the line table whole.
TEST_F(MultiLineTextEditTest, AFiveThousandLineScriptScrollsAndEdits)
{
    std::string script;
    for (int32_t i = 0; i < 5000; ++i) script += "on note { play(" + std::to_string(i) + ") }\n";
    setText(script);
    EXPECT_EQ(edit.GetLineCount(), 5001);
    int32_t width = 0;
    int32_t height = 0;
    edit.getContentSize(width, height);
    EXPECT_EQ(height, 5001 * kLine + 3);

    key(UIA::kKeyEnd | kCtrl);
    const OV::GP::Rect& view = edit.getView();
    EXPECT_EQ(edit.getScrollOffset().y, view.bottom - (view.top + 5000 * kLine) - kLine);
    key(UIA::kKeyUp);
    key(UIA::kKeyEnd);
    type("{");
    type(";");
    EXPECT_EQ(edit.LineOfIndex(edit.GetCaret()), 4999);
    key(UIA::kKeyHome | kCtrl);
    EXPECT_EQ(edit.getScrollOffset().y, 0);
    key(UIA::kKeyDown);
    key(UIA::kKeyDelete);
    EXPECT_EQ(text().substr(edit.GetText32().size() - 3), "{;\n");
    EXPECT_EQ(edit.GetLineCount(), 5001);
}

// Nothing is drawn outside the edit's view: not for one line of 100,000
// characters scrolled to its end, not for a view of no width.
TEST_F(MultiLineTextEditTest, OneVeryLongLineDrawsInsideTheViewOnly)
{
    setText(std::string(100000, 'w'));
    key(UIA::kKeyEnd);
    EXPECT_EQ(edit.GetCaret(), 100000);
    UIA::Picture canvas;
    constexpr uint32_t kBackground = 0xFF203040;
    for (const OV::GP::Rect rect : {OV::GP::Rect{10, 10, 210, 110}, OV::GP::Rect{10, 10, 10, 110}}) {
        edit.setRect(rect);
        widget_test::prepareCanvas(canvas, 240, 140, kBackground);
        widget_test::paintWhole(edit, canvas);
        for (int32_t y = 0; y < canvas.height(); ++y) {
            for (int32_t x = 0; x < canvas.width(); ++x) {
                if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom) {
                    ASSERT_EQ(widget_test::pixel(canvas, x, y), kBackground) << x << ", " << y;
                }
            }
        }
    }
    EXPECT_EQ(edit.IndexAtPoint(1 << 30, 0), 100000);
}

// Braces carry the second font into the next lines, also when the drawing
// starts on such a line; the error row, the selection and the caret on top.
TEST_F(MultiLineTextEditTest, BracesSelectionErrorRowAndCaretDrawAsTheirReference)
{
    setText("on init {\nx := 1\n} y\n\tz");
    edit.SetErrorLine(3);
    key(UIA::kKeyHome | kCtrl);
    key(UIA::kKeyDown);
    key(UIA::kKeyEnd | kShift);
    UIA::Picture canvas;
    widget_test::prepareCanvas(canvas, 220, 120);
    widget_test::paintWhole(edit, canvas);
    widget_test::expectMatchesGolden(canvas, "multi_line_text_edit");
    // The "}" and what follows it are in the main font again.
    const OV::GP::Point closing = at(2 * kCell + 3, 2);
    EXPECT_EQ(widget_test::pixel(canvas, closing.x, closing.y), 0xFFE0E0E0);
    const OV::GP::Point braced = at(3, 1);
    EXPECT_NE(widget_test::pixel(canvas, braced.x, braced.y), 0xFFE0E0E0);
}

} // namespace
