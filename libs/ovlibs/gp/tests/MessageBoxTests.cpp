/*
 * Checks what the message box functions show and return by installing an answer that records the
 * request instead of waiting for a person. A call made through the fixture's show goes to
 * showMessageBox, from there to the built-in box, and ends in the installed answer, which fills
 * shown_ and returns a button code. The answer, the handler and the caption are set through free
 * functions and outlive a test, so the fixture resets them afterwards. The box also prints to
 * stderr, which the fixture captures from SetUp to TearDown; a test that wants the printed text
 * has to end that capture and start another.
 */
#include "gp/MessageBox.h"

#include "platform/ConsoleMessageBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace OV::GP;

namespace {

// What the box showed, as seen by the installed answer.
struct ShownBox {
    // The strings are copies, so they stay readable after the request is gone.
    std::string text;
    std::string caption;
    std::string icon;
    // Labels in the order of the request's buttons. Empty after a reset means that no box has been
    // shown since.
    std::vector<std::string> labels;
    std::string defaultLabel;
};

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        answerWith(-1);
        ::testing::internal::CaptureStderr(); // the built-in box prints every box
    }
    // Ends the capture that is still running, so a test that reads the output itself must leave a
    // new one behind.
    void TearDown() override
    {
        ::testing::internal::GetCapturedStderr();
        // The installed lambda holds a pointer to this fixture and must not stay callable once the
        // fixture is destroyed.
        platform::setConsoleMessageBoxAnswer({});
        setMessageBoxHandler({});
        // The caption test changes this text, while other checks expect it for a box that passes a
        // null caption.
        setMessageBoxCaption("Orvelle");
    }

    // -1 answers the default button.
    void answerWith(int32_t code)
    {
        // The code is captured by value, so calling answerWith again replaces the whole answer.
        platform::setConsoleMessageBoxAnswer([this, code](const platform::ConsoleMessageBoxRequest& request) {
            // The labels start empty here because the loop below appends; otherwise a second box
            // would add to the first one's labels.
            shown_ = ShownBox{std::string(request.text), std::string(request.caption), std::string(request.icon), {}, {}};
            for (const auto& button : request.buttons)
                shown_.labels.emplace_back(button.label);
            // Indexing relies on a default index inside the button list. Even an unknown set meets
            // this, as it shows a single OK button.
            shown_.defaultLabel = std::string(request.buttons[request.defaultIndex].label);
            // Codes from 0 up go back unchecked, so a test can also answer with a button that the
            // set does not have.
            return code >= 0 ? code : request.buttons[request.defaultIndex].code;
        });
    }

    static int32_t show(const std::string& text, int32_t buttons, int32_t defaultButton, int32_t icon = kIconNone,
                        const char* caption = nullptr)
    {
        // The text goes as pointer and length, so its end is given by the count and not by a
        // terminator.
        return showMessageBox(text.data(), text.size(), buttons, defaultButton, icon, caption);
    }

    ShownBox shown_;
};

TEST_F(MessageBoxTest, ButtonSetsAndDefaultButton)
{
    struct Case {
        int32_t buttons;
        int32_t defaultButton;
        std::vector<std::string> labels;
        std::string defaultLabel;
    };
    // The rows pair a request with the labels and default expected from it. In the last one the
    // unknown set 42 falls back to a lone OK button, and its Cancel default is dropped with it.
    const std::vector<Case> cases = {
        {kButtonsOK, kNoDefaultButton, {"OK"}, "OK"},
        {kButtonsOKCancel, kButtonCancel, {"OK", "Cancel"}, "Cancel"},
        {kButtonsYesNo, kButtonNo, {"Yes", "No"}, "No"},
        {kButtonsYesNoCancel, kButtonNo, {"Yes", "No", "Cancel"}, "No"},
        {kButtonsYesNoCancel, kButtonCancel, {"Yes", "No", "Cancel"}, "Cancel"},
        {kButtonsRetryCancel, kButtonCancel, {"Retry", "Cancel"}, "Cancel"},
        {kButtonsAbortRetryIgnore, kButtonRetry, {"Abort", "Retry", "Ignore"}, "Retry"},
        {kButtonsAbortRetryIgnore, kButtonIgnore, {"Abort", "Retry", "Ignore"}, "Ignore"},
        // A default outside the set, or no default, keeps the first button.
        {kButtonsYesNo, kButtonCancel, {"Yes", "No"}, "Yes"},
        {kButtonsYesNoCancel, kNoDefaultButton, {"Yes", "No", "Cancel"}, "Yes"},
        {42, kButtonCancel, {"OK"}, "OK"},
    };
    for (const Case& c : cases) {
        // The returned code is ignored here; the checks read what the answer recorded in shown_.
        show("question", c.buttons, c.defaultButton);
        EXPECT_EQ(c.labels, shown_.labels) << "set " << c.buttons;
        EXPECT_EQ(c.defaultLabel, shown_.defaultLabel) << "set " << c.buttons << " default " << c.defaultButton;
    }
}

TEST_F(MessageBoxTest, ReturnsThePressedButton)
{
    // SetUp installed -1, so the result is the code of the default button, No.
    EXPECT_EQ(kButtonNo, show("Save?", kButtonsYesNoCancel, kButtonNo));
    answerWith(kButtonCancel);
    // Cancel is answered while No is the default, which shows that the pressed button decides the
    // result.
    EXPECT_EQ(kButtonCancel, show("Save?", kButtonsYesNoCancel, kButtonNo));
    answerWith(kButtonIgnore);
    EXPECT_EQ(kButtonIgnore, show("Failed", kButtonsAbortRetryIgnore, kNoDefaultButton));
    // Anything the box cannot answer counts as closed: OK.
    answerWith(99);
    // The result is OK although the set offers Retry and Cancel and its default is Cancel: an
    // unknown code does not fall back to the default button.
    EXPECT_EQ(kButtonOK, show("Failed", kButtonsRetryCancel, kButtonCancel));
}

TEST_F(MessageBoxTest, WithoutAnAnswerTheDefaultButtonIsPressedAndTheBoxIsPrinted)
{
    // With no answer installed the box has to decide by itself. The capture is then restarted so
    // that the text read below comes from this one box.
    platform::setConsoleMessageBoxAnswer({});
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    const int32_t pressed = show("Really replace?", kButtonsYesNo, kButtonNo, kIconWarning, "Tessaro");
    // Read before the checks, and followed by a new capture for TearDown to end.
    const std::string printed = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(kButtonNo, pressed);
    EXPECT_NE(std::string::npos, printed.find("Tessaro")) << printed;
    EXPECT_NE(std::string::npos, printed.find("Warning")) << printed;
    EXPECT_NE(std::string::npos, printed.find("Really replace?")) << printed;
}

TEST_F(MessageBoxTest, CaptionTextAndIcon)
{
    // The literal is split because "\xFFb" would be read as one longer hex escape.
    show("a\xFF" "b", kButtonsOK, kNoDefaultButton, kIconInformation);
    EXPECT_EQ("Orvelle", shown_.caption);
    EXPECT_EQ("ab", shown_.text) << "invalid UTF-8 is dropped as by a wide-character box";
    EXPECT_EQ("Information", shown_.icon);

    show("text", kButtonsOK, kNoDefaultButton, kIconError, "Own caption");
    EXPECT_EQ("Own caption", shown_.caption);
    EXPECT_EQ("Error", shown_.icon);

    const std::string longCaption(300, 'c');
    setMessageBoxCaption(longCaption.c_str());
    // A 300-byte caption is cut to its first 255 bytes.
    EXPECT_EQ(longCaption.substr(0, 255), messageBoxCaption());
    show("text", kButtonsOK, kNoDefaultButton);
    EXPECT_EQ(longCaption.substr(0, 255), shown_.caption);
    EXPECT_EQ("", shown_.icon);

    // 254 bytes, then a two-byte character across the limit: cut before it,
    // in the process-wide caption and in a box's own.
    const std::string acrossTheLimit = std::string(254, 'c') + "\xC3\xA9" + "tail";
    setMessageBoxCaption(acrossTheLimit.c_str());
    EXPECT_EQ(std::string(254, 'c'), messageBoxCaption());
    // 254 bytes plus the two-byte character make 256, one too many, so the whole character goes
    // and 254 bytes remain.
    show("text", kButtonsOK, kNoDefaultButton, kIconNone, acrossTheLimit.c_str());
    EXPECT_EQ(std::string(254, 'c'), shown_.caption);
    // 253 plus 2 is exactly 255, so here the character stays and the cut falls right after it.
    const std::string fitting = std::string(253, 'c') + "\xC3\xA9" + "tail";
    show("text", kButtonsOK, kNoDefaultButton, kIconNone, fitting.c_str());
    EXPECT_EQ(fitting.substr(0, 255), shown_.caption);
}

TEST_F(MessageBoxTest, DefaultAnswerIsTheDefaultButtonInTheSetElseTheFirst)
{
    // A row holds the set, the default button and the expected answer. Yes/No with a Cancel
    // default gives Yes, and the unknown set 99 gives OK.
    const int32_t cases[][3] = {{kButtonsYesNo, kButtonNo, kButtonNo},
                                {kButtonsYesNo, kButtonCancel, kButtonYes},
                                {kButtonsOKCancel, kNoDefaultButton, kButtonOK},
                                {kButtonsAbortRetryIgnore, kButtonIgnore, kButtonIgnore},
                                {99, kButtonCancel, kButtonOK}};
    for (const auto& [buttons, defaultButton, answer] : cases)
        EXPECT_EQ(answer, defaultAnswer(buttons, defaultButton)) << buttons << " " << defaultButton;
}

TEST_F(MessageBoxTest, AnInstalledHandlerReplacesTheBox)
{
    struct Call {
        std::string text;
        int32_t buttons, defaultButton, icon;
        // Kept as the bare pointer so that the test can check that the same address, or null,
        // arrives.
        const char* caption;
    };
    std::vector<Call> calls;
    setMessageBoxHandler([&](std::string_view text, int32_t buttons, int32_t defaultButton, int32_t icon,
                             const char* caption) {
        calls.push_back({std::string(text), buttons, defaultButton, icon, caption});
        return 42;
    });
    // Cleared so that empty labels later prove that the built-in box was not reached.
    shown_ = {};
    const char* caption = "Caption";
    // The length 5 cuts "hello world", so the handler must see "hello". Its result 42 comes back
    // unchanged.
    EXPECT_EQ(42, showMessageBox("hello world", 5, kButtonsRetryCancel, kButtonCancel, kIconQuestion, caption));
    EXPECT_EQ(42, showMessageBox("x", 1, kButtonsOK, kNoDefaultButton, kIconNone, nullptr));
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("hello", calls[0].text);
    EXPECT_EQ(kButtonsRetryCancel, calls[0].buttons);
    EXPECT_EQ(kButtonCancel, calls[0].defaultButton);
    EXPECT_EQ(kIconQuestion, calls[0].icon);
    EXPECT_EQ(caption, calls[0].caption);
    EXPECT_EQ(nullptr, calls[1].caption);
    EXPECT_TRUE(shown_.labels.empty()) << "the built-in box must not show";

    // The handler's own way to the box.
    EXPECT_EQ(kButtonNo, showBuiltInMessageBox("built in", kButtonsYesNo, kButtonNo, kIconNone, nullptr));
    EXPECT_EQ("built in", shown_.text);
    EXPECT_EQ("Orvelle", shown_.caption);
    // The count is still two, so the direct call to the built-in box did not go through the
    // handler.
    ASSERT_EQ(2u, calls.size());

    // An empty handler brings the built-in box back.
    setMessageBoxHandler({});
    show("back", kButtonsOK, kNoDefaultButton);
    EXPECT_EQ("back", shown_.text);
}

} // namespace
