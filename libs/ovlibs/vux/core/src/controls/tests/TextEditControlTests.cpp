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

constexpr uint32_t kCtrl = 0x20000000;
constexpr uint32_t kEsc = 1, kBackspace = 2, kEnter = 5, kEnd = 11;

class NoticeLog : public OV::VUX::ControlListener {
public:
    bool onControlEvent(int32_t /*id*/, int32_t code, void* data) override
    {
        codes.push_back(code);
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
    ASSERT_TRUE(OV::UIA::copyToClipboard(format));
}

std::string clipboardText()
{
    OV::UIA::TextClipBoardFormat format;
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
    void TearDown() override { edit.removeListener(&log); }

    void key(uint32_t value)
    {
        KeyRecord record{value, -1, 1};
        edit.handleEvent(WindowEvent::kKeyDown, &record, 0);
    }
    void type(const char* text, int32_t code = WindowEvent::kTextInput)
    {
        edit.handleEvent(code, const_cast<char*>(text), 0);
    }
    void mouse(int32_t click, int32_t byte)
    {
        MouseButtonRecord record{1 + byte * 8, 5, 0, OV::UIA::kLeftButton, click};
        edit.handleEvent(WindowEvent::kMouseButton, &record, 0);
    }
    // Editing with the caret at the end of the text.
    void editAtEnd(const std::string& text)
    {
        edit.setText(text);
        ASSERT_TRUE(edit.startEditingAt({5, 5}));
        key(kEnd);
        log.codes.clear();
    }

    RecordingParent parent;
    TextEditControl edit;
    NoticeLog log;
};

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

TEST_F(TextEditTest, BackspaceRemovesATwoByteCharacterWhole)
{
    editAtEnd("a\xC3\xA9");
    key(kBackspace);
    EXPECT_EQ(edit.text(), "a");
    EXPECT_EQ(edit.caret(), 1);
}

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
    EXPECT_EQ(log.codes, (std::vector<int32_t>{Notice::kValueChanged, Notice::kGestureEnded}));
    EXPECT_EQ(log.committed, "v2");
    EXPECT_EQ(edit.state(), 0);
    EXPECT_EQ(edit.caret(), -1);
}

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
    key(kCtrl | 'A');
    key(kCtrl | 'C');
    key(kCtrl | 'X');
    EXPECT_EQ(clipboardText(), "before");
    EXPECT_EQ(edit.text(), "secret");
}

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
        key(kEsc);
    }
}

TEST_F(TextEditTest, RangesFromInputMethodsAreClampedToCharacters)
{
    edit.setText("a\xC3\xA9z");
    edit.setSelection({2, 100});
    EXPECT_EQ(edit.getSelection().start, 1);
    EXPECT_EQ(edit.getSelection().length, 3);
    edit.setComposition({-5, 3});
    EXPECT_EQ(edit.getComposition().start, 0);
    EXPECT_EQ(edit.getComposition().length, 0);
    edit.setComposition({1, 1});
    EXPECT_EQ(edit.getComposition().length, 0);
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
    EXPECT_FALSE(edit.handleEvent(OV::UIA::DragEvent::kOver, &drag, 0));
    OV::UIA::installDragDropDelegate(nullptr);
}

} // namespace text_edit_test
