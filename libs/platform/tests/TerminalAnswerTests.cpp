// What a person types at the console box becomes the button it names; anything
// else, or nothing, is the default. A box without a choice is not asked, and a
// quit answers a box that waits, and every later one, with its declining button.

#include "platform/TerminalAnswer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <future>
#include <string>

namespace {

constexpr std::array<platform::ConsoleMessageBoxButton, 3> kYesNoCancel{{{"Yes", 2}, {"No", 3}, {"Cancel", 1}}};
constexpr std::array<platform::ConsoleMessageBoxButton, 2> kYesNo{{{"Yes", 2}, {"No", 3}}};
constexpr std::array<platform::ConsoleMessageBoxButton, 1> kOK{{{"OK", 0}}};

platform::ConsoleMessageBoxRequest Request(std::span<const platform::ConsoleMessageBoxButton> buttons,
                                           size_t defaultIndex)
{
    platform::ConsoleMessageBoxRequest request;
    request.text = "Try again?";
    request.buttons = buttons;
    request.defaultIndex = defaultIndex;
    return request;
}

// A terminal stand-in: what is written to the pipe is what was typed.
class TypedInput {
public:
    TypedInput()
    {
        int fds[2] = {-1, -1};
        EXPECT_EQ(::pipe(fds), 0);
        read_ = ::fdopen(fds[0], "r");
        write_ = fds[1];
    }
    ~TypedInput()
    {
        closeTyping();
        std::fclose(read_);
    }
    void type(const std::string& text) { EXPECT_EQ(::write(write_, text.data(), text.size()), ssize_t(text.size())); }
    void closeTyping()
    {
        if (write_ >= 0)
            ::close(write_);
        write_ = -1;
    }
    std::FILE* stream() const { return read_; }

private:
    std::FILE* read_ = nullptr;
    int write_ = -1;
};

TEST(TerminalAnswer, TypedLabelsPickTheirButtonAndTheRestTheDefault)
{
    struct Case {
        const char* typed;
        size_t defaultIndex;
        int32_t expected;
    };
    const Case cases[] = {
        {"y", 1, 2},    {"YES", 1, 2},     {"  no  ", 0, 3}, {"c", 0, 1}, {"", 1, 3},
        {"maybe", 1, 3}, {"yess", 1, 3}, {"\t", 0, 2},     {"", 7, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(platform::answerForTypedLine(Request(kYesNoCancel, c.defaultIndex), c.typed), c.expected);
    }
}

TEST(TerminalAnswer, ReadsOneLinePerQuestionAndTheEndOfInputIsTheDefault)
{
    TypedInput input;
    platform::TerminalAnswer answer(input.stream());
    input.type("n\ny\n");
    EXPECT_EQ(answer(Request(kYesNo, 0)), 3);
    EXPECT_EQ(answer(Request(kYesNo, 1)), 2);
    input.type("cancel");
    input.closeTyping();
    EXPECT_EQ(answer(Request(kYesNoCancel, 0)), 1);
    EXPECT_EQ(answer(Request(kYesNo, 1)), 3);
}

TEST(TerminalAnswer, ABoxWithoutAChoiceIsNotAsked)
{
    TypedInput input; // nothing typed: a read would wait for ever
    platform::TerminalAnswer answer(input.stream());
    EXPECT_EQ(answer(Request(kOK, 0)), 0);
    input.type("y\n");
    EXPECT_EQ(answer(Request(kYesNo, 1)), 2); // the line was still there for the question
}

TEST(TerminalAnswer, AQuitAnswersTheWaitingBoxAndEveryLaterOneWithItsDecliningButton)
{
    TypedInput input;
    platform::TerminalAnswer answer(input.stream());
    auto waiting = std::async(std::launch::async, [&] { return answer(Request(kYesNoCancel, 0)); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    answer.quit();
    EXPECT_EQ(waiting.get(), 1); // Cancel
    input.type("y\n");
    EXPECT_EQ(answer(Request(kYesNo, 0)), 3); // No, without reading
    EXPECT_EQ(answer(Request(kOK, 0)), 0);
}

TEST(TerminalAnswer, WithoutATerminalEveryBoxTakesItsDefault)
{
    platform::TerminalAnswer answer(nullptr);
    EXPECT_EQ(answer(Request(kYesNoCancel, 1)), 3);
    answer.quit();
    EXPECT_EQ(answer(Request(kYesNoCancel, 0)), 1);
}

} // namespace
