// The multi-line edit in a real window, on the form its source beside the
// tests describes and with the program's own fonts and pictures: typed into
// by xdotool, selected with the mouse, its menu opened and used, and the
// clipboard shared with xclip. The UI thread's timers are stepped, so the
// caret blinks only when the test says.

#include "BesideProgram.h"
#include "ChildProcess.h"
#include "GoldenPicture.h"
#include "ProgramFormWindowTest.h"
#include "TempFolder.h"
#include "WindowTestServer.h"

#include "memory/BPoolString.h"
#include "tessaroui/widgets/MultiLineTextEdit.h"
#include "uia/ClipBoardFormat.h"
#include "uia/SystemClipboard.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/menus/StandardMenuControl.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace multi_line_text_edit_window_test {

using namespace window_tests;
namespace VUX = OV::VUX;

// The script editor's fonts.
constexpr uint32_t kScriptFont = 29;
constexpr uint32_t kScriptBraceFont = 30;
constexpr int32_t kEditId = 1;
// FreeType's hinting may differ by a little on other systems.
constexpr int kTolerance = 40;

std::string dataPath(const std::string& name)
{
    return testing_support::besideProgramText(TESSAROWIDGETS_TEST_DATA) + "/" + name;
}

class Changes : public VUX::ControlListener {
public:
    bool onControlEvent(int32_t id, int32_t code, void* /*data*/) override
    {
        if (id == kEditId && code == VUX::ControlNotice::kValueChanged) ++count;
        return false;
    }
    int32_t count = 0;
};

class MultiLineTextEditWindowTest : public ProgramFormWindowTest {
protected:
    void TearDown() override
    {
        if (edit != nullptr) edit->removeListener(&changes);
        if (!IsSkipped()) run({"setxkbmap", "us"});
        ProgramFormWindowTest::TearDown();
    }

    // The form compiled from its source and loaded from the record, the edit
    // given its fonts and text as the script editor gives them.
    void open(const std::string& text)
    {
        VUX::Form* form = LoadForm(dataPath("script_editor_form.txt"));
        ASSERT_NE(form, nullptr);
        edit = dynamic_cast<MultiLineTextEdit*>(form->findControl(kEditId));
        ASSERT_NE(edit, nullptr) << "the form holds the edit by its factory name";
        edit->SetFontId(kScriptFont);
        edit->SetBraceFontId(kScriptBraceFont);
        edit->SetText(BPoolString(text.c_str()));
        edit->addListener(&changes);
        ASSERT_NO_FATAL_FAILURE(ShowFrame(*form));
    }

    int run(const std::vector<std::string>& command) { return server().run(command); }
    bool waitFor(const std::function<bool()>& done) { return server().pumpUntil(done); }
    // Just right of the place before a character, in window coordinates (the
    // form fills the window): a press there puts the caret before it.
    void moveTo(int32_t index)
    {
        const OV::GP::Rect& view = edit->getView();
        const OV::GP::Point offset = edit->getScrollOffset();
        const OV::GP::Point place = edit->PositionOfIndex(index);
        const int32_t x = view.left + offset.x + MultiLineTextEdit::kContentInset + place.x + 1;
        const int32_t y = view.top + offset.y + MultiLineTextEdit::kContentInset + place.y + edit->GetLineHeight() / 2;
        moveToWindowPoint(x, y);
    }
    void moveToWindowPoint(int32_t x, int32_t y)
    {
        run({"xdotool", "mousemove", "--window", window_, std::to_string(x), std::to_string(y)});
    }
    void clickAt(int32_t index, const std::string& button = "1")
    {
        moveTo(index);
        run({"xdotool", "click", button});
    }
    void keys(const std::vector<std::string>& names)
    {
        std::vector<std::string> command{"xdotool", "key", "--delay", "20"};
        command.insert(command.end(), names.begin(), names.end());
        run(command);
    }
    std::string text() const { return edit->GetText().c_str(); }

    // Paints what is dirty, waits until the server shows what was painted,
    // and compares that with the reference.
    void expectWindowMatches(const std::string& name)
    {
        timers.passes(1);
        const OV::UIA::Picture& painted = frame_->backBuffer();
        std::vector<uint32_t> pixels;
        ServerImage shot;
        const bool shown = waitFor([&] {
            shot = server().capture(xWindowOf(*frame_));
            if (shot.width != painted.width() || shot.height != painted.height()) return false;
            pixels.assign(shot.pixels.begin(), shot.pixels.end());
            for (size_t i = 0; i < pixels.size(); ++i) {
                if (pixels[i] != (painted.pixels()[i] & 0x00FFFFFFu)) return false;
                pixels[i] |= 0xFF000000u;
            }
            return true;
        });
        ASSERT_TRUE(shown) << "the server never showed what the window painted";
        testing_support::expectMatchesGoldenPicture(pixels.data(), shot.width, shot.height,
                                                    testing_support::besideProgramText(TESSAROWIDGETS_TEST_DATA),
                                                    name, "tessarowidgets_window_tests", kTolerance);
    }

    MultiLineTextEdit* edit = nullptr;
    Changes changes;
};

TEST_F(MultiLineTextEditWindowTest, TypesSelectsAndChoosesFromItsMenu)
{
    ASSERT_NO_FATAL_FAILURE(open("on init {\n  x := 1\n}\n"));
    clickAt(21);
    ASSERT_TRUE(waitFor([&] { return edit->isFocused() && edit->GetCaret() == 21; }));

    // An accented letter arrives as text and is kept as UTF-8: a French
    // keymap has a key of its own for it.
    run({"xdotool", "type", "--delay", "20", "a"});
    ASSERT_TRUE(waitFor([&] { return text().ends_with("a"); }));
    ASSERT_EQ(run({"setxkbmap", "fr"}), 0);
    keys({"eacute"});
    ASSERT_TRUE(waitFor([&] { return !text().ends_with("a"); })) << text();
    run({"setxkbmap", "us"});
    EXPECT_EQ(text(), "on init {\n  x := 1\n}\na\xC3\xA9");
    EXPECT_TRUE(edit->modified);

    // Backspace at the start changes nothing and still tells the editor.
    edit->SetErrorLine(1);
    const int32_t before = changes.count;
    keys({"ctrl+Home", "BackSpace"});
    ASSERT_TRUE(waitFor([&] { return changes.count == before + 1; }));
    EXPECT_EQ(text(), "on init {\n  x := 1\n}\na\xC3\xA9");
    EXPECT_EQ(edit->GetErrorLine(), -1);

    // A drag selects from the press to the release.
    moveTo(12);
    run({"xdotool", "mousedown", "1"});
    ASSERT_TRUE(waitFor([&] { return edit->GetCaret() == 12; }));
    moveTo(16);
    run({"xdotool", "mouseup", "1"});
    ASSERT_TRUE(waitFor([&] { return edit->GetSelectionLength() == 4; }));
    EXPECT_EQ(edit->GetAnchor(), 12);

    // A right click opens the menu beside the pointer; its last entry selects all.
    clickAt(17, "3");
    EasyPopupMenuControl& menu = edit->GetContextMenu();
    ASSERT_TRUE(waitFor([&] { return menu.levelCount() == 1 && menu.levelPage(0) != nullptr; }))
        << menu.levelCount() << " levels, attached " << menu.isAttached();
    ASSERT_NO_FATAL_FAILURE(expectWindowMatches("multi_line_text_edit_menu"));
    const OV::GP::Rect page = menu.levelPage(0)->getRect();
    const OV::GP::Rect where = menu.getRect();
    // The page lights a row once the pointer has moved on it.
    const int32_t x = where.left + page.left + page.width() / 2;
    moveToWindowPoint(x, where.top + page.top + page.height() / 8);
    moveToWindowPoint(x, where.top + page.top + page.height() * 7 / 8);
    run({"xdotool", "click", "1"});
    ASSERT_TRUE(waitFor([&] {
        timers.passes(1);
        return edit->GetSelectionLength() == 23;
    }));
    EXPECT_EQ(edit->GetAnchor(), 0);
}

TEST_F(MultiLineTextEditWindowTest, PastesAndCopiesThroughTheSystemClipboard)
{
    if (!testing_support::onPath("xclip")) GTEST_SKIP() << "xclip is not installed";
    ASSERT_NO_FATAL_FAILURE(open("x\n"));
    clickAt(2);
    ASSERT_TRUE(waitFor([&] { return edit->isFocused() && edit->GetCaret() == 2; }));

    // Another program's "\r\n" lines are kept with "\n".
    const testing_support::TempFolder folder;
    const std::string file = (folder.path() / "clip").string();
    std::ofstream(file, std::ios::binary) << "one\r\ntwo\r\n";
    ASSERT_EQ(run({"xclip", "-i", "-selection", "clipboard", "-t", "UTF8_STRING", file}), 0);
    ASSERT_TRUE(waitFor([&] {
        OV::UIA::TextClipBoardFormat format;
        return OV::UIA::pasteFromClipboard(format) && format.getText() == "one\r\ntwo\r\n";
    }));
    keys({"ctrl+v"});
    ASSERT_TRUE(waitFor([&] { return text() == "x\none\ntwo\n"; })) << text();
    EXPECT_EQ(edit->GetLineCount(), 4);

    // Copied lines go out with "\r\n" again.
    keys({"ctrl+a", "ctrl+c"});
    ASSERT_TRUE(waitFor([&] {
        return server().output({"xclip", "-o", "-selection", "clipboard"}) == "x\r\none\r\ntwo\r\n";
    }));
}

// A long script in the real window: the caret's line stays in view at the
// end of the text, and the lines drawn there are the last ones.
TEST_F(MultiLineTextEditWindowTest, AFiveThousandLineScriptScrollsToItsEndAndEditsThere)
{
    std::string script;
    for (int32_t i = 0; i < 5000; ++i) script += "play(" + std::to_string(i) + ")\n";
    ASSERT_NO_FATAL_FAILURE(open(script));
    clickAt(0);
    ASSERT_TRUE(waitFor([&] { return edit->isFocused(); }));
    keys({"ctrl+End", "Up", "End"});
    ASSERT_TRUE(waitFor([&] { return edit->LineOfIndex(edit->GetCaret()) == 4999; }));
    run({"xdotool", "type", "--delay", "20", ";"});
    ASSERT_TRUE(waitFor([&] { return text().ends_with("play(4999);\n"); }));
    // Ctrl+End brought the empty last line to the view's bottom; the line above it was in view.
    EXPECT_EQ(edit->getScrollOffset().y, edit->getView().height() - 5001 * edit->GetLineHeight());
    ASSERT_NO_FATAL_FAILURE(expectWindowMatches("multi_line_text_edit_script_end"));
}

} // namespace multi_line_text_edit_window_test
