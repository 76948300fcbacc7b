// The array files scripts save and load, written and read as real files.

#include "script/ScriptArrayFile.h"

#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace script_array_file_test {

TEST(ScriptArrayFile, SavesWriteTheNameAndOneLinePerElement)
{
    testing_support::TempFolder folder;
    // The ending is accepted in either case, .qza or .QZA. The .txt further down is refused and
    // leaves no file behind.
    ASSERT_TRUE(WriteScriptIntArrayFile("%arr", {1, -2, 30}, folder.path() / "arr.qza"));
    EXPECT_EQ(folder.read("arr.qza"), "%arr\n1\n-2\n30\n");
    ASSERT_TRUE(WriteScriptStringArrayFile("!names", {"a b", "", "c"}, folder.path() / "names.QZA"));
    EXPECT_EQ(folder.read("names.QZA"), "!names\na b\n \nc\n") << "an empty element is one blank";
    EXPECT_FALSE(WriteScriptIntArrayFile("%arr", {1}, folder.path() / "arr.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "arr.txt"));
}

// Every refused file leaves the values handed in; an accepted one replaces
// them all, elements past the last value read becoming 0.
TEST(ScriptArrayFile, IntegerLoadsTakeTheFilesValuesOrLeaveTheArray)
{
    struct Case {
        const char* label;
        std::string bytes;
        bool loads;
        std::vector<int32_t> after;
    };
    // Sevens stand out from the 0 that fills up after a short file: "4 +5" gives 4, 5, 0, which
    // cannot be mistaken for an array left alone.
    const std::vector<int32_t> before{7, 7, 7};
    // The name is compared with its case. Values count only up to the array's length: with three
    // elements, the fourth value and the x after it do not spoil the load.
    const Case cases[] = {
        {"saved", "%arr\n1\n-2\n30\n", true, {1, -2, 30}},
        {"CR LF and blanks", "%arr\r\n  4 +5\r\n", true, {4, 5, 0}},
        {"longer than the array", "%arr\n1\n2\n3\n4\nx\n", true, {1, 2, 3}},
        {"other name", "%ARR\n1\n", false, before},
        {"not a number", "%arr\n1\n2x\n", false, before},
        {"two signs", "%arr\n+-1\n", false, before},
        {"above 32 bits", "%arr\n2147483648\n", false, before},
        {"no values", "%arr\n", false, before},
        {"empty file", "", false, before},
    };
    testing_support::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        folder.write("arr.qza", c.bytes);
        // The load writes into the array handed in, so each row starts from its own copy.
        std::vector<int32_t> values = before;
        EXPECT_EQ(ReadScriptIntArrayFile("%arr", values, folder.path() / "arr.qza"), c.loads);
        EXPECT_EQ(values, c.after);
    }
    std::vector<int32_t> values = before;
    EXPECT_FALSE(ReadScriptIntArrayFile("%arr", values, folder.path() / "missing.qza"));
    // A folder in place of a file is refused like a missing file.
    EXPECT_FALSE(ReadScriptIntArrayFile("%arr", values, folder.path()));
    EXPECT_EQ(values, before);
}

TEST(ScriptArrayFile, StringLoadsKeepEveryPieceBetweenLineEnds)
{
    struct Case {
        const char* label;
        std::string bytes;
        bool loads;
        std::vector<std::string> after;
    };
    const std::vector<std::string> before{"k", "k", "k"};
    // CR and LF each end a piece, so "!s\r\nx\r\n" holds the name, an empty piece between CR and
    // LF, x, and another empty piece. The integer load differs: it skips blanks and line ends
    // alike. The first row also shows that an element saved empty comes back as one blank.
    const Case cases[] = {
        {"saved", "!s\na b\n \nc\n", true, {"a b", " ", "c"}},
        {"CR LF gives an empty piece", "!s\r\nx\r\n", true, {"", "x", ""}},
        {"shorter than the array", "!s\nx", true, {"x", "", ""}},
        {"other name", "!t\nx\n", false, before},
        {"name only", "!s", false, before},
    };
    testing_support::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        folder.write("s.qza", c.bytes);
        std::vector<std::string> values = before;
        EXPECT_EQ(ReadScriptStringArrayFile("!s", values, folder.path() / "s.qza"), c.loads);
        EXPECT_EQ(values, c.after);
    }
}

} // namespace script_array_file_test
