// The library-creation page's settings file: the text it writes, what a
// reader accepts, and files that are refused whole, the settings kept.

#include "formats/files/BPath.h"
#include "formats/patch/LibraryCreationSettingsFile.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace library_creation_settings_file_tests {

using packaging::LibraryCreationSettings;

// The four parameters have one type, so swapped arguments compile unnoticed: the order is library,
// destination, source, monolith. Each string is taken by value and moved on, which lets calls pass
// literals.
LibraryCreationSettings Settings(std::string library, std::string destination, std::string source,
                                 std::string monolith)
{
    LibraryCreationSettings settings;
    settings.libraryName = std::move(library);
    settings.destinationFolder = std::move(destination);
    settings.sourceFolder = std::move(source);
    settings.monolithName = std::move(monolith);
    return settings;
}

// Uses EXPECT rather than ASSERT, so that one call reports each field that differs. Accepted and
// refused texts both end here, and a field added to the settings goes unchecked until it is
// compared here too.
void ExpectSame(const LibraryCreationSettings& got, const LibraryCreationSettings& expected)
{
    EXPECT_EQ(got.libraryName, expected.libraryName);
    EXPECT_EQ(got.destinationFolder, expected.destinationFolder);
    EXPECT_EQ(got.sourceFolder, expected.sourceFolder);
    EXPECT_EQ(got.monolithName, expected.monolithName);
}

// Starting value of the targets that are read into. Its four texts occur in none of the expected
// results, so a field the reader left alone, or one it wrote before refusing, shows up in
// ExpectSame.
const LibraryCreationSettings kKept = Settings("Kept", "/kept/dest", "/kept/src", "KeptMono");

TEST(LibraryCreationSettingsFile, TheTextHasTheMembersInOrderFourBlanksALevel)
{
    // Each field carries its own kind of difficult character: quotes, a letter beyond ASCII,
    // backslashes, control characters. The length 13 counts the monolith name: 3 letters, tab, 4
    // letters, newline, 3 letters and the byte 0x01.
    const LibraryCreationSettings settings =
        Settings("Str \"A\"", "/home/u/Dest é", "C:\\Libs\\Src", std::string("Tab\there\nand\x01", 13));
    EXPECT_EQ(packaging::FormatLibraryCreationSettings(settings), R"({
    "lib_creation_settings": {
        "library_name": "Str \"A\"",
        "destination_path": {
            "value0": "/home/u/Dest é"
        },
        "source_path": {
            "value0": "C:\\Libs\\Src"
        },
        "monolith_name": "Tab\there\nand\u0001"
    }
}
)");
    LibraryCreationSettings read = kKept;
    EXPECT_EQ(packaging::ParseLibraryCreationSettings(packaging::FormatLibraryCreationSettings(settings), read), "");
    ExpectSame(read, settings);

    // An empty library name gives no leading underscore: the result is "settings", not
    // "_settings".
    EXPECT_EQ(packaging::LibraryCreationSettingsFileName(""), "settings");
    EXPECT_EQ(packaging::LibraryCreationSettingsFileName("Strings"), "Strings_settings");
}

TEST(LibraryCreationSettingsFile, MembersAreFoundInAnyOrderAmongOthers)
{
    // The second case joins a surrogate pair: 0xD83C gives 0x3C << 10 = 0xF000, 0xDFB9 gives
    // 0x3B9, and with 0x10000 added the character is U+1F3B9, in UTF-8 the bytes F0 9F 8E B9. Its
    // empty source path and monolith name are accepted: a member has to be there, but may be
    // empty.
    const struct {
        const char* what;
        const char* text;
        LibraryCreationSettings expected;
    } cases[] = {
        {"another order, other members, a path member of another name",
         R"( {"version": [1, 2.5e3, {"x": null}], "lib_creation_settings": {"monolith_name": "M",
            "source_path": {"path": "/s", "more": true}, "extra": -0.5, "library_name": "L",
            "destination_path": {"value0": "/d"}}, "tail": false} )",
         Settings("L", "/d", "/s", "M")},
        {"escapes: a Latin letter, a character past the 16 bits, a slash",
         R"({"lib_creation_settings": {"library_name": "\u00e9\ud83c\udfb9", "destination_path": {"value0": "a\/b"},
            "source_path": {"value0": ""}, "monolith_name": ""}})",
         Settings("\xC3\xA9\xF0\x9F\x8E\xB9", "a/b", "", "")},
        {"a member twice: the first counts",
         R"({"lib_creation_settings": {"library_name": "first", "library_name": "second", "destination_path":
            {"value0": "/d"}, "source_path": {"value0": "/s"}, "monolith_name": "M"}})",
         Settings("first", "/d", "/s", "M")},
    };
    for (const auto& c : cases) {
        LibraryCreationSettings read = kKept;
        EXPECT_EQ(packaging::ParseLibraryCreationSettings(c.text, read), "") << c.what;
        ExpectSame(read, c.expected);
    }
}

TEST(LibraryCreationSettingsFile, AFaultyTextIsRefusedWholeWithItsReason)
{
    // Three of the four members, without the braces around them: the cases append the end of the
    // text, leave out "monolith_name" or give it a wrong type.
    const std::string members = R"("library_name": "L", "destination_path": {"value0": "/d"},
        "source_path": {"value0": "/s"})";
    const struct {
        std::string text;
        const char* reason;
    } cases[] = {
        {"", "the file is empty"},
        {"[1, 2]", "the text is not a JSON object"},
        {"{\"lib_creation_settings\": {" + members, "the text ends too early"},
        {"{\"other\": 1}", "\"lib_creation_settings\" is missing"},
        {"{\"lib_creation_settings\": {" + members + "}}", "\"monolith_name\" is missing"},
        {"{\"lib_creation_settings\": {" + members + ", \"monolith_name\": 5}}", "\"monolith_name\" is not a text"},
        {R"({"lib_creation_settings": {"source_path": "/s"}})", "\"source_path\" is not an object (line 1)"},
        {R"({"lib_creation_settings": {"source_path": {}}})", "\"source_path\" holds no path"},
        {R"({"lib_creation_settings": {"source_path": {"value0": 7}}})", "\"source_path\" is not a text"},
        {R"({"lib_creation_settings": []})", "\"lib_creation_settings\" is not an object"},
        {"{\"lib_creation_settings\": {" + members + ", \"monolith_name\": \"M\"}} x", "more follows the JSON object"},
        {"{\n\n\"a\": \"tab\there\"}", "a text holds a control character (line 3)"},
        {R"({"a": "\ud83c"})", "a \\u escape is half a character"},
        {R"({"a": "\udfb9"})", "a \\u escape is half a character"},
        {R"({"a": "\u00g0"})", "a \\u escape holds no hexadecimal number"},
        {R"({"a": "\u0000"})", "a text holds a NUL character"},
        {R"({"a": "\q"})", "'\\q' is no escape"},
        {R"({"a": 01})", "a value is not JSON"},
        {R"({"a": 1.})", "a value is not JSON"},
        {R"({"a": tru})", "a value is not JSON"},
        {R"({"a" 1})", "':' is missing"},
        {R"({"a": "open)", "a text does not end"},
        {"{\"a\": " + std::string(40, '[') + std::string(40, ']') + "}", "the members nest too deep"},
        {"{\"a\": \"" + std::string(100000, 'x'), "a text does not end"},
    };
    for (const auto& c : cases) {
        LibraryCreationSettings read = kKept;
        const std::string refused = packaging::ParseLibraryCreationSettings(c.text, read);
        EXPECT_NE(refused.find(c.reason), std::string::npos) << c.text.substr(0, 80) << " gave: " << refused;
        ExpectSame(read, kKept);
    }
}

TEST(LibraryCreationSettingsFile, AFileWrittenReadsBackAndAFaultyOneChangesNothing)
{
    testing_support::TempFolder folder;
    const BPath file = BPath::FromFileSystemPath(folder.path() / "Lib_settings.txt");
    // These folders do not exist: reading and writing the settings must treat them as plain text
    // and succeed all the same.
    const LibraryCreationSettings settings = Settings("Lib", "/no/such/dest", "/no/such/src", "Mono");
    ASSERT_EQ(packaging::WriteLibraryCreationSettings(file, settings), "");
    // Written again over itself, nothing of the temporary stays.
    ASSERT_EQ(packaging::WriteLibraryCreationSettings(file, settings), "");
    // Counted before the further files are written below: at this point the folder may hold the
    // settings file alone.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++entries;
    EXPECT_EQ(entries, 1u);
    EXPECT_EQ(folder.read("Lib_settings.txt"), packaging::FormatLibraryCreationSettings(settings));
    LibraryCreationSettings read = kKept;
    EXPECT_EQ(packaging::ReadLibraryCreationSettings(file, read), "");
    ExpectSame(read, settings);

    folder.write("empty.txt", "");
    // One byte over the limit. Blanks alone would also fail as a text, so the reason tells that
    // the size check answered.
    folder.write("large.txt", std::string(packaging::kLibrarySettingsFileLimit + 1, ' '));
    folder.write("broken.txt", "{\"lib_creation_settings\": {\"library_name\": \"X\"");
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {{"missing.txt", "could not be opened."},
                 {"empty.txt", "is not a library settings file: the file is empty."},
                 {"large.txt", "is too large to be a library settings file."},
                 {"broken.txt", "is not a library settings file: the text ends too early (line 1)."}};
    for (const auto& c : cases) {
        LibraryCreationSettings kept = kKept;
        // A refusal has to name the file as well as the reason. "missing.txt" was never written,
        // so its case fails at opening.
        const std::string refused =
            packaging::ReadLibraryCreationSettings(BPath::FromFileSystemPath(folder.path() / c.file), kept);
        EXPECT_NE(refused.find(c.file), std::string::npos) << refused;
        EXPECT_NE(refused.find(c.reason), std::string::npos) << refused;
        ExpectSame(kept, kKept);
    }
    // A folder that is not there takes no file.
    EXPECT_NE(packaging::WriteLibraryCreationSettings(
                  BPath::FromFileSystemPath(folder.path() / "gone" / "x.txt"), settings),
              "");
}

} // namespace library_creation_settings_file_tests
