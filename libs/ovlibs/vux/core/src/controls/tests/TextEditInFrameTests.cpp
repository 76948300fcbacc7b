// A text edit on a form in a frame without a window: clicks, keys, typed text
// and the input method's composition reach it as the window delivers them.

#include "gp/TextEncoding.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/Window.h"

#include <gtest/gtest.h>

#include <string>

namespace text_edit_in_frame_test {

using OV::VUX::TextEditControl;
namespace WindowEvent = OV::UIA::WindowEvent;

using MainFrame = OV::VUX::Window<OV::UIA::StandaloneWindow>;

bool validUtf8(const std::string& text) { return OV::GP::sanitizeUTF8(text) == text; }

// Without a font a character is 8 pixels wide from the edit's left inset of 1.
class TextEditInFrameTest : public ::testing::Test {
protected:
    TextEditInFrameTest() : frame(nullptr, nullptr, true)
    {
        auto& manager = static_cast<OV::VUX::FormManager&>(*frame.getFormManager());
        manager.setOwnsForms(true);
        auto* form = new OV::VUX::Form();
        form->setSize({240, 40});
        manager.appendForm(form, true);
        edit = new TextEditControl();
        edit->setRect({0, 0, 200, 20});
        form->addControl(edit);
        form->initialize();
    }

    void button(int32_t click, int32_t byte)
    {
        OV::UIA::MouseButtonRecord record{1 + byte * 8, 5, 0, OV::UIA::kLeftButton, click};
        frame.handleEvent(WindowEvent::kMouseButton, &record);
    }
    void click(int32_t byte)
    {
        button(OV::UIA::kButtonDown, byte);
        button(OV::UIA::kButtonUp, byte);
    }
    void key(uint32_t value)
    {
        OV::UIA::KeyRecord record{value, -1, 1};
        frame.handleEvent(WindowEvent::kKeyDown, &record);
    }
    void compose(const char* text)
    {
        OV::UIA::CompositionRecord record{text, 0, 0};
        frame.handleEvent(WindowEvent::kComposition, &record);
    }
    void type(const char* text, int32_t code = WindowEvent::kTextInput)
    {
        frame.handleEvent(code, const_cast<char*>(text));
    }

    MainFrame frame;
    TextEditControl* edit = nullptr;
};

// A deletion during a composition moves the composition with the text: the
// commit takes the composed characters away, never a piece of the user's.
TEST_F(TextEditInFrameTest, ADeletionDuringACompositionLeavesWholeCharactersAtTheCommit)
{
    struct Case {
        const char* what;
        bool deadKey;
        uint32_t deletion;
        const char* composed;
        const char* committed;
        const char* expected;
    };
    const Case cases[] = {
        {"the input method's composition, Delete after it", false, OV::UIA::kKeyDelete, "xy", "xy", "xy\xC3\xA9"},
        {"a dead key, Delete after it", true, OV::UIA::kKeyDelete, "\xC2\xB4", "\xC3\xA9", "\xC3\xA9\xC3\xA9"},
        {"a dead key taken back by Backspace", true, OV::UIA::kKeyBackspace, "\xC2\xB4", "e", "ea\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        edit->setText("a\xC3\xA9");
        click(0);
        ASSERT_EQ(edit->state(), 1);
        if (c.deadKey)
            type(c.composed, WindowEvent::kDeadKey);
        else
            compose(c.composed);
        key(c.deletion);
        type(c.committed);
        EXPECT_EQ(edit->text(), c.expected);
        EXPECT_TRUE(validUtf8(edit->text()));
        EXPECT_EQ(edit->getComposition().length, 0);
        EXPECT_NO_THROW(button(OV::UIA::kButtonDown, 0)) << "the next click into the field";
        button(OV::UIA::kButtonUp, 0);
        key(OV::UIA::kKeyEsc);
    }
}

// The input method's text shows in the field while it is composed; its
// commit or its cancel takes the place of that text, never of the user's.
TEST_F(TextEditInFrameTest, TheInputMethodsTextShowsWhereItIsComposedAndOnlyItIsReplaced)
{
    edit->setText("ab");
    click(20);
    compose("n");
    compose("ni");
    EXPECT_EQ(edit->text(), "abni");
    EXPECT_EQ(edit->getComposition().start, 2);
    EXPECT_EQ(edit->getComposition().length, 2);
    EXPECT_EQ(edit->caret(), 4);
    type("\xE3\x81\xAB");
    EXPECT_EQ(edit->text(), "ab\xE3\x81\xAB");
    EXPECT_EQ(edit->getComposition().length, 0);

    compose("ka");
    compose("");
    EXPECT_EQ(edit->text(), "ab\xE3\x81\xAB") << "a cancelled composition leaves nothing";

    // A composition replaces the selection it starts on.
    edit->setText("abc def");
    button(OV::UIA::kDoubleClick, 5);
    ASSERT_EQ(edit->getSelection().length, 3);
    compose("x");
    EXPECT_EQ(edit->text(), "abc x");
    type("y");
    EXPECT_EQ(edit->text(), "abc y");
}

// Text the program gave the field may hold bytes that are no UTF-8 (a name
// read from a file): a click places the caret by the characters shown, each
// such byte one of them, nothing fails, and the field takes typing there.
TEST_F(TextEditInFrameTest, AClickOnTextWithBytesThatAreNoUTF8PlacesTheCaret)
{
    edit->setText("bad\xFF" "ok");
    const uint32_t failedBefore = TextEditControl::failedEventCount();
    click(4);
    EXPECT_EQ(TextEditControl::failedEventCount(), failedBefore);
    EXPECT_EQ(edit->state(), 1);
    EXPECT_EQ(edit->caret(), 4);
    EXPECT_EQ(edit->getParent()->getCaptureControl(), nullptr) << "the click's press holds no capture after it";
    type("!");
    EXPECT_EQ(edit->text(), "bad\xFF!ok");
}

} // namespace text_edit_in_frame_test
