// The small helpers around paths and texts: parents, components, URL texts,
// numbers at a position and text tests.

#include "gp/FilePath.h"
#include "gp/FileURL.h"
#include "gp/PathText.h"
#include "gp/PathTokenizer.h"
#include "gp/TextConversion.h"
#include "gp/TextEncoding.h"
#include "gp/TextScan.h"

#include <gtest/gtest.h>

#include <vector>

namespace path_helpers_test {

using namespace OV::GP;

TEST(PathHelpers, ParentFolderTexts)
{
    // A trailing slash does not count as a component of its own, so "/a/b/" gives "/a/". A text
    // without a slash comes back unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"C:/a/b/", "C:/a/"}, {"C:/a/b.txt", "C:/a/"}, {"/a/b/", "/a/"}, {"/a", "/"},
        {"name.txt", "name.txt"}, {"", ""},
    };
    for (const auto& [text, parent] : cases)
        EXPECT_EQ(parentFolderText(text), parent) << text;
}

TEST(PathHelpers, TheTokenizerWalksFromTheLastComponent)
{
    // The drive is a component like the others, and an empty one marks the end of the walk.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"C:/a/b/c.txt", {"c.txt", "b", "a", "C:", ""}},
        {"/samples/drums/", {"drums", "samples", ""}},
        {"/", {""}},
    };
    for (const auto& [text, components] : cases) {
        PathTokenizer tokens{FilePath(text)};
        for (const std::string& component : components) {
            EXPECT_EQ(tokens.current(), component) << text;
            tokens.next();
        }
        // The list above already ended with the empty component; one more step must not leave it.
        EXPECT_EQ(tokens.current(), "") << text << ": stays empty";
    }
}

TEST(PathHelpers, URLTextsAndEscapedFileURLs)
{
    std::string umlaut = "\xC3\xA4";
    percentEncodeNonASCII(umlaut);
    // The character has two UTF-8 bytes, and each gets its own escape.
    EXPECT_EQ(umlaut, "%C3%A4");
    std::string url = "file:///a\\b";
    EXPECT_TRUE(toFileURLText(url));
    // The empty host becomes localhost and the backslash a slash.
    EXPECT_EQ(url, "file://localhost/a/b");
    std::string other = "http://host/\xC3\xA4";
    EXPECT_TRUE(toFileURLText(other));
    // Another scheme keeps its host; just the bytes outside ASCII are escaped.
    EXPECT_EQ(other, "http://host/%C3%A4");
    std::string empty;
    percentEncodeNonASCII(empty);
    EXPECT_EQ(empty, "");

    // The text is unescaped twice: %2520 becomes %20, which becomes a space.
    EXPECT_EQ(FilePath::fromEscapedFileURL("file:///samples/my%2520kick.wav").fullPath(), "/samples/my kick.wav");
    EXPECT_TRUE(FilePath::fromEscapedFileURL("http://host/a.wav").isEmpty());
    // A cut escape gives an empty path, as a scheme other than file does above.
    EXPECT_TRUE(FilePath::fromEscapedFileURL("file:///broken%2").isEmpty());
}

TEST(PathHelpers, ExtensionsAndFolders)
{
    const FilePath file("/a/b.txt");
    EXPECT_EQ(file.getExtension(true), ".txt");
    EXPECT_EQ(file.getExtension(false), "txt");
    EXPECT_EQ(FilePath("/a/b").getExtension(false), "");
    FilePath folder("/x/y.wav");
    // Replaces the whole former path and returns the same object. The result ends in a slash
    // although the given text does not.
    EXPECT_EQ(&folder.setFolderFromText("/a/b"), &folder);
    EXPECT_EQ(folder.kind(), FilePath::kFolder);
    EXPECT_EQ(folder.fullPath(), "/a/b/");
}

TEST(PathHelpers, TextTestsAndNumbersAtAPosition)
{
    // Empty text does not count as plain ASCII, and neither does text with a zero byte.
    EXPECT_FALSE(isPlainASCII(""));
    EXPECT_TRUE(isPlainASCII("plain text 1"));
    EXPECT_FALSE(isPlainASCII("caf\xC3\xA9"));
    EXPECT_FALSE(isPlainASCII(std::string("a\0b", 3)));
    EXPECT_EQ(whitespaceSet(false, false), " ");
    EXPECT_EQ(whitespaceSet(true, false), " \n\f\r\x1C\x1D\x1E\x1F");
    EXPECT_EQ(whitespaceSet(false, true), " \t\v");

    // The answer is the index just after the last digit, or -1 on failure.
    struct HexCase {
        const char* text;
        int32_t start;
        int32_t answer;
        uint32_t value;
    } hexCases[] = {
        {"ff", 0, 2, 255},       {"ff", 2, -1, 7},        {"x1A", 1, 2, 26}, {"zz", 0, -1, 7},
        {"ffffffff", 0, 8, 0xFFFFFFFF}, {"1ffffffff", 0, -1, 7}, {"ff", -1, -1, 7},
    };
    for (const HexCase& c : hexCases) {
        // 7 is a marker: a failed parse must leave it in place. Eight digits still fit into 32
        // bits, while the nine of "1ffffffff" fail as a whole.
        uint32_t value = 7;
        EXPECT_EQ(parseHexAt(c.text, c.start, value), c.answer) << c.text << " at " << c.start;
        EXPECT_EQ(value, c.value) << c.text << " at " << c.start;
    }

    uint32_t count = 7;
    // The digits stand at 2 and 3, so the answer is 4 and the letters after them are left alone.
    EXPECT_EQ(parseUIntAt("x=42abc", 2, count), 4);
    EXPECT_EQ(count, 42u);
    EXPECT_EQ(parseUIntAt("x=42", 2, count), 4) << "the number ends the text";
    EXPECT_EQ(parseUIntAt("x=-4", 2, count), -1);
    EXPECT_EQ(parseUIntAt("x=\xC3\xA4 4", 2, count), -1) << "a byte past 127 empties the text";
    float level = 0.0f;
    // The number "1.5e1" takes five characters from index 5, exponent included, so parsing stops
    // at 10.
    EXPECT_EQ(parseFloatAt("gain 1.5e1 dB", 5, level), 10);
    EXPECT_FLOAT_EQ(level, 15.0f);
    EXPECT_EQ(parseFloatAt("gain dB", 5, level), -1);
}

TEST(PathHelpers, WideTextsConvertByCount)
{
    const std::u16string wide = u"k\u00e4se";
    // The count is in wide characters: two of them give three UTF-8 bytes here.
    EXPECT_EQ(wideToUTF8N(wide.data(), 2), "k\xC3\xA4");
    EXPECT_EQ(wideToUTF8N(u"a\0b", 3), std::string("a\0b", 3));
    std::string target = "old";
    EXPECT_EQ(&assignFromWide(target, wide), &target);
    EXPECT_EQ(target, "k\xC3\xA4se");
}

} // namespace path_helpers_test
