// What a person types at the console box becomes the button it names; anything
// else, or nothing, is the default.

#include "platform/TerminalAnswer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

int32_t answerTo(const std::string& typed, size_t defaultIndex)
{
    static constexpr std::array<platform::ConsoleMessageBoxButton, 3> kButtons{
        {{"Yes", 2}, {"No", 3}, {"Cancel", 1}}};
    platform::ConsoleMessageBoxRequest request;
    request.text = "Try again?";
    request.buttons = kButtons;
    request.defaultIndex = defaultIndex;
    std::string bytes = typed;
    std::FILE* input = fmemopen(bytes.data(), bytes.size(), "r");
    if (bytes.empty()) // fmemopen refuses a zero size
        input = fmemopen(nullptr, 1, "r");
    const int32_t code = platform::readConsoleAnswer(request, input);
    std::fclose(input);
    return code;
}

TEST(TerminalAnswer, TypedLabelsPickTheirButtonAndTheRestTheDefault)
{
    struct Case {
        const char* typed;
        size_t defaultIndex;
        int32_t expected;
    };
    const Case cases[] = {
        {"y\n", 1, 2},        {"YES\n", 1, 2},    {"  no  \n", 0, 3}, {"c\n", 0, 1},
        {"\n", 1, 3},         {"", 0, 2},         {"maybe\n", 1, 3},  {"yess\n", 1, 3},
        {"n\ny\n", 0, 3},     {"y", 1, 2},        {"\n", 7, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(answerTo(c.typed, c.defaultIndex), c.expected);
    }
}

} // namespace
