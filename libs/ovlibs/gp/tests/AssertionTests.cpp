/*
 * Checks the text an assertion exception builds from file, line and optional message, and that
 * each object owns its text.
 */
#include "gp/Assertion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using AssertionException = OV::GP::Assertion::exception;

TEST(Assertion, TheTextNamesFileLineAndMessage)
{
    EXPECT_STREQ(AssertionException("x.cpp", 12, "bad").what(), "Assertion in x.cpp:12 bad");
    EXPECT_STREQ(AssertionException("x.cpp", 12).what(), "Assertion in x.cpp:12");
    // An empty message counts as none, so no space trails the line number.
    EXPECT_STREQ(AssertionException("x.cpp", 12, "").what(), "Assertion in x.cpp:12");
    const std::string longMessage(2000, 'm');
    // The 22 characters up to the message count too, leaving room for 1001 of the 2000.
    EXPECT_EQ(std::strlen(AssertionException("x.cpp", 12, longMessage.c_str()).what()), 1023u);
}

// Each exception keeps its text: asking a second one does not change the first's.
TEST(Assertion, TwoExceptionsKeepTheirOwnTexts)
{
    const AssertionException first("a.cpp", 1, "first");
    const char* firstText = first.what();
    const AssertionException second("b.cpp", 2, "second");
    EXPECT_STREQ(second.what(), "Assertion in b.cpp:2 second");
    EXPECT_STREQ(firstText, "Assertion in a.cpp:1 first");
}

} // namespace
