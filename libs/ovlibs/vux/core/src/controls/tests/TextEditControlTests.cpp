/*
 * Feeds keys, typed text, mouse presses, drags and clipboard contents to a text edit and checks
 * its text, caret, selection, composition and notices. Positions are byte offsets into UTF-8 text,
 * and without a font a character is 8 pixels wide, so tests can turn an offset into a pixel.
 * Helpers start an edit, place the caret and clear the log, leaving a test to see the notices of
 * its own steps. Single-line behaviour comes first, then the line layout called directly, then a
 * multi-line fixture built on the first one. The clipboard and the drag delegate are shared beyond
 * the fixture, so tests fill or reset them themselves.
 */
#include "vux/core/src/controls/TextEditControl.h"

#include "RecordingParent.h"

#include "uia/ClipBoardFormat.h"
#include "uia/DragDropSupport.h"
#include "uia/Event.h"
#include "uia/SystemClipboard.h"
#include "uia/WindowEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace text_edit_test {

using control_test::RecordingParent;
using OV::UIA::KeyRecord;
using OV::UIA::MouseButtonRecord;
using OV::UIA::MouseMoveRecord;
using OV::VUX::TextEditControl;
namespace Notice = OV::VUX::ControlNotice;
namespace WindowEvent = OV::UIA::WindowEvent;

// A modifier is a high bit joined to the key number or letter, so kCtrl | 'C' carries both in one
// value.
constexpr uint32_t kCtrl = 0x20000000;
constexpr uint32_t kEsc = 1, kBackspace = 2, kEnter = 5, kEnd = 11;

class NoticeLog : public OV::VUX::ControlListener {
public:
    bool onControlEvent(int32_t /*id*/, int32_t code, void* data) override
    {
        codes.push_back(code);
        // Other codes carry other data, so the cast is made for this one alone. The text is copied
        // and stays readable after the call; clearing codes does not clear it.
        if (code == Notice::kValueChanged)
            committed = static_cast<const OV::VUX::TextEditCommitRecord*>(data)->text;
        return false;
    }
    int32_t count(int32_t code) const { return static_cast<int32_t>(std::count(codes.begin(), codes.end(), code)); }
    std::vector<int32_t> codes;
    std::string committed;
};

void putOnClipboard(const std::string& text)
{
    OV::UIA::TextClipBoardFormat format;
    format.setText(text);
    // A failed ASSERT returns from this helper only; the calling test runs on.
    ASSERT_TRUE(OV::UIA::copyToClipboard(format));
}

std::string clipboardText()
{
    OV::UIA::TextClipBoardFormat format;
    // The marker tells a failed paste from a clipboard that holds an empty text.
    return OV::UIA::pasteFromClipboard(format) ? format.getText() : std::string("<none>");
}

// Without a font the edit measures 8 pixels per byte from its left inset of 1.
class TextEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        edit.setRect({0, 0, 200, 20});
        edit.attach(&parent);
        edit.setEnabled(true);
        edit.setVisible(true);
        edit.addListener(&log);
    }
    // The log is declared after the edit and so destroyed before it; without this the edit would
    // keep a pointer to a dead listener.
    void TearDown() override { edit.removeListener(&log); }

    void key(uint32_t value)
    {
        KeyRecord record{value, -1, 1};
        edit.handleEvent(WindowEvent::kKeyDown, &record, 0);
    }
    void type(const char* text, int32_t code = WindowEvent::kTextInput)
    {
        // The cast serves the handler's void pointer. Callers pass string literals, so the edit
        // must only read the text.
        edit.handleEvent(code, const_cast<char*>(text), 0);
    }
    void mouse(int32_t click, int32_t byte)
    {
        // Aims at the left edge of a byte's cell: byte 5 gives x = 1 + 5 * 8 = 41.
        MouseButtonRecord record{1 + byte * 8, 5, 0, OV::UIA::kLeftButton, click};
        edit.handleEvent(WindowEvent::kMouseButton, &record, 0);
    }
    // Editing with the caret at the end of the text.
    void editAtEnd(const std::string& text)
    {
        edit.setText(text);
        ASSERT_TRUE(edit.startEditingAt({5, 5}));
        // The start point (5, 5) lies over the first character, so the caret has to be moved to
        // the end by key.
        key(kEnd);
        log.codes.clear();
    }

    RecordingParent parent;
    TextEditControl edit;
    NoticeLog log;
};

// The text is cut at the break, not joined across it: "ab" goes in after "x", "cd" is dropped, and
// the caret stands at 3.
TEST_F(TextEditTest, TypedLineBreakIsCutInASingleLineEdit)
{
    editAtEnd("x");
    type("ab\ncd");
    EXPECT_EQ(edit.text(), "xab");
    EXPECT_EQ(edit.caret(), 3);
}

TEST_F(TextEditTest, BackspaceAtTheStartStillReportsAChange)
{
    editAtEnd("abc");
    key(10); // Home
    log.codes.clear();
    key(kBackspace);
    EXPECT_EQ(edit.text(), "abc");
    EXPECT_EQ(log.count(TextEditControl::kTextChanged), 1);
}

// The caret counts bytes: it goes from 3 to 1, since a step of one byte would leave half a
// character behind.
TEST_F(TextEditTest, BackspaceRemovesATwoByteCharacterWhole)
{
    editAtEnd("a\xC3\xA9");
    key(kBackspace);
    EXPECT_EQ(edit.text(), "a");
    EXPECT_EQ(edit.caret(), 1);
}

// Esc brings back the text the edit began with, and listeners hear the gesture end without a value
// change. State 0 means no edit is running.
TEST_F(TextEditTest, EscRestoresTheTextWithoutCommitting)
{
    editAtEnd("old");
    type("er");
    key(kEsc);
    EXPECT_EQ(edit.text(), "old");
    EXPECT_EQ(edit.state(), 0);
    EXPECT_EQ(log.count(Notice::kGestureEnded), 1);
    EXPECT_EQ(log.count(Notice::kValueChanged), 0);
}

TEST_F(TextEditTest, EnterCommitsThenEndsTheGesture)
{
    editAtEnd("v");
    type("2");
    log.codes.clear();
    key(kEnter);
    // The value must arrive before the gesture ends, so the order is compared and not just the
    // counts.
    EXPECT_EQ(log.codes, (std::vector<int32_t>{Notice::kValueChanged, Notice::kGestureEnded}));
    EXPECT_EQ(log.committed, "v2");
    EXPECT_EQ(edit.state(), 0);
    EXPECT_EQ(edit.caret(), -1);
}

// Byte 5 is the "e" of "def", so the selection runs from 4 to 7, the blank left out. The double
// click also starts the edit, hence state 1.
TEST_F(TextEditTest, DoubleClickSelectsTheWordUnderThePointer)
{
    edit.setText("abc def");
    mouse(OV::UIA::kDoubleClick, 5);
    EXPECT_EQ(edit.selectionAnchor(), 4);
    EXPECT_EQ(edit.selectionEnd(), 7);
    EXPECT_EQ(edit.state(), 1);
}

TEST_F(TextEditTest, PasswordCopiesAndCutsNothing)
{
    edit.setPassword(true);
    editAtEnd("secret");
    putOnClipboard("before");
    // Selects everything first, so that copy and cut have a range to refuse; the clipboard keeps
    // the text put there beforehand.
    key(kCtrl | 'A');
    key(kCtrl | 'C');
    key(kCtrl | 'X');
    EXPECT_EQ(clipboardText(), "before");
    EXPECT_EQ(edit.text(), "secret");
}

// Edit mode 2 lets text be selected and copied while no edit runs. The drag goes from byte 1 to
// byte 4, giving "bcd", and typing changes nothing.
TEST_F(TextEditTest, ReadOnlySelectionByMouseIsCopied)
{
    edit.setEditMode(2);
    edit.setText("abcdef");
    putOnClipboard("before");
    mouse(OV::UIA::kButtonDown, 1);
    MouseMoveRecord move{1 + 4 * 8, 5, 0};
    edit.handleEvent(WindowEvent::kMouseMove, &move, 0);
    mouse(OV::UIA::kButtonUp, 4);
    EXPECT_EQ(edit.state(), 0);
    key(kCtrl | 'C');
    EXPECT_EQ(clipboardText(), "bcd");
    type("z");
    EXPECT_EQ(edit.text(), "abcdef");
}

TEST_F(TextEditTest, DeadKeyShowsACompositionThenTheCommittedCharacter)
{
    editAtEnd("a");
    type("\xC2\xB4", WindowEvent::kDeadKey);
    // The pending accent already stands in the text as a composition of two bytes at offset 1. The
    // committed character replaces it, so the text does not grow and the caret ends at 3.
    EXPECT_EQ(edit.text(), "a\xC2\xB4");
    EXPECT_EQ(edit.getComposition().start, 1);
    EXPECT_EQ(edit.getComposition().length, 2);
    type("\xC3\xA9");
    EXPECT_EQ(edit.text(), "a\xC3\xA9");
    EXPECT_EQ(edit.getComposition().length, 0);
    EXPECT_EQ(edit.caret(), 3);
}

TEST_F(TextEditTest, PasteIntoASingleLineEditStopsAtTheLineBreak)
{
    struct Case {
        const char* clipboard;
        const char* expected;
    };
    // A lone carriage return ends the paste just as a line feed does. The byte FF is no UTF-8 and
    // becomes the three-byte replacement character; its literal is split because the "b" of "byte"
    // would otherwise be read as a hex digit.
    const Case cases[] = {
        {"a\rb", "a"},
        {"one\ntwo", "one"},
        {"bad\xFF" "byte", "bad\xEF\xBF\xBD" "byte"},
    };
    for (const Case& c : cases) {
        editAtEnd("");
        putOnClipboard(c.clipboard);
        key(kCtrl | 'V');
        EXPECT_EQ(edit.text(), c.expected) << c.clipboard;
        // Ends the edit, so the next case starts a new one.
        key(kEsc);
    }
}

TEST_F(TextEditTest, RangesFromInputMethodsAreClampedToCharacters)
{
    edit.setText("a\xC3\xA9z");
    // The two-byte character covers bytes 1 and 2 of 4. Start 2 falls inside it and moves back to
    // 1; the end is capped at 4, so the length is 3.
    edit.setSelection({2, 100});
    EXPECT_EQ(edit.getSelection().start, 1);
    EXPECT_EQ(edit.getSelection().length, 3);
    // The range ends at -5 + 3 = -2, before the text, so both ends clamp to 0. The next one, {1,
    // 1}, ends inside the character and shrinks to nothing as well.
    edit.setComposition({-5, 3});
    EXPECT_EQ(edit.getComposition().start, 0);
    EXPECT_EQ(edit.getComposition().length, 0);
    edit.setComposition({1, 1});
    EXPECT_EQ(edit.getComposition().length, 0);
    // A start of -1 stands for no selection and is kept, not clamped to 0.
    edit.setSelection({-1, 0});
    EXPECT_EQ(edit.getSelection().start, -1);
}

TEST_F(TextEditTest, MultiLineIsRefusedForAPassword)
{
    edit.setPassword(true);
    edit.setMultiLine(true);
    EXPECT_FALSE(edit.multiLine());
}

} // namespace text_edit_test

namespace text_edit_test {

// A drag that carries one text, as the windowing layer's delegate reads it.
class TextDragDelegate : public OV::UIA::NOPDragDropDelegate {
public:
    explicit TextDragDelegate(std::string text) : text_(std::move(text)) {}
    std::optional<std::string> getDragText(const OV::UIA::Event&) override { return text_; }
    bool hasDragText(const OV::UIA::Event&) override { return true; }

private:
    std::string text_;
};

TEST_F(TextEditTest, DropIntoASingleLineEditStopsAtTheLineBreak)
{
    OV::UIA::installDragDropDelegate(std::make_unique<TextDragDelegate>("in\r\nout"));
    edit.setText("ab");
    OV::UIA::Event drag;
    // The parent puts the form at (100, 200) in the window: byte 1 lies at x 9.
    drag.x = 109;
    drag.y = 205;
    drag.offeredEffects = OV::UIA::Event::kDropCopy;
    EXPECT_TRUE(edit.handleEvent(OV::UIA::DragEvent::kOver, &drag, 0));
    EXPECT_TRUE(edit.handleEvent(OV::UIA::DragEvent::kDrop, &drag, 0));
    EXPECT_EQ(edit.text(), "ainb");
    edit.setEditMode(1);
    // The same drag is refused in edit mode 1, even though the delegate still offers a text.
    EXPECT_FALSE(edit.handleEvent(OV::UIA::DragEvent::kOver, &drag, 0));
    // The delegate is installed outside the fixture, so it is removed here to keep it from later
    // tests.
    OV::UIA::installDragDropDelegate(nullptr);
}

} // namespace text_edit_test

namespace OV::VUX::DETAIL {

// Stands in the namespace of TextLine so that googletest finds it by argument-dependent lookup and
// prints the offsets when a comparison fails.
std::ostream& operator<<(std::ostream& out, const TextLine& line)
{
    return out << "{" << line.start << "," << line.end << "," << line.next << "}";
}

} // namespace OV::VUX::DETAIL

namespace text_edit_test {

using OV::VUX::DETAIL::TextLine;
using OV::VUX::DETAIL::TextLines;

TEST(TextLines, BreakAtLineFeedsBlanksAndBetweenKana)
{
    // 8 pixels per character without a font: 40 pixels hold 5.
    const std::string kana = "\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82"
                             "\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82";
    struct Case {
        const char* name;
        std::string text;
        bool wrap;
        std::vector<TextLine> lines;
    };
    // A line is {start, end, next}: end leaves out the line feed and next is where the following
    // line starts, so "ab\ncd" begins with {0, 2, 3}. Offsets are bytes but the width counts
    // characters: five kana of three bytes fill 40 pixels and end at 15.
    const Case cases[] = {
        {"blanks stay at the end of their line", "abc def ghi", true, {{0, 4, 4}, {4, 8, 8}, {8, 11, 11}}},
        {"a long word breaks where it must", "abcdefgh", true, {{0, 5, 5}, {5, 8, 8}}},
        {"line feeds end lines", "ab\ncd", false, {{0, 2, 3}, {3, 5, 5}}},
        {"a trailing line feed opens an empty line", "a\n", true, {{0, 1, 2}, {2, 2, 2}}},
        {"no wrapping without word wrap", "abc def ghi", false, {{0, 11, 11}}},
        {"ten kana wrap between any two", kana, true, {{0, 15, 15}, {15, 30, 30}}},
        {"an empty text is one line", "", true, {{0, 0, 0}}},
        {"each byte that is no UTF-8 is a character", "abc \x80\x80\x80\x80\x80\x80", true,
         {{0, 4, 4}, {4, 9, 9}, {9, 10, 10}}},
    };
    for (const Case& c : cases) EXPECT_EQ(TextLines::layout(c.text, nullptr, 40, c.wrap), c.lines) << c.name;
}

// Five characters a line (text area 40 wide from the inset 1), lines 8 high.
class MultiLineTextEditTest : public TextEditTest {
protected:
    void SetUp() override
    {
        TextEditTest::SetUp();
        // Less the inset of 1 on either side, 42 by 26 leaves 40 by 24: five characters across and
        // three lines down.
        edit.setRect({0, 0, 42, 26});
        edit.setMultiLine(true);
        edit.setWordWrap(true);
    }
    void press(int32_t x, int32_t y, int32_t click = OV::UIA::kButtonDown)
    {
        MouseButtonRecord record{x, y, 0, OV::UIA::kLeftButton, click};
        edit.handleEvent(WindowEvent::kMouseButton, &record, 0);
    }
    void editAt(const std::string& text, int32_t caret)
    {
        edit.setText(text);
        ASSERT_TRUE(edit.startEditingAt({5, 5}));
        // Ctrl+Home goes to the start, then Right steps forward. The count matches a byte offset
        // only for one-byte characters.
        key(10 | kCtrl);
        for (int32_t i = 0; i < caret; ++i) key(17);
        log.codes.clear();
    }
};

constexpr uint32_t kShift = 0x10000000;
constexpr uint32_t kHome = 10, kUp = 14, kDown = 15, kLeft = 16, kRight = 17;

TEST_F(MultiLineTextEditTest, UpAndDownKeepTheColumnAndStopAtTheEdges)
{
    // The text wraps into lines starting at 0, 4 and 8, so column 1 is at offsets 1, 5 and 9.
    // Shift+Down keeps 5 as the anchor and selects four bytes; a later move without Shift drops
    // the selection.
    editAt("abc def ghi", 1);
    key(kDown);
    EXPECT_EQ(edit.caret(), 5);
    key(kDown | kShift);
    EXPECT_EQ(edit.caret(), 9);
    EXPECT_EQ(edit.getSelection().start, 5);
    EXPECT_EQ(edit.getSelection().length, 4);
    key(kDown);
    EXPECT_EQ(edit.caret(), 9) << "nothing below the last line";
    key(kUp);
    key(kUp);
    EXPECT_EQ(edit.caret(), 1);
    EXPECT_EQ(edit.getSelection().start, -1);
    key(kUp);
    EXPECT_EQ(edit.caret(), 1) << "nothing above the first line";

    // Up and Down are not for a single line.
    edit.setMultiLine(false);
    KeyRecord record{kDown, -1, 1};
    EXPECT_FALSE(edit.handleEvent(WindowEvent::kKeyDown, &record, 0));
}

// Offset 5 is both the end of "abcde" and the start of "fgh". caretAtLineEnd() tells the two
// apart, and Home and End depend on it to know which line the caret is on.
TEST_F(MultiLineTextEditTest, AWrappedLineEndIsACaretPlaceOfItsOwn)
{
    editAt("abcdefgh", 2);
    key(kEnd);
    EXPECT_EQ(edit.caret(), 5);
    EXPECT_TRUE(edit.caretAtLineEnd());
    key(kRight);
    EXPECT_EQ(edit.caret(), 5) << "the press only crosses to the next line";
    EXPECT_FALSE(edit.caretAtLineEnd());
    key(kHome);
    EXPECT_EQ(edit.caret(), 5) << "the start of the second line";
    key(kLeft);
    EXPECT_EQ(edit.caret(), 5);
    EXPECT_TRUE(edit.caretAtLineEnd());
    key(kHome);
    EXPECT_EQ(edit.caret(), 0);
    key(kEnd | kCtrl);
    EXPECT_EQ(edit.caret(), 8);
}

TEST_F(MultiLineTextEditTest, PressesFindTheLineAndTheColumn)
{
    edit.setText("abc def ghi");
    // The second line begins at y = 1 + 8, so this point is on it at column 2: 4 + 2 = 6.
    press(1 + 2 * 8, 1 + 8 + 3);
    EXPECT_EQ(edit.caret(), 6);
    press(1 + 2 * 8, 1 + 8 + 3, OV::UIA::kButtonUp);
    // Past the end of the wrapped first line: the end of that line.
    press(39, 2);
    EXPECT_EQ(edit.caret(), 4);
    // Offset 4 also starts "def", so the flag is needed to show that the caret stayed on the line
    // that was pressed.
    EXPECT_TRUE(edit.caretAtLineEnd());
    // Below the last line: the last line.
    press(1, 25);
    EXPECT_EQ(edit.caret(), 8);
}

TEST_F(MultiLineTextEditTest, ThePaneFollowsTheCaretLine)
{
    editAt("1\n2\n3\n4\n5\n6\n7\n8", 0);
    key(kEnd | kCtrl);
    const int32_t viewHeight = edit.getView().height() - 2;
    // The offset is negative as the content moves up: eight lines of 8 pixels, less the part that
    // fits in the view.
    EXPECT_EQ(edit.getScrollOffset().y, -(8 * 8 - viewHeight));
    EXPECT_TRUE(edit.isVerticalShown());
    key(kUp);
    key(kUp);
    key(kUp);
    // Three steps up from the eighth line reach the fifth, which has four lines of 8 pixels above
    // it.
    EXPECT_EQ(edit.getScrollOffset().y, -4 * 8) << "the line above the view comes to its top";
    key(kHome | kCtrl);
    EXPECT_EQ(edit.getScrollOffset().y, 0);
    int32_t width = 0, height = 0;
    edit.getContentSize(width, height);
    EXPECT_EQ(height, 8 * 8 + 2) << "the lines within the text's insets";
}

TEST_F(MultiLineTextEditTest, EnterAndTypedReturnsBreakTheLine)
{
    editAt("ab", 2);
    type("1\r2");
    // A typed carriage return is stored as a line feed, unlike in a single-line edit, where a
    // break cuts the text.
    EXPECT_EQ(edit.text(), "ab1\n2");
    key(kEnter);
    type("x");
    type("y");
    EXPECT_EQ(edit.text(), "ab1\n2\nxy") << "typing after a trailing line break keeps its order";
    EXPECT_EQ(edit.state(), 1);
    // Plain Enter adds a line here, so committing takes Ctrl+Enter, which also ends the edit.
    key(kEnter | kCtrl);
    EXPECT_EQ(edit.state(), 0);
    EXPECT_EQ(log.committed, "ab1\n2\nxy");
}

} // namespace text_edit_test
