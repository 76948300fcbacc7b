/*
 * Tests the report that ends the process, so each case runs in a child whose exit code and stderr
 * output the parent inspects. Inside the child a message box handler is usually installed first;
 * it prints what it is given, which turns the box into text that can be matched. The handler needs
 * no reset, since it ends with the child.
 */
#include "gp/FatalError.h"

#include "gp/MessageBox.h"
#include "platform/Process.h"

#include "TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

using namespace OV::GP;
using ::testing::AllOf;
using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Prints each box as <<text|buttons|default|icon|caption>> so the report can be
// checked exactly.
void printBoxes()
{
    setMessageBoxHandler([](std::string_view text, int32_t buttons, int32_t defaultButton, int32_t icon,
                            const char* caption) {
        // The text is a view that need not end in a zero byte, so its length is passed along.
        std::fprintf(stderr, "<<%.*s|%d|%d|%d|%s>>\n", static_cast<int>(text.size()), text.data(), buttons,
                     defaultButton, icon, caption == nullptr ? "null" : caption);
        return static_cast<int32_t>(kButtonOK);
    });
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // Searching on from pos + 1 counts overlapping matches too.
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1))
        ++count;
    return count;
}

} // namespace

TEST(FatalErrorDeathTest, ReportsFileLineAndMessageInAnOKBoxAndExitsWithOne)
{
    EXPECT_EXIT(
        {
            printBoxes();
            reportFatalError("src/gui/ControlLoader.cpp", 585, "Invalid Control resource version!");
        },
        ExitedWithCode(1), HasSubstr("<<Error src/gui/ControlLoader.cpp:585\n\nInvalid Control resource version!|0|7|0|null>>"));
}

TEST(FatalErrorDeathTest, TheBuiltInBoxShowsTheReportOnStderr)
{
    // With no handler installed, the built-in box itself must write to stderr.
    EXPECT_EXIT(reportFatalError("lib/Init.cpp", 12, "second initialisation"), ExitedWithCode(1),
                AllOf(HasSubstr("Orvelle"), HasSubstr("Error lib/Init.cpp:12\n\nsecond initialisation")));
}

TEST(FatalErrorDeathTest, UnusableTextsAreLeftOut)
{
    const std::string tooLong(2000, 'm');
    const std::string longest(1023, 'm');
    // The bar right after the 7 shows that the blank line is left out together with the message.
    EXPECT_EXIT((printBoxes(), reportFatalError("a.cpp", 7, nullptr)), ExitedWithCode(1), HasSubstr("<<Error a.cpp:7|"));
    EXPECT_EXIT((printBoxes(), reportFatalError("a.cpp", 7, tooLong.c_str())), ExitedWithCode(1),
                HasSubstr("<<Error a.cpp:7|"));
    EXPECT_EXIT((printBoxes(), reportFatalError("a.cpp", 7, "Gr\xE4" "tsche")), ExitedWithCode(1),
                HasSubstr("<<Error a.cpp:7|"));
    // Valid UTF-8 is left out as well, not just the broken byte above: the message has to be
    // ASCII.
    EXPECT_EXIT((printBoxes(), reportFatalError("a.cpp", 7, "Gr\xC3\xA4tsche")), ExitedWithCode(1),
                HasSubstr("<<Error a.cpp:7|"));
    EXPECT_EXIT((printBoxes(), reportFatalError(nullptr, 7, "lost")), ExitedWithCode(1),
                HasSubstr("<<Error (unknown file):7\n\nlost|"));
    // An unusable file name is replaced, while an empty message counts as usable and keeps its
    // blank line.
    EXPECT_EXIT((printBoxes(), reportFatalError("p\xC3\xA4th.cpp", 7, "")), ExitedWithCode(1),
                HasSubstr("<<Error (unknown file):7\n\n|"));
    // The longest usable message is kept, and the report is cut to 1023 characters.
    const std::string cut = "Error a.cpp:7\n\n" + longest.substr(0, 1023 - 15);
    // "Error a.cpp:7" and two newlines take 15 characters, so 1008 of the 1023 letters remain
    // before the bar.
    EXPECT_EXIT((printBoxes(), reportFatalError("a.cpp", 7, longest.c_str())), ExitedWithCode(1),
                HasSubstr("<<" + cut + "|"));
}

TEST(FatalErrorDeathTest, FlushesAndClosesTheCStreams)
{
    testing_support::TempFolder folder;
    const std::string path = folder.file("pending.txt");
    // The 64 KiB buffer holds the short text back, so it reaches the file only if the stream is
    // flushed on the way out.
    EXPECT_EXIT(
        {
            std::FILE* file = std::fopen(path.c_str(), "w");
            std::setvbuf(file, nullptr, _IOFBF, 1 << 16);
            std::fputs("written before the failure", file);
            printBoxes();
            reportFatalError("a.cpp", 1, nullptr);
        },
        ExitedWithCode(1), "");
    EXPECT_EQ("written before the failure", folder.read("pending.txt"));
}

TEST(FatalErrorDeathTest, ASecondFailureWhileTheFirstIsShownIsNeverReported)
{
    const auto twoFailures = [] {
        // The first box stays open until the second failing thread has been stopped.
        setMessageBoxHandler([](std::string_view text, int32_t, int32_t, int32_t, const char*) {
            std::fprintf(stderr, "<<%.*s>>\n", static_cast<int>(text.size()), text.data());
            // Started from within the first box, so the first report is certainly under way. The
            // thread is detached because its call doesn't return.
            std::thread([] { reportFatalError("second.cpp", 2, "second"); }).detach();
            // Closing the box earlier could end the process before the second failure happens, and
            // the test would prove nothing.
            while (platform::parkedThreadCount() == 0)
                std::this_thread::yield();
            return static_cast<int32_t>(kButtonOK);
        });
        // The report ends the process while this join waits; should it return, the child wouldn't
        // exit with 1 and the test would fail.
        std::thread([] { reportFatalError("first.cpp", 1, "first"); }).join();
    };
    EXPECT_EXIT(twoFailures(), ExitedWithCode(1),
                ::testing::Truly([](const std::string& output) {
                    return occurrences(output, "<<Error") == 1 && occurrences(output, "first.cpp:1") == 1 &&
                           occurrences(output, "second.cpp") == 0;
                }));
}
