// A text edit on a form in a real window, typed into by xdotool: the keys'
// road from the server through the frame and form to the edit, the clipboard
// shared with xclip, an input method's composition as SDL hands it on, and a
// German keymap's umlauts and dead keys on an X server of the test's own (the
// shared one keeps its keymap).

#include "WindowTestServer.h"
#include "ChildProcess.h"
#include "TempFolder.h"
#include "XvfbServer.h"

#include "uia/ClipBoardFormat.h"
#include "uia/SystemClipboard.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/Window.h"
#include "vux/resource/tests/StockResources.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace text_edit_window_test {

using namespace window_tests;
using OV::VUX::TextEditControl;
namespace Notice = OV::VUX::ControlNotice;

using MainFrame = OV::VUX::Window<OV::UIA::StandaloneWindow>;

// Set for the run of this program that types on the German keymap.
constexpr const char* kGermanPeer = "TESSARO_TEXT_EDIT_GERMAN_PEER";

class Notices : public OV::VUX::ControlListener {
public:
    bool onControlEvent(int32_t id, int32_t code, void* /*data*/) override
    {
        heard.emplace_back(id, code);
        return false;
    }
    int32_t count(int32_t id, int32_t code) const
    {
        return static_cast<int32_t>(std::count(heard.begin(), heard.end(), std::pair{id, code}));
    }
    std::vector<int32_t> codesOf(int32_t id) const
    {
        std::vector<int32_t> codes;
        for (const auto& [who, what] : heard)
            if (who == id) codes.push_back(what);
        return codes;
    }
    std::vector<std::pair<int32_t, int32_t>> heard;
};

// What an input method gives the window with the keyboard focus: its
// composition so far (SDL_TEXTEDITING) or the text it commits (SDL_TEXTINPUT).
// No input method runs on the test's server, so the test speaks for one.
bool inputMethodSays(Uint32 type, const char* text)
{
    SDL_Event event{};
    event.type = type;
    const Uint32 window = SDL_GetWindowID(SDL_GetKeyboardFocus());
    if (window == 0) return false;
    if (type == SDL_TEXTEDITING) {
        event.edit.windowID = window;
        std::strncpy(event.edit.text, text, sizeof event.edit.text - 1);
    } else {
        event.text.windowID = window;
        std::strncpy(event.text.text, text, sizeof event.text.text - 1);
    }
    return SDL_PushEvent(&event) == 1;
}

std::string ownClipboard()
{
    OV::UIA::TextClipBoardFormat format;
    return OV::UIA::pasteFromClipboard(format) ? format.getText() : std::string("<none>");
}

// Two single-line edits, the second a password, on a form in a frame: without
// a font a character is 8 pixels wide from the edit's left inset of 1.
class EditWindow {
public:
    static constexpr int32_t kLeft = 10;

    explicit EditWindow(WindowTestServer& server) : server_(server), frame_(nullptr, nullptr, true)
    {
        auto* form = new OV::VUX::Form();
        form->setSize({240, 80});
        form->setResourceManager(&resources_);
        auto& manager = *dynamic_cast<OV::VUX::FormManager*>(frame_.getFormManager());
        manager.setOwnsForms(true);
        manager.appendForm(form, true);
        edit = add(*form, 1, {kLeft, 10, 230, 30});
        secret = add(*form, 2, {kLeft, 40, 230, 60});
        secret->setPassword(true);
        form->initialize();
        frame_.create(sizedProperties(40, 40, 240, 80));
        frame_.show(true);
        shown = server_.pumpUntil([&] { return frame_.isVisible(); });
        id_ = std::to_string(xWindowOf(frame_));
    }
    ~EditWindow()
    {
        edit->removeListener(&notices);
        secret->removeListener(&notices);
    }

    void run(const std::vector<std::string>& command) { server_.run(command); }
    // A click on byte `byte` of the edit whose rectangle starts at `top`.
    void moveTo(int32_t byte, int32_t top)
    {
        run({"xdotool", "mousemove", "--window", id_, std::to_string(kLeft + 1 + byte * 8), std::to_string(top + 10)});
    }
    void click(int32_t byte, int32_t top, int32_t repeat = 1)
    {
        moveTo(byte, top);
        run({"xdotool", "click", "--repeat", std::to_string(repeat), "--delay", "40", "1"});
    }
    void keys(const std::vector<std::string>& names)
    {
        std::vector<std::string> command{"xdotool", "key", "--delay", "20"};
        command.insert(command.end(), names.begin(), names.end());
        run(command);
    }
    bool until(const std::function<bool()>& done) { return server_.pumpUntil(done); }

    Notices notices;
    TextEditControl* edit = nullptr;
    TextEditControl* secret = nullptr;
    bool shown = false;

private:
    TextEditControl* add(OV::VUX::Form& form, int32_t id, OV::GP::Rect rect)
    {
        auto* control = new TextEditControl();
        control->setId(id);
        control->setRect(rect);
        control->addListener(&notices);
        form.addControl(control);
        return control;
    }

    WindowTestServer& server_;
    OV::VUX::TESTS::StockResources resources_;
    MainFrame frame_;
    std::string id_;
};

class TextEditWindowTest : public WindowTest {
protected:
    // xclip stays behind as the clipboard's owner; waits until it is.
    bool putOnClipboard(const std::string& text)
    {
        const testing_support::TempFolder folder;
        const std::string file = (folder.path() / "clip").string();
        std::ofstream(file, std::ios::binary) << text;
        if (server().run({"xclip", "-i", "-selection", "clipboard", "-t", "UTF8_STRING", file}) != 0) return false;
        return server().pumpUntil([&] { return ownClipboard() == text; });
    }
    std::string xclipOut() { return server().output({"xclip", "-o", "-selection", "clipboard"}); }
};

TEST_F(TextEditWindowTest, KeysEditCancelAndCommit)
{
    EditWindow window(server());
    ASSERT_TRUE(window.shown);
    const int32_t edit = 1;
    auto& notices = window.notices;

    // Backspace at the start changes nothing and still reports a change.
    window.click(0, 10);
    ASSERT_TRUE(window.until([&] { return window.edit->state() == 1; }));
    window.keys({"BackSpace"});
    ASSERT_TRUE(window.until([&] { return notices.count(edit, TextEditControl::kTextChanged) == 1; }));
    EXPECT_EQ(window.edit->text(), "");

    // Esc restores the text from before the edit and commits nothing.
    window.run({"xdotool", "type", "--delay", "20", "abc def"});
    ASSERT_TRUE(window.until([&] { return window.edit->text() == "abc def"; }));
    window.keys({"Escape"});
    ASSERT_TRUE(window.until([&] { return notices.count(edit, Notice::kGestureEnded) == 1; }));
    EXPECT_EQ(window.edit->text(), "");
    EXPECT_EQ(window.edit->state(), 0);
    EXPECT_EQ(notices.count(edit, Notice::kValueChanged), 0);

    // A double click on byte 5 of two three-letter words selects bytes 4 to 7.
    window.edit->setText("abc def");
    window.click(5, 10, 2);
    ASSERT_TRUE(window.until([&] { return window.edit->getSelection().length == 3; }));
    EXPECT_EQ(window.edit->getSelection().start, 4);
    EXPECT_EQ(window.edit->state(), 1);

    // Enter commits, then ends the gesture.
    notices.heard.clear();
    window.run({"xdotool", "type", "--delay", "20", "xyz"});
    ASSERT_TRUE(window.until([&] { return window.edit->text() == "abc xyz"; }));
    window.keys({"Return"});
    ASSERT_TRUE(window.until([&] { return notices.count(edit, Notice::kGestureEnded) == 1; }));
    const std::vector<int32_t> codes = notices.codesOf(edit);
    const auto committed = std::find(codes.begin(), codes.end(), Notice::kValueChanged);
    ASSERT_NE(committed, codes.end());
    EXPECT_LT(committed - codes.begin(), std::find(codes.begin(), codes.end(), Notice::kGestureEnded) - codes.begin());
    EXPECT_EQ(window.edit->state(), 0);
}

TEST_F(TextEditWindowTest, TheClipboardIsSharedWithOtherPrograms)
{
    if (!testing_support::onPath("xclip")) GTEST_SKIP() << "xclip is not installed";
    EditWindow window(server());
    ASSERT_TRUE(window.shown);

    // A password copies nothing.
    ASSERT_TRUE(putOnClipboard("before"));
    window.secret->setText("secret");
    window.click(0, 40);
    ASSERT_TRUE(window.until([&] { return window.secret->state() == 1; }));
    window.keys({"ctrl+a"});
    ASSERT_TRUE(window.until([&] { return window.secret->getSelection().length == 6; }));
    window.keys({"ctrl+c", "ctrl+x", "End"});
    ASSERT_TRUE(window.until([&] { return window.secret->getSelection().length == 0; }));
    EXPECT_EQ(xclipOut(), "before");
    EXPECT_EQ(window.secret->text(), "secret");
    window.keys({"Return"});
    ASSERT_TRUE(window.until([&] { return window.secret->state() == 0; }));

    // Read-only: a drag selects without editing, and Ctrl+C copies the selection.
    // The press lies far from the last click: no double click.
    window.edit->setEditMode(2);
    window.edit->setText("abcdefghij");
    window.moveTo(8, 10);
    window.run({"xdotool", "mousedown", "1"});
    ASSERT_TRUE(window.until([&] { return window.edit->state() == 2; }));
    window.moveTo(5, 10);
    ASSERT_TRUE(window.until([&] { return window.edit->getSelection().length == 3; }));
    window.run({"xdotool", "mouseup", "1"});
    ASSERT_TRUE(window.until([&] { return window.edit->state() == 0 && window.edit->getSelection().length == 3; }));
    window.keys({"ctrl+c"});
    ASSERT_TRUE(window.until([&] { return ownClipboard() == "fgh"; }));
    EXPECT_EQ(xclipOut(), "fgh");
    EXPECT_EQ(window.edit->text(), "abcdefghij");

    // A line break from another program ends what a single line takes.
    window.edit->setEditMode(0);
    window.edit->setText("");
    ASSERT_TRUE(putOnClipboard("a\rb"));
    window.click(0, 10);
    ASSERT_TRUE(window.until([&] { return window.edit->state() == 1; }));
    window.keys({"ctrl+v"});
    ASSERT_TRUE(window.until([&] { return !window.edit->text().empty(); }));
    EXPECT_EQ(window.edit->text(), "a");
}

// A Delete while an input method composes, then its commit: the field keeps
// whole characters, and the next click into it places the caret.
TEST_F(TextEditWindowTest, ADeleteDuringAnInputMethodsCompositionLeavesTheFieldWhole)
{
    EditWindow window(server());
    ASSERT_TRUE(window.shown);
    window.edit->setText("a\xC3\xA9");
    // In at the end and Home: the last click lies far from the next one (no double click).
    window.click(25, 10);
    ASSERT_TRUE(window.until([&] { return window.edit->state() == 1; }));
    window.keys({"Home"});
    ASSERT_TRUE(window.until([&] { return window.edit->caret() == 0; }));

    ASSERT_TRUE(inputMethodSays(SDL_TEXTEDITING, "xy"));
    ASSERT_TRUE(window.until([&] { return window.edit->getComposition().length > 0; }));
    window.keys({"Delete"});
    ASSERT_TRUE(window.until([&] { return window.notices.count(1, TextEditControl::kTextChanged) > 0; }));
    ASSERT_TRUE(inputMethodSays(SDL_TEXTINPUT, "xy"));
    ASSERT_TRUE(window.until([&] { return window.edit->getComposition().length == 0; }));
    EXPECT_EQ(window.edit->text(), "xy\xC3\xA9");

    window.click(0, 10);
    ASSERT_TRUE(window.until([&] { return window.edit->caret() == 0; }));
    EXPECT_EQ(window.edit->state(), 1);
    EXPECT_EQ(window.edit->text(), "xy\xC3\xA9");
}

// Text the program put in a field may hold bytes that are no UTF-8: the click
// into it places the caret, nothing fails, and the window goes on taking input.
TEST_F(TextEditWindowTest, AClickOnTextWithBytesThatAreNoUTF8PlacesTheCaret)
{
    EditWindow window(server());
    ASSERT_TRUE(window.shown);
    window.edit->setText("bad\xFF" "ok");
    const uint32_t failed = TextEditControl::failedEventCount();
    window.click(4, 10);
    ASSERT_TRUE(window.until([&] { return window.edit->state() == 1 && window.edit->caret() == 4; }));
    EXPECT_EQ(TextEditControl::failedEventCount(), failed);
    EXPECT_EQ(window.edit->text(), "bad\xFF" "ok");

    window.click(0, 40);
    ASSERT_TRUE(window.until([&] { return window.secret->state() == 1; }));
    window.run({"xdotool", "type", "--delay", "20", "ok"});
    ASSERT_TRUE(window.until([&] { return window.secret->text() == "ok"; }));
}

// Starts this program again on an X server of its own with the German keymap.
TEST(TextEditGermanLayout, UmlautsAndDeadKeysArriveWhole)
{
    if (std::getenv(kGermanPeer) != nullptr) GTEST_SKIP() << "this is the peer";
    if (std::getenv(kPeerDisplay) != nullptr) GTEST_SKIP() << "a peer of another test";
    std::string reason;
    auto own = testing_support::XvfbServer::start(reason);
    if (!own) GTEST_SKIP() << reason;
    if (!testing_support::onPath("setxkbmap")) GTEST_SKIP() << "setxkbmap is not installed";
    ASSERT_EQ(own->run({"setxkbmap", "-display", own->display(), "de"}), 0);
    const testing_support::TempFolder folder;
    const std::string output = (folder.path() / "peer").string();
    std::vector<std::string> environment = testing_support::peerEnvironmentWith(kGermanPeer, "1");
    environment.push_back(std::string(kPeerDisplay) + "=" + own->display());
    const int status = testing_support::runToEnd(
        {"/proc/self/exe", "--gtest_filter=TextEditGermanPeer.*", "--gtest_brief=1"}, environment, output);
    own->run({"setxkbmap", "-display", own->display(), "us"});
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(status, 0) << text.str();
    EXPECT_NE(text.str().find("[  PASSED  ] 1 test"), std::string::npos) << text.str();
}

TEST(TextEditGermanPeer, TypesOnTheGermanKeymap)
{
    if (std::getenv(kGermanPeer) == nullptr) GTEST_SKIP() << "runs as the peer of TextEditGermanLayout only";
    std::string reason;
    WindowTestServer* server = WindowTestServer::get(reason);
    ASSERT_NE(server, nullptr) << reason;
    EditWindow window(*server);
    ASSERT_TRUE(window.shown);
    window.click(0, 10);
    ASSERT_TRUE(window.until([&] { return window.edit->state() == 1; }));

    // The umlaut has a key of its own here; one Backspace takes both its bytes.
    window.keys({"a", "adiaeresis"});
    ASSERT_TRUE(window.until([&] { return window.edit->text() == "a\xC3\xA4"; }));
    window.keys({"BackSpace"});
    ASSERT_TRUE(window.until([&] { return window.edit->text() == "a"; })) << window.edit->text();

    // The dead key shows as composition until the next key commits the character.
    window.keys({"dead_circumflex"});
    ASSERT_TRUE(window.until([&] { return window.edit->getComposition().length > 0; }));
    EXPECT_EQ(window.edit->text(), "a^");
    window.keys({"e"});
    ASSERT_TRUE(window.until([&] { return window.edit->text() != "a^"; }));
    EXPECT_EQ(window.edit->text(), "a\xC3\xAA");
    EXPECT_EQ(window.edit->getComposition().length, 0);
}

} // namespace text_edit_window_test
